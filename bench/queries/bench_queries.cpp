// ombx-bench-queries DIR [WINDOW]
//
// Times every query and report window on a big office database (the store
// benchmark's: ombx-bench-store 100000 2000000 DIR) as the operator meets
// it, for the typical queries (one customer, one day, one month, one
// operator's month, a date range, a name search), through the window
// itself: from "查询" (or "统计") to the first rows on screen and to the
// filled grid, and the longest the window went without taking input while
// it filled. Beside each, the limits: the same statement stepped through the
// SQLite C API on a connection of its own (every column read as its type,
// nothing kept), and the same statement in the sqlite3 shell. The totals
// windows are set beside the engine's own Sum over the same rows. Figures are
// medians of five runs; the rows found and the plan follow. Then the memory
// a long result holds per row, in the grid and in the list report built
// from it, beside the same rows held as a QStringList per row. The database
// is first brought up to the program's schema (the indexes the screens need).
// With WINDOW (TFmMonthSearch), only that window's queries are timed.
#include "appcontext.h"
#include "database.h"
#include "descriptions.h"
#include "printing.h"
#include "prompter.h"
#include "query.h"
#include "querygridmodel.h"
#include "querywindow.h"
#include "windowcases.h"
#include "rowreader.h"
#include "schema.h"
#include "sqltext.h"
#include "upgrade.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <malloc.h>
#include <time.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ombx;
using namespace ombx::queries;

namespace {

using benchcases::Case;
using benchcases::set;

QString plan(Database& db, const QString& sql)
{
    const Rows r = db.select("EXPLAIN QUERY PLAN " + sql);
    QStringList lines;
    for (int i = 0; i < r.count(); ++i)
        if (r.text(i, "detail").startsWith("SEARCH") || r.text(i, "detail").startsWith("SCAN"))
            lines << r.text(i, "detail");
    return lines.join("; ");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The statement's median time in the sqlite3 shell, its output thrown away:
// the wall time, or the processor time when that is larger (the wall figure
// is kept to the millisecond only).
double shellMs(const QString& dir, const QString& sql, int runs)
{
    const QString shell = QStandardPaths::findExecutable("sqlite3");
    if (shell.isEmpty())
        return 0;
    QString script = ".load " + QDir(QCoreApplication::applicationDirPath()).filePath("libombx_datetime") + "\n";
    static const QRegularExpression word(R"([A-Za-z_][A-Za-z0-9_]*)");
    QStringList attached;
    for (auto it = word.globalMatch(sql); it.hasNext();) {
        const Table* t = findTable(it.next().captured(0));
        if (t && t->name != "adm" && !attached.contains(t->name)) {
            attached << t->name;
            script += "ATTACH " + sqlQuote(QDir(dir).filePath(t->fileName())) + " AS " + t->name.toLower() + ";\n";
        }
    }
    script += ".output /dev/null\n.timer on\n";
    for (int i = 0; i < runs; ++i)
        script += sql + ";\n";
    QProcess p;
    p.start(shell, {QDir(dir).filePath("adm.db")});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    static const QRegularExpression re(R"(Run Time: real ([\d.]+) user ([\d.]+) sys ([\d.]+))");
    std::vector<double> times;
    for (auto it = re.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        times.push_back(std::max(m.captured(1).toDouble(), m.captured(2).toDouble() + m.captured(3).toDouble()) * 1000);
    }
    return median(times);
}


// The processor time of this process in milliseconds: on a busy machine the
// wall time also counts the time spent waiting for a processor.
double cpuMs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The statement stepped through the C API on a connection of its own, as
// RowReader opens it (its page cache warm, as the program's is after the
// first query): every column of every row read as its type, nothing kept.
// The median of `runs` in milliseconds.
struct EngineTime {
    double wallMs = 0, cpuMs = 0;
};

EngineTime engineMs(const QString& dir, const QString& sql, int runs)
{
    std::vector<double> times, cpu;
    RowReader reader(dir, "select 1");
    sqlite3* db = reader.handle();
    attachTablesOf(db, dir, sql);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuMs();
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
            return {};
        const int n = sqlite3_column_count(stmt);
        qint64 sink = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int c = 0; c < n; ++c)
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: sink += sqlite3_column_int64(stmt, c); break;
                case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(stmt, c)); break;
                case SQLITE_NULL: break;
                default: sink += sqlite3_column_bytes(stmt, c); break;
                }
        sqlite3_finalize(stmt);
        times.push_back(t.nsecsElapsed() / 1e6 + (sink == 42 ? 1e-9 : 0));
        cpu.push_back(cpuMs() - cpu0);
    }
    return {median(times), median(cpu)};
}

// Bytes the process has from malloc now, small and large blocks together.
double heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

struct Timing {
    double firstMs = 0;     // "查询" until the grid shows rows (the click returns)
    double filledMs = 0;    // until the grid holds the whole result
    double longestWaitMs = 0; // the longest the event loop did not turn
    double cpuMs = 0;       // processor time until filled
};

