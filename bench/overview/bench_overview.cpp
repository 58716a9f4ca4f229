// ombx-bench-overview [DIR [yyyy-MM-dd]]
//
// Times the sales overview on an office: the window from opening to its
// first chart, the longest the window keeps input waiting while it fills,
// the whole overview, and each of its statements through the program's
// store beside the same statement in the sqlite3 shell (with the DATETIME
// collation and exact_sum loaded). DIR is an office's DB folder, only read;
// without one an office of 100,000 customers and 2,000,000 purchases is
// generated into a temporary folder. The day looked at is the last day of
// a generated office's three years of sales unless given.
#include "appcontext.h"
#include "benchdata.h"
#include "database.h"
#include "overview.h"
#include "overviewwindow.h"
#include "overviewprint.h"
#include "prompter.h"
#include "printing.h"
#include "renderer.h"
#include "sqltext.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace ombx;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each statement `runs` times in one sqlite3 shell: the median of each.
QList<double> shellMedians(const QString& shell, const QString& binDir, const QString& dir, const QStringList& sqls, int runs)
{
    QString script = ".load " + QDir(binDir).filePath("libombx_datetime") + "\n.load " +
                     QDir(binDir).filePath("libombx_exactsum") + "\n";
    for (const QString t : {"Usr", "UsrBuy", "PriceType", "MtrType", "DelUsr", "AddCard", "WasteNum"})
        script += "ATTACH " + sqlQuote(QDir(dir).filePath(t + ".db")) + " AS " + t.toLower() + ";\n";
    script += ".output /dev/null\n.timer on\n";
    for (const QString& sql : sqls)
        for (int i = 0; i < runs; ++i)
            script += sql + ";\n";
    QProcess p;
    p.start(shell, {QDir(dir).filePath("adm.db")});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(R"(Run Time: real ([\d.]+) user ([\d.]+) sys ([\d.]+))");
    std::vector<double> times;
    for (auto it = re.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        times.push_back(std::max(m.captured(1).toDouble(), m.captured(2).toDouble() + m.captured(3).toDouble()) * 1000);
    }
    QList<double> medians;
    for (int s = 0; s < sqls.size(); ++s) {
        std::vector<double> one;
        for (int i = 0; i < runs && size_t(s * runs + i) < times.size(); ++i)
            one.push_back(times[s * runs + i]);
        medians << median(one);
    }
    if (times.size() < size_t(sqls.size() * runs))
        std::fprintf(stderr, "sqlite3: %s\n", qPrintable(QString::fromUtf8(p.readAllStandardError()).left(400)));
    return medians;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTemporaryDir tmp;
    const QString dir = args.size() > 1 ? args[1] : QDir(tmp.path()).filePath("DB");
    if (!QFileInfo::exists(QDir(dir).filePath("adm.db")))
        benchdata::ensureOffice(dir, 100000, 2000000);

    Database db(dir);
    const QDate day = args.size() > 2 ? QDate::fromString(args[2], Qt::ISODate)
                                      : benchdata::kFirstDay.addDays(benchdata::kDays - 1);
    const qint64 purchases = db.select("Select Count(*) From UsrBuy").integer(0, 0);
    const qint64 customers = db.select("Select Count(*) From Usr").integer(0, 0);
    std::printf("office %s: %lld customers, %lld purchases; overview of %s\n\n", qPrintable(dir), customers, purchases,
                qPrintable(day.toString(Qt::ISODate)));

    RecordingPrompter prompter;
    RecordingPrinting printing;
    AppContext ctx;
    ctx.programDir = QFileInfo(dir).absolutePath();
    ctx.db = &db;
    ctx.prompter = &prompter;
    ctx.printing = &printing;
    ctx.account = "admin";
    const int runs = 7;

    // The window: the day chosen, its first chart painted (before the event
    // loop runs the next step); then filled from the event loop, noting the
    // longest turn of the loop.
    std::vector<double> first, whole, longest;
    for (int r = 0; r < runs; ++r) {
        overview::OverviewWindow w(ctx);
        w.show();
        while (!w.filled())
            app.processEvents();
        QElapsedTimer t;
        t.start();
        w.setPeriod(overview::Period::day(day));
        w.findChild<QWidget*>("dayChart")->grab();
        first.push_back(t.nsecsElapsed() / 1e6);
        double turn = 0;
        while (!w.filled()) {
            QElapsedTimer one;
            one.start();
            app.processEvents();
            turn = std::max(turn, one.nsecsElapsed() / 1e6);
        }
        whole.push_back(t.nsecsElapsed() / 1e6);
        longest.push_back(turn);
    }
    if (const QString shots = qEnvironmentVariable("OMBX_SCREENSHOTS"); !shots.isEmpty()) {
        overview::OverviewWindow w(ctx);
        w.setPeriod(overview::Period::day(day));
        w.show();
        while (!w.filled())
            app.processEvents();
        QImage screen(1024, 768, QImage::Format_RGB32);
        screen.fill(QColor(0x3a, 0x6e, 0xa5));
        QPainter p(&screen);
        const QPixmap shot = w.grab();
        const int x = std::max(0, (1024 - shot.width()) / 2), y = std::max(0, (768 - 40 - shot.height() - 24) / 2);
        p.fillRect(x - 1, y - 1, shot.width() + 2, 25, QColor(0x20, 0x40, 0x70));
        p.setPen(Qt::white);
        p.drawText(QRect(x + 8, y, shot.width(), 24), Qt::AlignVCenter | Qt::AlignLeft, w.windowTitle());
        p.drawPixmap(x, y + 24, shot);
        p.fillRect(0, 768 - 40, 1024, 40, QColor(0x20, 0x20, 0x20));
        p.end();
        QDir().mkpath(shots);
        screen.save(QDir(shots).filePath("sales-overview-2m.png"));
        writePdf(overview::makeReport(w.overview(), w.measure(), QDate::currentDate()), QDir(shots).filePath("sales-overview-2m.pdf"));
    }

    std::printf("%-52s %10s %10s\n", "window", "program ms", "limit ms");
    std::printf("%-52s %10.1f %10d\n", "day chosen to first chart painted (30 days)", median(first), 300);
    std::printf("%-52s %10.1f %10s\n", "longest wait for input while filling", median(longest), "-");
    std::printf("%-52s %10.1f %10s\n\n", "whole overview filled", median(whole), "-");

    // Each statement: the program's store beside the sqlite3 shell.
    const overview::Viewer viewer{"admin", 0};
    const QStringList sqls = overview::statements(overview::Period::day(day), viewer);
    overview::compute(db, overview::Period::day(day), viewer); // attaches the tables, registers exact_sum
    QList<double> store;
    for (const QString& sql : sqls) {
        std::vector<double> t;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer one;
            one.start();
            db.select(sql);
            t.push_back(one.nsecsElapsed() / 1e6);
        }
        store << median(t);
    }
    const QString shell = QStandardPaths::findExecutable("sqlite3");
    const QList<double> sh = shell.isEmpty() ? QList<double>(sqls.size(), 0)
                                             : shellMedians(shell, QCoreApplication::applicationDirPath(), dir, sqls, runs);
    std::printf("%-72s %10s %10s\n", "statement", "store ms", "sqlite3 ms");
    double storeSum = 0, shellSum = 0;
    for (int i = 0; i < sqls.size(); ++i) {
        QString shown = sqls[i];
        shown.replace(QRegularExpression(R"(\s+)"), " ");
        if (shown.size() > 72)
            shown = shown.left(69) + "...";
        std::printf("%-72s %10.2f %10.2f\n", qPrintable(shown), store[i], sh.value(i));
        storeSum += store[i];
        shellSum += sh.value(i);
    }
    std::printf("%-72s %10.2f %10.2f\n", "all statements", storeSum, shellSum);
    return 0;
}
