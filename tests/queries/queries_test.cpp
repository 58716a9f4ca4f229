/*
 * Tests the query windows and the helpers behind them against the fixture's database: exact
 * decimal sums and month bounds, the name search checked against plain `like` and against SQLite's
 * query plans, number boxes, refused statements, printing and its failures, export to .xls, the
 * fee report and literal wildcards. Most tests drive a window by name through QueryFixture's open,
 * set and grid, read what it says through the recording prompter, and switch the printing object's
 * failing and printerInstalled while reading its last report and preview count. Export adds a
 * temporary folder and answers each window's save dialog itself.
 */
#include "decimalsum.h"
#include "errors.h"
#include "gbk.h"
#include "queryfixture.h"
#include "sqltext.h"

#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace ombx::queries {
namespace {

// Adds each text, ignoring add's answer on whether it was a number, and returns the sum's text; no
// texts give "0".
QString sumOf(const QStringList& texts)
{
    DecimalSum s;
    for (const QString& t : texts)
        s.add(t);
    return s.text();
}

} // namespace

TEST(DecimalSums, AreExactAndSkipWhatIsNoNumber)
{
    // Worked cases: " 5 " counts despite its blanks while "abc", "", "1.2.3" and "1e" are skipped,
    // so 5 - 4 = 1; 1e3 + 0.5 - 0.25 = 1000.25; fifteen digits stay plain (100000000000000) but
    // sixteen give "1e+15"; -0.5 + 0.5 gives "0" with no sign.
    const struct {
        QStringList texts;
        const char* sum;
    } cases[] = {
        {{"10", "20.5", "30"}, "60.5"},
        {QStringList(1000, "0.1"), "100"},
        {{"0.1", "0.2"}, "0.3"},
        {{"abc", "", " 5 ", "-4", "1.2.3", "1e"}, "1"},
        {{"1e3", "0.5", "-2.5E-1"}, "1000.25"},
        {{"53.535", "0.465"}, "54"},
        {{}, "0"},
        {{"-0.5", "0.5"}, "0"},
        {{"99999999999999", "1"}, "100000000000000"},
        {{"999999999999999", "1"}, "1e+15"},
        {{"0.00001"}, "1e-05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sumOf(c.texts), c.sum) << c.texts.join(' ').left(60).toStdString();

    qint64 sum = 0;
    // wholeSum accepts whole numbers, a leading blank too: 10 - 4 + 20 = 26.
    EXPECT_TRUE(wholeSum({"10", "-4", " 20"}, &sum));
    EXPECT_EQ(sum, 26);
    // Refused: an empty text, a fraction, and a total past qint64's maximum.
    for (const QStringList& refused : {QStringList{"5", ""}, QStringList{"1.5"}, QStringList{"9223372036854775807", "1"}})
        EXPECT_FALSE(wholeSum(refused, &sum)) << refused.join(' ').toStdString();
}

TEST(DecimalSums, AThousandSalesOfATenthAreAHundredOnTheGridAndTheReport)
{
    // A thousand sales of 0.1 must total exactly 100, both in the grid's totals row, whose fourth
    // value is PMoney, and in the report's PMoney sum.
    const QueryDescription d = dayReport();
    Criteria c(d);
    c["day"].from = QDate(2024, 5, 31);
    Result r;
    r.ran = true;
    r.data.fields = {"Usr_id", "Usr_name", "Buy_q", "PMoney"};
    for (int i = 0; i < 1000; ++i)
        r.data.rows << QStringList{"1", "王明", "1", "0.1"};
    EXPECT_EQ(totalsRow(d, r.data)->value(3), "100");
    EXPECT_EQ(makeReport(c, r, {}, {}, QDate(2024, 6, 1)).sum("PMoney"), "100");
}

// The lower bound is the year and month as typed with -01 added, so "5" stays "2024-5-01", while
// the upper bound is written with two digits and December carries into the next year.
TEST(MonthBounds, RunFromTheFirstToTheFirstSecondOfTheNextMonth)
{
    const struct {
        const char *year, *month, *lower, *upper;
    } cases[] = {
        {"2024", "05", "2024-05-01 00:00:00", "2024-06-01 00:00:00"},
        {"2024", "5", "2024-5-01 00:00:00", "2024-06-01 00:00:00"},
        {"2024", "08", "2024-08-01 00:00:00", "2024-09-01 00:00:00"},
        {"2024", "09", "2024-09-01 00:00:00", "2024-10-01 00:00:00"},
        {"2024", "11", "2024-11-01 00:00:00", "2024-12-01 00:00:00"},
        {"2024", "12", "2024-12-01 00:00:00", "2025-01-01 00:00:00"},
        {"20x4", "05", "20x4-05-01 00:00:00", "20x4-06-01 00:00:00"},
    };
    for (const auto& c : cases) {
        const MonthBounds b = monthBounds(c.year, c.month);
        EXPECT_EQ(b.lower, c.lower);
        EXPECT_EQ(b.upper, c.upper);
    }
    // No month, or for December no year, runs nothing.
    for (const auto& [year, month] : {std::pair{"2024", "13"}, {"2024", "0"}, {"2024", "五"}, {"2024", ""},
                                      {"20x4", "12"}})
        EXPECT_THROW(monthBounds(year, month), ConversionError) << year << "-" << month;
}

// The name search finds exactly what `like` finds (ASCII letters in any
// case, other letters as typed, % _ \ and quotes as themselves), whether the
// names are looked up through their trigram index (three characters or more)
// or scanned (fewer; counted in characters, not UTF-16 units).
TEST_F(QueryFixture, ThePurchaseSearchByNameFindsWhatLikeFindsThroughTheNameIndexes)
{
    // plain drops every piece that has an unlessUsed condition; its results are what the full
    // description must match for each name.
    const QueryDescription d = purchaseRecords();
    QueryDescription plain = d;
    plain.pieces.removeIf([](const Piece& p) { return !p.unlessUsed.isEmpty(); });
    Database& db = program.db();
    int n = 3000;
    // Names differing only in ASCII or non-ASCII case, names with like's own characters and with
    // quotes, an emoji outside the BMP, a blank, and a one-letter Greek name.
    for (const QString name : {"Zhang San", "ZHANG SAN", "Ünal", "ünal", "50%_off\\", "O'Neil \"Jr\"", "😀王", "王 五", "Ω"})
        db.exec(QString("insert into UsrBuy (Usr_id, Usr_Name, Buy_q, Dat_Buy) values (%1, %2, 1, '2024-07-01 08:00:00')")
                    .arg(n++)
                    .arg(sqlQuote(name)));
    // A purchase with no name, on which both statements must agree too.
    db.exec("insert into UsrBuy (Usr_id, Buy_q) values (3999, 1)"); // no name
    const auto rowsOf = [&db](const QueryDescription& desc, const QString& name, const QString& number) {
        Criteria c(desc);
        c["name"].text = name;
        c["number"].text = number;
        return DataSet::fromRows(db.select(statement(c))).rows;
    };
    // "😀王" is two characters but three UTF-16 units, so it counts as a short name and is scanned;
    // each name is also searched together with customer 1001.
    for (const QString name : {"王", "大明", "王大明", "'", "%", "李红", "_", "无此人", "zhang", "ZHANG san", "g S", "ünal",
                               "ÜNAL", "Ünal", "nal", "50%", "%_o", "\\", "\"Jr\"", "O'N", "😀", "😀王", "😀王 ", "王 五", "ω",
                               "Ω", "Zhang San Li"}) {
        const auto rows = rowsOf(d, name, {});
        EXPECT_EQ(rows, rowsOf(plain, name, {})) << name.toStdString();
        EXPECT_EQ(rowsOf(d, name, "1001"), rowsOf(plain, name, "1001")) << name.toStdString();
    }
    // 王 matches nine purchases; zhang finds both ASCII spellings; ünal finds only itself, since
    // other letters match only as typed.
    EXPECT_EQ(rowsOf(d, "王", {}).size(), 9);
    EXPECT_EQ(rowsOf(d, "zhang", {}).size(), 2);
    EXPECT_EQ(rowsOf(d, "ünal", {}).size(), 1);

    // The plans: the name alone through the names (their trigram index, or a
    // scan of them) and then the purchase name index; one customer through
    // the customer index; days through the date index (its collation kept).
    const auto plan = [&db](const QString& sql) {
        // Joins the detail column of SQLite's EXPLAIN QUERY PLAN rows into one text to search.
        const Rows r = db.select("EXPLAIN QUERY PLAN " + sql);
        QStringList lines;
        for (int i = 0; i < r.count(); ++i)
            lines << r.text(i, "detail");
        return lines.join('\n');
    };
    for (const QString name : {"王大明", "王"}) {
        Criteria byName(d);
        byName["name"].text = name;
        const QString p = plan(statement(byName));
        EXPECT_TRUE(p.contains("SEARCH B USING INDEX UsrBuy_ix5 (Usr_Name=?)")) << p.toStdString();
        // Both names reach purchases through UsrBuy_ix5 on Usr_Name; three characters or more go
        // through the UsrBuyName_fts trigram table, and "王" through a scan of UsrBuyName.
        EXPECT_TRUE(p.contains(name.size() >= 3 ? "SCAN UsrBuyName_fts VIRTUAL TABLE" : "SCAN UsrBuyName")) << p.toStdString();
    }
    Criteria byNumber(d);
    byNumber["number"].text = "1001";
    byNumber["name"].text = "王";
    // With a customer number the plan looks up Usr_id, whichever UsrBuy index it picks, even when
    // a name is given as well.
    EXPECT_TRUE(plan(statement(byNumber)).contains(QRegularExpression("SEARCH B USING INDEX UsrBuy_ix\\d \\(Usr_id=\\?\\)")))
        << plan(statement(byNumber)).toStdString();
    // Every sales report gets all of these criteria, and each statement must bound Dat_Buy through
    // UsrBuy_ix2.
    for (const QueryDescription& sales : {dayReport(), monthReport(), dateRangeReport(), unitDayReport(), purchaseDetails()}) {
        Criteria c(sales);
        c["day"].from = c["date"].from = QDate(2024, 5, 31);
        c["month"].year = "2024";
        c["month"].month = "05";
        c["operator"].text = "op1";
        EXPECT_TRUE(plan(statement(c)).contains("UsrBuy_ix2 (Dat_Buy>? AND Dat_Buy<?)"))
            << sales.windowName.toStdString() << ": " << plan(statement(c)).toStdString();
    }
}

TEST_F(QueryFixture, NumberBoxesTakeDigitsWhereTheyAreMarkedSo)
{
    auto customers = open("TFmUserSearch");
    auto readBacks = open("TFmRetuSearch");
    // The customers' box is a number box, so the typed letters keep 查询 disabled until the text is
    // digits; the read-backs' box is not, and its 查询 stays enabled.
    QTest::keyClicks(customers->findChild<QLineEdit*>("numberEdit"), "10a0-1.");
    QTest::keyClicks(readBacks->findChild<QLineEdit*>("numberEdit"), "10a0");
    // A number box keeps what was typed but refuses it: 查询 waits for digits.
    EXPECT_EQ(customers->findChild<QLineEdit*>("numberEdit")->text(), "10a0-1.");
    EXPECT_FALSE(customers->findChild<QPushButton*>("queryButton")->isEnabled());
    EXPECT_EQ(readBacks->findChild<QLineEdit*>("numberEdit")->text(), "10a0");
    EXPECT_TRUE(readBacks->findChild<QPushButton*>("queryButton")->isEnabled());
    customers->findChild<QLineEdit*>("numberEdit")->setText("1001");
    EXPECT_TRUE(customers->findChild<QPushButton*>("queryButton")->isEnabled());
}

TEST_F(QueryFixture, AStatementTheDatabaseRefusesLeavesTheGridAsItWas)
{
    auto refunds = open("TFmWasteNumSearch");
    set(*refunds, "date", "2024-05-31");
    refunds->findChild<QPushButton*>("queryButton")->click();
    // The day gives four grid rows, the state the refused query must leave untouched.
    ASSERT_EQ(grid(*refunds).size(), 4);
    // The refund number goes in bare: a text is refused before anything runs.
    set(*refunds, "number", "1 or 1=1");
    refunds->findChild<QPushButton*>("queryButton")->click();
    EXPECT_EQ(prompter.entries.last().kind, RecordingPrompter::Entry::Error);
    EXPECT_EQ(grid(*refunds).size(), 4);

    // A table file gone: the engine's error in the error box; the purchase
    // records say "数据库打开失败！" instead.
    auto readBacks = open("TFmRetuSearch");
    auto purchases = open("TFmUserBuy");
    // Closed before renaming so no table file is held open, then reopened; ctx.db is pointed again
    // at program.db() for the windows.
    program.closeDb();
    for (const char* table : {"Retu.db", "UsrBuy.db"})
        ASSERT_TRUE(QFile::rename(QDir(program.dbDir()).filePath(table), QDir(program.dbDir()).filePath(QString(table) + ".gone")));
    program.reopenDb();
    ctx.db = &program.db();
    prompter.clear();
    readBacks->findChild<QPushButton*>("queryButton")->click();
    ASSERT_EQ(prompter.entries.size(), 1);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Error);
    EXPECT_TRUE(prompter.entries[0].text.contains("Retu")) << prompter.last().toStdString();
    prompter.clear();
    purchases->findChild<QPushButton*>("queryButton")->click();
    EXPECT_EQ(prompter.texts(), QStringList{"数据库打开失败！"});
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Info);
}

