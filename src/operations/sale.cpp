/*
 * Works out the figures of a counter sale and how that sale is recorded. byQuantity and byAmount
 * convert between kWh and money using the CT ratio (primary over secondary) and the unit price.
 * loadCustomer gathers the customer's fields from several tables, and refusal decides whether a
 * quantity may be sold. plan turns a Record into one cardop::Plan: the card write, the expected
 * card afterwards, the Usr update and the UsrBuy row. dayTotals sums one operator's rows for one
 * day.
 */
#include "sale.h"

#include "cardlibrary.h"
#include "cardpassword.h"
#include "database.h"
#include "unitprice.h"
#include "dates.h"
#include "sqltext.h"

#include <QtGlobal>

#include <cmath>

namespace ombx::sale {

Quote byQuantity(qint64 kwh, const CtRatio& ct, double unitPrice, double balance)
{
    Quote q;
    q.quantity = kwh;
    // Computed in long double before narrowing, e.g. 100 kWh, CT 50/5, price 0.5 gives
    // 100×50×0.5/5 = 500.
    q.fee = static_cast<double>(static_cast<long double>(kwh) * ct.primary * unitPrice / ct.secondary);
    q.feeText = money(q.fee);
    // The balance is spent first: with balance 600 and fee 500, nothing is due and 100 remains. A
    // fee equal to the balance takes the else branch, where 0 is due and the balance becomes "0".
    if (q.fee < balance) {
        q.newBalance = money(balance - q.fee);
        q.dueText = QStringLiteral("0");
    } else {
        q.dueText = money(q.fee - balance);
        q.newBalance = QStringLiteral("0");
    }
    return q;
}

Quote byAmount(double paid, double balance, const CtRatio& ct, double unitPrice)
{
    Quote q;
    const double total = paid + balance;
    // The inverse of the fee: paid 480 plus balance 20, CT 50/5, price 0.5 gives 500×5/0.5/50 =
    // 100 kWh.
    const double exact = static_cast<double>(static_cast<long double>(total) * ct.secondary / unitPrice / ct.primary);
    // A price of 0 or an amount beyond any meter buys no countable quantity:
    // the quantity is left at 0 rather than wrapped into a negative number.
    q.valid = std::isfinite(exact) && std::abs(exact) < 1e15;
    if (!q.valid)
        return q;
    // Truncation keeps whole kWh, e.g. 100.7 gives 100, and the money for the 0.7 stays in the
    // balance.
    q.quantity = static_cast<qint64>(std::trunc(exact));
    q.fee = static_cast<double>(static_cast<long double>(q.quantity) * unitPrice * ct.primary / ct.secondary);
    q.feeText = money(q.fee);
    // The balance is taken from the rounded fee text, so it adds up with the fee as shown.
    q.newBalance = money(total - q.feeText.toDouble());
    return q;
}

Customer loadCustomer(Database& db, qint64 user, bool* failed)
{
    Customer c;
    *failed = false;
    try {
        const Rows u = db.select(QStringLiteral("Select Usr_Name,Phone,Addr,Buy_T,Card_T,BT,Rat_id,Price_id,Mtr_id,MtrNo,"
                                                "Vlage_id,Remain from Usr where Usr_id=") +
                                 sqlQuote(QString::number(user)));
        c.name = u.text(0, "Usr_Name");
        c.phone = u.text(0, "Phone");
        c.address = u.text(0, "Addr");
        c.buyCount = u.text(0, "Buy_T");
        c.cardCount = u.text(0, "Card_T");
        c.ct = u.text(0, "BT");
        c.meterNumber = u.text(0, "MtrNo");
        c.balance = u.isNull(0, "Remain") ? QStringLiteral("0.0") : u.text(0, "Remain");
        c.rating = db.select(QStringLiteral("Select Rating from MtrRating where Rat_id=") + sqlQuote(u.text(0, "Rat_id")))
                       .text(0, 0);
        const TypePrice price = priceOfType(db, u.text(0, "Price_id"));
        c.priceType = price.name;
        c.unitPrice = price.unit;
        const Rows m = db.select(QStringLiteral("Select Mtr_type,Mtr_spec,Max_qant from MtrType where Type_id =") +
                                 sqlQuote(u.text(0, "Mtr_id")));
        // With no meter type row, maxPurchase stays 0 and refusal turns down every quantity.
        if (!m.isEmpty()) {
            c.meterType = m.text(0, 0) + QLatin1Char('|') + m.text(0, 1);
            c.maxPurchase = m.integer(0, 2);
        }
        // An empty village id skips the village lookup.
        if (!u.text(0, "Vlage_id").isEmpty())
            c.village = db.select(QStringLiteral("Select Village from Village where id=") + sqlQuote(u.text(0, "Vlage_id")))
                            .text(0, 0);
    } catch (const DatabaseError&) {
        *failed = true;
    }
    return c;
}

QString verifyFailedMessage()
{
    return QStringLiteral("此次买电失败，擦除电能卡金属片上的赃物或者\r更换新的电能卡，接着\"清卡\"再做\"补卡\"操作！");
}

QString refusal(qint64 q, qint64 maxPurchase, double unitPrice)
{
    // Checks run in this order: a quantity over the maximum, e.g. 5 against a maximum of 0, is
    // refused for the maximum before the zero or negative tests. The price test uses !(>0) so that
    // NaN and negative prices are refused too.
    if (q > maxPurchase)
        return QStringLiteral("最大购电量为") + QString::number(maxPurchase) + QStringLiteral(",请重新修改电量！");
    if (q == 0)
        return QStringLiteral("电量为0，不能购电！");
    if (q < 0)
        return QStringLiteral("电量不能为负数，不能购电！");
    if (!(unitPrice > 0) || !std::isfinite(unitPrice))
        return QStringLiteral("该用户类型的电价为0，不能购电！\n请管理员在“设置用户类型”中检查电价。");
    return {};
}

cardop::Plan plan(const Record& r, const cardop::Shows& card)
{
    cardop::Plan p;
    p.kind = QStringLiteral("买电");
    p.user = r.user;
    p.account = r.account;
    p.when = r.when;
    p.summary = QStringLiteral("用户 %1 购电 %2 kWh，%3 元").arg(r.user).arg(r.quantity).arg(r.feeText);
    p.writeFailedText = QStringLiteral("买电失败！");
    p.notVerifiedText = verifyFailedMessage();
    p.before = card;
    // One card write, checked against the card as it showed when the sale was checked.
    p.writes = {{QStringLiteral("WriteUserKWH"), {r.quantity, r.cardCount, r.user}, card}};
    // The expected card keeps only type, user and bureau from the read card; purchase() supplies
    // the rest and the flag is forced to 0.
    cardop::Shows identity;
    identity.type = card.type;
    identity.user = card.user;
    identity.bureau = card.bureau;
    p.after = cardop::purchase(identity, r.quantity, r.cardCount, r.user);
    p.after.flag = 0;
    const QString user = QString::number(r.user);
    // Both rows store the counters raised by one, e.g. Card_T 3 before the sale becomes 4 in Usr
    // and in UsrBuy.
    p.rows = {{QStringLiteral("Usr"),
               {{"Card_T", QString::number(r.cardCount + 1)}, {"Buy_T", QString::number(r.buyCount + 1)},
                {"Remain", r.newBalance}},
               {{"Usr_id", user}}},
              {QStringLiteral("UsrBuy"),
               {{"Usr_id", user},
                {"Buy_q", QString::number(r.quantity)},
                {"Card_T", QString::number(r.cardCount + 1)},
                {"Buy_T", QString::number(r.buyCount + 1)},
                {"Price", unitPriceText(r.unitPrice)},
                {"Usr_Name", r.name},
                {"PMoney", r.feeText},
                {"Pay", r.paidText},
                {"Remain", r.newBalance},
                {"Dat_Buy", dateTimeText(r.when)},
                {"Optr", r.account},
                {"Memo", QString()},
                {"Addr", r.address}},
               {},
               true}};
    return p;
}

DayTotals dayTotals(Database& db, const QString& account, const QDate& day)
{
    // Both day bounds are inclusive.
    const Rows r = db.select(QStringLiteral("select count(*) as n, sum(Pay) as paid from UsrBuy where Optr = %1 "
                                            "and Dat_Buy >= %2 and Dat_Buy <= %3")
                                 .arg(sqlQuote(account), sqlQuote(dayStart(day)), sqlQuote(dayEnd(day))));
    DayTotals t;
    t.count = r.integer(0, "n");
    // sum() is NULL when the operator has no rows that day, so paid falls back to 0.
    t.paid = r.isNull(0, "paid") ? 0 : r.number(0, "paid");
    return t;
}

} // namespace ombx::sale
