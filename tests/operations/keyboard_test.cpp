// The counter windows from the keyboard alone: where the focus starts, the
// order Tab follows, and a whole account opening and sale by key presses.
#include "buywindow.h"
#include "fixture.h"
#include "keyboard.h"
#include "newusrwindow.h"
#include "reprintwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using namespace ombx;

namespace {

struct Keyboard : CounterFixture {
    static void showActive(QWidget& w)
    {
        w.resize(w.sizeHint().expandedTo(QSize(600, 400)));
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QApplication::processEvents();
    }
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
    static bool isReadOnly(QWidget* w)
    {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->isReadOnly();
        return false;
    }
};

// The Tab chain of a shown window, from its first focus until it comes round.
QList<QWidget*> tabChain(QWidget& window)
{
    QList<QWidget*> chain;
    for (int i = 0; i < 100; ++i) {
        QWidget* w = QApplication::focusWidget();
        if (!w || chain.contains(w))
            break;
        chain << w;
        QTest::keyClick(w, Qt::Key_Tab);
        QApplication::processEvents();
    }
    // A cycle: read it from the field that follows the buttons.
    for (int k = 1; k < chain.size(); ++k)
        if (qobject_cast<QPushButton*>(chain[k - 1]) && !qobject_cast<QPushButton*>(chain[k]))
            return chain.mid(k) + chain.mid(0, k);
    return chain;
}

// With OMBX_SCREENSHOTS set, the window is saved there as a picture.
void saveScreenshot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("OMBX_SCREENSHOTS");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name));
}

QRect placeIn(QWidget& window, QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }

} // namespace

// For each window: the focus starts in the field typed first, no read-only
// field is a stop, every editable field is reached, fields read from top left
// to bottom right row by row, and the buttons come last.
TEST_F(Keyboard, FocusChainFollowsTheScreen)
{
    db.exec("insert into Usr (Usr_id, Usr_Name, Mtr_id, Price_id, Card_T, Buy_T, Remain, BT) "
            "values (5, '李四', 1, 1, 0, 0, 0, '1:1')");
    const struct {
        const char* first;
        std::function<QWidget*()> make;
    } windows[] = {
        {"nameEdit", [&] { return new TFmNewUsr(ctx); }},
        {"quantityEdit", [&] { return new TFmBuy(ctx, 5); }},
        {"userEdit", [&] { return new TFrmpjbd(ctx); }},
    };
    for (const auto& win : windows) {
        std::unique_ptr<QWidget> w(win.make());
        SCOPED_TRACE(w->objectName().toStdString());
        showActive(*w);
        EXPECT_EQ(focusName(), QString(win.first));
        // The whole window fits a 1024x768 screen (below a task bar).
        EXPECT_LE(w->frameGeometry().width(), 1024);
        EXPECT_LE(w->frameGeometry().height(), 728);
        if (w->objectName() == "TFrmpjbd")
            saveScreenshot(*w, "reprint-window.png");
        const QList<QWidget*> chain = tabChain(*w);
        ASSERT_GE(chain.size(), 2);
        bool buttons = false;
        for (int i = 0; i < chain.size(); ++i) {
            QWidget* c = chain[i];
            EXPECT_FALSE(isReadOnly(c)) << c->objectName().toStdString();
            const bool button = qobject_cast<QPushButton*>(c) != nullptr;
            EXPECT_TRUE(button || !buttons) << "a field after the buttons: " << c->objectName().toStdString();
            buttons = buttons || button;
            if (i == 0 || button)
                continue;
            // Reading order: the next field lies below the previous one, or
            // beside it on the same row to its right.
            const QRect a = placeIn(*w, chain[i - 1]), b = placeIn(*w, c);
            const bool sameRow = b.center().y() >= a.top() && b.center().y() <= a.bottom();
            EXPECT_TRUE(sameRow ? b.left() > a.left() : b.top() > a.center().y())
                << chain[i - 1]->objectName().toStdString() << " then " << c->objectName().toStdString();
        }
        // Every editable field shown is reached by Tab.
        for (QWidget* f : w->findChildren<QWidget*>()) {
            const bool field = qobject_cast<QLineEdit*>(f) || qobject_cast<QPlainTextEdit*>(f) ||
                               qobject_cast<QComboBox*>(f);
            if (!field || !f->isVisibleTo(w.get()) || !f->isEnabled() || isReadOnly(f) ||
                qobject_cast<QComboBox*>(f->parentWidget()))
                continue;
            EXPECT_TRUE(chain.contains(f)) << "not reached by Tab: " << f->objectName().toStdString();
        }
        // Esc closes the window as its 退出 does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
    }
}

// A new customer's account opened and a first sale made without the mouse.
TEST_F(Keyboard, OpenAccountAndSellWithKeysOnly)
{
    TFmNewUsr open(ctx);
    showActive(open);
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
    if (focusName() != "BitBtn1")
        ASSERT_GT(tabTo("BitBtn1"), 0);
    press(Qt::Key_Space); // 开户
    ASSERT_EQ(count("select count(*) from Usr"), 1) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(ctx.db->select("select Usr_Name, Mtr_id, Price_id from Usr").text(0, "Usr_Name"), QString("王五"));
    const qint64 user = ctx.db->select("select Usr_id from Usr").integer(0, 0);
    saveScreenshot(open, "open-account.png");
    press(Qt::Key_Escape);
    EXPECT_FALSE(open.isVisible());

    TFmBuy buy(ctx, user);
    showActive(buy);
    ASSERT_EQ(focusName(), QString("quantityEdit"));
    type("100");
    EXPECT_EQ(tabTo("BitBtn1", 1), 1) << "购电 is one Tab away from 电量";
    press(Qt::Key_Space); // 购电
    EXPECT_TRUE(prompter.texts().contains("买电成功！")) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(count("select count(*) from UsrBuy where Buy_q = 100 and Optr = 'op1'"), 1);
    EXPECT_EQ(focusName(), QString("BitBtn2")); // 打印 is next
    saveScreenshot(buy, "buy-window.png");
    press(Qt::Key_Escape);
    EXPECT_FALSE(buy.isVisible());
}
