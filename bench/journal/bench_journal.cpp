// ombx-bench-journal [CUSTOMERS PURCHASES [DIR]]
// What the journal costs on a large office (by default 100,000 customers and
// 2,000,000 purchases, generated once into DIR): a sale's database part (the
// intent committed, then its rows recorded) without the journal and with it,
// the journal's start on the existing rows (the upgrade), the check at start
// and the full verification, each beside its limit. DIR is changed: its
// journal is dropped first and made again.
#include "benchdata.h"
#include "cardop.h"
#include "database.h"
#include "rowjournal.h"
#include "sale.h"
#include "upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace ombx;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median time in ms of `runs` sales' database part.
double saleMs(Database& db, int customers, int runs, int first)
{
    std::vector<double> times;
    for (int i = first; i < first + runs; ++i) {
        sale::Record r;
        r.user = 1 + (qint64(i) * 104729) % customers;
        r.name = "x";
        r.address = "addr";
        r.quantity = 100;
        r.unitPrice = 0.535;
        r.feeText = r.paidText = "53.50";
        r.newBalance = "0.25";
        r.account = "admin";
        r.when = QDateTime::currentDateTime();
        cardop::Shows card;
        card.type = 1;
        card.user = r.user;
        card.bureau = 1;
        const cardop::Plan plan = sale::plan(r, card);
        QElapsedTimer t;
        t.start();
        cardop::recordIntent(db, plan, cardop::commitIntent(db, plan));
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

void progressLine(const QString& what, qint64 done, qint64 total)
{
    static int last = -1;
    const int percent = total > 0 ? int(100 * done / total) : 100;
    if (percent / 10 != last / 10 || done == total) {
        std::fprintf(stderr, "  %s %d%%\n", what.toUtf8().constData(), percent);
        last = percent;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const char* usage = "[CUSTOMERS PURCHASES [DIR]]";
    const int customers = benchdata::sizeArgument(args, 1, 100000, usage);
    const int purchases = benchdata::sizeArgument(args, 2, 2000000, usage);
    QTemporaryDir tmp;
    const QString dir = args.size() > 3 ? args[3] : QDir(tmp.path()).filePath("DB");
    benchdata::ensureOffice(dir, customers, purchases);
    const int runs = 31;

    double without = 0, with = 0, upgradeS = 0;
    {
        Database db(dir);
        if (upgrade::storedVersion(db) < 4 || journal::present(dir)) {
            // The office as it was before the journal.
            upgrade::run(db);
            db.exec("DROP TABLE IF EXISTS usr.Journal");
            db.exec("PRAGMA main.user_version = 3");
        }
    }
    {
        Database db(dir);
        saleMs(db, customers, 5, 1); // warm the caches
        without = saleMs(db, customers, runs, 100);
        QElapsedTimer t;
        t.start();
        upgrade::run(db, [](const QString& what, qint64 done, qint64 total) { progressLine(what, done, total); });
        upgradeS = t.elapsed() / 1000.0;
    }
    {
        Database db(dir);
        saleMs(db, customers, 5, 1000);
        with = saleMs(db, customers, runs, 2000);
    }
    QElapsedTimer t;
    t.start();
    const journal::Report day = journal::checkDay(dir, QDate::currentDate(), journal::headOf(dir));
    const double dayMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const std::clock_t cpu = std::clock();
    const journal::Report all = journal::verify(dir, {}, [](const QString& what, qint64 done, qint64 total) {
        progressLine(QStringLiteral("核查 ") + what, done, total);
        return true;
    });
    const double allS = t.elapsed() / 1000.0;
    const double allCpuS = double(std::clock() - cpu) / CLOCKS_PER_SEC;

    std::printf("%d customers, %d purchases; journal %lld entries, %lld rows compared, %lld findings\n", customers,
                purchases, all.entries, all.rows, qint64(all.findings.size() + day.findings.size()));
    std::printf("%-48s %12s %12s\n", "measure", "program", "limit");
    std::printf("%-48s %9.2f ms %12s\n", "sale's database part without the journal", without, "");
    std::printf("%-48s %9.2f ms %12s\n", "sale's database part with the journal", with, "");
    std::printf("%-48s %9.2f ms %9.2f ms\n", "growth of a sale's database part", with - without, 0.5);
    std::printf("%-48s %9.1f ms %9.0f ms\n", "check at start (tail and the day's entries)", dayMs, 300.0);
    std::printf("%-48s %9.1f s  %9.0f s\n", "full verification", allS, 30.0);
    std::printf("%-48s %9.1f s  %12s\n", "  of it processor time (a shared machine waits)", allCpuS, "");
    std::printf("%-48s %9.1f s  %12s\n", "journal start on every row (upgrade)", upgradeS, "");
    return 0;
}