// Clicks "查询" and waits until the grid is filled, turning the event loop
// as the program does; a timer that fires on every turn records the longest
// time between two turns, which is how long input would have waited.
Timing clickAndFill(QueryWindow& w)
{
    Timing out;
    QElapsedTimer t, turn;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        out.longestWaitMs = std::max(out.longestWaitMs, turn.nsecsElapsed() / 1e6);
        turn.restart();
    });
    t.start();
    turn.start();
    const double cpu0 = cpuMs();
    w.findChild<QPushButton*>("queryButton")->click();
    out.firstMs = t.nsecsElapsed() / 1e6;
    out.longestWaitMs = out.firstMs;
    if (w.isFilling()) {
        QEventLoop loop;
        QObject::connect(&w, &QueryWindow::filled, &loop, &QEventLoop::quit);
        turn.restart();
        ticker.start();
        loop.exec();
        ticker.stop();
    }
    out.filledMs = t.nsecsElapsed() / 1e6;
    out.cpuMs = cpuMs() - cpu0;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ombx-bench-queries DIR (a database made by ombx-bench-store)\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    Database db(dir);
    {
        QElapsedTimer t;
        t.start();
        const QStringList steps = upgrade::run(db);
        if (!steps.isEmpty())
            std::printf("upgraded in %.1f s: %s\n", t.elapsed() / 1000.0, qPrintable(steps.join(", ")));
    }
    // The customers' price type, which the customer query joins to.
    if (db.select("select count(*) from PriceType").integer(0, 0) == 0)
        db.exec("insert into PriceType (Price_id, Price_type, Base_P) values (1, '居民生活', 0.535)");
    RecordingPrompter prompter;
    RecordingPrinting printing;
    AppContext ctx;
    ctx.db = &db;
    ctx.prompter = &prompter;
    ctx.printing = &printing;

    const QList<Case> cases = {
        {"one customer", "TFmUserSearch", {{"number", "4242"}}},
        {"name search", "TFmUserSearch", {{"name", "用户4242"}}},
        {"one customer", "TFmUserBuy", {{"number", "4242"}}},
        {"name search", "TFmUserBuy", {{"name", "用户4242"}}},
        {"name search, one month", "TFmUserBuy", {{"name", "用户4242"}, {"date", "2024-05-01..2024-05-31"}}},
        {"one day", "TFmdetail", {{"date", "2024-05-15..2024-05-15"}}},
        {"one operator's month", "TFmdetail", {{"date", "2024-05-01..2024-05-31"}, {"operator", "admin"}}},
        {"a year's closings", "TFmDelSearch", {{"date", "2024-05-15"}}},
        {"a year's transfers", "TFmMoveSearch", {{"date", "2024-01-01..2024-12-31"}}},
        {"a year's reissues", "TFmAddSearch", {{"date", "2024-01-01..2024-12-31"}}},
        {"one customer", "TFmRetuSearch", {{"number", "4242"}}},
        {"one customer", "TFmWasteNumSearch", {{"number", "4242"}}},
        {"one day", "TFmDay", {{"day", "2024-05-15"}}},
        {"one operator's day", "TFmDay", {{"day", "2024-05-15"}, {"operator", "admin"}}},
        {"one month", "TFmMonthSearch", {{"month", "2024 05"}}},
        {"one operator's month", "TFmMonthSearch", {{"month", "2024 05"}, {"operator", "admin"}}},
        {"one week", "TFmDateSearch", {{"date", "2024-05-01..2024-05-07"}}},
        {"a year", "TFmDateSearch", {{"date", "2024-01-01..2024-12-31"}}},
        {"one unit's day", "TFmOrganizeday", {{"day", "2024-05-15"}, {"unit", "幸福路12"}}},
        {"one unit's month", "TFmOrganize", {{"month", "2024 05"}, {"unit", "幸福路12"}}},
        {"one day", "TFmDayTotal", {{"day", "2024-05-15"}}},
        {"one month", "TFmMonthTotal", {{"month", "2024 05"}}},
    };
    std::printf("%-18s %-24s %8s %9s %9s %6s %8s %8s %6s %10s %9s %9s  %s\n", "window", "query", "first ms",
                "window ms", "engine ms", "ratio", "win cpu", "eng cpu", "ratio", "sqlite3 ms", "rows", "input ms", "plan");
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const Case& c : cases) {
        if (!only.isEmpty() && only != c.window)
            continue;
        const QueryDescription* d = findDescription(c.window);
        std::vector<double> first, filled, waits, cpu;
        int rows = 0;
        QString sql;
        for (int run = 0; run < 5; ++run) {
            QueryWindow w(*d, ctx);
            for (const auto& [key, value] : c.criteria)
                set(w, key, value);
            const Timing t = clickAndFill(w);
            first.push_back(t.firstMs);
            filled.push_back(t.filledMs);
            waits.push_back(t.longestWaitMs);
            cpu.push_back(t.cpuMs);
            rows = d->isTotalsWindow() ? 1 : int(w.result().data.rows.size());
            sql = statement(w.criteria());
        }
        // The totals windows' limit is the engine's Sum over the same rows.
        QString limitSql = sql;
        if (d->isTotalsWindow()) {
            const QStringList names = db.select("Select * From (" + sql + ") Limit 0").columnNames();
            QStringList sums;
            for (const QString& n : names)
                sums << "Sum(" + n + ")";
            limitSql = "Select " + sums.join(',') + " From (" + sql + ")";
        }
        const double window = median(filled);
        const EngineTime engine = engineMs(dir, limitSql, 5);
        const double shell = shellMs(dir, limitSql, 5);
        const double windowCpu = median(cpu);
        std::printf("%-18s %-24s %8.1f %9.1f %9.1f %6.2f %8.1f %8.1f %6.2f %10.1f %9d %9.1f  %s\n", c.window, c.what,
                    median(first), window, engine.wallMs, engine.wallMs > 0 ? window / engine.wallMs : 0.0, windowCpu,
                    engine.cpuMs, engine.cpuMs > 0 ? windowCpu / engine.cpuMs : 0.0, shell, rows,
                    *std::max_element(waits.begin(), waits.end()), qPrintable(plan(db, sql)));
    }
    std::printf("limits: window within 1.3x the engine (totals: 1.2x the engine's Sum), in wall time on a quiet machine, "
                "in processor time (cpu) on a busy one; first rows within 150 ms; input ms: the longest the window "
                "took no input (its first slice included)\n\n");

    // Memory per row of long results: the grid's rows, then the list report
    // made from them, beside the same rows as a QStringList per row (the
    // grid) and a second QStringList per row sharing its texts (the report).
    const QList<Case> long_ = {
        {"one month", "TFmMonthSearch", {{"month", "2024 05"}}},
        {"a year", "TFmDateSearch", {{"date", "2024-01-01..2024-12-31"}}},
    };
    std::printf("%-16s %-10s %9s %12s %14s %15s %17s\n", "window", "query", "rows", "grid B/row",
                "report B/row", "as lists B/row", "report as lists");
    for (const Case& c : long_) {
        if (!only.isEmpty() && only != c.window)
            continue;
        const QueryDescription* d = findDescription(c.window);
        malloc_trim(0);
        const double before = heapBytes();
        QueryWindow w(*d, ctx);
        for (const auto& [key, value] : c.criteria)
            set(w, key, value);
        clickAndFill(w);
        const double rows = std::max<qsizetype>(1, w.result().data.rows.size());
        const double grid = heapBytes();
        const Report report = makeReport(w.criteria(), w.result(), {}, {}, QDate::currentDate());
        const double withReport = heapBytes();
        double listGrid = 0, listReport = 0;
        {
            const double start = heapBytes();
            const QList<QStringList> lists = w.result().data.rows;
            listGrid = heapBytes() - start;
            QList<int> source;
            for (const ReportColumn& col : report.columns)
                source << w.result().data.fieldIndex(col.field);
            QList<QStringList> reportLists;
            reportLists.reserve(lists.size());
            const double beforeReport = heapBytes();
            for (const QStringList& row : lists) {
                QStringList cells;
                cells.reserve(source.size());
                for (int s : source)
                    cells << (s >= 0 ? row.value(s) : QString());
                reportLists << cells;
            }
            listReport = heapBytes() - beforeReport + double(reportLists.capacity()) * sizeof(QStringList);
        }
        std::printf("%-16s %-10s %9.0f %12.0f %14.0f %15.0f %17.0f\n", c.window, c.what, rows, (grid - before) / rows,
                    (withReport - grid) / rows, listGrid / rows, listReport / rows);
    }
    std::printf("limit: grid and report together at most a third of the lists together\n");

    // The purchase search by a part of the name against its limit: a whole
    // name, a part of three characters or more (the trigram index), and
    // parts of one and two characters (a scan of the distinct names).
    const QueryDescription* purchases = findDescription("TFmUserBuy");
    std::printf("\n%-34s %10s %10s %9s\n", "purchases by name", "window ms", "limit ms", "rows");
    for (const QString name : {"用户4242", "户424", "4242", "王五", "王"}) {
        std::vector<double> times;
        int rows = 0;
        for (int run = 0; run < 5; ++run) {
            QueryWindow w(*purchases, ctx);
            set(w, "name", name);
            QElapsedTimer t;
            t.start();
            w.findChild<QPushButton*>("queryButton")->click();
            times.push_back(t.nsecsElapsed() / 1e6);
            rows = int(w.result().data.rows.size());
        }
        std::printf("%-34s %10.1f %10.1f %9d\n", qPrintable("“" + name + "”"), median(times), 30.0, rows);
    }
    return 0;
}
