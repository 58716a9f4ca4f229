#pragma once
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace ombx {

class Database;

// Backing up the database folder into a folder the operator chooses, and
// restoring it from such a copy. No table is opened: both work on folders.
namespace backup {

// Where the folder dialog starts: the last backup folder kept in Path.ini when
// it still exists, else the root of the disk that holds the program.
QString startDirectory(const QString& programDir);

struct Result {
    bool ok = false;
    bool cancelled = false; // stopped at the operator's request
    QString message;     // the message to show; empty for none
    QString folder;      // backup: the dated folder made
};

// How far a backup or restore has come. Every table file counts twice, once
// for its copy and once for the check of the copy, each time with its size in
// bytes; `done` only grows and ends at `total`.
struct Progress {
    QString file;          // the table file at hand
    bool checking = false; // false: being copied
    qint64 done = 0;
    qint64 total = 0;
};

// Told of the progress between steps of the copy and between the checks, on
// the thread that does the work. Returning false asks the work to stop: a
// backup stops and removes the folder it was making; a restore stops only
// while it has not yet touched the database folder.
using ProgressFn = std::function<bool(const Progress&)>;

// A piece of file work given its progress, and who runs it: at once on this
// thread, or on a worker thread while a progress window waits.
using Work = std::function<Result(const ProgressFn&)>;
using Runner = std::function<Result(const Work&)>;

// Copies the table files of programDir/DB into chosen/DB, checks every copy
// and renames the folder to chosen/<date> ("(1)", "(2)" ... when taken); an
// existing chosen/DB is first moved to "DB~" or "DB(2)", "DB(3)" ... Records
// chosen in Path.ini. The copy is consistent also while the program runs and
// holds only table files, no journals; the folder is its owner's only.
// Opens connections of its own only, so it may run on a worker thread while
// the program's connection stays open; a write of the program waits for the
// read locks of the copy (up to its busy timeout).
Result backUp(const QString& programDir, const QString& chosen, const QDate& today, const ProgressFn& progress = {});

// Replaces programDir/DB by a copy of `chosen`, which must hold every office
// table file, each of them sound; otherwise nothing is replaced and the
// message names what is missing or damaged. The old folder becomes "qz" and
// is removed at the end. Any failure leaves the program with a working DB
// folder. The caller closes its database connection before and reopens it
// after.
//
// `carried` holds the card operations under way in the database being
// replaced (the rows of CardOp): they go into the restored copy before it
// replaces anything, so that a sale on a card is never lost by a restore and
// is settled there from the card. With `keepOld` the replaced folder is kept
// beside it ("DB.old", "DB.old(2)", ...) instead of removed.
struct Carried {
    QList<QList<QPair<QString, QString>>> intents;
    bool keepOld = false;
    QString account; // who restores, for the journal
};
Result restore(const QString& programDir, const QString& chosen, const ProgressFn& progress = {},
               const Carried& carried = {});

// A question for the operator; true: go ahead.
using Ask = std::function<bool(const QString&)>;

// The restore of the running program: lets go of the database's table files
// on this thread (the connection's own), has `run` replace the folder, and
// opens the database again, also when the work throws, so that the restored
// data is used from the next statement on. No statement of the program can
// reach the files while they are replaced: the connection is closed and
// refuses every statement with an error until it is opened again. Without
// `run` the work is done here.
//
// First, on this thread: a backup of another bureau than the office's is
// named and `ask`ed about; the open card operations are read to be carried
// into the restored database, and when they cannot be read (a damaged file)
// `ask` decides whether to restore all the same, keeping the old folder.
// Without `ask` every question is answered yes.
Result restore(Database& db, const QString& programDir, const QString& chosen, const Runner& run = {},
               const Ask& ask = {});

// Completes a restore that stopped between moving the database folder aside
// and putting the restored one in its place (the program was killed): run at
// start, before the database is opened.
void finishInterruptedRestore(const QString& programDir);

} // namespace backup
} // namespace ombx
