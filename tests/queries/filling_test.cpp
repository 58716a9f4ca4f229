// Reading long results: cells as the program has always shown them, grids
// filled a slice at a time, "取消", and the totals summed by the engine.
#include "decimalsum.h"
#include "queryfixture.h"
#include "rowreader.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace ombx::queries {
namespace {

// The cells of a statement as the grid holds them, and as Rows::text gives them.
QList<QStringList> readerRows(const QString& dir, const QString& sql)
{
    RowReader reader(dir, sql);
    auto table = std::make_shared<TextTable>(int(reader.columns().size()));
    reader.read(*table);
    return RowList(table, table->rowCount());
}

QList<QStringList> driverRows(Database& db, const QString& sql)
{
    return DataSet::fromRows(db.select(sql)).rows;
}

} // namespace

// Every kind of value reads as the same text through the reader as through
// the Qt driver: integers, doubles of every size (15 significant digits,
// exponent forms), -0, texts in any script, empty texts, nulls and blobs.
TEST_F(QueryFixture, TheReaderGivesTheTextsTheDriverGives)
{
    Database& db = program.db();
    db.exec("delete from Fee");
    QStringList values = {"0", "-5", "9007199254740993", QString::number(std::numeric_limits<qint64>::min()),
                          "0.1", "1e-05", "1e15", "1e16", "123456789.123", "-0.0", "1.0", "3e20",
                          "0.30000000000000004", "1.0/3", "2.5e-300", "'王大明'", "''", "null", "x'e78e8b41'",
                          "'12.50'", "9e999", "-9e999"};
    std::mt19937_64 random(27);
    for (int i = 0; i < 300; ++i) {
        double d;
        const quint64 bits = random();
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d))
            values << QString::number(d, 'g', 17);
        values << QString::number(double(random() % 100000000) / 100, 'g', 17);
    }
    // Fee is a table with money (REAL) and text columns; the text column
    // keeps numbers as given, the money column as doubles.
    QStringList rows;
    for (const QString& v : values)
        rows << QString("(1, %1, %1)").arg(v);
    db.exec("insert into Fee (Usr_id, Usr_Name, Fee) values " + rows.join(','));
    const QString sql = "Select Usr_Name, Fee, Usr_id, rowid From Fee";
    const QList<QStringList> read = readerRows(db.dir(), sql);
    ASSERT_EQ(read.size(), values.size());
    EXPECT_EQ(read, driverRows(db, sql));

    // A wrong statement or a missing file fails as the database does.
    EXPECT_THROW(RowReader(db.dir(), "Select nothing From Fee"), DatabaseError);
    QFile::remove(QDir(db.dir()).filePath("Retu.db"));
    EXPECT_THROW(RowReader(db.dir(), "Select * From Retu"), DatabaseError);
}

// A view of a table reads its columns in the chosen order and becomes a
// list of its own when changed; the table and other views stay as they were.
TEST(RowLists, ViewsShareTheirTableUntilChanged)
{
    auto table = std::make_shared<TextTable>(3);
    table->append(QStringList{"1", "王明", "5.35"});
    table->append(QStringList{"2", "", "城关镇建设路十二号院三单元五楼五零一室"});
    const RowList all(table, table->rowCount());
    const RowList picked = all.select({2, -1, 0});
    EXPECT_EQ(picked, (QList<QStringList>{{"5.35", "", "1"}, {"城关镇建设路十二号院三单元五楼五零一室", "", "2"}}));
    EXPECT_EQ(picked.select({2}), (QList<QStringList>{{"1"}, {"2"}}));
    EXPECT_EQ(all.cell(1, 7), "");

    RowList changed = picked;
    changed[0][0] = "6";
    changed << QStringList{"x"};
    EXPECT_FALSE(changed.isView());
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(picked.at(0).value(0), "5.35");
    EXPECT_EQ(all.at(0), (QStringList{"1", "王明", "5.35"}));

    // Rows appended later are not in a view made before.
    table->append(QStringList{"3", "李红", "1"});
    EXPECT_EQ(all.size(), 2);
}

// On either backend: on PostgreSQL the reader has a connection of its own
// and takes the rows from the server as it reads them.
struct Filling : QueryFixture, ::testing::WithParamInterface<Backend> {
    Backend backend() const override { return GetParam(); }

    // A grid read whole at once, as a window with its first slice long enough.
    QList<QStringList> wholeGrid(const QString& window, const QString& key, const QString& value)
    {
        auto w = open(window);
        set(*w, key, value);
        w->findChild<QPushButton*>("queryButton")->click();
        EXPECT_FALSE(w->isFilling());
        return grid(*w);
    }
};

