// The sales overview: its figures against the day and month reports on a
// small office, its periods, its window (bars open their queries, keyboard),
// its printed page and export.
#include "appcontext.h"
#include "descriptions.h"
#include "keyboardcheck.h"
#include "overview.h"
#include "overviewprint.h"
#include "overviewwindow.h"
#include "pgcluster.h"
#include "printing.h"
#include "prompter.h"
#include "query.h"
#include "querywindow.h"
#include "renderer.h"
#include "schema.h"
#include "testsupport.h"
#include "trialoffice.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCalendarWidget>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

// Lets googletest print a QString that fails a comparison as its text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace ombx::overview {
namespace {

// The figure a report gives for its rows: the rows it lists and the
// "合计" of its kWh and money columns.
Figure listTotals(Database& db, const QString& window, const std::function<void(queries::Criteria&)>& set)
{
    // findDescription's result is dereferenced unchecked, so window must name a known description.
    // The count is the rows listed. kWh and money are taken, by column index, from the totals row
    // where the grid has Buy_q and PMoney columns, matched without regard to case, and stay at
    // Figure's defaults otherwise.
    const queries::QueryDescription& d = *queries::findDescription(window);
    queries::Criteria c(d);
    set(c);
    const queries::Result r = queries::run(db, c);
    Figure f;
    f.count = r.data.rows.size();
    if (const auto totals = queries::totalsRow(d, r.data)) {
        for (int i = 0; i < d.grid.size(); ++i) {
            if (d.grid[i].field.compare(QLatin1String("Buy_q"), Qt::CaseInsensitive) == 0)
                f.kwh = totals->value(i);
            if (d.grid[i].field.compare(QLatin1String("PMoney"), Qt::CaseInsensitive) == 0)
                f.money = totals->value(i);
        }
    }
    return f;
}

void expectFigure(const Figure& got, const Figure& want, const QString& what)
{
    // The trace label names the day, account or period of any comparison that fails. The literal
    // figures below give kWh and money as decimal text such as "52.795", so a sum must come out
    // with exactly those digits.
    SCOPED_TRACE(what.toStdString());
    EXPECT_EQ(got.count, want.count);
    EXPECT_EQ(got.kwh, want.kwh);
    EXPECT_EQ(got.money, want.money);
}

// A small office: two price and meter types, three customers and one closed
// account, purchases by two operators in April to June 2024 and a year
// earlier, with amounts whose floating-point sum is not their decimal sum.
struct OverviewFixture : ::testing::Test {
    TestProgramDir program;
    RecordingPrompter prompter;
    RecordingPrinting printing;
    AppContext ctx;
    // db binds to program's database; program is declared first, so it exists when db is
    // initialised.
    Database& db = program.db();

    // Every purchase gets the next Buy_T from m_buyT, 1 for the first, and pays exactly its money
    // at a price of 0.5 on card type 1. The customer's name is derived from the number, 户1 for 1.
    void sale(int user, int kwh, const QString& money, const QString& when, const QString& optr, const QString& memo = {})
    {
        db.append(QStringLiteral("UsrBuy"), {{"Usr_id", QString::number(user)}, {"Usr_Name", QStringLiteral("户%1").arg(user)},
                                             {"Buy_q", QString::number(kwh)},    {"Card_T", "1"},
                                             {"Buy_T", QString::number(++m_buyT)}, {"Price", "0.5"},
                                             {"PMoney", money},                   {"Pay", money},
                                             {"Dat_Buy", when},                    {"Optr", optr},
                                             {"Memo", memo},                       {"Addr", QStringLiteral("一村")}});
    }

    void customer(int user, int price, int meter, const QString& opened)
    {
        db.append(QStringLiteral("Usr"), {{"Usr_id", QString::number(user)}, {"Usr_Name", QStringLiteral("户%1").arg(user)},
                                          {"Price_id", QString::number(price)}, {"Mtr_id", QString::number(meter)},
                                          {"Dat", opened}, {"Optr", "op1"}});
    }

