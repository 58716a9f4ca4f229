/*
 * Exercises the store's Database. The parameterised StoreOnBoth fixture runs each TEST_P once on
 * SQLite and once on PostgreSQL, while the plain Store tests use a program folder from
 * TestProgramDir. The buy and count helpers write a sale and read a single integer, so each test
 * states only what it checks. The tests pin down what statements elsewhere rely on: quoted numbers
 * matching integer columns, dates comparing as moments, append and update converting text by
 * column type and refusing what does not fit, transactions undoing every table, and like ignoring
 * letter case.
 */
#include "database.h"
#include "sqltext.h"
#include "testoffice.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

// Appends one sale for user with the given Buy_T, quantity and date. PMoney is always 5.35, and
// every value is passed as text for append to convert.
void buy(Database& db, int user, int buyT, const QString& when, int kwh = 10)
{
    db.append("UsrBuy", {{"Usr_id", QString::number(user)},
                         {"Buy_T", QString::number(buyT)},
                         {"Buy_q", QString::number(kwh)},
                         {"Dat_Buy", when},
                         {"PMoney", "5.35"}});
}

// Reads the first column of the first row as an integer; besides count(*), tests use it to read
// one column of a one-row table.
int count(Database& db, const QString& sql) { return int(db.select(sql).integer(0, 0)); }

} // namespace

// The store's behaviour that statements rely on, on an office of each backend.
class StoreOnBoth : public testing::TestWithParam<Backend> {
protected:
    // Creates a fresh office for each test, so no test sees another's rows; a failed ASSERT here
    // stops the test before its body runs.
    void SetUp() override
    {
        m_office = std::make_unique<TestOffice>(GetParam());
        ASSERT_TRUE(m_office->isReady()) << m_office->error().toStdString();
    }
    Database& db() { return m_office->db(); }
    // Lets a test expect the wording of an error, which differs between engines.
    bool postgres() const { return GetParam() == Backend::Postgres; }
    std::unique_ptr<TestOffice> m_office;
};

// Runs every TEST_P on both backends, suffixing each instance's name with backendName of its
// backend.
INSTANTIATE_TEST_SUITE_P(Store, StoreOnBoth, testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& i) { return backendName(i.param); });

TEST_P(StoreOnBoth, QuotedNumeralFindsIntegerAndEmptyMaxIsEmpty)
{
    auto& db = this->db();
    // Bur_id holds an integer, yet the quoted '5' must find it, and the column is read back by a
    // name in another case (BUR_NAME).
    db.exec("Insert into Bur (Bur_id,Bur_name) values (5,'本局')");
    const Rows bur = db.select("Select * from bur where Bur_id='5'");
    ASSERT_EQ(bur.count(), 1);
    EXPECT_EQ(bur.integer(0, "Bur_id"), 5);
    EXPECT_EQ(bur.text(0, "BUR_NAME"), QString("本局"));

    // Max over an empty table gives one row holding null, which text reads as an empty string.
    const Rows max = db.select("Select Max(Usr_id) from Usr");
    ASSERT_EQ(max.count(), 1);
    EXPECT_TRUE(max.isNull(0, 0));
    EXPECT_EQ(max.text(0), QString());

    const Rows none = db.select("Select Usr_Name from Usr where Usr_id='1'");
    EXPECT_EQ(none.count(), 0);
    // text on a result with no rows also gives an empty string rather than failing.
    EXPECT_EQ(none.text(0), QString());
}

TEST_P(StoreOnBoth, DayAndMonthRangesCompareAsDates)
{
    auto& db = this->db();
    buy(db, 1, 1, "2024-03-01 23:59:59");
    buy(db, 1, 2, "2024-05-20 10:00:00");
    buy(db, 1, 3, "2024-10-02 08:00:00"); // as text '2024-10' sorts before '2024-5'

    const QString day = "Select count(*) from UsrBuy where Dat_Buy>='%1 00:00:00' and Dat_Buy<='%1 23:59:59'";
    EXPECT_EQ(count(db, day.arg("2024-03-01")), 1);
    EXPECT_EQ(count(db, day.arg("2024-03-02")), 0);

    // Bounds without a leading zero, such as 2024-5-01, must still select by moment: only the May
    // sale lies in [May 1, June 1). Only the October sale is on or after 2024-9-01, though as
    // plain text '2024-10' sorts before '2024-9'.
    EXPECT_EQ(count(db, "select count(*) from usrbuy where Dat_Buy>='2024-5-01 00:00:00' and "
                        "Dat_Buy<'2024-6-01 00:00:00'"),
              1);
    EXPECT_EQ(count(db, "select count(*) from usrbuy where Dat_Buy>='2024-9-01 00:00:00'"), 1);
    // Ordering by the column is by moment too.
    const Rows ordered = db.select("select Buy_T from UsrBuy order by Dat_Buy desc");
    // In descending order by moment, October's Buy_T 3 comes first.
    EXPECT_EQ(ordered.integer(0, 0), 3);
}

