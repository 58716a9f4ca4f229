// The customer windows from the keyboard alone: where the focus starts and
// the order Tab follows, each window showing a customer as the counter does.
#include "deluserwindow.h"
#include "doubtsearchwindow.h"
#include "fixture.h"
#include "keyboardcheck.h"
#include "modiusrwindow.h"
#include "moveuserwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using namespace ombx;

namespace {

struct Keyboard : CounterFixture {
    // Customer `n` with the details a counter keeps, opened on the
    // single-phase meter type and the one price type.
    void addCustomer(int n, const QString& name, const QString& address)
    {
        db.append("Usr", {{"Usr_id", QString::number(n)}, {"Usr_Name", name}, {"Phone", "1390571000" + QString::number(n)},
                          {"Addr", address}, {"Per_iden", "33010219750812003" + QString::number(n)}, {"BT", "1:1"},
                          {"MtrNo", "2023-00" + QString::number(n)}, {"Mtr_id", "1"}, {"Rat_id", "1"}, {"Price_id", "1"},
                          {"Card_T", "3"}, {"Buy_T", "3"}, {"Remain", "0.25"}, {"Alam_1", "20"}, {"Alam_2", "10"},
                          {"Dat", "2023-04-05 09:10:11"}, {"Optr", "op1"}, {"Memo", "表在楼道东侧"}});
    }
    // A window looked up for customer 1, as after its find button.
    template <typename W> W* found(W* w)
    {
        w->template findChild<QLineEdit*>("numberEdit")->setText("1");
        w->onFind();
        return w;
    }
};

} // namespace

TEST_F(Keyboard, FocusChainFollowsTheScreen)
{
    addCustomer(1, "张三", "城关镇幸福路12号");
    addCustomer(2, "李四", "城关镇东街3号");
    addCustomer(3, "王五", "河西村二组");
    const QString old = QDateTime::currentDateTime().addDays(-75).toString("yyyy-MM-dd hh:mm:ss");
    const QString recent = QDateTime::currentDateTime().addDays(-5).toString("yyyy-MM-dd hh:mm:ss");
    db.append("UsrBuy", {{"Usr_id", "1"}, {"Usr_Name", "张三"}, {"Buy_q", "100"}, {"Buy_T", "1"}, {"Dat_Buy", old}});
    db.append("UsrBuy", {{"Usr_id", "2"}, {"Usr_Name", "李四"}, {"Buy_q", "50"}, {"Buy_T", "1"}, {"Dat_Buy", recent}});
    db.append("Retu", {{"usr_id", "2"}, {"Usr_name", "李四"}, {"Used_Eng", "80"}, {"Ret_Date", recent}});

    const struct {
        const char* first;
        const char* screenshot;
        std::function<QWidget*()> make;
    } windows[] = {
        {"numberEdit", "modify-customer-window.png", [&] { return found(new TFmModiUsr(ctx)); }},
        {"numberEdit", "close-account-window.png", [&] { return found(new TFmDelUser(ctx)); }},
        {"numberEdit", "transfer-window.png", [&] { return found(new TFmMoveUser(ctx)); }},
        {"allRadio", "suspicious-query-window.png",
         [&] {
             auto* w = new TFmDoubtSearch(ctx);
             w->onQuery();
             return w;
         }},
    };
    for (const auto& win : windows) {
        std::unique_ptr<QWidget> w(win.make());
        keys::expectKeyboardFirst(*w, win.first, win.screenshot);
    }
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(" / ").toStdString();
}

// The number typed and Enter: the window finds the customer and does nothing
// else (no transfer or close run by the same key).
TEST_F(Keyboard, EnterInTheNumberFindsTheCustomer)
{
    addCustomer(1, "张三", "城关镇幸福路12号");
    const std::function<QWidget*()> windows[] = {
        [&] { return new TFmModiUsr(ctx); },
        [&] { return new TFmDelUser(ctx); },
        [&] { return new TFmMoveUser(ctx); },
    };
    for (const auto& make : windows) {
        std::unique_ptr<QWidget> w(make());
        SCOPED_TRACE(w->objectName().toStdString());
        keys::showActive(*w);
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClicks(QApplication::focusWidget(), "1");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(w->findChild<QLineEdit*>("nameEdit")->text(), QString("张三"));
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString("numberEdit"));
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(count("select count(*) from Usr"), 1);
    EXPECT_EQ(count("select count(*) from MoveUsr"), 0);
}

// After the find, Enter ends a typed field and moves on: it neither finds
// again (which would throw the typing away) nor transfers or saves.
TEST_F(Keyboard, EnterAfterTheFindKeepsWhatWasTyped)
{
    addCustomer(1, "张三", "城关镇幸福路12号");
    const std::function<QWidget*()> windows[] = {
        [&] { return new TFmModiUsr(ctx); },
        [&] { return new TFmMoveUser(ctx); },
    };
    for (const auto& make : windows) {
        std::unique_ptr<QWidget> w(make());
        SCOPED_TRACE(w->objectName().toStdString());
        keys::showActive(*w);
        QTest::keyClicks(QApplication::focusWidget(), "1");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        auto* newName = w->findChild<QLineEdit*>("newNameEdit");
        newName->setFocus();
        QTest::keyClicks(newName, "zhao");
        QTest::keyClick(newName, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(newName->text(), QString("zhao"));
        EXPECT_NE(QApplication::focusWidget(), newName);
        EXPECT_EQ(w->findChild<QLineEdit*>("nameEdit")->text(), QString("张三"));
    }
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(count("select count(*) from MoveUsr"), 0);
    EXPECT_EQ(ctx.db->select("select Usr_Name from Usr").text(0, 0), QString("张三"));
}
