#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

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

} // namespace dialect
} // namespace ombx