TEST_P(StoreOnBoth, AppendConvertsTextByColumnType)
{
    auto& db = this->db();
    // The table is named with a .db suffix, and an empty text in a date column is stored as null.
    db.append("Admrec.db", {{"ID", "admin"}, {"Class", "管理员"}, {"BeginDat", "2024-03-01 08:05:09"},
                            {"EndDat", ""}, {"Memo", "非正常退出！"}});
    const Rows r = db.select("select BeginDat, EndDat, Memo from admrec");
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.dateTime(0, 0), QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9)));
    EXPECT_EQ(r.text(0, 0), QString("2024-03-01 08:05:09"));
    EXPECT_TRUE(r.isNull(0, "EndDat"));

    // The unpadded 2024-3-1 8:05:09 is stored padded, 53.50 as the number 53.5, and an empty Memo
    // as null.
    db.append("UsrBuy", {{"Usr_id", "7"}, {"PMoney", "53.50"}, {"Memo", ""}, {"Dat_Buy", "2024-3-1 8:05:09"}});
    const Rows b = db.select("select Usr_id, PMoney, Memo, Dat_Buy from UsrBuy");
    EXPECT_EQ(b.integer(0, 0), 7);
    EXPECT_DOUBLE_EQ(b.number(0, 1), 53.5);
    EXPECT_TRUE(b.isNull(0, 2));
    EXPECT_EQ(b.text(0, 3), QString("2024-03-01 08:05:09"));
}

TEST_P(StoreOnBoth, AppendRefusesValuesTheColumnCannotTake)
{
    auto& db = this->db();
    // Each row has one value its column refuses: text or a fraction in Card_T, a unit after a
    // number, a day February lacks, and 31 characters in Per_iden.
    const Values bad[] = {
        {{"Usr_id", "1"}, {"Card_T", "abc"}},
        {{"Usr_id", "1"}, {"Card_T", "1.5"}},
        {{"Usr_id", "1"}, {"Remain", "5元"}},
        {{"Usr_id", "1"}, {"Dat", "2024-02-30 00:00:00"}},
        {{"Usr_id", "1"}, {"Per_iden", QString(31, '1')}},
    };
    for (const auto& v : bad)
        EXPECT_THROW(db.append("Usr", v), ConversionError) << v[1].first.toStdString();
    // An unknown column is a DatabaseError rather than a ConversionError, and none of these
    // attempts stored a row.
    EXPECT_THROW(db.append("Usr", {{"NoSuchColumn", "1"}}), DatabaseError);
    EXPECT_EQ(count(db, "select count(*) from Usr"), 0);

    // Auto-numbers increase and are never supplied.
    EXPECT_EQ(db.append("PriceType", {{"Price_type", "居民"}}), 1);
    EXPECT_EQ(db.append("pricetype.DB", {{"Price_type", "商业"}}), 2);
    EXPECT_THROW(db.append("PriceType", {{"Price_id", "9"}}), DatabaseError);
}