// Read two rows at a time, the grid shows its first rows at once, takes
// input while it fills, and ends with every row in order, the exact totals
// row, the counters and the report of the whole result.
TEST_P(Filling, ALongResultFillsInSlicesAndEndsWithEveryRowAndItsTotals)
{
    // Receipt numbers are unique on PostgreSQL, and its quantities whole.
    if (backend() == Backend::Postgres)
        db().exec("insert into UsrBuy (Usr_id, Usr_Name, Buy_q, PMoney, Invoice, Dat_Buy, Optr) select Usr_id, Usr_Name, "
                  "Buy_q + 1, PMoney + 0.01, Invoice || 'b', Dat_Buy + interval '1 minute', Optr from UsrBuy");
    else
        db().exec("insert into UsrBuy (Usr_id, Usr_Name, Buy_q, PMoney, Invoice, Dat_Buy, Optr) select Usr_id, Usr_Name, "
                  "Buy_q + 0.1, PMoney + 0.01, Invoice, datetime(Dat_Buy, '+1 minute'), Optr from UsrBuy");
    const struct {
        const char *window, *key, *value;
    } cases[] = {
        {"TFmdetail", "date", "2024-01-01..2024-12-31"},
        {"TFmDateSearch", "date", "2024-01-01..2024-12-31"},
        {"TFmMonthSearch", "month", "2024 05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        const QList<QStringList> whole = wholeGrid(c.window, c.key, c.value);
        ASSERT_GT(whole.size(), 6);

        auto w = open(c.window);
        w->slices.firstMs = w->slices.ms = 60000;
        w->slices.rows = 2;
        set(*w, c.key, c.value);
        QSignalSpy filled(w.get(), &QueryWindow::filled);
        w->findChild<QPushButton*>("queryButton")->click();
        ASSERT_TRUE(w->isFilling());
        EXPECT_EQ(w->model()->rowCount(), 2);
        EXPECT_EQ(w->model()->cell(0, 0), whole[0][0]);
        EXPECT_FALSE(w->findChild<QPushButton*>("queryButton")->isEnabled());
        EXPECT_FALSE(w->findChild<QPushButton*>("printButton")->isEnabled());
        EXPECT_TRUE(w->findChild<QPushButton*>("cancelButton")->isVisibleTo(w.get()));
        EXPECT_TRUE(filled.wait(5000));
        EXPECT_FALSE(w->isFilling());
        EXPECT_FALSE(w->findChild<QPushButton*>("cancelButton")->isVisibleTo(w.get()));
        EXPECT_EQ(grid(*w), whole);
        EXPECT_TRUE(prompter.texts().isEmpty());

        // The report is made from the rows the grid holds.
        w->findChild<QPushButton*>("printButton")->click();
        ASSERT_TRUE(printing.last);
        const Report& r = *printing.last;
        ASSERT_EQ(r.rows.size(), whole.size() - 1);
        EXPECT_EQ(r.rows.at(r.rows.size() - 1).value(0), whole[whole.size() - 2][0]);
        EXPECT_EQ(r.sum("PMoney"), whole.last()[3]); // 金额 is the fourth column of each
    }
    // The purchase details count the rows and customers of the whole result.
    auto w = open("TFmdetail");
    w->slices.rows = 1;
    set(*w, "date", "2024-05-31..2024-06-01");
    QSignalSpy filled(w.get(), &QueryWindow::filled);
    w->findChild<QPushButton*>("queryButton")->click();
    EXPECT_EQ(w->counters(), (QStringList{"0", "0"}));
    ASSERT_TRUE(filled.wait(5000));
    EXPECT_EQ(w->counters(), (QStringList{"10", "3"}));
}

// "取消" stops the reading at once: the grid goes back to empty with no
// totals, nothing is printed as if it were the result, and the next query
// runs as usual. Closing the window while it fills stops it too.
TEST_P(Filling, CancelStopsTheFillingAndLeavesNoPartOfAResult)
{
    auto w = open("TFmdetail");
    w->slices.rows = 1;
    set(*w, "date", "2024-01-01..2024-12-31");
    w->findChild<QPushButton*>("queryButton")->click();
    ASSERT_TRUE(w->isFilling());
    w->findChild<QPushButton*>("cancelButton")->click();
    EXPECT_FALSE(w->isFilling());
    EXPECT_TRUE(w->findChild<QPushButton*>("queryButton")->isEnabled());
    EXPECT_EQ(grid(*w), (QList<QStringList>{QStringList(14)}));
    EXPECT_EQ(w->counters(), (QStringList{"0", "0"}));
    EXPECT_FALSE(w->result().ran);
    QTest::qWait(20);
    EXPECT_EQ(grid(*w), (QList<QStringList>{QStringList(14)}));
    EXPECT_TRUE(prompter.texts().isEmpty());

    w->slices.rows = -1;
    w->findChild<QPushButton*>("queryButton")->click();
    EXPECT_FALSE(w->isFilling());
    EXPECT_EQ(grid(*w).last().value(0), "合计");

    w->slices.rows = 1;
    w->findChild<QPushButton*>("queryButton")->click();
    ASSERT_TRUE(w->isFilling());
    w->reject();
    EXPECT_FALSE(w->isFilling());
}

INSTANTIATE_TEST_SUITE_P(Backends, Filling, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& info) { return backendName(info.param); });

