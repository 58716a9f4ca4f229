/*
 * Tests changing a customer's meter: working out the amount, and the TFmChangeMtr window's checks,
 * card write and records. The fixture gives meter type 2 a limit of 120 kWh and levels 50 and 20,
 * and leaves 0.5 as the only price part. customer() opens customer 1 on a card, sets the alarm,
 * buys through TFmBuy and clears the prompter. The window is built with the kWh carried from the
 * old meter. A successful change writes the card, updates Usr and adds an UsrBuy row, and a failed
 * card write records nothing and can be retried.
 */
#include "buywindow.h"
#include "cardchecks.h"
#include "changemeter.h"
#include "changemeterwindow.h"
#include "customerform.h"
#include "fixture.h"
#include "meter.h"
#include "openaccount.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace ombx;

namespace {

// Customer 1 (alarm `alarm`) on the single-phase meter with 30 kWh on the card
// not taken by the meter; the three-phase type allows 120 kWh.
struct ChangeMeter : CounterFixture {
    void SetUp() override
    {
        CounterFixture::SetUp();
        // With the other price parts zeroed, the amount is the quantity × 0.5; for example, 90 kWh
        // gives 45.00.
        db.exec("update MtrType set Max_qant=120, Alam_1=50, Alam_2=20 where Type_id=2");
        db.exec("update PriceType set Base_P=0.5, Addon_p=0, Plus_p=0, City_p=0");
    }
    void customer(int alarm, qint64 kwh)
    {
        openaccount::Form f = customerForm(1, "王五");
        f.meterNumber = "A-1";
        openOnCard(db, reader, f);
        // The alarm is set after opening, so the change window sees this value, not the form's.
        db.exec(QString("update Usr set Alam_1=%1 where Usr_id=1").arg(alarm));
        TFmBuy buy(ctx, 1);
        buy.findChild<QLineEdit*>("quantityEdit")->setText(QString::number(kwh));
        buy.onBuy();
        ASSERT_EQ(prompter.last(), QString("买电成功！"));
        // Clearing the prompter means later checks see only the window's own messages.
        prompter.clear();
    }
    static QLineEdit* edit(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(name); }
    // Calls the handler directly with a type index, without going through the combo box.
    static void choose(TFmChangeMtr& w, int type) { w.onTypeChosen(type); }
};

} // namespace

TEST(ChangeMeterAmount, QuantityTimesPriceAndCtRatio)
{
    // 10 × 0.5 × (100 / 5) = 100.00.
    EXPECT_EQ(changemeter::amount(10, 0.5, "100:5"), QString("100.00"));
    EXPECT_EQ(changemeter::amount(0, 0.5, "1:1"), QString("0.00"));
    // A ratio whose second number is 0 cannot be used and throws ConversionError.
    EXPECT_THROW(changemeter::amount(1, 0.5, "1:0"), ConversionError);
}

