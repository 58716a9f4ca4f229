#include "listpages.h"

#include "renderer.h"
#include "reportpages.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <numeric>
#include <vector>

namespace ombx {

using namespace pagepaint;

// Measures the cells of a list fast: a text's width is first estimated as
// the sum of its characters' advances (kept per character), and measured
// exactly only where the estimate lies near the width it must fit. Most
// cells of a month's report fit their column by far and cost a few lookups
// instead of a text layout each.
class TextMeasure {
public:
    TextMeasure(const QFont& font, const QPaintDevice& device)
        : m_font(font), m_fm(font, const_cast<QPaintDevice*>(&device)), m_raw(QRawFont::fromFont(font)),
          m_glyphs(0x10000)
    {
        // The font at the device's size, as the painter draws it there.
        m_raw.setPixelSize(font.pointSizeF() * device.logicalDpiY() / 72.0);
    }

    const QFont& font() const { return m_font; }
    const QFontMetricsF& metrics() const { return m_fm; }

    // The sum of the characters' advances; negative when a character is
    // beyond the basic plane, a line break or tab, or not in the report's
    // typeface: only a text layout handles those.
    double estimate(const QString& text)
    {
        double w = 0;
        for (const QChar ch : text) {
            const Glyph* g = glyph(ch);
            if (!g)
                return -1;
            w += g->advance;
        }
        return w;
    }

    double width(const QString& text)
    {
        const double e = estimate(text);
        return e >= 0 ? e : m_fm.horizontalAdvance(text);
    }

    // Whether the text stands on one line of the given width. The estimate
    // decides: kerning, the only thing it leaves out, moves a text by less
    // than a hair at report sizes, and the layout and the painting ask the
    // same question, so a row is always as high as what is painted in it.
    bool fitsOnOneLine(const QString& text, double width)
    {
        const double e = estimate(text);
        if (e < 0)
            return !text.contains(QLatin1Char('\n')) && m_fm.horizontalAdvance(text) <= width;
        return e <= width;
    }

    // The height of the text wrapped at the width.
    double wrappedHeight(const QString& text, double width) const
    {
        return m_fm.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e9), kWrap, text).height();
    }

    // Draws one line of text with its left end of the baseline at `at`: the
    // glyphs straight from the cache, without shaping the text again for
    // every cell; a text the cache cannot give goes through the painter.
    void drawLine(QPainter& p, const QPointF& at, const QString& text)
    {
        QList<quint32> indexes;
        QList<QPointF> positions;
        indexes.reserve(text.size());
        positions.reserve(text.size());
        double x = 0;
        for (const QChar ch : text) {
            const Glyph* g = glyph(ch);
            if (!g) {
                p.drawText(at, text);
                return;
            }
            indexes.append(g->index);
            positions.append(QPointF(x, 0));
            x += g->advance;
        }
        QGlyphRun run;
        run.setRawFont(m_raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        p.drawGlyphRun(at, run);
    }

private:
    struct Glyph {
        quint32 index = 0;
        float advance = -1;        // -1: not looked up yet
    };

    const Glyph* glyph(QChar ch)
    {
        const char16_t u = ch.unicode();
        if (ch.isSurrogate() || u < 0x20)
            return nullptr;
        Glyph& g = m_glyphs[u];
        if (g.advance < 0) {
            const QList<quint32> idx = m_raw.glyphIndexesForString(QString(ch));
            g.index = idx.value(0);
            g.advance = g.index ? float(m_raw.advancesForGlyphIndexes(idx).value(0).x()) : 0.0f;
        }
        return g.index ? &g : nullptr;
    }

    QFont m_font;
    QFontMetricsF m_fm;
    QRawFont m_raw;
    std::vector<Glyph> m_glyphs;     // per character of the basic plane
};

