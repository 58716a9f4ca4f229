#include "renderer.h"

#include "durablefile.h"
#include "reportfont.h"
#include "reporttemplate.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QPagedPaintDevice>
#include <QImage>
#include <QPainter>
#include <QBuffer>
#include <QDir>
#include <QPdfWriter>

#include <algorithm>
#include <climits>
#include <numeric>

namespace ombx {
namespace {

constexpr double kPadMm = 1.0;          // inside a cell, left and right
constexpr double kPadVMm = 0.6;         // inside a cell, above and below
constexpr double kRuleMm = 0.15;        // width of ruled lines
constexpr int kWrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;

QString pageText(int page) { return QStringLiteral("第%1页").arg(page); }

double pixelsPerMm(const QPaintDevice& device) { return device.logicalDpiX() / 25.4; }

QPen rule(double mm) { return QPen(Qt::black, kRuleMm * mm, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin); }

void paintFooter(QPainter& p, const QSizeF& area, double height, int page, const QFont& font)
{
    p.setFont(font);
    p.drawText(QRectF(0, area.height() - height, area.width(), height), Qt::AlignHCenter | Qt::AlignBottom,
               pageText(page));
}

// Where a renderer's pages go: the device whose metrics lay them out, its
// printable area, the painter, and what starts the next page. `only` paints
// just that page (1 for the first) and lays out the others without painting
// them, which is how the preview paints one page of a long report; 0 paints
// every page, -1 none (counting them).
struct PageOutput {
    const QPaintDevice& device;
    QSizeF area;
    QPainter* painter = nullptr;
    std::function<void()> newPage;
    int only = 0;

