/*
 * Reads a customer card's figures and completes them from the database: the name and rating come
 * from Usr, and the energy figures come from the card when the meter type qualifies. save then
 * stores the gathered Fields as one Retu row, stamped with the bureau and time.
 */
#include "readback.h"

#include "cardlibrary.h"
#include "database.h"
#include "dates.h"
#include "gbk.h"
#include "sqltext.h"

namespace ombx::readback {

// Up to 15 significant digits without trailing zeros: 12.5 shows as "12.5".
QString energyText(double kwh) { return QString::number(kwh, 'g', 15); }

void load(CardLibrary& card, Database& db, Fields& f)
{
    // The card's figures are shown as the reader returns them, failures included.
    f.user = QString::number(card.ReadUserNo());
    f.cardCount = QString::number(card.ReadBuyTimes());
    // The card holds the first alarm in tens, so 99 shows as "990".
    f.alarm = QString::number(card.ReadWarn1()) + QLatin1Char('0');
    f.cutOff = QString::number(card.ReadWarn2());
    const QString user = sqlQuote(f.user);
    // Looked up before the customer check, so an unknown customer still gets whatever this join
    // returns.
    f.rating = db.select(QStringLiteral("Select M.rating From Usr U,MtrRating M Where M.Rat_id=U.Rat_id and U.Usr_id=") +
                         user)
                   .text(0, 0);
    const Rows customer = db.select(QStringLiteral("Select Usr_name from usr where usr_id=") + user);
    // For an unknown customer, name, remaining and used keep the values f already held.
    if (customer.isEmpty())
        return;
    f.name = customer.text(0, 0);
    const QString meterType =
        db.select(QStringLiteral("Select M.Mtr_Type from Usr U,MtrType M Where U.Mtr_id=M.Type_id And U.Usr_id=") + user)
            .text(0, 0);
    // Only a meter type named with at least two GBK bytes (one Chinese
    // character, or two letters) reports its energy figures.
    if (gbkLength(meterType) < 2)
        return;
    f.remaining = energyText(card.SanReadAckkwh());
    f.used = energyText(card.SanReadAUkwh());
}

void save(Database& db, const Fields& f, int bureau, const QDateTime& when)
{
    // MtrStatus and Memo are always stored empty, and the bureau is stored as its decimal text.
    db.append(QStringLiteral("Retu"), {{"usr_id", f.user},
                                       {"Usr_name", f.name},
                                       {"active_Eng", f.remaining},
                                       {"Used_Eng", f.used},
                                       {"Ret_Date", dateTimeText(when)},
                                       {"Card_T", f.cardCount},
                                       {"Rate", f.rating},
                                       {"Alarm1", f.alarm},
                                       {"Alarm2", f.cutOff},
                                       {"BurNo", QString::number(bureau)},
                                       {"MtrStatus", QString()},
                                       {"Memo", QString()}});
}

} // namespace ombx::readback
