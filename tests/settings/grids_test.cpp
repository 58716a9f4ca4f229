// The browse-and-edit grids: price types, meter types, fee schedule and villages.
#include "settingsfixture.h"
#include "dates.h"
#include "tableeditor.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>

using namespace ombx;

namespace {

struct GridTest : SettingsFixture {
    // Types a value into a cell of `row`, as the grid's editor hands it over.
    static bool type(TableEditor& w, int row, const QString& field, const QString& text)
    {
        return w.model()->setData(w.model()->index(row, w.columnOf(field)), text, Qt::EditRole);
    }
    static QString shown(TableEditor& w, int row, const QString& fieldOrTitle)
    {
        return w.model()->index(row, w.columnOf(fieldOrTitle)).data().toString();
    }
    static QStringList titles(TableEditor& w)
    {
        QStringList out;
        QHeaderView* h = w.grid()->horizontalHeader();
        for (int v = 0; v < h->count(); ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                out << w.model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
        return out;
    }
    static void showActive(QWidget& w)
    {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

} // namespace

TEST_F(GridTest, PriceTypesShowTheirTotalAndGetNewIdsWhenStored)
{
    TFmPriceType w(ctx);
    EXPECT_EQ(w.windowTitle(), QString("电价设置"));
    EXPECT_EQ(titles(w).join(","), QString("电价名称,基本电价,附加费,线路损耗费,城建费,三峡费,合计,备注"));

    w.insertRow();
    type(w, 0, "Price_type", "居民生活");
    for (auto [field, value] : {std::pair{"Base_P", "0.5"}, {"Addon_p", "0.02"}, {"Plus_p", "0.01"},
                                {"City_p", "0.005"}, {"Sanxia_p", "0.0"}})
        EXPECT_TRUE(type(w, 0, field, value)) << field;
    EXPECT_EQ(shown(w, 0, "合计"), QString("0.535"));
    click(w, "确定");
    EXPECT_EQ(db.select("select Price_id, Price_type from PriceType").text(0, 0), QString("1"));

    // A second type whose surcharge is left empty: the total is the other four.
    w.grid()->setCurrentIndex(w.model()->index(0, 0));
    w.insertRow();
    type(w, 0, "Price_type", "商业");
    for (auto [field, value] : {std::pair{"Base_P", "0.8"}, {"Plus_p", "0.01"}, {"City_p", "0.005"},
                                {"Sanxia_p", "0.007"}})
        type(w, 0, field, value);
    EXPECT_EQ(shown(w, 0, "合计"), QString("0.822"));
    ASSERT_TRUE(w.store());
    const Rows rows = db.select("select Price_id, Addon_p from PriceType where Price_type='商业'");
    EXPECT_EQ(rows.integer(0, 0), 2);
    EXPECT_TRUE(rows.isNull(0, 1));
    // Shown in key order; the empty surcharge stays empty, not 0.
    EXPECT_EQ(shown(w, 1, "Price_type"), QString("商业"));
    EXPECT_EQ(shown(w, 1, "Addon_p"), QString());
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.last().toStdString();
}

TEST_F(GridTest, ACellRefusesWhatItsColumnCannotHoldAndTheRowWaits)
{
    TFmPriceType w(ctx);
    w.insertRow();
    type(w, 0, "Price_type", "农业");
    type(w, 0, "Base_P", "0.4");
    EXPECT_FALSE(type(w, 0, "Addon_p", "二分"));
    EXPECT_EQ(shown(w, 0, "Addon_p"), QString("二分")); // the refused text stays in its cell
    EXPECT_EQ(shown(w, 0, "合计"), QString());

    EXPECT_FALSE(w.store());
    EXPECT_TRUE(prompter.last().contains("二分") && prompter.last().contains("附加费")) << prompter.last().toStdString();
    EXPECT_EQ(count("PriceType"), 0);
    EXPECT_EQ(w.grid()->currentIndex().column(), w.columnOf("Addon_p"));

    // A name longer than its column is refused the same way.
    EXPECT_FALSE(type(w, 0, "Price_type", QString(31, QChar('x'))));
    EXPECT_FALSE(w.store());
    type(w, 0, "Price_type", "农业");

    EXPECT_TRUE(type(w, 0, "Addon_p", "")); // emptied: the row can go, the surcharge null
    EXPECT_TRUE(w.store());
    EXPECT_EQ(db.select("select Price_type, Base_P, Addon_p from PriceType").text(0, 0), QString("农业"));
    EXPECT_TRUE(db.select("select Addon_p from PriceType").isNull(0, 0));
}

TEST_F(GridTest, DeleteAsksAndCancelKeepsTheRow)
{
    db.exec("insert into PriceType (Price_type, Base_P) values ('甲', 0.5)");
    db.exec("insert into PriceType (Price_type, Base_P) values ('乙', 0.6)");
    TFmPriceType w(ctx);
    w.grid()->setCurrentIndex(w.model()->index(0, w.columnOf("Price_type")));
    prompter.answer({false, true});
    w.deleteRow();
    EXPECT_EQ(prompter.last(), QString("确定删除当前记录吗？"));
    EXPECT_EQ(count("PriceType"), 2);
    w.deleteRow();
    EXPECT_EQ(db.select("select Price_type from PriceType").text(0, 0), QString("乙"));
    EXPECT_EQ(w.model()->rowCount(), 1);

    // A new row not stored yet is simply dropped, with any refused text in it.
    w.insertRow();
    type(w, 0, "Base_P", "abc");
    w.deleteRow();
    EXPECT_EQ(w.model()->rowCount(), 1);
    EXPECT_TRUE(w.store());
    EXPECT_EQ(count("PriceType"), 1);
}

TEST_F(GridTest, LeavingTheGridStoresAndAnUntouchedNewRowIsDropped)
{
    TFmPriceType w(ctx);
    showActive(w);
    auto* ok = w.findChild<QWidget*>("okButton");

    w.insertRow(); // nothing typed: leaving the grid stores no empty price type
    ASSERT_TRUE(w.grid()->hasFocus());
    ok->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(w.model()->rowCount(), 0);

    w.grid()->setFocus();
    w.insertRow();
    type(w, 0, "Price_type", "路灯");
    ok->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(count("PriceType"), 1);
}

TEST_F(GridTest, ExitKeepsTheWindowWhileARowCannotBeStoredAndEscAbandonsIt)
{
    TFmPriceType w(ctx);
    showActive(w);
    w.insertRow();
    type(w, 0, "Base_P", "abc");
    click(w, "退出");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(prompter.last().contains("abc"));

    w.grid()->setFocus();
    QTest::keyClick(w.grid(), Qt::Key_Escape);
    EXPECT_EQ(w.model()->rowCount(), 0);
    EXPECT_TRUE(w.isVisible()); // that Esc only abandoned the row
    click(w, "退出");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(count("PriceType"), 0);
}

TEST_F(GridTest, LargestPurchaseFrom10000WarnsButIsStored)
{
    TFmMtrType w(ctx);
    EXPECT_EQ(w.windowTitle(), QString("表型设置"));
    EXPECT_EQ(titles(w).join(","), QString("表型代码,表型名称,规格,最大购电量,报警电量,拉闸电量,备注"));
    const QString warning = "最大购电量不超过9999，请检查数据！";

    struct Step {
        const char* what;
        std::function<void()> edit;
        bool warns;
    } steps[] = {
        {"new row of 10000", [&] { w.insertRow(); type(w, 0, "Type_id", "1"); type(w, 0, "Max_qant", "10000"); }, true},
        {"new row of 9999", [&] { w.insertRow(); type(w, 0, "Type_id", "2"); type(w, 0, "Max_qant", "9999"); }, false},
        {"stored 9999 changed to 10001", [&] { type(w, 1, "Max_qant", "10001"); }, true},
        {"cell of a 10000 row left as it was", [&] { type(w, 0, "Max_qant", "10000"); }, false},
    };
    for (Step& s : steps) {
        prompter.clear();
        s.edit();
        ASSERT_TRUE(w.store()) << s.what;
        EXPECT_EQ(prompter.texts().contains(warning), s.warns) << s.what;
    }
    EXPECT_EQ(db.select("select Max_qant from MtrType order by Type_id").text(0, 0), QString("10000"));
    EXPECT_EQ(db.select("select Max_qant from MtrType order by Type_id").text(1, 0), QString("10001"));
}

TEST_F(GridTest, AlarmLevelsArePickedFromTheirListsOnly)
{
    db.exec("insert into MtrType (Type_id, Mtr_Type, Max_qant, Alam_1, Alam_2) values (1, '单相', 9999, 20, 5)");
    TFmMtrType w(ctx);
    showActive(w);
    QTableView* grid = w.grid();
    grid->setFocus();
    const auto editor = [&] { return grid->viewport()->findChild<QWidget*>(); };
    // The list open in the grid (a closed editor may linger until deleted).
    const auto openList = [&]() -> QComboBox* {
        for (auto* c : grid->viewport()->findChildren<QComboBox*>())
            if (c->isVisible())
                return c;
        return nullptr;
    };

    // In the purchase column a digit starts an ordinary edit.
    grid->setCurrentIndex(w.model()->index(0, w.columnOf("Max_qant")));
    QTest::keyClick(grid, Qt::Key_5);
    ASSERT_NE(qobject_cast<QLineEdit*>(editor()), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor())->text(), QString("5"));
    QTest::keyClick(editor(), Qt::Key_Escape);
    QApplication::processEvents();

    // Digits typed into the alarm column open its list and pick the level typed.
    grid->setCurrentIndex(w.model()->index(0, w.columnOf("Alam_1")));
    QTest::keyClicks(grid, "250"); // 2 picks 20, 25 then 250
    auto* alarms = openList();
    ASSERT_NE(alarms, nullptr);
    EXPECT_EQ(alarms->currentText(), QString("250"));
    QTest::keyClick(alarms, Qt::Key_Return);
    QApplication::processEvents(); // Enter takes the value through a queued call
    EXPECT_EQ(shown(w, 0, "Alam_1"), QString("250"));
    grid->setFocus();

    // The cut-off list: a value typed that is not in it (7, then 75) picks
    // nothing new; picking 255 stores 255.
    const QModelIndex cutOff = w.model()->index(0, w.columnOf("Alam_2"));
    grid->setCurrentIndex(cutOff);
    grid->edit(cutOff);
    auto* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentText(), QString("5"));
    QTest::keyClicks(list, "75");
    EXPECT_EQ(list->currentText(), QString("7"));
    list->setCurrentIndex(list->findText("255"));
    emit list->activated(list->currentIndex());
    click(w, "确定");
    EXPECT_EQ(db.select("select Alam_1, Alam_2 from MtrType").integer(0, 0), 250);
    EXPECT_EQ(db.select("select Alam_1, Alam_2 from MtrType").integer(0, 1), 255);
}

// A meter type without its 表型代码 is refused by name and nothing is stored;
// with it, the store says what it saved. Price types number themselves and
// need no key typed.
TEST_F(GridTest, AnEmptyKeyIsRefusedAndAStoreSaysWhatItSaved)
{
    TFmMtrType w(ctx);
    w.insertRow();
    type(w, 0, "Mtr_Type", "单相");
    EXPECT_FALSE(w.store());
    EXPECT_EQ(prompter.last(), QString("第1行的“表型代码”为空，请先填写表型代码再保存。"));
    EXPECT_EQ(db.select("select count(*) from MtrType").integer(0, 0), 0);
    EXPECT_TRUE(w.savedText().isEmpty());
    type(w, 0, "Type_id", "3");
    ASSERT_TRUE(w.store());
    EXPECT_EQ(db.select("select Mtr_Type from MtrType where Type_id = 3").text(0, 0), QString("单相"));
    EXPECT_TRUE(w.savedText().startsWith("已保存 1 行")) << w.savedText().toStdString();

    TFmPriceType prices(ctx);
    prices.insertRow();
    type(prices, 0, "Price_type", "居民");
    EXPECT_TRUE(prices.store());
    EXPECT_EQ(db.select("select count(*) from PriceType").integer(0, 0), 1);
}

// A store is all or nothing: a row the table refuses leaves the rows before
// it unstored too, and every change waits on screen for the next store.
TEST_F(GridTest, AStoreThatFailsOnALaterRowStoresNothingAndKeepsEveryChange)
{
    db.exec("insert into MtrType (Type_id, Mtr_Type) values (1, '单相'), (2, '三相')");
    TFmMtrType w(ctx);
    ASSERT_TRUE(w.model()->insertRow(0)); // stored first, then the two changes
    type(w, 0, "Type_id", "3");
    type(w, 0, "Mtr_Type", "新表");
    type(w, 1, "Mtr_Type", "单相电子式");
    type(w, 2, "Mtr_Type", "三相电子式");

    failWrites(db, "MtrType", "UPDATE");
    EXPECT_FALSE(w.store());
    EXPECT_TRUE(prompter.last().contains("disk I/O error")) << prompter.last().toStdString();
    const auto stored = [&] {
        const Rows r = db.select("select Type_id, Mtr_Type from MtrType order by Type_id");
        QStringList out;
        for (int i = 0; i < r.count(); ++i)
            out << r.text(i, 0) + "=" + r.text(i, 1);
        return out.join(",");
    };
    EXPECT_EQ(stored(), QString("1=单相,2=三相"));
    EXPECT_EQ(shown(w, 0, "Mtr_Type") + "," + shown(w, 1, "Mtr_Type") + "," + shown(w, 2, "Mtr_Type"),
              QString("新表,单相电子式,三相电子式"));

    allowWrites(db, "MtrType", "UPDATE");
    ASSERT_TRUE(w.store()) << prompter.last().toStdString();
    EXPECT_EQ(stored(), QString("1=单相电子式,2=三相电子式,3=新表"));
}

// ------------------------------------------------------- fee schedule, villages

TEST_F(GridTest, TheFeeScheduleFollowsThePriceTypesEachTimeItOpens)
{
    db.exec("insert into PriceType (Price_id, Price_type) values (1, 'A')");
    db.exec("insert into PriceType (Price_id, Price_type) values (2, 'B')");
    db.exec("insert into FeeType (Price_id, Price_Type, NewUser, DelUsr, Memo) values (2, 'old', 20, 5, 'kept')");
    db.exec("insert into FeeType (Price_id, Price_Type, NewUser) values (3, 'C', 30)");
    const QString rowsSql = "select Price_id, Price_Type, NewUser, ChangeMtr, Convey, Move, Fresh, DelUsr, Buka, Memo, ID"
                            " from FeeType order by Price_id";
    const auto snapshot = [&] {
        QStringList out;
        const Rows r = db.select(rowsSql);
        for (int i = 0; i < r.count(); ++i) {
            QStringList cells;
            for (int c = 0; c < r.columnCount(); ++c)
                cells << (r.isNull(i, c) ? "null" : r.text(i, c));
            out << cells.join("|");
        }
        return out;
    };
    {
        TFmFeeType w(ctx);
        EXPECT_EQ(w.windowTitle(), QString("其他收费标准"));
        EXPECT_EQ(titles(w).join(","), QString("用户类型,开户费,换表费,搬迁费,过户费,增容费,销户费,补卡费,备注"));
        EXPECT_EQ(w.model()->rowCount(), 2);
        EXPECT_EQ(w.grid()->contextMenuPolicy(), Qt::DefaultContextMenu); // rows follow the price types only
    }
    const QStringList once = snapshot();
    ASSERT_EQ(once.size(), 2);
    // Row 3 is gone, row 2 keeps its fees and takes the name B, row 1 is new with zero fees.
    EXPECT_TRUE(once[0].startsWith("1|A|0|0|0|0|0|0|0||")) << once[0].toStdString();
    EXPECT_TRUE(once[1].startsWith("2|B|20|null|null|null|null|5|null|kept|")) << once[1].toStdString();

    { TFmFeeType again(ctx); }
    EXPECT_EQ(snapshot(), once);

    // A name typed over in the schedule and a renamed price type: the next
    // opening shows the price types' names.
    // (The grid shows the rows in key order: type 2's row first, the new row of type 1 after.)
    {
        TFmFeeType w(ctx);
        type(w, 1, "Price_Type", "typed over");
        ASSERT_TRUE(w.store());
        EXPECT_EQ(db.select("select Price_Type from FeeType where Price_id=1").text(0, 0), QString("typed over"));
    }
    db.exec("update PriceType set Price_type = 'B2' where Price_id = 2");
    TFmFeeType w(ctx);
    EXPECT_EQ(shown(w, 0, "Price_Type"), QString("B2"));
    EXPECT_EQ(shown(w, 1, "Price_Type"), QString("A"));
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.last().toStdString();
}

TEST_F(GridTest, AFeeCellTakesOnlyANumber)
{
    db.exec("insert into PriceType (Price_id, Price_type) values (1, 'A')");
    TFmFeeType w(ctx);
    EXPECT_FALSE(type(w, 0, "Buka", "十元"));
    EXPECT_FALSE(w.store());
    EXPECT_TRUE(type(w, 0, "Buka", "15"));
    ASSERT_TRUE(w.store());
    EXPECT_EQ(db.select("select Buka from FeeType").text(0, 0), QString("15"));
}

TEST_F(GridTest, ANewVillageIsStampedWhenStoredAndOlderOnesAreLeftAlone)
{
    db.exec("insert into Village (Village, Createtime, Opert) values ('老村', '2020-01-02 03:04:05', 'op9')");
    ctx.account = "admin7";
    TFmVillage w(ctx);
    EXPECT_EQ(w.windowTitle(), QString("小区设置"));
    EXPECT_EQ(titles(w).join(","), QString("小区编号,小区简称,生成时间,操作员,备注"));
    for (const char* readOnly : {"Id", "Createtime", "Opert"})
        EXPECT_FALSE(w.model()->flags(w.model()->index(0, w.columnOf(readOnly))) & Qt::ItemIsEditable) << readOnly;

    // Inserted before the old one in the grid, stored last in key order.
    w.grid()->setCurrentIndex(w.model()->index(0, w.columnOf("Village")));
    w.insertRow();
    type(w, 0, "Village", "新村");
    const QString before = nowText();
    click(w, "确定");
    const Rows r = db.select("select Village, Createtime, Opert from Village order by Id");
    ASSERT_EQ(r.count(), 2);
    EXPECT_EQ(r.text(0, 1), QString("2020-01-02 03:04:05"));
    EXPECT_EQ(r.text(0, 2), QString("op9"));
    EXPECT_EQ(r.text(1, 0), QString("新村"));
    EXPECT_GE(r.text(1, 1), before);
    EXPECT_LE(r.text(1, 1), nowText());
    EXPECT_EQ(r.text(1, 2), QString("admin7"));
    EXPECT_EQ(w.grid()->currentIndex().row(), 1); // the cursor stands on the last row

    // Storing again changes no stamp.
    click(w, "确定");
    EXPECT_EQ(db.select("select Opert from Village order by Id").text(1, 0), QString("admin7"));
    EXPECT_TRUE(prompter.texts().isEmpty()) << prompter.texts().join("\n").toStdString();
}

TEST_F(GridTest, LeavingTheVillageGridStampsTheLastRow)
{
    // A village typed in but not stamped (for instance left by a run that ended).
    db.exec("insert into Village (Village) values ('半村')");
    TFmVillage w(ctx);
    showActive(w);
    w.grid()->setFocus();
    w.grid()->setCurrentIndex(w.model()->index(0, w.columnOf("Memo")));
    w.findChild<QWidget*>("okButton")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(db.select("select Opert from Village").text(0, 0), QString("admin"));
    EXPECT_FALSE(db.select("select Createtime from Village").text(0, 0).isEmpty());
}