TEST_P(StoreOnBoth, TableNamesIgnoreCaseAndQuotesNeverChangeAStatement)
{
    auto& db = this->db();
    buy(db, 3, 1, "2024-01-01 00:00:00");
    EXPECT_EQ(count(db, "select count(*) from UsrBuy"), 1);
    EXPECT_EQ(count(db, "select count(*) from usrbuy"), 1);
    EXPECT_EQ(count(db, "select count(*) from USRBUY"), 1);

    // The typed text holds quotes and a would-be condition. sqlQuote makes it one literal, so it
    // is stored and found exactly as written, and the select matches only row 1.
    const QString typed = "O'Brien' or '1'='1";
    db.exec("Insert into Usr (Usr_id, Usr_Name) values (1, " + sqlQuote(typed) + ")");
    db.exec("Insert into Usr (Usr_id, Usr_Name) values (2, '张三')");
    const Rows r = db.select("select Usr_id from Usr where Usr_Name=" + sqlQuote(typed));
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.integer(0, 0), 1);
    EXPECT_EQ(db.select("select Usr_Name from Usr where Usr_id=1").text(0), typed);

    // sqlNumber trims spaces but refuses anything that is not a number.
    EXPECT_EQ(sqlNumber(" 42 "), QString("42"));
    EXPECT_THROW(sqlNumber("1 or 1=1"), ConversionError);
}

TEST(Store, MoreThanTenTablesInSequenceStayReachable)
{
    // Every table is touched twice while at most ten stay attached, so a table must become
    // reachable again whenever it is used.
    TestProgramDir p;
    auto& db = p.db();
    for (int round = 0; round < 2; ++round)
        for (const auto& t : tables()) {
            // A delete that matches nothing still reaches the table.
            db.exec("delete from " + t.name + " where 1=0");
            EXPECT_LE(db.attachedTables().size(), 10);
        }
    // A join over several tables after the churn.
    db.exec("Insert into Usr (Usr_id, Usr_Name, Price_id) values (1, '甲', 1)");
    db.append("PriceType", {{"Price_type", "居民"}, {"Base_P", "0.5"}});
    // A three-table join after the churn must still reach each of its tables.
    const Rows r = db.select("select u.Usr_Name, p.Base_P from Usr u, PriceType p, adm a where u.Price_id=p.Price_id "
                             "and a.ID='admin'");
    ASSERT_EQ(r.count(), 1);
    EXPECT_DOUBLE_EQ(r.number(0, 1), 0.5);
}

TEST_P(StoreOnBoth, FailedTransactionLeavesEveryTableUnchanged)
{
    auto& db = this->db();
    db.exec("Insert into Usr (Usr_id, Buy_T, Remain) values (1, 0, 0)");
    try {
        Transaction tx(db, {"Usr", "UsrBuy"});
        db.exec("Update Usr set Buy_T=1, Remain=5 where Usr_id='1'");
        buy(db, 1, 1, "2024-01-01 10:00:00");
        // Usr_id 'x' cannot convert, so append throws after two writes. The Transaction is
        // destroyed uncommitted as the exception leaves the block, which undoes the update and the
        // sale.
        db.append("UsrBuy", {{"Usr_id", "x"}}); // fails half way
        tx.commit();
        FAIL() << "the append should have failed";
    } catch (const ConversionError&) {
    }
    // count reads Buy_T itself here, so 0 shows the update was undone.
    EXPECT_EQ(count(db, "select Buy_T from Usr"), 0);
    EXPECT_EQ(count(db, "select count(*) from UsrBuy"), 0);

    {
        Transaction tx(db, {"Usr", "UsrBuy"});
        db.exec("Update Usr set Buy_T=1 where Usr_id='1'");
        buy(db, 1, 1, "2024-01-01 10:00:00");
        tx.commit();
    }
    // What was committed survives a fresh connection.
    m_office->reopenDb();
    EXPECT_EQ(count(this->db(), "select Buy_T from Usr"), 1);
    EXPECT_EQ(count(this->db(), "select count(*) from UsrBuy"), 1);
}

TEST_P(StoreOnBoth, DatabaseErrorsCarryTheEngineText)
{
    try {
        // The engine's own wording is kept: PostgreSQL says does not exist, SQLite says no such
        // column.
        db().select("select Nonsense from Usr");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.text().contains(postgres() ? "does not exist" : "no such column")) << e.text().toStdString();
    }
    EXPECT_THROW(db().select("select * from NoSuchTable"), DatabaseError);
    // A failed statement leaves the connection usable, also after a failed
    // transaction's rollback.
    {
        // The update fails inside an uncommitted Transaction that rolls back at the block's end.
        // On PostgreSQL a failed statement spoils the open transaction until rollback, so the
        // select below must still work afterwards.
        Transaction tx(db(), {"Usr"});
        EXPECT_THROW(db().exec("update Usr set Nonsense=1"), DatabaseError);
    }
    EXPECT_EQ(count(db(), "select count(*) from Usr"), 0);
}

