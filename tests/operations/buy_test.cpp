/*
 * Tests the buy window TFmBuy and the reprint window TFrmpjbd on a counter fixture with a virtual
 * card reader, a database, a recording prompter and a printing stub. Buy::openCustomer opens
 * customer 1 on the card on the reader. sell types a quantity, presses buy and returns the last
 * message. customer reads back the customer's counters and balance. The tests cover a sale by
 * quantity and its receipt, a sale by amount that keeps the change as balance, refusals before the
 * card write, reprint counting with the PDF fallback when there is no printer, and two sales with
 * the meter taking the first purchase in between.
 */
#include "buywindow.h"
#include "cardchecks.h"
#include "customerform.h"
#include "fixture.h"
#include "printsettings.h"
#include "meter.h"
#include "openaccount.h"
#include "receipt.h"
#include "reprintwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace ombx;

namespace {

struct Buy : CounterFixture {
    // Opens customer 1 on the card on the reader (CT as given).
    void openCustomer(const QString& ct = "1:1")
    {
        openaccount::Form f = customerForm(1);
        f.address = "幸福路1号";
        // The CT text is split at the colon: "1:1" gives primary "1" and secondary "1".
        f.ctPrimary = ct.section(':', 0, 0);
        f.ctSecondary = ct.section(':', 1, 1);
        openOnCard(db, reader, f);
    }
    // Looks a child up by its object name; this returns null when no child has that name.
    static QLineEdit* edit(TFmBuy& w, const char* name) { return w.findChild<QLineEdit*>(name); }
    // Sells by quantity in a fresh window; returns the window's last message.
    QString sell(TFmBuy& w, const QString& kwh)
    {
        edit(w, "quantityEdit")->setText(kwh);
        w.onBuy();
        // Only the last message is returned, so any earlier prompt from the same press is not
        // seen.
        return prompter.last();
    }
    Rows customer() { return ctx.db->select("select Card_T, Buy_T, Remain from Usr where Usr_id=1"); }
};

} // namespace

TEST_F(Buy, SellsByQuantityAndRecordsTheSale)
{
    openCustomer();
    TFmBuy w(ctx, 1);
    EXPECT_EQ(edit(w, "balanceEdit")->text(), QString("0.0"));
    EXPECT_EQ(edit(w, "meterTypeEdit")->text(), QString("单相|5(20)A"));
    edit(w, "quantityEdit")->setText("100");
    // Leaving the quantity field computes the fee: 100 kWh × 0.535 = 53.50, and the amount due is
    // the same with a zero balance.
    ASSERT_TRUE(w.onQuantityLeft());
    EXPECT_EQ(edit(w, "feeEdit")->text(), QString("53.50"));
    EXPECT_EQ(edit(w, "dueEdit")->text(), QString("53.50"));
    EXPECT_EQ(sell(w, "100"), QString("买电成功！"));
    EXPECT_TRUE(w.sold());
    EXPECT_FALSE(w.findChild<QPushButton*>("BitBtn1")->isEnabled());
    EXPECT_TRUE(w.findChild<QPushButton*>("BitBtn2")->isEnabled());
    // The invoice is the date followed by a four-digit count; the first sale of the day ends in
    // 0001.
    EXPECT_EQ(edit(w, "invoiceEdit")->text(), QDate::currentDate().toString("yyyyMMdd") + "0001");
    EXPECT_EQ(reader.GetKWH(), 100);
    // After a sale the card's flag reads 0; it reads 255 while no purchase is waiting.
    EXPECT_EQ(reader.GetValiFlag(), 0);
    EXPECT_EQ(customer().integer(0, "Card_T"), 1);
    EXPECT_EQ(customer().integer(0, "Buy_T"), 1);

    // The window sells once.
    w.onBuy();
    // Still one row: a second press does not sell again.
    EXPECT_EQ(count("select count(*) from UsrBuy"), 1);

    // The receipt: the sale's row, 53.50 and its capitals; PrintNo 1 after each print.
    for (int press = 0; press < 2; ++press) {
        w.onPrint();
        ASSERT_TRUE(printing.last.has_value());
        EXPECT_EQ(printing.last->variable("totalcurr"), QString("53.50"));
        EXPECT_EQ(printing.last->variable("BigNum"), QString("伍拾叁元伍角"));
        EXPECT_EQ(count("select PrintNo from UsrBuy where Usr_id=1 and Buy_T=1"), 1);
    }
}

