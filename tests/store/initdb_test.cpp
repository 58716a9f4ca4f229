// The installer tool and the sqlite3 shell extension, run as an administrator would.
#include "database.h"
#include "passwords.h"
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
