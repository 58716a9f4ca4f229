#pragma once
#include "loginclass.h"

#include <QList>
#include <QString>

#include <optional>

namespace ombx {

class Database;

// The login accounts of table adm: administrators (class 0) and operators
// (class 1). Passwords are stored as hashes and compared against them; a row
// an older installation still holds as typed is compared as typed.
namespace loginaccounts {

inline constexpr int kAdministrator = kAdministratorClass;
inline constexpr int kOperator = kOperatorClass;
inline constexpr int kAnyClass = -1;

// An account row whose stored password is the one typed.
struct Match {
    qint64 row = -1;      // rowid in adm
    QString name;
    int accountClass = 0;
    bool plain = false;   // the password is still stored as typed
};
// Every row of the account whose password matches, in the table's order.
QList<Match> matching(Database& db, const QString& account, const QString& password);
// Whether the account exists with this password, of the class (or of any).
bool verify(Database& db, const QString& account, const QString& password, int accountClass);
// Replaces a password still stored as typed by its hash (the login does this
// once it has accepted the password). Only a row that still holds exactly
// that typed text is changed.
void storeHash(Database& db, const Match& match, const QString& password);

// Whether an account of that name exists, of the class (or of any).
bool exists(Database& db, const QString& account, int accountClass);

struct Person {
    QString name;
    QString memo;
};
// Name and remark of the account of the class; nothing when there is none.
std::optional<Person> find(Database& db, const QString& account, int accountClass);

// Adds an account with its password hashed. Throws ConversionError, storing
// nothing, for a value its column cannot hold (the checks come first), and
// DatabaseError when the database refuses the row.
void add(Database& db, const QString& account, const QString& password, const QString& name, int accountClass,
         const QString& memo);
// Throws ConversionError when the row add() would write does not fit.
void checkRow(const QString& account, const QString& name, int accountClass, const QString& memo);

// Stores a new password (hashed) for the account, of the class or of any.
// Returns the number of rows changed.
int setPassword(Database& db, const QString& account, const QString& password, int accountClass);

// Deletes the operator account; returns the number of rows deleted.
int removeOperator(Database& db, const QString& account);

enum class Removal { Removed, LastAdministrator, NotFound };
// Deletes the administrator account unless no other administrator would
// remain, in one transaction so that the check still holds at the delete.
Removal removeAdministrator(Database& db, const QString& account);

} // namespace loginaccounts
} // namespace ombx
