/*
 * Keeps the fee schedule table in step with the price types, and stamps village rows with their
 * creation data.
 */
#include "feeschedule.h"

#include "rowjournal.h"

#include "database.h"
#include "dates.h"

namespace ombx {

void syncFeeSchedule(Database& db)
{
    const journal::Event event(db, QStringLiteral("其他收费标准"));
    Transaction t(db, {QStringLiteral("FeeType"), QStringLiteral("PriceType")});
    // The names are copied before the delete, so rows of vanished types first take null and are
    // then removed.
    db.exec(QStringLiteral("update FeeType set Price_Type="
                           "(select Price_type from PriceType where PriceType.Price_id=FeeType.Price_id)"));
    db.exec(QStringLiteral("delete from FeeType where"
                           " Price_id not in (select Price_id from PriceType)"));
    db.exec(QStringLiteral("insert into FeeType (Price_id,Price_Type,NewUser,ChangeMtr,Convey,Move,Fresh,DelUsr,Buka,Memo)"
                           " select Price_id,Price_type,0,0,0,0,0,0,0,'' from PriceType"
                           " where Price_id not in (select Price_id from FeeType where Price_id is not null)"
                           " order by Price_id"));
    t.commit();
}

bool stampVillage(QSqlRecord& row, const QString& account)
{
    const auto empty = [&row](const char* field) {
        return row.value(QString::fromLatin1(field)).toString().trimmed().isEmpty();
    };
    if (!empty("Createtime") && !empty("Opert"))
        return false;
    // Both fields are overwritten even when only one of them was empty.
    row.setValue(QStringLiteral("Createtime"), nowText());
    row.setValue(QStringLiteral("Opert"), account);
    return true;
}

} // namespace ombx
