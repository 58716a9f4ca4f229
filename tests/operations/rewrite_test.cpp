#include "buywindow.h"
#include "cardchecks.h"
#include "cardpassword.h"
#include "customerform.h"
#include "fixture.h"
#include "meter.h"
#include "openaccount.h"
#include "rewrite.h"
#include "rewritewindow.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace ombx;

namespace {

// Customer 1 at 0.5 per kWh with a purchase of 100 kWh (50.00) on the card,
// not yet taken by the meter.
struct Rewrite : CounterFixture {
    void SetUp() override
    {
        CounterFixture::SetUp();
        db.exec("update PriceType set Base_P=0.5, Addon_p=0, Plus_p=0, City_p=0");
        openOnCard(db, reader, customerForm(1));
        TFmBuy buy(ctx, 1);
        buy.findChild<QLineEdit*>("quantityEdit")->setText("100");
        buy.onBuy();
        ASSERT_EQ(prompter.last(), QString("买电成功！"));
        prompter.clear();
    }
    static QLineEdit* edit(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(name); }
    Rows purchase() { return db.select("select Buy_q, PMoney, Pay, Memo from UsrBuy where Usr_id=1 and Buy_T=1"); }
};

} // namespace

TEST(RewriteCost, ChangeAgainstTheOldAmount)
{
    const struct {
        qint64 quantity;
        const char* ct;
        const char* newMoney;
        const char* changeText;
        const char* pay; // from an amount due of 50
    } cases[] = {
        {80, "1:1", "40.00", "-10.00", "40"},
        {120, "1:1", "60.00", "10.00", "60"},
        {100, "1:1", "50.00", "0", "50"},
        {10, "100:5", "100.00", "50.00", "100"},
    };
    for (const auto& c : cases) {
        const rewrite::Cost cost = rewrite::cost(c.quantity, 0.5, c.ct, "50.00");
        EXPECT_EQ(cost.newMoney, QString(c.newMoney)) << c.quantity;
        EXPECT_EQ(cost.changeText, QString(c.changeText)) << c.quantity;
        EXPECT_EQ(rewrite::newPay(50, cost.change), QString(c.pay)) << c.quantity;
    }
    // A price whose product is not exact in binary still changes by whole cents.
    EXPECT_EQ(rewrite::cost(100, 0.535, "1:1", "53.50").changeText, QString("0"));
    EXPECT_THROW(rewrite::cost(1, 0.5, "1:1", ""), ConversionError);
}

TEST_F(Rewrite, RewritesUnderTheSameIndexAndTheMeterTakesIt)
{
    TFmChangeEnum w(ctx);
    EXPECT_EQ(edit(w, "oldQuantityEdit")->text(), QString("100"));
    EXPECT_EQ(edit(w, "oldMoneyEdit")->text(), QString("50"));
    EXPECT_EQ(edit(w, "priceEdit")->text(), QString("0.5"));
    edit(w, "quantityEdit")->setText("80");
    // Leaving the field twice stores the same amount due as leaving it once.
    ASSERT_TRUE(w.onQuantityLeft());
    ASSERT_TRUE(w.onQuantityLeft());
    EXPECT_EQ(edit(w, "newMoneyEdit")->text(), QString("40.00"));
    EXPECT_EQ(edit(w, "changeEdit")->text(), QString("-10.00"));
    w.findChild<QPlainTextEdit*>("remarkEdit")->setPlainText("多买了");
    w.onWrite();
    EXPECT_EQ(prompter.last(), QString("改写电量成功！"));
    EXPECT_FALSE(w.findChild<QPushButton*>("writeButton")->isEnabled());

    EXPECT_EQ(reader.GetKWH(), 80);
    EXPECT_EQ(reader.GetValiFlag(), 0);
    unsigned char a = 0, b = 0;
    ASSERT_EQ(reader.ReadPassword(&a, &b), 0);
    EXPECT_EQ((CardPassword{a, b}), deriveCardPassword(80, 0, 1)); // the same index
    EXPECT_EQ(purchase().text(0, "Buy_q"), QString("80"));
    EXPECT_DOUBLE_EQ(purchase().number(0, "PMoney"), 40);
    EXPECT_DOUBLE_EQ(purchase().number(0, "Pay"), 40);
    EXPECT_EQ(purchase().text(0, "Memo"), QString("改写电量多买了"));
    const Rows usr = db.select("select Card_T, Buy_T, Remain from Usr where Usr_id=1");
    EXPECT_EQ(usr.integer(0, "Card_T"), 1);
    EXPECT_EQ(usr.integer(0, "Buy_T"), 1);

    // The load after the message shows the rewritten purchase.
    w.activated();
    EXPECT_EQ(edit(w, "oldQuantityEdit")->text(), QString("80"));

    // The meter takes the rewritten quantity; the next sale passes its checks.
    Meter meter(reader);
    const auto taken = meter.insertCard("card1");
    ASSERT_TRUE(taken.tookPurchase) << taken.message.toStdString();
    EXPECT_TRUE(taken.message.contains("took 80 kWh"));
    EXPECT_TRUE(checks::forBuy(reader, db, prompter).ok) << prompter.last().toStdString();
}

