/*
 * Checks the report model and its paper output. That covers Report sums, field lookup and
 * variables, ListLayout's page splitting measured on a QPdfWriter, and PDFs from writePdf read
 * back through the external pdftotext tool. It also covers template parsing and placeholder
 * expansion, PagedReport's preview pages against renderReport, and PrintSettings stored in an INI
 * file. Tests that read PDF text skip when pdftotext is not on the path. Templates come from the
 * shipped OMBX_TEMPLATE_DIR folder, and every output goes to a QTemporaryDir removed when the test
 * ends.
 */
#include "capitals.h"
#include "database.h"
#include "previewdialog.h"
#include "printing.h"
#include "printsettings.h"
#include "renderer.h"
#include "report.h"
#include "reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QToolButton>
#include <QPdfWriter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

const QString kTemplates = QStringLiteral(OMBX_TEMPLATE_DIR);

// The text of one page of a PDF, through poppler's pdftotext.
QString pdfPageText(const QString& path, int page)
{
    QProcess p;
    // Setting both -f and -l to the page extracts only that page; -layout keeps table cells on
    // their lines, and "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                           QString::number(page), QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Waits at most 30 seconds. The tests treat an empty result as a page past the end of the
    // document.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// findExecutable searches the PATH directories.
bool havePdfToText() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

// A day report as the sales windows make it.
Report dayReport(int rows)
{
    Report r;
    r.titleLines << QStringLiteral("2024-05-01购电信息");
    r.addHeader(QStringLiteral("操作员："), QStringLiteral("admin"));
    r.addHeader(QStringLiteral("打印日期:"), QStringLiteral("2024-05-02"));
    r.addColumn(QStringLiteral("用户号"), QStringLiteral("Usr_id"));
    r.addColumn(QStringLiteral("用户名"), QStringLiteral("Usr_Name"));
    r.addColumn(QStringLiteral("购电量"), QStringLiteral("Buy_Q"), true);
    r.addColumn(QStringLiteral("金额"), QStringLiteral("PMoney"), true);
    r.addColumn(QStringLiteral("地址"), QStringLiteral("Addr"));
    r.summaryLabel = QStringLiteral("合计:");
    for (int i = 0; i < rows; ++i)
        r.rows.append({QString::number(100000 + i), QStringLiteral("用户%1").arg(i), QStringLiteral("10"),
                       QStringLiteral("5.35"),
                       i % 9 == 0 ? QStringLiteral("城关镇建设路十二号院三单元五楼五零一室，城关镇建设路十二号院三单元五楼五零一室，再长一些的地址")
                                  : QStringLiteral("城关镇")});
    return r;
}

// --- The model ----------------------------------------------------------------

TEST(ReportModel, SumsSkipWhatIsNoNumberAndPrintInGeneralForm)
{
    Report r;
    r.addColumn(QStringLiteral("用户号"), QStringLiteral("Usr_id"));
    r.addColumn(QStringLiteral("购电量"), QStringLiteral("Buy_q"), true);
    r.addColumn(QStringLiteral("金额"), QStringLiteral("PMoney"), true);
    r.addColumn(QStringLiteral("退补"), QStringLiteral("ENum"), true);
    r.rows = {{"1", "10", "0.1", "10"}, {"2", "20.5", "", "-4"}, {"3", "30", "0.2", "20"}, {"4", "abc", "x", ""}};
    // Cells that are not numbers are skipped: Buy_q is 10+20.5+30 = 60.5 and ENum is 10-4+20 = 26.
    // PMoney 0.1+0.2 prints as 0.3, the general form, and the unsummed column gives "".
    EXPECT_EQ(r.sums(), (QStringList{"", "60.5", "0.3", "26"}));
    // sum() finds the column by field name regardless of case.
    EXPECT_EQ(r.sum(QStringLiteral("pmoney")), QStringLiteral("0.3"));
    r.rows.clear();
    // With no rows each summed column is "0".
    EXPECT_EQ(r.sums(), (QStringList{"", "0", "0", "0"}));
}

TEST(ReportModel, RowsComeFromTheResultByFieldName)
{
    Rows result;
    // Two address columns, as the month report's statement gives: the first is the purchase's.
    result.setColumns({"Usr_id", "Addr", "BUY_Q", "Addr"});
    result.addRow({QVariant("1001"), QVariant("购电地址"), QVariant(12.5), QVariant("用户地址")});
    result.addRow({QVariant("1002"), QVariant(), QVariant(3.0), QVariant("x")});
    Report r;
    r.addColumn(QStringLiteral("购电量"), QStringLiteral("Buy_q"), true);
    r.addColumn(QStringLiteral("地址"), QStringLiteral("addr"));
    r.addColumn(QStringLiteral("备注"), QStringLiteral("Memo"));
    r.setRows(result);
    // A null QVariant becomes "", 3.0 prints as "3", and Memo, missing from the result, is "".
    EXPECT_EQ(r.rows, (QList<QStringList>{{"12.5", "购电地址", ""}, {"3", "", ""}}));
}

// A variable marked as a text shows that text, quotes in it included; an
// unmarked value shows as it is.
TEST(ReportModel, AVariableMarkedAsTextShowsTheText)
{
    for (const QString text : {"53.50", "it's", "''", "", "伍拾叁元伍角"}) {
        Report r;
        r.variables.insert(QStringLiteral("Total"), textVariable(text));
        // Lookup ignores case: "total" finds the variable inserted as "Total".
        EXPECT_EQ(r.variable(QStringLiteral("total")), text);
    }
    Report r;
    r.variables.insert(QStringLiteral("Total"), QStringLiteral("'53.50"));
    // Without textVariable the leading quote stays part of the value.
    EXPECT_EQ(r.variable(QStringLiteral("Total")), QStringLiteral("'53.50"));
}

// --- List reports on paper -------------------------------------------------------

class ListReportPages : public ::testing::Test {
protected:
    // m_dir is declared before m_writer, so the folder exists when the writer is built on a file
    // inside it.
    ListReportPages() : m_writer(m_dir.filePath(QStringLiteral("layout.pdf"))) {}
    std::vector<ListPage> pages(const Report& r)
    {
        // The writer takes the report's page first, so ListLayout measures the right paper size.
        applyPageLayout(r, m_writer);
        ListLayout layout(r, m_writer, QSizeF(m_writer.width(), m_writer.height()));
        std::vector<ListPage> out;
        // The cap of 1000 pages stops a layout that never reaches its end from hanging the test.
        while (!layout.atEnd() && out.size() < 1000)
            out.push_back(layout.nextPage());
        return out;
    }
    QTemporaryDir m_dir;
    QPdfWriter m_writer;
};

TEST_F(ListReportPages, EveryRowOnceTitleFirstSummaryLast)
{
    const Report r = dayReport(100);
    const auto p = pages(r);
    ASSERT_GE(p.size(), 3u);
    int next = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        // Pages are numbered from 1; only the first has the title and only the last the summary.
        EXPECT_EQ(p[i].number, int(i) + 1);
        EXPECT_EQ(p[i].title, i == 0);
        EXPECT_EQ(p[i].summary, i + 1 == p.size());
        // Each page starts where the previous one ended, with one height per row, so no row is
        // lost or repeated.
        EXPECT_EQ(p[i].firstRow, next);
        EXPECT_GT(p[i].endRow, p[i].firstRow);
        EXPECT_EQ(p[i].rowHeights.size(), p[i].endRow - p[i].firstRow);
        next = p[i].endRow;
    }
    EXPECT_EQ(next, 100);
    // The wrapped addresses make their rows taller.
    EXPECT_GT(p[0].rowHeights[0], p[0].rowHeights[1]);
}

