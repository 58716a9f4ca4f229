// OMBX256: the sales program of the electricity supply office.
#include "officefolder.h"
#include "officesetup.h"
#include "privatefiles.h"
#include "startup.h"
#include "translations.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    // Table files, journals, backups and cards: the owner's only.
    ombx::usePrivateFileModes();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("预付费卡表售电管理系统（通用）"));
    ombx::installChineseTranslations(app);
    // The office's folder: beside the program in its build folder, the
    // user's data folder for an installed program (officefolder.h).
    const ombx::OfficeFolder office = ombx::officeFolder(QApplication::applicationDirPath());
    if (const QString problem = ombx::prepareOffice(office); !problem.isEmpty())
        std::fprintf(stderr, "OMBX256: %s\n", problem.toLocal8Bit().constData());
    return ombx::runProgram({office.path});
}
