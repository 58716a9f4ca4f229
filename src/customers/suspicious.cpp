#include "suspicious.h"

#include "database.h"
#include "dates.h"
#include "errors.h"
#include "sqltext.h"

namespace ombx::suspicious {

namespace {

constexpr qint64 kSixtyDays = 60 * 86400;

// Seconds on the office's clock: the stored wall-clock time as it reads,
// so that a change of daylight saving cannot move a customer across the line.
qint64 clockSeconds(const QDateTime& t)
{
    return t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000;
}

QDateTime lastPurchase(const QString& text)
{
    const QDateTime t = parseDateTime(text);
    if (!t.isValid())
        throw ConversionError(QStringLiteral("“%1”不是有效的日期时间（最后购电时间）").arg(text));
    return t;
}

// The grid line for customer `number` with `reason`; empty texts when the
// customer is not in Usr (a single customer's purchases outlive a close).
Finding findingFor(Database& db, const QString& number, const QString& reason)
{
    const Rows rows = db.select(QStringLiteral("Select Usr_id,Usr_Name,phone,addr from Usr where Usr_id=") + sqlQuote(number));
    return {rows.text(0, 0), rows.text(0, 1), rows.text(0, 2), rows.text(0, 3), reason};
}

// The check of one customer with the single customer's statements. Without
// a purchase it stops there unless `goOnWithoutPurchase` (all customers).
Check check(Database& db, const QString& number, const QDateTime& now, bool goOnWithoutPurchase)
{
    Check c;
    const QString key = sqlQuote(number);
    const QString last = db.select(QStringLiteral("Select Max(Dat_Buy) from UsrBuy Where Usr_id=") + key).text(0, 0).trimmed();
    if (last.isEmpty()) {
        c.bought = false;
        if (!goOnWithoutPurchase)
            return c;
        c.findings << findingFor(db, number, kNeverBought);
    } else if (sixtyDaysOrMore(lastPurchase(last), now)) {
        c.findings << findingFor(db, number, kNoPurchaseFor60Days);
    }
    const double used = db.select(QStringLiteral("Select Max(Used_Eng) from Retu Where Usr_id=") + key).number(0, 0);
    const double bought = db.select(QStringLiteral("Select Sum(Buy_Q) from UsrBuy Where Usr_id=") + key).number(0, 0);
    if (used > bought)
        c.findings << findingFor(db, number, kUsedMoreThanBought);
    return c;
}

} // namespace

bool sixtyDaysOrMore(const QDateTime& last, const QDateTime& now)
{
    return clockSeconds(now) - clockSeconds(last) >= kSixtyDays;
}

Check checkOne(Database& db, const QString& number, const QDateTime& now) { return check(db, number, now, false); }

QList<Finding> checkAllOneByOne(Database& db, const QDateTime& now)
{
    QList<Finding> out;
    const Rows customers = db.select(QStringLiteral("Select Usr_id From Usr Order by Usr_id"));
    for (int r = 0; r < customers.count(); ++r)
        out << check(db, customers.text(r, 0), now, true).findings;
    return out;
}

QList<Finding> checkAll(Database& db, const QDateTime& now)
{
    // Each customer with the total bought and the most used energy, grouped
    // in one pass over the purchases and one over the read-backs; the latest
    // purchase is the last entry of the customer's part of the purchase index
    // on (Usr_id, Dat_Buy), one seek per customer instead of comparing every
    // purchase date.
    const Rows rows = db.select(QStringLiteral(
        "Select U.Usr_id,U.Usr_Name,U.Phone,U.Addr,"
        "(Select Max(Dat_Buy) From UsrBuy L Where L.Usr_id=U.Usr_id) LastBuy,B.Bought,R.Used From Usr U"
        " left outer join (Select Usr_id,Sum(Buy_Q) Bought From UsrBuy Group by Usr_id) B on B.Usr_id=U.Usr_id"
        " left outer join (Select Usr_id,Max(Used_Eng) Used From Retu Group by Usr_id) R on R.Usr_id=U.Usr_id"
        " Order by U.Usr_id"));
    QList<Finding> out;
    for (int r = 0; r < rows.count(); ++r) {
        const auto finding = [&](const QString& reason) {
            return Finding{rows.text(r, 0), rows.text(r, 1), rows.text(r, 2), rows.text(r, 3), reason};
        };
        const QString last = rows.text(r, 4).trimmed();
        if (last.isEmpty())
            out << finding(kNeverBought);
        else if (sixtyDaysOrMore(lastPurchase(last), now))
            out << finding(kNoPurchaseFor60Days);
        if (rows.number(r, 6) > rows.number(r, 5))
            out << finding(kUsedMoreThanBought);
    }
    return out;
}

} // namespace ombx::suspicious
