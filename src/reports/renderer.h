#pragma once
#include "listpages.h"
#include "report.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <QImage>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

namespace ombx {

// The typeface of every report, at a size in points.
QFont reportFont(double points, bool bold = false);

// Gives the device the report's paper, orientation and margins.
bool applyPageLayout(const Report& report, QPagedPaintDevice& device);

// Called after each page is painted with the number of pages done, so that
// a window can show how far a long print has come; false stops it.
using PageProgress = std::function<bool(int pagesDone)>;

// Paints the report on a printer or PDF writer whose page layout is set,
// page after page. The report is laid out into pages first; a list keeps
// only its page breaks and row heights for that, so a long report costs the
// memory of its rows once. Returns the number of pages, or
// -1 when the device cannot be painted on (no printer, file not writable) or
// the progress stopped it.
int renderReport(const Report& report, QPagedPaintDevice& device, const PageProgress& progress = {});

// Writes the report as a PDF file on its own paper; false when the file
// cannot be written.
bool writePdf(const Report& report, const QString& path);

class LayoutDevice;
class ReportPages;

// A report laid out into pages once, any page of which is painted on
// request: what the preview shows, page by page, without painting the
// pages before it. The pages are laid out on the report's paper at `dpi`;
// the report must outlive this object.
class PagedReport {
public:
    explicit PagedReport(const Report& report, int dpi = 1200);
    ~PagedReport();
    PagedReport(const PagedReport&) = delete;
    PagedReport& operator=(const PagedReport&) = delete;

    int pageCount() const;
    // The whole sheet of paper, margins included, in layout pixels.
    QSizeF pageSize() const { return m_pageSize; }
    // Paints page `index` (0 for the first) on a painter whose coordinates
    // are the page's layout pixels, margins included.
    void paintPage(QPainter& p, int index) const;
    // The page on a white image of pageSize() × scale pixels.
    QImage pageImage(int index, double scale) const;

private:
    int m_dpi;
    std::unique_ptr<LayoutDevice> m_device;
    std::unique_ptr<ReportPages> m_pages;
    QSizeF m_pageSize;
    QRectF m_paintRect;
};

} // namespace ombx
