#pragma once
#include <QDateTime>
#include <QString>

#include <optional>

namespace ombx {

class Database;

// Account changes that touch no card: changing a customer's details,
// closing an account and transferring it to a new holder. Every typed value
// enters the database bound, converted and checked by its column, so a quote
// is stored as typed and a value too long for its column is refused with
// nothing stored (ConversionError).
namespace accounts {

// ---------------------------------------------------------------- modify

// What the modify window shows of a customer.
struct Details {
    QString name, phone, priceType, memo, meterNumber, address, ct, identity, meterType, alarm, cutOff;
};
// The customer's details; nothing when there is no such customer.
std::optional<Details> details(Database& db, const QString& number);

// The new details as the modify window holds them. Every column is written:
// an empty field stores an empty value, an alarm without a choice nothing.
struct Changes {
    QString number; // as typed in the entry
    QString name, phone, memo, meterNumber, address, identity;
    QString priceTypeKey, meterTypeKey;
    QString ctPrimary = QStringLiteral("1"), ctSecondary = QStringLiteral("1");
    QString alarm, cutOff;
};
// Stores the changes and returns the message to show: "用户信息更新成功！",
// or why nothing was stored (a CT box empty or 0, no such customer).
// Throws ConversionError for a value its column cannot take and
// DatabaseError when the update fails; the row is then unchanged.
QString modify(Database& db, const Changes& changes);

// ---------------------------------------------------------------- close

// An account as the close window shows and archives it.
struct Account {
    QString number; // Usr_id as stored
    QString name, phone, address, purchases, meterNumber, ct, identity;
    QDateTime opened; // invalid when the account has no opening date
    QString cardCount, priceKey;
    QString meterType, rating, priceType;
    qint64 totalBought = 0;
};
std::optional<Account> findAccount(Database& db, const QString& number);

// Archives the account in DelUsr and removes it from Usr, in one
// transaction: both happen or neither. Returns false, with nothing written,
// when the customer is no longer in Usr.
bool close(Database& db, const Account& account, const QString& reason, const QString& login, const QDateTime& now);

// ---------------------------------------------------------------- transfer

struct Holder {
    QString name, phone, identity, address, memo;
};
struct HolderOf {
    QString number; // Usr_id as stored
    QString priceKey;
    Holder holder;
};
std::optional<HolderOf> findHolder(Database& db, const QString& number);

// Replaces the five holder columns of the customer by `to` and archives the
// previous holder in MoveUsr, in one transaction. Returns false, with
// nothing written, when the customer is no longer in Usr.
bool transfer(Database& db, const HolderOf& from, const Holder& to, const QString& login, const QDateTime& now);

} // namespace accounts
} // namespace ombx
