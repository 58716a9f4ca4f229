/*
 * Reads and writes the login accounts in table adm, with SQL built through sqlQuote and sqlNumber.
 * The reading functions filter by account ID and, unless kAnyClass is given, also by class.
 * Password checks go through passwords::matches, so both hashed and typed entries compare. Each
 * write first creates a journal::Event naming the change and keeps it until the function returns.
 */
#include "loginaccounts.h"

#include "rowjournal.h"

#include "database.h"
#include "passwords.h"
#include "schema.h"
#include "sqltext.h"

namespace ombx::loginaccounts {
namespace {

const QString kAdm = QStringLiteral("adm");

// " and Class=n", or nothing for any class.
QString classCondition(int accountClass)
{
    // Example: classCondition(1) appends a Class condition to the ID filter, while kAnyClass (-1)
    // appends nothing, so rows of both classes are taken.
    return accountClass == kAnyClass ? QString() : QStringLiteral(" and Class=") + sqlNumber(accountClass);
}

TextValues accountRow(const QString& account, const QString& storedPassword, const QString& name, int accountClass,
                      const QString& memo)
{
    // The columns are ID, Pwd, Name, Class and Memo; the class goes in as its decimal text.
    return {{"ID", account}, {"Pwd", storedPassword}, {"Name", name}, {"Class", QString::number(accountClass)},
            {"Memo", memo}};
}

} // namespace

QList<Match> matching(Database& db, const QString& account, const QString& password)
{
    // Columns by index: 0 rowid, 1 Name, 2 Class, 3 Pwd.
    const Rows rows = db.select(QStringLiteral("Select rowid,Name,Class,Pwd from adm where ID=") + sqlQuote(account));
    QList<Match> out;
    for (int i = 0; i < rows.count(); ++i) {
        const QString stored = rows.text(i, 3);
        if (passwords::matches(stored, password))
            out.append({rows.integer(i, 0), rows.text(i, 1), int(rows.integer(i, 2)), !passwords::isHash(stored)});
    }
    return out;
}

bool verify(Database& db, const QString& account, const QString& password, int accountClass)
{
    // Each row's hash is checked only when the class already fits.
    const Rows rows =
        db.select(QStringLiteral("Select Pwd from adm where ID=") + sqlQuote(account) + classCondition(accountClass));
    // The first matching row is enough; rows with the same ID are tried in turn.
    for (int i = 0; i < rows.count(); ++i)
        if (passwords::matches(rows.text(i, 0), password))
            return true;
    return false;
}

void storeHash(Database& db, const Match& match, const QString& password)
{
    // A row already stored as a hash is left alone.
    if (!match.plain)
        return;
    const QString hashed = passwords::hash(password);
    // The row's old text must not stay readable in the freed space of adm.db
    // (a SQLite file; PostgreSQL keeps no such file of ours).
    if (!db.isPostgres())
        db.exec(QStringLiteral("PRAGMA main.secure_delete=ON"));
    const journal::Event event(db, QStringLiteral("口令改存为哈希"));
    // The condition on the typed text leaves a row alone if it changed after matching() read it.
    db.exec(QStringLiteral("Update adm Set Pwd=%1 Where rowid=%2 and coalesce(Pwd,'')=%3")
                .arg(sqlQuote(hashed), sqlNumber(match.row), sqlQuote(password)));
}

bool exists(Database& db, const QString& account, int accountClass)
{
    return !db.select(QStringLiteral("Select ID from adm where ID=") + sqlQuote(account) + classCondition(accountClass))
                .isEmpty();
}

std::optional<Person> find(Database& db, const QString& account, int accountClass)
{
    const Rows rows =
        db.select(QStringLiteral("Select Name,Memo from Adm where ID=") + sqlQuote(account) + classCondition(accountClass));
    if (rows.isEmpty())
        return std::nullopt;
    return Person{rows.text(0, 0), rows.text(0, 1)};
}

void checkRow(const QString& account, const QString& name, int accountClass, const QString& memo)
{
    // The password column gets no value here, so only the account, name, class and memo are
    // converted against adm's columns.
    convertRow(*findTable(kAdm), accountRow(account, QString(), name, accountClass, memo));
}

void add(Database& db, const QString& account, const QString& password, const QString& name, int accountClass,
         const QString& memo)
{
    // The check runs before the journal event and the append, so a ConversionError leaves no row
    // behind.
    checkRow(account, name, accountClass, memo);
    const journal::Event event(db, accountClass == kAdministrator ? QStringLiteral("增加管理员") : QStringLiteral("增加操作员"));
    db.append(kAdm, accountRow(account, passwords::hash(password), name, accountClass, memo));
}

int setPassword(Database& db, const QString& account, const QString& password, int accountClass)
{
    TextValues where = {{"ID", account}};
    if (accountClass != kAnyClass)
        where.append({"Class", QString::number(accountClass)});
    const journal::Event event(db, QStringLiteral("修改口令"));
    return db.update(kAdm, {{"Pwd", passwords::hash(password)}}, where);
}

int removeOperator(Database& db, const QString& account)
{
    const journal::Event event(db, QStringLiteral("删除操作员"));
    return db.exec(QStringLiteral("delete from Adm where Class=1 and ID=") + sqlQuote(account));
}

Removal removeAdministrator(Database& db, const QString& account)
{
    const journal::Event event(db, QStringLiteral("删除管理员"));
    Transaction tx(db, {kAdm});
    // Inside the transaction: if no administrator other than this account exists, nothing is
    // deleted.
    if (db.select(QStringLiteral("Select ID from Adm where Class=0 And ID<>") + sqlQuote(account)).isEmpty())
        return Removal::LastAdministrator;
    const int removed = db.exec(QStringLiteral("delete from Adm where Class=0 and ID=") + sqlQuote(account));
    tx.commit();
    // When no row was deleted, the account was not an administrator; the transaction is committed
    // all the same.
    return removed > 0 ? Removal::Removed : Removal::NotFound;
}

} // namespace ombx::loginaccounts
