#include "reportpages.h"

#include <QPainter>

namespace ombx {
namespace {

// One page the program paints itself; nothing else of the report is drawn.
class DrawingPages : public ReportPages {
public:
    DrawingPages(const Report& report, const QSizeF& area) : m_report(report), m_area(area) {}

    int pageCount() const override { return 1; }

    void paintPage(QPainter& p, int) const override
    {
        if (!m_report.drawing)
            return;
        p.save();
        m_report.drawing(p, QRectF(QPointF(0, 0), m_area));
        p.restore();
    }

private:
    const Report& m_report;
    QSizeF m_area;
};

} // namespace

std::unique_ptr<ReportPages> drawingPages(const Report& report, const QSizeF& area)
{
    return std::make_unique<DrawingPages>(report, area);
}

} // namespace ombx
