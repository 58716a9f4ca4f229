// A postgres office: its settings, its connection, what the dialect smooths,
// and the installer run as an administrator would.
#include "database.h"
#include "dialect.h"
#include "passwords.h"
#include "pgcluster.h"
#include "rowjournal.h"
#include "testoffice.h"
#include "upgrade.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

// Writes OMBX256.ini into dir; WriteOnly truncates any earlier file, so each call leaves exactly
// the given text. The ASSERT here returns only from this helper, not from the calling test.
void writeIni(const QString& dir, const QByteArray& text)
{
    QFile f(QDir(dir).filePath("OMBX256.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Sets environment variables for a test's lifetime.
class ScopedEnv {
public:
    // Saves each variable's prior value before overwriting it; for an unset variable qgetenv gives
    // a null QByteArray, which the destructor uses to tell unset from empty.
    explicit ScopedEnv(const QList<QPair<const char*, QString>>& vars)
    {
        for (const auto& [name, value] : vars) {
            m_old.append({name, qgetenv(name)});
            qputenv(name, value.toUtf8());
        }
    }
    // Puts back every variable the constructor changed; one that was unset before is removed again
    // rather than left empty.
    ~ScopedEnv()
    {
        for (const auto& [name, value] : m_old)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

private:
    // Name and prior value of each variable set, in the order they were set.
    QList<QPair<const char*, QByteArray>> m_old;
};

// Returns the shared test cluster and throws when none is running, so a test that needs it fails
// instead of dereferencing null.
PgCluster& cluster()
{
    PgCluster* c = testCluster();
    if (!c)
        throw std::runtime_error("no PostgreSQL test cluster");
    return *c;
}

} // namespace

TEST(DatabaseSettings, ReadsTheOfficesChoiceAndRefusesWhatItCannotUse)
{
    QTemporaryDir dir;
    // An empty folder with no OMBX256.ini means SQLite.
    EXPECT_FALSE(DatabaseSettings::load(dir.path()).isPostgres()); // no file: SQLite

    // A file without a [Database] section, or one naming SQLite, leaves the office on SQLite as
    // well.
    writeIni(dir.path(), "[Office]\nServiceFees=true\n");
    EXPECT_FALSE(DatabaseSettings::load(dir.path()).isPostgres());
    writeIni(dir.path(), "[Database]\nType=SQLite\n");
    EXPECT_FALSE(DatabaseSettings::load(dir.path()).isPostgres());

    // Type is matched without regard to case: postgres and Postgres both select PostgreSQL.
    writeIni(dir.path(), "[Database]\nType=postgres\nHost=db.example\nPort=6543\nName=office\nUser=clerk\n");
    DatabaseSettings s = DatabaseSettings::load(dir.path());
    EXPECT_TRUE(s.isPostgres());
    EXPECT_EQ(s.host, QString("db.example"));
    EXPECT_EQ(s.port, 6543);
    EXPECT_EQ(s.name, QString("office"));
    EXPECT_EQ(s.user, QString("clerk"));
    writeIni(dir.path(), "[Database]\nType=Postgres\nService=county\n");
    s = DatabaseSettings::load(dir.path());
    EXPECT_EQ(s.service, QString("county"));
    // With a Service, the fields the file leaves out stay empty and the port stays 0, so nothing
    // overrides what the service names.
    EXPECT_TRUE(s.host.isEmpty() && s.name.isEmpty() && s.port == 0);

    // Each refused file and the text its error must name: an unknown type, a password written in
    // the file (the error points to ~/.pgpass instead), and a port that is not a number.
    const struct {
        QByteArray ini;
        const char* named;
    } refused[] = {
        {"[Database]\nType=mysql\n", "Type=mysql"},
        {"[Database]\nType=postgres\nName=office\nPassword=secret\n", "~/.pgpass"},
        {"[Database]\nType=postgres\nPort=54x\n", "Port=54x"},
    };
    for (const auto& r : refused) {
        writeIni(dir.path(), r.ini);
        try {
            DatabaseSettings::load(dir.path());
            // Reached only if load accepted the file; the ini text shows which case it was.
            ADD_FAILURE() << r.ini.constData();
        } catch (const DatabaseError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(r.named))) << e.text().toStdString();
            // The error names what is wrong without echoing the password.
            EXPECT_FALSE(e.text().contains("secret"));
        }
    }
}

// What the office's file leaves out, libpq takes from its PG* variables.
TEST(Postgres, EnvironmentFillsWhatTheSettingsLeaveOut)
{
    // The office is created first, so a database exists to connect to by name.
    TestOffice office(Backend::Postgres);
    ASSERT_TRUE(office.isReady()) << office.error().toStdString();
    // Host, port and user come only from these PG* variables, because the settings below hold just
    // the type and the database name.
    const ScopedEnv env({{"PGHOST", cluster().socketDir()},
                         {"PGPORT", QString::number(cluster().port())},
                         {"PGUSER", cluster().user()}});
    DatabaseSettings s;
    s.type = DatabaseSettings::Type::Postgres;
    s.name = office.pgName();
    Database db(s, QString());
    // One adm row in the count shows that the office's database was reached.
    EXPECT_EQ(db.select("select count(*) from adm").integer(0, 0), 1);
    // A service of pg_service.conf names all of it.
    QTemporaryDir conf;
    QFile services(QDir(conf.path()).filePath("pg_service.conf"));
    ASSERT_TRUE(services.open(QIODevice::WriteOnly));
    // The service file names everything the connection needs; dbname and user are filled by the
    // two-argument arg.
    services.write(QStringLiteral("[office]\nhost=%1\nport=%2\ndbname=%3\nuser=%4\n")
                       .arg(cluster().socketDir())
                       .arg(cluster().port())
                       .arg(office.pgName(), cluster().user())
                       .toUtf8());
    services.close();
    // PGHOST=/nowhere shows that the service's host wins over the environment. This ScopedEnv is
    // destroyed before env, so PGHOST is restored to the socket directory first and then to its
    // original value.
    const ScopedEnv serviceFile({{"PGSERVICEFILE", services.fileName()}, {"PGHOST", "/nowhere"}});
    DatabaseSettings byService;
    byService.type = DatabaseSettings::Type::Postgres;
    byService.service = "office";
    EXPECT_EQ(Database(byService, QString()).select("select count(*) from adm").integer(0, 0), 1);

    // No SQLite handle under it; the journal's notes go in all the same.
    EXPECT_EQ(db.handle(), nullptr);
    const qint64 entries = db.select("select count(*) from Journal").integer(0, 0);
    journal::recordNote(db, "恢复数据", "admin", "x");
    EXPECT_EQ(db.select("select count(*) from Journal").integer(0, 0), entries + 1);
}

TEST(Postgres, OpeningNamesTheServersReasonAndRefusesAnEmptyDatabase)
{
    // Settings for a database the cluster never created; opening must fail with the server's
    // message, which names it.
    DatabaseSettings s = cluster().settings("no_such_office");
    try {
        Database db(s, QString());
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.text().contains("no_such_office") && e.text().contains("does not exist")) << e.text().toStdString();
    }
    // An empty database exists on the server but has no office schema, and opening it is refused
    // too.
    const QString empty = cluster().createDatabase();
    ASSERT_FALSE(empty.isEmpty()) << cluster().error().toStdString();
    EXPECT_THROW(Database(cluster().settings(empty), QString()), DatabaseError);
    cluster().dropDatabase(empty);
}

