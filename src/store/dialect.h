#pragma once
#include <QString>
#include <QStringList>
#include <QHash>
#include <QSet>
#include <QVariant>

struct pg_result;

namespace ombx {

class Database;

// The one place where the statements the program writes (in SQLite's
// dialect) meet PostgreSQL. Callers write one statement; a postgres office's
// Database passes it through toPostgres and reads its values through
// fromPostgres, and the database holds, from its installation on, the few
// functions that make the rest read alike (postgresFunctions).
//
// Smoothed here:
//   like            SQLite's like ignores the case of ASCII letters: ilike
//   from (select ...)
//                   a subquery in FROM gets the name PostgreSQL 15 requires
//   PRAGMA main.user_version [= N]
//                   the schema version, in the table ombx_version
//   date-times      a timestamp reads back as "yyyy-MM-dd hh:mm:ss" text,
//                   as the SQLite office stores it; literals such as
//                   '2024-5-01 00:00:00' are taken by PostgreSQL as they are
//   substr(date-time, from, count)
//                   of that text (a function in the database)
//   exact_sum, ombx_exact_sum
//                   aggregates in the database over numeric, giving the sum's
//                   text as the SQLite functions do (no trailing zeros)
//   column names    PostgreSQL folds an unquoted name to lower case; a
//                   result's columns get their names back as SQLite gives
//                   them (ColumnNames)
//   sum of whole numbers
//                   a whole number, as SQLite gives it (an aggregate in the
//                   database, found before PostgreSQL's own through the
//                   search path that searchPath() sets on every connection)
// Alike already: integer division (both truncate an integer quotient), ||,
// limit, coalesce, and rowid (a column of every table there).
namespace dialect {

QString toPostgres(const QString& sql);
// A value as the SQLite office would give it.
QVariant fromPostgres(const QVariant& value);
// The statement every connection runs first: the database's functions before
// PostgreSQL's own of the same name.
QString searchPath();
// CREATE statements of the functions the statements rely on.
QStringList postgresFunctions();

// The names of a result's columns as SQLite gives them, where PostgreSQL
// gives them folded to lower case: a table's column (also through a
// subquery) as the office's schema spells it, an alias or other name as the
// statement writes it; a quoted name as it is. One per connection: it
// learns the database's tables from the catalogue the first time a result
// names one it does not know yet, so a result costs one look at its columns
// and no more.
class ColumnNames {
public:
    // What PostgreSQL says of one column of a result.
    struct Column {
        QString name;      // as PostgreSQL gives it
        quint32 table = 0; // the table it comes from (0: none)
        int number = 0;    // its number there
    };
    static QList<Column> describe(const pg_result* result);

    // The statement that lists the database's table columns; each row
    // gives table oid, table name, column number and column name, for add().
    static QString catalogStatement();
    void add(quint32 table, const QString& tableName, int number, const QString& columnName);
    void clear();
    // Whether every table the columns come from has been learnt; when not,
    // the catalogue is read (through add()) and markLearnt() called, so
    // that a table it does not list (a temporary one) is not asked again.
    bool knows(const QList<Column>& columns) const;
    void markLearnt(const QList<Column>& columns);

    QStringList names(const QList<Column>& columns, const QString& sql) const;

private:
    QHash<quint64, QString> m_columns; // (table oid << 16 | column number) -> spelling
    QSet<quint32> m_tables;
};

} // namespace dialect
} // namespace ombx
