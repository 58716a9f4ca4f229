/*
 * Supplies the lists and defaults the open-account window offers from MtrType, pricetype, Village,
 * mtrrating and Usr. It also opens the account: it checks the form, then builds a cardop::Plan of
 * two card writes and one Usr row. cardop::run carries out the plan, and its outcome and message
 * are returned to the window.
 */
#include "openaccount.h"

#include "appcontext.h"
#include "cardlibrary.h"
#include "database.h"
#include "dates.h"
#include "sale.h"
#include "sqltext.h"

#include <algorithm>

namespace ombx::openaccount {

namespace {
// Appends an entry and its key for each row, so entries[i] always pairs with keys[i];
// KeyedList::keyOf depends on this alignment.
KeyedList keyed(const Rows& rows, int keyColumn, const std::function<QString(int)>& entry)
{
    KeyedList list;
    for (int r = 0; r < rows.count(); ++r) {
        list.entries << entry(r);
        list.keys << rows.text(r, keyColumn);
    }
    return list;
}
} // namespace

KeyedList meterTypes(Database& db)
{
    const Rows rows = db.select(QStringLiteral("Select type_id,Mtr_type,Mtr_Spec from MtrType "));
    // The joined "type|spec" text is what usesCurrentTransformer searches, so "1.5(6)" may come
    // from either column.
    return keyed(rows, 0, [&](int r) { return rows.text(r, 1) + QLatin1Char('|') + rows.text(r, 2); });
}

KeyedList priceTypes(Database& db)
{
    const Rows rows = db.select(QStringLiteral("Select Price_id,Price_type from pricetype "));
    return keyed(rows, 0, [&](int r) { return rows.text(r, 1); });
}

KeyedList villages(Database& db)
{
    const Rows rows = db.select(QStringLiteral("Select id,Village from Village "));
    return keyed(rows, 0, [&](int r) { return rows.text(r, 1); });
}

qint64 nextCustomerNumber(Database& db)
{
    const Rows rows = db.select(QStringLiteral("Select Max(Usr_id) from Usr "));
    // An opening still waiting in an intent has written its number onto a card.
    return std::max(rows.isEmpty() ? 0 : rows.integer(0, 0), cardop::largestIntentCustomer(db)) + 1;
}

bool usesCurrentTransformer(const QString& meterTypeText) { return meterTypeText.contains(QStringLiteral("1.5(6)")); }

QStringList defaultAlarms(Database& db, const QString& typeKey)
{
    const Rows rows = db.select(QStringLiteral("Select Alam_1,Alam_2 from Mtrtype where type_id = ") + sqlQuote(typeKey));
    // Reads only the first row; the caller trims nothing further.
    return {rows.text(0, 0).trimmed(), rows.text(0, 1).trimmed()};
}

KeyedList ratingsOf(Database& db, const QString& typeKey)
{
    const Rows rows = db.select(QStringLiteral("Select rat_id,rating from mtrrating where type_id =") + sqlQuote(typeKey));
    if (rows.isEmpty())
        return {{QStringLiteral("50")}, {QStringLiteral("8")}};
    return keyed(rows, 0, [&](int r) { return rows.text(r, 1); });
}

Result open(Database& db, CardLibrary& card, const cardop::Shows& blank, const Form& f, const QString& account)
{
    Result r;
    // The CT ratio is checked first; any refusal returns before the other checks.
    r.message = ctPartsRefusal(f.ctPrimary, f.ctSecondary);
    if (!r.message.isEmpty())
        return r;
    if (f.ratingText.isEmpty() || f.priceTypeText.isEmpty() || f.meterTypeText.isEmpty()) {
        r.message = QStringLiteral("用户类型、电表类型、容量不能为空！");
        return r;
    }
    if (f.meterTypeKey.isEmpty()) {
        // A typed meter type that is none of the listed ones: the account needs a real type.
        r.message = QStringLiteral("电表类型“%1”不在表型列表中，请从列表中选择电表类型！").arg(f.meterTypeText);
        return r;
    }
    bool ok = false;
    const QString alarm = f.alarm.trimmed();
    // The alarm is held in tens: "990" drops its last digit and gives 99, and "1000" gives 100,
    // which is refused below. A one-character entry leaves nothing to convert and throws.
    const int a1 = alarm.left(alarm.size() - 1).toInt(&ok);
    if (!ok || alarm.isEmpty())
        throw ConversionError(QStringLiteral("“%1”不是有效的报警电量").arg(f.alarm));
    if (a1 > 99) {
        r.message = QStringLiteral("报警电量不能超过990kWh");
        return r;
    }
    const int a2 = f.cutOff.trimmed().toInt(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的拉闸电量").arg(f.cutOff));
    const qint64 user = f.customerNumber.trimmed().toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的用户号").arg(f.customerNumber));
    // The bureau is taken from the first bur row and written both onto the card and into the card
    // states below.
    const int bureau = int(db.select(QStringLiteral("Select bur_id from bur")).integer(0, 0));

    Values row = {{"Usr_id", f.customerNumber},
                  {"Usr_name", f.name},
                  {"phone", f.phone},
                  {"MtrNo", f.meterNumber},
                  {"addr", f.address},
                  {"Card_T", QStringLiteral("0")},
                  {"Buy_T", QStringLiteral("0")},
                  {"Per_iden", f.identity},
                  {"Mtr_id", f.meterTypeKey},
                  {"BT", f.ctPrimary + QLatin1Char(':') + f.ctSecondary},
                  {"Rat_id", f.ratingKey},
                  {"Price_id", f.priceTypeKey},
                  {"Dat", nowText()},
                  {"Optr", account},
                  {"Memo", f.memo},
                  {"Alam_1", f.alarm},
                  {"Alam_2", f.cutOff}};
    if (!f.villageKey.isEmpty()) // chosen only where the office keeps villages
        row.append({"Vlage_id", f.villageKey});

    // The card first (account, then the customer-card mark), the customer row
    // after, as one unit of work: a card written is an account recorded.
    cardop::Plan p;
    p.kind = QStringLiteral("开户");
    p.user = user;
    p.account = account;
    p.when = QDateTime::currentDateTime();
    p.summary = QStringLiteral("用户 %1 %2").arg(user).arg(f.name);
    p.notVerifiedText = sale::verifyFailedMessage();
    cardop::Shows opened;
    opened.type = cardkind::kCustomer;
    opened.user = user;
    opened.bureau = bureau;
    // Copied before system is set, so this state is the card after WriteNewUser and before
    // M_SetType. Each write is paired with a state: blank for the first write, written for the
    // second. p.after is the fully marked card.
    const cardop::Shows written = opened; // the account written, not yet marked
    opened.system = 2;
    p.before = blank;
    p.after = opened;
    p.writes = {{QStringLiteral("WriteNewUser"), {a1, a2, 255, user, bureau}, blank},
                {QStringLiteral("M_SetType"), {2}, written}};
    p.rows = {{QStringLiteral("Usr"), row, {}}};
    const cardop::Result done = cardop::run(db, card, p);
    r.outcome = done.outcome;
    // The outcome is kept alongside opened, so the window can tell a written card with no stored
    // row (cardWritten() true, opened false) from a full opening.
    r.opened = done.done();
    r.message = cardop::told(done, QStringLiteral("开户成功！"));
    return r;
}

} // namespace ombx::openaccount
