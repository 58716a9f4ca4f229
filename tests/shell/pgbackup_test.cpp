// Backup and restore of an office kept in PostgreSQL: one archive of the
// dump tool per backup folder, restored in one transaction.
#include "backup.h"
#include "testoffice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombx;

namespace {
qint64 count(Database& db, const QString& table) { return db.select("select count(*) from " + table).integer(0, 0); }

// A program folder whose OMBX256.ini points at the office's database.
void pointAt(const QTemporaryDir& program, const DatabaseSettings& s)
{
    QFile ini(QDir(program.path()).filePath("OMBX256.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Database]\nType=postgres\nHost=%1\nPort=%2\nName=%3\nUser=%4\n")
                  .arg(s.host)
                  .arg(s.port)
                  .arg(s.name, s.user)
                  .toUtf8());
}

struct PgBackup : ::testing::Test {
    TestOffice office{Backend::Postgres};
    QTemporaryDir program, target;
    void SetUp() override
    {
        ASSERT_TRUE(office.isReady()) << office.error().toStdString();
        pointAt(program, office.settings());
    }
    Database& db() { return office.db(); }
    QString backUp()
    {
        const auto r = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        return r.folder;
    }
};
} // namespace

// Backed-up rows come back, later changes go, and the backup folder holds
// the one archive.
TEST_F(PgBackup, RestoreGivesTheBackedUpRows)
{
    db().exec("insert into Bur (Bur_id, Bur_name) values (7, '城东')");
    std::vector<backup::Progress> seen;
    const auto r = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1), [&](const backup::Progress& p) {
        seen.push_back(p);
        return true;
    });
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(QDir(r.folder).entryList(QDir::Files), QStringList{"ombx.dump"});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().done, seen.back().total);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1].done, seen[i].done);

    db().exec("update Bur set Bur_name = '城西'");
    db().exec("insert into Bur (Bur_id, Bur_name) values (8, '新')");
    const auto back = backup::restore(db(), program.path(), r.folder);
    EXPECT_TRUE(back.ok) << back.message.toStdString();
    EXPECT_EQ(back.message, "数据库恢复成功！");
    EXPECT_EQ(count(db(), "Bur"), 1);
    EXPECT_EQ(db().select("select Bur_name from Bur").text(0, 0), "城东");
}

// A damaged or incomplete archive, or a folder without one, is refused and
// the database stays as it is.
TEST_F(PgBackup, DamagedArchiveIsRefusedAndNothingChanges)
{
    db().exec("insert into Bur (Bur_id, Bur_name) values (7, '城东')");
    const QString folder = backUp();
    db().exec("update Bur set Bur_name = '城西'");
    const QString file = QDir(folder).filePath("ombx.dump");
    const qint64 size = QFileInfo(file).size();
    struct Case {
        const char* what;
        qint64 keep; // bytes of the archive kept; -1: none at all
        const char* message;
    };
    const Case cases[] = {
        {"cut near the end", size - 20, "数据库文件已损坏"},
        {"cut in half", size / 2, "数据库文件已损坏"},
        {"no archive", -1, "数据库文件选择不正确"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir copy;
        if (c.keep >= 0) {
            QFile in(file), out(QDir(copy.path()).filePath("ombx.dump"));
            ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            out.write(in.read(c.keep));
        }
        const auto r = backup::restore(db(), program.path(), copy.path());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.startsWith(c.message)) << r.message.toStdString();
        EXPECT_EQ(db().select("select Bur_name from Bur").text(0, 0), "城西");
    }
}

// An archive that lacks the data of an office table (made by hand, with the
// tool leaving it out) is refused by the table's name, and nothing changes.
TEST_F(PgBackup, AnArchiveWithoutATablesDataIsRefused)
{
    db().exec("insert into Bur (Bur_id, Bur_name) values (7, '城东')");
    QTemporaryDir partial;
    const DatabaseSettings& s = office.settings();
    QProcess dump;
    dump.setProcessChannelMode(QProcess::MergedChannels);
    dump.start("/usr/lib/postgresql/15/bin/pg_dump",
               {"--format=custom", "--exclude-table-data=usrbuy", "--no-password", "-h", s.host, "-p",
                QString::number(s.port), "-U", s.user, "--file", QDir(partial.path()).filePath("ombx.dump"), s.name});
    ASSERT_TRUE(dump.waitForFinished(60000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAll().toStdString();
    db().exec("update Bur set Bur_name = '城西'");
    const auto r = backup::restore(db(), program.path(), partial.path());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "数据库文件已损坏：ombx.dump（缺少表 UsrBuy），数据库没有恢复！");
    EXPECT_EQ(db().select("select Bur_name from Bur").text(0, 0), "城西");
}

// A card operation under way when the restore starts is in the restored
// database, once, also when the backup already held it.
TEST_F(PgBackup, OpenIntentSurvivesTheRestore)
{
    db().append("CardOp", {{"Kind", "买电"}, {"Usr_id", "4"}, {"State", "写卡中"}, {"Plan", "{\"n\":\"it's 4\"}"}});
    const QString folder = backUp();
    db().append("CardOp", {{"Kind", "买电"}, {"Usr_id", "5"}, {"State", "写卡中"}, {"Plan", "{\"n\":5}"}});
    const auto r = backup::restore(db(), program.path(), folder);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("未完成的写卡操作 2 项")) << r.message.toStdString();
    const Rows rows = db().select("select Usr_id, Plan from CardOp order by Usr_id");
    ASSERT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.integer(0, 0), 4);
    EXPECT_EQ(rows.text(0, 1), "{\"n\":\"it's 4\"}");
    EXPECT_EQ(rows.integer(1, 0), 5);
    // The sequence came back too: a new intent gets a number of its own.
    db().append("CardOp", {{"Kind", "买电"}, {"Usr_id", "6"}, {"State", "写卡中"}, {"Plan", "x"}});
    EXPECT_EQ(db().select("select count(distinct Op_id) from CardOp").integer(0, 0), 3);
}

// An archive of a newer program is refused, and the database stays.
TEST_F(PgBackup, NewerArchiveIsRefused)
{
    const qint64 version = db().select("select version from ombx_version").integer(0, 0);
    db().exec("update ombx_version set version = 99");
    const QString folder = backUp();
    db().exec(QString("update ombx_version set version = %1").arg(version));
    db().exec("insert into Bur (Bur_id, Bur_name) values (7, '城东')");
    const auto r = backup::restore(db(), program.path(), folder);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("数据库版本（99）比本程序")) << r.message.toStdString();
    EXPECT_EQ(count(db(), "Bur"), 1);
    EXPECT_EQ(db().select("select version from ombx_version").integer(0, 0), version);
}

// A PostgreSQL office keeps no database folder beside the program: a backup
// into the program's own folder is a dated folder there like anywhere else.
TEST_F(PgBackup, TheProgramsOwnFolderTakesABackupLikeAnyOther)
{
    const auto r = backup::backUp(program.path(), program.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(QDir(program.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"2024-03-01"});
    EXPECT_EQ(QDir(r.folder).entryList(QDir::Files), QStringList{"ombx.dump"});
}