    QPainter* painterFor(int page) const { return painter && (only == 0 || only == page) ? painter : nullptr; }
    void startPage() const
    {
        if (only == 0 && newPage)
            newPage();
    }
};

// --- Drawings: one page the program paints --------------------------------

void paintDrawing(const Report& r, QPainter& p, const QSizeF& area)
{
    if (!r.drawing)
        return;
    p.save();
    r.drawing(p, QRectF(QPointF(0, 0), area));
    p.restore();
}

// --- Sheets: captions with values in a ruled grid -------------------------

int renderSheet(const Report& r, const PageOutput& out)
{
    const QPaintDevice& device = out.device;
    const double mm = pixelsPerMm(device);
    const QSizeF area = out.area;
    const QFont titleFont = reportFont(16, true);
    const QFont font = reportFont(11);
    const QFont footerFont = reportFont(9);
    const QFontMetricsF fm(font, &device);
    const QFontMetricsF tfm(titleFont, &device);
    const double footer = r.pageNumbers ? QFontMetricsF(footerFont, &device).height() + 2 * mm : 0;
    const double bottom = area.height() - footer;

    // Two caption/value pairs to a line on portrait paper, three on landscape.
    const int pairs = area.width() > area.height() ? 3 : 2;
    const double captionWidth = area.width() / pairs * 0.38;
    const double valueWidth = area.width() / pairs - captionWidth;

    int page = 1;
    double y = 0;
    QPainter* p = out.painterFor(page);
    if (p)
        p->setFont(titleFont);
    for (const QString& line : r.titleLines) {
        const double h = tfm.height() + mm;
        if (p)
            p->drawText(QRectF(0, y, area.width(), h), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += h;
    }
    y += 4 * mm;
    if (p) {
        p->setFont(font);
        p->setPen(rule(mm));
    }
    for (int i = 0; i < r.header.size(); i += pairs) {
        double h = 8 * mm;
        for (int j = i; j < std::min<int>(i + pairs, r.header.size()); ++j) {
            const double inner = valueWidth - 2 * kPadMm * mm;
            h = std::max(h, fm.boundingRect(QRectF(0, 0, inner, 1e9), kWrap, r.header[j].value).height() + 2 * kPadVMm * mm);
            h = std::max(h, fm.boundingRect(QRectF(0, 0, captionWidth - 2 * kPadMm * mm, 1e9), kWrap, r.header[j].label).height() + 2 * kPadVMm * mm);
        }
        if (y + h > bottom && y > 0) {
            if (r.pageNumbers && p)
                paintFooter(*p, area, footer, page, footerFont);
            out.startPage();
            ++page;
            y = 0;
            p = out.painterFor(page);
            if (p) {
                p->setFont(font);
                p->setPen(rule(mm));
            }
        }
        double x = 0;
        for (int j = i; j < i + pairs && p; ++j) {
            const HeaderItem item = r.header.value(j);
            const QRectF caption(x, y, captionWidth, h);
            const QRectF value(x + captionWidth, y, valueWidth, h);
            p->drawRect(caption);
            p->drawRect(value);
            const QMarginsF pad(kPadMm * mm, kPadVMm * mm, kPadMm * mm, kPadVMm * mm);
            p->drawText(caption.marginsRemoved(pad), Qt::AlignRight | Qt::AlignVCenter | kWrap, item.label);
            p->drawText(value.marginsRemoved(pad), Qt::AlignLeft | Qt::AlignVCenter | kWrap, item.value);
            x += captionWidth + valueWidth;
        }
        y += h;
    }
    if (r.pageNumbers && p)
        paintFooter(*p, area, footer, page, footerFont);
    return page;
}

// --- Template reports -------------------------------------------------------

class TemplatePainter {
public:
    TemplatePainter(const Report& r, const PageOutput& out)
        : m_r(r), m_t(*r.layout), m_out(out), m_mm(pixelsPerMm(out.device)), m_area(out.area)
    {
        m_context.report = &r;
        m_context.now = QDateTime::currentDateTime();
    }

    int run()
    {
        using T = ReportTemplate;
        const T::Band& detail = m_t.band(T::Detail);
        const T::Band& summary = m_t.band(T::Summary);
        const double footer = height(T::Footer);
        const double bottom = m_area.height() - footer;
        const int firstRow = m_r.rows.isEmpty() ? -1 : 0;

        double y = 0;
        paintBand(T::Title, y, firstRow);
        y += height(T::Title);
        paintBand(T::Header, y, firstRow);
        y += height(T::Header);
        bool pageUsed = false;                // a detail or summary stands on it
        if (detail.present) {
            const double h = height(T::Detail);
            for (int row = 0; row < m_r.rows.size(); ++row) {
                if (y + h > bottom && pageUsed) {
                    y = newPage(row);
                    pageUsed = false;
                }
                paintBand(T::Detail, y, row);
                y += h;
                pageUsed = true;
            }
        }
        if (summary.present) {
            if (y + height(T::Summary) > bottom && pageUsed)
                y = newPage(firstRow);
            paintBand(T::Summary, y, firstRow);
        }
        paintBand(T::Footer, bottom, firstRow);
        return m_context.page;
    }

private:
    double height(ReportTemplate::BandKind kind) const
    {
        const ReportTemplate::Band& b = m_t.band(kind);
        return b.present ? b.height * m_mm : 0;
    }

    double newPage(int row)
    {
        paintBand(ReportTemplate::Footer, m_area.height() - height(ReportTemplate::Footer), row);
        m_out.startPage();
        ++m_context.page;
        paintBand(ReportTemplate::Header, 0, row);
        return height(ReportTemplate::Header);
    }

    void paintBand(ReportTemplate::BandKind kind, double top, int row)
    {
        const ReportTemplate::Band& band = m_t.band(kind);
        QPainter* painter = m_out.painterFor(m_context.page);
        if (!band.present || !painter)
            return;
        QPainter& m_p = *painter;
        m_context.row = row;
        const double mm = m_mm;
        auto px = [mm, top](const QRectF& r) { return QRectF(r.x() * mm, top + r.y() * mm, r.width() * mm, r.height() * mm); };
        for (const ReportTemplate::Item& item : band.items) {
            m_p.setPen(QPen(Qt::black, item.pen * mm));
            switch (item.kind) {
            case ReportTemplate::Item::Kind::Box:
                m_p.drawRect(px(item.rect));
                break;
            case ReportTemplate::Item::Kind::Line:
                m_p.drawLine(QLineF(item.line.x1() * mm, top + item.line.y1() * mm, item.line.x2() * mm,
                                    top + item.line.y2() * mm));
                break;
            case ReportTemplate::Item::Kind::Text: {
                const QRectF rect = px(item.rect);
                QFont font = reportFont(item.size > 0 ? item.size : m_t.fontSize, item.bold);
                if (!m_t.fontFamily.isEmpty())
                    font.setFamilies({m_t.fontFamily, font.family()});
                m_p.setFont(font);
                if (item.frame)
                    m_p.drawRect(rect);
                const QRectF inner = rect.adjusted(0.5 * mm, 0, -0.5 * mm, 0);
                m_p.save();
                m_p.setClipRect(rect);
                m_p.drawText(inner, int(item.alignment) | kWrap, expandText(item.content, m_context));
                m_p.restore();
                break;
            }
            }
        }
    }

    const Report& m_r;
    const ReportTemplate& m_t;
    const PageOutput& m_out;
    double m_mm;
    QSizeF m_area;
    TemplateContext m_context;
};

} // namespace

QFont reportFont(double points, bool bold)
{
    QFont font(reportFontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

bool applyPageLayout(const Report& report, QPagedPaintDevice& device)
{
    return device.setPageLayout(report.page.pageLayout());
}

// --- List reports -----------------------------------------------------------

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

int renderReport(const Report& report, QPagedPaintDevice& device, const PageProgress& progress)
{
    QPainter p;
    if (!p.begin(&device))
        return -1;
    p.setRenderHint(QPainter::Antialiasing);
    int pages = 1;
    bool stopped = false;
    const PageOutput out{device, QSizeF(device.width(), device.height()), &p, [&device] { device.newPage(); }};
    switch (report.kind) {
    case Report::Kind::List: {
        ListLayout layout(report, device, out.area);
        pages = 0;
        while (!layout.atEnd() && !stopped) {
            if (pages > 0)
                device.newPage();
            const ListPage page = layout.nextPage();
            layout.paint(p, page);
            pages = page.number;
            stopped = progress && !progress(pages);
        }
        break;
    }
    case Report::Kind::Sheet:
        pages = renderSheet(report, out);
        break;
    case Report::Kind::Template:
        // A missing template leaves one empty page.
        if (report.layout)
            pages = TemplatePainter(report, out).run();
        break;
    case Report::Kind::Drawing:
        paintDrawing(report, p, out.area);
        break;
    }
    return p.end() && !stopped ? pages : -1;
}

// --- Page by page, for the preview --------------------------------------

// A paint device that only answers for its metrics: the paper of a report
// at a resolution, on which its pages are laid out.
class LayoutDevice : public QPaintDevice {
public:
    LayoutDevice(const QSizeF& sizeMm, int dpi) : m_sizeMm(sizeMm), m_dpi(dpi) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return qRound(m_sizeMm.width() / 25.4 * m_dpi);
        case PdmHeight: return qRound(m_sizeMm.height() / 25.4 * m_dpi);
        case PdmWidthMM: return qRound(m_sizeMm.width());
        case PdmHeightMM: return qRound(m_sizeMm.height());
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return m_dpi;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSizeF m_sizeMm;
    int m_dpi;
};

PagedReport::PagedReport(const Report& report, int dpi) : m_report(report), m_dpi(dpi)
{
    const QPageLayout layout = report.page.pageLayout();
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    m_pageSize = layout.fullRect(QPageLayout::Millimeter).size() / 25.4 * dpi;
    m_paintRect = QRectF(paint.topLeft() / 25.4 * dpi, paint.size() / 25.4 * dpi);
    m_device = std::make_unique<LayoutDevice>(paint.size(), dpi);
    const QSizeF area(m_device->width(), m_device->height());
    switch (report.kind) {
    case Report::Kind::List:
        m_layout = std::make_unique<ListLayout>(report, *m_device, area);
        while (!m_layout->atEnd())
            m_pages.append(m_layout->nextPage());
        m_count = int(m_pages.size());
        break;
    case Report::Kind::Sheet:
        m_count = renderSheet(report, PageOutput{*m_device, area, nullptr, {}, -1});
        break;
    case Report::Kind::Template:
        m_count = report.layout ? TemplatePainter(report, PageOutput{*m_device, area, nullptr, {}, -1}).run() : 1;
        break;
    case Report::Kind::Drawing:
        m_count = 1;
        break;
    }
}

PagedReport::~PagedReport() = default;

void PagedReport::paintPage(QPainter& p, int index) const
{
    if (index < 0 || index >= m_count)
        return;
    p.save();
    p.translate(m_paintRect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    const PageOutput out{*m_device, QSizeF(m_device->width(), m_device->height()), &p, {}, index + 1};
    switch (m_report.kind) {
    case Report::Kind::List:
        m_layout->paint(p, m_pages[index]);
        break;
    case Report::Kind::Sheet:
        renderSheet(m_report, out);
        break;
    case Report::Kind::Template:
        if (m_report.layout)
            TemplatePainter(m_report, out).run();
        break;
    case Report::Kind::Drawing:
        paintDrawing(m_report, p, out.area);
        break;
    }
    p.restore();
}

QImage PagedReport::pageImage(int index, double scale) const
{
    const QSize size = (m_pageSize * scale).toSize();
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // The image's resolution is the layout's, so that fonts given in points
    // come out at the size they were laid out with; the painter then scales
    // the page down to the image.
    image.setDotsPerMeterX(qRound(m_dpi / 0.0254));
    image.setDotsPerMeterY(qRound(m_dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    paintPage(p, index);
    return image;
}

bool writePdf(const Report& report, const QString& path)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setCreator(QStringLiteral("OMBX256"));
        writer.setTitle(report.titleLines.value(0));
        if (!applyPageLayout(report, writer) || renderReport(report, writer) <= 0)
            return false;
    }
    // A PDF kept earlier under this name stays whole should the disk be full.
    const QString why = replaceFile(path, pdf.data(), FileMode::KeepMode);
    if (!why.isEmpty())
        qWarning("cannot write %s: %s", qPrintable(QDir::toNativeSeparators(path)), qPrintable(why));
    return why.isEmpty();
}

} // namespace ombx
