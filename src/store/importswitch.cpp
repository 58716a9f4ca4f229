/*
 * Gives the staging folder of an import and the order its database files are moved into place,
 * adm.db last. finishInterruptedImport completes a stopped switch; a "replaced" folder inside
 * staging marks one as begun. Files still staged are renamed over the installed ones, and the
 * folder is synced. Staging is removed only when every rename worked and adm.db exists.
 */
#include "importswitch.h"

#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace ombx {

QString importStagingDir(const QString& dbDir) { return QDir(dbDir).filePath(QStringLiteral(".ombx-import")); }

QString importReplacedDir(const QString& dbDir) { return QDir(importStagingDir(dbDir)).filePath(QStringLiteral("replaced")); }

QStringList importFileOrder()
{
    QStringList files;
    for (const auto& t : allTables())
        if (!files.contains(t.fileName(), Qt::CaseInsensitive))
            files << t.fileName();
    // removeAll then append puts adm.db last whatever its place in allTables.
    files.removeAll(QStringLiteral("adm.db"));
    files << QStringLiteral("adm.db");
    return files;
}

void finishInterruptedImport(const QString& dbDir)
{
    if (!QFileInfo(importReplacedDir(dbDir)).isDir())
        return;
    const QDir db(dbDir), stage(importStagingDir(dbDir));
    bool complete = true;
    for (const QString& f : importFileOrder()) {
        if (!QFileInfo::exists(stage.filePath(f)))
            continue; // moved in before the stop
        // Replaces the installed (empty) file where it had not been moved out yet.
        if (std::rename(QFile::encodeName(stage.filePath(f)).constData(), QFile::encodeName(db.filePath(f)).constData()) != 0)
            complete = false;
    }
    // Syncing the directory makes the renames durable before the staging copies are deleted.
    const int fd = ::open(QFile::encodeName(dbDir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (complete && QFileInfo::exists(db.filePath(QStringLiteral("adm.db"))))
        QDir(stage.path()).removeRecursively();
}

} // namespace ombx
