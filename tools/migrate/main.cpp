// ombx-migrate DIR --to-postgres
// Copies the SQLite office database in the folder DIR into the empty
// PostgreSQL database that [Database] of the office's OMBX256.ini names (as
// ombx-initdb --postgres finds it), in one transaction that commits only
// when every table's rows and sums check out. DIR is only read.
#include "migrate.h"

#include "databasesettings.h"
#include "errors.h"
#include "officefolder.h"
#include "privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    ombx::usePrivateFileModes();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString dir;
    bool toPostgres = false, bad = false;
    for (const auto& a : args) {
        if (a == QLatin1String("--to-postgres"))
            toPostgres = true;
        else if (!a.startsWith(QLatin1String("--")) && dir.isEmpty())
            dir = a;
        else
            bad = true;
    }
    if (bad || !toPostgres || dir.isEmpty()) {
        std::fprintf(stderr, "usage: ombx-migrate DIR --to-postgres\n");
        return 2;
    }
    const QString office = ombx::officeFolder(QCoreApplication::applicationDirPath()).path;
    try {
        const ombx::DatabaseSettings settings = ombx::DatabaseSettings::load(office);
        if (!settings.isPostgres())
            throw ombx::DatabaseError(QStringLiteral("%1 中 [Database] 没有 Type=postgres，不知道要迁移到哪个 PostgreSQL 数据库。")
                                          .arg(QDir::toNativeSeparators(QDir(office).filePath(QStringLiteral("OMBX256.ini")))));
        QElapsedTimer timer;
        timer.start();
        ombx::migrate::toPostgres(dir, settings, [](const QString& line) {
            std::printf("%s\n", line.toLocal8Bit().constData());
            std::fflush(stdout);
        });
        std::printf("migrated %s to %s in %.1f s: row counts and sums checked, committed\n",
                    QDir::toNativeSeparators(dir).toLocal8Bit().constData(), settings.description().toLocal8Bit().constData(),
                    timer.elapsed() / 1000.0);
        return 0;
    } catch (const ombx::DatabaseError& e) {
        std::fprintf(stderr, "ombx-migrate: %s\nnothing was copied: the PostgreSQL database is as it was.\n",
                     e.text().toLocal8Bit().constData());
        return 1;
    }
}
