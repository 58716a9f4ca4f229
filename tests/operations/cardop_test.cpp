// Card and database as one unit of work: faults at every step of a sale and
// an account opening, bad database files, swapped cards, values that do not
// fit, and the resolution of intents left behind.
#include "buywindow.h"
#include "cardop.h"
#include "customerform.h"
#include "fixture.h"
#include "newusrwindow.h"
#include "openaccount.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSqlError>

#include <unistd.h>

using namespace ombx;

namespace {

struct UnitOfWork : CounterFixture {
    // Opens customer `user` on the blank card `cardName` and leaves it on the reader.
    void openCustomer(qint64 user, const QString& cardName)
    {
        ASSERT_TRUE(reader.insert(cardName));
        openOnCard(db, reader, customerForm(user, QString("用户%1").arg(user)));
    }
    static QLineEdit* edit(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(name); }
    QString sell(TFmBuy& w, const QString& kwh)
    {
        edit(w, "quantityEdit")->setText(kwh);
        w.onBuy();
        return prompter.last();
    }
    // What must hold when nothing was written: the card shows its state
    // before and the database holds no sale and no intent.
    void expectUntouched(const char* label, qint64 kwhBefore = 0)
    {
        EXPECT_EQ(reader.GetKWH(), kwhBefore) << label;
        EXPECT_EQ(reader.GetValiFlag(), 255) << label;
        EXPECT_EQ(count("select count(*) from UsrBuy"), 0) << label;
        EXPECT_EQ(count("select Card_T from Usr where Usr_id=1"), 0) << label;
        EXPECT_EQ(count("select count(*) from CardOp"), 0) << label;
    }
};

} // namespace

// Card faults during a sale: a failed write changes nothing and may be tried
// again; a read-back that fails once is read again and the sale recorded; a
// card that cannot be read back at all keeps its intent, which refuses another
// sale until the card, readable again, settles it.
TEST_F(UnitOfWork, CardFaultsDuringASale)
{
    openCustomer(1, "card1");
    {
        TFmBuy w(ctx, 1);
        reader.failNext("WriteUserKWH");
        EXPECT_EQ(sell(w, "100"), QString("买电失败！"));
        EXPECT_FALSE(w.sold());
        expectUntouched("failed write");
        reader.failNext("GetKWH", 1, 1); // the identity check reads, the read-back fails once
        EXPECT_EQ(sell(w, "100"), QString("买电成功！"));
        EXPECT_EQ(count("select Card_T from Usr where Usr_id=1"), 1);
    }
    // The meter takes it; the next sale cannot be read back at all.
    TFmBuy w(ctx, 1);
    ASSERT_EQ(reader.WriteValiflag(0), 0);
    reader.failNext("GetKWH", 2, 1);
    EXPECT_TRUE(sell(w, "50").startsWith(sale::verifyFailedMessage()));
    EXPECT_FALSE(w.sold());
    EXPECT_EQ(count("select count(*) from CardOp"), 1);
    EXPECT_EQ(count("select count(*) from UsrBuy"), 1);
    EXPECT_TRUE(sell(w, "50").contains("未完成的写卡操作"));

    const cardop::Resolution r = cardop::resolve(db, reader);
    ASSERT_EQ(r.resolved.size(), 1);
    EXPECT_TRUE(r.resolved[0].contains("已补记"));
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
    EXPECT_EQ(count("select Buy_q from UsrBuy where Buy_T=2"), 50);
    EXPECT_EQ(count("select Card_T from Usr where Usr_id=1"), 2);
}