TEST(Store, OpeningAFolderWithoutADatabaseCreatesNothing)
{
    TestProgramDir p;
    // Opening a path with no database throws, and no folder may be left behind.
    EXPECT_THROW(Database(p.filePath("nowhere")), DatabaseError);
    EXPECT_FALSE(QDir(p.filePath("nowhere")).exists());
}

TEST(Store, MovingTheProgramFolderKeepsEverything)
{
    TestProgramDir p;
    buy(p.db(), 9, 1, "2024-01-01 10:00:00");
    // The database is closed before the folder is renamed, then opened from under DB at its new
    // place, so nothing ties it to the old path.
    p.closeDb();
    QTemporaryDir elsewhere;
    const QString moved = QDir(elsewhere.path()).filePath("moved");
    ASSERT_TRUE(QDir().rename(p.path(), moved));
    {
        Database db(QDir(moved).filePath("DB"));
        EXPECT_EQ(count(db, "select count(*) from UsrBuy where Usr_id='9'"), 1);
        buy(db, 9, 2, "2024-01-02 10:00:00");
    }
    ASSERT_TRUE(QDir().rename(moved, p.path()));
    p.reopenDb();
    EXPECT_EQ(count(p.db(), "select count(*) from UsrBuy"), 2);
}

// Appends and updates check every value the same way: a value that does not
// fit its column (too long, not a number) stores nothing; a quote is a value.
TEST_P(StoreOnBoth, UpdateConvertsAndChecksLikeAppend)
{
    auto& db = this->db();
    db.append("Usr", {{"Usr_id", "1"}, {"Usr_Name", "甲"}, {"Memo", "旧"}});
    db.append("Usr", {{"Usr_id", "2"}, {"Usr_Name", "乙"}});
    // 512 copies of U+4E2D take two GBK bytes each, 1024 bytes in all, the most Memo takes; one
    // more ASCII byte overflows.
    const QString longest = QString(512, QChar(0x4E2D));      // 1024 GBK bytes: fits
    const QString tooLong = longest + "x";

    EXPECT_EQ(db.update("Usr", {{"Memo", longest}, {"Usr_Name", "O'Brien"}}, {{"Usr_id", "1"}}), 1);
    EXPECT_EQ(db.select("select Memo from Usr where Usr_id=1").text(0), longest);
    EXPECT_EQ(db.select("select Usr_Name from Usr where Usr_id=1").text(0), QString("O'Brien"));

    // Each bad value is refused by update and by append alike; 41 copies of U+4E2D make 82 bytes,
    // too many for Usr_Name.
    for (const auto& bad : QList<Values>{{{"Memo", tooLong}}, {{"Remain", "12abc"}}, {{"Usr_Name", QString(41, QChar(0x4E2D))}}}) {
        EXPECT_THROW(db.update("Usr", bad, {{"Usr_id", "2"}}), ConversionError);
        EXPECT_THROW(db.append("Usr", Values{{"Usr_id", "3"}} + bad), ConversionError);
    }
    EXPECT_THROW(db.update("Usr", {{"NoSuchColumn", "1"}}, {{"Usr_id", "2"}}), DatabaseError);
    EXPECT_EQ(db.select("select Usr_Name, Memo, Remain from Usr where Usr_id=2").text(0), QString("乙"));
    EXPECT_EQ(db.select("select count(*) from Usr").integer(0, 0), 2);
    // An empty where value matches nulls; the other customer stays as it was.
    EXPECT_EQ(db.update("Usr", {{"Phone", "123"}}, {{"Memo", ""}}), 1);
    EXPECT_EQ(db.select("select Phone from Usr where Usr_id=2").text(0), QString("123"));
    EXPECT_TRUE(db.select("select Phone from Usr where Usr_id=1").isNull(0, 0));
}

