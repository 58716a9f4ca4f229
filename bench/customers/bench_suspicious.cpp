// ombx-bench-suspicious [CUSTOMERS [PURCHASES [DIR [ONE_BY_ONE]]]]
//
// Times the all-customers suspicious query on a generated office (100,000
// customers, 2,000,000 purchases and a read-back per customer by default):
// the program's check (its statement stepped and every customer judged), and
// the whole "查询" of the window, which runs it on a worker connection under
// its progress window; beside them the same statement in the sqlite3 shell
// on the same files, with the limit of 1.2 times the shell. For comparison it
// times the customer-by-customer checks on the first ONE_BY_ONE customers
// (default 2,000) and scales the figure to the office.
#include "appcontext.h"
#include "benchdata.h"
#include "database.h"
#include "doubtsearchwindow.h"
#include "prompter.h"
#include "sqltext.h"
#include "suspicious.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace ombx;

namespace {

constexpr double kLimit = 1.2; // times the shell
constexpr int kRuns = 7;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One run of the statement in the sqlite3 shell, its output thrown away:
// the wall and the processor seconds its timer reports.
struct Times {
    double wall = 0, cpu = 0;
};
Times shellRun(const QString& dir, const QString& sql)
{
    const QString shell = QStandardPaths::findExecutable("sqlite3");
    if (shell.isEmpty())
        return {};
    QString script = ".load " + QDir(QCoreApplication::applicationDirPath()).filePath("libombx_datetime") + "\n";
    for (const char* t : {"Usr", "UsrBuy", "Retu"})
        script += QStringLiteral("ATTACH %1 AS %2;\n").arg(sqlQuote(QDir(dir).filePath(QString(t) + ".db")), QString(t).toLower());
    script += ".output /dev/null\n.timer on\n" + sql + ";\n";
    QProcess p;
    p.start(shell, {QDir(dir).filePath("adm.db")});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    static const QRegularExpression re(R"(Run Time: real ([\d.]+) user ([\d.]+) sys ([\d.]+))");
    const auto m = re.match(QString::fromUtf8(p.readAllStandardOutput()));
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toDouble(), m.captured(2).toDouble() + m.captured(3).toDouble()};
}

} // namespace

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

    // The shell and the program in turn, so that the load of a shared
    // machine weighs on both alike; wall and processor time.
    std::vector<double> shellWall, shellCpu, program, cpu, workerTimes;
    qsizetype lines = 0;
    for (int run = 0; run < kRuns; ++run) {
        const Times sh = shellRun(dir, suspicious::allCustomersStatement());
        shellWall.push_back(sh.wall);
        shellCpu.push_back(sh.cpu);
        QElapsedTimer t;
        t.start();
        const std::clock_t c = std::clock();
        lines = suspicious::checkAll(db, now)->size();
        program.push_back(t.elapsed() / 1000.0);
        cpu.push_back(double(std::clock() - c) / CLOCKS_PER_SEC);
        // The same on a worker thread with a connection of its own, as the
        // window runs it, without the window.
        t.restart();
        std::unique_ptr<QThread> worker(QThread::create([&] { suspicious::checkAllOnOwnConnection(DatabaseSettings(), dir, now); }));
        worker->start();
        worker->wait();
        workerTimes.push_back(t.elapsed() / 1000.0);
    }
    const double shell = median(shellWall);

    RecordingPrompter prompter;
    AppContext ctx;
    ctx.programDir = QFileInfo(dir).absolutePath();
    ctx.db = &db;
    ctx.prompter = &prompter;
    TFmDoubtSearch window(ctx);
    window.clock = [&now] { return now; };
    window.show();
    std::vector<double> windowTimes;
    int gridLines = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        window.onQuery();
        app.processEvents();
        windowTimes.push_back(t.elapsed() / 1000.0);
        gridLines = window.grid().rowCount();
    }

    std::printf("suspicious query, all %d customers (medians of %d runs)\n", customers, kRuns);
    std::printf("%-44s %10s %10s %8s\n", "", "program s", "limit s", "ratio");
    const auto line = [&](const char* what, double seconds) {
        std::printf("%-44s %10.2f %10.2f %8.2f\n", what, seconds, shell * kLimit, shell > 0 ? seconds / shell : 0.0);
    };
    std::printf("%-44s %10s %10.2f\n", "the statement in the sqlite3 shell", "", shell);
    line("checkAll (statement stepped, rows judged)", median(program));
    line("checkAll on a worker connection", median(workerTimes));
    line("window \"查询\" (worker, progress window)", median(windowTimes));
    std::printf("%-44s %10.2f %10.2f %8.2f\n", "processor time: checkAll, limit beside shell's", median(cpu),
                median(shellCpu) * kLimit, median(shellCpu) > 0 ? median(cpu) / median(shellCpu) : 0.0);
    std::printf("%lld lines, %d grid lines\n", static_cast<long long>(lines), gridLines);

    // The customer-by-customer checks on a sample, scaled to the whole office.
    QElapsedTimer t;
    t.start();
    const Rows some = db.select(QStringLiteral("Select Usr_id From Usr Order by Usr_id Limit %1").arg(sample));
    for (int r = 0; r < some.count(); ++r)
        suspicious::checkOne(db, some.text(r, 0), now);
    const double perCustomer = t.elapsed() / 1000.0 / std::max(1, some.count());
    std::printf("one customer after the other: %.3f ms per customer, about %.0f s for %d customers\n",
                perCustomer * 1000, perCustomer * customers, customers);
    return 0;
}
