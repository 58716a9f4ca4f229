// The counter windows from the keyboard alone: where the focus starts, the
// order Tab follows, and a whole account opening and sale by key presses.
#include "buywindow.h"
#include "changemeterwindow.h"
#include "customerform.h"
#include "fixture.h"
#include "keyboardcheck.h"
#include "meter.h"
#include "newusrwindow.h"
#include "readicwindow.h"
#include "refundwindow.h"
#include "reissuewindow.h"
#include "reprintwindow.h"
#include "retuwindow.h"
#include "rewritewindow.h"
#include "setburwindow.h"
#include "testcardwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <memory>

using namespace ombx;

namespace {

struct Keyboard : CounterFixture {
    static QWidget* focus() { return QApplication::focusWidget(); }
    // Typing into the focused field: Chinese arrives as the input method's
    // commit, digits and letters as keys.
    static void type(const QString& text)
    {
        ASSERT_TRUE(focus());
        QInputMethodEvent commit;
        commit.setCommitString(text);
        if (text.toLatin1() == text.toUtf8())
            QTest::keyClicks(focus(), text);
        else
            QApplication::sendEvent(focus(), &commit);
        QApplication::processEvents();
    }
    static QString focusName() { return focus() ? focus()->objectName() : QString("(none)"); }
    static void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        ASSERT_TRUE(focus());
        QTest::keyClick(focus(), key, mods);
        QApplication::processEvents();
    }
    // Tab until the named widget has the focus; at most `limit` presses.
    static int tabTo(const QString& name, int limit = 20)
    {
        for (int n = 1; n <= limit; ++n) {
            QTest::keyClick(focus(), Qt::Key_Tab);
            QApplication::processEvents();
            if (focusName() == name)
                return n;
        }
        return -1;
    }
};

} // namespace

// For each counter window: where the focus starts, and the order Tab follows.
TEST_F(Keyboard, FocusChainFollowsTheScreen)
{
    db.exec("insert into Usr (Usr_id, Usr_Name, Mtr_id, Price_id, Card_T, Buy_T, Remain, BT) "
            "values (5, '李四', 1, 1, 0, 0, 0, '1:1')");
    // Customer 1 on card1 with a purchase of 120 kWh not yet taken by the
    // meter, for the windows that work on the customer's card; a blank card
    // for the reissue and the test card.
    openaccount::Form customer = customerForm(1, "张三");
    customer.address = "城关镇幸福路12号";
    customer.phone = "13905710001";
    customer.meterNumber = "2023-001";
    openOnCard(db, reader, customer);
    {
        TFmBuy buy(ctx, 1);
        buy.findChild<QLineEdit*>("quantityEdit")->setText("120");
        buy.onBuy();
    }
    ASSERT_TRUE(reader.newCard("blank"));
    const auto onReader = [&](const char* card) { ASSERT_TRUE(reader.insert(card)); };
    onReader("blank"); // as when an account is opened
    const struct {
        const char* first;
        const char* screenshot;
        std::function<QWidget*()> make;
    } windows[] = {
        {"nameEdit", "", [&] { return new TFmNewUsr(ctx); }},
        {"quantityEdit", "", [&] { return new TFmBuy(ctx, 5); }},
        {"userEdit", "reprint-window.png", [&] { return new TFrmpjbd(ctx); }},
        {"newNumberEdit", "change-meter-window.png",
         [&] {
             onReader("card1");
             auto* w = new TFmChangeMtr(ctx, 120);
             w->onTypeChosen(0);
             return w;
         }},
        {"quantityEdit", "rewrite-window.png", [&] { return new TFmChangeEnum(ctx); }},
        {"quantityEdit", "refund-window.png", [&] { return new TFmWasteNum(ctx); }},
        {"BitBtn1", "read-card-window.png", [&] { return new TFmReadIC(ctx); }},
        {"BitBtn2", "read-back-window.png",
         [&] {
             EXPECT_TRUE(Meter(reader).insertCard("card1", Meter::Use{30}).tookPurchase);
             return new TFmRetu(ctx, 1);
         }},
        {"userEntry", "reissue-window.png",
         [&] {
             onReader("blank");
             auto* w = new TFmAddCard(ctx);
             w->findChild<QLineEdit*>("userEntry")->setText("1");
             w->onLookup();
             return w;
         }},
        {"alarmBox", "test-card-window.png", [&] { return new TFmtestcard(ctx); }},
        {"newNumberEdit", "bureau-window.png", [&] { return new TFmSetBur(ctx); }},
    };
    for (const auto& win : windows) {
        std::unique_ptr<QWidget> w(win.make());
        keys::expectKeyboardFirst(*w, win.first, win.screenshot);
    }
    EXPECT_EQ(prompter.texts(), QStringList{"买电成功！"});
}

