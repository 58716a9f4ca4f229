// ombx-bench-pgqueries DIR [CUSTOMERS [PURCHASES]]
//
// The query windows and a sale's database part on a PostgreSQL office: DIR
// holds the OMBX256.ini that names the database. An empty database is
// installed and filled first, on the server (CUSTOMERS customers, 2000 by
// default, and PURCHASES purchases, 200000 by default, spread over three
// years in time order, as the SQLite benchmarks' office); a filled one is
// measured as it is. Each window's query is timed from "查询" (or "统计") to
// the filled grid, beside the same statement (as sent to the server) run in
// psql with its output thrown away, and the limit of 1.5 times psql; "reader
// ms" is the store's part of the window's time (RowReader reading every row
// into its table). Then a
// sale's database part, the program's own way (the intent committed, then
// turned into the sale's rows), beside its limit of 10 ms. Medians of five
// runs (the sale: of 41).
#include "appcontext.h"
#include "cardop.h"
#include "database.h"
#include "databasesettings.h"
#include "descriptions.h"
#include "dialect.h"
#include "printing.h"
#include "prompter.h"
#include "query.h"
#include "querywindow.h"
#include "windowcases.h"
#include "rowreader.h"
#include "sale.h"
#include "schema.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace ombx;
using namespace ombx::queries;

