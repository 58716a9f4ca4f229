#include "refund.h"

#include "cardlibrary.h"
#include "database.h"
#include "dates.h"
#include "sqltext.h"

namespace ombx::refund {

Loaded load(Database& db, CardLibrary& card)
{
    Loaded l;
    l.user = card.GetUserNo();
    if (l.user < 0)
        return l;
    l.cardKwh = card.GetKWH();
    if (l.cardKwh < 0)
        return l;
    const Rows u = db.select(QStringLiteral("Select Usr_Name,Addr,Phone,Card_T from Usr Where Usr_id=") +
                             sqlQuote(QString::number(l.user)));
    l.ok = true;
    if (u.isEmpty())
        return l;
    l.found = true;
    l.name = u.text(0, "Usr_Name");
    l.address = u.text(0, "Addr");
    l.phone = u.text(0, "Phone");
    l.cardCount = u.integer(0, "Card_T");
    return l;
}

qint64 difference(const QString& newQuantity, qint64 cardKwh)
{
    return newQuantity.trimmed().toLongLong() - cardKwh;
}

QString refusal(const Loaded& l, const QString& newQuantity, qint64 d)
{
    if (!l.found)
        return QStringLiteral("系统没有此用户！");
    if (d == 0)
        return QStringLiteral("退补电量补能为0！");
    bool ok = false;
    newQuantity.trimmed().toLongLong(&ok);
    if (!ok)
        return QStringLiteral("新电量有合法的字符！");
    if (l.cardCount < 1)
        return QStringLiteral("卡中没有可退补的购电记录！");
    return {};
}

cardop::Plan plan(const Loaded& l, const Request& r, const cardop::Shows& card, const QString& account)
{
    const qint64 index = l.cardCount - 1;
    cardop::Plan p = cardop::replacingPurchase(QStringLiteral("退补电量"), l.user, account, card, r.quantity, index);
    p.summary = QStringLiteral("用户 %1 退补电量 %2 kWh").arg(l.user).arg(r.difference);
    p.writes = {{QStringLiteral("WriteUserKWH"), {r.quantity, index, l.user}, card}};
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
