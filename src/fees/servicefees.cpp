/*
 * Looks up the fixed description of each service fee kind, reads a kind's amount and a price
 * type's name from the schedule tables, and appends a charged fee as one Fee row. describe is the
 * lookup the other functions start from. scheduledAmount falls back on the description's amount
 * when FeeType has no row for the price key. store writes its row while a journal event is held.
 */
#include "servicefees.h"

#include "rowjournal.h"

#include "database.h"
#include "dates.h"
#include "sqltext.h"

#include <array>

namespace ombx::fees {

const Description& describe(Kind kind)
{
    // The rows must follow the order of Kind, because the enum value is cast straight to the
    // index. The first three rows leave amountWhenMissing as a null QString, so a missing schedule
    // row gives an empty amount for them and "0" for closing and transfer.
    static const std::array<Description, 5> descriptions = {{
        {QStringLiteral("TFmOtherfee"), QStringLiteral("开户费用"), QStringLiteral("开户费"), QStringLiteral("NewUser"),
         QString(), QStringLiteral("开户费信息保存成功！"), QStringLiteral("开户费信息保存失败！")},
        {QStringLiteral("TFmAddOtherdfee"), QStringLiteral("补卡费"), QStringLiteral("补卡费"), QStringLiteral("buka"),
         QString(), QStringLiteral("补卡费信息保存成功！"), QStringLiteral("补卡费信息保存失败！")},
        {QStringLiteral("TFmChangeMtrFee"), QStringLiteral("换表费"), QStringLiteral("换表费"), QStringLiteral("ChangeMtr"),
         QString(), QStringLiteral("换表费信息保存成功！"), QStringLiteral("换表费信息保存失败！")},
        {QStringLiteral("TFmOtherDelFee"), QStringLiteral("销户费"), QStringLiteral("销户费"), QStringLiteral("DelUsr"),
         QStringLiteral("0"), QStringLiteral("销户费信息保存成功！"), QStringLiteral("销户费信息保存失败！")},
        {QStringLiteral("TFmOtherMovefee"), QStringLiteral("过户费"), QStringLiteral("过户费"), QStringLiteral("Move"),
         QStringLiteral("0"), QStringLiteral("过户费信息保存成功！"), QStringLiteral("过户费信息保存失败！")},
    }};
    return descriptions[static_cast<size_t>(kind)];
}

QString scheduledAmount(Database& db, Kind kind, const QString& priceKey)
{
    const Description& d = describe(kind);
    // Only priceKey comes from outside and it goes through sqlQuote. The column name is taken from
    // the fixed description.
    const Rows rows = db.select(QStringLiteral("select %1 from FeeType where Price_id=%2")
                                    .arg(d.scheduleColumn, sqlQuote(priceKey)));
    return rows.isEmpty() ? d.amountWhenMissing : rows.text(0, 0);
}

QString priceTypeName(Database& db, const QString& priceKey)
{
    return db.select(QStringLiteral("select Price_type from PriceType where Price_id=") + sqlQuote(priceKey)).text(0, 0);
}

// The match is exact after trimming: " 0 " counts as zero, but "0.00" and "00" do not.
bool isZeroAmount(const QString& amount) { return amount.trimmed() == QLatin1String("0"); }

void store(Database& db, const Entry& e)
{
    // The event is built before the append and lives until the function returns, so the append
    // happens within it. Dat is stamped when the fee is stored, not when the window opened.
    const journal::Event event(db, QStringLiteral("收费：") + e.feeName);
    db.append(QStringLiteral("Fee"), {{"Usr_id", e.customer},
                                      {"Usr_Name", e.name},
                                      {"Price_Type", e.priceType},
                                      {"Fee_name", e.feeName},
                                      {"fee", e.amount},
                                      {"Dat", nowText()},
                                      {"Memo", e.memo}});
}

} // namespace ombx::fees
