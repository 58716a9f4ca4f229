#include "testoffice.h"

#include "pgcluster.h"
#include "schema.h"

namespace ombx {

std::string backendName(Backend backend) { return backend == Backend::Sqlite ? "sqlite" : "postgres"; }

TestOffice::TestOffice(Backend backend) : m_backend(backend)
{
    if (backend == Backend::Sqlite) {
        m_dir = std::make_unique<TestProgramDir>();
        return;
    }
    PgCluster* cluster = testCluster();
    if (!cluster) {
        m_error = QStringLiteral("no PostgreSQL test cluster");
        return;
    }
    m_pgName = cluster->createDatabase();
    if (m_pgName.isEmpty()) {
        m_error = cluster->error();
        return;
    }
    m_settings = cluster->settings(m_pgName);
    try {
        installDatabase(m_settings, QStringLiteral("admin"), QStringLiteral("admin"));
        reopenDb();
    } catch (const DatabaseError& e) {
        m_error = e.text();
    }
}

TestOffice::~TestOffice()
{
    // The connection closes before the drop, so the drop does not pull the database out from under
    // a live Database object.
    m_db.reset();
    if (!m_pgName.isEmpty())
        if (PgCluster* cluster = testCluster())
            cluster->dropDatabase(m_pgName);
}

void TestOffice::reopenDb()
{
    if (m_backend == Backend::Sqlite) {
        m_dir->reopenDb();
        return;
    }
    // The old Database closes before the new one connects.
    m_db.reset();
    m_db = std::make_unique<Database>(m_settings, QString());
}

} // namespace ombx
