// ombx-verify [--against FILE] DB_FOLDER
// ombx-verify --head DB_FOLDER [DATE]
// Walks the journal of the database folder (only read) and compares it with
// every money and account table: each row deleted, changed or added behind
// the program's back, and each break of the journal's chain, is printed with
// the table, the row's key, what the journal holds and what the table holds.
// --against FILE also checks the heads written in FILE (exported or copied
// from day reports, one "SEQ:HASH" a line) are still in the chain. Exit
// status 0: no finding; 1: findings; 2: the folder cannot be read or the
// command is wrong.
// --head prints the chain's head at the end of DATE (yyyy-MM-dd; today when
// left out) as "DATE SEQ:HASH", for keeping outside the office.
// An office whose OMBX256.ini (in the folder given, or the one above it)
// says Type=postgres is checked in its PostgreSQL database.
#include "database.h"
#include "databasesettings.h"
#include "dates.h"
#include "errors.h"
#include "rowjournal.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void print(FILE* to, const QString& text) { std::fprintf(to, "%s\n", text.toLocal8Bit().constData()); }

// The PostgreSQL database of the office a folder names; null for a folder DB.
std::unique_ptr<ombx::Database> postgresOf(const QString& folder)
{
    for (const QString& dir : {folder, QDir(folder).absoluteFilePath(QStringLiteral(".."))}) {
        const auto settings = ombx::DatabaseSettings::load(QDir::cleanPath(dir));
        if (settings.isPostgres())
            return std::make_unique<ombx::Database>(settings, QString());
    }
    return nullptr;
}

int usage()
{
    std::fprintf(stderr, "usage: ombx-verify [--against FILE] DB_FOLDER\n"
                         "       ombx-verify --head DB_FOLDER [yyyy-MM-dd]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    bool head = false;
    QString against;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--head"))
            head = true;
        else if (args[i] == QLatin1String("--against") && i + 1 < args.size())
            against = args[++i];
        else if (args[i].startsWith(QLatin1String("--")))
            return usage();
        else
            rest << args[i];
    }
    try {
        if (head) {
            if (rest.isEmpty() || rest.size() > 2 || !against.isEmpty())
                return usage();
            const QDate day = rest.size() == 2 ? QDate::fromString(rest[1], QStringLiteral("yyyy-MM-dd")) : QDate::currentDate();
            if (!day.isValid())
                return usage();
            const auto pg = postgresOf(rest[0]);
            const auto h = pg ? ombx::journal::headOf(*pg, day) : ombx::journal::headOf(rest[0], day);
            if (!h.isValid()) {
                print(stderr, QStringLiteral("ombx-verify: %1 之前没有日志记录").arg(ombx::dateText(day)));
                return 1;
            }
            print(stdout, QStringLiteral("%1 %2").arg(ombx::dateText(day), h.text()));
            return 0;
        }
        if (rest.size() != 1)
            return usage();
        QList<ombx::journal::Head> anchors;
        if (!against.isEmpty()) {
            QFile f(against);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
                print(stderr, QStringLiteral("ombx-verify: cannot read %1").arg(against));
                return 2;
            }
            static const QRegularExpression token(QStringLiteral(R"(\b\d+:[0-9a-fA-F]{64}\b)"));
            for (auto it = token.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();)
                anchors << ombx::journal::Head::fromText(it.next().captured(0));
        }
        const bool tty = isatty(fileno(stderr));
        int lastPercent = -1;
        QElapsedTimer clock;
        clock.start();
        const auto progress = [&](const QString& what, qint64 done, qint64 total) {
            const int percent = total > 0 ? int(100 * done / total) : 100;
            if (percent == lastPercent)
                return true;
            lastPercent = percent;
            const QString line = QStringLiteral("核查 %1%2%").arg(what.isEmpty() ? QString() : what + QLatin1Char(' ')).arg(percent);
            if (tty)
                std::fprintf(stderr, "\r%-40s", line.toLocal8Bit().constData());
            else if (percent % 10 == 0)
                print(stderr, line);
            return true;
        };
        const auto pg = postgresOf(rest[0]);
        const auto report = pg ? ombx::journal::verify(*pg, anchors, progress) : ombx::journal::verify(rest[0], anchors, progress);
        if (tty)
            std::fprintf(stderr, "\n");
        for (const auto& f : report.findings) {
            print(stdout, QStringLiteral("%1\t%2\t%3").arg(f.kind, f.table, f.key));
            print(stdout, QStringLiteral("  日志：%1").arg(f.journal));
            print(stdout, QStringLiteral("  现在：%1").arg(f.now));
        }
        print(stdout, QStringLiteral("日志 %1 条，表中 %2 行，%3（%4 秒）；日志头 %5")
                          .arg(report.entries)
                          .arg(report.rows)
                          .arg(report.findings.isEmpty() ? QStringLiteral("没有发现不符")
                                                         : QStringLiteral("发现 %1 处不符").arg(report.findings.size()))
                          .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                          .arg(report.head.text()));
        return report.findings.isEmpty() ? 0 : 1;
    } catch (const ombx::DatabaseError& e) {
        print(stderr, QStringLiteral("ombx-verify: %1").arg(e.text()));
        return 2;
    }
}