TEST_F(Buy, ByAmountKeepsTheChangeAsBalance)
{
    openCustomer();
    // With 0.30 already on the account and 100 paid, 100.30 is available. 187 kWh costs 100.045,
    // shown as 100.05, while 188 kWh would cost 100.58, which is too much. That leaves 100.30 −
    // 100.05 = 0.25 as the new balance.
    db.exec("update Usr set Remain=0.30 where Usr_id=1");
    TFmBuy w(ctx, 1);
    w.selectByAmount();
    edit(w, "amountEdit")->setText("100");
    w.onBuy();
    EXPECT_EQ(prompter.last(), QString("买电成功！"));
    EXPECT_EQ(edit(w, "amountQuantityEdit")->text(), QString("187"));
    EXPECT_EQ(edit(w, "amountFeeEdit")->text(), QString("100.05"));
    const Rows b = db.select("select Buy_q, PMoney, Pay, Remain from UsrBuy");
    EXPECT_EQ(b.integer(0, "Buy_q"), 187);
    EXPECT_DOUBLE_EQ(b.number(0, "Pay"), 100);
    EXPECT_DOUBLE_EQ(b.number(0, "Remain"), 0.25);
    EXPECT_DOUBLE_EQ(customer().number(0, "Remain"), 0.25);
}

TEST_F(Buy, RefusalsBeforeTheCardWrite)
{
    openCustomer();
    TFmBuy w(ctx, 1);
    EXPECT_EQ(sell(w, "501"), QString("最大购电量为500,请重新修改电量！"));
    EXPECT_EQ(sell(w, "0"), QString("电量为0，不能购电！"));
    EXPECT_EQ(sell(w, ""), QString("电量值输入不是整数！"));
    // All three refusals left the flag at 255, so none of them wrote to the card.
    EXPECT_EQ(reader.GetValiFlag(), 255);
    EXPECT_EQ(sell(w, "500"), QString("买电成功！")); // exactly the maximum sells
}

TEST_F(Buy, ReprintCountsEveryPrint)
{
    openCustomer();
    {
        TFmBuy w(ctx, 1);
        sell(w, "100");
    }
    TFrmpjbd w(ctx);
    auto* user = w.findChild<QLineEdit*>("userEdit");
    auto* list = w.findChild<QTableWidget*>("StringGrid1");
    // Each reprint raises PrintNo by one, so it reads 1 and then 2. The padded "  1 " checks that
    // the search trims the user number. The list empties after a reprint, which is why each pass
    // calls onFind again.
    for (int expected : {1, 2}) {
        user->setText("  1 ");
        w.onFind();
        ASSERT_EQ(list->rowCount(), 1);
        const QTableWidgetItem* when = list->item(0, 4);
        // The date-time column must be at least as wide as its text, so the value is not wrapped.
        EXPECT_GE(list->columnWidth(4), list->fontMetrics().horizontalAdvance(when->text())) << "date-time on one line";
        EXPECT_EQ(w.findChild<QLineEdit*>("nameEdit")->text(), QString("张三"));
        w.onReprint();
        EXPECT_EQ(count("select PrintNo from UsrBuy"), expected);
        EXPECT_EQ(list->rowCount(), 0);
        EXPECT_EQ(printing.last->variable("totalcurr"), QString("53.50"));
    }
    // Without a printer: the message and the choice to keep receipts as PDF
    // files. Declined, the receipt is previewed; nothing is counted as printed.
    printing.printerInstalled = false;
    printing.last.reset();
    const int previews = printing.previews;
    w.onFind();
    prompter.clear();
    // The queued false declines the PDF question, so the receipt is previewed instead.
    prompter.answer({false});
    w.onReprint();
    EXPECT_EQ(prompter.texts().first(), QString("请先安装打印机！"));
    EXPECT_EQ(printing.previews, previews + 1);
    // Declining does not store the PDF choice.
    EXPECT_FALSE(PrintSettings::load(program.path()).receiptToPdf);
    // Chosen, the counter keeps it: this and every later receipt become a PDF
    // file in one step, named in the status bar, marked as a reprint.
    const QDir pdfs(QDir(program.path()).filePath("PDF"));
    for (int receipt : {1, 2}) {
        SCOPED_TRACE(receipt);
        w.onFind();
        prompter.clear();
        prompter.statuses.clear();
        w.onReprint();
        // The first pass asks the question after the no-printer message. The stored setting at the
        // end shows that PDF was chosen.
        if (receipt == 1) {
            ASSERT_EQ(prompter.texts().size(), 2);
            EXPECT_EQ(prompter.texts()[0], QString("请先安装打印机！"));
            EXPECT_TRUE(prompter.texts()[1].startsWith("没有打印机时收据直接存为PDF吗？"));
        } else {
            // Once the choice is stored, later receipts go to PDF with no prompt.
            EXPECT_TRUE(prompter.entries.isEmpty()) << prompter.texts().join('\n').toStdString();
        }
        // QDir::Time lists the newest file first, and there is one file per receipt made so far.
        const QStringList files = pdfs.entryList({"收款凭据补打-1-1-*.pdf"}, QDir::Files, QDir::Time);
        ASSERT_EQ(files.size(), receipt);
        const QString pdf = pdfs.filePath(files.first());
        EXPECT_EQ(prompter.statuses, QStringList{"收据已存为PDF文件：" + QDir::toNativeSeparators(pdf)});
        EXPECT_GT(QFileInfo(pdf).size(), 0);
    }
    EXPECT_TRUE(PrintSettings::load(program.path()).receiptToPdf);
    // Previews and PrintNo are unchanged, so PDF receipts are not counted as printed.
    EXPECT_EQ(printing.previews, previews + 1);
    EXPECT_EQ(count("select PrintNo from UsrBuy"), 2);
}

