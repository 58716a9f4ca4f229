#pragma once
#include "texttable.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

namespace ombx {

// Reads the rows of one select into a TextTable, on a connection of its own
// to the office folder, in as many steps as the caller likes: a window reads
// the first rows at once and the rest a slice at a time from its event loop,
// and can stop between slices. The cells are the texts Rows::text gives (an
// empty text for a null, a double in general form with 15 digits), taken
// straight from the engine without passing through QVariant. The statement
// sees the database as committed when it started; nothing is written.
class RowReader {
public:
    // Opens the folder's adm.db, attaches the tables the statement names and
    // prepares it. Throws DatabaseError (a missing file, a wrong statement).
    RowReader(const QString& dir, const QString& sql);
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
    bool atEnd() const { return m_done; }

    // The connection, e.g. to register a function on it before reading.
    sqlite3* handle() const { return m_db; }

private:
    void fail(const char* what);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    QStringList m_columns;
    bool m_done = false;
};

// Attaches to a raw connection, opened on the folder's adm.db, every table
// file a statement names, under the schema names Database uses.
void attachTablesOf(sqlite3* db, const QString& dir, const QString& sql);

} // namespace ombx
