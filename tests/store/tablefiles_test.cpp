#include "datetime_collation_impl.h"
#include "tablefiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace ombx;

namespace {

// Runs the statements on a new file; with `schema` the stored schema is then
// rewritten by `schema` (writable_schema), which leaves the pages as they are.
QString makeFile(const QString& path, const char* sql, const char* schema = nullptr)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_create_collation(db, "DATETIME", SQLITE_UTF8, nullptr, ombx_datetime_compare);
    QString error;
    for (const char* part : {sql, schema ? "PRAGMA writable_schema = ON" : "", schema ? schema : ""}) {
        char* message = nullptr;
        if (sqlite3_exec(db, part, nullptr, nullptr, &message) != SQLITE_OK)
            error = QString::fromUtf8(message);
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return error;
}

} // namespace

// The check of a table file compares every index with its table: sound files
// of every shape an index may take pass, and an index that no longer agrees
// with its table is named, also where the pages' structure is sound.
TEST(TableFiles, TheCheckComparesEveryIndexWithItsTable)
{
    const char* rows = "CREATE TABLE t (a INTEGER, b REAL, c TEXT COLLATE NOCASE, d DATETIME COLLATE DATETIME);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO t SELECT i, i % 7, CASE WHEN i % 5 THEN 'Name' || i END, "
                       "'2024-3-' || (i % 28 + 1) || ' 08:00:00' FROM n;";
    const struct {
        const char* what;
        const char* indexes;
        const char* schema; // rewritten afterwards, when given
        QString answer;     // ending in "…": matched by its beginning
    } cases[] = {
        {"indexes of every kind",
         "CREATE INDEX i1 ON t (a, b); CREATE INDEX i2 ON t (c, d DESC); CREATE UNIQUE INDEX i3 ON t (a);"
         "CREATE UNIQUE INDEX i4 ON t (c); CREATE TABLE p AS SELECT * FROM t;"
         "CREATE INDEX p1 ON p (b) WHERE a > 10; CREATE INDEX p2 ON p (a + 1);"
         "CREATE TABLE w (k TEXT PRIMARY KEY, v) WITHOUT ROWID; CREATE INDEX w1 ON w (v);"
         "INSERT INTO w SELECT c, a FROM t WHERE c IS NOT NULL;",
         nullptr, ""},
        {"an index over other columns than its entries", "CREATE INDEX i1 ON t (a);",
         "UPDATE sqlite_master SET sql = 'CREATE INDEX i1 ON t (b)' WHERE name = 'i1'",
         "索引 i1 与表 t 的数据不一致"},
        {"a unique index holding a key twice", "CREATE INDEX i1 ON t (b);",
         "UPDATE sqlite_master SET sql = 'CREATE UNIQUE INDEX i1 ON t (b)' WHERE name = 'i1'",
         "唯一索引 i1 有重复的值"},
        {"a partial index over other rows", "CREATE INDEX i1 ON t (a) WHERE a > 10;",
         "UPDATE sqlite_master SET sql = 'CREATE INDEX i1 ON t (a) WHERE a > 5' WHERE name = 'i1'", "row …"},
        {"no table of its name", "ALTER TABLE t RENAME TO other;", nullptr, "文件中没有表 t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.db");
        ASSERT_EQ(makeFile(path, (QByteArray(rows) + c.indexes).constData(), c.schema).toStdString(), "");
        const QString answer = checkTableFile(path, "t");
        if (c.answer.endsWith(QChar(u'…')))
            EXPECT_TRUE(answer.startsWith(c.answer.chopped(1))) << answer.toStdString();
        else
            EXPECT_EQ(answer.toStdString(), c.answer.toStdString());
    }
}