ListLayout::ListLayout(const Report& report, const QPaintDevice& device, const QSizeF& area)
    : m_report(report), m_device(device), m_area(area), m_mm(pixelsPerMm(device)),
      m_titleFont(reportFont(16, true)), m_headerFont(reportFont(10)), m_tableFont(reportFont(9)),
      m_headFont(reportFont(9, true)), m_footerFont(reportFont(9)),
      m_table(std::make_unique<TextMeasure>(m_tableFont, device)), m_head(std::make_unique<TextMeasure>(m_headFont, device))
{
    const double mm = m_mm;
    const double pad = 2 * kPadMm * mm;

    // Column widths: a fixed width as given; the others share the rest in
    // proportion to their widest text (at most 40% of the page each), so
    // every report fills the width of its paper.
    const int n = report.columns.size();
    QList<double> natural(n, 0);
    double fixed = 0, flexible = 0;
    for (int c = 0; c < n; ++c) {
        const ReportColumn& col = report.columns[c];
        if (col.width > 0) {
            natural[c] = col.width * mm;
            fixed += natural[c];
            continue;
        }
        double w = m_head->metrics().horizontalAdvance(col.title);
        // The widest text by estimate, measured exactly.
        double widest = -1;
        QString widestText;
        for (qsizetype r = 0; r < report.rows.size(); ++r) {
            const QString text = report.rows.cell(r, c);
            const double e = m_table->width(text);
            if (e > widest) {
                widest = e;
                widestText = text;
            }
        }
        if (widest >= 0)
            w = std::max({w, widest, m_table->metrics().horizontalAdvance(widestText)});
        if (col.summed)
            w = std::max(w, m_table->metrics().horizontalAdvance(QStringLiteral("0000000.00")));
        natural[c] = std::min(w + pad, area.width() * 0.4);
        flexible += natural[c];
    }
    const double room = std::max(0.0, area.width() - fixed);
    m_widths = natural;
    if (flexible <= room) {
        for (int c = 0; c < n; ++c)
            if (report.columns[c].width <= 0 && flexible > 0)
                m_widths[c] = natural[c] * room / flexible;
    } else {
        // Too wide for the paper: narrow columns keep their width and the
        // widest share what is left equally, so only long texts wrap.
        QList<int> order;
        for (int c = 0; c < n; ++c)
            if (report.columns[c].width <= 0)
                order.append(c);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return natural[a] < natural[b]; });
        double left = room;
        for (int i = 0; i < order.size(); ++i) {
            const double share = left / (order.size() - i);
            const int c = order[i];
            m_widths[c] = std::min(natural[c], share);
            left -= m_widths[c];
        }
    }

    // Title lines, then the header pairs flowing from left to right.
    double y = 0;
    const QFontMetricsF title(m_titleFont, &device);
    y += report.titleLines.size() * (title.height() + mm);
    if (!report.header.isEmpty()) {
        y += 2 * mm;
        const QFontMetricsF hf(m_headerFont, &device);
        const double gap = 8 * mm;
        double x = 0;
        for (const HeaderItem& item : report.header) {
            const QString text = item.label + item.value;
            const double w = hf.horizontalAdvance(text);
            if (x > 0 && x + w > area.width()) {
                x = 0;
                y += hf.height() + mm;
            }
            m_headerItems.append({QPointF(x, y), text});
            x += w + gap;
        }
        y += hf.height() + mm;
    }
    m_titleBlock = y + 2 * mm;

    QStringList titles;
    for (const ReportColumn& c : report.columns)
        titles.append(c.title);
    m_columnHeader = rowHeight(titles, *m_head);
    m_tableWidth = std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
    m_footer = report.pageNumbers ? QFontMetricsF(m_footerFont, &device).height() + 2 * mm : 0;
}

ListLayout::~ListLayout() = default;

double ListLayout::rowHeight(const QStringList& cells, TextMeasure& measure) const
{
    const double pad = 2 * kPadMm * m_mm;
    double h = measure.metrics().height();
    for (int c = 0; c < m_widths.size(); ++c) {
        if (c >= cells.size() || cells[c].isEmpty())
            continue;
        if (!measure.fitsOnOneLine(cells[c], m_widths[c] - pad))
            h = std::max(h, measure.wrappedHeight(cells[c], m_widths[c] - pad));
    }
    return h + 2 * kPadVMm * m_mm;
}

bool ListLayout::atEnd() const
{
    return m_pages > 0 && m_nextRow >= m_report.rows.size() && (m_summaryDone || !m_report.hasSummary());
}

ListPage ListLayout::nextPage()
{
    ListPage page;
    page.number = ++m_pages;
    page.title = page.number == 1;
    page.firstRow = m_nextRow;
    double y = (page.title ? m_titleBlock : 0) + m_columnHeader;
    const double bottom = m_area.height() - m_footer;
    // Every page takes at least one row, so a row taller than a page is
    // painted (cut at the page's end) rather than looping forever.
    while (m_nextRow < m_report.rows.size()) {
        const double h = rowHeight(m_report.rows[m_nextRow], *m_table);
        if (y + h > bottom && m_nextRow > page.firstRow)
            break;
        page.rowHeights.append(h);
        y += h;
        ++m_nextRow;
    }
    page.endRow = m_nextRow;
    if (m_nextRow >= m_report.rows.size() && m_report.hasSummary() && !m_summaryDone) {
        const double h = rowHeight(m_report.sums(), *m_table);
        if (y + h <= bottom || page.endRow == page.firstRow) {
            page.summary = true;
            m_summaryDone = true;
        }
    }
    return page;
}

