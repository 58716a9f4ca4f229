#pragma once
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
// page after page: only the page being painted is laid out, so a long
// report costs the memory of its rows once. Returns the number of pages, or
// -1 when the device cannot be painted on (no printer, file not writable) or
// the progress stopped it.
int renderReport(const Report& report, QPagedPaintDevice& device, const PageProgress& progress = {});

// Writes the report as a PDF file on its own paper; false when the file
// cannot be written.
bool writePdf(const Report& report, const QString& path);

// One page of a list report: which rows it holds and what else stands on it.
struct ListPage {
    int number = 0;                      // 1 for the first page
    bool title = false;                  // title lines and header pairs
    int firstRow = 0;
    int endRow = 0;                      // one past the last row on the page
    QList<double> rowHeights;            // device pixels, one per row on the page
    bool summary = false;
};

class TextMeasure;

// Lays a list report out page by page on a device of the given page size
// (the printable area). The renderer paints what it returns; tests read the
// page breaks from it.
class ListLayout {
public:
    ListLayout(const Report& report, const QPaintDevice& device, const QSizeF& areaPixels);
    ~ListLayout();
    bool atEnd() const;
    ListPage nextPage();
    void paint(QPainter& painter, const ListPage& page) const;

    const QList<double>& columnWidths() const { return m_widths; }

private:
    double rowHeight(const QStringList& cells, TextMeasure& measure) const;
    void paintRow(QPainter& p, double y, double height, const QStringList& cells, TextMeasure& measure, bool head) const;
    void paintRules(QPainter& p, double top, double bottom) const;

    const Report& m_report;
    const QPaintDevice& m_device;
    QSizeF m_area;
    double m_mm;                         // device pixels per millimetre
    QFont m_titleFont, m_headerFont, m_tableFont, m_headFont, m_footerFont;
    std::unique_ptr<TextMeasure> m_table, m_head;
    QList<double> m_widths;
    double m_tableWidth = 0;
    struct Placed { QPointF at; QString text; };
    QList<Placed> m_headerItems;
    double m_titleBlock = 0;             // title lines and header pairs
    double m_columnHeader = 0;
    double m_footer = 0;
    int m_nextRow = 0;
    int m_pages = 0;
    bool m_summaryDone = false;
};

class LayoutDevice;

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

    int pageCount() const { return m_count; }
    // The whole sheet of paper, margins included, in layout pixels.
    QSizeF pageSize() const { return m_pageSize; }
    // Paints page `index` (0 for the first) on a painter whose coordinates
    // are the page's layout pixels, margins included.
    void paintPage(QPainter& p, int index) const;
    // The page on a white image of pageSize() × scale pixels.
    QImage pageImage(int index, double scale) const;

private:
    const Report& m_report;
    int m_dpi;
    std::unique_ptr<LayoutDevice> m_device;
    std::unique_ptr<ListLayout> m_layout;
    QList<ListPage> m_pages;
    QSizeF m_pageSize;
    QRectF m_paintRect;
    int m_count = 1;
};

} // namespace ombx
