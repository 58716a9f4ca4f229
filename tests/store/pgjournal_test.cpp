/*
 * Checks the row journal on a PostgreSQL office. It confirms that a row's digest matches the
 * SQLite one, that journal::verify reports rows edited outside the store, and that two connections
 * appending at once leave one unbroken chain. The helpers serve the tests: appendSale writes a
 * customer and a sale in one Transaction, lastDigest reads the newest entry's digest, and describe
 * turns a Report's findings into text for failure messages. Each test builds its own TestOffice
 * and checks isReady before touching db().
 */
#include "database.h"
#include "pgcluster.h"
#include "rowjournal.h"
#include "testoffice.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ombx;

namespace {

// Puts every finding on one pipe-separated line of kind, table, key, journal value and current
// value, so a failed expectation prints the whole report; a report without findings gives an empty
// string.
QString describe(const journal::Report& r)
{
    QString s;
    for (const auto& f : r.findings)
        s += QString("%1 | %2 | %3 | %4 | %5\n").arg(f.kind, f.table, f.key, f.journal, f.now);
    return s;
}

// The digest of the journal's last entry, as hex.
QString lastDigest(Database& db)
{
    // The backends name and store the journal differently. On SQLite the table is reached through
    // the usr schema and the digest is rendered with lower(hex(...)); on PostgreSQL both are used
    // as named. Either way the result is comparable hex text.
    const QString journal = db.isPostgres() ? "Journal" : "usr.Journal";
    const QString digest = db.isPostgres() ? "Digest" : "lower(hex(Digest))";
    // Attaching Journal first lets usr.Journal resolve on SQLite; ORDER BY Seq DESC LIMIT 1 then
    // picks the newest entry.
    db.attach("Journal");
    return db.select(QString("SELECT %1 FROM %2 ORDER BY Seq DESC LIMIT 1").arg(digest, journal)).text(0, 0);
}

// Writes one customer and one sale under a single Transaction over both tables, so each call adds
// two journal entries that land together.
void appendSale(Database& db, const QString& usr)
{
    Transaction tx(db, {"Usr", "UsrBuy"});
    db.append("Usr", {{"Usr_id", usr}, {"Usr_Name", "张三"}, {"Remain", "1.5"}, {"Dat", "2026-01-02 08:00:00"}});
    db.append("UsrBuy", {{"Usr_id", usr}, {"Buy_q", "100"}, {"Buy_T", "1"}, {"Pay", "53.35"},
                         {"Dat_Buy", "2026-01-02 08:00:00"}});
    // Without this commit, the Transaction ends uncommitted and neither row stays.
    tx.commit();
}

} // namespace

// A row holding the same values has the same digest on either backend, so a
// PostgreSQL office's journal reads as a SQLite one's does.
TEST(PgJournal, SameRowGivesTheSameDigestOnBothBackends)
{
    // The same row goes into a fresh office of each backend, so the digest can depend only on the
    // row's values.
    TestOffice lite(Backend::Sqlite), pg(Backend::Postgres);
    ASSERT_TRUE(lite.isReady()) << lite.error().toStdString();
    ASSERT_TRUE(pg.isReady()) << pg.error().toStdString();
    for (TestOffice* o : {&lite, &pg})
        o->db().append("UsrBuy", {{"Usr_id", "7"}, {"Buy_q", "100"}, {"Buy_T", "3"}, {"Pay", "53.35"},
                                  {"PMoney", "0.5335"}, {"Dat_Buy", "2026-01-02 08:05:09"}});
    const QString digest = lastDigest(lite.db());
    // 64 hex characters are 32 bytes.
    EXPECT_EQ(digest.size(), 64);
    EXPECT_EQ(lastDigest(pg.db()), digest);
}

