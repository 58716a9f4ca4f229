#pragma once
#include "database.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace ombx {

// A temporary program folder, as the program finds itself installed: an
// installed database in DB/ (administrator admin/admin) and a Database
// opened on it. Removed with everything in it when the test ends.
class TestProgramDir {
public:
    TestProgramDir();
    QString path() const { return m_dir.path(); }
    QString dbDir() const;
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    Database& db() { return *m_db; }
    // Closes and forgets the Database (e.g. before moving the folder).
    void closeDb() { m_db.reset(); }
    void reopenDb();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_db;
};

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