// Nine columns are too wide for the paper. Only the long address should wrap: its row is more than
// 1.5 lines tall, while both short rows stay equal and under 1.5 lines of the 9-point report font.
TEST_F(ListReportPages, OnlyLongTextsWrapWhenTheColumnsAreTooWideForThePaper)
{
    Report r;
    const QStringList fields = {"Usr_id", "Usr_Name", "Buy_Q", "PMoney", "Invoice", "Addr", "Dat_Buy", "Optr", "Memo"};
    for (const QString& f : fields)
        r.addColumn(f, f, f == "Buy_Q" || f == "PMoney");
    const QStringList shortRow = {"100023", "用户23", "125", "66.88", "2024050100023", "城关镇建设路23号",
                                  "2024-05-24 09:23:00", "admin", "换表"};
    QStringList longRow = shortRow;
    longRow[5] = QStringLiteral("城关镇建设路十二号院三单元五楼五零一室（临街门面），城关镇建设路十二号院三单元五楼五零一室");
    r.rows = {shortRow, longRow, shortRow};
    const auto p = pages(r);
    ASSERT_EQ(p.size(), 1u);
    const auto& h = p[0].rowHeights;
    EXPECT_GT(h[1], 1.5 * h[0]);
    EXPECT_EQ(h[0], h[2]);
    // One line high: no short text wrapped.
    EXPECT_LT(h[0], 1.5 * QFontMetricsF(reportFont(9), &m_writer).height());
}

