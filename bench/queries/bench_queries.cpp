// ombx-bench-queries DIR
//
// Times every query and report window on a big office database (the store
// benchmark's: ombx-bench-store 100000 2000000 DIR) as the operator meets
// it: from "查询" (or "统计") to a filled grid, through the window itself,
// for the typical queries (one customer, one day, one month, one operator's
// month, a date range, a name search). Prints the median of five runs, the
// same statement's median in the sqlite3 shell on the same files (so that
// figures taken on a busy machine still compare), the rows found and the
// plan of each statement. The database is first brought up to the
// program's schema (the indexes the screens need).
#include "appcontext.h"
#include "database.h"
#include "descriptions.h"
#include "printing.h"
#include "prompter.h"
#include "query.h"
#include "querygridmodel.h"
#include "querywindow.h"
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

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ombx;
using namespace ombx::queries;

namespace {

struct Case {
    const char* what;
    const char* window;
    QList<QPair<QString, QString>> criteria;   // key, value as the tests set them
};

void set(QueryWindow& w, const QString& key, const QString& value)
{
    if (auto* e = w.findChild<QLineEdit*>(key + "Edit"))
        e->setText(value);
    if (auto* l = w.findChild<QComboBox*>(key + "List"))
        l->setEditText(value);
    if (auto* check = w.findChild<QCheckBox*>(key + "Check"))
        check->setChecked(true);
    const QStringList days = value.split(QStringLiteral(".."));
    if (auto* from = w.findChild<QDateEdit*>(key + "From")) {
        from->setDate(QDate::fromString(days.first(), Qt::ISODate));
        if (auto* to = w.findChild<QDateEdit*>(key + "To"))
            to->setDate(QDate::fromString(days.last(), Qt::ISODate));
    }
    if (auto* c = w.findChild<QCalendarWidget*>(key + "Calendar"))
        c->setSelectedDate(QDate::fromString(value, Qt::ISODate));
    if (auto* y = w.findChild<QComboBox*>(key + "Year")) {
        y->setEditText(value.section(' ', 0, 0));
        w.findChild<QComboBox*>(key + "Month")->setEditText(value.section(' ', 1, 1));
    }
}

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
    std::printf("%-18s %-24s %10s %10s %6s %9s  %s\n", "window", "query", "window ms", "sqlite3 ms", "ratio",
                "rows", "plan");
    for (const Case& c : cases) {
        const QueryDescription* d = findDescription(c.window);
        std::vector<double> times;
        int rows = 0;
        QString sql;
        for (int run = 0; run < 5; ++run) {
            QueryWindow w(*d, ctx);
            for (const auto& [key, value] : c.criteria)
                set(w, key, value);
            QPushButton* query = w.findChild<QPushButton*>("queryButton");
            QElapsedTimer t;
            t.start();
            query->click();
            times.push_back(t.nsecsElapsed() / 1e6);
            rows = d->isTotalsWindow() ? 1 : int(w.result().data.rows.size());
            sql = statement(w.criteria());
        }
        const double window = median(times);
        const double shell = shellMs(dir, sql, 5);
        std::printf("%-18s %-24s %10.1f %10.1f %6.2f %9d  %s\n", c.window, c.what, window, shell,
                    shell > 0 ? window / shell : 0.0, rows, qPrintable(plan(db, sql)));
    }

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
