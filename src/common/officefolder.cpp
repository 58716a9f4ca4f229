/*
 * Decides where the office's data lives: when the share folder exists beside the program, the
 * program counts as installed, keeps the share's canonical path and uses ombx256 in the generic
 * data folder; otherwise it uses the program folder.
 */
#include "officefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ombx {

OfficeFolder officeFolder(const QString& programDir)
{
    OfficeFolder f;
    const QFileInfo share(QDir(programDir).filePath(QLatin1String(kShareFromProgram)));
    if (!share.isDir()) {
        f.path = programDir;
        return f;
    }
    f.installed = true;
    f.shareDir = share.canonicalFilePath();
    f.path = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                 .filePath(QStringLiteral("ombx256"));
    return f;
}

} // namespace ombx
