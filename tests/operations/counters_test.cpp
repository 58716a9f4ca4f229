// The unit of work on either backend, and several counters selling into one
// PostgreSQL database at once.
#include "cardop.h"
#include "customerform.h"
#include "dates.h"
#include "invoice.h"
#include "sale.h"
#include "testoffice.h"
#include "upgrade.h"
#include "virtualreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

// A sale of `kwh` to the customer of the card on the reader, as the sale
// window makes it.
cardop::Plan salePlan(Database& db, CardLibrary& card, qint64 kwh)
{
    const cardop::Shows shown = cardop::readCard(card);
    bool failed = false;
    const sale::Customer c = sale::loadCustomer(db, shown.user, &failed);
    sale::Record r;
    r.user = shown.user;
    r.name = c.name;
    r.quantity = kwh;
    r.cardCount = c.cardCount.toLongLong();
    r.buyCount = c.buyCount.toLongLong();
    r.unitPrice = c.unitPrice;
    r.feeText = QString::number(kwh * c.unitPrice, 'f', 2);
    r.paidText = r.feeText;
    r.newBalance = QStringLiteral("0.0");
    r.account = QStringLiteral("op1");
    r.when = QDateTime::currentDateTime();
    return sale::plan(r, shown);
}

// Bureau 1, a price type, a single-phase meter type with one rating.
void addOfficeRows(Database& db)
{
    db.exec("insert into Bur (Bur_id, Bur_name) values (1, '城关供电所')");
    db.append("PriceType", {{"Price_type", "居民生活"}, {"Base_P", "0.5"}, {"Addon_p", "0.02"}, {"Plus_p", "0.01"},
                            {"City_p", "0.005"}, {"Sanxia_p", "0"}});
    db.exec("insert into MtrType (Type_id, Mtr_Type, Mtr_spec, Max_qant, Alam_1, Alam_2) values "
            "(1, '单相', '5(20)A', 500, 20, 10)");
    db.append("MtrRating", {{"Type_id", "1"}, {"rating", "5"}, {"const", "1600"}, {"V", "220"}, {"X", "10"}});
}

// An office with bureau 1, a price type, a single-phase meter type with one
// rating and a virtual reader with blank cards (card1, card2).
class Counter : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        m_office = std::make_unique<TestOffice>(GetParam());
        ASSERT_TRUE(m_office->isReady()) << m_office->error().toStdString();
        ASSERT_TRUE(reader.setup(2));
        ASSERT_EQ(reader.OpenUSB(), 1);
        addOfficeRows(db());
    }
    Database& db() { return m_office->db(); }
    qint64 count(const QString& sql) { return db().select(sql).integer(0, 0); }

    void openCustomer(qint64 user, const QString& cardName)
    {
        ASSERT_TRUE(reader.insert(cardName));
        openOnCard(db(), reader, customerForm(user, QString("用户%1").arg(user)));
    }

    std::unique_ptr<TestOffice> m_office;
    QTemporaryDir readerDir;
    VirtualCardReader reader{readerDir.path()};
};

INSTANTIATE_TEST_SUITE_P(Operations, Counter, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& i) { return backendName(i.param); });

} // namespace

// An opening and two sales: card and rows agree, the receipt numbers count
// the day's rows, and no intent is left.
TEST_P(Counter, OpeningAndSalesRecordCardAndRowsTogether)
{
    openCustomer(1, "card1");
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    for (const auto& [kwh, number] : {std::pair{100, "0001"}, std::pair{50, "0002"}}) {
        const cardop::Result r = cardop::run(db(), reader, salePlan(db(), reader, kwh));
        ASSERT_TRUE(r.done()) << r.message.toStdString();
        EXPECT_EQ(r.invoice, today + number);
        EXPECT_EQ(reader.GetKWH(), kwh);
        ASSERT_EQ(reader.WriteValiflag(0), 0); // the meter takes it
    }
    EXPECT_EQ(count("select count(*) from UsrBuy where Usr_id=1"), 2);
    EXPECT_EQ(count("select Buy_T from Usr where Usr_id=1"), 2);
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
}

