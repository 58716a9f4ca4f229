/*
 * Lays out a report into pages according to its kind, then paints those pages. renderReport paints
 * every page in turn onto a printer or PDF writer. PagedReport lays the report out once on
 * LayoutDevice, which only reports the paper's size at a chosen dpi, and paints any single page on
 * request for the preview. writePdf renders into memory first and only then replaces the file on
 * disk.
 */
#include "renderer.h"

#include "durablefile.h"
#include "reportfont.h"
#include "reportpages.h"

#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <climits>

namespace ombx {

namespace pagepaint {

// For example, a logical resolution of 1200 dpi gives about 47.24 pixels per millimetre.
double pixelsPerMm(const QPaintDevice& device) { return device.logicalDpiX() / 25.4; }

QPen rule(double mm) { return QPen(Qt::black, kRuleMm * mm, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin); }

// The page number is drawn centred at the bottom of a band of the given height along the foot of
// the area.
void paintFooter(QPainter& p, const QSizeF& area, double height, int page, const QFont& font)
{
    p.setFont(font);
    p.drawText(QRectF(0, area.height() - height, area.width(), height), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("第%1页").arg(page));
}

} // namespace pagepaint

std::unique_ptr<ReportPages> layOutPages(const Report& report, const QPaintDevice& device, const QSizeF& area)
{
    // The List kind, and any value the switch does not name, is laid out by listPages.
    switch (report.kind) {
    case Report::Kind::Sheet:
        return sheetPages(report, device, area);
    case Report::Kind::Template:
        return templatePages(report, device, area);
    case Report::Kind::Drawing:
        return drawingPages(report, area);
    case Report::Kind::List:
        break;
    }
    return listPages(report, device, area);
}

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

// newPage is called before every page except the first. progress receives the count of pages
// painted so far. When it returns false, painting stops and the result is -1, even though some
// pages were already painted. A report with no pages returns 0.
int renderReport(const Report& report, QPagedPaintDevice& device, const PageProgress& progress)
{
    QPainter p;
    if (!p.begin(&device))
        return -1;
    p.setRenderHint(QPainter::Antialiasing);
    const std::unique_ptr<ReportPages> pages = layOutPages(report, device, QSizeF(device.width(), device.height()));
    int painted = 0;
    bool stopped = false;
    while (painted < pages->pageCount() && !stopped) {
        if (painted > 0)
            device.newPage();
        pages->paintPage(p, painted);
        ++painted;
        stopped = progress && !progress(painted);
    }
    return p.end() && !stopped ? painted : -1;
}

// --- Page by page, for the preview --------------------------------------

// A paint device that only answers for its metrics: the paper of a report
// at a resolution, on which its pages are laid out.
class LayoutDevice : public QPaintDevice {
public:
    // paintEngine returns null, so nothing can be painted on this device. It exists only to supply
    // metrics for layout.
    LayoutDevice(const QSizeF& sizeMm, int dpi) : m_sizeMm(sizeMm), m_dpi(dpi) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    // Sizes are rounded to whole pixels: a paint area 190 mm wide at 1200 dpi gives 190 / 25.4 ×
    // 1200 ≈ 8976.38, which rounds to 8976.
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

// The layout device covers only the paint rectangle, that is, the paper minus its margins, so
// pages are laid out within the margins. m_paintRect's top-left corner later shifts painting onto
// the full sheet. m_pageSize is the whole sheet: A4 at 1200 dpi is about 9921 × 14031 pixels.
PagedReport::PagedReport(const Report& report, int dpi) : m_dpi(dpi)
{
    const QPageLayout layout = report.page.pageLayout();
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    m_pageSize = layout.fullRect(QPageLayout::Millimeter).size() / 25.4 * dpi;
    m_paintRect = QRectF(paint.topLeft() / 25.4 * dpi, paint.size() / 25.4 * dpi);
    m_device = std::make_unique<LayoutDevice>(paint.size(), dpi);
    m_pages = layOutPages(report, *m_device, QSizeF(m_device->width(), m_device->height()));
}

PagedReport::~PagedReport() = default;

int PagedReport::pageCount() const { return m_pages->pageCount(); }

void PagedReport::paintPage(QPainter& p, int index) const
{
    // Indexes outside the page range paint nothing.
    if (index < 0 || index >= pageCount())
        return;
    // save and restore keep the translation and render hint from leaking into the caller's
    // painter.
    p.save();
    p.translate(m_paintRect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    m_pages->paintPage(p, index);
    p.restore();
}

QImage PagedReport::pageImage(int index, double scale) const
{
    const QSize size = (m_pageSize * scale).toSize();
    // The size is pageSize() × scale, rounded to whole pixels, and is kept at least 1 × 1 so that
    // a very small or zero scale still yields a usable image.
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
    // The writer exists only inside the inner block, so its painting has finished before the
    // buffer's bytes are handed to replaceFile.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setCreator(QStringLiteral("OMBX256"));
        writer.setTitle(report.titleLines.value(0));
        // A layout failure or a report with no pages returns false before the file on disk is
        // touched.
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
