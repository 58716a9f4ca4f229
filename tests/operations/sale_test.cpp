/*
 * Tests the sale arithmetic (quotes by quantity or by amount, CT ratio parsing, money text),
 * invoice numbering, and recording a sale through a card-operation intent. The figure tests call
 * pure functions and compare formatted text. The record test commits an intent first, checks that
 * nothing is counted yet, then records it and checks the counters, the balance and the new
 * purchase row.
 */
#include "database.h"
#include "invoice.h"
#include "sale.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace ombx;
using namespace ombx::sale;

TEST(SaleFigures, ByQuantity)
{
    struct Case {
        qint64 kwh;
        const char* ct;
        double price, balance;
        const char *fee, *due, *newBalance;
    } cases[] = {
        {100, "1:1", 0.535, 0, "53.50", "53.50", "0"},
        {10, "1:1", 0.5, 10.00, "5.00", "0", "5.00"},
        {10, "100:5", 0.5, 0, "100.00", "100.00", "0"},
        {10, "1", 0.5, 5.00, "5.00", "0.00", "0"}, // fee equal to the balance uses it all
        {0, "1:1", 0.5, 2.5, "0.00", "0", "2.50"},
    };
    // The fee is quantity times primary over secondary times price; for example 10 kWh at 100:5
    // and 0.5 is 10 × 20 × 0.5 = 100.00. The balance is used before anything is due.
    for (const auto& c : cases) {
        const Quote q = byQuantity(c.kwh, parseCtRatio(c.ct), c.price, c.balance);
        EXPECT_EQ(q.feeText, QString(c.fee)) << c.kwh << " " << c.ct;
        EXPECT_EQ(q.dueText, QString(c.due)) << c.kwh << " " << c.ct;
        EXPECT_EQ(q.newBalance, QString(c.newBalance)) << c.kwh << " " << c.ct;
    }
}

TEST(SaleFigures, ByAmountKeepsWhatBuysNoWholeKwhAsBalance)
{
    // 100 paid plus a 0.30 balance makes 100.30. At 0.535 that buys 187 whole kWh costing 100.045,
    // shown as 100.05, which leaves 0.25 as balance.
    const Quote q = byAmount(100, 0.30, parseCtRatio("1:1"), 0.535);
    EXPECT_EQ(q.quantity, 187);
    EXPECT_EQ(q.feeText, QString("100.05"));
    EXPECT_EQ(q.newBalance, QString("0.25"));

    const Quote ct = byAmount(100, 0, parseCtRatio("100:5"), 0.5);
    EXPECT_EQ(ct.quantity, 10);
    EXPECT_EQ(ct.feeText, QString("100.00"));
    EXPECT_EQ(ct.newBalance, QString("0.00"));
}

TEST(SaleFigures, CtRatioAndMoneyText)
{
    EXPECT_DOUBLE_EQ(parseCtRatio("100:5").primary / parseCtRatio("100:5").secondary, 20.0);
    EXPECT_DOUBLE_EQ(parseCtRatio("7").primary / parseCtRatio("7").secondary, 1.0);
    // Each of these is refused: a non-numeric part, an empty part, or a zero on either side.
    for (const char* bad : {"a:5", "100:", "", "0:5", "5:0"})
        EXPECT_THROW(parseCtRatio(bad), ConversionError) << bad;
    // Rounds half up to cents, and a tiny negative shows as zero rather than "-0.00".
    EXPECT_EQ(money(0.125), QString("0.13"));
    EXPECT_EQ(money(-0.001), QString("0.00"));
}

TEST(SaleFigures, InvoiceNumberKeepsTheLastFourDigits)
{
    const QDate d(2026, 12, 11);
    EXPECT_EQ(invoice::number(d, 0), QString("202612110001"));
    EXPECT_EQ(invoice::number(d, 2), QString("202612110003"));
    // The suffix is the count plus one, kept to four digits: 9999 gives 0000 and 10000 gives 0001.
    EXPECT_EQ(invoice::number(d, 9999), QString("202612110000"));
    EXPECT_EQ(invoice::number(d, 10000), QString("202612110001"));
}

TEST(SaleRecord, IntentThenCountersBalanceAndRowInOneTransaction)
{
    TestProgramDir p;
    auto& db = p.db();
    db.exec("insert into Usr (Usr_id, Usr_Name, Card_T, Buy_T) values (5, '张三', 3, 4)");
    // These rows belong to another customer, one on the sale's day and one the day before. Only
    // the first is counted, so the invoice ends in 0002.
    db.append("UsrBuy", {{"Usr_id", "9"}, {"Dat_Buy", "2026-12-11 08:00:00"}});
    db.append("UsrBuy", {{"Usr_id", "9"}, {"Dat_Buy", "2026-12-10 23:59:59"}});

    Record r;
    r.user = 5;
    r.name = "张三";
    r.address = "幸福路1号";
    r.quantity = 100;
    r.cardCount = 3;
    r.buyCount = 4;
    r.unitPrice = 0.535;
    r.feeText = "53.50";
    r.paidText = "53.50";
    r.newBalance = "0";
    r.account = "op1";
    r.when = QDateTime(QDate(2026, 12, 11), QTime(9, 30, 0));
    cardop::Shows card;
    card.type = 1;
    card.user = 5;
    card.bureau = 1;
    const cardop::Plan sale = plan(r, card);
    ASSERT_TRUE(cardop::check(sale).isEmpty());
    const qint64 intent = cardop::commitIntent(db, sale);
    EXPECT_EQ(db.select("select count(*) from CardOp").integer(0, 0), 1);
    // The intent alone leaves the counters untouched; only recordIntent applies them.
    EXPECT_EQ(db.select("select Buy_T from Usr where Usr_id='5'").integer(0, 0), 4); // not yet
    EXPECT_EQ(cardop::recordIntent(db, sale, intent), QString("202612110002"));
    EXPECT_EQ(db.select("select count(*) from CardOp").integer(0, 0), 0);

    const Rows u = db.select("select Card_T, Buy_T, Remain from Usr where Usr_id='5'");
    // Card_T and Buy_T each rise by one, from 3 and 4.
    EXPECT_EQ(u.integer(0, 0), 4);
    EXPECT_EQ(u.integer(0, 1), 5);
    EXPECT_DOUBLE_EQ(u.number(0, 2), 0.0);
    const Rows b = db.select("select Buy_q, Card_T, Buy_T, Price, PMoney, Invoice, Optr, Memo, Dat_Buy from UsrBuy "
                             "where Usr_id=5");
    ASSERT_EQ(b.count(), 1);
    EXPECT_EQ(b.text(0, "Price"), QString("0.535"));
    EXPECT_EQ(b.text(0, "Invoice"), QString("202612110002"));
    EXPECT_TRUE(b.isNull(0, "Memo"));
    EXPECT_EQ(b.text(0, "Dat_Buy"), QString("2026-12-11 09:30:00"));

    // A value that does not fit is found before anything is written.
    r.feeText = "not money";
    // The check names the bad value. Buy_T staying at 5 and the single row show that nothing was
    // written.
    EXPECT_TRUE(cardop::check(plan(r, card)).contains("not money"));
    EXPECT_EQ(db.select("select Buy_T from Usr where Usr_id='5'").integer(0, 0), 5);
    EXPECT_EQ(db.select("select count(*) from UsrBuy where Usr_id=5").integer(0, 0), 1);
}
