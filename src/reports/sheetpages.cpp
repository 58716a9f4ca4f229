/*
 * Lays a report's header pairs out as a ruled caption/value grid and paints it page by page. The
 * constructor measures every line once, wrapping captions and values to their cell widths, and
 * splits the lines into pages. paintPage then only draws the stored lines, plus the title on the
 * first page and, when asked, a page number. The Report is held by reference, so it must outlive
 * the object, and its header must not change after construction.
 */
#include "reportpages.h"
#include "renderer.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace ombx {
namespace {

using namespace pagepaint;

// Captions with their values in a ruled grid, under the title; the grid runs
// on to further pages when it is long.
class SheetPages : public ReportPages {
public:
    SheetPages(const Report& r, const QPaintDevice& device, const QSizeF& area)
        : m_report(r), m_area(area), m_mm(pixelsPerMm(device)), m_titleFont(reportFont(16, true)),
          m_font(reportFont(11)), m_footerFont(reportFont(9))
    {
        const double mm = m_mm;
        const QFontMetricsF fm(m_font, &device);
        m_titleHeight = QFontMetricsF(m_titleFont, &device).height() + mm;
        // With unnumbered pages there is no footer band, so the grid may run to the bottom of the
        // area.
        m_footer = r.pageNumbers ? QFontMetricsF(m_footerFont, &device).height() + 2 * mm : 0;
        const double bottom = area.height() - m_footer;

        // Two caption/value pairs to a line on portrait paper, three on landscape.
        m_pairs = area.width() > area.height() ? 3 : 2;
        // Each pair gets an equal share of the width, 38% of it for the caption: 1000 px on
        // portrait paper gives 500 px per pair, 190 for the caption and 310 for the value.
        m_captionWidth = area.width() / m_pairs * 0.38;
        m_valueWidth = area.width() / m_pairs - m_captionWidth;

        // The first page starts below the title lines and a 4 mm gap; continuation pages start at
        // 0 with no title.
        double y = r.titleLines.size() * m_titleHeight + 4 * mm;
        m_pages.append(QList<Line>());
        for (int i = 0; i < r.header.size(); i += m_pairs) {
            double h = 8 * mm;
            for (int j = i; j < std::min<int>(i + m_pairs, r.header.size()); ++j) {
                const double inner = m_valueWidth - 2 * kPadMm * mm;
                // A line is as tall as its tallest wrapped caption or value plus vertical padding,
                // and never under 8 mm.
                h = std::max(h, fm.boundingRect(QRectF(0, 0, inner, 1e9), kWrap, r.header[j].value).height() + 2 * kPadVMm * mm);
                h = std::max(h, fm.boundingRect(QRectF(0, 0, m_captionWidth - 2 * kPadMm * mm, 1e9), kWrap, r.header[j].label).height() + 2 * kPadVMm * mm);
            }
            // The y > 0 test places a line taller than a page at the top of a fresh page, where it
            // runs past the bottom, instead of opening empty page after empty page.
            if (y + h > bottom && y > 0) {
                m_pages.append(QList<Line>());
                y = 0;
            }
            m_pages.last().append({i, y, h});
            y += h;
        }
    }

    int pageCount() const override { return int(m_pages.size()); }

    void paintPage(QPainter& p, int index) const override
    {
        const double mm = m_mm;
        if (index == 0) {
            p.setFont(m_titleFont);
            double y = 0;
            for (const QString& line : m_report.titleLines) {
                p.drawText(QRectF(0, y, m_area.width(), m_titleHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
                y += m_titleHeight;
            }
        }
        p.setFont(m_font);
        p.setPen(rule(mm));
        const QMarginsF pad(kPadMm * mm, kPadVMm * mm, kPadMm * mm, kPadVMm * mm);
        for (const Line& line : m_pages[index]) {
            double x = 0;
            // A last line short of pairs keeps its empty cells.
            for (int j = line.first; j < line.first + m_pairs; ++j) {
                // value() returns a default, empty item past the end of the header, so the cells
                // of a short last line stay blank.
                const HeaderItem item = m_report.header.value(j);
                const QRectF caption(x, line.y, m_captionWidth, line.height);
                const QRectF value(x + m_captionWidth, line.y, m_valueWidth, line.height);
                p.drawRect(caption);
                p.drawRect(value);
                p.drawText(caption.marginsRemoved(pad), Qt::AlignRight | Qt::AlignVCenter | kWrap, item.label);
                p.drawText(value.marginsRemoved(pad), Qt::AlignLeft | Qt::AlignVCenter | kWrap, item.value);
                x += m_captionWidth + m_valueWidth;
            }
        }
        if (m_report.pageNumbers)
            paintFooter(p, m_area, m_footer, index + 1, m_footerFont);
    }

private:
    struct Line {
        int first;          // the first header pair on the line
        double y, height;
    };

    const Report& m_report;
    QSizeF m_area;
    double m_mm;
    QFont m_titleFont, m_font, m_footerFont;
    double m_titleHeight = 0, m_footer = 0;
    int m_pairs = 2;
    double m_captionWidth = 0, m_valueWidth = 0;
    QList<QList<Line>> m_pages;
};

} // namespace

std::unique_ptr<ReportPages> sheetPages(const Report& report, const QPaintDevice& device, const QSizeF& area)
{
    return std::make_unique<SheetPages>(report, device, area);
}

} // namespace ombx