    void SetUp() override
    {
        // The two operators are written straight into adm with class 1; their password is never
        // used here.
        db.exec("Insert into adm (ID,Pwd,Name,Class) values ('op1','x','甲',1)");
        db.exec("Insert into adm (ID,Pwd,Name,Class) values ('op2','x','乙',1)");
        db.append("PriceType", {{"Price_type", "居民"}, {"Base_P", "0.5"}});
        db.append("PriceType", {{"Price_type", "商业"}, {"Base_P", "0.8"}});
        db.append("MtrType", {{"Type_id", "1"}, {"Mtr_Type", "单相"}, {"Mtr_spec", "5(20)A"}});
        db.append("MtrType", {{"Type_id", "2"}, {"Mtr_Type", "三相"}, {"Mtr_spec", "1.5(6)A"}});
        // Customer 1 was opened before the ranges tested, customers 2 and 3 in May. Customer 9 has
        // no Usr row, only the DelUsr row below, which is why reports of current customers leave
        // out his purchase.
        customer(1, 1, 1, "2023-01-05 09:00:00");
        customer(2, 2, 2, "2024-05-03 10:00:00");
        customer(3, 1, 2, "2024-05-20 10:00:00");
        // Customer 9 was opened in April and closed in May; his purchases stay.
        db.append("DelUsr", {{"Usr_id", "9"}, {"B_Date", "2024-04-02 08:00:00"}, {"E_Date", "2024-05-10 08:00:00"}});

        // Worked sums: May's rows are the seven from 14 to 31 May, 10+10+10+25+0+30+50 = 135 kWh
        // and 0.1+0.1+0.1+12.345+0+15.05+25.1 = 52.795. op1 has five of them, 100 kWh and 40.35;
        // op2 has two, 35 kWh and 12.445. April has only customer 9's 40 kWh for 20.2.
        sale(1, 100, "0.1", "2023-05-14 09:00:00", "op1");              // a year earlier
        sale(9, 40, "20.2", "2024-04-30 23:59:59", "op2");              // closed since
        sale(1, 10, "0.1", "2024-05-14 08:00:00", "op1");
        sale(1, 10, "0.1", "2024-05-14 09:00:00", "op1");
        sale(2, 10, "0.1", "2024-05-14 10:00:00", "op2");
        sale(2, 25, "12.345", "2024-05-15 11:00:00", "op2");
        sale(3, 0, "0", "2024-05-20 12:00:00", "op1", QStringLiteral("补卡"));
        sale(3, 30, "15.05", "2024-05-20 13:00:00", "op1", QStringLiteral("换表 旧表坏"));
        sale(1, 50, "25.1", "2024-05-31 23:59:59", "op1");
        sale(2, 60, "30", "2024-06-01 00:00:00", "op2");                // midnight: June's
        // The AddCard, WasteNum and CardOp rows are all dated in May 2024, inside the counting
        // range used below.
        db.append("AddCard", {{"Usr_id", "3"}, {"Dat", "2024-05-20 12:00:00"}});
        db.append("WasteNum", {{"UsrId", "2"}, {"ENum", "5"}, {"Dat", "2024-05-21 12:00:00"}});
        db.append("CardOp", {{"Kind", "sale"}, {"Usr_id", "1"}, {"State", "写卡中"}, {"Dat", "2024-05-31 10:00:00"}});

        // The window tests run as admin, class 0, against this fixture's database, prompter and
        // printing.
        ctx.programDir = program.path();
        ctx.db = &db;
        ctx.prompter = &prompter;
        ctx.printing = &printing;
        ctx.account = QStringLiteral("admin");
        ctx.loginClass = 0;
    }

