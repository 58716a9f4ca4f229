// ombx-bench-suspicious [CUSTOMERS [PURCHASES [DIR [ONE_BY_ONE]]]]
//
// Times the all-customers suspicious query on a generated office (100,000
// customers, 2,000,000 purchases and a read-back per customer by default):
// the grouped statements, and the whole "查询" of the window that shows them.
// For comparison it times the customer-by-customer checks on the first
// ONE_BY_ONE customers (default 2,000) and scales the figure to the office.
#include "appcontext.h"
#include "benchdata.h"
#include "database.h"
#include "doubtsearchwindow.h"
#include "prompter.h"
#include "suspicious.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace ombx;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const char* usage = "[CUSTOMERS PURCHASES [DIR [SAMPLE]]]";
    const int customers = benchdata::sizeArgument(args, 1, 100000, usage);
    const int purchases = benchdata::sizeArgument(args, 2, 2000000, usage);
    QTemporaryDir tmp;
    const QString dir = args.size() > 3 ? args[3] : QDir(tmp.path()).filePath("DB");
    const int sample = benchdata::sizeArgument(args, 4, 2000, usage);

    benchdata::ensureOffice(dir, customers, purchases);
    Database db(dir);
    if (db.select("Select count(*) from Retu").integer(0, 0) == 0) {
        benchdata::generateReadBacks(db, customers, purchases, 1);
        std::printf("generated %d read-backs\n", customers);
    }
    // A month after the last generated purchase.
    const QDateTime now(benchdata::kFirstDay.addDays(benchdata::kDays + 30), QTime(12, 0));

    for (int run = 1; run <= 3; ++run) {
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu = std::clock();
        const auto found = suspicious::checkAll(db, now);
        std::printf("grouped statements, run %d: %8.2f s (%.2f s CPU), %lld lines\n", run, t.elapsed() / 1000.0,
                    double(std::clock() - cpu) / CLOCKS_PER_SEC, static_cast<long long>(found.size()));
    }

    RecordingPrompter prompter;
    AppContext ctx;
    ctx.programDir = QFileInfo(dir).absolutePath();
    ctx.db = &db;
    ctx.prompter = &prompter;
    TFmDoubtSearch window(ctx);
    window.show();
    QElapsedTimer t;
    t.start();
    const std::clock_t cpu = std::clock();
    window.onQuery();
    app.processEvents();
    std::printf("window \"查询\", all customers:  %8.2f s (%.2f s CPU), %d grid lines\n", t.elapsed() / 1000.0,
                double(std::clock() - cpu) / CLOCKS_PER_SEC, window.grid().rowCount());

    // The customer-by-customer checks on a sample, scaled to the whole office.
    t.restart();
    const Rows some = db.select(QStringLiteral("Select Usr_id From Usr Order by Usr_id Limit %1").arg(sample));
    for (int r = 0; r < some.count(); ++r)
        suspicious::checkOne(db, some.text(r, 0), now);
    const double perCustomer = t.elapsed() / 1000.0 / std::max(1, some.count());
    std::printf("one customer after the other: %.3f ms per customer, about %.0f s for %d customers\n",
                perCustomer * 1000, perCustomer * customers, customers);
    return 0;
}
