// The service-fee window: its five members, the amount from the fee
// schedule, and what "确定" stores.
#include "feefixture.h"
#include "appcontext.h"
#include "feewindow.h"
#include "prompter.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace ombx;

// Each kind builds a window for the fixture's customer, whose price key 1 matches the FeeType row
// the fixture inserts. So the amounts 10, 14, 11.5, 0 and 12 come from its NewUser, Buka,
// ChangeMtr, DelUsr and Move columns.
TEST_F(FeeTest, FiveMembersOfOneWindowTakeTheirFeeFromTheSchedule)
{
    struct Member {
        fees::Kind kind;
        const char* objectName;
        const char* caption;
        const char* feeName;
        const char* amount;        // price type 1
        // For price key 9 the schedule has no row: three kinds then leave the amount empty, while
        // CloseAccount and Transfer show 0.
        const char* withoutRow;    // a price type the schedule does not know
        const char* saved;
    } members[] = {
        {fees::Kind::OpenAccount, "TFmOtherfee", "开户费用", "开户费", "10", "", "开户费信息保存成功！"},
        {fees::Kind::Reissue, "TFmAddOtherdfee", "补卡费", "补卡费", "14", "", "补卡费信息保存成功！"},
        {fees::Kind::ChangeMeter, "TFmChangeMtrFee", "换表费", "换表费", "11.5", "", "换表费信息保存成功！"},
        {fees::Kind::CloseAccount, "TFmOtherDelFee", "销户费", "销户费", "0", "0", "销户费信息保存成功！"},
        {fees::Kind::Transfer, "TFmOtherMovefee", "过户费", "过户费", "12", "0", "过户费信息保存成功！"},
    };
    for (const Member& m : members) {
        SCOPED_TRACE(m.objectName);
        TFmFee w(ctx, m.kind, customer, nullptr);
        EXPECT_EQ(w.objectName(), QString(m.objectName));
        EXPECT_EQ(w.windowTitle(), QString(m.caption));
        EXPECT_EQ(field(w, "numberEdit"), QString("1001"));
        EXPECT_EQ(field(w, "nameEdit"), QString("张三"));
        EXPECT_EQ(field(w, "priceTypeEdit"), QString("居民"));
        EXPECT_EQ(field(w, "feeNameEdit"), QString(m.feeName));
        EXPECT_EQ(field(w, "amountEdit"), QString(m.amount));
        // A second window of the same kind, with an empty price type and key 9, checks the value
        // in withoutRow.
        TFmFee unknown(ctx, m.kind, {"1001", "张三", "", "9"}, nullptr);
        EXPECT_EQ(field(unknown, "amountEdit"), QString(m.withoutRow));
        EXPECT_EQ(fees::describe(m.kind).savedMessage, QString(m.saved));
    }
    // A price key with a quote only finds nothing.
    TFmFee quoted(ctx, fees::Kind::Reissue, {"1", "x", "", "1' or '1'='1"}, nullptr);
    EXPECT_EQ(field(quoted, "amountEdit"), QString());
}

TEST_F(FeeTest, AnAmountOfZeroIsNotStoredAndTheWindowStays)
{
    TFmFee w(ctx, fees::Kind::CloseAccount, customer, nullptr);
    w.show();
    // Both the bare and the padded text are refused, so the check trims before comparing with "0".
    // Each time the last message is the refusal and the dialog is still shown.
    for (const char* zero : {"0", " 0 "}) {
        setField(w, "amountEdit", zero);
        w.findChild<QPushButton*>("okButton")->click();
        EXPECT_EQ(prompter.last(), QString("金额为0，不需要保存！")) << zero;
        EXPECT_TRUE(w.isVisible()) << zero;
    }
    EXPECT_EQ(feeRows(), 0);
    // Only the text "0" is refused: "0.00" is an amount of 0 and is stored.
    setField(w, "amountEdit", "0.00");
    w.onOk();
    EXPECT_EQ(prompter.last(), QString("销户费信息保存成功！"));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The column keeps the amount as a number, so the typed "0.00" reads back as "0".
    EXPECT_EQ(db.select("select fee from Fee").text(0, 0), QString("0"));
}

TEST_F(FeeTest, TheEditedAmountAndRemarkAreStoredOnceEachTime)
{
    // Each pass builds a fresh window and saves once. A second save of the same customer and fee
    // is not merged with the first, so two rows result.
    for (int i = 0; i < 2; ++i) { // the same fee twice on one day: two rows
        TFmFee w(ctx, fees::Kind::Transfer, customer, nullptr);
        EXPECT_EQ(field(w, "amountEdit"), QString("12"));
        setField(w, "amountEdit", "15");
        w.findChild<QPlainTextEdit*>("memoEdit")->setPlainText("现金");
        w.onOk();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(prompter.last(), QString("过户费信息保存成功！"));
    }
    const Rows r = db.select("select Usr_id, Usr_Name, Price_Type, Fee_name, fee, Dat, Memo from Fee");
    ASSERT_EQ(r.count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(r.text(i, 0), QString("1001"));
        EXPECT_EQ(r.text(i, 1), QString("张三"));
        EXPECT_EQ(r.text(i, 2), QString("居民"));
        EXPECT_EQ(r.text(i, 3), QString("过户费"));
        EXPECT_EQ(r.text(i, 4), QString("15"));
        // The date is stamped at saving, so only its day is compared with today's.
        EXPECT_EQ(r.dateTime(i, 5).date(), QDate::currentDate());
        EXPECT_EQ(r.text(i, 6), QString("现金"));
    }
}

TEST_F(FeeTest, AnAmountThatIsNoNumberIsRefusedAndAnEmptyOneStored)
{
    TFmFee w(ctx, fees::Kind::OpenAccount, customer, nullptr);
    w.show();
    setField(w, "amountEdit", "十五");
    w.onOk();
    // The refusal is recorded as an error entry, not as the plain message that success gives, and
    // its text quotes the rejected input.
    EXPECT_EQ(prompter.entries.last().kind, RecordingPrompter::Entry::Error);
    EXPECT_TRUE(prompter.last().contains("十五")) << prompter.last().toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(feeRows(), 0);

    setField(w, "amountEdit", "");
    w.onOk();
    EXPECT_EQ(prompter.last(), QString("开户费信息保存成功！"));
    // An empty amount passes the check and is stored as NULL rather than 0.
    EXPECT_TRUE(db.select("select fee from Fee").isNull(0, 0));
}

TEST_F(FeeTest, AFeeTableThatCannotBeWrittenGivesTheFailureMessage)
{
    TFmFee w(ctx, fees::Kind::Reissue, customer, nullptr);
    w.show();
    // When inserts into Fee are made to fail, the window reports the failure and closes as
    // rejected, unlike the zero case, where it stays open.
    failWrites(db, "Fee", "INSERT");
    w.onOk();
    EXPECT_EQ(prompter.last(), QString("补卡费信息保存失败！"));
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.isVisible());
}