TEST_F(Rewrite, RefusesBeyondTheLargestPurchaseAndOnAFailedWrite)
{
    TFmChangeEnum w(ctx);
    edit(w, "quantityEdit")->setText("501");
    w.onWrite();
    EXPECT_EQ(prompter.last(), QString("最大购电量为500,请修改改写电量"));
    reader.failNext("WriteUserKWH");
    edit(w, "quantityEdit")->setText("500");
    w.onWrite();
    EXPECT_EQ(prompter.last(), QString("改写电量失败！"));
    EXPECT_EQ(reader.GetKWH(), 100);
    EXPECT_EQ(purchase().text(0, "Buy_q"), QString("100"));
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
    // Exactly the largest purchase is accepted.
    w.onWrite();
    EXPECT_EQ(prompter.last(), QString("改写电量成功！"));
    EXPECT_EQ(reader.GetKWH(), 500);
}

TEST_F(Rewrite, MismatchRefusesTheWriteAndIsNotRepeated)
{
    db.exec("update Usr set Card_T=2 where Usr_id=1");
    TFmChangeEnum w(ctx);
    EXPECT_EQ(prompter.texts(), QStringList{"卡中数据与系统数据不匹配，请查验后再购电！"});
    EXPECT_FALSE(w.closing());
    w.activated(); // the window active again after its own message
    EXPECT_EQ(prompter.texts().size(), 1);
    edit(w, "quantityEdit")->setText("80");
    w.onWrite();
    EXPECT_EQ(reader.GetKWH(), 100);
    EXPECT_EQ(purchase().text(0, "Buy_q"), QString("100"));

    // Card_T 0 with a purchase on the card closes the window.
    db.exec("update Usr set Card_T=0 where Usr_id=1");
    prompter.clear();
    TFmChangeEnum closing(ctx);
    EXPECT_EQ(prompter.last(), QString("卡中数据与系统数据不一致，请查验后再操作！"));
    EXPECT_TRUE(closing.closing());
}

TEST_F(Rewrite, AnErrorInTheLoadIsNotRepeatedByTheNextActivation)
{
    // A table the load reads is gone.
    db.exec(testOnPostgres() ? "ALTER TABLE MtrType RENAME TO MtrType_gone"
                             : "ALTER TABLE mtrtype.MtrType RENAME TO MtrType_gone");
    TFmChangeEnum w(ctx);
    ASSERT_EQ(prompter.entries.size(), 1);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Error);
    w.activated(); // the window active again after the error box
    EXPECT_EQ(prompter.entries.size(), 1);
    edit(w, "quantityEdit")->setText("80");
    w.onWrite();
    EXPECT_EQ(reader.GetKWH(), 100);
}

