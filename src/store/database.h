#pragma once
#include "databasesettings.h"
#include "dialect.h"
#include "errors.h"
#include "schema.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace ombx {

namespace journal {
class Recorder;
}

// The rows a select returned, read completely. Columns by position (0 first,
// in the order of the select list) or by name without regard to case; a null
// reads as empty text, 0 or an invalid date-time. Reading past the rows also
// gives empty values, as an empty query does.
class Rows {
public:
    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    int columnCount() const { return m_names.size(); }
    const QStringList& columnNames() const { return m_names; }
    int columnIndex(const QString& name) const; // -1 when absent

    QVariant value(int row, int col) const;
    QVariant value(int row, const QString& name) const;
    bool isNull(int row, int col) const { return value(row, col).isNull(); }
    bool isNull(int row, const QString& name) const { return value(row, name).isNull(); }
    QString text(int row, int col) const;
    // A value as text: empty for a null, a double in general form (15 digits).
    static QString textOf(const QVariant& value);
    QString text(int row, const QString& name) const;
    qint64 integer(int row, int col) const;   // throws ConversionError on a non-number
    qint64 integer(int row, const QString& name) const;
    double number(int row, int col) const;    // throws ConversionError on a non-number
    double number(int row, const QString& name) const;
    QDateTime dateTime(int row, int col) const;
    QDateTime dateTime(int row, const QString& name) const;

    // Shorthands for the first row.
    QString text(const QString& name) const { return text(0, name); }
    QString text(int col) const { return text(0, col); }

    // Building (used by Database)
    void setColumns(const QStringList& names) { m_names = names; }
    void addRow(std::vector<QVariant>&& row) { m_rows.push_back(std::move(row)); }

private:
    int nameIndex(const QString& name) const; // throws when absent
    QStringList m_names;
    std::vector<std::vector<QVariant>> m_rows;
};

// One column value to append, given as text: "0.00", "2024-03-01 08:05:09",
// an empty text for null.
using Values = TextValues;

// The office database: the folder DB with one SQLite file per table. Tables
// are attached to the one connection on demand, so statements name them as
// the office always has ("UsrBuy", "usrbuy"). Not thread-safe; one per thread.
//
// Or, for an office whose settings say so, one PostgreSQL database over Qt's
// QPSQL driver, with the same interface: statements are written once, in
// SQLite's dialect, and pass through dialect.h on their way there; there is
// nothing to attach, and handle() is null.
class Database {
public:
    // Opens the database folder; throws DatabaseError when it holds no
    // installed database (adm.db is missing). Never creates a table.
    explicit Database(const QString& dir);
    // What the installer opens: a database that may not hold the tables yet
    // (a PostgreSQL database only; a folder is always opened as installed).
    enum class Open { Installed, Empty };
    // Opens the database the settings name: the folder dir for SQLite, the
    // PostgreSQL database otherwise (dir is then only what dir() gives).
    // Throws DatabaseError with the server's reason when it cannot connect,
    // and when the database holds no installed office (unless Open::Empty).
    Database(const DatabaseSettings& settings, const QString& dir, Open open = Open::Installed);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString dir() const { return m_dir; }
    const DatabaseSettings& settings() const { return m_settings; }
    bool isPostgres() const { return m_settings.isPostgres(); }

    // Runs a select and returns its rows.
    Rows select(const QString& sql);
    // Runs insert, update or delete; returns the number of rows changed.
    int exec(const QString& sql);
    // Appends one row to a table (name or file name), converting each text by
    // the column's type. Returns the new row's rowid (the auto-number where
    // the table has one). Throws ConversionError and stores nothing when a
    // value does not fit its column.
    qint64 append(const QString& table, const Values& values);
    // Sets columns of the rows whose columns equal the `where` values (all of
    // them; none: every row), converting and checking every text as append
    // does. Returns the number of rows changed; stores nothing when a value
    // does not fit.
    int update(const QString& table, const Values& values, const Values& where);

