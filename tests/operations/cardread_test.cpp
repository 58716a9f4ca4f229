/*
 * Tests how cards are read through readcard, checks and readback, using the fixture's simulated
 * reader and database. The fixture puts prepared card images on the reader, opens customer 1 on a
 * card, and runs the ombx-card tool against the same reader directory so that a meter appears to
 * use energy. The tests cover the Reading fields for each kind of card and how a failing reader
 * call stops the read while keeping the fields already read. They also cover when the TFmReadIC
 * window reads, and how read-back figures are loaded and saved once into Retu.
 */
#include "cardchecks.h"
#include "cardimage.h"
#include "customerform.h"
#include "fixture.h"
#include "openaccount.h"
#include "readcard.h"
#include "readicwindow.h"
#include "retuwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

using namespace ombx;

namespace {

// Builds on CounterFixture and uses its db, reader, readerDir, prompter and ctx members.
struct CardRead : CounterFixture {
    // Customer 1 (张三, meter type 单相, rating 5, alarm 20 kWh, cut-off 10)
    // opened on the card on the reader.
    void openCustomer()
    {
        openaccount::Form f = customerForm(1);
        f.address = "幸福路1号";
        openOnCard(db, reader, f);
    }
    // Puts a card with these contents on the reader.
    void put(const CardImage& c)
    {
        // The image is stored under the name "card1" and then inserted. Both steps are asserted,
        // so a failed write ends the test. The tool is later pointed at this same name.
        ASSERT_TRUE(reader.writeCard("card1", c));
        ASSERT_TRUE(reader.insert("card1"));
    }
    // The system number defaults to 2. Passing 1 makes the read stop with the other-system
    // message. The reads here expect warn1 5 to show as alarm "50" and warn2 10 as cut-off "10".
    static CardImage customerCard(quint32 kwh, quint8 flag, quint8 system = 2)
    {
        CardImage c;
        c.kind = CardImage::Customer;
        c.systemType = system;
        c.user = 1;
        c.bureau = 1;
        c.warn1 = 5;
        c.warn2 = 10;
        c.kwh = kwh;
        c.validFlag = flag;
        return c;
    }
    static CardImage testCard(quint32 kwh)
    {
        // Starts from a customer card with flag 0 and system 0, then changes the kind and clears
        // the user number. The user field then reads "测试卡" instead of a number.
        CardImage c = customerCard(kwh, 0, 0);
        c.kind = CardImage::Test;
        c.user = 0;
        return c;
    }
    static QString text(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(name)->text(); }
    // Runs the tool against the test's reader.
    void tool(const QStringList& args)
    {
        QProcess p;
        // The tool's path comes from the OMBX_BUILD_BIN environment variable. Passing readerDir
        // makes the tool work on the reader this test uses.
        p.start(QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath("ombx-card"),
                QStringList{"--reader", readerDir.path()} + args);
        // Waits up to 30 seconds. A nonzero exit puts the tool's stderr into the failure message.
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
};

} // namespace

TEST_F(CardRead, EveryKindOfCardReadsInItsOrder)
{
    // This Usr row is what a customer lookup finds, giving name 张三 and purchase count "4".
    db.exec("insert into Usr (Usr_id, Usr_name, Buy_T) values (1, '张三', 4)");
    CardImage reset;
    reset.kind = CardImage::Reset;
    // Flag 255 reads as "电量无效！" and flag 0 as "电量有效！", while another flag such as 7 leaves
    // validity empty. A customer card with 0 kWh still reads normally, but a test card with 0 kWh
    // reads as failed with an empty kWh field.
    const struct {
        const char* what;
        CardImage card;
        QString user, alarm, cutOff, kwh, validity, rating;
        bool failed;
        bool lookedUp;
    } cases[] = {
        {"taken by the meter", customerCard(120, 255), "1", "50", "10", "120", "电量无效！", "", false, true},
        {"still on the card, 0 kWh", customerCard(0, 0), "1", "50", "10", "0", "电量有效！", "", false, true},
        {"odd flag", customerCard(30, 7), "1", "50", "10", "30", "", "", false, true},
        {"test card", testCard(30), "测试卡", "50", "10", "30", "电量有效！", "容量不限", false, false},
        {"test card without kWh", testCard(0), "测试卡", "50", "10", "", "", "容量不限", true, false},
        {"reset card", reset, "复位卡", "", "", "", "", "", false, false},
        {"blank card", CardImage::blank(), "空卡", "", "", "", "", "", false, false},
    };
    // Each case puts a new card on the reader and reads it from scratch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.card);
        const readcard::Reading r = readcard::read(reader, db);
        EXPECT_EQ(r.user, c.user);
        EXPECT_EQ(r.alarm, c.alarm);
        EXPECT_EQ(r.cutOff, c.cutOff);
        EXPECT_EQ(r.kwh, c.kwh);
        EXPECT_EQ(r.validity, c.validity);
        EXPECT_EQ(r.rating, c.rating);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.lookedUp, c.lookedUp);
        // No case sets a message; only the other-system card below produces one.
        EXPECT_TRUE(r.message.isEmpty());
        // Only customer cards are looked up, so only they carry the name and purchase count.
        if (c.lookedUp) {
            EXPECT_EQ(r.name, QString("张三"));
            EXPECT_EQ(r.buyCount, QString("4"));
        }
    }

    // A customer card of another system stops with its box; an unknown customer has no name.
    put(customerCard(10, 0, 1));
    EXPECT_EQ(readcard::read(reader, db).message, QString("通讯失败或者不是一表一卡的卡！"));
    // With no Usr rows the lookup still runs (lookedUp is true), but it leaves name and purchase
    // count empty.
    db.exec("delete from Usr");
    put(customerCard(10, 0));
    const readcard::Reading unknown = readcard::read(reader, db);
    EXPECT_TRUE(unknown.lookedUp);
    EXPECT_TRUE(unknown.name.isEmpty());
    EXPECT_TRUE(unknown.buyCount.isEmpty());
}

