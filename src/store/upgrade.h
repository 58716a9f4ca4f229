#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace ombx {

class Database;

// Brings an office's database up to the schema this program was built for.
// The version lives in one place, PRAGMA user_version of adm.db (the file the
// store opens first). Each numbered step names the tables it writes and runs in
// one transaction that also sets the new version, so a step is done or not at
// all, and an interrupted upgrade goes on at the next start.
//
// Adding a step: append it to the list in upgrade.cpp with the next number.
// Steps only ever add (an index, a table of our own, a column): the office's
// rows are never lost. A new index goes at the end of its table's index list in
// schema.cpp, and the step calls createIndexes(db, "Table"), which creates
// every index of the table that the files do not have yet.
namespace upgrade {

// The version a newly installed database gets.
int currentVersion();
// The version of the database's files (0 for one installed before versions).
int storedVersion(Database& db);
// What the upgrade is doing (the step's description) and how far the step
// has come, in units of the step's own (done of total).
using Progress = std::function<void(const QString& what, qint64 done, qint64 total)>;

// Runs every step above the stored version, in order; returns what each did.
// Throws DatabaseError, having run nothing further, when the database is
// newer than the program or a step fails. `progress` hears of each step as
// it starts and, from a long step (one that reads every row), as it goes.
QStringList run(Database& db, const Progress& progress = {});
// Whether run() has any step to do.
bool pending(Database& db);

// For steps: creates the indexes of a table that its file lacks.
void createIndexes(Database& db, const QString& table);

} // namespace upgrade
} // namespace ombx
