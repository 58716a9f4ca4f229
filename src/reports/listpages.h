#pragma once
#include "report.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <memory>

class QPaintDevice;
class QPainter;

namespace ombx {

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

} // namespace ombx
