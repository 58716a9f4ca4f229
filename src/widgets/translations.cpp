#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ombx {

bool installChineseTranslations(QCoreApplication& app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    // Debian ships the Simplified Chinese texts of Qt's own dialogs (file
    // dialog, message box buttons) as the whole "qt" catalogue, without a
    // "qtbase" one: take whichever is there.
    for (const QString& catalogue : {QStringLiteral("qtbase"), QStringLiteral("qt")}) {
        auto* qt = new QTranslator(&app);
        if (qt->load(chinese, catalogue, QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            return QCoreApplication::installTranslator(qt);
        delete qt;
    }
    return false;
}

} // namespace ombx