TEST_F(QueryFixture, PrintingFailuresAndTheReportOfTheLastQuery)
{
    auto month = open("TFmMonthSearch");
    set(*month, "month", "2024 05");
    month->findChild<QPushButton*>("queryButton")->click();
    // The report is of the rows shown, with the criteria they were found by.
    set(*month, "month", "2024 06");
    month->findChild<QPushButton*>("printButton")->click();
    ASSERT_TRUE(printing.last);
    EXPECT_EQ(printing.last->titleLines, QStringList{"2024年05月售电信息"});
    EXPECT_EQ(printing.last->rows.size(), 4);

    // A failure names its reason under the message.
    printing.failing = true;
    month->findChild<QPushButton*>("printButton")->click();
    // The general failure line, a line end, then the reason printing gives.
    EXPECT_EQ(prompter.last(), "当前默认打印机不能打印或者没有装打印机！\n" + printing.failureReason);

    // Without a printer every window says so and then still shows its
    // report, from whose preview it is kept as a PDF file.
    printing.failing = false;
    printing.printerInstalled = false;
    // Each window's print ends in one prompt and one more preview.
    for (const QueryDescription& d : queryDescriptions()) {
        SCOPED_TRACE(d.windowName.toStdString());
        prompter.clear();
        const int previews = printing.previews;
        auto w = open(d.windowName);
        w->findChild<QPushButton*>("printButton")->click();
        EXPECT_EQ(prompter.texts(), QStringList{"请先安装打印机！"});
        EXPECT_EQ(printing.previews, previews + 1);
    }

    // Before any query: an empty report.
    printing.printerInstalled = true;
    auto days = open("TFmDay");
    days->findChild<QPushButton*>("printButton")->click();
    EXPECT_TRUE(printing.last->rows.isEmpty());

    // The totals windows print what their boxes show.
    auto total = open("TFmDayTotal");
    set(*total, "day", "2024-05-31");
    total->findChild<QPushButton*>("queryButton")->click();
    // The box is changed by hand to 61; the printed 电量 follows the box, while 金额 keeps the queried
    // 21.75.
    total->findChild<QLineEdit*>("resultBox1")->setText("61");
    total->findChild<QPushButton*>("printButton")->click();
    EXPECT_EQ(printing.last->headerValue("电量："), "61");
    EXPECT_EQ(printing.last->headerValue("金额："), "21.75");
}

