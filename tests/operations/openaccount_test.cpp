/*
 * Tests the account-opening window TFmNewUsr and the openaccount functions against the fixture's
 * database, card reader, prompter and print capture. Each test builds its own window from ctx,
 * fills its named child widgets, and calls onOpen. It then checks the last prompt, the fields on
 * the card, and the Usr and CardOp rows. The card is written before the customer row, so a refusal
 * or a failed card write leaves no Usr row.
 */
#include "fixture.h"
#include "newusrwindow.h"
#include "openaccount.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace ombx;

namespace {

// Adds helpers that drive the window through its child widgets' object names, so renaming a widget
// breaks these tests.
struct OpenAccount : CounterFixture {
    // Fills the window as the operator does for a single-phase meter.
    void fill(TFmNewUsr& w, const QString& meterType = "单相|5(20)A")
    {
        w.findChild<QLineEdit*>("nameEdit")->setText("张三");
        w.findChild<QLineEdit*>("addressEdit")->setText("幸福路1号");
        // The text must match an entry of the meter type list; the fourth refusal case shows that
        // a typed type absent from the list is refused.
        w.findChild<QComboBox*>("meterTypeCombo")->setCurrentText(meterType);
        w.findChild<QComboBox*>("priceTypeCombo")->setCurrentIndex(0);
    }
    // Reads the customer number the window proposes when it is built.
    QString number(TFmNewUsr& w) { return w.findChild<QLineEdit*>("numberEdit")->text(); }
};

} // namespace

TEST_F(OpenAccount, NextCustomerNumber)
{
    // With no Usr rows the number is 1; after ids 3 and 57 exist it is 58, so it is one above the
    // largest id, not the row count plus one or the first gap.
    EXPECT_EQ(openaccount::nextCustomerNumber(db), 1);
    db.exec("insert into Usr (Usr_id) values (3), (57)");
    TFmNewUsr w(ctx);
    EXPECT_EQ(number(w), QString("58"));
}

TEST_F(OpenAccount, MeterTypeSetsAlarmsRatingsAndTheCtBoxes)
{
    TFmNewUsr w(ctx);
    auto* alarm = w.findChild<QComboBox*>("alarmCombo");
    auto* cutOff = w.findChild<QComboBox*>("cutOffCombo");
    auto* rating = w.findChild<QComboBox*>("ratingCombo");
    // The alarm box stays disabled until a meter type is chosen, and fill enables it.
    EXPECT_FALSE(alarm->isEnabled());
    fill(w);
    EXPECT_TRUE(alarm->isEnabled());
    EXPECT_EQ(alarm->currentText(), QString("20"));
    EXPECT_EQ(cutOff->currentText(), QString("10"));
    EXPECT_EQ(rating->currentText(), QString("5"));
    // A single-phase type hides the CT boxes, and the three-phase type below shows them.
    EXPECT_FALSE(w.findChild<QLineEdit*>("ctPrimaryEdit")->isVisibleTo(&w));

    fill(w, "三相|1.5(6)A"); // no ratings, empty alarm, cut-off 255
    EXPECT_TRUE(w.findChild<QLineEdit*>("ctPrimaryEdit")->isVisibleTo(&w));
    EXPECT_EQ(alarm->currentText(), QString("10"));
    EXPECT_EQ(cutOff->currentText(), QString("255"));
    EXPECT_EQ(rating->currentText(), QString("50"));
    // Meter type id "2" offers only rating key "8", the Rat_id recorded when a three-phase account
    // is opened.
    EXPECT_EQ(openaccount::ratingsOf(db, "2").keys, QStringList{"8"});
}

