/*
 * Builds temporary program folders with an installed office, and offers helpers that make writes
 * fail, search account data, and read or set file modes. testOnPostgres() picks the backend once
 * per run. On PostgreSQL, TestProgramDir copies the cluster's office template into a database of
 * its own and names it in OMBX256.ini. failWrites() and allowWrites() derive the same trigger name
 * from table and operation, so each removes what the other made.
 */
#include "testsupport.h"

#include "errors.h"
#include "pgcluster.h"
#include "schema.h"
#include "sqltext.h"

#include <QDir>
#include <QSettings>
#include <QFile>

#include <sys/stat.h>

namespace ombx {

bool testOnPostgres()
{
    // The environment is read on the first call only; later changes do not switch the backend
    // mid-run.
    static const bool postgres = qEnvironmentVariable("OMBX_TEST_BACKEND") == QLatin1String("postgres");
    return postgres;
}

TestProgramDir::TestProgramDir()
{
    if (!testOnPostgres()) {
        installDatabase(dbDir());
        reopenDb();
        return;
    }
    PgCluster* cluster = testCluster();
    if (!cluster)
        throw DatabaseError(QStringLiteral("no PostgreSQL test cluster"));
    // A copy of the template installed by start(), already holding an office with admin/admin.
    m_pgName = cluster->createOfficeDatabase();
    if (m_pgName.isEmpty())
        throw DatabaseError(cluster->error());
    m_settings = cluster->settings(m_pgName);
    QSettings ini(filePath(QStringLiteral("OMBX256.ini")), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Database"));
    ini.setValue(QStringLiteral("Type"), QStringLiteral("postgres"));
    ini.setValue(QStringLiteral("Host"), m_settings.host);
    ini.setValue(QStringLiteral("Port"), m_settings.port);
    ini.setValue(QStringLiteral("Name"), m_settings.name);
    ini.setValue(QStringLiteral("User"), m_settings.user);
    ini.endGroup();
    // The ini file must be on disk before the Database is opened on the folder.
    ini.sync();
    reopenDb();
}

TestProgramDir::~TestProgramDir()
{
    m_db.reset();
    if (!m_pgName.isEmpty())
        if (PgCluster* cluster = testCluster())
            cluster->dropDatabase(m_pgName);
}

QString TestProgramDir::dbDir() const { return QDir(m_dir.path()).filePath(QStringLiteral("DB")); }

void TestProgramDir::reopenDb()
{
    m_db.reset();
    // m_pgName tells the backends apart: empty means SQLite in DB/.
    m_db = m_pgName.isEmpty() ? std::make_unique<Database>(dbDir()) : std::make_unique<Database>(m_settings, dbDir());
}

namespace {
QString failingTrigger(const QString& table, const QString& when)
{
    // Lower case, because PostgreSQL folds unquoted names to lower case; ("Adm", "INSERT") gives
    // ombx_fail_adm_insert.
    return QStringLiteral("ombx_fail_%1_%2").arg(table, when).toLower();
}
// The schema a table's file is attached as (the account table's file is the main one).
QString sqliteSchema(const QString& table)
{
    const Table* t = findTable(table);
    if (!t)
        throw DatabaseError(QStringLiteral("no such table: %1").arg(table));
    // The adm table lives in the main file. Any other table's schema is its file name without the
    // last three characters, in lower case. An unknown table throws.
    return t->name.compare(QLatin1String("adm"), Qt::CaseInsensitive) == 0 ? QStringLiteral("main")
                                                                           : t->fileName().chopped(3).toLower();
}
} // namespace

void failWrites(Database& db, const QString& table, const QString& when, const QString& message)
{
    const QString name = failingTrigger(table, when);
    if (db.isPostgres()) {
        // Dollar quoting with $ombx$ lets the quoted message sit inside the function body without
        // clashing with its quotes.
        db.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                               "$ombx$ BEGIN RAISE EXCEPTION '%', %2; END $ombx$")
                    .arg(name, sqlQuote(message)));
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, when, table));
        return;
    }
    // The trigger is created in the table's own attached schema, because SQLite keeps a trigger
    // with the table it watches.
    db.exec(QStringLiteral("CREATE TRIGGER %1.%2 BEFORE %3 ON %4 BEGIN SELECT RAISE(ABORT, %5); END")
                .arg(sqliteSchema(table), name, when, table, sqlQuote(message)));
}

void allowWrites(Database& db, const QString& table, const QString& when)
{
    const QString name = failingTrigger(table, when);
    if (db.isPostgres()) {
        db.exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
        // The trigger goes first; PostgreSQL does not drop a function a trigger still uses.
        db.exec(QStringLiteral("DROP FUNCTION %1()").arg(name));
        return;
    }
    db.exec(QStringLiteral("DROP TRIGGER %1.%2").arg(sqliteSchema(table), name));
}

bool accountsHold(TestProgramDir& program, const QString& text)
{
    if (!program.db().isPostgres()) {
        // Raw file bytes, so text left in freed pages counts too. If the open fails, the
        // expectation fails and the empty read gives false.
        QFile f(program.dbDir() + QStringLiteral("/adm.db"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().contains(text.toUtf8());
    }
    const Rows rows = program.db().select(QStringLiteral("select * from adm"));
    for (int r = 0; r < rows.count(); ++r)
        for (int c = 0; c < rows.columnCount(); ++c)
            if (rows.text(r, c).contains(text))
                return true;
    return false;
}

int fileMode(const QString& path)
{
    struct stat st {};
    // Only the rwx bits for owner, group and others are kept.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// umask returns the previous mask, which the destructor puts back.
ScopedUmask::ScopedUmask(int mask) : m_old(int(::umask(mode_t(mask)))) {}
ScopedUmask::~ScopedUmask() { ::umask(mode_t(m_old)); }

} // namespace ombx
