// The unit of work on either backend, and several counters selling into one
// PostgreSQL database at once.
#include "cardop.h"
#include "customerform.h"
#include "dates.h"
#include "invoice.h"
#include "sale.h"
#include "testoffice.h"
#include "virtualreader.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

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
        db().exec("insert into Bur (Bur_id, Bur_name) values (1, '城关供电所')");
        db().append("PriceType", {{"Price_type", "居民生活"}, {"Base_P", "0.5"}, {"Addon_p", "0.02"}, {"Plus_p", "0.01"},
                                  {"City_p", "0.005"}, {"Sanxia_p", "0"}});
        db().exec("insert into MtrType (Type_id, Mtr_Type, Mtr_spec, Max_qant, Alam_1, Alam_2) values "
                  "(1, '单相', '5(20)A', 500, 20, 10)");
        db().append("MtrRating", {{"Type_id", "1"}, {"rating", "5"}, {"const", "1600"}, {"V", "220"}, {"X", "10"}});
    }
    Database& db() { return m_office->db(); }
    qint64 count(const QString& sql) { return db().select(sql).integer(0, 0); }

    void openCustomer(qint64 user, const QString& cardName)
    {
        ASSERT_TRUE(reader.insert(cardName));
        openOnCard(db(), reader, customerForm(user, QString("用户%1").arg(user)));
    }

    // A sale of `kwh` to the customer of the card on the reader, as the sale
    // window makes it.
    static cardop::Plan salePlan(Database& db, CardLibrary& card, qint64 kwh)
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