TEST_F(ChangeMeter, CarriesTheUntakenPurchaseAndTheNextSaleVerifies)
{
    customer(0, 30);
    TFmChangeMtr w(ctx, 30);
    EXPECT_EQ(edit(w, "oldTypeEdit")->text(), QString("单相|5(20)A"));
    EXPECT_EQ(edit(w, "previousEdit")->text(), QString("30"));
    auto* types = w.findChild<QComboBox*>("newTypeCombo");
    // No new type is chosen at first, so the change is refused with a prompt.
    EXPECT_EQ(types->currentIndex(), -1);
    w.onChange();
    EXPECT_EQ(prompter.last(), QString("请选择新表的表型！"));

    choose(w, 1); // 三相, no ratings: "50" with key 8
    EXPECT_EQ(w.findChild<QComboBox*>("newRatingCombo")->currentText(), QString("50"));
    edit(w, "purchaseEdit")->setText("100");
    // The carried 30 plus 100 gives 130, which is over the limit of 120. The change is refused and
    // the card still holds 30.
    w.onChange();
    EXPECT_EQ(prompter.last(), QString("最大购电量为120,请修改新购电量"));
    EXPECT_EQ(reader.GetKWH(), 30);

    // 30 + 90 = 120 is exactly the limit and is accepted.
    edit(w, "purchaseEdit")->setText("90");
    edit(w, "newNumberEdit")->setText("B-2");
    edit(w, "invoiceEdit")->setText("F001");
    w.onChange();
    ASSERT_EQ(prompter.last(), QString("换表成功！"));
    EXPECT_EQ(edit(w, "amountEdit")->text(), QString("45.00"));
    // After a success the change button is disabled, so the change cannot be repeated.
    EXPECT_FALSE(w.findChild<QPushButton*>("changeButton")->isEnabled());

    // The card: 120 kWh at index 0, the new type's levels (alarm 0 takes them).
    EXPECT_EQ(reader.GetKWH(), 120);
    EXPECT_EQ(reader.GetWarn1(), 5);
    EXPECT_EQ(reader.GetWarn2(), 20);
    const Rows usr = db.select("select Mtr_id, Rat_id, MtrNo, Buy_T, Card_T from Usr where Usr_id=1");
    EXPECT_EQ(usr.integer(0, "Mtr_id"), 2);
    EXPECT_EQ(usr.integer(0, "Rat_id"), 8);
    EXPECT_EQ(usr.text(0, "MtrNo"), QString("B-2"));
    // The change is recorded as purchase 2, so its UsrBuy row is found with Buy_T=2.
    EXPECT_EQ(usr.integer(0, "Buy_T"), 2);
    EXPECT_EQ(usr.integer(0, "Card_T"), 1);
    const Rows row = db.select("select Buy_q, Card_T, PMoney, Invoice, Memo, PrintNo from UsrBuy where Usr_id=1 and Buy_T=2");
    EXPECT_EQ(row.integer(0, "Buy_q"), 90);
    EXPECT_EQ(row.integer(0, "Card_T"), 1);
    EXPECT_DOUBLE_EQ(row.number(0, "PMoney"), 45);
    EXPECT_EQ(row.text(0, "Invoice"), QString("F001"));
    EXPECT_EQ(row.text(0, "Memo"), QString("换表"));

    // The sheet, and the print mark on the change's row.
    w.onSheet();
    ASSERT_TRUE(printing.last.has_value());
    EXPECT_TRUE(printing.last->layout) << "the change sheet template is missing or does not parse";
    // The change's row now has print number 1.
    EXPECT_EQ(count("select PrintNo from UsrBuy where Usr_id=1 and Buy_T=2"), 1);

    // The new meter takes the card; the next sale verifies and the meter takes it too.
    Meter meter(reader);
    // The card is inserted into the new meter first, so the next sale's checks pass.
    ASSERT_TRUE(meter.insertCard("card1", {.newMeter = true}).tookPurchase);
    ASSERT_TRUE(checks::forBuy(reader, db, prompter).ok) << prompter.last().toStdString();
    TFmBuy next(ctx, 1);
    next.findChild<QLineEdit*>("quantityEdit")->setText("10");
    next.onBuy();
    EXPECT_EQ(prompter.last(), QString("买电成功！"));
    EXPECT_TRUE(meter.insertCard("card1").tookPurchase);
}

TEST_F(ChangeMeter, KeepsTheCustomersLevelsAndLeavesAFailedWriteUnrecorded)
{
    customer(200, 30);
    TFmChangeMtr w(ctx, 0); // the old meter took the purchase: nothing carried
    choose(w, 0);
    edit(w, "purchaseEdit")->setText("");
    // An empty purchase is rejected when the field is left.
    EXPECT_FALSE(w.onPurchaseLeft());
    EXPECT_EQ(prompter.last(), QString("新购电量的数据不符合条件!"));
    edit(w, "purchaseEdit")->setText("40");
    // Only this write fails. The first change stores nothing: Card_T stays 1, UsrBuy keeps the one
    // earlier purchase, and CardOp stays empty.
    reader.failNext("WriteUserKWH");
    w.onChange();
    EXPECT_EQ(prompter.last(), QString("通讯失败！"));
    EXPECT_EQ(count("select Card_T from Usr where Usr_id=1"), 1);
    EXPECT_EQ(count("select count(*) from UsrBuy"), 1);
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
    // The repeated change succeeds because failNext affected only one call.
    w.onChange();
    EXPECT_EQ(prompter.last(), QString("换表成功！"));
    EXPECT_EQ(reader.GetKWH(), 40);
    // The customer's alarm of 200 is kept and gives warn1 20, where alarm 0 in the other test took
    // the type's 50 and gave 5.
    EXPECT_EQ(reader.GetWarn1(), 20);
    EXPECT_EQ(count("select Rat_id from Usr where Usr_id=1"), 1); // the type's last rating
}

TEST_F(ChangeMeter, WithServiceFeesTheChangeFeeIsChargedToTheCustomer)
{
    // Sets a change fee of 50 for price type 1.
    db.exec("insert into FeeType (Price_id, Price_Type, ChangeMtr) values (1, '居民生活', 50)");
    customer(20, 30);
    // Set before the window is built, so the fee button shows but stays disabled until a change
    // succeeds.
    ctx.office.serviceFees = true;
    TFmChangeMtr w(ctx, 0);
    auto* fee = w.findChild<QPushButton*>("feeButton");
    EXPECT_TRUE(fee->isVisibleTo(&w));
    EXPECT_FALSE(fee->isEnabled());
    choose(w, 0);
    w.onChange();
    ASSERT_EQ(prompter.last(), QString("换表成功！"));
    ASSERT_TRUE(fee->isEnabled());
    // Charging the fee shows the customer, price type, fee name and 50 on the fee form.
    EXPECT_EQ(chargeFee(fee), (QStringList{"1", "王五", "居民生活", "换表费", "50", "TFmChangeMtrFee"}));
    EXPECT_EQ(count("select fee from Fee where Usr_id=1"), 50);
}
