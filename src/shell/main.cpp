// OMBX256: the sales program of the electricity supply office.
#include "privatefiles.h"
#include "startup.h"
#include "translations.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Table files, journals, backups and cards: the owner's only.
    ombx::usePrivateFileModes();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("预付费卡表售电管理系统（通用）"));
    ombx::installChineseTranslations(app);
    return ombx::runProgram({QApplication::applicationDirPath()});
}
