#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace ombx {

TestProgramDir::TestProgramDir()
{
    installDatabase(dbDir());
    reopenDb();
}

QString TestProgramDir::dbDir() const { return QDir(m_dir.path()).filePath(QStringLiteral("DB")); }

void TestProgramDir::reopenDb()
{
    m_db.reset();
    m_db = std::make_unique<Database>(dbDir());
}

int fileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

ScopedUmask::ScopedUmask(int mask) : m_old(int(::umask(mode_t(mask)))) {}
ScopedUmask::~ScopedUmask() { ::umask(mode_t(m_old)); }

} // namespace ombx
