// ombx-bench-backup [CUSTOMERS PURCHASES [DIR [RUNS]]] [--integrity]
// ombx-bench-backup --faults [TRIALS]
// ombx-bench-backup --check FILE
//
// Backs up the generated office (100,000 customers, 2,000,000 purchases; kept
// in DIR when given) with the program's backup and restores it into a folder
// of its own, RUNS times (3), each beside the sqlite3 shell's ".backup" of the
// same files, and prints the medians side by side with what the check of the
// copy of UsrBuy.db costs: quick_check alone and the whole check (with
// --integrity also PRAGMA integrity_check, which takes half a minute or more).
//
// --faults damages one byte at a random place of the purchase table file of a
// small office, TRIALS times (300), and counts how often quick_check,
// integrity_check and the program's check each find the damage.
//
// --check times the program's check of one table file and prints its answer.
#include "backup.h"
#include "benchdata.h"
#include "datetime_collation_impl.h"
#include "tablefiles.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>

#include <sqlite3.h>

using namespace ombx;

namespace {

const char* const kUsage = "[CUSTOMERS PURCHASES [DIR [RUNS]]] [--integrity] | --faults [TRIALS] | --check FILE";

double seconds(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e9;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

QStringList tableFilesIn(const QString& dir) { return QDir(dir).entryList({"*.db"}, QDir::Files, QDir::Name); }

// The limit: the sqlite3 shell copies every table file of `from` into `to`
// with ".backup", one shell for all of them.
void shellBackup(const QString& shell, const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QByteArray script;
    for (const QString& f : tableFilesIn(from))
        script += ".open '" + QFile::encodeName(QDir(from).filePath(f)) + "'\n.backup '" +
                  QFile::encodeName(QDir(to).filePath(f)) + "'\n";
    QProcess p;
    p.start(shell, {"-batch"});
    p.write(script);
    p.closeWriteChannel();
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

// PRAGMA quick_check or integrity_check of one file: true when it says ok.
bool engineCheck(const QString& file, const char* pragma)
{
    sqlite3* db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_create_collation(db, "DATETIME", SQLITE_UTF8, nullptr, ombx_datetime_compare);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            ok = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok" &&
                 sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return ok;
}

int faults(int trials)
{
    QTemporaryDir tmp;
    const QString office = tmp.filePath("office");
    benchdata::ensureOffice(office, 2000, 40000);
    const QString original = QDir(office).filePath("UsrBuy.db");
    const QString spoiled = tmp.filePath("UsrBuy.db");
    const qint64 size = QFileInfo(original).size();
    QRandomGenerator rnd(27);
    int quick = 0, integrity = 0, ours = 0, onlyIntegrity = 0, onlyOurs = 0;
    for (int i = 0; i < trials; ++i) {
        QFile::remove(spoiled);
        QFile::copy(original, spoiled);
        QFile f(spoiled);
        f.open(QIODevice::ReadWrite);
        const qint64 at = qint64(rnd.bounded(quint64(size)));
        f.seek(at);
        char byte = 0;
        f.getChar(&byte);
        f.seek(at);
        f.putChar(char(byte ^ char(1 + rnd.bounded(255))));
        f.close();
        const bool q = !engineCheck(spoiled, "PRAGMA quick_check(1)");
        const bool full = !engineCheck(spoiled, "PRAGMA integrity_check(1)");
        const bool mine = !checkTableFile(spoiled, "UsrBuy").isEmpty();
        quick += q;
        integrity += full;
        ours += mine;
        onlyIntegrity += full && !mine;
        onlyOurs += mine && !full;
    }
    std::printf("one byte changed at random in UsrBuy.db (%.1f MB), %d times: found by\n", size / 1e6, trials);
    std::printf("  quick_check             %4d\n  integrity_check         %4d\n  the program's check     %4d\n", quick,
                integrity, ours);
    std::printf("  integrity_check only    %4d\n  the program's only      %4d\n", onlyIntegrity, onlyOurs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == "--check") {
        QString answer;
        const double s = seconds([&] { answer = checkTableFile(args[2], QFileInfo(args[2]).completeBaseName()); });
        std::printf("%.2f s %s: %s\n", s, qPrintable(args[2]), answer.isEmpty() ? "sound" : qPrintable(answer));
        return answer.isEmpty() ? 0 : 1;
    }
    if (args.size() > 1 && args[1] == "--faults")
        return faults(benchdata::sizeArgument(args.mid(1), 1, 300, kUsage));
    const bool integrity = args.removeAll("--integrity") > 0;
    const int customers = benchdata::sizeArgument(args, 1, 100000, kUsage);
    const int purchases = benchdata::sizeArgument(args, 2, 2000000, kUsage);
    const int runs = benchdata::sizeArgument(args, 4, 3, kUsage);
    const QString shell = QStandardPaths::findExecutable("sqlite3");
    if (shell.isEmpty()) {
        std::fprintf(stderr, "no sqlite3 shell on the PATH\n");
        return 1;
    }
    QTemporaryDir tmp;
    const QString office = args.size() > 3 ? args[3] : tmp.filePath("office");
    benchdata::ensureOffice(office, customers, purchases);
    qint64 bytes = 0;
    for (const QString& f : tableFilesIn(office))
        bytes += QFileInfo(QDir(office).filePath(f)).size();

    // The program sees the office as its database folder; the restore goes
    // into a program folder of its own, so the office is only read.
    const QString program = tmp.filePath("program"), restored = tmp.filePath("restored");
    QDir().mkpath(program);
    QDir().mkpath(restored);
    QFile::link(QDir(office).absolutePath(), QDir(program).filePath("DB"));
    const QString chosen = tmp.filePath("chosen");
    QList<double> progBackup, limitBackup, progRestore, limitRestore, backupCopy, restoreCopy;
    // The time the copy took: until the first report of a check.
    QElapsedTimer clock;
    double copied = 0;
    const backup::ProgressFn copyTime = [&](const backup::Progress& p) {
        if (!p.checking)
            copied = double(clock.nsecsElapsed()) / 1e9;
        return true;
    };
    QString folder;
    for (int run = 0; run < runs; ++run) {
        limitBackup << seconds([&] { shellBackup(shell, office, tmp.filePath("limit")); });
        QDir(tmp.filePath("limit")).removeRecursively();
        backup::Result r;
        clock.start();
        progBackup << seconds([&] { r = backup::backUp(program, chosen, QDate::currentDate(), copyTime); });
        backupCopy << copied;
        if (!r.ok) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(r.message));
            return 1;
        }
        if (!folder.isEmpty())
            QDir(r.folder).removeRecursively();
        else
            folder = r.folder;
        limitRestore << seconds([&] { shellBackup(shell, folder, tmp.filePath("limit")); });
        QDir(tmp.filePath("limit")).removeRecursively();
        clock.start();
        progRestore << seconds([&] { r = backup::restore(restored, folder, copyTime); });
        restoreCopy << copied;
        if (!r.ok) {
            std::fprintf(stderr, "restore failed: %s\n", qPrintable(r.message));
            return 1;
        }
        QDir(QDir(restored).filePath("DB")).removeRecursively();
    }
    std::printf("%d table files, %.0f MB; medians of %d runs\n", int(tableFilesIn(office).size()), bytes / 1e6, runs);
    std::printf("%-10s %12s %12s %22s %8s\n", "work", "program s", "its copy s", "sqlite3 .backup s", "ratio");
    for (const auto& [what, mine, copy, limit] : {std::tuple{"backup", &progBackup, &backupCopy, &limitBackup},
                                                  std::tuple{"restore", &progRestore, &restoreCopy, &limitRestore}})
        std::printf("%-10s %12.2f %12.2f %22.2f %8.2f\n", what, median(*mine), median(*copy), median(*limit),
                    median(*mine) / median(*limit));

    const QString usrBuy = QDir(folder).filePath("UsrBuy.db");
    std::printf("check of UsrBuy.db (%.0f MB):\n", QFileInfo(usrBuy).size() / 1e6);
    std::printf("  quick_check            %8.2f s\n", seconds([&] { engineCheck(usrBuy, "PRAGMA quick_check"); }));
    std::printf("  the program's check    %8.2f s\n", seconds([&] { checkTableFile(usrBuy, "UsrBuy"); }));
    if (integrity)
        std::printf("  integrity_check        %8.2f s\n", seconds([&] { engineCheck(usrBuy, "PRAGMA integrity_check"); }));
    return 0;
}