namespace {

struct Export : QueryFixture {
    // A fresh temporary folder for each test; the relative names the dialog is answered with are
    // written into it.
    QTemporaryDir out;
    QStringList offered;

    // Answers the save dialog with `name` (in the temporary folder unless absolute).
    void answer(QueryWindow& w, const QString& name)
    {
        w.chooseExportFile = [this, name](const QString& defaultName) {
            offered << defaultName;
            // An empty answer is returned as it is and stands for a cancelled dialog; absolute
            // paths are kept, other names go into out.
            return name.isEmpty() || QDir::isAbsolutePath(name) ? name : out.filePath(name);
        };
    }
    void exportFrom(QueryWindow& w) { w.findChild<QPushButton*>("exportButton")->click(); }
};

// The sheet as LibreOffice reads it, converted to CSV; the cells are the
// file's GBK bytes, which the converter hands back as they were.
QList<QStringList> openedBySpreadsheet(const QString& xls, const QString& workDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME points into the work folder so the converter keeps its user files there.
    env.insert("HOME", workDir);
    p.setProcessEnvironment(env);
    p.start(QStandardPaths::findExecutable("soffice"),
            {"--headless", "--convert-to", "csv", "--outdir", workDir, xls});
    p.waitForFinished(120000);
    // The converter names its output after the input, "李红.xls" becoming "李红.csv" in workDir; no
    // such file gives an empty list.
    QFile csv(QDir(workDir).filePath(QFileInfo(xls).completeBaseName() + ".csv"));
    if (!csv.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> rows;
    for (const QByteArray& line : csv.readAll().split('\n'))
        if (!line.isEmpty())
            rows << fromGbk(line).split(',');
    return rows;
}

} // namespace

TEST_F(Export, ThePurchaseGridWithItsTotalsOpensInASpreadsheetProgram)
{
    auto w = open("TFmUserBuy");
    set(*w, "number", "1002");
    w->findChild<QPushButton*>("queryButton")->click();
    answer(*w, "李红");
    exportFrom(*w);
    const QString file = out.filePath("李红.xls");
    // The save dialog is offered the window's default name, "用户购电查询".
    EXPECT_EQ(offered, QStringList{"用户购电查询"});
    EXPECT_EQ(prompter.last(), "数据已经导出到" + file);

    // The totals row sums the three purchases: 20 + 100 + 60 = 180 and 16.4 + 80 + 48 = 144.4.
    const QList<QStringList> expected = {
        {"用户号", "用户名", "购电次数", "购电量", "金额", "发票", "购电日期", "经办人", "备注"},
        {"1002", "李红", "1", "20", "16.4", "202405310002", "2024-05-31 12:30:00", "op2", ""},
        {"1002", "李红", "2", "100", "80", "202406150001", "2024-06-15 12:00:00", "op1", ""},
        {"1002", "李红", "3", "60", "48", "202501010001", "2025-01-01 00:00:00", "op2", ""},
        {"合计", "", "", "180", "144.4", "", "", "", ""},
    };
    EXPECT_EQ(exportTable(purchaseRecords(), w->result()), expected);
    // The table itself is checked first, so without soffice only the spreadsheet round trip is
    // skipped.
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "LibreOffice (libreoffice-calc-nogui) is not installed";
    EXPECT_EQ(openedBySpreadsheet(file, out.path()), expected);
}

TEST_F(Export, NamesCancelAndFailures)
{
    auto w = open("TFmDelSearch");
    // Before any query: the title row and the empty line the grid shows.
    EXPECT_EQ(exportTable(closedAccounts(), w->result()),
              (TRowDatas{{"用户号", "用户名", "电表型号", "容量", "用户类型", "电话", "销户日期", "地址"}, QStringList(8)}));

    const struct {
        const char *chosen, *written;
    } names[] = {{"销户", "销户.xls"}, {"a.xls", "a.xls"}, {"b.xls.bak", "b.xls.bak"}, {"c.xlsx", "c.xlsx"},
                 {"D.XLS", "D.XLS.xls"}};
    for (const auto& n : names) {
        answer(*w, n.chosen);
        exportFrom(*w);
        EXPECT_TRUE(QFileInfo::exists(out.filePath(n.written))) << n.written;
        EXPECT_EQ(prompter.last(), "数据已经导出到" + out.filePath(n.written));
    }

    prompter.clear();
    // An empty answer is a cancel: nothing is written and nothing is said.
    answer(*w, "");
    exportFrom(*w);
    EXPECT_TRUE(prompter.texts().isEmpty());

    // A folder that does not exist gives one Error prompt.
    answer(*w, out.filePath("no such folder/x"));
    exportFrom(*w);
    ASSERT_EQ(prompter.entries.size(), 1);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Error);