namespace {

using benchcases::Case;
using benchcases::set;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// "查询" until the grid holds the whole result, the event loop turning as
// the program turns it.
double clickAndFill(QueryWindow& w)
{
    QElapsedTimer t;
    t.start();
    w.findChild<QPushButton*>("queryButton")->click();
    if (w.isFilling()) {
        QEventLoop loop;
        QObject::connect(&w, &QueryWindow::filled, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return t.nsecsElapsed() / 1e6;
}

QString psqlProgram()
{
    const QString own = QStringLiteral("/usr/lib/postgresql/15/bin/psql");
    return QFileInfo::exists(own) ? own : QStandardPaths::findExecutable(QStringLiteral("psql"));
}

// psql reaching the office's database as the program does: libpq's
// environment from the settings.
QProcessEnvironment psqlEnvironment(const DatabaseSettings& s)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto put = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            env.insert(QString::fromLatin1(name), value);
    };
    put("PGSERVICE", s.service);
    put("PGHOST", s.host);
    put("PGPORT", s.port > 0 ? QString::number(s.port) : QString());
    put("PGDATABASE", s.name);
    put("PGUSER", s.user);
    return env;
}

// Runs a script in psql; its standard output.
QString psql(const DatabaseSettings& s, const QString& script)
{
    QProcess p;
    p.setProcessEnvironment(psqlEnvironment(s));
    p.start(psqlProgram(), {"-X", "-q", "-v", "ON_ERROR_STOP=1"});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "psql: %s\n", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The statement's median time in psql ("\timing"), its rows thrown away.
// The store's reader over the statement, every row read into its table.
double readerMs(Database& db, const QString& sql, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        RowReader reader(db, sql);
        TextTable table(int(reader.columns().size()));
        reader.read(table);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

double psqlMs(const DatabaseSettings& s, const QString& sql, int runs)
{
    QString script = "SET DateStyle = 'ISO, YMD';\n" + dialect::searchPath() + ";\n\\o /dev/null\n\\timing on\n";
    for (int i = 0; i < runs; ++i)
        script += sql + ";\n";
    static const QRegularExpression re(R"(Time: ([\d.]+) ms)");
    std::vector<double> times;
    for (auto it = re.globalMatch(psql(s, script)); it.hasNext();)
        times.push_back(it.next().captured(1).toDouble());
    return median(times);
}

// The office the SQLite benchmarks generate, made on the server. psql's
// session writes no journal entries, as a generator should not.
void generate(const DatabaseSettings& s, int customers, int purchases)
{
    const QString c = QString::number(customers), p = QString::number(purchases);
    const QString perCustomer = QString::number(std::max(1, purchases / customers));
    psql(s, "BEGIN;\n"
            "INSERT INTO PriceType (Price_id, Price_type, Base_P) VALUES (1, '居民生活', 0.535);\n"
            "INSERT INTO Usr (Usr_id, Usr_Name, Phone, Addr, BT, MtrNo, Mtr_id, Rat_id, Price_id, Card_T, Buy_T, Remain, "
            "Alam_1, Alam_2, Dat, Optr) SELECT i, '用户' || i, '1380000' || lpad(i::text, 4, '0'), '幸福路' || i || '号', "
            "'1:1', (900000 + i)::text, 1, 1, 1, " + perCustomer + ", " + perCustomer + ", 0, 20, 10, "
            "'2023-01-01 08:00:00', 'admin' FROM generate_series(1, " + c + ") i;\n"
            "SELECT setseed(0.42);\n"
            "INSERT INTO UsrBuy (Usr_id, Usr_Name, Buy_q, Card_T, Buy_T, Price, PMoney, Pay, Remain, Invoice, Dat_Buy, Optr, "
            "Addr, PrintNo) SELECT u, '用户' || u, q, k / " + c + " + 1, k / " + c + " + 1, 0.535, q * 0.535, q * 0.535, 0, "
            "to_char(w, 'YYYYMMDD') || lpad((k % 10000)::text, 4, '0'), w, 'admin', '幸福路' || u || '号', 1 "
            "FROM (SELECT k, 1 + floor(random() * " + c + ")::bigint AS u, 10 + floor(random() * 300)::bigint AS q, "
            "timestamp '2023-01-01 00:00:00' + (94608000::bigint * k / " + p + ") * interval '1 second' AS w "
            "FROM generate_series(0, " + p + " - 1) k) g;\n"
            "COMMIT;\nANALYZE;\n");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ombx-bench-pgqueries DIR [CUSTOMERS [PURCHASES]] (DIR/OMBX256.ini names the database)\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int customers = argc > 2 ? std::max(1, atoi(argv[2])) : 2000;
    const int purchases = argc > 3 ? std::max(1, atoi(argv[3])) : 200000;
    const DatabaseSettings settings = DatabaseSettings::load(dir);
    if (!settings.isPostgres()) {
        std::fprintf(stderr, "%s/OMBX256.ini names no PostgreSQL database\n", argv[1]);
        return 2;
    }
    {
        Database empty(settings, QString(), Database::Open::Empty);
        if (empty.select("SELECT to_regclass('adm') IS NULL").text(0, 0) == "true") {
            empty.close();
            QElapsedTimer t;
            t.start();
            installDatabase(settings, QStringLiteral("admin"), QStringLiteral("admin"), {});
            generate(settings, customers, purchases);
            std::printf("installed and generated %d customers, %d purchases in %.1f s\n", customers, purchases,
                        t.elapsed() / 1000.0);
        }
    }
    Database db(settings, dir);
    std::printf("office: %s customers, %s purchases\n",
                qPrintable(db.select("select count(*) from Usr").text(0, 0)),
                qPrintable(db.select("select count(*) from UsrBuy").text(0, 0)));
    RecordingPrompter prompter;
    RecordingPrinting printing;
    AppContext ctx;
    ctx.db = &db;
    ctx.prompter = &prompter;
    ctx.printing = &printing;

    const QList<Case> cases = {
        {"one customer", "TFmUserSearch", {{"number", "1242"}}},
        {"name search", "TFmUserSearch", {{"name", "用户1242"}}},
        {"one customer", "TFmUserBuy", {{"number", "1242"}}},
        {"name search", "TFmUserBuy", {{"name", "用户1242"}}},
        {"one day", "TFmdetail", {{"date", "2024-05-15..2024-05-15"}}},
        {"one operator's month", "TFmdetail", {{"date", "2024-05-01..2024-05-31"}, {"operator", "admin"}}},
        {"one day", "TFmDay", {{"day", "2024-05-15"}}},
        {"one month", "TFmMonthSearch", {{"month", "2024 05"}}},
        {"one week", "TFmDateSearch", {{"date", "2024-05-01..2024-05-07"}}},
        {"a year", "TFmDateSearch", {{"date", "2024-01-01..2024-12-31"}}},
        {"one unit's day", "TFmOrganizeday", {{"day", "2024-05-15"}, {"unit", "幸福路12"}}},
        {"one unit's month", "TFmOrganize", {{"month", "2024 05"}, {"unit", "幸福路12"}}},
        {"one day", "TFmDayTotal", {{"day", "2024-05-15"}}},
        {"one month", "TFmMonthTotal", {{"month", "2024 05"}}},
    };
    std::printf("%-16s %-22s %10s %10s %10s %10s %6s %9s\n", "window", "query", "window ms", "reader ms", "psql ms",
                "limit ms", "ok", "rows");
    for (const Case& c : cases) {
        const QueryDescription* d = findDescription(c.window);
        std::vector<double> times;
        int rows = 0;
        QString sql;
        for (int run = 0; run < 5; ++run) {
            QueryWindow w(*d, ctx);
            for (const auto& [key, value] : c.criteria)
                set(w, key, value);
            times.push_back(clickAndFill(w));
            rows = d->isTotalsWindow() ? 1 : int(w.result().data.rows.size());
            sql = statement(w.criteria(), true);
        }
        // The totals windows' limit is the server's sum over the same rows.
        if (d->isTotalsWindow()) {
            const QStringList names = db.select("Select * From (" + sql + ") Limit 0").columnNames();
            QStringList sums;
            for (const QString& n : names)
                sums << "Sum(" + n + ")";
            sql = "Select " + sums.join(',') + " From (" + sql + ")";
        }
        const double window = median(times);
        const double reader = d->isTotalsWindow() ? 0 : readerMs(db, sql, 5);
        const double limit = 1.5 * psqlMs(settings, dialect::toPostgres(sql), 5);
        std::printf("%-16s %-22s %10.1f %10.1f %10.1f %10.1f %6s %9d\n", c.window, c.what, window, reader, limit / 1.5,
                    limit, window <= limit ? "yes" : "NO", rows);
    }

    // A sale's database part, the program's own way, as the SQLite store
    // benchmark makes it.
    const auto sell = [&](int i) {
        sale::Record r;
        r.user = 1 + (i * 104729) % customers;
        r.name = QStringLiteral("x");
        r.address = QStringLiteral("addr");
        r.quantity = 100;
        r.unitPrice = 0.535;
        r.feeText = r.paidText = QStringLiteral("53.50");
        r.newBalance = QStringLiteral("0.25");
        r.account = QStringLiteral("admin");
        r.when = QDateTime::currentDateTime();
        cardop::Shows card;
        card.type = 1;
        card.user = r.user;
        card.bureau = 1;
        const cardop::Plan plan = sale::plan(r, card);
        cardop::recordIntent(db, plan, cardop::commitIntent(db, plan));
    };
    std::vector<double> sales;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer t;
        t.start();
        sell(1000 + i);
        sales.push_back(t.nsecsElapsed() / 1e6);
    }
    const double sale = median(sales);
    std::printf("\n%-40s %10.2f ms   limit 10 ms   %s\n", "sale's database part", sale, sale <= 10 ? "yes" : "NO");
    return 0;
}
