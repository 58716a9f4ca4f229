/*
 * Builds receipt numbers for purchase rows: the day as yyyyMMdd plus a four-digit sequence taken
 * from that day's row count.
 */
#include "invoice.h"

#include "database.h"
#include "dates.h"
#include "sqltext.h"

namespace ombx::invoice {

QString number(const QDate& day, qint64 rowsThatDay)
{
    // With 7 rows already that day, "00008".right(4) gives "0008"; with 9999 rows, "000010000"
    // gives "0000".
    return day.toString(QStringLiteral("yyyyMMdd")) + (QStringLiteral("0000") + QString::number(rowsThatDay + 1)).right(4);
}

QString next(Database& db, const QDate& day)
{
    const qint64 today = db.select(QStringLiteral("Select count(*) From UsrBuy B Where B.Usr_id=B.Usr_id And "
                                                  "B.Dat_Buy>=%1 And B.Dat_Buy<=%2")
                                       .arg(sqlQuote(dayStart(day)), sqlQuote(dayEnd(day))))
                             .integer(0, 0);
    return number(day, today);
}

} // namespace ombx::invoice