TEST_F(ListReportPages, ASummaryThatNoLongerFitsGoesOnANewPage)
{
    Report r = dayReport(1);
    // Row 0 would otherwise carry the long wrapping address (0 % 9 == 0).
    r.rows[0][4] = QStringLiteral("城关镇");
    // As many one-line rows as the first page holds.
    r.summaryLabel.clear();
    r.columns[2].summed = r.columns[3].summed = false;
    // Two hundred rows overflow the first page. Its endRow counts how many one-line rows fit, and
    // trimming to that count leaves exactly one full page.
    Report full = r;
    full.rows = QList<QStringList>(200, r.rows[0]);
    const int perPage = pages(full).front().endRow;
    full.rows.resize(perPage);
    ASSERT_EQ(pages(full).size(), 1u);

    // Adding a summary label and a summed column leaves no room for the summary. It moves to a
    // second page with no rows, so firstRow equals endRow.
    full.summaryLabel = QStringLiteral("合计:");
    full.columns[2].summed = true;
    const auto p = pages(full);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].endRow, perPage);
    EXPECT_FALSE(p[0].summary);
    EXPECT_EQ(p[1].firstRow, p[1].endRow);
    EXPECT_TRUE(p[1].summary);
}

TEST_F(ListReportPages, AnEmptyReportIsOnePageWithItsSummaryOfZeros)
{
    // Zero rows still give one page with the title and a summary of zeros.
    const auto p = pages(dayReport(0));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_TRUE(p[0].title);
    EXPECT_TRUE(p[0].summary);
}

TEST(ReportPdf, AThreePageListRepeatsItsColumnHeaderAndNumbersItsPages)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("day.pdf"));
    const Report r = dayReport(100);
    ASSERT_TRUE(writePdf(r, pdf));
    // The column header and page number repeat on all three pages; the title and print-date header
    // appear only on the first.
    for (int page = 1; page <= 3; ++page) {
        const QString text = pdfPageText(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("用户号"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("第%1页").arg(page))) << page;
        EXPECT_EQ(text.contains(QStringLiteral("2024-05-01购电信息")), page == 1) << page;
        EXPECT_EQ(text.contains(QStringLiteral("打印日期:2024-05-02")), page == 1) << page;
    }
    const QString last = pdfPageText(pdf, 3);
    EXPECT_TRUE(last.contains(QStringLiteral("100099")));
    EXPECT_TRUE(last.contains(QStringLiteral("合计:"))) << last.toStdString();
    // 1000 and 535 are the totals of 100 rows of 10 and 5.35.
    EXPECT_TRUE(last.contains(QStringLiteral("1000")));
    EXPECT_TRUE(last.contains(QStringLiteral("535")));
}