// A table of the sale that refuses its write stops the sale before the card
// is touched, with a message that says so.
TEST_F(UnitOfWork, ATableThatRefusesTheSaleStopsItBeforeTheCard)
{
    openCustomer(1, "card1");
    for (const auto& [table, when] : {std::pair{"UsrBuy", "INSERT"}, std::pair{"Usr", "UPDATE"}}) {
        SCOPED_TRACE(table);
        failWrites(db, table, when);
        {
            TFmBuy w(ctx, 1);
            const QString said = sell(w, "100");
            EXPECT_TRUE(said.contains("卡未写入")) << said.toStdString();
            EXPECT_TRUE(said.contains("disk I/O error")) << said.toStdString();
            EXPECT_FALSE(w.sold());
            w.onPrint();
            EXPECT_FALSE(printing.last.has_value());
        }
        allowWrites(db, table, when);
        expectUntouched(table);
    }
    TFmBuy w(ctx, 1);
    EXPECT_EQ(sell(w, "100"), QString("买电成功！"));
}

// Anything wrong with the purchase table's file when the sale is made stops
// the sale before the card is touched, with a message that says so.
TEST_F(UnitOfWork, ABadPurchaseFileStopsTheSaleBeforeTheCard)
{
    OMBX_SQLITE_ONLY("damaged, missing, locked and read-only table files");
    openCustomer(1, "card1");
    const QString file = QDir(program.dbDir()).filePath("UsrBuy.db");
    QFile::copy(file, file + ".good");
    struct Case {
        const char* label;
        std::function<void()> damage;
    };
    std::unique_ptr<QSqlDatabase> holder;
    const Case cases[] = {
        {"truncated", [&] { QFile::resize(file, 0); }},
        {"damaged header",
         [&] {
             QFile f(file);
             f.open(QIODevice::ReadWrite);
             f.write(QByteArray(100, 'x'));
         }},
        {"missing", [&] { QFile::remove(file); }},
        // Pages a sale's own rows reach, where reading the newest row does not.
        {"last 4 KB overwritten",
         [&] {
             QFile f(file);
             f.open(QIODevice::ReadWrite);
             QByteArray noise(4096, 0);
             for (auto& b : noise)
                 b = char(QRandomGenerator::global()->bounded(256));
             f.seek(f.size() - noise.size());
             f.write(noise);
         }},
        {"locked by another program",
         [&] {
             holder = std::make_unique<QSqlDatabase>(QSqlDatabase::addDatabase("QSQLITE", "holder"));
             holder->setDatabaseName(file);
             ASSERT_TRUE(holder->open());
             ASSERT_TRUE(QSqlQuery(*holder).exec("BEGIN EXCLUSIVE")) << holder->lastError().text().toStdString();
         }},
    };
    for (const auto& c : cases) {
        program.reopenDb();
        ctx.db = &program.db();
        TFmBuy w(ctx, 1);
        c.damage();
        const QString said = sell(w, "100");
        EXPECT_TRUE(said.contains("卡未写入")) << c.label << ": " << said.toStdString();
        EXPECT_FALSE(w.sold()) << c.label;
        w.onPrint();
        EXPECT_FALSE(printing.last.has_value()) << c.label;
        if (holder) {
            QSqlQuery(*holder).exec("ROLLBACK");
            holder->close();
            holder.reset();
            QSqlDatabase::removeDatabase("holder");
        }
        program.closeDb();
        QFile::remove(file);
        QFile::copy(file + ".good", file);
        program.reopenDb();
        ctx.db = &program.db();
        expectUntouched(c.label);
    }
    if (geteuid() != 0) { // the superuser writes into a read-only folder all the same
        QFile::setPermissions(program.dbDir(), QFile::ReadOwner | QFile::ExeOwner);
        TFmBuy w(ctx, 1);
        EXPECT_TRUE(sell(w, "100").contains("卡未写入"));
        QFile::setPermissions(program.dbDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        expectUntouched("read-only folder");
    }
}

// A database that fails after the card was written: the operator is told the
// card holds the sale, no receipt is printed from another row, and the sale is
// recorded from its intent when the card is presented again.
TEST_F(UnitOfWork, ACommitFailureAfterTheCardIsRecordedLater)
{
    openCustomer(1, "card1");
    db.exec("insert into UsrBuy (Usr_id, Buy_q, Buy_T, PMoney, Invoice, Dat_Buy) values "
            "(1, 7, 0, 3.75, '202001010001', '2020-01-01 08:00:00')");
    // Fails only the record's removal of its intent, which nothing before the
    // card write runs.
    failWrites(db, "CardOp", "DELETE");
    {
        TFmBuy w(ctx, 1);
        const QString said = sell(w, "100");
        EXPECT_TRUE(said.startsWith("卡已写入")) << said.toStdString();
        EXPECT_TRUE(w.sold());
        EXPECT_EQ(reader.GetKWH(), 100);
        w.onPrint();
        EXPECT_FALSE(printing.last.has_value());
        EXPECT_EQ(prompter.last(), QString("本次购电尚未记入数据库，不能打印收据。"));
        EXPECT_EQ(count("select PrintNo from UsrBuy where Buy_T=0"), 0);
    }
    allowWrites(db, "CardOp", "DELETE");
    ASSERT_TRUE(cardop::resolveAndTell(db, reader, prompter, false));
    EXPECT_TRUE(prompter.last().contains("已补记"));
    EXPECT_EQ(count("select Card_T from Usr where Usr_id=1"), 1);
    EXPECT_EQ(count("select Buy_q from UsrBuy where Buy_T=1"), 100);
    // The next sale passes the card checks and sells.
    ASSERT_EQ(reader.WriteValiflag(0), 0);
    TFmBuy next(ctx, 1);
    EXPECT_EQ(sell(next, "10"), QString("买电成功！"));
}

// Another card put on the reader after the checks is never written: not for a
// sale (customer 2's card instead of customer 1's), not for an opening (a used
// card instead of the blank one).
TEST_F(UnitOfWork, ASwappedCardIsNeverWritten)
{
    ASSERT_TRUE(reader.newCard("card3"));
    openCustomer(1, "card1");
    openCustomer(2, "card2");
    ASSERT_TRUE(reader.insert("card1"));
    {
        TFmBuy w(ctx, 1);
        ASSERT_TRUE(reader.insert("card2"));
        EXPECT_TRUE(sell(w, "100").contains("卡已更换")) << prompter.last().toStdString();
        EXPECT_FALSE(w.sold());
        EXPECT_EQ(reader.GetKWH(), 0);
        EXPECT_EQ(count("select count(*) from UsrBuy"), 0);
    }
    // Customer 2 bought 100 kWh the meter has not taken yet.
    TFmBuy w2(ctx, 2);
    ASSERT_EQ(sell(w2, "100"), QString("买电成功！"));

    ASSERT_TRUE(reader.insert("card3"));
    TFmNewUsr open(ctx);
    open.findChild<QLineEdit*>("nameEdit")->setText("王五");
    open.findChild<QComboBox*>("meterTypeCombo")->setCurrentText("单相|5(20)A");
    open.findChild<QComboBox*>("priceTypeCombo")->setCurrentIndex(0);
    ASSERT_TRUE(reader.insert("card2"));
    open.onOpen();
    EXPECT_TRUE(prompter.last().contains("卡已更换")) << prompter.last().toStdString();
    EXPECT_EQ(reader.GetUserNo(), 2);
    EXPECT_EQ(reader.GetKWH(), 100); // the untaken purchase is still there
    EXPECT_EQ(count("select count(*) from Usr"), 2);
}

// Values that cannot be written are refused before the card: amounts beyond
// any meter, a price of 0, a largest purchase beyond the card's range, names
// and remarks longer than their columns. A remark of 500 characters fits.
TEST_F(UnitOfWork, ValuesThatDoNotFitAreRefusedBeforeTheCard)
{
    openCustomer(1, "card1");
    {
        TFmBuy w(ctx, 1);
        w.selectByAmount();
        edit(w, "amountEdit")->setText("99999999999999999999");
        w.onBuy();
        EXPECT_TRUE(prompter.last().startsWith("金额值输入不正确！")) << prompter.last().toStdString();
    }
    db.exec("update MtrType set Max_qant=3000000000 where Type_id=1");
    {
        TFmBuy w(ctx, 1);
        EXPECT_TRUE(sell(w, "2200000000").contains("超出卡的范围")) << prompter.last().toStdString();
    }
    db.exec("update PriceType set Base_P=0, Addon_p=0, Plus_p=0, City_p=0, Sanxia_p=NULL");
    {
        TFmBuy w(ctx, 1);
        EXPECT_TRUE(sell(w, "100").startsWith("该用户类型的电价为0，不能购电！"));
        w.selectByAmount();
        edit(w, "amountEdit")->setText("50");
        w.onBuy();
        EXPECT_TRUE(prompter.last().startsWith("金额值输入不正确！"));
    }
    expectUntouched("buy");

    ASSERT_TRUE(reader.insert("card2"));
    const auto tryOpen = [&](const QString& name, const QString& memo) {
        TFmNewUsr w(ctx);
        w.findChild<QLineEdit*>("nameEdit")->setText(name);
        w.findChild<QPlainTextEdit*>("memoEdit")->setPlainText(memo);
        w.findChild<QComboBox*>("meterTypeCombo")->setCurrentText("单相|5(20)A");
        w.findChild<QComboBox*>("priceTypeCombo")->setCurrentIndex(0);
        w.onOpen();
        return prompter.last();
    };
    EXPECT_TRUE(tryOpen(QString(41, QChar(0x5F20)), "").contains("卡未写入"));
    EXPECT_TRUE(tryOpen("张三", QString(513, QChar(0x5907))).contains("卡未写入"));
    EXPECT_EQ(reader.GetCardType(), 0);
    EXPECT_EQ(tryOpen(QString(40, QChar(0x5F20)), QString(500, QChar(0x5907))), QString("开户成功！"));
    EXPECT_EQ(db.select("select Memo from Usr where Usr_id=2").text(0).size(), 500);
}

// Intents left behind are settled from the card: the card shows the result
// (recorded), the state before (dropped) or neither (kept for an
// administrator, who decides).
TEST_F(UnitOfWork, LeftoverIntentsAreResolvedFromTheCard)
{
    openCustomer(1, "card1");
    openCustomer(2, "card2");
    const auto planFor = [&](qint64 user, qint64 kwh) {
        sale::Record r;
        r.user = user;
        r.quantity = kwh;
        r.cardCount = count(QString("select Card_T from Usr where Usr_id=%1").arg(user));
        r.buyCount = count(QString("select Buy_T from Usr where Usr_id=%1").arg(user));
        r.unitPrice = 0.535;
        r.feeText = r.paidText = money(kwh * 0.535);
        r.newBalance = "0";
        r.account = "op1";
        r.when = QDateTime::currentDateTime();
        return sale::plan(r, cardop::readCard(reader));
    };
    // Customer 2: the card was written, the program died before the rows.
    const cardop::Plan written = planFor(2, 80);
    cardop::commitIntent(db, written);
    ASSERT_EQ(reader.WriteUserKWH(80, 0, 2), 0);
    // Customer 1: the program died before the card was written.
    ASSERT_TRUE(reader.insert("card1"));
    const cardop::Plan notWritten = planFor(1, 30);
    cardop::commitIntent(db, notWritten);

    // Card 1 on the reader: its intent is dropped, customer 2's stays.
    cardop::Resolution r = cardop::resolve(db, reader);
    EXPECT_EQ(r.resolved.size(), 1);
    EXPECT_EQ(r.kept.size(), 1);
    EXPECT_FALSE(r.keptForCard);
    EXPECT_EQ(count("select Usr_id from CardOp"), 2);
    // Card 2: recorded.
    ASSERT_TRUE(reader.insert("card2"));
    r = cardop::resolve(db, reader);
    EXPECT_EQ(r.resolved.size(), 1);
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
    EXPECT_EQ(count("select Buy_q from UsrBuy where Usr_id=2"), 80);
    EXPECT_EQ(count("select Card_T from Usr where Usr_id=2"), 1);
    EXPECT_EQ(count("select count(*) from UsrBuy where Usr_id=1"), 0);

    // A card that shows neither: an operator is told and stopped; an
    // administrator records it.
    cardop::commitIntent(db, planFor(2, 60));
    ASSERT_EQ(reader.WriteUserKWH(999, 1, 2), 0);
    EXPECT_FALSE(cardop::resolveAndTell(db, reader, prompter, false));
    EXPECT_TRUE(prompter.last().contains("请管理员处理"));
    prompter.answer({true});
    EXPECT_TRUE(cardop::resolveAndTell(db, reader, prompter, true));
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
    EXPECT_EQ(count("select Buy_q from UsrBuy where Usr_id=2 and Buy_T=2"), 60);
}

// A sale the card holds whose rows the database cannot take, and then a
// database that cannot even say what is open: resolving tells why each time,
// never throws (the start and every card command run it), and keeps the
// customer's card operations refused until the intent is settled.
TEST_F(UnitOfWork, ResolvingADamagedDatabaseTellsWhyAndKeepsTheIntent)
{
    openCustomer(1, "card1");
    failWrites(db, "CardOp", "DELETE");
    {
        TFmBuy w(ctx, 1);
        ASSERT_TRUE(sell(w, "50").startsWith("卡已写入"));
    }
    // The intent cannot be recorded (the same broken file), nor can anything else.
    bool settled = true;
    EXPECT_NO_THROW(settled = cardop::resolveAndTell(db, reader, prompter, false));
    EXPECT_FALSE(settled);
    EXPECT_TRUE(prompter.last().contains("数据库暂时不能处理")) << prompter.last().toStdString();
    EXPECT_TRUE(prompter.last().contains("disk I/O error")) << prompter.last().toStdString();
    prompter.answer({true});
    EXPECT_NO_THROW(settled = cardop::resolveAndTell(db, reader, prompter, true));
    EXPECT_FALSE(settled);
    EXPECT_EQ(count("select count(*) from CardOp"), 1);
    TFmBuy refused(ctx, 1);
    EXPECT_TRUE(sell(refused, "10").contains("未完成的写卡操作"));
    EXPECT_EQ(reader.GetKWH(), 50);

    // The intents cannot be read at all (their file truncated; on a server,
    // their table gone): nothing can be decided.
    if (testOnPostgres()) {
        db.exec("ALTER TABLE CardOp RENAME TO CardOp_gone");
    } else {
        program.closeDb();
        QFile::resize(QDir(program.dbDir()).filePath("Usr.db"), 0);
        program.reopenDb();
        ctx.db = &program.db();
    }
    for (const bool administrator : {false, true}) {
        EXPECT_NO_THROW(settled = cardop::resolveAndTell(*ctx.db, reader, prompter, administrator));
        EXPECT_FALSE(settled);
        EXPECT_TRUE(prompter.last().contains("未完成的写卡操作现在不能处理")) << prompter.last().toStdString();
    }
}

// A card that stopped short of its plan is judged from the card read again:
// the planned result after all is recorded, the state before drops the intent,
// anything else keeps it. A plan without rows keeps nothing: it says what the
// card holds, and a card swapped in never counts as finished.
TEST(UnitOfWorkSteps, JudgeDecidesFromTheCardReadAgain)
{
    cardop::Shows customer;
    customer.type = cardkind::kCustomer;
    customer.user = 1;
    customer.bureau = 1;
    cardop::Plan sale;
    sale.kind = "买电";
    sale.summary = "用户 1 购电 100 kWh";
    sale.before = customer;
    sale.before.kwh = 0;
    sale.before.flag = 255;
    sale.after = cardop::purchase(customer, 100, 1, 1);
    sale.after.flag = 0;
    sale.writes = {{"WriteUserKWH", {100, 1, 1}, sale.before}};
    sale.rows = {{"Usr", {{"Card_T", "2"}}, {{"Usr_id", "1"}}}};

    cardop::Plan reset;
    reset.kind = "复位卡制作";
    reset.before.type = cardkind::kBlank;
    reset.before.bureau = 0;
    reset.after.type = cardkind::kReset;
    reset.after.bureau = 7;
    cardop::Shows bureauWritten = reset.before;
    bureauWritten.bureau = 7;
    reset.writes = {{"WriteBurNo", {7}, reset.before, "局号"}, {"WriteReset", {}, bureauWritten, "复位卡标记"}};

    cardop::Shows other = sale.after;
    other.kwh = 50;
    const cardop::Shows none;
    const auto U = cardop::Outcome::CardUnchanged, X = cardop::Outcome::CardUncertain;
    struct Case {
        const char* label;
        const cardop::Plan& plan;
        cardop::Shows now;
        cardop::Stop stop;
        bool holds, drop;
        cardop::Outcome outcome;
        const char* message; // the whole message, or (ending in "…") its start
    } cases[] = {
        {"sale read back after all", sale, sale.after, {"买电失败！", 1, false}, true, false, X, ""},
        {"sale, card as before", sale, sale.before, {"买电失败！", 0, false}, false, true, U, "买电失败！"},
        {"sale, card changed", sale, other, {"v", 1, false}, false, false, X, "v\n卡的内容已不同于写卡前…"},
        {"sale, no card", sale, none, {"v", 1, false}, false, false, X, "v\n读写器上没有卡或卡不能读…"},
        {"reset, card as before", reset, reset.before, {"f", 0, false}, false, true, U, "f"},
        {"reset read back after all", reset, reset.after, {"f", 2, false}, true, false, X, ""},
        {"reset, card swapped in", reset, reset.after, {"f", 1, true}, false, true, X,
         "f\n原来的卡只写了一部分（已写入：局号），不能使用，请清卡后重新操作。"},
        {"reset, part written", reset, bureauWritten, {"f", 1, false}, false, true, X,
         "f\n卡只写了一部分（已写入：局号），不能使用，请清卡后重新操作。"},
        {"reset, all written, not verified", reset, bureauWritten, {"f", 2, false}, false, true, X,
         "f\n卡读回的内容与应写入的不一致…"},
    };
    for (const Case& c : cases) {
        const cardop::Judgement j = cardop::judge(c.plan, c.now, c.stop);
        EXPECT_EQ(j.holdsPlan, c.holds) << c.label;
        if (c.holds)
            continue;
        EXPECT_EQ(j.dropIntent, c.drop) << c.label;
        EXPECT_EQ(j.outcome, c.outcome) << c.label;
        const QString expected = QString::fromUtf8(c.message);
        if (expected.endsWith("…"))
            EXPECT_TRUE(j.message.startsWith(expected.chopped(1))) << c.label << ": " << j.message.toStdString();
        else
            EXPECT_EQ(j.message, expected) << c.label;
    }
}

// The clerk's message of a run: the success text only when it is done; else
// the reason, under the operation's heading when one is given and the reason
// does not start with it already.
TEST(UnitOfWorkSteps, ToldGivesSuccessOrTheReason)
{
    const auto result = [](cardop::Outcome o, const char* message) {
        cardop::Result r;
        r.outcome = o;
        r.message = message;
        return r;
    };
    struct Case {
        cardop::Result result;
        const char* heading;
        const char* told;
    } cases[] = {
        {result(cardop::Outcome::Done, ""), "", "成功！"},
        {result(cardop::Outcome::Done, ""), "失败！", "成功！"},
        {result(cardop::Outcome::NotRecorded, "卡已写入"), "", "卡已写入"},
        {result(cardop::Outcome::NotStarted, "数值超出"), "失败！", "失败！\n数值超出"},
        {result(cardop::Outcome::CardUncertain, "失败！\n卡只写了一部分"), "失败！", "失败！\n卡只写了一部分"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cardop::told(c.result, "成功！", c.heading), QString::fromUtf8(c.told)) << c.told;
}
