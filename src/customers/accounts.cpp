/*
 * Reads and changes customer rows of Usr for the modify, close and transfer windows. details,
 * findAccount and findHolder each run one select keyed by the typed number and return nothing when
 * no row comes back. modify, close and transfer write under a journal::Event; close and transfer
 * also write under a Transaction that only their final commit keeps, so a return before it leaves
 * nothing of theirs written. The Account and HolderOf that the finds return carry the stored
 * Usr_id, and close and transfer key their writes by it rather than by the typed text.
 */
#include "accounts.h"

#include "rowjournal.h"

#include "database.h"
#include "dates.h"
#include "money.h"
#include "sqltext.h"

namespace ombx::accounts {

namespace {

// "Mtr_Type|Mtr_Spec" of a row, empty when the row has neither (no such type).
QString meterTypeText(const Rows& rows, int typeColumn, int specColumn)
{
    // The result is empty only when both columns are NULL, as the left join gives for a missing
    // MtrType row; otherwise the two texts are joined by a bar.
    if (rows.isNull(0, typeColumn) && rows.isNull(0, specColumn))
        return QString();
    return rows.text(0, typeColumn) + QLatin1Char('|') + rows.text(0, specColumn);
}

// A typed customer number that can name a customer: a whole number.
bool isCustomerNumber(const QString& number)
{
    bool ok = false;
    // After trimming, anything that is not a whole number fails, so "12a" or an empty entry is
    // refused before any update or journal event.
    number.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

// ---------------------------------------------------------------- modify

std::optional<Details> details(Database& db, const QString& number)
{
    // Outer joins keep the customer when its price or meter type row is gone; those columns then
    // come back NULL.
    const Rows rows = db.select(QStringLiteral("Select U.Usr_Name,U.Phone,P.Price_Type,U.Memo,U.MtrNo,U.Addr,U.Bt,U.Per_iden"
                                               " ,M.Mtr_type,M.Mtr_Spec,U.Alam_1,U.Alam_2"
                                               " From Usr U"
                                               " left outer join PriceType p on U.Price_id=P.Price_id"
                                               " left outer join MtrType M on U.Mtr_id=M.Type_id"
                                               " Where U.Usr_id=") +
                                sqlQuote(number));
    if (rows.isEmpty())
        return std::nullopt;
    Details d;
    d.name = rows.text(0, 0);
    d.phone = rows.text(0, 1);
    d.priceType = rows.text(0, 2);
    d.memo = rows.text(0, 3);
    d.meterNumber = rows.text(0, 4);
    d.address = rows.text(0, 5);
    d.ct = rows.text(0, 6);
    d.identity = rows.text(0, 7);
    // Columns 8 and 9 are Mtr_type and Mtr_Spec from the join.
    d.meterType = meterTypeText(rows, 8, 9);
    d.alarm = rows.text(0, 10);
    d.cutOff = rows.text(0, 11);
    return d;
}

QString modify(Database& db, const Changes& c)
{
    // Refused as opening refuses it.
    if (const QString refused = ctPartsRefusal(c.ctPrimary, c.ctSecondary); !refused.isEmpty())
        return refused;
    if (!isCustomerNumber(c.number))
        return QStringLiteral("没有此用户！");
    const journal::Event event(db, QStringLiteral("修改用户信息"));
    // BT is stored as primary:secondary, so 100 and 5 give "100:5". The row is keyed by the
    // trimmed number, while the finds quote it as typed.
    const int changed = db.update(QStringLiteral("Usr"),
                                  {{"Usr_Name", c.name},
                                   {"Phone", c.phone},
                                   {"Memo", c.memo},
                                   {"Price_id", c.priceTypeKey},
                                   {"MtrNo", c.meterNumber},
                                   {"Addr", c.address},
                                   {"BT", c.ctPrimary + QLatin1Char(':') + c.ctSecondary},
                                   {"Mtr_id", c.meterTypeKey},
                                   {"Alam_1", c.alarm},
                                   {"Alam_2", c.cutOff},
                                   {"Per_iden", c.identity}},
                                  {{"Usr_id", c.number.trimmed()}});
    // An update that found no customer changed nothing: say so, not success.
    return changed > 0 ? QStringLiteral("用户信息更新成功！") : QStringLiteral("没有此用户！");
}

// ---------------------------------------------------------------- close

std::optional<Account> findAccount(Database& db, const QString& number)
{
    // Usr_id is read back as column 12 so that close archives and deletes by the number as stored.
    const Rows rows =
        db.select(QStringLiteral("Select Usr_name,Phone,addr,Buy_T,MtrNo,Mtr_id,Rat_id,Price_id,Dat,BT,Card_T,Per_iden,Usr_id"
                                 " from Usr where Usr_id=") +
                  sqlQuote(number));
    if (rows.isEmpty())
        return std::nullopt;
    Account a;
    a.name = rows.text(0, 0);
    a.phone = rows.text(0, 1);
    a.address = rows.text(0, 2);
    a.purchases = rows.text(0, 3);
    a.meterNumber = rows.text(0, 4);
    a.opened = rows.dateTime(0, 8);
    a.ct = rows.text(0, 9);
    // Card_T and Price_id are read as integers and printed back as text for the archive row and
    // the fee window.
    a.cardCount = QString::number(rows.integer(0, 10));
    a.identity = rows.text(0, 11);
    a.number = rows.text(0, 12);
    a.priceKey = QString::number(rows.integer(0, 7));

    // Meter type, rating and price type each come from their own table by the ids in the Usr row.
    const Rows type = db.select(QStringLiteral("Select Mtr_Type,Mtr_Spec From MtrType Where Type_id=") +
                                sqlQuote(QString::number(rows.integer(0, 5))));
    // Checked for emptiness because meterTypeText reads row 0.
    a.meterType = type.isEmpty() ? QString() : meterTypeText(type, 0, 1);
    a.rating = db.select(QStringLiteral("Select Rating From MtrRating Where Rat_id=") +
                         sqlQuote(QString::number(rows.integer(0, 6))))
                   .text(0, 0);
    a.priceType = db.select(QStringLiteral("Select Price_type From PriceType Where Price_id=") + sqlQuote(a.priceKey)).text(0, 0);
    // The sum covers every purchase row of the stored number and is cast to a whole number for the
    // archive.
    a.totalBought = qint64(db.select(QStringLiteral("Select Sum(Buy_q) Q From UsrBuy Where Usr_id=") + sqlQuote(a.number))
                               .number(0, 0));
    return a;
}

bool close(Database& db, const Account& a, const QString& reason, const QString& login, const QDateTime& now)
{
    const journal::Event event(db, QStringLiteral("销户"), login);
    // The transaction covers DelUsr and Usr, the only two tables written below.
    Transaction tx(db, {QStringLiteral("DelUsr"), QStringLiteral("Usr")});
    // The archive row is built from the Account as it was found, not re-read; an invalid opening
    // date is stored as empty text.
    db.append(QStringLiteral("DelUsr"), {{"Usr_id", a.number},
                                         {"Usr_Name", a.name},
                                         {"Mtr_Type", a.meterType},
                                         {"Mtr_Price", a.priceType},
                                         {"Rate", a.rating},
                                         {"Buy_T", a.purchases},
                                         {"Card_T", a.cardCount},
                                         {"Per_iden", a.identity},
                                         {"phone", a.phone},
                                         {"Addr", a.address},
                                         {"B_Date", a.opened.isValid() ? dateTimeText(a.opened) : QString()},
                                         {"E_Date", dateTimeText(now)},
                                         {"Buy_Qant", QString::number(a.totalBought)},
                                         {"Optr", login},
                                         {"Memo", reason}});
    // exec returns the number of rows deleted; zero means the customer left Usr after the find.
    if (db.exec(QStringLiteral("Delete from Usr Where Usr_id=") + sqlQuote(a.number)) == 0)
        return false; // nobody to close: the archive row goes back with the transaction
    tx.commit();
    return true;
}

// ---------------------------------------------------------------- transfer

std::optional<HolderOf> findHolder(Database& db, const QString& number)
{
    const Rows rows =
        db.select(QStringLiteral("Select Usr_name,phone,Per_iden,addr,Memo,Price_id,Usr_id from Usr where Usr_id=") +
                  sqlQuote(number));
    if (rows.isEmpty())
        return std::nullopt;
    HolderOf h;
    // The fields are filled in Holder's order: name, phone, identity, address, memo, matching
    // select columns 0 to 4.
    h.holder = {rows.text(0, 0), rows.text(0, 1), rows.text(0, 2), rows.text(0, 3), rows.text(0, 4)};
    h.priceKey = QString::number(rows.integer(0, 5));
    h.number = rows.text(0, 6);
    return h;
}

bool transfer(Database& db, const HolderOf& from, const Holder& to, const QString& login, const QDateTime& now)
{
    const journal::Event event(db, QStringLiteral("过户"), login);
    Transaction tx(db, {QStringLiteral("Usr"), QStringLiteral("MoveUsr")});
    // The update is keyed by the stored number; if it changes no row, the function returns before
    // the archive is written and without a commit.
    const int changed = db.update(QStringLiteral("Usr"),
                                  {{"Usr_Name", to.name},
                                   {"phone", to.phone},
                                   {"Per_iden", to.identity},
                                   {"addr", to.address},
                                   {"Memo", to.memo}},
                                  {{"Usr_id", from.number}});
    if (changed == 0)
        return false;
    const Holder& old = from.holder;
    // The previous holder comes from `from`, the values read at find time, not from the row just
    // overwritten. Its memo gets the 过户 prefix, so a memo "A" is archived as "过户A".
    db.append(QStringLiteral("MoveUsr"), {{"Usr_Id", from.number},
                                          {"Usr_Name", old.name},
                                          {"Usr_iden", old.identity},
                                          {"Usr_Addr", old.address},
                                          {"Usr_Phone", old.phone},
                                          {"Move_Date", dateTimeText(now)},
                                          {"Optr", login},
                                          {"Memo", QStringLiteral("过户") + old.memo}});
    tx.commit();
    return true;
}

} // namespace ombx::accounts
