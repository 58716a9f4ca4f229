// ombx-initdb DIR [--account A --password P]
// Installs the sixteen empty tables of the office database and the first
// administrator account into DIR. Never touches a folder that holds tables.
// ombx-initdb --trial DIR [--account A --password P]
// The same, with a trial office to sell in at once: an operator account, the
// bureau, price types, meter types and ratings.
// ombx-initdb --upgrade DIR
// Brings an office's existing database in DIR up to this program's schema.
// ombx-initdb --postgres [--trial] [--account A --password P]
// The same into the PostgreSQL database that [Database] of the office's
// OMBX256.ini names (with Type=postgres; libpq's PG* variables fill what it
// leaves out). Never touches a database that holds tables.
// ombx-initdb --upgrade
// Brings the database the office's OMBX256.ini names up to this program's schema.
#include "errors.h"
#include "database.h"
#include "databasesettings.h"
#include "officefolder.h"
#include "privatefiles.h"
#include "schema.h"
#include "trialoffice.h"
#include "upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    ombx::usePrivateFileModes();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool trial = false, postgres = false, bad = false;
    QString dir, account = QStringLiteral("admin"), password = QStringLiteral("admin");
    const QString office = ombx::officeFolder(QCoreApplication::applicationDirPath()).path;
    if ((args.size() == 2 || args.size() == 1) && args[0] == QLatin1String("--upgrade")) {
        try {
            // A folder named: that SQLite database; none: the office's.
            const ombx::DatabaseSettings settings =
                args.size() == 2 ? ombx::DatabaseSettings() : ombx::DatabaseSettings::load(office);
            const QString dir = args.size() == 2 ? args[1] : QDir(office).filePath(QStringLiteral("DB"));
            ombx::Database db(settings, dir);
            // A long step tells how far it is, every tenth of the way.
            QString shown;
            const QStringList done = ombx::upgrade::run(db, [&shown](const QString& what, qint64 d, qint64 total) {
                const QString line = QStringLiteral("upgrading: %1 %2%").arg(what).arg(total > 0 ? d * 100 / total / 10 * 10 : 0);
                if (line != shown && total > 1)
                    std::printf("%s\n", line.toLocal8Bit().constData());
                shown = line;
                std::fflush(stdout);
            });
            for (const auto& step : done)
                std::printf("upgraded: %s\n", step.toLocal8Bit().constData());
            std::printf("the %s is at schema version %d\n",
                        (settings.isPostgres() ? settings.description() : QStringLiteral("database in ") + dir).toLocal8Bit().constData(),
                        ombx::upgrade::currentVersion());
            return 0;
        } catch (const ombx::DatabaseError& e) {
            std::fprintf(stderr, "ombx-initdb: %s\n", e.text().toLocal8Bit().constData());
            return 1;
        }
    }
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == "--account" || a == "--password") && i + 1 < args.size()) {
            (a == "--account" ? account : password) = args[++i];
        } else if (a == "--trial") {
            trial = true;
        } else if (a == "--postgres") {
            postgres = true;
        } else if (!a.startsWith("--") && dir.isEmpty()) {
            dir = a;
        } else {
            bad = true;
            break;
        }
    }
    if (bad || postgres == !dir.isEmpty() || account.isEmpty()) {
        std::fprintf(stderr, "usage: ombx-initdb [--trial] DIR [--account A --password P]\n"
                             "       ombx-initdb --postgres [--trial] [--account A --password P]\n"
                             "       ombx-initdb --upgrade [DIR]\n");
        return 2;
    }
    try {
        if (postgres) {
            const ombx::DatabaseSettings settings = ombx::DatabaseSettings::load(office);
            if (!settings.isPostgres())
                throw ombx::DatabaseError(QStringLiteral("%1 中 [Database] 没有 Type=postgres，不知道要安装到哪个 PostgreSQL 数据库。")
                                              .arg(QDir::toNativeSeparators(QDir(office).filePath(QStringLiteral("OMBX256.ini")))));
            if (trial)
                ombx::installTrialOffice(settings, account, password);
            else
                ombx::installDatabase(settings, account, password);
            dir = settings.description();
        } else if (trial)
            ombx::installTrialOffice(dir, account, password);
        else
            ombx::installDatabase(dir, account, password);
    } catch (const ombx::DatabaseError& e) {
        std::fprintf(stderr, "ombx-initdb: %s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
    std::printf("installed the office database in %s (administrator account: %s)\n", dir.toLocal8Bit().constData(),
                account.toLocal8Bit().constData());
    if (trial)
        std::printf("trial office: operator account %s (password %s), bureau 1, two price types, two meter types\n",
                    ombx::kTrialOperator, ombx::kTrialOperatorPassword);
    return 0;
}
