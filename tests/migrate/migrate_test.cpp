/*
 * Tests migrate::toPostgres, which copies an office's SQLite table files into an empty PostgreSQL
 * database, and migrate::ExactDecimal. The Migrate fixture creates a new database on a test
 * cluster and a trial office with three customers and thirty sales whose money does not sum
 * exactly in floating point. rowsOf renders every row with its rowid, so source and target can be
 * compared row by row. onSource edits one table file directly to set up the conditions a case
 * needs. The refusal test calls TearDown and then SetUp for each case, so each case starts from a
 * fresh target and a fresh office.
 */
#include "migrate.h"

#include "database.h"
#include "datetime_collation.h"
#include "pgcluster.h"
#include "schema.h"
#include "trialoffice.h"
#include "upgrade.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ombx;

namespace {

// A trial office in a folder of its own, with customers and sales whose
// money does not add up exactly in floating point, and an empty PostgreSQL
// database to migrate it into.
class Migrate : public ::testing::Test {
public:
    void SetUp() override
    {
        // Each ASSERT here ends SetUp as soon as the cluster or the database cannot be had.
        cluster = testCluster();
        ASSERT_TRUE(cluster);
        pgName = cluster->createDatabase();
        ASSERT_FALSE(pgName.isEmpty()) << cluster->error().toStdString();
        tmp = std::make_unique<QTemporaryDir>();
        dir = QDir(tmp->path()).filePath(QStringLiteral("DB"));
        installTrialOffice(dir);
        Database db(dir);
        for (int i = 1; i <= 3; ++i)
            db.append(QStringLiteral("Usr"), {{"Usr_id", QString::number(i)}, {"Usr_Name", QStringLiteral("用户%1").arg(i)},
                                             {"Remain", "0.1"}, {"Dat", "2024-03-01 08:05:09"}});
        // Sale i goes to customer i % 3 + 1 (i=1 to 2, i=3 to 1), ten sales each. Invoices run
        // A00001 to A00030. The memo holds a quote and a backslash so the copy must carry both
        // through.
        for (int i = 1; i <= 30; ++i)
            db.append(QStringLiteral("UsrBuy"), {{"Usr_id", QString::number(i % 3 + 1)}, {"Buy_q", QString::number(i)},
                                                {"Price", "0.7"}, {"PMoney", "0.1"}, {"Pay", "10.33"},
                                                {"Invoice", QStringLiteral("A%1").arg(i, 5, 10, QChar('0'))},
                                                {"Dat_Buy", "2024-03-02 09:00:00"}, {"Memo", "引号 ' 和 \\ 反斜杠"}});
    }
    void TearDown() override
    {
        // Drops only a database this fixture created. Clearing the name stops a second TearDown,
        // the manual one in the loop followed by gtest's own, from dropping it again.
        if (cluster && !pgName.isEmpty())
            cluster->dropDatabase(pgName);
        pgName.clear();
    }
    DatabaseSettings target() const { return cluster->settings(pgName); }
    // Runs a statement on the source table's file with plain SQLite.
    void onSource(const QString& table, const QString& sql)
    {
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("migrate_test_src"));
            c.setDatabaseName(QDir(dir).filePath(findTable(table)->fileName()));
            ASSERT_TRUE(c.open());
            // The store's date-time collation is registered on this plain connection before the
            // statement runs.
            registerDateTimeCollation(c);
            QSqlQuery q(c);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("migrate_test_src"));
    }
    QStringList targetTables()
    {
        QString out;
        cluster->psql(pgName, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'"), &out);
        // psql prints one name per line; empty lines are skipped, so a database with no tables
        // gives an empty list.
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    PgCluster* cluster = nullptr;
    QString pgName;
    std::unique_ptr<QTemporaryDir> tmp;
    QString dir;
};

// Every row of every table, with its rowid, as the store reads it.
QStringList rowsOf(Database& db, const Table& t)
{
    // The rowid comes first so that gaps and row identity are compared along with the values.
    QStringList cols{QStringLiteral("rowid")};
    for (const auto& c : t.columns)
        cols << (c.type == ColumnType::Text && !db.isPostgres()
                     ? QStringLiteral("CASE WHEN typeof(%1) = 'blob' THEN hex(%1) ELSE %1 END").arg(c.name)
                     : c.name);
    const Rows rows = db.select(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(cols.join(", "), t.name));
    QStringList out;
    for (int r = 0; r < rows.count(); ++r) {
        QStringList v;
        for (int c = 0; c < cols.size(); ++c)
            v << (rows.isNull(r, c) ? QStringLiteral("<null>") : rows.text(r, c));
        out << v.join(QLatin1Char('|'));
    }
    return out;
}

TEST_F(Migrate, CopiesEveryRowAndMovesTheNumbersOn)
{
    // A gap in the rowids, which must be kept.
    onSource(QStringLiteral("UsrBuy"), QStringLiteral("DELETE FROM UsrBuy WHERE Buy_q = 5"));
    QStringList said;
    migrate::toPostgres(dir, target(), [&](const QString& line) { said << line; });
    EXPECT_TRUE(said.contains(QStringLiteral("copying UsrBuy: 29 rows"))) << said.join('\n').toStdString();

    Database source(dir);
    Database pg(target(), QString());
    EXPECT_EQ(upgrade::storedVersion(pg), upgrade::currentVersion());
    for (const auto& t : allTables())
        EXPECT_EQ(rowsOf(pg, t), rowsOf(source, t)) << t.name.toStdString();
    // The 29 PMoney values of 0.1 must total exactly "2.9", which adding them as doubles need not
    // give.
    EXPECT_EQ(pg.select(QStringLiteral("SELECT sum(PMoney) FROM UsrBuy")).text(0, 0), QStringLiteral("2.9"));

    // New rows number on after the copied ones.
    const qint64 maxRowid = source.select(QStringLiteral("SELECT max(rowid) FROM UsrBuy")).integer(0, 0);
    // append returns the new row's rowid; it must lie past the copied maximum, so the target's
    // numbering was moved on.
    EXPECT_GT(pg.append(QStringLiteral("UsrBuy"), {{"Usr_id", "1"}, {"Invoice", "B1"}}), maxRowid);
    const qint64 maxPrice = source.select(QStringLiteral("SELECT max(Price_id) FROM PriceType")).integer(0, 0);
    // The same check for the auto-numbered Price_id column.
    EXPECT_GT(pg.append(QStringLiteral("PriceType"), {{"Price_type", "new"}}), maxPrice);
}

TEST_F(Migrate, RefusesAndLeavesTheTargetAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(Migrate&)> prepare;
        const char* message;
        bool targetEmpty = true;
    };
    // Each case prepares the source or the target, names a fragment of the expected DatabaseError
    // text, and says whether the target should hold tables afterwards. Only the first case puts
    // tables there.
    const Case cases[] = {
        {"target holds tables", [](Migrate& m) { installDatabase(m.target(), "admin", "admin"); }, "已经有表", false},
        {"no office", [](Migrate& m) { m.dir = QDir(m.tmp->path()).filePath("nothing"); QDir().mkpath(m.dir); }, "不是办公室的数据库目录"},
        {"older schema", [](Migrate& m) { m.onSource("adm", QStringLiteral("PRAGMA user_version = %1").arg(upgrade::currentVersion() - 1)); },
         "ombx-initdb --upgrade"},
        {"newer schema", [](Migrate& m) { m.onSource("adm", QStringLiteral("PRAGMA user_version = %1").arg(upgrade::currentVersion() + 1)); },
         "比本程序"},
        {"invoice twice", [](Migrate& m) { m.onSource("UsrBuy", "UPDATE UsrBuy SET Invoice = 'A00001' WHERE Buy_q IN (1, 2, 3)"); },
         "UsrBuy.Invoice = A00001（3 行）"},
        {"customer twice",
         [](Migrate& m) {
             // The index is dropped first so that two customers can be given Usr_id 7. The message
             // then names the value and its count of 2 rows.
             m.onSource("Usr", "DROP INDEX IF EXISTS Usr_ix1");
             m.onSource("Usr", "UPDATE Usr SET Usr_id = 7 WHERE Usr_id IN (1, 2)");
         },
         "Usr.Usr_id = 7（2 行）"},
        // Fails part-way through the copy, after tables were made and filled.
        {"value PostgreSQL refuses", [](Migrate& m) { m.onSource("UsrBuy", "UPDATE UsrBuy SET Dat_Buy = 'soon' WHERE Buy_q = 30"); },
         "复制 UsrBuy 失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.prepare(*this);
        const QStringList before = targetTables();
        try {
            migrate::toPostgres(dir, target());
            // Reaching this line means toPostgres returned without throwing.
            ADD_FAILURE() << "migrated";
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.message))) << e.text().toStdString();
        }
        EXPECT_EQ(targetTables(), before);
        EXPECT_EQ(targetTables().isEmpty(), c.targetEmpty);
    }
}

TEST(ExactDecimal, AddsWithoutRounding)
{
    migrate::ExactDecimal s;
    // 1000 additions of 0.1 must give exactly 100.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(s.add(QStringLiteral("0.1")));
    EXPECT_EQ(s.text(), QStringLiteral("100"));
    EXPECT_TRUE(s.add(QStringLiteral("-100.0001")));
    EXPECT_TRUE(s.add(QStringLiteral("1.5e2")));
    // Running total: 100 − 100.0001 = −0.0001, plus 150 gives 149.9999, plus
    // 12345678901234567890.000000001 gives the expected 12345678901234568039.999900001.
    EXPECT_TRUE(s.add(QStringLiteral("12345678901234567890.000000001")));
    EXPECT_EQ(s.text(), QStringLiteral("12345678901234568039.999900001"));
    for (const char* bad : {"", "abc", "1.2.3", "-", "1e"})
        EXPECT_FALSE(s.add(QString::fromLatin1(bad))) << bad;
}

} // namespace