// On PostgreSQL the reader gives the texts and column names Database::select
// gives, a slice at a time; a reader left before its end, or refused its
// statement, leaves its connection fit for the next one.
TEST(PostgresReader, ReadsWhatTheDriverGivesInSlicesAndCanBeLeftHalfWay)
{
    TestOffice office(Backend::Postgres);
    ASSERT_TRUE(office.isReady()) << office.error().toStdString();
    Database& db = office.db();
    db.exec("insert into Fee (Usr_id, Usr_Name, fee, Dat) select g, '王' || g, g * 0.01 + 0.5, "
            "timestamp '2024-05-01 00:00:00' + g * interval '1 minute' from generate_series(1, 3000) g");
    db.exec("insert into Fee (Usr_id, Usr_Name, fee, Memo) values (9001, '', 16.40, null), (9002, null, 1e-05, 'x'), "
            "(9003, 'y', 99999999999.99, ''), (-4, 'z', -0.0, null)");
    const QString sql = "Select Usr_Name, FEE, Usr_id, Dat, Memo, rowid From Fee Order by rowid";
    const QList<QStringList> expected = DataSet::fromRows(db.select(sql)).rows;
    ASSERT_EQ(expected.size(), 3004);
    EXPECT_EQ(expected.at(3000), (QStringList{"", "16.4", "9001", "", "", "3001"}));

    {
        RowReader reader(db, sql);
        EXPECT_EQ(reader.columns(), (QStringList{"Usr_Name", "fee", "Usr_id", "Dat", "Memo", "rowid"}));
        EXPECT_EQ(reader.columns(), db.select(sql).columnNames());
        auto table = std::make_shared<TextTable>(int(reader.columns().size()));
        EXPECT_FALSE(reader.read(*table, 1000));
        EXPECT_EQ(table->rowCount(), 1000);
        EXPECT_FALSE(reader.atEnd());
        EXPECT_TRUE(reader.read(*table));
        EXPECT_EQ(RowList(table, table->rowCount()), expected);
    }
    for (int i = 0; i < 3; ++i) {
        RowReader left(db, sql);
        auto table = std::make_shared<TextTable>(6);
        EXPECT_FALSE(left.read(*table, 10));
    }
    EXPECT_THROW(RowReader(db, "Select nothing From Fee"), DatabaseError);
    RowReader count(db, "Select Count(*) N From Fee");
    TextTable one(1);
    EXPECT_TRUE(count.read(one));
    EXPECT_EQ(count.columns(), QStringList{"N"});
    EXPECT_EQ(one.cell(0, 0), "3004");
}

// The totals windows' sums come from the engine and are the exact sums of
// the texts the rows show: tenths, cents, more decimals than cents, whole
// numbers, numbers kept as text, texts that are no number and nulls.
TEST_F(QueryFixture, TotalsAreTheExactSumsOfTheShownTexts)
{
    Database& db = program.db();
    const QStringList moneys = {"0.1", "53.535", "1e-05", "99999999999.99", "-4", "'12.50'", "'abc'", "null",
                                "0.3", "1234567.891", "7", "-0.0"};
    QStringList rows;
    for (int i = 0; i < 300; ++i)
        rows << QString("(1, 'x', %1, %2, '2024-07-%3 10:00:00')")
                    .arg(i % 7 == 0 ? QString("null") : QString::number(i * 0.1, 'g', 15), moneys[i % moneys.size()])
                    .arg(1 + i % 28, 2, 10, QChar('0'));
    db.exec("insert into UsrBuy (Usr_id, Usr_Name, Buy_q, PMoney, Dat_Buy) values " + rows.join(','));
    const QueryDescription d = monthTotal();
    for (const QString month : {"07", "05", "03"}) {
        Criteria c(d);
        c["month"].year = "2024";
        c["month"].month = month;
        const Rows rows = db.select(statement(c));
        QStringList expected;
        for (int col = 0; col < 2; ++col) {
            DecimalSum sum;
            bool any = false;
            for (int r = 0; r < rows.count(); ++r)
                any |= sum.add(rows.text(r, col));
            expected << (any ? sum.text() : QString());
        }
        EXPECT_EQ(runTotals(db, c), expected) << month.toStdString();
    }
}

} // namespace ombx::queries