// Several counters number receipts at once: a receipt number is taken once.
TEST(Postgres, SecondPurchaseWithTheSameReceiptNumberIsRefused)
{
    TestOffice office(Backend::Postgres);
    ASSERT_TRUE(office.isReady()) << office.error().toStdString();
    auto& db = office.db();
    // Three sales, only the first with an invoice number; sales without a number never clash with
    // each other.
    db.append("UsrBuy", {{"Usr_id", "1"}, {"Buy_T", "1"}, {"Invoice", "202405021"}});
    db.append("UsrBuy", {{"Usr_id", "2"}, {"Buy_T", "1"}}); // no number: not a duplicate
    db.append("UsrBuy", {{"Usr_id", "3"}, {"Buy_T", "1"}});
    // The repeated number is refused even for another customer.
    EXPECT_THROW(db.append("UsrBuy", {{"Usr_id", "2"}, {"Buy_T", "2"}, {"Invoice", "202405021"}}), DatabaseError);
    // The refused row left nothing behind: there are still three rows.
    EXPECT_EQ(db.select("select count(*) from UsrBuy").integer(0, 0), 3);
}

TEST(Postgres, ExactSumsAndTheSchemaVersionReadAsOnSqlite)
{
    TestOffice office(Backend::Postgres);
    ASSERT_TRUE(office.isReady()) << office.error().toStdString();
    auto& db = office.db();
    // On an empty table exact_sum reads as 0 while ombx_exact_sum is null.
    EXPECT_EQ(db.select("select exact_sum(PMoney), ombx_exact_sum(PMoney) from UsrBuy").text(0, 0), QString("0"));
    EXPECT_TRUE(db.select("select ombx_exact_sum(PMoney) from UsrBuy").isNull(0, 0));
    // A binary floating-point sum of 0.1 taken 1000 times is not exactly 100; an exact sum reads
    // 100 with no decimals, and Buy_q of 2 in each row gives 2000.
    for (int i = 0; i < 1000; ++i)
        db.exec("insert into UsrBuy (Usr_id, PMoney, Buy_q) values (1, 0.1, 2)");
    const Rows r = db.select("select exact_sum(PMoney), ombx_exact_sum(PMoney), exact_sum(Buy_q) from UsrBuy");
    EXPECT_EQ(r.text(0, 0), QString("100"));
    EXPECT_EQ(r.text(0, 1), QString("100"));
    EXPECT_EQ(r.text(0, 2), QString("2000"));
    // The query windows' totals: each column of the statement's rows, named
    // anew by its place (the names it shows are SQLite's, not the server's).
    EXPECT_EQ(db.select("Select * From (Select PMoney, Buy_q From UsrBuy) Limit 0").columnNames(),
              (QStringList{"PMoney", "Buy_q"}));
    // A derived table with a column list renames columns by position, so c0 is PMoney.
    EXPECT_EQ(db.select("Select ombx_exact_sum(c0) From (Select PMoney, Buy_q From UsrBuy) AS t(c0, c1)").text(0, 0),
              QString("100"));

    // A fresh office is at the program's schema version, so nothing is pending and run has nothing
    // to do.
    EXPECT_EQ(upgrade::storedVersion(db), upgrade::currentVersion());
    EXPECT_FALSE(upgrade::pending(db));
    EXPECT_TRUE(upgrade::run(db).isEmpty());
    db.exec(QStringLiteral("PRAGMA main.user_version = %1").arg(upgrade::currentVersion() + 1));
    EXPECT_THROW(upgrade::run(db), DatabaseError);
}

