/*
 * Readies an installed office's folder for a run: a private folder, then a Report subfolder filled
 * from the shared templates, then the trial database and a virtual card reader when DB/adm.db is
 * absent. Each step stops at its first failure and returns that failure's text.
 */
#include "officesetup.h"

#include "errors.h"
#include "privatefiles.h"
#include "trialoffice.h"
#include "virtualreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ombx {

QString prepareOffice(const OfficeFolder& office)
{
    if (!office.installed)
        return {};
    const QDir folder(office.path);
    if (!makePrivateFolder(office.path))
        return QStringLiteral("cannot make the office folder %1").arg(office.path);

    const QDir shared(QDir(office.shareDir).filePath(QStringLiteral("Report")));
    const QString reports = folder.filePath(QStringLiteral("Report"));
    if (!makePrivateFolder(reports))
        return QStringLiteral("cannot make the folder %1").arg(reports);
    for (const QString& name : shared.entryList({QStringLiteral("*.rtpl")}, QDir::Files)) {
        const QString target = QDir(reports).filePath(name);
        // A template the office already has is never overwritten, so one it has changed survives.
        // Permissions are set to owner-only on every start, whether or not the file was copied.
        if (!QFileInfo::exists(target) && !QFile::copy(shared.filePath(name), target))
            return QStringLiteral("cannot copy the template %1 to %2").arg(name, reports);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }

    // An existing adm.db marks an office that is already made, so later starts skip the trial
    // install.
    if (QFileInfo::exists(folder.filePath(QStringLiteral("DB/adm.db"))))
        return {};
    try {
        installTrialOffice(folder.filePath(QStringLiteral("DB")));
    } catch (const DatabaseError& e) {
        return e.text();
    }
    QString problem;
    if (!VirtualCardReader(VirtualCardReader::defaultFolder(office.path)).setup(3, &problem))
        return problem;
    return {};
}

} // namespace ombx