// The read calls the reader functions in the order of the cases. When one fails, every field read
// before it stays filled and the later ones stay empty. For example, failing GetKWH keeps user
// "1", alarm "50" and cut-off "10". Validity is never set, and no lookup happens.
TEST_F(CardRead, CommunicationFailuresStopTheReadKeepingWhatWasRead)
{
    put(customerCard(120, 255));
    const struct {
        const char* function;
        QString user, alarm, cutOff, kwh;
    } cases[] = {
        {"GetCardType", "", "", "", ""},  {"GetUserNo", "", "", "", ""}, {"GetWarn1", "1", "", "", ""},
        {"GetWarn2", "1", "50", "", ""}, {"GetKWH", "1", "50", "10", ""}, {"GetValiFlag", "1", "50", "10", "120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        // failNext makes only the next call of the named function fail, so each case fails a
        // different step.
        ASSERT_TRUE(reader.failNext(c.function));
        const readcard::Reading r = readcard::read(reader, db);
        EXPECT_TRUE(r.failed);
        EXPECT_FALSE(r.lookedUp);
        EXPECT_EQ(r.user, c.user);
        EXPECT_EQ(r.alarm, c.alarm);
        EXPECT_EQ(r.cutOff, c.cutOff);
        EXPECT_EQ(r.kwh, c.kwh);
        EXPECT_TRUE(r.validity.isEmpty());
    }
}

TEST_F(CardRead, WindowReadsOnOpeningAndRetryOnly)
{
    db.exec("insert into Usr (Usr_id, Usr_name, Buy_T) values (1, '张三', 4)");
    put(customerCard(120, 255));
    // The window reads the card when it is shown, so its fields are filled right after show().
    TFmReadIC w(ctx);
    w.show();
    EXPECT_EQ(text(w, "userEdit"), QString("1"));
    EXPECT_EQ(text(w, "alarmEdit"), QString("50"));
    EXPECT_EQ(text(w, "nameEdit"), QString("张三"));
    EXPECT_EQ(w.findChild<QLabel*>("validityLabel")->text(), QString("电量无效！"));

    // A test card after it: the customer's name and purchase count stay.
    put(testCard(0));
    // BitBtn1 is the retry button here. The test card with 0 kWh fails, so the status shows the
    // error. The test card is not looked up, so the name and purchase count from the first read
    // stay.
    w.findChild<QPushButton*>("BitBtn1")->click();
    EXPECT_EQ(text(w, "userEdit"), QString("测试卡"));
    EXPECT_EQ(text(w, "nameEdit"), QString("张三"));
    EXPECT_EQ(text(w, "buyCountEdit"), QString("4"));
    EXPECT_EQ(w.findChild<QLabel*>("statusLabel")->text(), QString("通讯出错，请重试！"));

    // A card of another system shows its box once: showing the window
    // again (as after that box) reads nothing.
    put(customerCard(10, 0, 1));
    w.onRetry();
    w.hide();
    w.show();
    // After the retry and a fresh hide and show, the prompter holds exactly one text.
    EXPECT_EQ(prompter.texts(), QStringList{"通讯失败或者不是一表一卡的卡！"});
}

TEST_F(CardRead, ReadBackStoresTheMeterFiguresOnce)
{
    openCustomer();
    // Puts 100 kWh on the card for customer 1.
    ASSERT_GE(reader.WriteUserKWH(100, 0, 1), 0);
    // The meter uses 30 of the 100 kWh, so read-back should show 70 remaining and 30 used.
    tool({"meter", "card1", "--use", "30"});

    // The checks pass for read-back and report bureau 1, which the window needs when it is built.
    const checks::Passed p = checks::forReadBack(reader, db, prompter);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.bureau, 1);
    // The window loads its fields when it is constructed. Alarm 20 and cut-off 10 come from the
    // customer's record, not from the card's raw levels.
    TFmRetu w(ctx, p.bureau);
    EXPECT_EQ(text(w, "userEdit"), QString("1"));
    EXPECT_EQ(text(w, "nameEdit"), QString("张三"));
    EXPECT_EQ(text(w, "cardCountEdit"), QString("1"));
    EXPECT_EQ(text(w, "remainingEdit"), QString("70"));
    EXPECT_EQ(text(w, "usedEdit"), QString("30"));
    EXPECT_EQ(text(w, "alarmEdit"), QString("20"));
    EXPECT_EQ(text(w, "cutOffEdit"), QString("10"));

    // A save disables BitBtn2. A retry leaves it disabled, and clicking the disabled button stores
    // nothing, so Retu ends up with exactly one row.
    w.onSave();
    EXPECT_EQ(prompter.last(), QString("回抄保存成功！"));
    auto* save = w.findChild<QPushButton*>("BitBtn2");
    EXPECT_FALSE(save->isEnabled());
    w.onRetry();
    EXPECT_FALSE(save->isEnabled());
    save->click();
    const Rows row = db.select("select Usr_id, Usr_name, Active_Eng, Used_Eng, Card_T, Rate, Alarm1, Alarm2, BurNo, "
                               "MtrStatus, Memo, Ret_Date from Retu");
    ASSERT_EQ(row.count(), 1);
    EXPECT_EQ(row.integer(0, "Usr_id"), 1);
    EXPECT_EQ(row.text("Usr_name"), QString("张三"));
    EXPECT_DOUBLE_EQ(row.number(0, "Active_Eng"), 70);
    EXPECT_DOUBLE_EQ(row.number(0, "Used_Eng"), 30);
    EXPECT_EQ(row.integer(0, "Card_T"), 1);
    EXPECT_EQ(row.text("Rate"), QString("5"));
    EXPECT_EQ(row.integer(0, "Alarm1"), 20);
    EXPECT_EQ(row.integer(0, "Alarm2"), 10);
    EXPECT_EQ(row.integer(0, "BurNo"), 1);
    // Meter status and memo are stored as null, while the save date is always filled.
    EXPECT_TRUE(row.isNull(0, "MtrStatus"));
    EXPECT_TRUE(row.isNull(0, "Memo"));
    EXPECT_FALSE(row.text("Ret_Date").isEmpty());
}

