#pragma once
#include <QSqlRecord>
#include <QString>

namespace ombx {

class Database;

// Brings the fee schedule in line with the price types, as one transaction:
// every fee row takes its price type's current name (null when the type is
// gone), rows of price types that no longer exist are deleted, and a price
// type without a row gets one with all seven fees 0 and an empty remark.
// Running it again changes nothing.
void syncFeeSchedule(Database& db);

// Stamps a village row that lacks its creation time or operator with now and
// the login account; false (the row untouched) when both are filled.
bool stampVillage(QSqlRecord& row, const QString& account);

} // namespace ombx
