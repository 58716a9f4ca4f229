// Printing through a real CUPS server: a server of the test's own with a
// cups-pdf queue, a disabled queue and a queue whose device fails. Each
// document is read back as the server spooled it.
#include "buywindow.h"
#include "capitals.h"
#include "changemeterwindow.h"
#include "cupsserver.h"
#include "customerform.h"
#include "descriptions.h"
#include "fixture.h"
#include "previewdialog.h"
#include "printerswindow.h"
#include "printsettings.h"
#include "querywindow.h"
#include "receipt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <memory>

using namespace ombx;

namespace {

// Runs an external program and returns what it wrote to standard output, decoded as UTF-8. It
// waits at most 60 seconds and ignores the exit code, so a program that does not start gives an
// empty text and the callers' checks on that text fail.
QString tool(const QString& name, const QStringList& args)
{
    QProcess p;
    p.start(name, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF, without blanks and line ends.
QString pdfText(const QString& path)
{
    // The output file "-" sends the text to standard output. simplified() turns each run of blanks
    // and line ends into one space, and the spaces are then removed, so a label and its value such
    // as "购电量（度）" and "100" match as one piece however the page spaced them.
    return tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
        .simplified()
        .remove(QLatin1Char(' '));
}

// Pages and the first page's size in millimetres, from pdfinfo.
struct PdfInfo {
    int pages = 0;
    QSizeF mm;
};

// Pulls the page count and the first page size from pdfinfo's text; a line that does not match
// captures an empty text, which reads as 0.
PdfInfo pdfInfo(const QString& path)
{
    const QString info = tool(QStringLiteral("pdfinfo"), {path});
    PdfInfo out;
    out.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    // Points become millimetres as pts × 25.4 / 72, rounded: A4's 595 x 842 pts give 209.9 and
    // 297.04, so (210, 297), which the tests compare as exact sizes.
    out.mm = QSizeF(qRound(size.captured(1).toDouble() * 25.4 / 72), qRound(size.captured(2).toDouble() * 25.4 / 72));
    return out;
}

// Presses "打印" in the preview the next time one opens, and accepts the
// printer dialog a report's print shows; `pages` gets the preview's count.
void printFromNextPreview(int* pages = nullptr)
{
    // The timer fires only once the event loop runs again, which is inside the modal preview the
    // caller's print call opens, so it has to be armed before that call; if the active modal
    // widget is then no PagedPreviewDialog, it does nothing.
    QTimer::singleShot(0, [pages] {
        auto* preview = qobject_cast<PagedPreviewDialog*>(QApplication::activeModalWidget());
        if (!preview)
            return;
        if (pages)
            *pages = preview->pageCount();
        // Armed before onPrint because a report's print opens a modal QPrintDialog and does not
        // return until it closes; when no print dialog is showing, this timer does nothing.
        QTimer::singleShot(0, [] {
            if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
                dialog->accept();
        });
        preview->onPrint();
    });
}

// Runs every test against one CUPS server started for the whole suite. A failed start is only kept
// in serverError, so each test's SetUp then fails with the server's own message.
class PrintingOnCups : public CounterFixture {
protected:
    static inline std::unique_ptr<CupsServer> server;
    static inline QString serverError;

    static void SetUpTestSuite()
    {
        server = std::make_unique<CupsServer>();
        if (!server->start())
            serverError = server->error();
    }
    static void TearDownTestSuite() { server.reset(); }

    // Built from program.path(); the base fixture is constructed before this member, so its
    // program is already there. SetUp hands it to the windows through ctx.printing.
    QtPrinting cups{program.path()};

    void SetUp() override
    {
        ASSERT_TRUE(serverError.isEmpty()) << serverError.toStdString();
        CounterFixture::SetUp();
        cups.patienceMs = 600000; // a busy machine's gs takes its time; the job is followed to its end
        ctx.printing = &cups;
    }

    // Saves both queues to the program's settings. The tests give the queue they do not expect to
    // be used "paused", so a job sent there would raise a failure prompt, which their
    // empty-prompter checks catch.
    void usePrinters(const QString& receiptQueue, const QString& reportsQueue)
    {
        PrintSettings s;
        s.receipt.queue = receiptQueue;
        s.reports.queue = reportsQueue;
        ASSERT_TRUE(s.save(program.path()));
    }

    // Customer 1, 王五, sold 100 kWh at 0.535 through the buy window.
    void sell(TFmBuy& buy)
    {
        // 100 kWh at 0.535 costs 53.50, the sum the receipt test looks for. The prompter is
        // cleared so that later checks see only what printing says.
        buy.findChild<QLineEdit*>("quantityEdit")->setText("100");
        buy.onBuy();
        ASSERT_EQ(prompter.last(), QString("买电成功！"));
        prompter.clear();
    }

    void openCustomer()
    {
        // Meter "A-1" is the old meter number the change sheet is expected to show.
        openaccount::Form f = customerForm(1, "王五");
        f.meterNumber = "A-1";
        openOnCard(db, reader, f);
    }

    QString spooled() const { return server->spooledDocument(cups.lastJob()); }
};

} // namespace

TEST_F(PrintingOnCups, TheReceiptAndItsReprintComeOutOfTheReceiptQueueOnTheTemplatesPaper)
{
    usePrinters("pdf", "paused");
    openCustomer();
    TFmBuy buy(ctx, 1);
    sell(buy);
    const QString invoice = buy.findChild<QLineEdit*>("invoiceEdit")->text();

    // The preview's 打印 goes to the receipt queue, asking nothing.
    printFromNextPreview();
    buy.onPrint();
    EXPECT_TRUE(prompter.entries.isEmpty()) << prompter.texts().join('\n').toStdString();
    ASSERT_GT(cups.lastJob(), 0);
    QString text = pdfText(spooled());
    // The invoice shown after the sale, the customer, 100 kWh, and 53.50 both written out and in
    // figures.
    for (const QString& expected : {invoice, QString("王五"), QString("购电量（度）100"), QString("伍拾叁元伍角"),
                                    QString("￥53.50元")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("补打"));
    // The receipt template's 100 × 58 mm paper, read back from the spooled PDF.
    EXPECT_EQ(pdfInfo(spooled()).mm, QSizeF(100, 58));
    // PrintNo counts the prints of this sale: 1 after the first, 2 after the reprint.
    EXPECT_EQ(count("select PrintNo from UsrBuy where Usr_id=1 and Buy_T=1"), 1);

    // The reprint is marked as one.
    const int first = cups.lastJob();
    printFromNextPreview();
    ASSERT_TRUE(receipt::reprint(ctx, "1", "1", "1"));
    ASSERT_GT(cups.lastJob(), first);
    text = pdfText(spooled());
    for (const QString& expected : {QString("购电凭据（补打）"), invoice, QString("王五"), QString("伍拾叁元伍角")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(pdfInfo(spooled()).mm, QSizeF(100, 58));
    EXPECT_EQ(count("select PrintNo from UsrBuy where Usr_id=1 and Buy_T=1"), 2);
}

TEST_F(PrintingOnCups, AMonthReportAndTheChangeSheetGoToTheReportQueueWithThePreviewsPages)
{
    usePrinters("paused", "pdf");
    openCustomer();
    {
        TFmBuy buy(ctx, 1);
        sell(buy);
    }
    // Enough sales this month for several pages.
    const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
    // Buy_T 100 to 229 with invoices M100 to M229, all dated now so this month's report holds
    // them; M229, the last one, must be on the printed pages.
    for (int i = 0; i < 130; ++i)
        db.exec(QString("insert into UsrBuy (Usr_id, Usr_Name, Buy_T, Card_T, Buy_q, PMoney, Invoice, Addr, Dat_Buy, Optr) "
                        "values (1, '王五', %1, 1, 10, 5.35, 'M%1', '城关镇', '%2', 'op1')")
                    .arg(100 + i)
                    .arg(now));
    const queries::QueryDescription monthly = queries::monthReport();
    queries::QueryWindow month(monthly, ctx);
    month.onQuery();
    int pages = 0;
    // pages gets the preview's page count, which the spooled PDF must equal: the report printed
    // the pages it previewed.
    printFromNextPreview(&pages);
    month.onPrint();
    EXPECT_TRUE(prompter.entries.isEmpty()) << prompter.texts().join('\n').toStdString();
    ASSERT_GT(cups.lastJob(), 0);
    const PdfInfo info = pdfInfo(spooled());
    EXPECT_GT(pages, 1);
    EXPECT_EQ(info.pages, pages);
    EXPECT_EQ(info.mm, QSizeF(210, 297));
    EXPECT_TRUE(pdfText(spooled()).contains("M229"));

    // The change of meter's sheet.
    TFmChangeMtr change(ctx, 100);
    change.onTypeChosen(1);
    change.findChild<QLineEdit*>("purchaseEdit")->setText("90");
    change.findChild<QLineEdit*>("newNumberEdit")->setText("B-2");
    change.findChild<QLineEdit*>("invoiceEdit")->setText("F001");
    change.onChange();
    ASSERT_EQ(prompter.last(), QString("换表成功！"));
    prompter.clear();
    const int monthJob = cups.lastJob();
    printFromNextPreview();
    change.onSheet();
    EXPECT_TRUE(prompter.entries.isEmpty()) << prompter.texts().join('\n').toStdString();
    ASSERT_GT(cups.lastJob(), monthJob);
    const QString sheet = pdfText(spooled());
    // The new meter and invoice typed above, and A-1, the old meter given to customer 1.
    for (const char* expected : {"换表信息", "B-2", "F001", "A-1"})
        EXPECT_TRUE(sheet.contains(QString::fromUtf8(expected))) << expected << "\n" << sheet.toStdString();
    EXPECT_EQ(pdfInfo(spooled()).mm, QSizeF(210, 297));
}

TEST_F(PrintingOnCups, EveryPrinterFaultNamesItsReasonAndLeavesTheReceiptToReprint)
{
    openCustomer();
    TFmBuy buy(ctx, 1);
    sell(buy);
    const struct {
        const char* queue;
        const char* reason;
    } faults[] = {
        {"paused", "已停用"},         // disabled by the office
        {"broken", "没有送到打印机"}, // the device fails the job
        {"gone", "不存在"},           // a queue that was removed
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.queue);
        usePrinters(fault.queue, "pdf");
        prompter.clear();
        // The preview still opens and its 打印 is pressed; the queue's fault comes back as the
        // single prompt checked below.
        printFromNextPreview();
        buy.onPrint();
        ASSERT_EQ(prompter.entries.size(), 1) << prompter.texts().join('\n').toStdString();
        const QString message = prompter.last();
        // The general failure line comes first, then this queue's own reason.
        EXPECT_TRUE(message.startsWith("当前默认打印机不能打印或者没有装打印机！\n")) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(fault.reason))) << message.toStdString();
        EXPECT_TRUE(message.contains("票据补打")) << message.toStdString();
        // The sale stands; the receipt was not counted as printed.
        EXPECT_EQ(count("select count(*) from UsrBuy where Usr_id=1 and Buy_T=1"), 1);
        // An empty PrintNo: the failed attempts did not count as prints.
        EXPECT_EQ(db.select("select PrintNo from UsrBuy where Usr_id=1 and Buy_T=1").text(0, 0), QString());
    }
    // Once the office prints on a working queue, 票据补打 prints it.
    usePrinters("pdf", "pdf");
    prompter.clear();
    printFromNextPreview();
    // After the three failed prints and this reprint PrintNo is 1, counting only the print that
    // reached a working queue.
    ASSERT_TRUE(receipt::reprint(ctx, "1", "1", ""));
    EXPECT_TRUE(prompter.entries.isEmpty()) << prompter.texts().join('\n').toStdString();
    EXPECT_TRUE(pdfText(spooled()).contains("王五"));
    EXPECT_EQ(count("select PrintNo from UsrBuy where Usr_id=1 and Buy_T=1"), 1);
}

TEST_F(PrintingOnCups, TheSettingsChooseAmongTheQueuesCupsLists)
{
    // The receipt queue combo holds an empty entry and then the server's queues; "gone" does not
    // exist on the server and is not listed.
    TFmPrinters w(ctx);
    auto* queues = w.findChild<QComboBox*>("receiptQueueCombo");
    QStringList listed;
    for (int i = 0; i < queues->count(); ++i)
        listed << queues->itemData(i).toString();
    EXPECT_EQ(listed, (QStringList{"", "broken", "paused", "pdf"}));
    queues->setCurrentIndex(queues->findData("pdf"));
    w.findChild<QComboBox*>("receiptPaperCombo")->setEditText("100x58");
    w.findChild<QDoubleSpinBox*>("receiptLeftMargin")->setValue(3);
    auto* reports = w.findChild<QComboBox*>("reportsQueueCombo");
    reports->setCurrentIndex(reports->findData("broken"));
    w.findChild<QCheckBox*>("receiptToPdfBox")->setChecked(true);
    w.onOk();
    EXPECT_EQ(w.result(), QDialog::Accepted);

    QSettings ini(QDir(program.path()).filePath("OMBX256.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Printing/Receipt").toString(), QString("pdf"));
    EXPECT_EQ(ini.value("Printing/ReceiptPaper").toString(), QString("100x58"));
    // Only the left margin was set; the stored list gives it first and the other three as 0.
    EXPECT_EQ(ini.value("Printing/ReceiptMargins").toString(), QString("3,0,0,0"));
    EXPECT_EQ(ini.value("Printing/Reports").toString(), QString("broken"));
    EXPECT_EQ(ini.value("Printing/ReportsPaper").toString(), QString());
    EXPECT_TRUE(ini.value("Printing/ReceiptToPdf").toBool());

    // A paper it cannot read is refused, and nothing is written.
    TFmPrinters again(ctx);
    again.findChild<QComboBox*>("reportsPaperCombo")->setEditText("B4");
    again.onOk();
    EXPECT_EQ(prompter.last(), QString("纸张“B4”不认识：请填 A4、A5，或 宽x高（毫米），如 100x58。"));
    // Still the queue saved by the first dialog, so the refused one wrote nothing.
    EXPECT_EQ(PrintSettings::load(program.path()).reports.queue, QString("broken"));
}