TEST(ReportPdf, SheetsAndPaperSizes)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    // A sheet lists its headers with no column table and, as checked below, no page number.
    Report sheet = Report::sheet(QStringLiteral("开户信息"), Paper::A5);
    sheet.addHeader(QStringLiteral("用户号："), QStringLiteral("100023"));
    sheet.addHeader(QStringLiteral("地址："), QStringLiteral("城关镇建设路12号"));
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    ASSERT_TRUE(writePdf(sheet, pdf));
    const QString text = pdfPageText(pdf, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("开户信息")));
    EXPECT_TRUE(text.contains(QStringLiteral("用户号：")));
    EXPECT_TRUE(text.contains(QStringLiteral("城关镇建设路12号")));
    EXPECT_FALSE(text.contains(QStringLiteral("第1页")));
}

TEST(ReportPdf, AFileThatCannotBeWrittenIsAFailure)
{
    RecordingPrinting printing;
    // The folder does not exist, so writing fails, yet RecordingPrinting still keeps the report it
    // was handed.
    EXPECT_FALSE(printing.toPdf(dayReport(3), QStringLiteral("/nonexistent folder/x.pdf")));
    EXPECT_EQ(printing.last->rows.size(), 3);
}

// --- Templates -----------------------------------------------------------------

TEST(Template, ReadsPageBandsAndItemsAndNamesTheLinesItCannotRead)
{
    // Comment lines are skipped. The page line gives custom 100x58 mm, landscape and margins in
    // left, top, right, bottom order; the font line gives size and then a family with spaces.
    // Items before any band line go to the title band. The three lines before the footer band are
    // rejected, and the final CRLF is accepted.
    const ReportTemplate t = ReportTemplate::parse(QStringLiteral(
        "# a comment\n"
        "page 100x58 landscape margins=2,3,4,5\n"
        "font 8 Noto Serif CJK SC\n"
        "text 0 0 96 7 center bold size=14 | 购电凭据 | 二\n"
        "band detail 6\n"
        "box 0 0 10 6 pen=0.5\n"
        "tetx 0 0 1 1 | 错\n"
        "text 0 0 5 | 少一个数\n"
        "line 0 0 -1 0\n"
        "band footer 4\n"
        "text 0 0 10 4 right bottom frame | 第[Page]页\r\n"));
    EXPECT_EQ(t.page.paper, Paper::Custom);
    EXPECT_EQ(t.page.customSize, QSizeF(100, 58));
    EXPECT_EQ(t.page.orientation, QPageLayout::Landscape);
    EXPECT_EQ(t.page.margins, QMarginsF(2, 3, 4, 5));
    EXPECT_EQ(t.fontSize, 8);
    EXPECT_EQ(t.fontFamily, QStringLiteral("Noto Serif CJK SC"));

    const auto& title = t.band(ReportTemplate::Title);
    ASSERT_EQ(title.items.size(), 1);
    // Only the first " | " separates the text, so a later one stays in the content.
    EXPECT_EQ(title.items[0].content, QStringLiteral("购电凭据 | 二"));
    // "center" centres both ways.
    EXPECT_EQ(title.items[0].alignment, Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_TRUE(title.items[0].bold);
    EXPECT_EQ(title.items[0].size, 14);
    // The title band has no band line; its height of 7 matches its only item.
    EXPECT_EQ(title.height, 7);

    const auto& detail = t.band(ReportTemplate::Detail);
    EXPECT_TRUE(detail.present);
    EXPECT_EQ(detail.height, 6);
    ASSERT_EQ(detail.items.size(), 1);
    EXPECT_EQ(detail.items[0].pen, 0.5);
    const auto& footer = t.band(ReportTemplate::Footer);
    ASSERT_EQ(footer.items.size(), 1);
    EXPECT_EQ(footer.items[0].content, QStringLiteral("第[Page]页"));
    EXPECT_TRUE(footer.items[0].frame);
    EXPECT_FALSE(t.band(ReportTemplate::Summary).present);

    ASSERT_EQ(t.errors.size(), 3);
    EXPECT_TRUE(t.errors[0].startsWith(QStringLiteral("第7行："))) << t.errors[0].toStdString();
    EXPECT_TRUE(t.errors[1].startsWith(QStringLiteral("第8行：")));
    EXPECT_TRUE(t.errors[2].startsWith(QStringLiteral("第9行：")));
}

TEST(Template, PlaceholdersTakeFieldsVariablesAndBuiltInNames)
{
    DataSet data;
    data.fields = {"Usr_id", "PMoney", "Date"};
    data.rows = {{"1001", "53.5", "字段优先"}, {"1002", "10", ""}};
    // A null layout is enough here: expandText only uses the report's fields, rows and variables.
    const Report r = Report::fromTemplate(std::shared_ptr<const ReportTemplate>(), data,
                                          {{"BigNum", "伍拾叁元伍角"},
                                           {"Usr_id", "变量"},
                                           {"dateSection", "'购电日期：2024-05-01 ~ 2024-05-31'"},
                                           {"quoted", "'it''s'"},
                                           {"empty", "''"},
                                           {"lone", "'"}});
    // Row 0, page 3 and a fixed clock give [Page] and [Time] known values.
    TemplateContext c{&r, 0, 3, QDateTime(QDate(2024, 5, 1), QTime(9, 5, 7))};
    const struct {
        const char* content;
        const char* text;
    } cases[] = {
        {"用户号：[usr_id]", "用户号：1001"},
        {"[BIGNUM]", "伍拾叁元伍角"},
        {"[PMoney:2] [PMoney:0] [Usr_id:2]", "53.50 54 1001.00"},
        {"[Date]", "字段优先"},
        {"[Time] 第[Page]页", "09:05:07 第3页"},
        {"[Sum(PMoney)] [sum( pmoney ):2]", "63.5 63.50"},
        {"[Nmae] [[x] [x", "[Nmae] [x] [x"},
        // Values handed over as quoted texts show without their quotes.
        {"[dateSection]", "购电日期：2024-05-01 ~ 2024-05-31"},
        {"<[quoted]><[empty]><[lone]>", "<it's><><'>"},
        {"", ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(expandText(QString::fromUtf8(k.content), c), QString::fromUtf8(k.text)) << k.content;
    // A row of -1 means no current row, so field placeholders expand to nothing.
    c.row = -1;
    EXPECT_EQ(expandText(QStringLiteral("<[Usr_id]>"), c), QStringLiteral("<>"));
}

// Every name the shipped templates use is one the program gives them: the
// columns of the statement behind each and its variables.
TEST(Template, TheShippedTemplatesNameOnlyWhatTheProgramGives)
{
    // The receipt statement's nineteen columns, which both receipt templates share.
    const QStringList receipt = {"Usr_id", "Usr_Name", "Buy_q", "PMoney", "Invoice", "Addr", "Phone", "MtrNo",
                                 "Per_iden", "BT", "Price_type", "Dat_Buy", "Optr", "Base_P", "Addon_p",
                                 "Plus_p", "City_p", "Sanxia_p", "Price"};
    const struct {
        const char* name;
        QStringList fields;
        QStringList variables;
    } shipped[] = {
        {"收款凭据", receipt + QStringList{"Remain", "Buy_T"}, {"RemainLast", "totalcurr", "BigNum"}},
        {"收款凭据补打", receipt + QStringList{"Pay", "Remain"}, {"totalcurr", "BigNum"}},
        {"用户购电记录",
         {"Usr_id", "Usr_Name", "Buy_T", "Buy_q", "PMoney", "Invoice", "Dat_Buy", "Optr", "Memo", "Addr", "Phone",
          "MtrNo", "Per_iden", "BT", "Price_type"},
         {"dateSection"}},
    };
    for (const auto& s : shipped) {
        const QString path = templatePath(kTemplates, QString::fromUtf8(s.name));
        auto layout = ReportTemplate::load(path);
        ASSERT_TRUE(layout) << path.toStdString();
        EXPECT_TRUE(layout->errors.isEmpty()) << layout->errors.join('\n').toStdString();
        DataSet data;
        data.fields = s.fields;
        // One row of "v" in every field, so any name the program gives expands to a value.
        data.rows.append(QStringList(s.fields.size(), QStringLiteral("v")));
        QMap<QString, QString> vars;
        for (const QString& v : s.variables)
            vars.insert(v, QStringLiteral("v"));
        const Report r = Report::fromTemplate(layout, data, vars);
        const TemplateContext c{&r, 0, 1, QDateTime::currentDateTime()};
        int items = 0;
        for (const auto& band : layout->bands)
            for (const auto& item : band.items) {
                // A '[' left after expansion would be a name that neither fields, variables nor
                // built-ins supply.
                EXPECT_FALSE(expandText(item.content, c).contains('[')) << s.name << ": " << item.content.toStdString();
                ++items;
            }
        // More than ten items guards against a file that loads but is almost empty.
        EXPECT_GT(items, 10) << s.name;
    }
}

TEST(TemplatePdf, TheReceiptOnItsOwnPaper)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    DataSet data;
    data.fields = {"Usr_id", "Usr_Name", "Buy_q", "PMoney", "Invoice", "Addr", "MtrNo", "Price_type", "Optr", "Price"};
    data.rows = {{"100023", "王明", "100", "53.5", "202405010001", "城关镇建设路12号", "A-2024000123", "居民生活用电",
                  "admin", "0.535"}};
    const Report r = Report::fromTemplate(templatePath(kTemplates, QStringLiteral("收款凭据")), data,
                                          {{"totalcurr", "53.50"}, {"BigNum", amountInCapitals(53.5)}});
    // The receipt template sets its own 100x58 mm paper.
    EXPECT_EQ(r.page.pageLayout().fullRect(QPageLayout::Millimeter).size(), QSizeF(100, 58));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("receipt.pdf"));
    ASSERT_TRUE(writePdf(r, pdf));
    // Removing spaces makes labels and values adjacent, so "用户类型居民生活用电" matches however pdftotext
    // spaced them.
    const QString text = pdfPageText(pdf, 1).simplified().remove(' ');
    // The text reads as printed: ideographs, never the radicals that share their glyphs.
    for (const char* expected : {"购电凭据", "凭据号：202405010001", "王明", "城关镇建设路12号", "100023",
                                 "用户类型居民生活用电", "A-2024000123", "0.535", "购电量（度）100", "53.50",
                                 "缴费金额合计大写：伍拾叁元伍角", "￥53.50元", "经手人：admin", "收款单位（盖章）"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The range spans the CJK Radicals Supplement and Kangxi Radicals blocks.
    for (char32_t c : text.toUcs4())
        EXPECT_FALSE(c >= 0x2E80 && c <= 0x2FDF) << "radical U+" << std::hex << unsigned(c);
    // An empty second page means the receipt prints on one sheet.
    EXPECT_TRUE(pdfPageText(pdf, 2).isEmpty());
}

TEST(TemplatePdf, DetailRowsBreakIntoPagesUnderTheRepeatedHeader)
{
    if (!havePdfToText())
        GTEST_SKIP() << "pdftotext is not installed";
    DataSet data;
    data.fields = {"Usr_id", "Buy_q", "PMoney"};
    for (int i = 0; i < 60; ++i)
        data.rows.append({QString::number(200000 + i), QStringLiteral("10"), QStringLiteral("5.35")});
    const Report r = Report::fromTemplate(templatePath(kTemplates, QStringLiteral("用户购电记录")), data,
                                          {{"dateSection", "购电日期：2024-05-01 ~ 2024-05-31"}});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("purchases.pdf"));
    ASSERT_TRUE(writePdf(r, pdf));
    QString all;
    int page = 1;
    // Reads pages until pdftotext returns nothing.
    for (;; ++page) {
        const QString text = pdfPageText(pdf, page);
        if (text.isEmpty())
            break;
        EXPECT_TRUE(text.contains(QStringLiteral("购电日期"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("第%1页").arg(page))) << page;
        EXPECT_EQ(text.contains(QStringLiteral("用户购电记录")), page == 1);
        all += text;
    }
    // page stops one past the last page that had text.
    EXPECT_GE(page - 1, 2);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(all.count(QString::number(200000 + i)), 1) << i;
    // Sixty rows of 10 and 5.35 total 600 and 321.00.
    EXPECT_TRUE(all.contains(QStringLiteral("600")));
    EXPECT_TRUE(all.contains(QStringLiteral("321.00")));
}

// --- The paged preview ---------------------------------------------------------

namespace {

// How much of an image is not white paper.
double inked(const QImage& image)
{
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 240;
    return double(dark) / (image.width() * image.height());
}

} // namespace

TEST(PagedPreview, ShowsTheSamePagesAsPaperOneAtATime)
{
    DataSet data;
    data.fields = {"Usr_id", "Buy_q", "PMoney"};
    for (int i = 0; i < 60; ++i)
        data.rows.append({QString::number(200000 + i), QStringLiteral("10"), QStringLiteral("5.35")});
    Report sheet = Report::sheet(QStringLiteral("开户信息"), Paper::A5);
    sheet.addHeader(QStringLiteral("用户号："), QStringLiteral("100023"));
    Report landscape = dayReport(40);
    landscape.page.orientation = QPageLayout::Landscape;
    // List, empty, landscape, sheet and template reports. The empty quoted dateSection expands to
    // nothing, and the last template file does not exist.
    const Report reports[] = {
        dayReport(100), dayReport(0), landscape, sheet,
        Report::fromTemplate(templatePath(kTemplates, QStringLiteral("用户购电记录")), data, {{"dateSection", "''"}}),
        Report::fromTemplate(QStringLiteral("/no/such/template.rtpl"), data),
    };
    QTemporaryDir dir;
    for (const Report& r : reports) {
        // One writer per report on the same file, so each report gets a fresh page layout.
        QPdfWriter writer(dir.filePath(QStringLiteral("r.pdf")));
        applyPageLayout(r, writer);
        const int onPaper = renderReport(r, writer);
        const PagedReport paged(r);
        // The preview must split into as many pages as renderReport paints on paper.
        EXPECT_EQ(paged.pageCount(), onPaper) << r.titleLines.value(0).toStdString();
        const QSizeF mm = r.page.pageLayout().fullRect(QPageLayout::Millimeter).size();
        // The page image keeps the paper's aspect ratio within 0.01.
        EXPECT_NEAR(paged.pageSize().width() / paged.pageSize().height(), mm.width() / mm.height(), 0.01);
        // Each page is painted on its own, and no two are alike.
        QList<QImage> images;
        for (int page = 0; page < paged.pageCount(); ++page) {
            images << paged.pageImage(page, 0.06);
            // A template report without a layout paints blank pages, so the ink check is skipped
            // for it.
            if (r.kind != Report::Kind::Template || r.layout) {
                EXPECT_GT(inked(images.last()), 0.005) << page;
            }
            for (int before = 0; before < page; ++before)
                EXPECT_NE(images[before], images.last()) << before << " " << page;
        }
    }
}

TEST(PagedPreview, OpensALongReportAtItsFirstPageAndPagesThrough)
{
    // 20000 rows give over 400 pages, a check that the dialog opens on the first page without
    // waiting on all of them.
    const Report r = dayReport(20000);
    PagedPreviewDialog preview(r);
    ASSERT_GT(preview.pageCount(), 400);
    EXPECT_EQ(preview.currentPage(), 0);
    EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("pageLabel"))->text(),
              QStringLiteral("第1页 / 共%1页").arg(preview.pageCount()));
    const QImage first = preview.pageImage();
    EXPECT_GT(inked(first), 0.01);
    preview.findChild<QToolButton*>(QStringLiteral("lastButton"))->click();
    EXPECT_EQ(preview.currentPage(), preview.pageCount() - 1);
    EXPECT_FALSE(preview.findChild<QToolButton*>(QStringLiteral("nextButton"))->isEnabled());
    EXPECT_NE(preview.pageImage(), first);
    // Asking for a page past the end shows the last page.
    preview.showPage(preview.pageCount() + 5);
    EXPECT_EQ(preview.currentPage(), preview.pageCount() - 1);
}

TEST(TemplatePdf, AMissingTemplateIsAnEmptyPage)
{
    const Report r = Report::fromTemplate(QStringLiteral("/nonexistent/收款凭据.rtpl"), DataSet{}, {});
    // A missing template file leaves the layout null, yet writePdf still succeeds with one blank
    // page.
    EXPECT_FALSE(r.layout);
    QTemporaryDir dir;
    EXPECT_TRUE(writePdf(r, dir.filePath(QStringLiteral("empty.pdf"))));
    if (havePdfToText()) {
        EXPECT_TRUE(pdfPageText(dir.filePath(QStringLiteral("empty.pdf")), 1).trimmed().isEmpty());
    }
}

} // namespace

