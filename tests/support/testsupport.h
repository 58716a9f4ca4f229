#pragma once
#include "database.h"
#include "databasesettings.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace ombx {

// Whether this run's offices are on PostgreSQL: the environment variable
// OMBX_TEST_BACKEND=postgres (ctest runs every test program once on each
// backend; see tests/CMakeLists.txt).
bool testOnPostgres();

// Skips a test that is about SQLite's own files (damaged, locked or full
// files, kills at their operations) when the run is on PostgreSQL.
#define OMBX_SQLITE_ONLY(why)                                                                                         \
    if (::ombx::testOnPostgres())                                                                                      \
    GTEST_SKIP() << "SQLite only: " << (why)

// A temporary program folder, as the program finds itself installed: an
// installed database (administrator admin/admin) and a Database opened on
// it. On SQLite the database is the folder DB/; on PostgreSQL (see
// testOnPostgres) it is a database of its own on the tests' cluster, named
// by OMBX256.ini in the folder, and dropped when the test ends. Removed with
// everything in it when the test ends.
class TestProgramDir {
public:
    TestProgramDir();
    ~TestProgramDir();
    TestProgramDir(const TestProgramDir&) = delete;
    TestProgramDir& operator=(const TestProgramDir&) = delete;
    QString path() const { return m_dir.path(); }
    // The folder DB/ (absent on PostgreSQL).
    QString dbDir() const;
    // The office's database settings (as OMBX256.ini in the folder names them).
    const DatabaseSettings& settings() const { return m_settings; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    Database& db() { return *m_db; }
    // Closes and forgets the Database (e.g. before moving the folder).
    void closeDb() { m_db.reset(); }
    void reopenDb();

private:
    QTemporaryDir m_dir;
    DatabaseSettings m_settings;
    QString m_pgName;
    std::unique_ptr<Database> m_db;
};

// Makes every `when` ("INSERT", "UPDATE" or "DELETE") on `table` fail inside
// the database with `message`, as a full disk or a broken file would: a
// trigger that raises, in the table's own file on SQLite, a trigger function
// on PostgreSQL. allowWrites takes it away again.
void failWrites(Database& db, const QString& table, const QString& when,
                const QString& message = QStringLiteral("disk I/O error"));
void allowWrites(Database& db, const QString& table, const QString& when);

// Whether the office's accounts keep a text anywhere: on SQLite in the bytes
// of adm.db, its freed space too; on PostgreSQL in any column of adm's rows.
bool accountsHold(TestProgramDir& program, const QString& text);

// The permission bits of a file or folder (0600, 0755, ...); -1 when it is missing.
int fileMode(const QString& path);

// Sets a umask for a test's lifetime; a test of file modes runs under a
// lenient one (022), so that only the program's own modes can make files
// private.
class ScopedUmask {
public:
    explicit ScopedUmask(int mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    int m_old;
};

} // namespace ombx
