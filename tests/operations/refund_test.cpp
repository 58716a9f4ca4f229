#include "buywindow.h"
#include "cardchecks.h"
#include "cardpassword.h"
#include "customerform.h"
#include "fixture.h"
#include "meter.h"
#include "openaccount.h"
#include "refundwindow.h"

#include <QLabel>
#include <QLineEdit>

#include <functional>

using namespace ombx;

namespace {

// Customer 1 with a purchase of 100 kWh on the card, not yet taken.
struct Refund : CounterFixture {
    void SetUp() override
    {
        CounterFixture::SetUp();
        openaccount::Form f = customerForm(1);
        f.address = "幸福路1号";
        f.phone = "5551234";
        openOnCard(db, reader, f);
        TFmBuy buy(ctx, 1);
        buy.findChild<QLineEdit*>("quantityEdit")->setText("100");
        buy.onBuy();
        ASSERT_EQ(prompter.last(), QString("买电成功！"));
        prompter.clear();
    }
    static QLineEdit* edit(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(name); }
};

} // namespace

TEST_F(Refund, RecordsTheSignedDifferenceOnceAndKeepsTheIndex)
{
    TFmWasteNum w(ctx);
    EXPECT_EQ(edit(w, "oldQuantityEdit")->text(), QString("100"));
    EXPECT_EQ(edit(w, "nameEdit")->text(), QString("张三"));
    edit(w, "quantityEdit")->setText("80");
    w.onQuantityLeft();
    EXPECT_EQ(w.findChild<QLabel*>("statusLabel")->text(), QString("退补电量为：-20"));
    edit(w, "addressEdit")->setText("幸福路2号"); // the texts in the fields at the write are recorded
    edit(w, "remarkEdit")->setText("表计误差");
    w.onWrite();
    EXPECT_EQ(prompter.last(), QString("退补电量成功！"));
    EXPECT_EQ(reader.GetKWH(), 80);
    unsigned char a = 0, b = 0;
    ASSERT_EQ(reader.ReadPassword(&a, &b), 0);
    EXPECT_EQ((CardPassword{a, b}), deriveCardPassword(80, 0, 1));
    const Rows rows = db.select("select UsrId, UsrName, Addr, ENum, Phone, Memo from WasteNum");
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows.integer(0, "ENum"), -20);
    EXPECT_EQ(rows.text(0, "Addr"), QString("幸福路2号"));
    EXPECT_EQ(rows.text(0, "Phone"), QString("5551234"));
    EXPECT_EQ(rows.text(0, "Memo"), QString("退补电量表计误差"));

    // A second press without a new entry, before and after the load that
    // follows the message: nothing is written twice.
    w.onWrite();
    EXPECT_EQ(prompter.last(), QString("退补电量补能为0！"));
    w.activated();
    w.onWrite();
    EXPECT_EQ(prompter.last(), QString("退补电量补能为0！"));
    EXPECT_EQ(count("select count(*) from WasteNum"), 1);
    EXPECT_EQ(count("select Card_T from Usr where Usr_id=1"), 1);

    // A top-up, then the meter takes the card's quantity and the next sale passes.
    edit(w, "quantityEdit")->setText("130");
    w.onWrite();
    EXPECT_EQ(count("select ENum from WasteNum order by ENum desc"), 50);
    Meter meter(reader);
    EXPECT_TRUE(meter.insertCard("card1").message.contains("took 130 kWh"));
    EXPECT_TRUE(checks::forBuy(reader, db, prompter).ok) << prompter.last().toStdString();
}

