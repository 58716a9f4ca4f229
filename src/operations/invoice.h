#pragma once
#include <QDate>
#include <QString>

namespace ombx {

class Database;

// Receipt numbers of the purchase rows (UsrBuy.Invoice).
namespace invoice {

// The day as yyyyMMdd and the last four digits of the day's purchase rows + 1
// (the 10000th row of a day gets 0000).
QString number(const QDate& day, qint64 rowsThatDay);

// The number the next purchase row of `day` gets, from the rows already there.
QString next(Database& db, const QDate& day);

} // namespace invoice
} // namespace ombx