TEST_F(CardRead, ReadBackEnergyNeedsAKnownCustomerAndANamedMeterType)
{
    openCustomer();
    // 25 kWh minus the 12.5 used below leaves 12.5 remaining.
    ASSERT_GE(reader.WriteUserKWH(25, 0, 1), 0);
    tool({"meter", "card1", "--use", "12.5"});
    // The meter type's name decides: one ASCII letter is too short, one
    // Chinese character (two GBK bytes) is enough.
    for (const auto& [name, remaining] : {std::pair{"A", ""}, std::pair{"单", "12.5"}}) {
        SCOPED_TRACE(name);
        db.exec(QString("update MtrType set Mtr_Type='%1' where Type_id=1").arg(name));
        readback::Fields f;
        readback::load(reader, db, f);
        EXPECT_EQ(f.remaining, QString(remaining));
        // An empty expected value means the name was too short, so used must be empty as well.
        EXPECT_EQ(f.used, remaining[0] ? QString("12.5") : QString());
    }

    // An unknown customer: card values only; saved with nulls.
    db.exec("delete from Usr");
    readback::Fields f;
    readback::load(reader, db, f);
    EXPECT_EQ(f.user, QString("1"));
    EXPECT_TRUE(f.name.isEmpty() && f.remaining.isEmpty() && f.used.isEmpty() && f.rating.isEmpty());
    // The empty name, remaining, used and rating fields are stored as nulls, which the loop below
    // checks by column index.
    readback::save(db, f, 1, QDateTime::currentDateTime());
    const Rows row = db.select("select Usr_name, Active_Eng, Used_Eng, Rate from Retu");
    for (int col = 0; col < 4; ++col)
        EXPECT_TRUE(row.isNull(0, col));

    // A value the column cannot take stores nothing and names the column.
    f.cardCount = "x";
    try {
        readback::save(db, f, 1, QDateTime::currentDateTime());
        // Reached only if the save did not throw.
        ADD_FAILURE() << "saved";
    } catch (const ConversionError& e) {
        EXPECT_TRUE(e.text().contains("Card_T", Qt::CaseInsensitive)) << e.text().toStdString();
    }
    EXPECT_EQ(count("select count(*) from Retu"), 1);
}
