#pragma once
#include "loginaccounts.h"

#include <QString>
#include <QStringList>

namespace ombx {

class Database;

// Checking a login against the account table and recording it.
namespace login {

// The classes of the login window's list, by position.
inline const QStringList kClassCaptions = {QStringLiteral("操作员"), QStringLiteral("管理员")};
// Class digit of a list position: the first item (操作员) is class 1, the second 0.
inline int classOfPosition(int position) { return position == 0 ? kOperatorClass : kAdministratorClass; }

QStringList accounts(Database& db);

struct Attempt {
    enum Outcome { Ok, NoClass, NoAccount, WrongPassword, WrongClass } outcome = NoClass;
    QString name;      // the account's name on success
    QString message;   // what the login window shows on failure
    loginaccounts::Match match; // the account row that let the login in
};
// classPosition: 0 操作员, 1 管理员, -1 nothing chosen.
Attempt check(Database& db, const QString& account, const QString& password, int classPosition);

// Bur_id of the first Bur row; 0 while the office has no bureau.
int officeBureau(Database& db);

// A login record, known by its account and start time: these stay with the
// row when the database is restored, a row number does not.
struct Record {
    QString account;
    QString begin; // BeginDat as stored
    bool isValid() const { return !begin.isEmpty(); }
};

// Appends the login record of a successful attempt, and replaces a password
// still stored as typed by its hash, in one transaction. Says which record it
// is, so that a normal exit can complete it.
Record record(Database& db, const QString& account, const Attempt& attempt, const QString& password,
              const QString& classCaption);
// Completes the login record at a normal exit: the end time and "正常退出".
// A record that is no longer there (a restore brought back an older
// database) is not replaced by another login's.
void recordExit(Database& db, const Record& record);

} // namespace login
} // namespace ombx