// A result's columns are named as SQLite names them, though PostgreSQL folds
// unquoted names to lower case: a table's column as the schema spells it
// (through a table's alias or a join, whatever case the statement writes),
// an alias as written, a quoted name as it is. (Through a subquery SQLite
// gives the name as the subquery writes it; here the schema's spelling,
// which the statements write.)
TEST(Postgres, ResultColumnsAreNamedAsOnSqlite)
{
    // The same statements run on each backend, and their column names must agree one for one, in
    // order.
    TestOffice sqlite(Backend::Sqlite), postgres(Backend::Postgres);
    ASSERT_TRUE(sqlite.isReady()) << sqlite.error().toStdString();
    ASSERT_TRUE(postgres.isReady()) << postgres.error().toStdString();
    const char* statements[] = {
        "Select B.Usr_id,B.usr_name,B.BUY_Q From UsrBuy B Where 1=0",
        "Select R.Usr_name, U.Usr_Name From Retu R, Usr U Where R.Usr_id=U.Usr_id",
        "Select FEE, fee_name From Fee",
        "Select * From (Select Usr_id, Addr From Usr) Where 1=0",
        "Select Count(*) N, Sum(Buy_q) AS Total, 1 AS \"mIxEd\", max(Dat_Buy) as Latest From UsrBuy",
        "Select Usr_id AS usr_ID, Usr_Name Name From Usr",
    };
    for (const char* sql : statements)
        EXPECT_EQ(postgres.db().select(sql).columnNames(), sqlite.db().select(sql).columnNames()) << sql;
}