TEST_F(OpenAccount, RefusalsWriteNothing)
{
    // Each case gives the CT primary, the CT secondary, the meter type and the expected refusal
    // message.
    struct Case {
        const char* primary;
        const char* secondary;
        const char* meterType;
        const char* message;
    } cases[] = {
        {"0", "5", "三相|1.5(6)A", "电流互感器倍率（CT）不能为0！"},
        {"", "5", "三相|1.5(6)A", "电流互感器倍率（CT）有非法字符！"},
        {"100", "", "三相|1.5(6)A", "电流互感器倍率（CT）有非法字符！"},
        {"1", "1", "四相|typed", "电表类型“四相|typed”不在表型列表中，请从列表中选择电表类型！"},
    };
    // A fresh window per case keeps one refusal from affecting the next. Since Usr stays empty and
    // the card type stays 0, every refusal comes before any card write.
    for (const auto& c : cases) {
        TFmNewUsr w(ctx);
        fill(w, c.meterType);
        w.findChild<QLineEdit*>("ctPrimaryEdit")->setText(c.primary);
        w.findChild<QLineEdit*>("ctSecondaryEdit")->setText(c.secondary);
        w.onOpen();
        EXPECT_EQ(prompter.last(), QString(c.message)) << c.meterType;
        EXPECT_FALSE(w.opened());
    }
    EXPECT_EQ(count("select count(*) from Usr"), 0);
    EXPECT_EQ(reader.GetCardType(), 0);
}

TEST_F(OpenAccount, OpensTheCardThenTheCustomerRow)
{
    TFmNewUsr w(ctx);
    fill(w, "三相|1.5(6)A");
    w.findChild<QComboBox*>("alarmCombo")->setCurrentText("990");
    w.findChild<QLineEdit*>("ctPrimaryEdit")->setText("100");
    w.findChild<QLineEdit*>("ctSecondaryEdit")->setText("5");
    w.onOpen();
    EXPECT_EQ(prompter.last(), QString("开户成功！"));
    EXPECT_EQ(reader.GetCardType(), 1);
    EXPECT_EQ(reader.M_ReadType(), 2);
    EXPECT_EQ(reader.GetUserNo(), 1);
    EXPECT_EQ(reader.GetBurNo(), 1);
    // The alarm entered as 990 reaches the card as 99 but is stored whole in Alam_1. The second
    // alarm, 255, is the cut-off value chosen for the three-phase type.
    EXPECT_EQ(reader.GetWarn1(), 99);
    EXPECT_EQ(reader.GetWarn2(), 255);
    const Rows u = db.select("select Usr_Name, BT, Alam_1, Alam_2, Mtr_id, Rat_id, Price_id, Card_T, Buy_T, Remain, Optr "
                             "from Usr where Usr_id=1");
    ASSERT_EQ(u.count(), 1);
    // The CT ratio is stored as "primary:secondary", here 100 and 5 giving "100:5".
    EXPECT_EQ(u.text(0, "BT"), QString("100:5"));
    EXPECT_EQ(u.text(0, "Alam_1"), QString("990"));
    EXPECT_EQ(u.text(0, "Rat_id"), QString("8"));
    // A new customer has no card purchases yet: Card_T is 0 and Remain stays NULL.
    EXPECT_EQ(u.text(0, "Card_T"), QString("0"));
    EXPECT_TRUE(u.isNull(0, "Remain"));
    EXPECT_EQ(u.text(0, "Optr"), QString("op1"));
    // After opening, BitBtn1 is disabled while BitBtn2 and BitBtn3 become enabled.
    EXPECT_FALSE(w.findChild<QPushButton*>("BitBtn1")->isEnabled());
    EXPECT_TRUE(w.findChild<QPushButton*>("BitBtn2")->isEnabled());
    EXPECT_TRUE(w.findChild<QPushButton*>("BitBtn3")->isEnabled());

    // Printing records the title lines and header label/value pairs, and the CT ratio appears
    // under "BT：".
    w.onPrint();
    ASSERT_TRUE(printing.last.has_value());
    EXPECT_EQ(printing.last->titleLines, QStringList{"开户信息"});
    EXPECT_EQ(printing.last->headerValue("BT："), QString("100:5"));
}