// A sale whose card cannot be read back keeps its intent and refuses the next
// sale; the card, readable again, settles it: written, so recorded. A write
// that fails leaves nothing behind.
TEST_P(Counter, LeftoverIntentIsSettledByItsCard)
{
    openCustomer(1, "card1");
    const cardop::Plan sale = salePlan(db(), reader, 100);
    reader.failNext("WriteUserKWH");
    EXPECT_EQ(cardop::run(db(), reader, sale).outcome, cardop::Outcome::CardUnchanged);
    EXPECT_EQ(count("select count(*) from CardOp"), 0);

    reader.failNext("GetKWH", 2, 1); // the identity check reads, the read-back and the judging read fail
    const cardop::Result kept = cardop::run(db(), reader, sale);
    EXPECT_EQ(kept.outcome, cardop::Outcome::CardUncertain);
    EXPECT_EQ(count("select count(*) from CardOp"), 1);
    EXPECT_EQ(cardop::run(db(), reader, salePlan(db(), reader, 30)).outcome, cardop::Outcome::NotStarted);

    const cardop::Resolution r = cardop::resolve(db(), reader);
    ASSERT_EQ(r.resolved.size(), 1);
    EXPECT_TRUE(r.resolved[0].contains("已补记"));
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
    EXPECT_EQ(count("select Buy_q from UsrBuy where Usr_id=1"), 100);
}

// The server lost under a sale, on PostgreSQL. Gone before the sale: nothing
// reaches the card, and the next sale connects again. Gone while the sale's
// rows are written (the session ended by the server as the purchase row goes
// in): the card holds the sale, the clerk is told it is not recorded, the
// intent stays, and the card settles it once the server answers again.
class ServerLost : public Counter {};
INSTANTIATE_TEST_SUITE_P(Operations, ServerLost, testing::Values(Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& i) { return backendName(i.param); });

TEST_P(ServerLost, NothingIsLostAndTheCardSettlesTheSale)
{
    openCustomer(1, "card1");
    Database admin(m_office->settings(), QString());
    const auto raw = [&](const QString& sql) {
        QSqlQuery q(admin.connection());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    };
    const QString pid = QString::number(count("select pg_backend_pid()"));

    const cardop::Plan first = salePlan(db(), reader, 100);
    raw("select pg_terminate_backend(" + pid + ")");
    const cardop::Result refused = cardop::run(db(), reader, first);
    EXPECT_EQ(refused.outcome, cardop::Outcome::NotStarted) << refused.message.toStdString();
    EXPECT_EQ(reader.GetKWH(), 0);
    ASSERT_TRUE(cardop::run(db(), reader, salePlan(db(), reader, 100)).done());
    ASSERT_EQ(reader.WriteValiflag(0), 0);

    // Only once the intent is committed: the check before the card writes the rows too.
    raw("create function lose_session() returns trigger language plpgsql as $$ begin "
        "if exists (select 1 from CardOp) then perform pg_terminate_backend(pg_backend_pid()); end if; "
        "return new; end $$");
    raw("create trigger lose before insert on UsrBuy for each row execute function lose_session()");
    const cardop::Result cut = cardop::run(db(), reader, salePlan(db(), reader, 50));
    EXPECT_EQ(cut.outcome, cardop::Outcome::NotRecorded) << cut.message.toStdString();
    EXPECT_EQ(reader.GetKWH(), 50);
    raw("drop trigger lose on UsrBuy");

    EXPECT_EQ(count("select count(*) from CardOp"), 1);
    const cardop::Resolution settled = cardop::resolve(db(), reader);
    ASSERT_EQ(settled.resolved.size(), 1);
    EXPECT_EQ(count("select count(*) from UsrBuy where Usr_id=1"), 2);
    EXPECT_EQ(count("select Buy_T from Usr where Usr_id=1"), 2);
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
}

