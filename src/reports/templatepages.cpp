/*
 * Places a report template's bands on pages once, at construction, and paints them on demand.
 * layOut walks the bands in page order and records, for each page, which band goes at which height
 * and which data row feeds it. paintPage replays that list through paintBand, which turns the
 * band's millimetre items into boxes, lines and expanded text. The time is taken once, so every
 * page shows the same moment.
 */
#include "reportpages.h"
#include "renderer.h"
#include "reporttemplate.h"

#include <QDateTime>
#include <QPainter>

namespace ombx {
namespace {

using namespace pagepaint;

// A template's bands placed on pages: the title once, the header on every
// page, a detail per row, the summary after the last row and the footer at
// the bottom of every page. A missing template gives one empty page.
class TemplatePages : public ReportPages {
public:
    TemplatePages(const Report& r, const QPaintDevice& device, const QSizeF& area)
        : m_report(r), m_mm(pixelsPerMm(device)), m_now(QDateTime::currentDateTime())
    {
        m_pages.append(QList<Placed>());
        // Without a layout the single page stays empty and paintPage draws nothing on it.
        if (r.layout)
            layOut(*r.layout, area);
    }

    int pageCount() const override { return int(m_pages.size()); }

    void paintPage(QPainter& p, int index) const override
    {
        TemplateContext context;
        context.report = &m_report;
        context.now = m_now;
        context.page = index + 1;
        for (const Placed& band : m_pages[index]) {
            context.row = band.row;
            paintBand(p, band.kind, band.top, context);
        }
    }

private:
    struct Placed {
        ReportTemplate::BandKind kind;
        double top;
        int row;            // the data row its fields come from; -1: none
    };

    double height(ReportTemplate::BandKind kind) const
    {
        const ReportTemplate::Band& b = m_report.layout->band(kind);
        // Absent bands take no space, so placing them costs nothing and paints nothing.
        return b.present ? b.height * m_mm : 0;
    }

    void place(ReportTemplate::BandKind kind, double top, int row) { m_pages.last().append({kind, top, row}); }

    void layOut(const ReportTemplate& t, const QSizeF& area)
    {
        using T = ReportTemplate;
        const double footer = height(T::Footer);
        const double bottom = area.height() - footer;
        // Bands outside the detail loop are tied to the first row, or to no row when there are no
        // rows.
        const int firstRow = m_report.rows.isEmpty() ? -1 : 0;
        // The page is full: its footer, then the next page under its header.
        const auto newPage = [&](int row) {
            place(T::Footer, bottom, row);
            m_pages.append(QList<Placed>());
            place(T::Header, 0, row);
            return height(T::Header);
        };

        double y = 0;
        place(T::Title, y, firstRow);
        y += height(T::Title);
        place(T::Header, y, firstRow);
        y += height(T::Header);
        bool pageUsed = false;                // a detail or summary stands on it
        if (t.band(T::Detail).present) {
            const double h = height(T::Detail);
            for (int row = 0; row < m_report.rows.size(); ++row) {
                // pageUsed lets a band that does not fit even a fresh page still be placed there,
                // instead of breaking page after page without end.
                if (y + h > bottom && pageUsed) {
                    // After a break the details continue below the repeated header; the title is
                    // not repeated.
                    y = newPage(row);
                    pageUsed = false;
                }
                place(T::Detail, y, row);
                y += h;
                pageUsed = true;
            }
        }
        if (t.band(T::Summary).present) {
            // The summary follows the last detail on its page when it fits; otherwise it opens a
            // page of its own under a header.
            if (y + height(T::Summary) > bottom && pageUsed)
                y = newPage(firstRow);
            place(T::Summary, y, firstRow);
        }
        // This places only the last page's footer; newPage places the footers of the earlier
        // pages.
        place(T::Footer, bottom, firstRow);
    }

    void paintBand(QPainter& p, ReportTemplate::BandKind kind, double top, const TemplateContext& context) const
    {
        const ReportTemplate& t = *m_report.layout;
        const ReportTemplate::Band& band = t.band(kind);
        if (!band.present)
            return;
        const double mm = m_mm;
        // Item geometry is in millimetres relative to the band: an item at y 10 mm, at 4 px/mm, in
        // a band whose top is 300 px lands at y 340 px.
        auto px = [mm, top](const QRectF& r) { return QRectF(r.x() * mm, top + r.y() * mm, r.width() * mm, r.height() * mm); };
        for (const ReportTemplate::Item& item : band.items) {
            p.setPen(QPen(Qt::black, item.pen * mm));
            switch (item.kind) {
            case ReportTemplate::Item::Kind::Box:
                p.drawRect(px(item.rect));
                break;
            case ReportTemplate::Item::Kind::Line:
                p.drawLine(QLineF(item.line.x1() * mm, top + item.line.y1() * mm, item.line.x2() * mm,
                                  top + item.line.y2() * mm));
                break;
            case ReportTemplate::Item::Kind::Text: {
                const QRectF rect = px(item.rect);
                QFont font = reportFont(item.size > 0 ? item.size : t.fontSize, item.bold);
                // The template's family comes first, with the default report font's family as the
                // fallback.
                if (!t.fontFamily.isEmpty())
                    font.setFamilies({t.fontFamily, font.family()});
                p.setFont(font);
                if (item.frame)
                    p.drawRect(rect);
                const QRectF inner = rect.adjusted(0.5 * mm, 0, -0.5 * mm, 0);
                p.save();
                // The clip keeps overflowing text inside its box, and save/restore drops the clip
                // before the next item.
                p.setClipRect(rect);
                p.drawText(inner, int(item.alignment) | kWrap, expandText(item.content, context));
                p.restore();
                break;
            }
            }
        }
    }

    const Report& m_report;
    double m_mm;
    QDateTime m_now;
    QList<QList<Placed>> m_pages;
};

} // namespace

std::unique_ptr<ReportPages> templatePages(const Report& report, const QPaintDevice& device, const QSizeF& area)
{
    return std::make_unique<TemplatePages>(report, device, area);
}

} // namespace ombx