TEST(Postgres, DialectChangesWordsOutsideQuotedTextOnly)
{
    // Each input statement paired with exactly the text toPostgres must return.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"select * from Usr where Usr_Name Like '%a%'", "select * from Usr where Usr_Name ilike '%a%'"},
        {"select 'like' from Usr where \"like\"=1 and a not LIKE 'it''s like'",
         "select 'like' from Usr where \"like\"=1 and a not ilike 'it''s like'"},
        {"select Likely, unlike from x", "select Likely, unlike from x"},
        {"Select * From (Select a From t Where b like 'x') Limit 0",
         "Select * From (Select a From t Where b ilike 'x') AS ombx_q1 Limit 0"},
        {"select count(*) from (select 1 from (select 2) s) where x in (select 'from (')",
         "select count(*) from (select 1 from (select 2) s) AS ombx_q1 where x in (select 'from (')"},
        {"PRAGMA main.user_version", "SELECT version AS user_version FROM ombx_version"},
        {"PRAGMA main.user_version = 7", "UPDATE ombx_version SET version = 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialect::toPostgres(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A number column compared with a quoted value, as typed into a search: the
// same rows on both backends, also for a text that is no number (SQLite takes
// a number as smaller than any text) and a fraction beside a whole number.
TEST(Postgres, QuotedValuesBesideNumberColumnsSelectAsOnSqlite)
{
    // Each where clause with the Usr_id values both backends must return, in order. For example,
    // "'x' > Usr_id and not Remain > 'y'" gives 1,3: a number ranks below any text, so the first
    // half holds for all three rows, and customer 2's null Remain leaves the second half unknown.
    const struct {
        const char* where;
        const char* rows; // the Usr_id of the rows found
    } cases[] = {
        {"Usr_id='2'", "2"},
        {"Usr_id=' 2 '", "2"},
        {"Usr_id='1'' or ''1''=''1'", ""},
        {"u.Usr_id = '1'' or ''1''=''1' or Usr_Name='b'", "2"},
        {"'x' = Usr_id", ""},
        {"Usr_id <> ''", "1,2,3"},
        {"Usr_id < 'x' and Remain >= 'y'", ""},
        {"'x' > Usr_id and not Remain > 'y'", "1,3"},
        {"Usr_id = '2.0' or Usr_id = '1.5'", "2"},
        {"Usr_id = '99999999999999999999'", ""},
        {"Remain = '0.5'", "1"},
        {"Usr_Name = '3' and Memo='1'", ""},
        {"Usr_id = (select Usr_id from Usr where Usr_Name = 'c') and rowid <> 'r'", "3"},
    };
    // The same three customers go into each backend; customer 2 has no Remain.
    for (const Backend backend : {Backend::Sqlite, Backend::Postgres}) {
        TestOffice office(backend);
        ASSERT_TRUE(office.isReady()) << office.error().toStdString();
        auto& db = office.db();
        db.append("Usr", {{"Usr_id", "1"}, {"Usr_Name", "a"}, {"Remain", "0.5"}});
        db.append("Usr", {{"Usr_id", "2"}, {"Usr_Name", "b"}});
        db.append("Usr", {{"Usr_id", "3"}, {"Usr_Name", "c"}, {"Remain", "2"}});
        for (const auto& c : cases) {
            const Rows r = db.select(QStringLiteral("select Usr_id from Usr u where %1 order by Usr_id").arg(c.where));
            QStringList found;
            for (int i = 0; i < r.count(); ++i)
                found << r.text(i, 0);
            EXPECT_EQ(found.join(','), QString(c.rows)) << backendName(backend) << ": " << c.where;
        }
    }
}

// ombx-initdb --postgres installs into the database the OMBX256.ini beside
// it names, once.
TEST(Postgres, InitdbInstallsTheTrialOfficeIntoTheNamedDatabaseOnce)
{
    const QString name = cluster().createDatabase();
    ASSERT_FALSE(name.isEmpty()) << cluster().error().toStdString();
    QTemporaryDir tool;
    const QString initdb = QDir(tool.path()).filePath("ombx-initdb");
    // The tool is copied next to its own OMBX256.ini; OMBX_BUILD_BIN names the folder where the
    // built tool lies.
    ASSERT_TRUE(QFile::copy(QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath("ombx-initdb"), initdb));
    // Runs the copied tool with output and errors merged, waiting up to 60 seconds, and returns
    // its exit code, or -1 if it did not exit normally.
    const auto run = [&](const QStringList& args, QString* out) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(initdb, args);
        p.waitForFinished(60000);
        *out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out;
    // The host and port in the file, the database's name from the environment.
    writeIni(tool.path(), QStringLiteral("[Database]\nType=postgres\nHost=%1\nPort=%2\nUser=%3\n")
                              .arg(cluster().socketDir())
                              .arg(cluster().port())
                              .arg(cluster().user())
                              .toUtf8());
    {
        const ScopedEnv env({{"PGDATABASE", name}});
        // The first install, with a named account and password, must succeed. A second --postgres
        // into the now-filled database fails with a message naming adm.
        ASSERT_EQ(run({"--postgres", "--trial", "--account", "boss", "--password", "s3cret"}, &out), 0)
            << out.toStdString();
        EXPECT_EQ(run({"--postgres"}, &out), 1);
        EXPECT_TRUE(out.contains("adm")) << out.toStdString();
        // --upgrade on a current database succeeds and reports the current schema version.
        EXPECT_EQ(run({"--upgrade"}, &out), 0) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("schema version %1").arg(upgrade::currentVersion()))) << out.toStdString();
    }
    DatabaseSettings s = cluster().settings(name);
    {
        Database db(s, QString());
        // Ordered by Class, row 0 must be the new boss account, and its stored password must be
        // accepted for s3cret.
        const Rows adm = db.select("select ID, Pwd, Class from adm order by Class");
        ASSERT_EQ(adm.count(), 2);
        EXPECT_EQ(adm.text(0, "ID"), QString("boss"));
        EXPECT_TRUE(passwords::matches(adm.text(0, "Pwd"), "s3cret"));
        EXPECT_EQ(adm.text(1, "ID"), QString("clerk"));
        // The trial office carries two price types; the first's Sanxia_p reads 0.0083.
        const Rows prices = db.select("select Price_type, Base_P, Sanxia_p from PriceType order by Price_id");
        ASSERT_EQ(prices.count(), 2);
        EXPECT_EQ(prices.text(0, 0), QString("居民生活"));
        EXPECT_EQ(prices.text(0, 2), QString("0.0083"));

        // A customer opened in the trial office reads back as written.
        db.append("Usr", {{"Usr_id", "1001"}, {"Usr_Name", "张三"}, {"Price_id", "1"}, {"Remain", "12.50"},
                          {"Dat", "2024-5-2 08:05:09"}});
        // Read back through a join, 12.50 returns as 12.5 and the unpadded 2024-5-2 returns with
        // two-digit fields.
        const Rows u = db.select("select U.Usr_Name, U.Remain, U.Dat, P.Price_type from Usr U, PriceType P "
                                 "where U.Price_id=P.Price_id and U.Usr_id='1001'");
        ASSERT_EQ(u.count(), 1);
        EXPECT_EQ(u.text(0, 0), QString("张三"));
        EXPECT_EQ(u.text(0, 1), QString("12.5"));
        EXPECT_EQ(u.text(0, 2), QString("2024-05-02 08:05:09"));
        EXPECT_EQ(u.text(0, 3), QString("居民生活"));
        // Sets the stored version one past the program's, so the next --upgrade must refuse.
        db.exec(QStringLiteral("PRAGMA main.user_version = %1").arg(upgrade::currentVersion() + 1));
    }
    // A database newer than the program is refused, and so is an unknown type.
    {
        const ScopedEnv env({{"PGDATABASE", name}});
        // Refused with exit code 1, and the output names the newer version.
        EXPECT_EQ(run({"--upgrade"}, &out), 1);
        EXPECT_TRUE(out.contains(QString::number(upgrade::currentVersion() + 1))) << out.toStdString();
    }
    // An unknown type is refused by name, and --postgres also fails when the file names SQLite.
    writeIni(tool.path(), "[Database]\nType=oracle\n");
    EXPECT_EQ(run({"--postgres"}, &out), 1);
    EXPECT_TRUE(out.contains("Type=oracle")) << out.toStdString();
    writeIni(tool.path(), "[Database]\nType=sqlite\n");
    EXPECT_EQ(run({"--postgres"}, &out), 1);
    cluster().dropDatabase(name);
}