// A new customer's account opened and a first sale made without the mouse.
TEST_F(Keyboard, OpenAccountAndSellWithKeysOnly)
{
    TFmNewUsr open(ctx);
    keys::showActive(open);
    ASSERT_EQ(focusName(), QString("nameEdit"));
    type("王五");
    ASSERT_GT(tabTo("addressEdit"), 0);
    type("东街3号");
    ASSERT_GT(tabTo("meterTypeCombo"), 0);
    press(Qt::Key_Down); // the first meter type
    ASSERT_GT(tabTo("priceTypeCombo"), 0);
    press(Qt::Key_Down);
    ASSERT_GT(tabTo("memoEdit"), 0);
    type("第一行");
    press(Qt::Key_Return); // a new line, not a way out
    type("第二行");
    press(Qt::Key_Tab); // the multi-line field passes Tab on
    EXPECT_NE(focusName(), QString("memoEdit"));
    EXPECT_EQ(open.findChild<QPlainTextEdit*>("memoEdit")->toPlainText(), QString("第一行\n第二行"));
    if (focusName() != "BitBtn1") {
        ASSERT_GT(tabTo("BitBtn1"), 0);
    }
    press(Qt::Key_Space); // 开户
    ASSERT_EQ(count("select count(*) from Usr"), 1) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(ctx.db->select("select Usr_Name, Mtr_id, Price_id from Usr").text(0, "Usr_Name"), QString("王五"));
    const qint64 user = ctx.db->select("select Usr_id from Usr").integer(0, 0);
    press(Qt::Key_Escape);
    EXPECT_FALSE(open.isVisible());

    TFmBuy buy(ctx, user);
    keys::showActive(buy);
    ASSERT_EQ(focusName(), QString("quantityEdit"));
    type("100");
    EXPECT_EQ(tabTo("BitBtn1", 1), 1) << "购电 is one Tab away from 电量";
    press(Qt::Key_Space); // 购电
    EXPECT_TRUE(prompter.texts().contains("买电成功！")) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(count("select count(*) from UsrBuy where Buy_q = 100 and Optr = 'op1'"), 1);
    EXPECT_EQ(focusName(), QString("BitBtn2")); // 打印 is next
    press(Qt::Key_Escape);
    EXPECT_FALSE(buy.isVisible());
}

// The test card's pick-only lists take typed levels and arrow keys: a card
// made without the mouse.
TEST_F(Keyboard, TestCardLevelsPickedByTyping)
{
    TFmtestcard w(ctx);
    keys::showActive(w);
    ASSERT_EQ(focusName(), QString("alarmBox"));
    type("990");
    EXPECT_EQ(w.findChild<QComboBox*>("alarmBox")->currentText(), QString("990"));
    press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QString("cutOffBox"));
    type("250");
    press(Qt::Key_Down);
    EXPECT_EQ(w.findChild<QComboBox*>("cutOffBox")->currentText(), QString("255"));
    press(Qt::Key_Tab);
    ASSERT_EQ(focusName(), QString("quantityEdit"));
    press(Qt::Key_A, Qt::ControlModifier);
    type("5");
    ASSERT_EQ(tabTo("BitBtn1"), 1);
    press(Qt::Key_Space); // 制作
    EXPECT_EQ(prompter.texts(), QStringList{"测试卡制作成功！"});
    EXPECT_EQ(reader.GetCardType(), 2);
    EXPECT_EQ(reader.GetWarn1(), 99);
    EXPECT_EQ(reader.GetWarn2(), 255);
    EXPECT_EQ(reader.GetKWH(), 5);
}