    // Windows without an export have no button.
    EXPECT_EQ(open("TFmOrganize")->findChild<QPushButton*>("exportButton"), nullptr);
}

TEST_F(Export, AResultLongerThanASheetIsNotExportedAndTheGridFillsInPages)
{
    // 70000 refunds of one unit each on one day, inserted by a recursive CTE.
    program.db().exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 70000) "
                      "insert into WasteNum (UsrId, UsrName, ENum, Dat) select 5000 + i, '批量', 1, '2024-07-01 08:00:00' from n");
    auto w = open("TFmWasteNumSearch");
    set(*w, "date", "2024-07-01");
    w->findChild<QPushButton*>("queryButton")->click();
    // The model holds one page of kPage rows while knowing the result's 70001, the 70000 refunds
    // plus the totals row whose 70000 is their ENum sum.
    EXPECT_EQ(w->model()->rowCount(), QueryGridModel::kPage);
    EXPECT_EQ(w->model()->fullRowCount(), 70001);
    EXPECT_EQ(grid(*w).last(), (QStringList{"合计", "", "70000", "", "", "", ""}));

    answer(*w, "all");
    exportFrom(*w);
    // More rows than an .xls sheet's 65536: the export is refused before the save dialog, so no
    // name was offered.
    EXPECT_EQ(prompter.last(), "当前不能导出或者没有安装EXCEL！");
    EXPECT_TRUE(offered.isEmpty());
}