TEST_F(Buy, EndToEndBlankCardToSecondSale)
{
    // Blank card → open account → buy → the meter takes it → buy again.
    EXPECT_TRUE(checks::forOpenAccount(reader, prompter).ok);
    openCustomer();
    ASSERT_TRUE(checks::forBuy(reader, db, prompter).ok) << prompter.last().toStdString();
    {
        TFmBuy w(ctx, 1);
        ASSERT_EQ(sell(w, "100"), QString("买电成功！"));
    }
    // The purchase is still on the card: no second sale before the meter takes it.
    prompter.clear();
    // The flag is still 0 from the first sale, so the buy check refuses until the meter has read
    // the card.
    EXPECT_FALSE(checks::forBuy(reader, db, prompter).ok);
    EXPECT_TRUE(prompter.last().startsWith("电量有效,请退出！\n请客户先把卡插入电表"));

    // The meter takes the 100 kWh with a use of 30, and the flag returns to 255.
    const Meter::Result taken = Meter(reader).insertCard(reader.cardOnReader(), Meter::Use{30});
    ASSERT_TRUE(taken.tookPurchase) << taken.message.toStdString();
    EXPECT_EQ(reader.GetValiFlag(), 255);

    const checks::Passed again = checks::forBuy(reader, db, prompter);
    ASSERT_TRUE(again.ok) << prompter.last().toStdString();
    {
        TFmBuy w(ctx, again.user);
        ASSERT_EQ(sell(w, "50"), QString("买电成功！"));
    }
    // Both counters went from 1 to 2 with the second sale.
    EXPECT_EQ(customer().integer(0, "Card_T"), 2);
    EXPECT_EQ(customer().integer(0, "Buy_T"), 2);
    const Rows rows = db.select("select Buy_q, Card_T, Buy_T, Invoice from UsrBuy order by Buy_T");
    ASSERT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.integer(1, "Buy_q"), 50);
    // The second sale of the day gets the next four-digit count.
    EXPECT_TRUE(rows.text(1, "Invoice").endsWith("0002"));
    EXPECT_TRUE(Meter(reader).insertCard(reader.cardOnReader()).tookPurchase);
    // 120 agrees with 100 − 30 + 50: the first purchase less what was used, plus the second.
    EXPECT_DOUBLE_EQ(reader.SanReadAckkwh(), 120);
}
