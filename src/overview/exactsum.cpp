/*
 * Gives the open SQLite connection the exact_sum aggregate, and throws DatabaseError with a
 * message when that cannot be done.
 */
#include "exactsum.h"

#include "database.h"
#include "errors.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace ombx::overview {

int createExactSum(sqlite3* handle); // exactsumfunction.cpp

void registerExactSum(Database& db)
{
    const QVariant v = db.connection().driver()->handle();
    // The driver hands out its native handle inside a QVariant; only a value typed sqlite3* is
    // usable, and anything else leaves the handle null.
    sqlite3* handle = (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0) ? *static_cast<sqlite3* const*>(v.data())
                                                                            : nullptr;
    if (!handle)
        throw DatabaseError(QStringLiteral("数据库连接不是 SQLite 连接"));
    if (createExactSum(handle) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(handle)));
}

} // namespace ombx::overview