// The customer number typed and Enter: the reissue window looks the customer
// up (the note's 提示 button is never what Enter means).
TEST_F(Keyboard, EnterLooksTheReissueCustomerUp)
{
    db.exec("insert into Usr (Usr_id, Usr_Name, Mtr_id, Rat_id, Price_id, Card_T, Buy_T, Remain, BT) "
            "values (5, '李四', 1, 1, 1, 0, 0, 0, '1:1')");
    TFmAddCard w(ctx);
    keys::showActive(w);
    ASSERT_EQ(focusName(), QString("userEntry"));
    type("5");
    press(Qt::Key_Return);
    EXPECT_EQ(w.findChild<QLineEdit*>("nameEdit")->text(), QString("李四"));
    EXPECT_TRUE(w.findChild<QPushButton*>("reissueButton")->isEnabled());
    EXPECT_FALSE(w.findChild<QWidget*>("noteLabel")->isVisible());
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(" / ").toStdString();
}

// 票据补打 from the keyboard: Tab and Shift+Tab leave the list, so 打印 is
// reached by keys; Enter on a line takes that line to 打印 without finding
// again, and a second Enter reprints it.
TEST_F(Keyboard, TheReprintListPassesTabOnAndEnterChoosesTheLine)
{
    openOnCard(db, reader, customerForm(1, "张三"));
    {
        TFmBuy buy(ctx, 1);
        buy.findChild<QLineEdit*>("quantityEdit")->setText("100");
        buy.onBuy();
    }
    db.exec("insert into UsrBuy (Usr_id, Usr_Name, Buy_T, Buy_q, PMoney, Dat_Buy, PrintNo, Optr) "
            "values (1, '张三', 9, 50, 26.75, '2024-05-01 10:00:00', 0, 'op1')");
    TFrmpjbd w(ctx);
    keys::showActive(w);
    ASSERT_EQ(focusName(), QString("userEdit"));
    type("1");
    press(Qt::Key_Return); // 查找
    auto* list = w.findChild<QTableWidget*>("StringGrid1");
    ASSERT_EQ(list->rowCount(), 2);
    ASSERT_GT(tabTo("StringGrid1"), 0);
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        list->setFocus();
        press(Qt::Key_Tab, mods);
        EXPECT_NE(focusName(), QString("StringGrid1")) << "Tab stays in the list";
    }
    list->setFocus();
    EXPECT_GT(tabTo("BitBtn2", 3), 0) << "打印 is not reached by Tab from the list";
    // The second line, by the arrow key.
    list->setFocus();
    ASSERT_EQ(list->currentRow(), 0);
    press(Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), 1);
    const QString chosen = list->item(1, 0)->text(); // its 次数
    press(Qt::Key_Return);
    EXPECT_EQ(focusName(), QString("BitBtn2"));
    EXPECT_EQ(list->rowCount(), 2) << "Enter found again";
    EXPECT_EQ(list->currentRow(), 1);
    keys::saveScreenshot(w, "reprint-window-found.png");
    press(Qt::Key_Return); // 打印
    EXPECT_EQ(count("select PrintNo from UsrBuy where Buy_T = " + chosen), 1);
    EXPECT_EQ(count("select sum(PrintNo) from UsrBuy"), 1);
}

// Esc on an untouched 开户 form closes it; on a half-filled one it asks
// first, and Cancel keeps what was typed. After "开户成功！" the focus waits
// on 转购电 and Esc no longer asks.
TEST_F(Keyboard, EscAsksBeforeAHalfFilledAccountIsThrownAway)
{
    {
        TFmNewUsr open(ctx);
        keys::showActive(open);
        press(Qt::Key_Escape);
        EXPECT_FALSE(open.isVisible());
        EXPECT_TRUE(prompter.entries.isEmpty());
    }
    TFmNewUsr open(ctx);
    keys::showActive(open);
    type("王五");
    prompter.answer({false});
    press(Qt::Key_Escape);
    EXPECT_TRUE(open.isVisible());
    ASSERT_EQ(prompter.entries.size(), 1);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Question);
    EXPECT_EQ(open.findChild<QLineEdit*>("nameEdit")->text(), QString("王五"));
    ASSERT_GT(tabTo("meterTypeCombo"), 0);
    press(Qt::Key_Down);
    ASSERT_GT(tabTo("priceTypeCombo"), 0);
    press(Qt::Key_Down);
    ASSERT_GT(tabTo("BitBtn1"), 0);
    press(Qt::Key_Space); // 开户
    ASSERT_TRUE(prompter.texts().contains("开户成功！")) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(focusName(), QString("BitBtn3")); // 转购电
    press(Qt::Key_Escape);
    EXPECT_FALSE(open.isVisible());
    EXPECT_EQ(prompter.entries.size(), 2); // the question and "开户成功！"
}

