#pragma once
#include "overview.h"

#include <QColor>
#include <QFont>

class QChart;

namespace ombx::overview {

// What the bars measure.
enum class Measure { Money, Kwh };
QString measureCaption(Measure m);       // "金额（元）", "电量（kWh）"
QString figureText(const Figure& f, Measure m);
double figureValue(const Figure& f, Measure m);

// Colours told apart by readers who see red and green alike (blue against
// orange and vermillion), and never alone: the line has point markers and a
// dashed pen, the selected bar a caption, the pie slices their names.
namespace palette {
inline const QColor kBars(0x00, 0x72, 0xB2);       // blue
inline const QColor kSelected(0xE6, 0x9F, 0x00);   // orange
inline const QColor kYearEarlier(0xD5, 0x5E, 0x00); // vermillion
inline const QColor kWarning(0xE6, 0x9F, 0x00);
QColor slice(int i);
} // namespace palette

// The charts of an overview, in a font of the office's (reportFontFamily).
// The caller owns them. The bars' categories are the overview's days and
// months in order (index i is days[i] / months[i]).
QChart* dayChart(const Overview& o, Measure m, const QFont& font);
QChart* monthChart(const Overview& o, Measure m, const QFont& font);
QChart* shareChart(const QList<Share>& shares, const QString& title, Measure m, const QFont& font);

// "2025-12-15：128笔，电量12345kWh，金额6543.21元" (with the year before when shown).
QString dayDetail(const Overview& o, int index);
QString monthDetail(const Overview& o, int index);

} // namespace ombx::overview