TEST_F(Refund, RefusesWithoutAChangeOrAFailedWrite)
{
    TFmWasteNum w(ctx);
    const struct {
        const char* entry;
        const char* failing; // card function made to fail, or none
        const char* message;
    } cases[] = {
        {"100", nullptr, "退补电量补能为0！"},
        {"", nullptr, "新电量有合法的字符！"},
        {"90", "WriteUserKWH", "退补电量失败！"},
    };
    for (const auto& c : cases) {
        edit(w, "quantityEdit")->setText(c.entry);
        w.onQuantityLeft();
        if (c.failing)
            reader.failNext(c.failing);
        w.onWrite();
        EXPECT_EQ(prompter.last(), QString(c.message)) << c.entry;
        EXPECT_EQ(reader.GetKWH(), 100) << c.entry;
    }
    EXPECT_EQ(w.findChild<QLabel*>("statusLabel")->text(), QString("退补电量为：-10"));
    EXPECT_EQ(count("select count(*) from WasteNum"), 0);
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
}

TEST_F(Refund, ALoadThatFailsIsNotRepeatedByTheActivationAfterItsMessage)
{
    db.exec("delete from Usr where Usr_id=1");
    TFmWasteNum w(ctx);
    EXPECT_EQ(prompter.texts(), QStringList{"系统没有此用户！"});
    w.activated();
    EXPECT_EQ(prompter.texts().size(), 1);
    w.activated(); // a later activation loads again
    EXPECT_EQ(prompter.texts().size(), 2);
    w.onWrite();
    EXPECT_EQ(count("select count(*) from WasteNum"), 0);
}

// Each time the window loads a card, and right before the write, the card
// must pass the command's checks: a card whose purchase the meter has taken,
// a card of another bureau, or no customer card at all is refused with the
// command's message and nothing is written.
TEST_F(Refund, ACardThatFailsTheCommandsChecksIsNeverWritten)
{
    const CardImage good = *reader.readCard("card1");
    const struct {
        const char* what;
        std::function<void(CardImage&)> change;
        const char* message;
    } cases[] = {
        {"taken", [](CardImage& c) { c.validFlag = 255; }, "电量无效，不能改写电量！"},
        {"other bureau", [](CardImage& c) { c.bureau = 2; }, "非本局卡！"},
        {"no customer card", [](CardImage& c) { c.systemType = 0; }, "通讯失败或者是空卡或者不是一表一卡的卡！"},
    };
    for (const auto& c : cases) {
        for (const bool beforeWrite : {false, true}) {
            ASSERT_TRUE(reader.writeCard("card1", good));
            prompter.clear();
            TFmWasteNum w(ctx);
            ASSERT_TRUE(prompter.texts().isEmpty()) << prompter.last().toStdString();
            edit(w, "quantityEdit")->setText("300");
            CardImage changed = good;
            c.change(changed);
            ASSERT_TRUE(reader.writeCard("card1", changed));
            if (!beforeWrite)
                w.activated(); // the window active again, another card on the reader
            w.onWrite();
            EXPECT_EQ(prompter.texts(), QStringList{c.message}) << c.what << " " << beforeWrite;
            EXPECT_TRUE(w.closing()) << c.what;
            EXPECT_EQ(reader.readCard("card1")->kwh, 100u) << c.what;
            EXPECT_EQ(count("select count(*) from WasteNum"), 0) << c.what;
        }
    }
}

// A refund puts no more on the card than a sale may: the meter type's largest purchase.
TEST_F(Refund, TheNewQuantityIsBoundByTheLargestPurchase)
{
    TFmWasteNum w(ctx);
    for (const char* entry : {"2147483647", "501"}) {
        edit(w, "quantityEdit")->setText(entry);
        w.onQuantityLeft();
        w.onWrite();
        EXPECT_EQ(prompter.last(), QString("最大购电量为500,请重新修改电量！")) << entry;
    }
    EXPECT_EQ(reader.GetKWH(), 100);
    EXPECT_EQ(count("select count(*) from WasteNum"), 0);
    edit(w, "quantityEdit")->setText("500");
    w.onWrite();
    EXPECT_EQ(prompter.last(), QString("退补电量成功！"));
    EXPECT_EQ(reader.GetKWH(), 500);
}
