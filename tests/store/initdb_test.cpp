// The installer tool and the sqlite3 shell extension, run as an administrator would.
#include "database.h"
#include "passwords.h"
#include "purchasenames.h"
#include "upgrade.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombx;

namespace {
QString bin(const QString& name) { return QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath(name); }

int run(const QString& program, const QStringList& args, QString* out = nullptr, const QByteArray& input = {})
{
    QProcess proc;
    proc.start(program, args);
    proc.write(input);
    proc.closeWriteChannel();
    proc.waitForFinished(30000);
    if (out)
        *out = QString::fromUtf8(proc.readAllStandardOutput() + proc.readAllStandardError());
    return proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}
} // namespace

TEST(InitDb, InstallsSixteenTablesOnceAndRefusesASecondTime)
{
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath("DB");
    QString out;
    ASSERT_EQ(run(bin("ombx-initdb"), {dir, "--account", "boss", "--password", "s3cret"}, &out), 0)
        << out.toStdString();
    EXPECT_EQ(QDir(dir).entryList({"*.db"}, QDir::Files).size(), 16); // our own tables live in those files
    {
        Database db(dir);
        const Rows adm = db.select("select ID, Pwd, Class from adm");
        ASSERT_EQ(adm.count(), 1);
        EXPECT_EQ(adm.text(0, "ID"), QString("boss"));
        // The password is kept as a hash of itself, nowhere as typed.
        EXPECT_TRUE(passwords::isHash(adm.text(0, "Pwd")));
        EXPECT_TRUE(passwords::matches(adm.text(0, "Pwd"), "s3cret"));
        EXPECT_FALSE(passwords::matches(adm.text(0, "Pwd"), "s3cre"));
        EXPECT_EQ(adm.integer(0, "Class"), 0);
        db.exec("insert into Bur (Bur_id) values (1)");
    }
    {
        QFile adm(QDir(dir).filePath("adm.db"));
        ASSERT_TRUE(adm.open(QIODevice::ReadOnly));
        EXPECT_FALSE(adm.readAll().contains("s3cret"));
    }
    const QByteArray before = [&] { QFile f(QDir(dir).filePath("Bur.db")); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(run(bin("ombx-initdb"), {dir}, &out), 1);
    EXPECT_TRUE(out.contains("Bur.db") || out.contains(".db")) << out.toStdString();
    QFile f(QDir(dir).filePath("Bur.db"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(InitDb, Sqlite3ShellQueriesDatesWithTheExtension)
{
    const QString shell = QStandardPaths::findExecutable("sqlite3");
    if (shell.isEmpty())
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath("DB");
    ASSERT_EQ(run(bin("ombx-initdb"), {dir}), 0);
    {
        Database db(dir);
        db.append("UsrBuy", {{"Usr_id", "1"}, {"Dat_Buy", "2024-05-20 10:00:00"}});
    }
    QString out;
    const QByteArray script = ".load " + bin("libombx_datetime").toUtf8() +
                              "\nselect count(*) from UsrBuy where Dat_Buy >= '2024-5-01 00:00:00';\n";
    EXPECT_EQ(run(shell, {QDir(dir).filePath("UsrBuy.db")}, &out, script), 0) << out.toStdString();
    EXPECT_EQ(out.trimmed(), QString("1"));
}

// An office's database from before schema versions (no tables of our own,
// version 0) is brought up to date without losing a row, by the tool and by
// the same steps the program runs at start-up; a database newer than the
// program is refused with nothing changed.
TEST(InitDb, UpgradeBringsAnOldDatabaseUpToDateAndRefusesANewerOne)
{
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath("DB");
    installDatabase(dir);
    {
        Database db(dir);
        EXPECT_EQ(upgrade::storedVersion(db), upgrade::currentVersion());
        db.exec("insert into Usr (Usr_id, Usr_Name) values (7, '老用户')");
        db.exec("insert into UsrBuy (Usr_id, Usr_Name, Buy_q) values (7, '老用户', 30)");
        db.exec("drop index usrbuy.UsrBuy_ix5"); // the purchase-name index came later
        db.exec("PRAGMA main.user_version = 0");
    }
    {
        Database db(dir);
        for (const auto& t : ownTables())
            db.exec("DROP TABLE " + t.name);
    }

    QString out;
    ASSERT_EQ(run(bin("ombx-initdb"), {"--upgrade", dir}, &out), 0) << out.toStdString();
    {
        Database db(dir);
        EXPECT_EQ(upgrade::storedVersion(db), upgrade::currentVersion());
        EXPECT_EQ(db.select("select Usr_Name from Usr where Usr_id=7").text(0), QString("老用户"));
        EXPECT_EQ(db.select("select count(*) from CardOp").integer(0, 0), 0);
        EXPECT_EQ(db.select("select Buy_q from UsrBuy where Usr_Name like '%老%'").text(0), QString("30"));
        EXPECT_EQ(db.select("select count(*) from usrbuy.sqlite_master where name='UsrBuy_ix5'").integer(0, 0), 1);
        EXPECT_TRUE(upgrade::run(db).isEmpty()); // nothing left to do

        db.exec(QString("PRAGMA main.user_version = %1").arg(upgrade::currentVersion() + 1));
        EXPECT_THROW(upgrade::run(db), DatabaseError);
        EXPECT_EQ(upgrade::storedVersion(db), upgrade::currentVersion() + 1);
    }
    EXPECT_EQ(run(bin("ombx-initdb"), {"--upgrade", dir}, &out), 1);
    EXPECT_TRUE(out.contains(QString::number(upgrade::currentVersion() + 1))) << out.toStdString();
}

// An office's purchases from before the suspicious-customer index get it at
// the next start, rows kept.
TEST(InitDb, UpgradeAddsThePurchaseIndexOfTheSuspiciousQuery)
{
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath("DB");
    installDatabase(dir);
    Database db(dir);
    db.append("UsrBuy", {{"Usr_id", "1"}, {"Buy_q", "100"}, {"Dat_Buy", "2024-05-20 10:00:00"}});
    const QString indexes = "select count(*) from usrbuy.sqlite_master where type='index' and sql like '%Dat_Buy, Buy_q%'";
    db.exec("drop index usrbuy.UsrBuy_ix4");
    db.exec("PRAGMA main.user_version = 1");
    EXPECT_EQ(db.select(indexes).integer(0, 0), 0);
    upgrade::run(db);
    EXPECT_EQ(db.select(indexes).integer(0, 0), 1);
    EXPECT_EQ(db.select("select count(*) from UsrBuy").integer(0, 0), 1);
}

// An office from before the purchases' names gets them at the next start:
// every name a purchase carries, an earlier name too, is then found by any
// part; the upgrade tells how far it is; later purchases, and names written
// over, join the names; running the step again changes nothing.
TEST(InitDb, UpgradeGathersThePurchasesNamesForTheSearchByName)
{
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath("DB");
    installDatabase(dir);
    Database db(dir);
    for (const char* object : {"TRIGGER usrbuy.UsrBuy_name_ai", "TRIGGER usrbuy.UsrBuy_name_au",
                               "TABLE usrbuy.UsrBuyName_fts", "TABLE usrbuy.UsrBuyName"})
        db.exec(QString("DROP %1").arg(object));
    db.exec("PRAGMA main.user_version = 3");
    // Customer 1 renamed after the first purchase; customer 2 with a name of
    // one character; a purchase without a name.
    db.exec("insert into UsrBuy (Usr_id, Usr_Name, Buy_q) values (1, '王大明', 1), (1, '王明', 1), (2, '李', 1), "
            "(2, '李', 1), (3, NULL, 1)");

    QList<qint64> done;
    upgrade::run(db, [&](const QString& what, qint64 d, qint64 total) {
        if (what.contains("trigram")) {
            done << d;
            EXPECT_EQ(total, d == 0 && done.size() == 1 ? 1 : 4);
        }
    });
    ASSERT_FALSE(done.isEmpty());
    EXPECT_EQ(done.last(), 4);
    EXPECT_EQ(upgrade::storedVersion(db), upgrade::currentVersion());

    const auto names = [&db] {
        QStringList out;
        const Rows r = db.select("select Usr_Name from UsrBuyName order by Usr_Name");
        for (int i = 0; i < r.count(); ++i)
            out << r.text(i, 0);
        return out;
    };
    // Purchases whose name the names found for `part` hold.
    const auto found = [&db](const QString& part) {
        return db.select("select count(*) from UsrBuy where Usr_Name in (" + purchasenames::namesContaining(part) + ")")
            .integer(0, 0);
    };
    const auto indexSound = [&db] {
        db.exec("insert into usrbuy.UsrBuyName_fts (UsrBuyName_fts) values ('integrity-check')");
    };
    EXPECT_EQ(names(), (QStringList{"李", "王大明", "王明"}));
    EXPECT_NO_THROW(indexSound());
    for (const auto& [part, purchases] : {std::pair{"王大明", 1}, {"大明", 1}, {"明", 2}, {"李", 2}, {"赵六一", 0}})
        EXPECT_EQ(found(part), purchases) << part;

    db.append("UsrBuy", {{"Usr_id", "4"}, {"Usr_Name", "赵六一"}, {"Buy_q", "1"}});
    db.exec("update UsrBuy set Usr_Name = '李大明' where Usr_id = 2");
    EXPECT_EQ(found("赵六一"), 1);
    EXPECT_EQ(found("李大明"), 2);
    EXPECT_EQ(found("大明"), 3);

    db.exec("PRAGMA main.user_version = 3");
    upgrade::run(db);
    EXPECT_EQ(names(), (QStringList{"李", "李大明", "王大明", "王明", "赵六一"}));
    EXPECT_NO_THROW(indexSound());
    EXPECT_EQ(found("大明"), 3);
}

// The trial office: everything a first sale needs is there, and the tool
// still refuses a folder that holds an office's tables.
TEST(InitDb, TrialOfficeHoldsAnOperatorBureauPricesAndMeterTypes)
{
    QTemporaryDir tmp;
    const QString dir = QDir(tmp.path()).filePath("DB");
    QString out;
    ASSERT_EQ(run(bin("ombx-initdb"), {"--trial", dir}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("clerk")) << out.toStdString();
    {
        Database db(dir);
        const Rows adm = db.select("select ID, Class, Pwd from adm order by Class");
        ASSERT_EQ(adm.count(), 2);
        EXPECT_EQ(adm.text(0, "ID"), QString("admin"));
        EXPECT_EQ(adm.text(1, "ID"), QString("clerk"));
        EXPECT_EQ(adm.integer(1, "Class"), 1);
        EXPECT_TRUE(passwords::isHash(adm.text(1, "Pwd")) && passwords::matches(adm.text(1, "Pwd"), "clerk")); // stored as a hash, like the administrator's
        EXPECT_NE(adm.text(1, "Pwd"), QString("clerk"));
        EXPECT_EQ(db.select("select Bur_id from Bur").integer(0, 0), 1);
        EXPECT_EQ(db.select("select count(*) from PriceType").integer(0, 0), 2);
        // Every meter type has a rating and alarm levels the meter-type window offers.
        const Rows types = db.select("select t.Type_id, t.Alam_1, t.Alam_2, count(r.Rat_id) as n from MtrType t "
                                     "left join MtrRating r on r.Type_id = t.Type_id group by t.Type_id");
        ASSERT_EQ(types.count(), 2);
        for (int i = 0; i < types.count(); ++i) {
            EXPECT_GT(types.integer(i, "n"), 0);
            EXPECT_EQ(types.integer(i, "Alam_1") % 10, 0);
            EXPECT_LE(types.integer(i, "Alam_2"), 255);
        }
        db.exec("insert into Usr (Usr_id) values (7)");
    }
    EXPECT_EQ(run(bin("ombx-initdb"), {"--trial", dir}, &out), 1);
    EXPECT_EQ(Database(dir).select("select count(*) from Usr").integer(0, 0), 1);
}
