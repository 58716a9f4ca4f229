#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace ombx::importer {

// A row (or, with row 0, a whole table) that cannot come in as it is.
struct Refusal {
    QString table;
    int row = 0; // 1 for the file's first row; 0 for the whole table
    QString reason;
};

struct TableReport {
    QString table;        // as the schema names it
    QString file;         // the file read, or the name looked for
    int rowsFound = 0;
    int rowsImported = 0; // rows that can come in (check) or came in (import)
    QList<Refusal> refusals;
    QStringList notes;    // what needs no refusal but should be known
    bool tableRefused() const { return !refusals.isEmpty() && refusals.first().row == 0; }
};

struct Options {
    bool checkOnly = false;   // read and report, write nothing
    bool skipRefused = false; // leave refused rows out instead of refusing the import
    // Called while a table is read: table, rows done, rows in all, rows per second.
    std::function<void(const QString&, int, int, double)> progress;
};

struct Result {
    QList<TableReport> tables;
    bool written = false;    // the office's rows are in the database
    QString failure;         // why nothing was written, when so
    QStringList verified;    // one line per table compared after writing
    int refusedRows() const;
    bool anyTableRefused() const;
};

// Reads the office's sixteen Paradox tables in `from` (never changed) and,
// unless checking only, writes them into the empty installed database in
// `dbDir`: every table or none. Refused rows stop the import unless
// skipRefused, table-wide refusals (a missing, damaged or unknown file, a
// column the table does not have) always. After writing, the row count and
// the sum of every number column of each table are compared with what was
// read; a difference undoes the import. Throws DatabaseError when dbDir is
// no empty installed database or writing fails (nothing written then).
Result importOffice(const QString& from, const QString& dbDir, const Options& options);

// The refusals as lines for a report file: table, row, reason.
QStringList refusalLines(const Result& result);

} // namespace ombx::importer