void ListLayout::paintRow(QPainter& p, double y, double height, const QStringList& cells, TextMeasure& measure,
                          bool head) const
{
    const double mm = m_mm;
    const double pad = kPadMm * mm;
    const QFontMetricsF& fm = measure.metrics();
    if (p.font() != measure.font())
        p.setFont(measure.font());
    // The rule below the row; the rule above it is the previous row's, and
    // the column rules are drawn once for the page (paintRules).
    p.drawLine(QLineF(0, y + height, m_tableWidth, y + height));
    double x = 0;
    for (int c = 0; c < m_widths.size(); ++c) {
        const double w = m_widths[c];
        const QString& text = c < cells.size() ? cells[c] : QString();
        if (!text.isEmpty()) {
            const Qt::Alignment h = head ? Qt::AlignHCenter : (m_report.columns[c].alignment & Qt::AlignHorizontal_Mask);
            const QRectF rect(x + pad, y + kPadVMm * mm, w - 2 * pad, height - 2 * kPadVMm * mm);
            if (measure.fitsOnOneLine(text, rect.width())) {
                // One line: placed by hand, without a text layout per cell.
                const double tw = (h & (Qt::AlignRight | Qt::AlignHCenter)) ? measure.width(text) : 0;
                const double left = h & Qt::AlignRight ? rect.right() - tw
                                    : h & Qt::AlignHCenter ? rect.left() + (rect.width() - tw) / 2
                                                           : rect.left();
                measure.drawLine(p, QPointF(left, rect.top() + (rect.height() - fm.height()) / 2 + fm.ascent()), text);
            } else {
                p.drawText(rect, int(h | Qt::AlignVCenter) | kWrap | Qt::TextDontClip, text);
            }
        }
        x += w;
    }
}

// The outer and column rules of a table block from top to bottom.
void ListLayout::paintRules(QPainter& p, double top, double bottom) const
{
    p.drawLine(QLineF(0, top, m_tableWidth, top));
    double x = 0;
    p.drawLine(QLineF(x, top, x, bottom));
    for (const double w : m_widths) {
        x += w;
        p.drawLine(QLineF(x, top, x, bottom));
    }
}

void ListLayout::paint(QPainter& p, const ListPage& page) const
{
    const double mm = m_mm;
    p.setPen(rule(mm));
    double y = 0;
    if (page.title) {
        p.setFont(m_titleFont);
        const double h = QFontMetricsF(m_titleFont, &m_device).height() + mm;
        for (const QString& line : m_report.titleLines) {
            p.drawText(QRectF(0, y, m_area.width(), h), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += h;
        }
        p.setFont(m_headerFont);
        const QFontMetricsF hf(m_headerFont, &m_device);
        for (const Placed& item : m_headerItems)
            p.drawText(QRectF(item.at.x(), item.at.y(), m_area.width() - item.at.x(), hf.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, item.text);
        y = m_titleBlock;
    }
    if (!m_report.columns.isEmpty()) {
        const double top = y;
        QStringList titles;
        for (const ReportColumn& c : m_report.columns)
            titles.append(c.title);
        paintRow(p, y, m_columnHeader, titles, *m_head, true);
        y += m_columnHeader;
        for (int i = page.firstRow; i < page.endRow; ++i) {
            const double h = page.rowHeights[i - page.firstRow];
            paintRow(p, y, h, m_report.rows[i], *m_table, false);
            y += h;
        }
        if (page.summary) {
            QStringList cells = m_report.sums();
            if (!m_report.columns[0].summed)
                cells[0] = m_report.summaryLabel;
            else
                cells[0] = m_report.summaryLabel + cells[0];
            const double h = rowHeight(cells, *m_table);
            paintRow(p, y, h, cells, *m_table, false);
            y += h;
        }
        paintRules(p, top, y);
    }
    if (m_report.pageNumbers)
        paintFooter(p, m_area, m_footer, page.number, m_footerFont);
}

namespace {

// A list laid out page by page once; any page is then painted from it.
class ListPages : public ReportPages {
public:
    ListPages(const Report& report, const QPaintDevice& device, const QSizeF& area) : m_layout(report, device, area)
    {
        while (!m_layout.atEnd())
            m_pages.append(m_layout.nextPage());
    }

    int pageCount() const override { return int(m_pages.size()); }
    void paintPage(QPainter& p, int index) const override { m_layout.paint(p, m_pages[index]); }

private:
    ListLayout m_layout;
    QList<ListPage> m_pages;
};

} // namespace

std::unique_ptr<ReportPages> listPages(const Report& report, const QPaintDevice& device, const QSizeF& area)
{
    return std::make_unique<ListPages>(report, device, area);
}

} // namespace ombx
