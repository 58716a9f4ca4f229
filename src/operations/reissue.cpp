/*
 * Works out a card reissue from the customer's records. `lookup` gathers the customer, meter type,
 * rating, price and the quantity of the last real purchase on the lost card. `refusal` and
 * `purchaseStaysValid` judge that quantity. `plan` writes a fresh account to the blank card and
 * marks it, then, if the customer had purchases, writes that purchase again and its validity flag.
 * It adds a zero purchase row, an AddCard row and the raised purchase counter to the database.
 */
#include "reissue.h"

#include "database.h"
#include "dates.h"
#include "sqltext.h"
#include "unitprice.h"

namespace ombx::reissue {

Customer lookup(Database& db, qint64 user)
{
    Customer c;
    c.user = user;
    const QString number = QString::number(user);
    const Rows u = db.select(QStringLiteral("Select Usr_name,Mtr_id,Rat_id,Price_id,Card_T,Buy_T,Addr,BT,Phone,Alam_1,Alam_2 "
                                            "From Usr where Usr_id =") +
                             sqlQuote(number));
    if (u.isEmpty())
        return c;
    // Without a customer row, `found` stays false and the other fields keep their defaults.
    c.found = true;
    c.name = u.text(0, "Usr_name");
    c.address = u.text(0, "Addr");
    c.ct = u.text(0, "BT");
    c.phone = u.text(0, "Phone");
    c.priceKey = u.text(0, "Price_id");
    c.cardCount = u.integer(0, "Card_T");
    c.buyCount = u.integer(0, "Buy_T");
    c.alarm = u.integer(0, "Alam_1");
    c.cutOff = u.integer(0, "Alam_2");
    const Rows m = db.select(QStringLiteral("Select Mtr_type,Mtr_Spec,Alam_1,Alam_2,Max_qant from MtrType where Type_id=") +
                             sqlQuote(u.text(0, "Mtr_id")));
    if (!m.isEmpty()) {
        // The meter type shows as type and spec joined by "|".
        c.meterType = m.text(0, 0) + QLatin1Char('|') + m.text(0, 1);
        // The customer's own levels win; only an alarm of 0 takes both levels from the meter type.
        if (c.alarm == 0) {
            c.alarm = m.integer(0, "Alam_1");
            c.cutOff = m.integer(0, "Alam_2");
        }
        c.maxPurchase = m.integer(0, "Max_qant");
    }
    // The rating is the first column of the first MtrRating row for the customer's Rat_id.
    c.rating = db.select(QStringLiteral("Select Rating,X From MtrRating Where Rat_Id=") + sqlQuote(u.text(0, "Rat_id")))
                   .text(0, 0);
    const TypePrice price = priceOfType(db, c.priceKey);
    c.unitPrice = price.unit;
    c.priceText = unitPriceText(c.unitPrice);
    c.priceType = price.name;
    try {
        // The last real purchase written to the lost card: the latest row with
        // the card's counter (a meter change starts the counter again, so an
        // older row may carry the same counter), skipping reissue rows of 0.
        const Rows b = db.select(QStringLiteral("Select Buy_q from usrBuy where Usr_id=") + sqlQuote(number) +
                                 QStringLiteral(" and Card_T=") + sqlQuote(QString::number(c.cardCount)) +
                                 QStringLiteral(" and buy_q >0 Order by Buy_T desc"));
        // With no earlier purchase on the card's counter the quantity is "0", which
        // `purchaseStaysValid` treats as not valid.
        c.previousQuantity = b.isEmpty() ? QStringLiteral("0") : b.text(0, 0);
    } catch (const DatabaseError&) {
        // Only this query is guarded. A failure sets `lookupFailed` and leaves `previousQuantity`
        // at its default.
        c.lookupFailed = true;
    }
    return c;
}

bool purchaseStaysValid(bool lostCardUsed, const QString& previousQuantity)
{
    // For example "0" gives false, and so does a lost card that was used. The quantity is still
    // carried, but with its flag unset.
    return !lostCardUsed && previousQuantity.trimmed() != QLatin1String("0");
}

QString refusal(const Customer& c)
{
    bool ok = false;
    const qint64 q = c.previousQuantity.trimmed().toLongLong(&ok);
    // A quantity that is not a whole number is not refused with a message. It throws, so the
    // caller has to handle it.
    if (!ok)
        throw ConversionError(QStringLiteral("原电量“%1”不是有效的整数").arg(c.previousQuantity));
    // The carried quantity may not be more than a sale could put on the card; a missing meter type
    // leaves the maximum at 0.
    if (q > c.maxPurchase)
        return QStringLiteral("最大购电量为") + QString::number(c.maxPurchase) + QStringLiteral(",请修改新购电量！");
    return {};
}

cardop::Plan plan(const Customer& c, bool lostCardUsed, const QString& remark, const cardop::Shows& blank, int bureau,
                  const QString& account, const QDateTime& when)
{
    // Text that is not a number converts to 0 here; `refusal` is the step that turns such text
    // down.
    const qint64 q = c.previousQuantity.trimmed().toLongLong();
    const bool valid = purchaseStaysValid(lostCardUsed, c.previousQuantity);
    cardop::Plan p;
    p.kind = QStringLiteral("补卡");
    p.user = c.user;
    p.account = account;
    p.when = when;
    p.summary = QStringLiteral("用户 %1 %2 补卡，原电量 %3 kWh").arg(c.user).arg(c.name, c.previousQuantity);
    // Only a failed account write is the reissue failing; every later write
    // failing is writing the card failing.
    p.writeFailedText = QStringLiteral("写卡失败！");
    p.notVerifiedText = p.writeFailedText;
    // `account1` is what the card shows after WriteNewUser, and `marked` is the same after
    // M_SetType 2. Each write names the state it expects to find.
    cardop::Shows account1; // the account written, not yet marked
    account1.type = cardkind::kCustomer;
    account1.user = c.user;
    account1.bureau = bureau;
    cardop::Shows marked = account1;
    marked.system = 2;
    p.before = blank;
    // The alarm goes to the card in tens: 50 kWh is written as 5. The 255 starts the account with
    // no valid purchase.
    p.writes = {{QStringLiteral("WriteNewUser"), {c.alarm / 10, c.cutOff, 255, c.user, bureau}, blank, {},
                 QStringLiteral("补卡失败，请检查电能卡！")},
                {QStringLiteral("M_SetType"), {2}, account1}};
    p.after = marked;
    p.after.flag = 255; // a fresh account carries no purchase
    if (c.cardCount > 0) {
        // The last purchase again, under the index it had on the lost card.
        const cardop::Shows carried = cardop::purchase(marked, q, c.cardCount - 1, c.user);
        p.writes.append({QStringLiteral("WriteUserKWH"), {q, c.cardCount - 1, c.user}, marked});
        p.writes.append({QStringLiteral("WriteValiflag"), {valid ? 1 : 0}, carried});
        p.after = carried;
        p.after.flag = valid ? 0 : 255;
    }
    const QString user = QString::number(c.user);
    // The reissue takes a purchase number of its own, so Buy_T goes up by one while Card_T stays
    // as it was.
    const QString raised = QString::number(c.buyCount + 1);
    const QString at = dateTimeText(when);
    // The Usr update and the UsrBuy row use the same raised Buy_T. The UsrBuy row records 0 kWh
    // and 0.00 in money, and AddCard keeps the carried quantity in B_quant.
    p.rows = {{QStringLiteral("Usr"), {{"Buy_T", raised}, {"Card_T", QString::number(c.cardCount)}}, {{"Usr_id", user}}},
              {QStringLiteral("UsrBuy"),
               {{"Usr_id", user},
                {"Usr_Name", c.name},
                {"Buy_q", QStringLiteral("0")},
                {"Card_T", QString::number(c.cardCount)},
                {"Buy_T", raised},
                {"Price", c.priceText},
                {"PMoney", QStringLiteral("0.00")},
                {"Pay", QStringLiteral("0.00")},
                {"invoice", QString()},
                {"Dat_Buy", at},
                {"Optr", account},
                {"Memo", QStringLiteral("补卡") + remark},
                {"Addr", c.address}},
               {}},
              {QStringLiteral("AddCard"),
               {{"Usr_id", user},
                {"Usr_Name", c.name},
                {"B_quant", c.previousQuantity},
                {"Add_Quant", QStringLiteral("0")},
                {"Dat", at},
                {"Optr", account},
                {"Memo", QStringLiteral("补卡")}},
               {}}};
    return p;
}

} // namespace ombx::reissue
