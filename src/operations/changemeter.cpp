/*
 * Loads a customer's account and the meter reference tables for the meter-change window, checks a
 * request against the chosen new type, and turns it into a cardop plan. Calls go in this order:
 * load, then refusal (which may fill levels into the Loaded), then plan, which cardop::run carries
 * out, and after a completed run sheet and printSheet. The plan rewrites the card's levels,
 * capacity and purchase, updates the Usr row and appends a UsrBuy row. Loaded is the state shared
 * between these steps.
 */
#include "changemeter.h"

#include "appcontext.h"
#include "cardchecks.h"
#include "cardlibrary.h"
#include "database.h"
#include "dates.h"
#include "money.h"
#include "printing.h"
#include "prompter.h"
#include "report.h"
#include "sale.h"
#include "sqltext.h"
#include "unitprice.h"

namespace ombx::changemeter {

// Status stays Stopped, the default, on every early return except the consistency failure below,
// which chooses between Close and Stopped; the types list is filled only on the Ok path.
Loaded load(Database& db, CardLibrary& card, Prompter& prompter)
{
    Loaded l;
    const Rows ratings = db.select(QStringLiteral("Select Rat_id,Rating,X from MtrRating"));
    const Rows types = db.select(QStringLiteral("Select Type_id,Mtr_Type,Mtr_Spec,ALam_1,Alam_2,Max_qant from MtrType"));
    l.user = card.GetUserNo();
    const Rows u = db.select(QStringLiteral("Select BT,Rat_id,Price_id,Mtr_id,Buy_T,MtrNo,Usr_Name,Addr,ALam_1,Alam_2,"
                                            "Card_T From Usr Where Usr_id=") +
                             sqlQuote(QString::number(l.user)));
    // A negative card number means no usable customer on the card; both that and a missing Usr row
    // leave the status Stopped.
    if (l.user < 0 || u.isEmpty()) {
        prompter.info(QStringLiteral("系统没有此卡的用户信息！"));
        return l;
    }
    const QString cardCount = u.text(0, "Card_T");
    if (!checks::consistency(card, prompter, cardCount, int(l.user), checks::ConsistencyFor::Operate)) {
        // Close makes the window close itself when shown. Card_T "0" gives Close and "3" gives
        // Stopped; text that does not parse also yields 0 from toLongLong, so it gives Close too.
        l.status = cardCount.trimmed().toLongLong() == 0 ? Loaded::Close : Loaded::Stopped;
        return l;
    }
    l.ct = u.text(0, "BT");
    l.ratingKey = u.text(0, "Rat_id");
    l.priceKey = u.text(0, "Price_id");
    l.meterKey = u.text(0, "Mtr_id");
    l.buyCount = u.integer(0, "Buy_T");
    l.meterNumber = u.text(0, "MtrNo");
    l.name = u.text(0, "Usr_Name");
    l.address = u.text(0, "Addr");
    l.alarm = u.integer(0, "ALam_1");
    l.cutOff = u.integer(0, "Alam_2");
    // The first type whose key equals the customer's Mtr_id names the old meter; with no match,
    // oldMeterType stays empty.
    for (int i = 0; i < types.count(); ++i) {
        MeterType t{types.text(i, 0), types.text(i, 1) + QLatin1Char('|') + types.text(i, 2), types.integer(i, 3),
                    types.integer(i, 4), types.integer(i, 5)};
        if (l.oldMeterType.isEmpty() && t.key == l.meterKey)
            l.oldMeterType = t.text;
        l.types.append(t);
    }
    // First matching Rat_id only; with no match, oldRating stays empty.
    for (int i = 0; i < ratings.count(); ++i)
        if (ratings.text(i, 0) == l.ratingKey) {
            l.oldRating = ratings.text(i, 1);
            break;
        }
    const TypePrice price = priceOfType(db, l.priceKey);
    l.unitPrice = price.unit;
    l.priceText = unitPriceText(l.unitPrice);
    l.priceType = price.name;
    l.status = Loaded::Ok;
    return l;
}

// The customer's BT text is the CT ratio, parsed on every call rather than once at load.
QString amount(qint64 quantity, double unitPrice, const QString& ct)
{
    return amountText(quantity, unitPrice, parseCtRatio(ct));
}

// Status and index are checked first, so plan can index l.types with r.typeIndex without a check
// of its own. The limit covers the new purchase plus the carried one: purchase 900 and carried 150
// on a type with a maximum of 1000 gives 1050, which is refused.
QString refusal(Loaded& l, const Request& r)
{
    if (l.status != Loaded::Ok || r.typeIndex < 0 || r.typeIndex >= l.types.size())
        return QStringLiteral("请选择新表的表型！");
    const MeterType& t = l.types[r.typeIndex];
    if (r.purchase + r.carried > t.maxPurchase)
        return QStringLiteral("最大购电量为") + QString::number(t.maxPurchase) + QStringLiteral(",请修改新购电量");
    // The type's levels are taken only when the customer's alarm level is 0, and the cut-off comes
    // along with it. Because `l` is changed, later clicks keep these levels even if another type
    // is chosen.
    if (l.alarm == 0) {
        l.alarm = t.alarm;
        l.cutOff = t.cutOff;
    }
    return {};
}

// Precondition: refusal returned empty for this `l` and `r`. `card` is the card as read when the
// window loaded.
cardop::Plan plan(const Loaded& l, const Request& r, const cardop::Shows& card, const QString& account,
                  const QDateTime& when)
{
    const MeterType& t = l.types[r.typeIndex];
    const qint64 total = r.purchase + r.carried;
    cardop::Plan p;
    p.kind = QStringLiteral("换表");
    p.user = l.user;
    p.account = account;
    p.when = when;
    p.summary = QStringLiteral("用户 %1 换表（%2），卡上电量 %3 kWh").arg(l.user).arg(t.text).arg(total);
    p.writeFailedText = QStringLiteral("通讯失败！");
    p.notVerifiedText = QStringLiteral("通讯失败！");
    // The identity keeps only kind, system, customer and bureau, so the expected card after the
    // change carries nothing of the old purchase.
    cardop::Shows identity;
    identity.type = card.type;
    identity.system = card.system;
    identity.user = card.user;
    identity.bureau = card.bureau;
    p.before = card;
    // The levels and the capacity leave the purchase fields as they are, so
    // the card shows its state before until the purchase is written.
    p.writes = {{QStringLiteral("WriteWarn1"), {l.alarm / 10}, card},
                {QStringLiteral("WriteWarn2"), {l.cutOff}, card},
                {QStringLiteral("WriteCapacity"), {255}, card},
                {QStringLiteral("WriteUserKWH"), {total, 0, l.user}, card}};
    // The card ends holding the total at index 0, customer unchanged, with flag 0 so that it waits
    // for the new meter.
    p.after = cardop::purchase(identity, total, 0, l.user);
    p.after.flag = 0;
    const QString user = QString::number(l.user);
    // The same raised Buy_T goes into Usr and the new UsrBuy row. printSheet later finds that row
    // by it.
    const QString raised = QString::number(l.buyCount + 1);
    // The Usr update matches on Usr_id. The UsrBuy row has no `where`, so it is appended. Buy_q
    // holds only the new purchase, not the carried quantity. Invoice is the entered text, since
    // numberInvoice is not set.
    p.rows = {{QStringLiteral("Usr"),
               {{"Mtr_id", t.key},
                {"Rat_id", r.ratingKey},
                {"MtrNo", r.newMeterNumber},
                {"Buy_T", raised},
                {"Card_T", QStringLiteral("1")}},
               {{"Usr_id", user}}},
              {QStringLiteral("UsrBuy"),
               {{"Usr_id", user},
                {"Usr_name", l.name},
                {"Buy_q", QString::number(r.purchase)},
                {"Card_T", QStringLiteral("1")},
                {"Buy_T", raised},
                {"Price", l.priceText},
                {"PMoney", r.amountText},
                {"Pay", r.amountText},
                {"Invoice", r.invoice},
                {"Dat_Buy", dateTimeText(when)},
                {"Optr", account},
                {"Memo", QStringLiteral("换表") + r.remark},
                {"Addr", l.address}},
               {}}};
    return p;
}

QList<QPair<QString, QString>> sheet(const QString& user, const QString& oldNumber, const QString& newNumber,
                                     const QString& oldType, const QString& newType, const QString& oldRating,
                                     const QString& newRating, const QString& purchase, const QString& price,
                                     const QString& amount, const QString& invoice, const QDate& day)
{
    return {{QStringLiteral("UsrId"), user},         {QStringLiteral("OldMtrNo"), oldNumber},
            {QStringLiteral("NewMtrNo"), newNumber}, {QStringLiteral("OldType"), oldType},
            {QStringLiteral("NewType"), newType},    {QStringLiteral("OldRating"), oldRating},
            {QStringLiteral("NewRating"), newRating}, {QStringLiteral("Purchase"), purchase},
            {QStringLiteral("Price"), price},        {QStringLiteral("Amount"), amount},
            {QStringLiteral("Invoice"), invoice},    {QStringLiteral("Day"), dateText(day)}};
}

// Builds a one-row data set whose field names are the captions. If the printer is missing or the
// preview fails, the operator is told, with the printing's reason when it gives one.
void printSheet(AppContext& ctx, const QList<QPair<QString, QString>>& values, qint64 user, const QString& buyT)
{
    DataSet data;
    QStringList row;
    for (const auto& [name, value] : values) {
        data.fields << name;
        row << value;
    }
    data.rows.append(row);
    const Report sheet = Report::fromTemplate(templatePath(reportDirectory(ctx.programDir), QStringLiteral("换表信息")), data);
    if (!ctx.printing->hasPrinter() || !ctx.printing->preview(sheet)) {
        const QString why = ctx.printing->failure();
        ctx.prompter->info(QStringLiteral("当前默认打印机不能打印或者没有装打印机！") +
                           (why.isEmpty() ? QString() : QLatin1Char('\n') + why));
    }
    // The change's purchase row is marked printed; it belongs to the card's customer.
    ctx.db->update(QStringLiteral("UsrBuy"), {{"PrintNo", QStringLiteral("1")}},
                   {{"Usr_id", QString::number(user)}, {"Buy_T", buyT}});
}

} // namespace ombx::changemeter
