#pragma once
#include <QString>

namespace ombx {

// Which database an office works on, from the group [Database] of the
// settings file OMBX256.ini in the office's folder:
//
//   [Database]
//   Type=sqlite       the folder DB beside the program (the default)
//   Type=postgres     a PostgreSQL database, reached as libpq reaches one:
//   Service=NAME      a service of pg_service.conf, or
//   Host=, Port=, Name=, User=
//
// Keys left out are left to libpq, which fills them from its PG* environment
// variables (PGHOST, PGPORT, PGDATABASE, PGUSER, PGSERVICE) and its defaults.
// The password never comes from this file: libpq reads ~/.pgpass or the
// service file.
struct DatabaseSettings {
    enum class Type { Sqlite, Postgres };
    Type type = Type::Sqlite;
    QString service;
    QString host;   // a host name, or a socket folder (starting with /)
    int port = 0;   // 0: libpq's
    QString name;
    QString user;

    bool isPostgres() const { return type == Type::Postgres; }
    // Throws DatabaseError when the file names a type that is neither, holds
    // a password, or a port that is no port. A missing file or group: SQLite.
    static DatabaseSettings load(const QString& officeDir);
    // The database as a message names it: "PostgreSQL 数据库 ombx（服务 office）".
    QString description() const;
};

} // namespace ombx