// A failed first write leaves a blank card and nothing else; a failure after
// the account is on the card leaves a card that is neither blank nor a finished
// customer card: no customer row, and the opening waits for an administrator.
TEST_F(OpenAccount, ACardWriteFailureLeavesNoCustomer)
{
    {
        TFmNewUsr w(ctx);
        fill(w);
        // failNext makes the next call of the named reader function fail. Here that is the first
        // card write, so nothing at all is recorded.
        reader.failNext("WriteNewUser");
        w.onOpen();
        EXPECT_EQ(prompter.last(), QString("写卡失败！"));
        EXPECT_TRUE(w.findChild<QPushButton*>("BitBtn1")->isEnabled());
        EXPECT_EQ(reader.GetCardType(), 0);
        EXPECT_EQ(count("select count(*) from Usr"), 0);
        EXPECT_EQ(count("select count(*) from CardOp"), 0);
    }
    TFmNewUsr w(ctx);
    fill(w);
    reader.failNext("M_SetType");
    w.onOpen();
    EXPECT_TRUE(prompter.last().startsWith("写卡失败！\n")) << prompter.last().toStdString();
    EXPECT_TRUE(prompter.last().contains("未完成"));
    EXPECT_EQ(count("select count(*) from Usr"), 0);
    // M_SetType fails after WriteNewUser has put the account on the card. The CardOp row records
    // that intent while no Usr row is written.
    EXPECT_EQ(count("select count(*) from CardOp"), 1);
    // The number on that card is never given to the next account.
    EXPECT_EQ(openaccount::nextCustomerNumber(db), 2);
}

TEST_F(OpenAccount, TheOfficeSwitchesShowTheFeeButtonAndTheVillages)
{
    // NewUser 25 is the opening fee for this price type, which the fee window later shows.
    db.exec("insert into FeeType (Price_id, Price_Type, NewUser) values (1, '居民生活', 25)");
    db.exec("insert into Village (Village) values ('东区'), ('西区')");
    {
        TFmNewUsr off(ctx);
        // With both office switches off, the fee button and village box are hidden.
        EXPECT_FALSE(off.findChild<QPushButton*>("BitBtn6")->isVisibleTo(&off));
        EXPECT_FALSE(off.findChild<QComboBox*>("villageCombo")->isVisibleTo(&off));
    }
    ctx.office.serviceFees = true;
    ctx.office.villageSupport = true;
    TFmNewUsr w(ctx);
    auto* fee = w.findChild<QPushButton*>("BitBtn6");
    auto* village = w.findChild<QComboBox*>("villageCombo");
    EXPECT_TRUE(fee->isVisibleTo(&w));
    EXPECT_FALSE(fee->isEnabled()); // until the account is opened
    ASSERT_TRUE(village->isVisibleTo(&w));
    EXPECT_EQ(village->count(), 2);
    fill(w);
    village->setCurrentIndex(1);
    w.onOpen();
    ASSERT_TRUE(w.opened());
    // The second village inserted gets id 2, so selecting index 1 stores Vlage_id 2.
    EXPECT_EQ(db.select("select Vlage_id from Usr").text(0, 0), QString("2"));
    ASSERT_TRUE(fee->isEnabled());

    // The fee window opens with the new customer and the schedule's amount.
    EXPECT_EQ(chargeFee(fee), (QStringList{number(w), "张三", "居民生活", "开户费", "25", "TFmOtherfee"}));
    EXPECT_EQ(prompter.last(), QString("开户费信息保存成功！"));
    EXPECT_EQ(db.select("select fee from Fee where Usr_id=" + number(w)).text(0, 0), QString("25"));
}

// A NUL in the name would cut it where the database reads it back: refused,
// as is a name longer than its column, whose message shows only its start.
TEST_F(OpenAccount, ANameWithANulOrFarTooLongIsRefusedWithAShortMessage)
{
    // Each case gives a bad name and the start of its refusal message.
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {QString("张") + QChar(0) + "三", "“张␀三”中有空字符（NUL），字段 Usr.Usr_Name不能含有空字符"},
        {QString(10000, QChar('x')), "“" + QString(20, QChar('x')) + "…”太长，字段 Usr.Usr_Name最多 "},
    };
    for (const auto& c : cases) {
        TFmNewUsr w(ctx);
        fill(w);
        w.findChild<QLineEdit*>("nameEdit")->setText(c.name);
        w.onOpen();
        EXPECT_FALSE(w.opened());
        EXPECT_TRUE(prompter.last().startsWith(c.message)) << prompter.last().left(200).toStdString();
        // Even the 10000-character name yields a message under 100 characters, because it quotes
        // only the first 20 characters followed by an ellipsis.
        EXPECT_LT(prompter.last().size(), 100);
    }
    // Neither refused name leaves a Usr row or a written card.
    EXPECT_EQ(count("select count(*) from Usr"), 0);
    EXPECT_EQ(reader.GetCardType(), 0);
}
