#pragma once
#include "report.h"

#include <QFont>
#include <QPen>
#include <QSizeF>

#include <memory>

class QPaintDevice;
class QPainter;

namespace ombx {

// A report laid out into pages on a device: how many pages there are, and
// any one of them painted on request. The preview, the printer and PDF files
// all page through it. Each kind of report lays itself out in its own file
// (listpages, sheetpages, templatepages, drawingpages).
class ReportPages {
public:
    virtual ~ReportPages() = default;
    virtual int pageCount() const = 0;
    // Paints page `index` (0 for the first) with the origin at the top left
    // of the printable area, in the device's pixels.
    virtual void paintPage(QPainter& painter, int index) const = 0;
};

// Lays the report out on a device whose printable area is `area` pixels. The
// report and the device must outlive the pages.
std::unique_ptr<ReportPages> layOutPages(const Report& report, const QPaintDevice& device, const QSizeF& area);

std::unique_ptr<ReportPages> listPages(const Report& report, const QPaintDevice& device, const QSizeF& area);
std::unique_ptr<ReportPages> sheetPages(const Report& report, const QPaintDevice& device, const QSizeF& area);
std::unique_ptr<ReportPages> templatePages(const Report& report, const QPaintDevice& device, const QSizeF& area);
std::unique_ptr<ReportPages> drawingPages(const Report& report, const QSizeF& area);

// What the kinds share: cell padding, rules and the page footer.
namespace pagepaint {

inline constexpr double kPadMm = 1.0;   // inside a cell, left and right
inline constexpr double kPadVMm = 0.6;  // inside a cell, above and below
inline constexpr double kRuleMm = 0.15; // width of ruled lines
inline constexpr int kWrap = Qt::TextWordWrap | Qt::TextWrapAnywhere;

double pixelsPerMm(const QPaintDevice& device);
QPen rule(double mm);
// "第N页" centred at the bottom of the area, in a strip `height` high.
void paintFooter(QPainter& p, const QSizeF& area, double height, int page, const QFont& font);

} // namespace pagepaint

} // namespace ombx