// SQLite's like ignores the case of ASCII letters, and the statements count on
// it; a like inside a quoted value is a value.
TEST_P(StoreOnBoth, LikeIgnoresTheCaseOfLettersAndLeavesQuotedTextAlone)
{
    auto& db = this->db();
    db.append("Usr", {{"Usr_id", "1"}, {"Usr_Name", "王ABC"}, {"Addr", "东街"}});
    db.append("Usr", {{"Usr_id", "2"}, {"Usr_Name", "name like this"}, {"Addr", "西街"}});
    // 王ABC matches '%abc%' and '王a%' because like ignores the case of ASCII letters. An =
    // comparison stays exact, so 'NAME LIKE THIS' finds nothing, and a like inside a quoted value
    // is not treated as a word.
    const struct {
        const char* where;
        int found;
    } cases[] = {
        {"Usr_Name like '%abc%'", 1},
        {"Usr_Name LIKE '王a%'", 1},
        {"Usr_Name Like '%ABC' and Addr like '东%'", 1},
        {"Usr_Name not like '%abc%'", 1},
        {"Usr_Name = 'name like this'", 1},
        {"Usr_Name = 'NAME LIKE THIS'", 0},
        {"Addr like '%街'", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(count(db, QStringLiteral("select count(*) from Usr where ") + QString::fromUtf8(c.where)), c.found) << c.where;
}

// Two customers never share a number; the row that would is refused whole.
TEST_P(StoreOnBoth, SecondCustomerWithTheSameNumberIsRefused)
{
    auto& db = this->db();
    db.append("Usr", {{"Usr_id", "7"}, {"Usr_Name", "甲"}});
    // append and a raw insert both hit the same Usr_id, and neither stores its row.
    EXPECT_THROW(db.append("Usr", {{"Usr_id", "7"}, {"Usr_Name", "乙"}}), DatabaseError);
    EXPECT_THROW(db.exec("insert into Usr (Usr_id, Usr_Name) values (7, '丙')"), DatabaseError);
    const Rows r = db.select("select Usr_Name from Usr");
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.text(0), QString("甲"));
}

// The rowid a statement reads is the one append gave; a table with an
// auto-number has it as its rowid.
TEST_P(StoreOnBoth, RowidIsTheAppendedRowsNumber)
{
    auto& db = this->db();
    // append returns the rowid, which increases with each row; on PriceType the rowid equals the
    // auto-numbered Price_id.
    const qint64 first = db.append("Usr", {{"Usr_id", "1"}});
    const qint64 second = db.append("Usr", {{"Usr_id", "2"}});
    EXPECT_LT(first, second);
    EXPECT_EQ(db.select(QStringLiteral("select Usr_id from Usr where rowid=%1").arg(second)).integer(0, 0), 2);
    EXPECT_EQ(db.select("select max(rowid) from Usr").integer(0, 0), second);
    const qint64 price = db.append("PriceType", {{"Price_type", "居民"}});
    EXPECT_EQ(db.select("select rowid, Price_id from PriceType").integer(0, 0), price);
    EXPECT_EQ(db.select("select rowid, Price_id from PriceType").integer(0, 1), price);
}

// Money adds up to the cents it is made of, and the day of a date-time is its
// first ten characters.
TEST_P(StoreOnBoth, SumsOfMoneyAndDaysOfDateTimes)
{
    auto& db = this->db();
    // 0.1, 0.2 and 5.35 sum to exactly 5.65; three rows of 3 give 9, and the unpadded date groups
    // under 2024-05-02.
    for (const char* money : {"0.1", "0.2", "5.35"})
        db.append("UsrBuy", {{"Usr_id", "1"}, {"PMoney", money}, {"Buy_q", "3"}, {"Dat_Buy", "2024-5-2 8:00:00"}});
    const Rows r = db.select("select sum(PMoney), sum(Buy_q), substr(Dat_Buy,1,10) from UsrBuy group by substr(Dat_Buy,1,10)");
    ASSERT_EQ(r.count(), 1);
    EXPECT_EQ(r.text(0, 0), QString("5.65"));
    EXPECT_EQ(r.integer(0, 1), 9);
    EXPECT_EQ(r.text(0, 2), QString("2024-05-02"));
    // Whole numbers divide as whole numbers on both.
    EXPECT_EQ(db.select("select sum(Buy_q)/2 from UsrBuy").integer(0, 0), 4);
}
