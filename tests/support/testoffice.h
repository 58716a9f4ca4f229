#pragma once
#include "database.h"
#include "testsupport.h"

#include <QString>

#include <memory>
#include <ostream>
#include <string>

namespace ombx {

enum class Backend { Sqlite, Postgres };
// "sqlite", "postgres": the parameter's part of a test's name.
std::string backendName(Backend backend);
inline void PrintTo(Backend backend, std::ostream* os) { *os << backendName(backend); }

// An installed, empty office database (administrator admin/admin) on either
// backend, and a Database opened on it: a program folder with DB/ for SQLite,
// a database of its own on the tests' PostgreSQL cluster (dropped at the end)
// for PostgreSQL. error() tells why there is none.
class TestOffice {
public:
    explicit TestOffice(Backend backend);
    ~TestOffice();
    TestOffice(const TestOffice&) = delete;
    TestOffice& operator=(const TestOffice&) = delete;

    bool isReady() const { return m_dir || m_db; }
    QString error() const { return m_error; }
    Database& db() { return m_dir ? m_dir->db() : *m_db; }
    void reopenDb();
    // The office's settings (a postgres one, or the SQLite default).
    DatabaseSettings settings() const { return m_settings; }
    // The PostgreSQL database's name; empty for SQLite.
    QString pgName() const { return m_pgName; }

private:
    Backend m_backend;
    std::unique_ptr<TestProgramDir> m_dir;
    DatabaseSettings m_settings;
    QString m_pgName;
    QString m_error;
    std::unique_ptr<Database> m_db;
};

} // namespace ombx
