/*
 * Gives the refund window its data and decisions, with no widgets of its own. `load` runs the
 * command's card checks, reads the user and quantity from the card, then the customer row and its
 * meter type's maximum. `difference` and `refusal` judge the entered quantity against that state.
 * `plan` turns a request into one `WriteUserKWH` at the card's last purchase index and one
 * WasteNum row, for `cardop::run` to carry out.
 */
#include "refund.h"

#include "cardchecks.h"
#include "cardlibrary.h"
#include "database.h"
#include "dates.h"
#include "sqltext.h"

namespace ombx::refund {

Loaded load(Database& db, CardLibrary& card, Prompter& prompter, int officeBureau)
{
    Loaded l;
    // Every load checks the card as the command did: the card on the reader
    // may not be the one the command let through.
    if (!checks::forCommand(checks::CardCommand::Refund, card, db, prompter, officeBureau).ok)
        return l;
    // A failed read of the user or the quantity also returns with `ok` false.
    l.user = card.GetUserNo();
    if (l.user < 0)
        return l;
    l.cardKwh = card.GetKWH();
    if (l.cardKwh < 0)
        return l;
    const Rows u = db.select(QStringLiteral("Select Usr_Name,Addr,Phone,Card_T,Mtr_id from Usr Where Usr_id=") +
                             sqlQuote(QString::number(l.user)));
    // From here `ok` is true even without a customer row, so the window stays open and `refusal`
    // reports the missing customer.
    l.ok = true;
    if (u.isEmpty())
        return l;
    l.found = true;
    l.name = u.text(0, "Usr_Name");
    l.address = u.text(0, "Addr");
    l.phone = u.text(0, "Phone");
    l.cardCount = u.integer(0, "Card_T");
    const Rows m = db.select(QStringLiteral("Select max_qant from mtrtype where type_id=") + sqlQuote(u.text(0, "Mtr_id")));
    // With no row for the meter type the maximum is 0, so `refusal` turns down any positive new
    // quantity.
    l.maxPurchase = m.isEmpty() ? 0 : m.integer(0, 0);
    return l;
}

qint64 difference(const QString& newQuantity, qint64 cardKwh)
{
    // "120" against 100 on the card gives 20; "80" gives -20. Text that is not a number converts
    // to 0.
    return newQuantity.trimmed().toLongLong() - cardKwh;
}

QString refusal(const Loaded& l, const QString& newQuantity, qint64 d)
{
    // The checks run in this order, so the first one that applies is the one shown.
    if (!l.found)
        return QStringLiteral("系统没有此用户！");
    if (d == 0)
        return QStringLiteral("退补电量补能为0！");
    bool ok = false;
    newQuantity.trimmed().toLongLong(&ok);
    // The parse is checked after the zero test: text that is not a number on a card holding 0
    // gives a difference of 0 and hits the zero message first.
    if (!ok)
        return QStringLiteral("新电量有合法的字符！");
    if (l.cardCount < 1)
        return QStringLiteral("卡中没有可退补的购电记录！");
    // The card takes no more than a sale may put on it.
    if (newQuantity.trimmed().toLongLong() > l.maxPurchase)
        return QStringLiteral("最大购电量为") + QString::number(l.maxPurchase) + QStringLiteral(",请重新修改电量！");
    return {};
}

cardop::Plan plan(const Loaded& l, const Request& r, const cardop::Shows& card, const QString& account)
{
    // The last purchase index on the card, which is `cardCount` minus 1, is overwritten rather
    // than a new one added.
    const qint64 index = l.cardCount - 1;
    cardop::Plan p = cardop::replacingPurchase(QStringLiteral("退补电量"), l.user, account, card, r.quantity, index);
    p.summary = QStringLiteral("用户 %1 退补电量 %2 kWh").arg(l.user).arg(r.difference);
    // The plan's writes are replaced with this one write, so the refund writes only the quantity
    // under that index.
    p.writes = {{QStringLiteral("WriteUserKWH"), {r.quantity, index, l.user}, card}};
    // ENum is the signed difference, and the Memo puts the remark after "退补电量".
    p.rows = {{QStringLiteral("WasteNum"),
               {{"UsrId", r.user},
                {"UsrName", r.name},
                {"Addr", r.address},
                {"ENum", QString::number(r.difference)},
                {"Phone", r.phone},
                {"Memo", QStringLiteral("退补电量") + r.remark},
                {"Dat", dateTimeText(p.when)}},
               {}}};
    return p;
}

} // namespace ombx::refund