// Rows written through the store are journalled in their transaction; rows
// changed, removed or added behind its back (psql) are found.
TEST(PgJournal, EditsBehindTheProgramsBackAreFound)
{
    TestOffice office(Backend::Postgres);
    ASSERT_TRUE(office.isReady()) << office.error().toStdString();
    Database& db = office.db();
    {
        // Every write in this block happens while the Event is alive; it is destroyed at the
        // closing brace, before verify reads the journal.
        const journal::Event event(db, "测试", "admin");
        appendSale(db, "1");
        appendSale(db, "2");
        // Changes made through exec, not only through append, must be journalled, so verify later
        // accepts them as expected.
        db.exec("UPDATE Usr SET Remain = 2.25 WHERE Usr_id = 1");
        db.exec("DELETE FROM UsrBuy WHERE Usr_id = 2");
        // A rolled-back write leaves no entry.
        Transaction tx(db, {"Usr"});
        // tx is never committed, so this update is undone when the block ends and must leave
        // neither a change nor a journal entry.
        db.exec("UPDATE Usr SET Remain = 9 WHERE Usr_id = 2");
    }
    auto clean = journal::verify(db);
    EXPECT_TRUE(clean.findings.isEmpty()) << describe(clean).toStdString();
    // Sale 2 is not counted because it was deleted through the store, which journals the deletion.
    EXPECT_EQ(clean.rows, 4); // admin, two customers, one sale

    // psql writes straight to the server, outside the store and its journal; the lower-case
    // unquoted names reach the same tables because PostgreSQL folds unquoted names.
    ASSERT_TRUE(testCluster()->psql(office.pgName(), "UPDATE usrbuy SET pay = 5.35 WHERE usr_id = 1;"
                                                     "DELETE FROM usr WHERE usr_id = 2;"
                                                     "INSERT INTO fee (usr_id, fee_name, fee) VALUES (1, '开户费', 10);"))
        << testCluster()->error().toStdString();
    const auto found = journal::verify(db);
    // The test does not rely on the order of findings, so each one is reduced to kind, table and
    // key and the list is sorted before comparing.
    QStringList kinds;
    for (const auto& f : found.findings)
        kinds << f.kind + " " + f.table + " " + f.key;
    kinds.sort();
    // One finding of each kind: the fee inserted by psql is extra, customer 2 is gone, and sale
    // 1's Pay changed. Each key is the rowid followed by the row's identifying columns.
    EXPECT_EQ(kinds.join("\n").toStdString(), "多出的行 Fee rowid 1（Usr_id=1, Fee_name=开户费）\n"
                                              "行被删除 Usr rowid 2（Usr_id=2）\n"
                                              "行被改动 UsrBuy rowid 1（Usr_id=1, Buy_T=1）")
        << describe(found).toStdString();
    // The report's head must be the same last entry that headOf reads.
    EXPECT_EQ(journal::headOf(db).seq, found.head.seq);
}

// Counters appending at once keep one chain: no entry is lost, none forks.
TEST(PgJournal, TwoConnectionsAppendingAtOnceKeepOneChain)
{
    TestOffice office(Backend::Postgres);
    ASSERT_TRUE(office.isReady()) << office.error().toStdString();
    // The head's sequence is taken before the counters start, so the number of new entries can be
    // checked exactly.
    const auto before = journal::headOf(office.db()).seq;
    const DatabaseSettings settings = office.settings();
    constexpr int kEach = 40;
    std::vector<std::thread> counters;
    std::vector<QString> errors(2);
    for (int c = 0; c < 2; ++c)
        counters.emplace_back([&, c] {
            try {
                // Each thread opens its own connection from the same settings.
                Database db(settings, QString());
                // Customer numbers 1000 to 1039 and 2000 to 2039 keep the two counters' Usr_id
                // values apart, so any failure comes from the journal chain, not from a duplicate
                // customer.
                for (int i = 0; i < kEach; ++i)
                    appendSale(db, QString::number(1000 * (c + 1) + i));
            } catch (const DatabaseError& e) {
                // An exception cannot reach the test across the thread, so its text is kept per
                // thread and checked after join.
                errors[size_t(c)] = e.text();
            }
        });
    for (auto& t : counters)
        t.join();
    // Both slots stay null when no error occurred, and two null strings join to the empty QString.
    EXPECT_EQ(errors[0] + errors[1], QString());
    const auto report = journal::verify(office.db());
    EXPECT_TRUE(report.findings.isEmpty()) << describe(report).toStdString();
    // 2 counters, 40 sales each and 2 entries per sale give 160, so the head must be exactly 160
    // past where it started, with no entry lost.
    EXPECT_EQ(report.head.seq, before + 2 * 2 * kEach);
}
