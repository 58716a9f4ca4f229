#pragma once
#include <QString>
#include <QStringList>

namespace ombx {

class Database;

// A drop-down list of the settings tables and the keys aligned with its
// entries: the windows show the entry and store the key.
struct KeyedList {
    QStringList entries;
    QStringList keys;
    QString keyOf(int index) const { return index >= 0 && index < keys.size() ? keys[index] : QString(); }
};

// The price types as Price_type, keyed by Price_id.
KeyedList priceTypeList(Database& db);
// The meter types as "Mtr_type|Mtr_Spec", keyed by Type_id.
KeyedList meterTypeList(Database& db);
// A meter type's default alarm and cut-off quantities, trimmed as stored
// (empty when the type has none or there is no such type).
QStringList meterTypeAlarms(Database& db, const QString& typeKey);

} // namespace ombx