    // Closes the connection (and every attached table file), e.g. before the
    // folder is replaced by a restore; reopen() opens it again.
    void close();
    void reopen();
    bool isOpen() const;

    // The Qt connection (for grid models over attached tables). Make sure the
    // table is attached first with attach().
    QSqlDatabase connection() const;
    // The SQLite connection under it; null on PostgreSQL.
    sqlite3* handle() const;
    void attach(const QString& table);

    // The journal of this connection's writes to the money and account
    // tables (rowjournal.h): every transaction that writes one of them, and
    // every such write made outside a transaction (which then gets one of its
    // own), appends the rows' entries before it commits.
    journal::Recorder& journal() { return *m_journal; }
    // Whether the database has the journal (an office not yet upgraded has not).
    bool hasJournal();
    QStringList attachedTables() const; // most recently used last

private:
    friend class Transaction;
    void open();
    void openPostgres();
    void prepareTables(const QString& sql);
    void ensureAttached(const QString& table, const QStringList& keep);
    void touch(const QString& table);
    template <typename F> auto run(const QString& sql, F&& body);
    const Table& tableForWrite(const QString& table);
    QSqlQuery bound(const QString& sql, const QVariantList& values);
    QVariant boundValue(const ConvertedValue& value, const QString& text) const;
    QStringList tablesNamedIn(const QString& sql) const;
    // A statement failed: notes a lost server connection (reopened before the
    // next statement outside a transaction) and gives the error to throw.
    DatabaseError failure(const QSqlError& error);
    void reconnectIfLost();
    QStringList postgresColumnNames(const QList<dialect::ColumnNames::Column>& columns, const QString& sql);

    QString m_dir;
    DatabaseSettings m_settings;
    Open m_open = Open::Installed;
    QString m_connectionName;
    QString m_mainTable;          // the table whose file is the main database
    QStringList m_attached;       // schema names in order of use, oldest first
    bool m_inTransaction = false;
    std::unique_ptr<journal::Recorder> m_journal;
    int m_hasJournal = -1;        // not known yet
    bool m_connectionLost = false; // PostgreSQL: the server went away under the last statement
    dialect::ColumnNames m_columnNames; // PostgreSQL: the tables' columns as spelt
};

// All or nothing for writes that belong together. Names the tables it will
// touch (attached before it begins); rolls back unless commit() was reached,
// also when an exception passes.
class Transaction {
public:
    // Deferred: each file is locked when the transaction first reads or
    // writes it. Immediate: every attached file takes its write lock at once,
    // so a file another program holds fails here (after the busy timeout).
    enum class Begin { Deferred, Immediate };
    Transaction(Database& db, const QStringList& tables, Begin begin = Begin::Deferred);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& m_db;
    bool m_done = false;
    bool m_journaled = false;
};

// A connection of its own to one table, for a browse-and-edit grid that keeps
// the table open while its window lives: the table's file on SQLite (the
// journal in Usr.db attached beside it), a session of its own on PostgreSQL.
// Where the table's writes are journalled, journal() collects them on this
// connection; the caller flushes it right before COMMIT, as a Transaction does.
class TableConnection {
public:
    // Throws DatabaseError when the table cannot be opened.
    TableConnection(Database& db, const QString& table);
    ~TableConnection();
    TableConnection(const TableConnection&) = delete;
    TableConnection& operator=(const TableConnection&) = delete;

    QSqlDatabase connection() const;
    // The table's name as this connection takes it (for QSqlTableModel::setTable).
    QString tableName() const { return m_table; }
    // Whether the connection's writes to the table are journalled.
    bool journaled() const { return m_journaled; }
    journal::Recorder& journal() { return *m_journal; }

private:
    void close();
    QString m_name;
    QString m_table;
    std::unique_ptr<journal::Recorder> m_journal;
    bool m_journaled = false;
};

} // namespace ombx
