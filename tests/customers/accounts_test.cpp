/*
 * Drives the modify, close and transfer customer windows against the fixture's database and checks
 * both what the operator is told and which rows end up in Usr, DelUsr, MoveUsr and Fee. Each test
 * seeds customers through the Accounts fixture, finds one by typing its number and calling onFind,
 * then fills the widgets of the new values and clicks the action button. Widgets are reached only
 * by object name, so renaming one in a window breaks these tests. Refusals and forced write
 * failures must leave every row as it was.
 */
#include "accounts.h"
#include "deluserwindow.h"
#include "fixture.h"
#include "modiusrwindow.h"
#include "moveuserwindow.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace ombx;

namespace {

// A text that would end a quoted value and run a statement of its own.
const QString kQuote = "O'Brien'); delete from Usr; --";

// Seeding and widget helpers shared by the Modify, Close and Transfer fixtures and by the
// service-fee test.
struct Accounts : CounterFixture {
    // Customer `n` with every column filled, opened at 2023-04-05 09:10:11 on
    // the single-phase meter type and the one price type.
    void addCustomer(int n, const QString& name, const QString& memo = "老住户")
    {
        // Phone, address and meter number end in `n`, so customer 1 gets phone 13800000001 and
        // address 幸福路1号, which the close and transfer tests read back.
        db.append("Usr", {{"Usr_id", QString::number(n)}, {"Usr_Name", name}, {"Phone", "1380000000" + QString::number(n)},
                          {"Addr", "幸福路" + QString::number(n) + "号"}, {"Per_iden", "11010519800101001X"}, {"BT", "1:1"},
                          {"MtrNo", "M" + QString::number(n)}, {"Mtr_id", "1"}, {"Rat_id", "1"}, {"Price_id", "1"},
                          {"Card_T", "3"}, {"Buy_T", "2"}, {"Remain", "0.25"}, {"Alam_1", "20"}, {"Alam_2", "10"},
                          {"Dat", "2023-04-05 09:10:11"}, {"Optr", "op0"}, {"Memo", memo}});
    }
    // One purchase of `kwh` by customer `n`; `buyT` is both the purchase counter and the day in
    // January 2024.
    void addPurchase(int n, int kwh, int buyT, const QString& name)
    {
        // The date is built by appending `buyT` to "2024-01-0", so only 1 to 9 give a valid day: 2
        // gives 2024-01-02 10:00:00.
        db.append("UsrBuy", {{"Usr_id", QString::number(n)}, {"Usr_Name", name}, {"Buy_q", QString::number(kwh)},
                             {"Buy_T", QString::number(buyT)}, {"Dat_Buy", "2024-01-0" + QString::number(buyT) + " 10:00:00"}});
    }
    // The whole Usr row of customer `n`; empty Rows when the customer is gone.
    Rows customer(int n) { return db.select("select * from Usr where Usr_id=" + QString::number(n)); }
    // Looks a widget up by object name, a QLineEdit unless another type is given.
    template <typename T = QLineEdit> T* field(QWidget& w, const char* name)
    {
        auto* f = w.findChild<T*>(name);
        // A missing widget fails the test with its object name as the message.
        EXPECT_TRUE(f) << name;
        return f;
    }
    void click(QWidget& w, const char* button) { field<QPushButton>(w, button)->click(); }
    bool enabled(QWidget& w, const char* button) { return field<QPushButton>(w, button)->isEnabled(); }
};

// ---------------------------------------------------------------- modify

struct Modify : Accounts {
    // The choices every store needs: the price type and a meter type.
    void pick(TFmModiUsr& w, int meterType)
    {
        // Index 0 is the one price type the fixture has.
        field<QComboBox>(w, "newPriceTypeCombo")->setCurrentIndex(0);
        // Index 0 is the single-phase type (Mtr_id 1) and 1 the three-phase type (Mtr_id 2); -1
        // leaves none picked.
        field<QComboBox>(w, "newMeterTypeCombo")->setCurrentIndex(meterType);
    }
};

TEST_F(Modify, FindShowsTheDetailsAndAStoreReplacesEveryColumn)
{
    addCustomer(1, "张三");
    addCustomer(2, "李四");
    TFmModiUsr w(ctx);
    field(w, "numberEdit")->setText("1");
    w.onFind();
    EXPECT_EQ(field(w, "nameEdit")->text(), QString("张三"));
    EXPECT_EQ(field(w, "priceTypeEdit")->text(), QString("居民生活"));
    EXPECT_EQ(field(w, "meterTypeEdit")->text(), QString("单相|5(20)A"));
    EXPECT_EQ(field(w, "alarmEdit")->text(), QString("20"));
    EXPECT_EQ(field<QPlainTextEdit>(w, "memoEdit")->toPlainText(), QString("老住户"));
    // Only the current details are filled by a find.
    EXPECT_TRUE(field(w, "newNameEdit")->text().isEmpty()); // the new group is not filled

    // Only the telephone typed; the three-phase type brings its default levels
    // (no alarm: the first entry; cut-off 255).
    EXPECT_FALSE(field<QComboBox>(w, "newAlarmCombo")->isEnabled());
    field(w, "newPhoneEdit")->setText("13900000000");
    // Picking the three-phase type enables the alarm combo and loads that type's levels.
    pick(w, 1);
    EXPECT_TRUE(field<QComboBox>(w, "newAlarmCombo")->isEnabled());
    EXPECT_EQ(field<QComboBox>(w, "newAlarmCombo")->currentText(), QString("10"));
    EXPECT_EQ(field<QComboBox>(w, "newCutOffCombo")->currentText(), QString("255"));
    click(w, "storeButton");
    EXPECT_EQ(prompter.last(), QString("用户信息更新成功！"));

    // A store writes every column from the new group, so each one left blank is stored empty, not
    // kept.
    const Rows u = customer(1);
    for (const char* emptied : {"Usr_Name", "MtrNo", "Addr", "Memo", "Per_iden"})
        EXPECT_TRUE(u.text(0, emptied).isEmpty()) << emptied;
    EXPECT_EQ(u.text(0, "Phone"), QString("13900000000"));
    // The CT edits were left as the window opened them, and those defaults give the stored ratio
    // 1:1.
    EXPECT_EQ(u.text(0, "BT"), QString("1:1"));
    EXPECT_EQ(u.integer(0, "Mtr_id"), 2);
    EXPECT_EQ(u.integer(0, "Price_id"), 1);
    // Alam_1 and Alam_2 take the combo values shown after the pick: 10 and 255.
    EXPECT_EQ(u.integer(0, "Alam_1"), 10);
    EXPECT_EQ(u.integer(0, "Alam_2"), 255);
    // The account's own figures stay.
    EXPECT_EQ(u.integer(0, "Card_T"), 3);
    EXPECT_DOUBLE_EQ(u.number(0, "Remain"), 0.25);
    EXPECT_EQ(u.text(0, "Dat"), QString("2023-04-05 09:10:11"));
    EXPECT_EQ(customer(2).text(0, "Usr_Name"), QString("李四"));

    // A number changed after the find no longer shows customer 1's details;
    // a find that fails leaves nothing shown either.
    field(w, "numberEdit")->setText("2");
    // Editing the number clears the shown details at once, before any find.
    EXPECT_TRUE(field(w, "phoneEdit")->text().isEmpty());
    w.onFind();
    field(w, "numberEdit")->setText("7");
    w.onFind();
    // The failed find for 7 also clears what the find for 2 had shown.
    EXPECT_EQ(prompter.last(), QString("没有此用户！"));
    EXPECT_TRUE(field(w, "nameEdit")->text().isEmpty());
}

// Each case must be refused with its own message while customer 1 keeps name 张三.
TEST_F(Modify, RefusalsChangeNothing)
{
    addCustomer(1, "张三");
    struct Case {
        const char* number;
        bool priceType;
        // With -1 the combo has no current item, which must give the meter-type message.
        int meterType; // -1: none picked
        const char* ctPrimary;
        const char* ctSecondary;
        const char* message;
    } cases[] = {
        {"1", false, 0, "1", "1", "请选择用户类型！"},
        {"1", true, -1, "1", "1", "请选择电表类型！"},
        {"1", true, 1, "0", "5", "电流互感器倍率（CT）不能为0！"},
        {"1", true, 1, "100", "", "电流互感器倍率（CT）有非法字符！"},
        // A number nobody has: the update changes no row and says so.
        {"99", true, 0, "1", "1", "没有此用户！"},
        {"", true, 0, "1", "1", "没有此用户！"},
    };
    // A fresh window for each case, so no find or choice carries over from the case before.
    for (const auto& c : cases) {
        TFmModiUsr w(ctx);
        field(w, "numberEdit")->setText(c.number);
        field(w, "newNameEdit")->setText("王五");
        if (c.priceType)
            field<QComboBox>(w, "newPriceTypeCombo")->setCurrentIndex(0);
        field<QComboBox>(w, "newMeterTypeCombo")->setCurrentIndex(c.meterType);
        field(w, "ctPrimaryEdit")->setText(c.ctPrimary);
        field(w, "ctSecondaryEdit")->setText(c.ctSecondary);
        w.onStore();
        EXPECT_EQ(prompter.last(), QString(c.message)) << c.message;
    }
    // No case may have stored 王五 or added a row.
    EXPECT_EQ(customer(1).text(0, "Usr_Name"), QString("张三"));
    EXPECT_EQ(count("select count(*) from Usr"), 1);
}

TEST_F(Modify, QuotesAreStoredAsTypedAndTooLongIsRefused)
{
    addCustomer(1, "张三");
    addCustomer(2, "李四");
    TFmModiUsr w(ctx);
    field(w, "numberEdit")->setText("1");
    const char* fields[] = {"newNameEdit", "newPhoneEdit", "newMeterNumberEdit", "newAddressEdit", "newIdentityEdit"};
    const char* columns[] = {"Usr_Name", "Phone", "MtrNo", "Addr", "Per_iden"};
    for (int i = 0; i < 5; ++i)
        field(w, fields[i])->setText(QString(kQuote).left(8 + 2 * i) + "'");
    // The memo takes the whole text, which ends in a comment marker.
    field<QPlainTextEdit>(w, "newMemoEdit")->setPlainText(kQuote);
    pick(w, 0);
    click(w, "storeButton");
    EXPECT_EQ(prompter.last(), QString("用户信息更新成功！"));
    const Rows u = customer(1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(u.text(0, columns[i]), QString(kQuote).left(8 + 2 * i) + "'") << columns[i];
    EXPECT_EQ(u.text(0, "Memo"), kQuote);
    EXPECT_EQ(customer(2).text(0, "Usr_Name"), QString("李四"));
    // A quoted tautology as the number must find no one, so the number is not spliced into the
    // lookup.
    EXPECT_FALSE(accounts::details(db, "1' or '1'='1").has_value());

    // A name longer than its column: the error names it, nothing is stored.
    field(w, "newNameEdit")->setText(QString(41, QChar(0x5F20)));
    // 41 characters must be refused as longer than the name column.
    click(w, "storeButton");
    // The refusal is an error entry; its wording is not pinned here.
    EXPECT_EQ(prompter.entries.last().kind, RecordingPrompter::Entry::Error);
    EXPECT_EQ(customer(1).text(0, "Phone"), u.text(0, "Phone"));
    EXPECT_EQ(customer(1).text(0, "Usr_Name"), u.text(0, "Usr_Name"));

    // Any other failure of the update is the failure message; the row is unchanged.
    field(w, "newNameEdit")->setText("王五");
    // Every UPDATE on Usr now fails, so this store reaches the generic failure message.
    failWrites(db, "Usr", "UPDATE");
    click(w, "storeButton");
    EXPECT_EQ(prompter.last(), QString("用户信息更新失败！"));
    EXPECT_EQ(customer(1).text(0, "Usr_Name"), u.text(0, "Usr_Name"));
}

// A NUL in a new name is refused with its own message instead of the name
// being stored cut short; the customer keeps the name he had.
TEST_F(Modify, ANameWithANulIsRefused)
{
    addCustomer(1, "张三");
    TFmModiUsr w(ctx);
    field(w, "numberEdit")->setText("1");
    field(w, "newNameEdit")->setText(QString("王") + QChar(0) + "五");
    pick(w, 0);
    click(w, "storeButton");
    // The message shows the NUL as the visible symbol ␀ inside the quoted name.
    EXPECT_TRUE(prompter.last().startsWith("“王␀五”中有空字符（NUL）")) << prompter.last().toStdString();
    EXPECT_EQ(customer(1).text(0, "Usr_Name"), QString("张三"));
}

// ---------------------------------------------------------------- close

struct Close : Accounts {
    // Types the number and runs the find, as the find button would.
    void find(TFmDelUser& w, const QString& number)
    {
        field(w, "numberEdit")->setText(number);
        w.onFind();
    }
};

// A close copies the shown customer into DelUsr and deletes only that Usr row.
TEST_F(Close, ArchivesTheAccountShownAndRemovesIt)
{
    addCustomer(1, "张三");
    addCustomer(2, "李四");
    addPurchase(1, 100, 1, "张三");
    addPurchase(1, 50, 2, "张三");
    TFmDelUser w(ctx);
    EXPECT_FALSE(enabled(w, "deleteButton"));
    EXPECT_FALSE(field<QPushButton>(w, "feeButton")->isVisibleTo(&w));
    find(w, "1");
    EXPECT_EQ(field(w, "meterTypeEdit")->text(), QString("单相|5(20)A"));
    EXPECT_EQ(field(w, "ratingEdit")->text(), QString("5"));
    EXPECT_EQ(field(w, "priceTypeEdit")->text(), QString("居民生活"));
    // Two purchases of 100 and 50: count 2 and total 150.
    EXPECT_EQ(field(w, "purchasesEdit")->text(), QString("2"));
    EXPECT_EQ(field(w, "totalEdit")->text(), QString("150"));
    // The opening time 09:10:11 is shown as a date only.
    EXPECT_EQ(field<QDateTimeEdit>(w, "openedEdit")->text(), QString("2023年04月05日"));
    // A quote in the reason must reach Memo unchanged.
    field<QPlainTextEdit>(w, "reasonEdit")->setPlainText("搬家'了");

    // One second back, so an E_Date stored without fractions of a second still falls inside the
    // window checked below.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Queues the answer the prompter gives to the confirmation question.
    prompter.answer({true});
    click(w, "deleteButton");
    // The confirmation comes first, then the success message.
    EXPECT_EQ(prompter.texts(), (QStringList{"确定删除当前用户吗？", "删除成功！"}));
    // After a close the button stays off until another find.
    EXPECT_FALSE(enabled(w, "deleteButton"));
    EXPECT_TRUE(customer(1).isEmpty());
    EXPECT_FALSE(customer(2).isEmpty());
    EXPECT_EQ(count("select count(*) from UsrBuy where Usr_id=1"), 2); // the history stays

    const Rows d = db.select("select * from DelUsr");
    ASSERT_EQ(d.count(), 1);
    // Optr is op1 although the customer was opened by op0, so the archive's operator is not copied
    // from the Usr row.
    const QStringList expected = {"1", "张三", "单相|5(20)A", "居民生活", "5", "2", "3", "11010519800101001X",
                                  "13800000001", "幸福路1号", "2023-04-05 09:10:11", "150", "op1", "搬家'了"};
    const QStringList columns = {"Usr_id", "Usr_Name", "Mtr_Type", "Mtr_Price", "Rate", "Buy_T", "Card_T", "Per_iden",
                                 "Phone", "Addr", "B_Date", "Buy_Qant", "Optr", "Memo"};
    for (int i = 0; i < columns.size(); ++i)
        EXPECT_EQ(d.text(0, columns[i]), expected[i]) << columns[i].toStdString();
    // E_Date is the time of the close: between `before` and now.
    EXPECT_GE(d.dateTime(0, "E_Date"), before);
    EXPECT_LE(d.dateTime(0, "E_Date"), QDateTime::currentDateTime());
}

TEST_F(Close, CancelAndChangedNumbersCloseNobody)
{
    addCustomer(1, "张三");
    addCustomer(2, "李四");
    TFmDelUser w(ctx);
    find(w, "1");
    // Answering no to the confirmation must close nobody.
    prompter.answer({false});
    click(w, "deleteButton");
    // Even a cancelled close needs a new find before the button is on again.
    EXPECT_FALSE(enabled(w, "deleteButton")); // a new find is needed
    EXPECT_FALSE(customer(1).isEmpty());

    // The entry edited after the find, or a later find that fails: customer 1
    // is still shown but can no longer be closed.
    find(w, "1");
    field(w, "numberEdit")->setText("2");
    // Editing the number after a find disables closing at once.
    EXPECT_FALSE(enabled(w, "deleteButton"));
    find(w, "1");
    find(w, "9");
    // This window's message for an unknown number differs from the modify window's.
    EXPECT_EQ(prompter.last(), QString("没有此用户号！"));
    EXPECT_FALSE(enabled(w, "deleteButton"));
    // The failed find clears the details of customer 1.
    EXPECT_TRUE(field(w, "nameEdit")->text().isEmpty());
    EXPECT_EQ(count("select count(*) from DelUsr"), 0);
    EXPECT_EQ(count("select count(*) from Usr"), 2);

    // A customer who never bought is archived with 0 bought.
    find(w, "2");
    prompter.answer({true});
    click(w, "deleteButton");
    // Customer 2 has no purchases; the total is checked both as 0 and as not NULL, since count()
    // alone could read a NULL as 0.
    EXPECT_EQ(count("select Buy_Qant from DelUsr where Usr_id=2"), 0);
    EXPECT_FALSE(db.select("select Buy_Qant from DelUsr where Usr_id=2").isNull(0, 0));
}

TEST_F(Close, AFailedWriteLeavesTheCustomerAndNoArchive)
{
    // One run fails the delete from Usr, the other the insert into DelUsr; in both the close must
    // leave customer and archive as they were.
    for (const auto& [table, event] : {std::pair{"Usr", "DELETE"}, std::pair{"DelUsr", "INSERT"}}) {
        SCOPED_TRACE(table);
        // The second run re-adds customer 1, who survived the first, so the old row is removed
        // first.
        db.exec("delete from Usr");
        addCustomer(1, "张三");
        failWrites(db, table, event);
        TFmDelUser w(ctx);
        find(w, "1");
        prompter.answer({true});
        click(w, "deleteButton");
        EXPECT_EQ(prompter.entries.last().kind, RecordingPrompter::Entry::Error);
        // The error passes on the database's own text.
        EXPECT_TRUE(prompter.last().contains("disk I/O error"));
        EXPECT_EQ(count("select count(*) from Usr where Usr_id=1"), 1);
        EXPECT_EQ(count("select count(*) from DelUsr"), 0);
        // Lifts the failure again, so the next run fails only at its own point.
        allowWrites(db, table, event);
    }
}

// ---------------------------------------------------------------- transfer

struct Transfer : Accounts {
    // Same find helper as in Close, for the transfer window.
    void find(TFmMoveUser& w, const QString& number)
    {
        field(w, "numberEdit")->setText(number);
        w.onFind();
    }
    // Fills name, phone, identity, address and remark in that order; `values` needs five entries.
    void type(TFmMoveUser& w, const QStringList& values)
    {
        const char* names[] = {"newNameEdit", "newPhoneEdit", "newIdentityEdit", "newAddressEdit", "newMemoEdit"};
        for (int i = 0; i < 5; ++i)
            field(w, names[i])->setText(values[i]);
    }
};

TEST_F(Transfer, HandsTheAccountToTheNewHolderAndArchivesTheOld)
{
    // An empty memo, which decides the archive's remark below.
    addCustomer(1, "张三", "");
    addCustomer(2, "李四");
    addPurchase(1, 100, 1, "张三");
    TFmMoveUser w(ctx);
    EXPECT_FALSE(enabled(w, "transferButton"));
    find(w, "1");
    EXPECT_EQ(field(w, "phoneEdit")->text(), QString("13800000001"));
    // An empty new name is stored empty; a quote in any field as typed.
    type(w, {"", "139'", "2201'", "新村'1号", "'"});
    // A transfer asks no confirmation; the success message follows the click directly.
    click(w, "transferButton");
    EXPECT_EQ(prompter.last(), QString("过户成功！"));
    // One find allows one transfer.
    EXPECT_FALSE(enabled(w, "transferButton")); // one find, one transfer

    Rows u = customer(1);
    EXPECT_TRUE(u.text(0, "Usr_Name").isEmpty());
    EXPECT_EQ(u.text(0, "Phone"), QString("139'"));
    EXPECT_EQ(u.text(0, "Per_iden"), QString("2201'"));
    EXPECT_EQ(u.text(0, "Addr"), QString("新村'1号"));
    EXPECT_EQ(u.text(0, "Memo"), QString("'"));
    EXPECT_EQ(u.text(0, "MtrNo"), QString("M1")); // meter, counters and balance stay
    EXPECT_EQ(u.integer(0, "Card_T"), 3);
    EXPECT_EQ(customer(2).text(0, "Phone"), QString("13800000002"));
    // The purchase history keeps the name of the holder who bought.
    EXPECT_EQ(db.select("select Usr_Name from UsrBuy").text(0, 0), QString("张三"));

    // A second transfer archives the first new holder.
    find(w, "1");
    type(w, {"王五", "137", "3301", "东街2号", "再过户"});
    click(w, "transferButton");
    // Ordered by rowid, so row 0 is the first transfer's archive.
    const Rows m = db.select("select Usr_Id,Usr_Name,Usr_iden,Usr_Addr,Usr_Phone,Optr,Memo from MoveUsr order by rowid");
    ASSERT_EQ(m.count(), 2);
    EXPECT_EQ(m.text(0, "Usr_Name"), QString("张三"));
    // The archive remark is 过户 followed by the outgoing holder's memo: empty gives 过户.
    EXPECT_EQ(m.text(0, "Memo"), QString("过户")); // an empty remark
    EXPECT_EQ(m.text(0, "Usr_Phone"), QString("13800000001"));
    EXPECT_EQ(m.text(0, "Optr"), QString("op1"));
    EXPECT_TRUE(m.text(1, "Usr_Name").isEmpty());
    EXPECT_EQ(m.text(1, "Usr_Phone"), QString("139'"));
    EXPECT_EQ(m.text(1, "Usr_Addr"), QString("新村'1号"));
    // The first new holder's memo was "'", so the second archive reads 过户'.
    EXPECT_EQ(m.text(1, "Memo"), QString("过户'"));
    EXPECT_EQ(customer(1).text(0, "Usr_Name"), QString("王五"));
}

TEST_F(Transfer, OnlyTheHolderShownCanBeTransferred)
{
    addCustomer(1, "张三");
    addCustomer(2, "李四");
    TFmMoveUser w(ctx);
    find(w, "1");
    // As in Close, editing the number disables the action.
    field(w, "numberEdit")->setText("2");
    EXPECT_FALSE(enabled(w, "transferButton"));
    find(w, "1");
    type(w, {"王五", "", "", "", ""});
    // A failed find clears both the shown details and the typed new name.
    find(w, "8");
    EXPECT_EQ(prompter.last(), QString("没有此用户！"));
    EXPECT_FALSE(enabled(w, "transferButton"));
    EXPECT_TRUE(field(w, "nameEdit")->text().isEmpty());
    EXPECT_TRUE(field(w, "newNameEdit")->text().isEmpty());
    // None of these steps archived anyone.
    EXPECT_EQ(count("select count(*) from MoveUsr"), 0);
}

TEST_F(Transfer, AFailedWriteLeavesTheHolderAndNoArchive)
{
    addCustomer(1, "张三");
    TFmMoveUser w(ctx);
    find(w, "1");
    // Too long for its column: refused before anything is written.
    type(w, {"王五", QString(31, '1'), "", "", ""});
    // A 31-character phone is refused as too long for its column.
    click(w, "transferButton");
    EXPECT_EQ(prompter.entries.last().kind, RecordingPrompter::Entry::Error);
    // The refusal keeps the find, so the operator can correct the value and click again.
    EXPECT_TRUE(enabled(w, "transferButton")); // nothing happened: the operator may correct it

    // The archive cannot be written: the holder change goes back with it.
    failWrites(db, "MoveUsr", "INSERT");
    type(w, {"王五", "137", "", "", ""});
    // The holder update and the archive insert succeed or fail together: with the insert failing,
    // the updated name and phone do not stay.
    click(w, "transferButton");
    EXPECT_TRUE(prompter.last().contains("disk I/O error"));
    EXPECT_EQ(customer(1).text(0, "Usr_Name"), QString("张三"));
    EXPECT_EQ(customer(1).text(0, "Phone"), QString("13800000001"));
    // No archive row is left either.
    EXPECT_EQ(count("select count(*) from MoveUsr"), 0);
}

} // namespace

// ---------------------------------------------------------------- service fees

TEST_F(Accounts, WithServiceFeesTheCloseAndTransferFeesAreChargedOnce)
{
    addCustomer(1, "张三");
    addCustomer(2, "李四");
    // Price type 1 charges 30 for a close (DelUsr) and 8 for a transfer (Move).
    db.exec("insert into FeeType (Price_id, Price_Type, DelUsr, Move) values (1, '居民生活', 30, 8)");
    // Turning service fees on is what shows the fee buttons.
    ctx.office.serviceFees = true;

    TFmMoveUser move(ctx);
    auto* moveFee = field<QPushButton>(move, "feeButton");
    EXPECT_TRUE(moveFee->isVisibleTo(&move));
    // The fee button is visible but off until an account action has succeeded.
    EXPECT_FALSE(moveFee->isEnabled());
    field(move, "numberEdit")->setText("2");
    move.onFind();
    field(move, "newNameEdit")->setText("王五");
    click(move, "transferButton");
    // The transfer enables the fee for the account just transferred.
    ASSERT_TRUE(moveFee->isEnabled());
    // The fee is for the new holder 王五 and takes the Move amount 8.
    EXPECT_EQ(chargeFee(moveFee), (QStringList{"2", "王五", "居民生活", "过户费", "8", "TFmOtherMovefee"}));
    EXPECT_EQ(prompter.last(), QString("过户费信息保存成功！"));
    // After one charge the button is off again, so a transfer is not charged twice.
    EXPECT_FALSE(moveFee->isEnabled()); // one fee per transfer

    TFmDelUser close(ctx);
    auto* closeFee = field<QPushButton>(close, "feeButton");
    EXPECT_TRUE(closeFee->isVisibleTo(&close));
    field(close, "numberEdit")->setText("1");
    close.onFind();
    prompter.answer({true});
    click(close, "deleteButton");
    ASSERT_TRUE(closeFee->isEnabled());
    // The close fee takes the DelUsr amount 30 for the closed holder 张三.
    EXPECT_EQ(chargeFee(closeFee), (QStringList{"1", "张三", "居民生活", "销户费", "30", "TFmOtherDelFee"}));
    EXPECT_FALSE(closeFee->isEnabled());

    // Exactly the two charges reached Fee, in the order they were made.
    const Rows r = db.select("select Usr_id, Fee_name, fee from Fee order by rowid");
    ASSERT_EQ(r.count(), 2);
    EXPECT_EQ(r.text(0, 1) + r.text(0, 2), QString("过户费8"));
    // Only the close fee's row is checked for the customer number.
    EXPECT_EQ(r.text(1, 0) + r.text(1, 1) + r.text(1, 2), QString("1销户费30"));
}