// --- The office's printers --------------------------------------------------

TEST(PrintSettings, PapersMarginsAndTheFileKeepTheOtherGroups)
{
    const struct {
        const char* text;
        QSizeF mm;
    } papers[] = {{"A4", {210, 297}}, {"a5", {148, 210}}, {"100x58", {100, 58}}, {" 241 X 93.5 ", {241, 93.5}},
                  {"", {}},           {"B4", {}},         {"10x10", {}},         {"100x", {}}};
    // Names ignore case, and "WxH" takes x or X, surrounding spaces and decimals. Every other text
    // in the table, including 10x10, gives an empty size.
    for (const auto& p : papers)
        EXPECT_EQ(paperFromText(p.text), p.mm) << p.text;

    // The printer's paper replaces the document's; its margins are the least.
    Report receipt = Report::sheet(QStringLiteral("收款凭据"), Paper::Custom);
    receipt.page.customSize = {100, 58};
    receipt.page.margins = {2, 2, 2, 2};
    // Printer "pdf", no paper of its own, and margins of its own.
    PrinterChoice choice{QStringLiteral("pdf"), QString(), {5, 0, 0, 8}};
    Report fitted = choice.fitted(receipt);
    EXPECT_EQ(fitted.page.customSize, QSizeF(100, 58));
    // Each side takes the larger of printer and document margins: (5,0,0,8) against (2,2,2,2)
    // gives (5,2,2,8).
    EXPECT_EQ(fitted.page.margins, QMarginsF(5, 2, 2, 8));
    choice.paper = QStringLiteral("A4");
    fitted = choice.fitted(receipt);
    // A printer paper name replaces the document's custom size.
    EXPECT_EQ(fitted.page.paper, Paper::A4);

    QTemporaryDir dir;
    {
        // The INI file is first given a setting in another group, so the test can check that
        // saving keeps it.
        QSettings ini(dir.filePath(QStringLiteral("OMBX256.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Reader/Type"), QStringLiteral("pcsc"));
    }
    PrintSettings s;
    s.receipt = {QStringLiteral("pdf"), QStringLiteral("100x58"), {1, 2, 3, 4}};
    s.reports.queue = QStringLiteral("office");
    s.receiptToPdf = true;
    ASSERT_TRUE(s.save(dir.path()));
    const PrintSettings back = PrintSettings::load(dir.path());
    EXPECT_EQ(back.receipt, s.receipt);
    EXPECT_EQ(back.reports, s.reports);
    EXPECT_TRUE(back.receiptToPdf);
    EXPECT_EQ(QSettings(dir.filePath(QStringLiteral("OMBX256.ini")), QSettings::IniFormat).value("Reader/Type"),
              QStringLiteral("pcsc"));
    // Loading from a folder with no settings file gives a default receipt choice.
    EXPECT_EQ(PrintSettings::load(dir.filePath(QStringLiteral("none"))).receipt, PrinterChoice());
}
