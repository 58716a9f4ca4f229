// The settings windows from the keyboard: where the focus starts, the order
// Tab follows, and a grid that takes arrow keys and typing.
#include "keyboardcheck.h"
#include "officewindow.h"
#include "printerswindow.h"
#include "ratingwindow.h"
#include "settingsfixture.h"
#include "tableeditor.h"

#include <QApplication>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>

using namespace ombx;

namespace {

// A small office's settings, so that each window shows what it holds.
struct SettingsKeyboard : SettingsFixture {
    SettingsKeyboard()
    {
        for (const char* row : {
                 "insert into PriceType (Price_id, Price_type, Base_P, Addon_p, Plus_p, City_p, Sanxia_p, Memo) "
                 "values (1, '居民生活', 0.46, 0.02, 0.01, 0.01, 0.0083, '一户一表')",
                 "insert into PriceType (Price_id, Price_type, Base_P, Addon_p, Plus_p, City_p, Sanxia_p) "
                 "values (2, '一般工商业', 0.75, 0.03, 0.02, 0.01, 0.0083)",
                 "insert into MtrType (Type_id, Mtr_Type, Mtr_spec, Max_qant, Alam_1, Alam_2) "
                 "values (1, '单相电子式', '5(20)A', 999, 20, 10)",
                 "insert into MtrType (Type_id, Mtr_Type, Mtr_spec, Max_qant, Alam_1, Alam_2, Memo) "
                 "values (2, '三相电子式', '3x1.5(6)A', 9999, 50, 20, '工业用户')",
                 "insert into MtrRating (Type_id, rating, const, V, X) values (1, 5, 1600, 220, 10)",
                 "insert into MtrRating (Type_id, rating, const, V, X) values (1, 10, 800, 220, 40)",
                 "insert into MtrRating (Type_id, rating, const, V, X, Memo) values (2, 1.5, 6400, 380, 6, '互感器')",
                 "insert into FeeType (Price_id, Price_Type, NewUser, ChangeMtr, Convey, Move, Fresh, DelUsr, Buka) "
                 "values (1, '居民生活', 50, 30, 40, 20, 100, 0, 10)",
                 "insert into Village (Village, Createtime, Opert, Memo) values ('城关一区', '2024-03-01 09:00:00', 'admin', '')",
                 "insert into Village (Village, Createtime, Opert) values ('河西新村', '2024-04-12 10:30:00', 'admin')",
             })
            db.exec(row);
    }
};

} // namespace

// Each settings window: the grid editors start in their grid (arrow keys
// move, typing edits, Tab goes on to the buttons), the rating window in its
// type list, the switches at the first switch.
TEST_F(SettingsKeyboard, FocusChainFollowsTheScreen)
{
    const struct {
        const char* first;
        const char* screenshot;
        std::function<QWidget*()> make;
    } windows[] = {
        {"grid", "price-types.png", [&] { return new TFmPriceType(ctx); }},
        {"grid", "meter-types.png", [&] { return new TFmMtrType(ctx); }},
        {"grid", "fee-schedule.png", [&] { return new TFmFeeType(ctx); }},
        {"grid", "villages.png", [&] { return new TFmVillage(ctx); }},
        {"typeList", "ratings.png", [&] { return new TFmrating(ctx); }},
        {"serviceFeesBox", "office-switches.png", [&] { return new TFmOfficeSwitches(ctx); }},
        {"receiptQueueCombo", "printers.png", [&] { return new TFmPrinters(ctx); }},
    };
    for (const auto& win : windows) {
        std::unique_ptr<QWidget> w(win.make());
        keys::expectKeyboardFirst(*w, win.first, win.screenshot);
    }
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join(" / ").toStdString();
}

// In a grid editor the keys alone change a cell and store it: the arrows
// reach the cell, typing starts the edit, Enter takes it, Tab leaves the
// grid for 确定, which stores the row.
TEST_F(SettingsKeyboard, AGridIsEditedWithKeysOnly)
{
    TFmMtrType w(ctx);
    keys::showActive(w);
    QTableView* grid = w.grid();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QApplication::processEvents();
    };
    // Each key goes where the focus is, as typing does: the first one opens
    // the cell's editor, the others go into it.
    const auto type = [](const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QApplication::processEvents();
        }
    };
    press(Qt::Key_Down);  // the second meter type
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Right); // 最大购电量
    ASSERT_EQ(grid->currentIndex().column(), w.columnOf("Max_qant"));
    type("5000");
    press(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    press(Qt::Key_Right); // 报警电量: a list column, typing picks from its list
    type("30");           // 3 picks 30 (not 300 after the cell's 50), 30 stays
    press(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QString("okButton"));
    press(Qt::Key_Space);
    const Rows row = db.select("select Max_qant, Alam_1 from MtrType where Type_id = 2");
    EXPECT_EQ(row.text(0, "Max_qant"), QString("5000"));
    EXPECT_EQ(row.text(0, "Alam_1"), QString("30"));
    EXPECT_TRUE(w.savedText().startsWith("已保存 1 行")) << w.savedText().toStdString();
}