// A decimal point in 电量 or 金额 never sells tenfold: the entry stays as
// typed, the refusal shows beside it and 购电 stays disabled until it is a
// whole number; the window keeps its height when switched to 按金额计算.
TEST_F(Keyboard, ADecimalPointNeverSellsTenfold)
{
    openOnCard(db, reader, customerForm(1, "张三"));
    TFmBuy buy(ctx, 1);
    keys::showActive(buy);
    auto* buyButton = buy.findChild<QPushButton*>("BitBtn1");
    auto* quantity = buy.findChild<QLineEdit*>("quantityEdit");
    ASSERT_EQ(focusName(), QString("quantityEdit"));
    press(Qt::Key_A, Qt::ControlModifier);
    type("12.5");
    EXPECT_EQ(quantity->text(), QString("12.5"));
    EXPECT_FALSE(buyButton->isEnabled());
    auto* refusal = buy.findChild<QLabel*>("quantityEditRefusal");
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(refusal->isVisible());
    keys::saveScreenshot(buy, "buy-window-refused.png");
    buy.onBuy(); // nor does the handler sell it
    EXPECT_EQ(count("select count(*) from UsrBuy"), 0);
    press(Qt::Key_End);
    press(Qt::Key_Backspace);
    press(Qt::Key_Backspace);
    EXPECT_EQ(quantity->text(), QString("12"));
    EXPECT_TRUE(buyButton->isEnabled());
    EXPECT_FALSE(refusal->isVisible());

    const int height = buy.height();
    const QPoint quantityAt = quantity->mapTo(&buy, QPoint(0, 0));
    const QPoint dueAt = buy.findChild<QLineEdit*>("dueEdit")->mapTo(&buy, QPoint(0, 0));
    buy.findChild<QRadioButton*>("byAmountRadio")->click();
    QApplication::processEvents();
    EXPECT_EQ(buy.height(), height);
    auto* amount = buy.findChild<QLineEdit*>("amountEdit");
    EXPECT_EQ(amount->mapTo(&buy, QPoint(0, 0)), quantityAt);
    EXPECT_EQ(buy.findChild<QLineEdit*>("amountFeeEdit")->mapTo(&buy, QPoint(0, 0)), dueAt);
    ASSERT_EQ(focusName(), QString("amountEdit"));
    press(Qt::Key_A, Qt::ControlModifier);
    type("50,5");
    EXPECT_EQ(amount->text(), QString("50,5"));
    EXPECT_FALSE(buyButton->isEnabled());
    keys::saveScreenshot(buy, "buy-window-by-amount.png");
    press(Qt::Key_A, Qt::ControlModifier);
    type("50");
    EXPECT_TRUE(buyButton->isEnabled());
    buy.findChild<QRadioButton*>("byQuantityRadio")->click();
    QApplication::processEvents();
    EXPECT_EQ(buy.height(), height);
}

// 电表类型 shows a whole meter type with its rating text.
TEST_F(Keyboard, TheMeterTypeListShowsWholeTypes)
{
    db.exec("insert into MtrType (Type_id, Mtr_Type, Mtr_spec, Max_qant, Alam_1, Alam_2) values "
            "(3, '三相电子式', '3x1.5(6)A', 9999, 50, 20)");
    TFmNewUsr open(ctx);
    keys::showActive(open);
    auto* types = open.findChild<QComboBox*>("meterTypeCombo");
    ASSERT_GE(types->findText("三相电子式|3x1.5(6)A"), 0);
    types->setCurrentIndex(types->findText("三相电子式|3x1.5(6)A"));
    QApplication::processEvents();
    ASSERT_TRUE(types->lineEdit());
    EXPECT_GE(types->lineEdit()->width(), types->fontMetrics().horizontalAdvance("三相电子式|3x1.5(6)A"));
    keys::saveScreenshot(open, "open-account-three-phase.png");
}
