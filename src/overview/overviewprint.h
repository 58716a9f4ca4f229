#pragma once
#include "overview.h"
#include "overviewcharts.h"
#include "report.h"
#include "xlsexport.h"

#include <QDate>

namespace ombx::overview {

// The captions of the counts, in the order the window and the exports show them.
QStringList countCaptions();
QList<qint64> countValues(const Counts& c);
// "开户、销户…" are counted over these days: "2025-12-01至2025-12-31".
QString countsSpan(const Period& p);

// The overview on one landscape A4 page: title and period, the day and
// month charts, the two shares, the counts and the operators' figures, as
// a report the preview, the printer and a PDF file take like any other.
Report makeReport(const Overview& o, Measure m, const QDate& today);

// The overview's numbers for the spreadsheet: one block each (days, months,
// price types, meter types, operators, counts) under its title row.
TRowDatas exportTable(const Overview& o);

} // namespace ombx::overview