// Two counters on one PostgreSQL database, each recording purchases with the
// day's next receipt number at the same moment: every number is taken once
// and no sale is lost. And two counters opening the same new customer number
// at once: one intent is committed, the other refused before its card.
TEST(Counters, NeverShareAReceiptOrACustomerNumber)
{
    TestOffice office(Backend::Postgres);
    ASSERT_TRUE(office.isReady()) << office.error().toStdString();
    Database& db = office.db();
    for (int user = 1; user <= 2; ++user)
        db.append("Usr", {{"Usr_id", QString::number(user)}, {"Usr_name", "x"}});

    constexpr int kSales = 40;
    std::atomic<int> failures{0};
    std::atomic<int> committed{0};
    const auto counter = [&](int user) {
        Database own(office.settings(), QString());
        for (int i = 0; i < kSales; ++i) {
            cardop::Plan p;
            p.kind = "买电";
            p.user = user;
            p.account = "op1";
            p.when = QDateTime::currentDateTime();
            p.rows = {{"UsrBuy", {{"Usr_id", QString::number(user)}, {"Buy_q", "1"}, {"Dat_Buy", dateTimeText(p.when)}},
                       {}, true}};
            try {
                cardop::recordIntent(own, p, 0);
            } catch (const DatabaseError&) {
                ++failures;
            }
        }
        cardop::Plan opening;
        opening.kind = "开户";
        opening.user = 99;
        opening.account = "op1";
        opening.when = QDateTime::currentDateTime();
        opening.rows = {{"Usr", {{"Usr_id", "99"}, {"Usr_name", "y"}}, {}, false}};
        try {
            cardop::commitIntent(own, opening);
            ++committed;
        } catch (const DatabaseError&) {
        }
    };
    std::thread a(counter, 1), b(counter, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(db.select("select count(distinct Invoice) from UsrBuy").integer(0, 0), 2 * kSales);
    EXPECT_EQ(committed, 1);
    EXPECT_EQ(db.select("select count(*) from CardOp where Usr_id=99").integer(0, 0), 1);
}

namespace {

QString benchCounter() { return QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath("ombx-bench-counters"); }

// A program folder whose OMBX256.ini names the office's database.
void writeSettings(const QString& programDir, const DatabaseSettings& s)
{
    QSettings ini(QDir(programDir).filePath("OMBX256.ini"), QSettings::IniFormat);
    ini.beginGroup("Database");
    ini.setValue("Type", "postgres");
    for (const auto& [key, value] : {std::pair{"Service", s.service}, {"Host", s.host}, {"Name", s.name}, {"User", s.user}})
        if (!value.isEmpty())
            ini.setValue(key, value);
    if (s.port > 0)
        ini.setValue("Port", s.port);
}

// Runs a counter process to its end and returns the last line it printed.
QString lastLineOf(const QStringList& args)
{
    QProcess p;
    p.start(benchCounter(), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "failed: " + QString::fromUtf8(p.readAllStandardError());
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

// A counter killed in the middle of a sale, its intent committed, before or
// after its card is written. Another counter on the same database sells on
// and, even with that customer's card on its own reader, neither settles nor
// clears the intent: the customer waits, told which counter holds it. The
// killed counter settles it from its card at its next start: the card not
// written, the intent goes; written, the sale is recorded.
class KilledCounter : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Counters, KilledCounter, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "AfterCard" : "BeforeCard"; });

TEST_P(KilledCounter, SettlesItsOwnIntentAtItsNextStartWhileAnotherSellsOn)
{
    const bool cardWritten = GetParam();
    TestOffice office(Backend::Postgres);
    ASSERT_TRUE(office.isReady()) << office.error().toStdString();
    Database& db = office.db();
    addOfficeRows(db);
    const auto count = [&db](const QString& sql) { return db.select(sql).integer(0, 0); };
    QTemporaryDir program, folderA, folderB;
    writeSettings(program.path(), office.settings());

    QProcess a;
    a.start(benchCounter(), {"--counter", program.path(), folderA.path(), "1", "1",
                             cardWritten ? "--stop-after-card" : "--stop-before-card"});
    QString out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("stopped") && waited.elapsed() < 60000 && a.state() != QProcess::NotRunning) {
        a.waitForReadyRead(1000);
        out += QString::fromUtf8(a.readAllStandardOutput());
    }
    ASSERT_TRUE(out.contains("stopped")) << out.toStdString() << a.readAllStandardError().toStdString();
    const qint64 userA = out.section("stopped ", 1).trimmed().toLongLong();
    VirtualCardReader readerA(folderA.path());
    const QString counterA = cardop::counterOf(readerA);
    ASSERT_EQ(db.select(QString("select Counter from CardOp where Usr_id=%1").arg(userA)).text(0, 0), counterA);

    // Counter B: a customer of its own, and A's customer with the card from A.
    VirtualCardReader b(folderB.path());
    ASSERT_TRUE(b.setup(1));
    ASSERT_EQ(b.OpenUSB(), 1);
    ASSERT_NE(cardop::counterOf(b), counterA);
    openOnCard(db, b, customerForm(userA + 1, "乙柜台用户"));
    const std::optional<CardImage> cardA = readerA.readCard("card1");
    ASSERT_TRUE(cardA && b.writeCard("visitor", *cardA) && b.insert("visitor"));
    const cardop::Resolution seen = cardop::resolve(db, b);
    EXPECT_TRUE(seen.resolved.isEmpty() && seen.kept.isEmpty());
    ASSERT_EQ(seen.elsewhere.size(), 1);
    EXPECT_TRUE(seen.elsewhere[0].contains(counterA)) << seen.elsewhere[0].toStdString();
    const cardop::Result refused = cardop::run(db, b, salePlan(db, b, 5));
    EXPECT_EQ(refused.outcome, cardop::Outcome::NotStarted);
    EXPECT_TRUE(refused.message.contains(counterA)) << refused.message.toStdString();

    a.kill();
    a.waitForFinished();
    ASSERT_TRUE(b.insert("card1"));
    for (int kwh : {10, 20, 30}) {
        ASSERT_TRUE(cardop::run(db, b, salePlan(db, b, kwh)).done());
        b.WriteValiflag(0);
        EXPECT_TRUE(cardop::resolve(db, b).resolved.isEmpty());
    }
    EXPECT_EQ(count("select count(*) from CardOp"), 1);
    EXPECT_EQ(count(QString("select count(*) from UsrBuy where Usr_id=%1").arg(userA)), 0);

    EXPECT_EQ(lastLineOf({"--settle", program.path(), folderA.path()}), "settled 1 kept 0");
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
    EXPECT_EQ(count(QString("select count(*) from UsrBuy where Usr_id=%1 and Buy_q=1 and Invoice is not null").arg(userA)),
              cardWritten ? 1 : 0);
    EXPECT_EQ(count(QString("select count(*) from UsrBuy where Usr_id=%1").arg(userA + 1)), 3);
}

// An office from before intents carried their counter, one intent open (its
// card written, the program killed): the upgrade at start adds the column,
// and the intent, belonging to no counter, is settled by the first counter
// that finds it.
TEST_P(Counter, AnIntentFromBeforeTheUpgradeIsSettledByAnyCounter)
{
    openCustomer(1, "card1");
    cardop::Plan sale = salePlan(db(), reader, 40);
    cardop::commitIntent(db(), sale);
    ASSERT_EQ(reader.WriteUserKWH(40, 0, 1), 0);
    db().exec(GetParam() == Backend::Postgres ? "ALTER TABLE CardOp DROP COLUMN Counter"
                                              : "ALTER TABLE usr.CardOp DROP COLUMN Counter");
    db().exec(QString("PRAGMA main.user_version = %1").arg(upgrade::currentVersion() - 1));
    m_office->reopenDb();

    ASSERT_EQ(upgrade::run(db()).size(), 1);
    EXPECT_TRUE(db().select("select Counter from CardOp").isNull(0, 0));
    EXPECT_TRUE(upgrade::run(db()).isEmpty());
    QTemporaryDir otherFolder;
    VirtualCardReader other(otherFolder.path());
    ASSERT_TRUE(other.setup(0));
    ASSERT_TRUE(other.writeCard("card1", *reader.readCard("card1")) && other.insert("card1"));
    ASSERT_EQ(other.OpenUSB(), 1);
    const cardop::Resolution r = cardop::resolve(db(), other);
    ASSERT_EQ(r.resolved.size(), 1);
    EXPECT_TRUE(r.resolved[0].contains("已补记"));
    EXPECT_EQ(count("select Buy_q from UsrBuy where Usr_id=1"), 40);
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
}
