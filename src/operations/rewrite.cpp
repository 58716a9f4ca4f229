#include "rewrite.h"

#include "cardchecks.h"
#include "cardlibrary.h"
#include "database.h"
#include "money.h"
#include "prompter.h"
#include "sqltext.h"
#include "unitprice.h"

namespace ombx::rewrite {

Loaded load(Database& db, CardLibrary& card, Prompter& prompter, int officeBureau)
{
    Loaded l;
    // Every load checks the card as the command did: the card on the reader
    // may not be the one the command let through.
    if (!checks::forCommand(checks::CardCommand::Rewrite, card, db, prompter, officeBureau).ok)
        return l;
    l.user = card.GetUserNo();
    if (l.user < 0)
        return l;
    const QString user = QString::number(l.user);
    const Rows u = db.select(QStringLiteral("Select Usr_Name,Buy_T,Card_T,Price_id,BT,Mtr_id from Usr Where Usr_id=") +
                             sqlQuote(user));
    if (u.isEmpty()) {
        prompter.info(QStringLiteral("系统没有此用户！"));
        l.messageShown = true;
        return l;
    }
    const QString cardCount = u.text(0, "Card_T");
    if (!checks::consistency(card, prompter, cardCount, int(l.user), checks::ConsistencyFor::Operate)) {
        // Card_T 0 with a purchase on the card closes the window; a password
        // that does not match leaves it open with nothing to write.
        l.messageShown = true;
        l.status = cardCount.trimmed().toLongLong() == 0 ? Loaded::Close : Loaded::Mismatch;
        return l;
    }
    l.name = u.text(0, "Usr_Name");
    l.ct = u.text(0, "BT");
    l.buyCount = u.integer(0, "Buy_T");
    l.cardCount = u.integer(0, "Card_T");
    const Rows m = db.select(QStringLiteral("Select max_qant from mtrtype where type_id=") + sqlQuote(u.text(0, "Mtr_id")));
    l.maxPurchase = m.isEmpty() ? 0 : m.integer(0, 0);
    l.unitPrice = priceOfType(db, u.text(0, "Price_id")).unit;
    l.priceText = unitPriceText(l.unitPrice);
    const Rows b = db.select(QStringLiteral("Select buy_q,Pmoney,Pay From UsrBuy Where Usr_id=") + sqlQuote(user) +
                             QStringLiteral(" and Buy_T=") + sqlQuote(QString::number(l.buyCount)));
    l.oldQuantity = b.text(0, "buy_q");
    l.oldMoney = b.text(0, "Pmoney");
    l.pay = b.isEmpty() || b.isNull(0, "Pay") ? 0 : b.number(0, "Pay");
    l.status = Loaded::Ok;
    return l;
}

Cost cost(qint64 quantity, double unitPrice, const QString& ct, const QString& oldMoney)
{
    const CtRatio r = parseCtRatio(ct);
    bool ok = false;
    const double old = oldMoney.trimmed().toDouble(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("原金额“%1”不是有效的数字").arg(oldMoney));
    Cost c;
    c.newMoney = amountText(quantity, unitPrice, r);
    // The change is taken between the two amounts as shown and stored (whole
    // cents), so the amount due never collects fractions of a cent.
    c.change = wholeCents(c.newMoney.toDouble() - old);
    c.changeText = c.change == 0 ? QStringLiteral("0") : money(c.change);
    return c;
}

QString newPay(double pay, double change)
{
    double v = wholeCents(pay + change);
    if (v == 0)
        v = 0; // no "-0"
    return QString::number(v, 'g', 15);
}

QString refusal(const Loaded& l, qint64 quantity)
{
    if (l.status != Loaded::Ok)
        return QStringLiteral("卡中数据与系统数据不匹配，不能改写电量！");
    if (l.cardCount < 1)
        return QStringLiteral("卡中没有可改写的购电记录！");
    if (quantity > l.maxPurchase)
        return QStringLiteral("最大购电量为") + QString::number(l.maxPurchase) + QStringLiteral(",请修改改写电量");
    return {};
}

cardop::Plan plan(const Loaded& l, const Request& r, const cardop::Shows& card, const QString& account)
{
    const qint64 index = l.cardCount - 1;
    cardop::Plan p = cardop::replacingPurchase(QStringLiteral("改写电量"), l.user, account, card, r.quantity, index);
    p.summary = QStringLiteral("用户 %1 改写电量 %2 kWh，%3 元").arg(l.user).arg(r.quantity).arg(r.newMoney);
    // The same quantity again: the card already holds it, only the row changes.
    if (!(card.kwh == r.quantity && card.password1 == p.after.password1 && card.password2 == p.after.password2))
        p.writes = {{QStringLiteral("WriteUserKWH"), {r.quantity, index, l.user}, card}};
    const QString user = QString::number(l.user);
    p.rows = {{QStringLiteral("UsrBuy"),
               {{"Buy_q", QString::number(r.quantity)},
                {"PMoney", r.newMoney},
                {"Memo", QStringLiteral("改写电量") + r.remark},
                {"Pay", r.payText}},
               {{"Usr_id", user}, {"Buy_T", QString::number(l.buyCount)}}}};
    return p;
}

} // namespace ombx::rewrite
