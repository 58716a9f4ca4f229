/*
 * Builds the drop-down lists of the settings tables with one select each. Column 0 of each row is
 * the key, and column 1, or columns 1 and 2, make the entry. Keys and entries are appended
 * together, so they stay index-aligned.
 */
#include "typelists.h"

#include "database.h"
#include "sqltext.h"

namespace ombx {

namespace {
KeyedList keyed(const QString& sql, Database& db, bool joinSecond)
{
    const Rows rows = db.select(sql);
    KeyedList list;
    for (int r = 0; r < rows.count(); ++r) {
        // Type "A" with spec "B" gives the entry "A|B".
        list.entries << (joinSecond ? rows.text(r, 1) + QLatin1Char('|') + rows.text(r, 2) : rows.text(r, 1));
        list.keys << rows.text(r, 0);
    }
    return list;
}
} // namespace

KeyedList priceTypeList(Database& db)
{
    return keyed(QStringLiteral("Select Price_id,Price_Type from PriceType order by Price_id"), db, false);
}

KeyedList meterTypeList(Database& db)
{
    return keyed(QStringLiteral("Select type_id,Mtr_type,Mtr_Spec from MtrType order by type_id, rowid"), db, true);
}

QStringList meterTypeAlarms(Database& db, const QString& typeKey)
{
    const Rows rows = db.select(QStringLiteral("Select Alam_1,Alam_2 from Mtrtype where type_id = ") + sqlQuote(typeKey));
    return {rows.text(0, 0).trimmed(), rows.text(0, 1).trimmed()};
}

} // namespace ombx
