#include "testsupport.h"

#include "errors.h"
#include "pgcluster.h"
#include "schema.h"

#include <QDir>
#include <QSettings>
#include <QFile>

#include <sys/stat.h>

namespace ombx {

bool testOnPostgres()
{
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
    m_db = m_pgName.isEmpty() ? std::make_unique<Database>(dbDir()) : std::make_unique<Database>(m_settings, dbDir());
}

int fileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

ScopedUmask::ScopedUmask(int mask) : m_old(int(::umask(mode_t(mask)))) {}
ScopedUmask::~ScopedUmask() { ::umask(mode_t(m_old)); }

} // namespace ombx
