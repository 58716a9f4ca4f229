#include "privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace ombx {
namespace {
constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kFolderMode = kFileMode | QFileDevice::ExeOwner;
} // namespace

void usePrivateFileModes() { ::umask(077); }

bool makePrivateFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && QFile::setPermissions(path, kFolderMode);
}

bool createPrivateFile(const QString& path)
{
    QFile f(path);
    // Created with its mode in one step, so the file is never readable by others.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFileMode))
        return false;
    f.close();
    // The umask may have taken bits away, never added any; set it all the same.
    return f.setPermissions(kFileMode);
}

bool makePrivate(const QString& path)
{
    return QFile::setPermissions(path, QFileInfo(path).isDir() ? kFolderMode : kFileMode);
}

} // namespace ombx
