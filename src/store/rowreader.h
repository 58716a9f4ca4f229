#pragma once
#include "databasesettings.h"
#include "texttable.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace ombx {

class Database;

// Reads the rows of one select into a TextTable, on a connection of its own
// to the office folder, in as many steps as the caller likes: a window reads
// the first rows at once and the rest a slice at a time from its event loop,
// and can stop between slices. The cells are the texts Rows::text gives (an
// empty text for a null, a double in general form with 15 digits), taken
// straight from the engine without passing through QVariant. The statement
// sees the database as committed when it started; nothing is written.
//
// On PostgreSQL the connection is a libpq one of its own, and the rows come
// through a cursor, a batch at a time as the reader asks for them: the
// server holds the rest, so a long result is never all in memory at once.
// The statement is written in SQLite's dialect, as for Database::select.
class RowReader {
public:
    // Opens the folder's adm.db, attaches the tables the statement names and
    // prepares it. Throws DatabaseError (a missing file, a wrong statement).
    RowReader(const QString& dir, const QString& sql);
    // The same on the database's backend: its folder, or a connection of the
    // reader's own to its PostgreSQL database, where the statement's cursor
    // is opened and its first rows fetched. Throws DatabaseError (no
    // connection, a statement the server refuses).
    RowReader(const Database& db, const QString& sql);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // The result's column names, as the select list gives them.
    const QStringList& columns() const { return m_columns; }

    // Appends rows to the table (made with columns().size() columns) until
    // the statement ends, `limit` rows were added (-1: no limit) or the
    // deadline passed. True when every row has been read. Throws
    // DatabaseError when the engine fails.
    bool read(TextTable& into, qsizetype limit = -1, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // Called for every row read, after it was appended, with the statement
    // on that row (its values can be read): what is built from the rows (a
    // sum, a count) is built as they come, from the engine's values. On
    // PostgreSQL row is null: the table's cells are the values.
    std::function<void(sqlite3_stmt* row, const TextTable& table, qsizetype index)> onRow;
    bool atEnd() const { return m_done; }

    // The connection, e.g. to register a function on it before reading.
    sqlite3* handle() const { return m_db; }

private:
    struct Postgres;
    void openSqlite(const QString& sql);
    void openPostgres(const DatabaseSettings& settings, const QString& sql);
    bool readPostgres(TextTable& into, qsizetype limit, QDeadlineTimer deadline);
    void fail(const char* what);

    QString m_dir;
    std::unique_ptr<Postgres> m_pg;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QStringList m_columns;
    bool m_done = false;
};

// Attaches to a raw connection, opened on the folder's adm.db, every table
// file a statement names and it has not attached yet, under the schema names
// Database uses (detaching others when SQLite's limit is reached).
void attachTablesOf(sqlite3* db, const QString& dir, const QString& sql);

// A reader's connection is kept when it is done, with its page cache, for
// the next reader of the same folder. Database::close() lets the folder's
// kept connections go, before a restore replaces the files.
void closeKeptReaders(const QString& dir);
// The same for the readers' connections to a PostgreSQL database.
void closeKeptReaders(const DatabaseSettings& settings);

} // namespace ombx