    int m_buyT = 0;
};

TEST_F(OverviewFixture, FiguresAreTheReportsSums)
{
    // May gives 31 day bars; each must equal the day report run with that single day as both
    // bounds.
    const Overview o = compute(db, Period::month(2024, 5), {"admin", 0});
    ASSERT_EQ(o.days.size(), 31);
    for (const Bar& b : o.days) {
        const Figure report = listTotals(db, "TFmDay", [&](queries::Criteria& c) { c["day"].from = c["day"].to = b.from; });
        expectFigure(b.now, report, b.from.toString(Qt::ISODate));
    }
    // Each purchase is in one day and one month: a sale at midnight on the
    // first belongs to the new month, as the day report has it.
    expectFigure(o.total, {7, "135", "52.795"}, "May");
    // The twelve month bars end with May 2024, so index 10 is April, whose one sale is customer
    // 9's.
    ASSERT_EQ(o.months.size(), 12);
    EXPECT_EQ(o.months.last().from, QDate(2024, 5, 1));
    expectFigure(o.months.last().now, o.total, "month bar");
    expectFigure(o.months[10].now, {1, "40", "20.2"}, "April");
    // The month total adds the same rows, and so does the month report where
    // no closed account bought (it lists current customers' purchases).
    queries::Criteria month(*queries::findDescription("TFmMonthTotal"));
    // Year and month are set as text, the month with two digits; the month total for April still
    // has customer 9's 40 kWh and 20.2.
    month["month"].year = "2024";
    month["month"].month = "04";
    EXPECT_EQ(queries::runTotals(db, month), (QStringList{"40", "20.2"}));
    // June's only sale is the midnight one of 1 June.
    const Overview june = compute(db, Period::month(2024, 6), {"admin", 0});
    expectFigure(june.total, {1, "60", "30"}, "June");

    // Per operator, the day and the month: the day report for that operator.
    const Overview day = compute(db, Period::day(QDate(2024, 5, 14)), {"admin", 0});
    // On 14 May op1 sold twice and op2 once, and the lines come op1 first, as the indexes below
    // rely on.
    ASSERT_EQ(day.operators.size(), 2);
    for (const OperatorLine& l : day.operators) {
        const Figure report = listTotals(db, "TFmDay", [&](queries::Criteria& c) {
            c["day"].from = c["day"].to = QDate(2024, 5, 14);
            c["operator"].text = l.account;
        });
        expectFigure(l.day, report, l.account);
    }
    expectFigure(day.operators[0].month, {5, "100", "40.35"}, "op1's May");
    expectFigure(day.operators[1].month, {2, "35", "12.445"}, "op2's May");
    // The operator's month is the month report's for him where no closed account bought.
    const Figure op1Month = listTotals(db, "TFmMonthSearch", [](queries::Criteria& c) {
        // op1 sold nothing to customer 9, so his May in the month report is the overview's 5 rows,
        // 100 kWh and 40.35.
        c["month"].year = "2024";
        c["month"].month = "05";
        c["operator"].text = "op1";
    });
    expectFigure(op1Month, day.operators[0].month, "op1's month report");
}

TEST_F(OverviewFixture, SharesCountsAndWhoSeesWhichOperators)
{
    const Overview o = compute(db, Period::range(QDate(2024, 4, 1), QDate(2024, 5, 31)), {"admin", 0});
    // Over April and May, 居民 (price 1) covers customers 1 and 3: five rows, 100 kWh, 40.35. 商业
    // covers customer 2. Customer 9's April purchase forms a third share of its own, named 已销户,
    // after the price types.
    ASSERT_EQ(o.byPrice.size(), 3);
    expectFigure(o.byPrice[0].figure, {5, "100", "40.35"}, o.byPrice[0].name);
    EXPECT_EQ(o.byPrice[0].name, QStringLiteral("居民"));
    EXPECT_EQ(o.byPrice[1].name, QStringLiteral("商业"));
    EXPECT_EQ(o.byPrice[2].name, QStringLiteral("已销户"));
    expectFigure(o.byPrice[2].figure, {1, "40", "20.2"}, "closed");
    QStringList meters;
    for (const Share& s : o.byMeter)
        meters << s.name;
    // Meter shares are named by type and specification joined with a bar, in MtrType order, with
    // the closed share again last.
    EXPECT_EQ(meters, (QStringList{"单相|5(20)A", "三相|1.5(6)A", "已销户"}));

    const Counts c = o.counts; // over the range
    // customers counts the three Usr rows, customer 1 included, though he was opened in 2023 and
    // is outside the openings.
    EXPECT_EQ(c.customers, 3);
    EXPECT_EQ(c.opened, 3);   // two current, one closed since
    EXPECT_EQ(c.closed, 1);
    EXPECT_EQ(c.reissues, 1);
    EXPECT_EQ(c.meterChanges, 1);
    EXPECT_EQ(c.refunds, 1);
    EXPECT_EQ(c.openIntents, 1);

    // An operator sees the office's figures and only his own line, even on
    // a day he sold nothing.
    const Overview mine = compute(db, Period::day(QDate(2024, 6, 1)), {"op1", 1});
    // Only op2 sold on 1 June, yet op1's line is there with an empty figure, while the total is
    // the whole office's.
    ASSERT_EQ(mine.operators.size(), 1);
    EXPECT_EQ(mine.operators[0].account, QStringLiteral("op1"));
    expectFigure(mine.operators[0].day, {}, "op1 on June 1");
    expectFigure(mine.total, {1, "60", "30"}, "the office's day");
    // op9 has no adm row and no sales, and still gets his one line.
    const Overview nobody = compute(db, Period::day(QDate(2024, 6, 2)), {"op9", 1});
    ASSERT_EQ(nobody.operators.size(), 1);
    EXPECT_EQ(nobody.operators[0].account, QStringLiteral("op9"));
}

TEST(OverviewPeriod, BarsAndBounds)
{
    // For a single day the bars run back from it, the month bars from April 2023 to March 2024,
    // and the counts cover the day's whole month, 1 to 31 March.
    const Period day = Period::day(QDate(2024, 3, 10));
    EXPECT_EQ(day.barDays().size(), kBarDays);
    EXPECT_EQ(day.barDays().first(), QDate(2024, 2, 10));
    EXPECT_EQ(day.barMonths().first(), QDate(2023, 4, 1));
    EXPECT_EQ(day.barMonths().last(), QDate(2024, 3, 1));
    EXPECT_EQ(day.countFrom(), QDate(2024, 3, 1));
    EXPECT_EQ(day.countTo(), QDate(2024, 3, 31));
    const Period feb = Period::month(2024, 2);
    // 2024 is a leap year, so February has 29 day bars; the caption pads the month to two digits.
    EXPECT_EQ(feb.barDays().size(), 29);
    EXPECT_EQ(feb.caption(), QStringLiteral("2024年02月"));

    // addDays(kMostRangeDays - 1) gives a range of exactly kMostRangeDays days, counting both
    // ends, which is allowed. One day more, an end before its start, or month 13 each give a
    // non-empty problem().
    const struct {
        Period p;
        bool fine;
    } cases[] = {
        {Period::range(QDate(2024, 1, 1), QDate(2024, 1, 1)), true},
        {Period::range(QDate(2024, 1, 1), QDate(2024, 1, 1).addDays(kMostRangeDays - 1)), true},
        {Period::range(QDate(2024, 1, 1), QDate(2024, 1, 1).addDays(kMostRangeDays)), false},
        {Period::range(QDate(2024, 1, 2), QDate(2024, 1, 1)), false},
        {Period::month(2024, 13), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.p.problem().isEmpty(), c.fine) << c.p.from.toString(Qt::ISODate).toStdString();
}

TEST_F(OverviewFixture, YearEarlierLineOnlyWhereThereWasADay)
{
    // 29 February has no same day a year earlier; 14 May had a sale then.
    const Overview o = compute(db, Period::range(QDate(2024, 2, 28), QDate(2024, 5, 14)), {"admin", 0});
    // The one 2023 sale, on 14 May, makes year-earlier data present. 29 February 2024 has no same
    // day in 2023, so its bar alone has no year-earlier value, and only 14 May's counts one
    // purchase.
    EXPECT_TRUE(o.yearEarlierData);
    for (const Bar& b : o.days) {
        EXPECT_EQ(b.hasYearEarlier, b.from != QDate(2024, 2, 29)) << b.from.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(b.yearEarlier.count, b.from == QDate(2024, 5, 14) ? 1 : 0);
    }
    // April 2023 had no sale, so April 2024 has no year-earlier data.
    EXPECT_FALSE(compute(db, Period::month(2024, 4), {"admin", 0}).yearEarlierData);
}

// Runs the window's steps to the end, as its event loop would.
void fill(OverviewWindow& w)
{
    // The window fills itself in steps on the event loop; up to 200 rounds of processEvents are
    // allowed before filled() must be true.
    for (int i = 0; i < 200 && !w.filled(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(w.filled());
}

TEST_F(OverviewFixture, BarsOpenTheirQueriesByMouseAndKeyboard)
{
    OverviewWindow w(ctx);
    w.setPeriod(Period::month(2024, 5));
    fill(w);
    // The total repeats May's worked sums: 7 purchases, 135 kWh, 52.795.
    EXPECT_EQ(w.findChild<QLabel*>("totalLabel")->text(), QStringLiteral("本期（2024年05月）：7笔，电量135kWh，金额52.795元"));
    EXPECT_EQ(w.findChild<QLabel*>("count7")->text(), QStringLiteral("1 待处理！"));
    // Both operators sold in May, so there is one grid row for each.
    EXPECT_EQ(w.findChild<QTableWidget*>("operatorGrid")->rowCount(), 2);

    QStringList opened;
    // showQuery is replaced so that each query a bar opens is recorded instead of shown, as its
    // object name, its day or year-month, and its row count.
    w.showQuery = [&](queries::QueryWindow& q) {
        const queries::Criteria c = q.criteria();
        opened << q.objectName() + ' '
                      + (q.objectName() == "TFmDay" ? c.value("day").from.toString(Qt::ISODate)
                                                    : c.year("month") + '-' + c.month("month"))
                      + ' ' + QString::number(q.result().data.rows.size());
    };
    keys::showActive(w);
    auto* days = w.findChild<BarChartView*>("dayChart");
    auto* months = w.findChild<BarChartView*>("monthChart");
    // A click on the bar of 14 May.
    auto* series = qobject_cast<QBarSeries*>(days->chart()->series().first());
    ASSERT_NE(series, nullptr);
    // Day bars start at 1 May, so index 13 is 14 May, whose day report lists its three purchases.
    emit series->clicked(13, series->barSets().first());
    // The keyboard: the month chart starts at its last bar; Left, Enter.
    months->setFocus();
    // Left moves from May to April, and Return opens the month search for 2024-04. It finds no
    // rows because April's buyer has no Usr row, while the detail label still shows the overview's
    // April figures.
    QTest::keyClick(months, Qt::Key_Left);
    QTest::keyClick(months, Qt::Key_Return);
    EXPECT_EQ(opened, (QStringList{"TFmDay 2024-05-14 3", "TFmMonthSearch 2024-04 0"}));
    EXPECT_EQ(w.findChild<QLabel*>("detailLabel")->text(), QStringLiteral("2024年04月：1笔，电量40kWh，金额20.2元"));
    // The month report lists current customers' purchases only: April's buyer has closed since.
    EXPECT_EQ(prompter.last(), QStringLiteral("当前月没有售电信息！"));
}

TEST_F(OverviewFixture, KeyboardFirst)
{
    OverviewWindow w(ctx);
    w.setPeriod(Period::month(2024, 5));
    fill(w);
    // Checks from kindList that the window works from the keyboard, and saves a screenshot under
    // the given name.
    keys::expectKeyboardFirst(w, "kindList", "sales-overview.png");
    // Tab reaches the period's fields and both bar charts; Enter in a
    // period field looks at the period at once and prints nothing.
    OverviewWindow again(ctx);
    keys::showActive(again);
    auto* day = again.findChild<QDateEdit*>("dayDate");
    day->setFocus();
    day->setDate(QDate(2024, 5, 14));
    QTest::keyClick(day, Qt::Key_Return);
    // No preview was counted, so Return did not reach printButton; the period now ends on the date
    // typed.
    EXPECT_EQ(printing.previews, 0);
    EXPECT_EQ(again.overview().period.to, QDate(2024, 5, 14));
    again.findChild<QComboBox*>("kindList")->setFocus();
    // The chain is read from kindList, where focus was put just before.
    const QList<QWidget*> chain = keys::tabChain(again);
    QStringList names;
    for (QWidget* c : chain)
        names << c->objectName();
    EXPECT_EQ(names, (QStringList{"kindList", "dayDate", "measureList", "dayChart", "monthChart", "printButton",
                                  "exportButton", "exitButton"}));
}

// The PDF's text, through poppler's pdftotext.
QString pdfText(const QString& path)
{
    QProcess p;
    // -layout keeps the text in its columns, and - sends it to standard output. If the tool is
    // missing or takes over 30 seconds, the text is empty or partial and the checks below fail.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(OverviewFixture, PrintsOnePageAndExportsItsNumbers)
{
    OverviewWindow w(ctx);
    w.setPeriod(Period::month(2024, 5));
    fill(w);
    // onPrint hands its report to the recording printing as one preview; writePdf then renders
    // that report to a file for pdftotext.
    w.onPrint();
    ASSERT_TRUE(printing.last.has_value());
    EXPECT_EQ(printing.previews, 1);
    const QString pdf = program.filePath("overview.pdf");
    ASSERT_TRUE(writePdf(*printing.last, pdf));
    // The whole overview must fit on one page.
    EXPECT_EQ(PagedReport(*printing.last).pageCount(), 1);
    const QString text = pdfText(pdf);
    for (const char* want : {"售电概览", "2024年05月", "金额52.795元", "电价类型占比", "居民", "未完成的写卡操作", "op2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want;

    const QString xls = program.filePath("概览");
    // The name offered must be 售电概览. The path returned has no extension, and the window writes it
    // with .xls added.
    w.chooseExportFile = [&](const QString& name) {
        EXPECT_EQ(name, QStringLiteral("售电概览"));
        return xls;
    };
    w.onExport();
    EXPECT_TRUE(QFileInfo(xls + ".xls").size() > 0);
    // The 14 May row has 3 purchases, 30 kWh and 0.3 now, and 1, 100 kWh and 0.1 a year earlier.
    // op2's row has zeros for his day and 2, 35, 12.445 for his month.
    const TRowDatas table = exportTable(w.overview());
    EXPECT_TRUE(table.contains(TColDatas{"2024-05-14", "3", "30", "0.3", "1", "100", "0.1"}));
    EXPECT_TRUE(table.contains(TColDatas{"op2", "0", "0", "0", "2", "35", "12.445"}));
}

// A new office, empty or the trial office, on this run's backend: a folder
// DB/ beside the program, or a database of its own on the tests' cluster.
struct NewOffice {
    // dir holds the DB folder on both backends and must outlive db; on PostgreSQL, pgName names
    // the database to drop.
    QTemporaryDir dir;
    QString pgName;
    std::unique_ptr<Database> db;

    explicit NewOffice(bool trial)
    {
        const QString folder = QDir(dir.path()).filePath("DB");
        // Without PostgreSQL, the office is installed as files in the DB folder and opened from
        // there.
        if (!testOnPostgres()) {
            trial ? installTrialOffice(folder) : installDatabase(folder);
            db = std::make_unique<Database>(folder);
            return;
        }
        PgCluster* cluster = testCluster();
        // A missing cluster or a failed creation is thrown as DatabaseError, the latter with the
        // cluster's message.
        if (!cluster)
            throw DatabaseError("no PostgreSQL test cluster");
        pgName = cluster->createDatabase();
        if (pgName.isEmpty())
            throw DatabaseError(cluster->error());
        const DatabaseSettings settings = cluster->settings(pgName);
        trial ? installTrialOffice(settings) : installDatabase(settings, "admin", "admin");
        db = std::make_unique<Database>(settings, folder);
    }
    ~NewOffice()
    {
        // db is released before the database it uses is dropped. pgName is empty on the file
        // backend, so nothing is dropped there.
        db.reset();
        if (!pgName.isEmpty())
            testCluster()->dropDatabase(pgName);
    }
};

TEST(OverviewOffices, EmptyOfficeAndTrialOfficeAfterAFewSales)
{
    // Both offices go through the same checks; only the trial office gets a customer and sales.
    for (const bool trial : {false, true}) {
        NewOffice office(trial);
        const QTemporaryDir& dir = office.dir;
        Database& database = *office.db;
        if (trial) {
            // Dates are relative to today: the account opens five days ago and the sales are one,
            // two and three days back, so they fall in the bars the window shows without a period
            // set on any run. Sale i has 50·i kWh and 26.5·i money.
            database.append("Usr", {{"Usr_id", "1"}, {"Usr_Name", "张三"}, {"Price_id", "1"}, {"Mtr_id", "1"},
                                    {"Dat", QDate::currentDate().addDays(-5).toString("yyyy-MM-dd") + " 09:00:00"}});
            const QDate today = QDate::currentDate();
            for (int i = 1; i <= 3; ++i)
                database.append("UsrBuy", {{"Usr_id", "1"}, {"Usr_Name", "张三"}, {"Buy_q", QString::number(50 * i)},
                                           {"Buy_T", QString::number(i)}, {"PMoney", QString::number(26.5 * i)},
                                           {"Dat_Buy", today.addDays(-i).toString("yyyy-MM-dd") + " 10:00:00"},
                                           {"Optr", kTrialOperator}});
        }
        RecordingPrompter prompter;
        RecordingPrinting printing;
        AppContext ctx;
        ctx.programDir = dir.path();
        ctx.db = &database;
        ctx.prompter = &prompter;
        ctx.printing = &printing;
        // The window runs as the trial operator with class 1, in the empty office too.
        ctx.account = QString::fromLatin1(kTrialOperator);
        ctx.loginClass = 1;
        OverviewWindow w(ctx);
        fill(w);
        const Overview& o = w.overview();
        EXPECT_EQ(o.days.size(), kBarDays);
        EXPECT_EQ(o.months.size(), kBarMonths);
        qint64 sold = 0;
        for (const Bar& b : o.days)
            sold += b.now.count;
        // The day bar counts add up to the three trial sales, or to none in the empty office.
        EXPECT_EQ(sold, trial ? 3 : 0);
        keys::showActive(w);
        keys::saveScreenshot(w, trial ? "sales-overview-trial.png" : "sales-overview-empty.png");
        // Neither office may raise a prompt while the window fills.
        EXPECT_TRUE(prompter.entries.isEmpty()) << prompter.last().toStdString();
        ASSERT_EQ(o.operators.size(), 1);
        // The operator line is the logged-in operator's, even where he sold nothing.
        EXPECT_EQ(o.operators[0].account, QString::fromLatin1(kTrialOperator));
    }
}

} // namespace
} // namespace ombx::overview