TEST_F(QueryFixture, TheFeeReportListsTheServiceFeesOfItsCriteria)
{
    program.db().exec("insert into Fee (Usr_id, Usr_Name, Price_Type, Fee_name, fee, Dat) values "
                      "(1001, '张三', '居民生活', '补卡费', 5, '2024-05-31 10:00:00'), "
                      "(1002, '李四', '居民生活', '过户费', 8, '2024-05-31 11:00:00')");
    auto w = open("TFmFeerpt");
    EXPECT_EQ(w->windowTitle(), "其他费用查询报表");
    EXPECT_EQ(w->findChild<QPushButton*>("exportButton"), nullptr);
    set(*w, "fee", "补卡费");
    w->findChild<QPushButton*>("queryButton")->click();
    const QList<QStringList> rows = grid(*w);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QStringList{"1001", "张三", "居民生活", "补卡费", "5", "2024-05-31 10:00:00"}));
    EXPECT_TRUE(prompter.entries.isEmpty()) << prompter.last().toStdString();

    set(*w, "fee", "开户费");
    w->findChild<QPushButton*>("queryButton")->click();
    EXPECT_EQ(prompter.last(), "没有查询符合条件的记录！");
}


// "%" and "_" typed into a name criterion are the characters themselves, not
// wildcards: each finds only the names that contain it.
TEST_F(QueryFixture, WildcardsTypedIntoANameAreTakenLiterally)
{
    Database& db = program.db();
    const struct {
        const char *window, *key, *table, *column;
    } cases[] = {
        {"TFmUserSearch", "name", "Usr", "Usr_Name"},
        {"TFmUserBuy", "name", "UsrBuy", "Usr_Name"},
        {"TFmWasteNumSearch", "name", "WasteNum", "UsrName"},
    };
    for (const auto& c : cases) {
        // One name gets a %, another a _, another a backslash.
        int n = 0;
        // The first, second and third rows by rowid get %, _ and a backslash appended, chosen
        // through offset n.
        for (const char* mark : {"%", "_", "\\"})
            db.exec(QString("update %1 set %2 = %2 || '%3' where rowid = (select rowid from %1 order by rowid limit 1 offset %4)")
                        .arg(c.table, c.column, mark)
                        .arg(n++));
        const QueryDescription* d = findDescription(c.window);
        ASSERT_NE(d, nullptr);
        // "%%" must find only names that hold two percent signs together.
        for (const QString typed : {"%", "_", "\\", "%%"}) {
            Criteria criteria(*d);
            criteria[c.key].text = typed;
            const Result r = run(db, criteria);
            const int field = r.data.fieldIndex(c.column);
            ASSERT_GE(field, 0) << c.window;
            QStringList names;
            for (const QStringList& row : r.data.rows)
                names << row.value(field);
            // instr is a plain substring test, so its count is the reference the window's rows
            // must equal.
            const qint64 containing =
                db.select(QString("select count(*) from %1 where instr(%2, '%3') > 0").arg(c.table, c.column, typed))
                    .integer(0, 0);
            EXPECT_EQ(names.size(), containing) << c.window << " " << typed.toStdString();
            for (const QString& name : names)
                EXPECT_TRUE(name.contains(typed)) << c.window << " " << typed.toStdString() << " found " << name.toStdString();
        }
    }
}

} // namespace ombx::queries