// A rewrite to the quantity already on the card changes nothing on it: no
// card is written, the rows are recorded at once, and an intent of such a
// rewrite left by a killed run is decided by the card all the same.
TEST_F(Rewrite, ToTheSameQuantityWritesNoCardAndNeverStaysOpen)
{
    TFmChangeEnum w(ctx);
    edit(w, "quantityEdit")->setText("100");
    w.findChild<QPlainTextEdit*>("remarkEdit")->setPlainText("核对");
    reader.failNext("WriteUserKWH"); // not reached
    w.onWrite();
    EXPECT_EQ(prompter.last(), QString("改写电量成功！"));
    EXPECT_EQ(purchase().text(0, "Memo"), QString("改写电量核对"));
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
    EXPECT_EQ(reader.GetKWH(), 100);

    const rewrite::Loaded l = rewrite::load(db, reader, prompter, 1);
    rewrite::Request q;
    q.quantity = 100;
    q.newMoney = "50.00";
    q.payText = "50";
    q.remark = "再核对";
    const qint64 id = cardop::commitIntent(db, rewrite::plan(l, q, cardop::readCard(reader), "op1"));
    ASSERT_GT(id, 0);
    const cardop::Resolution r = cardop::resolve(db, reader);
    EXPECT_EQ(r.kept.size(), 0);
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
    EXPECT_EQ(purchase().text(0, "Memo"), QString("改写电量再核对"));
}

// The window loads the card again whenever it becomes active, and right
// before the write it checks the card once more: a card the command would
// have refused is refused there too, and nothing is written onto it.
TEST_F(Rewrite, ACardThatFailsTheCommandsChecksIsNeverWritten)
{
    // Customer 2 on card2, whose purchase of 50 kWh the meter has taken.
    ASSERT_TRUE(reader.insert("card2"));
    openOnCard(db, reader, customerForm(2, "李四"));
    {
        TFmBuy buy(ctx, 2);
        buy.findChild<QLineEdit*>("quantityEdit")->setText("50");
        buy.onBuy();
        ASSERT_EQ(prompter.last(), QString("买电成功！"));
    }
    ASSERT_TRUE(Meter(reader).insertCard("card2").tookPurchase);
    ASSERT_TRUE(reader.insert("card1"));
    prompter.clear();

    // A refusal box for customer 1; meanwhile card2 is laid on the reader.
    TFmChangeEnum w(ctx);
    edit(w, "quantityEdit")->setText("501");
    w.onWrite();
    ASSERT_EQ(prompter.last(), QString("最大购电量为500,请修改改写电量"));
    ASSERT_TRUE(reader.insert("card2"));
    w.activated();
    EXPECT_EQ(prompter.last(), QString("电量无效，不能改写电量！"));
    EXPECT_TRUE(w.closing());
    edit(w, "quantityEdit")->setText("300");
    w.onWrite();
    EXPECT_EQ(reader.GetKWH(), 50);
    EXPECT_EQ(reader.GetValiFlag(), 255);
    EXPECT_EQ(db.select("select Buy_q from UsrBuy where Usr_id=2").text(0, 0), QString("50"));

    // Customer 1's purchase taken by the meter while the window is open: the
    // check right before the write refuses it.
    ASSERT_TRUE(reader.insert("card1"));
    prompter.clear();
    TFmChangeEnum again(ctx);
    ASSERT_TRUE(prompter.texts().isEmpty()) << prompter.last().toStdString();
    ASSERT_TRUE(Meter(reader).insertCard("card1").tookPurchase);
    edit(again, "quantityEdit")->setText("80");
    again.onWrite();
    EXPECT_EQ(prompter.texts(), QStringList{"电量无效，不能改写电量！"});
    EXPECT_TRUE(again.closing());
    EXPECT_EQ(reader.GetKWH(), 100);
    EXPECT_EQ(purchase().text(0, "Buy_q"), QString("100"));
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
}
