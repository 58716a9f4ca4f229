#include "backup.h"
#include "login.h"
#include "testsupport.h"
#include "upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ombx;

namespace {
QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
// Every file in a folder, hidden ones too, sorted.
QStringList files(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}
// What a backup folder holds: the table files and nothing else.
QStringList tableFiles()
{
    QStringList names;
    for (const Table& t : allTables())
        if (!names.contains(t.fileName()))
            names << t.fileName();
    names.sort();
    return names;
}
// What a backup folder holds on this run's backend: the table files of a
// SQLite office, the one archive of a PostgreSQL office.
QStringList backupFiles() { return testOnPostgres() ? QStringList{"ombx.dump"} : tableFiles(); }
// The folders of a program folder that holds nothing but its database: DB on
// SQLite, none on PostgreSQL.
QStringList programFolders() { return testOnPostgres() ? QStringList{} : QStringList{"DB"}; }
// Whether progress is at the bureau table ("Bur.db" on SQLite, "Bur" on PostgreSQL).
bool atBureaus(const backup::Progress& p) { return QFileInfo(p.file).completeBaseName() == "Bur"; }
qint64 count(Database& db, const QString& table) { return db.select("select count(*) from " + table).integer(0, 0); }
// Makes the bureau table a few megabytes big, so that its copy takes several steps.
void fillBureaus(TestProgramDir& program, int rows)
{
    program.db().exec(QString("insert into Bur (Bur_id, Bur_name) with recursive n(i) as (select 1 union all "
                              "select i + 1 from n where i < %1) "
                              "select i, 'bureau-0123456789abcdef0123456789abcdef0123456789-' || i from n")
                          .arg(rows));
}
} // namespace

TEST(Backup, DatedFoldersAndAsideNames)
{
    TestProgramDir program;
    program.db().exec("insert into Bur (Bur_id) values (7)");
    QTemporaryDir target;
    const QDate day(2024, 3, 1);

    auto r = backup::backUp(program.path(), target.path(), day);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "数据备份成功！\n备份在 " + QDir::toNativeSeparators(QDir(target.path()).filePath("2024-03-01")));
    r = backup::backUp(program.path(), target.path(), day);
    EXPECT_EQ(entries(target.path()), (QStringList{"2024-03-01", "2024-03-01(1)"}));
    EXPECT_EQ(files(QDir(target.path()).filePath("2024-03-01(1)")), backupFiles());

    // A folder DB already there is moved aside: DB~, then DB(2).
    QDir(target.path()).mkdir("DB");
    backup::backUp(program.path(), target.path(), day);
    QDir(target.path()).mkdir("DB");
    backup::backUp(program.path(), target.path(), day);
    EXPECT_EQ(entries(target.path()),
              (QStringList{"2024-03-01", "2024-03-01(1)", "2024-03-01(2)", "2024-03-01(3)", "DB(2)", "DB~"}));
    // The next dialog starts where the last backup went.
    EXPECT_EQ(backup::startDirectory(program.path()), QDir(target.path()).absolutePath());
}

TEST(Backup, RefusesTheProgramsOwnFolder)
{
    OMBX_SQLITE_ONLY("the database folder DB/ of a SQLite office; a PostgreSQL office has none "
                     "(PgBackup.TheProgramsOwnFolderTakesABackupLikeAnyOther)");
    TestProgramDir program;
    const auto r = backup::backUp(program.path(), program.path(), QDate(2024, 3, 1));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QString("不能把数据备份到系统目录下，数据备份不成功！"));
    EXPECT_EQ(entries(program.path()), QStringList{"DB"});
    // Nor anywhere inside the database folder: the copy would copy itself.
    QDir(program.dbDir()).mkdir("backups");
    const auto inside = backup::backUp(program.path(), program.dbDir() + "/backups", QDate(2024, 3, 1));
    EXPECT_EQ(inside.message, QString("不能把数据备份到系统目录下，数据备份不成功！"));
    EXPECT_TRUE(entries(program.dbDir() + "/backups").isEmpty());
}

TEST(Restore, ReplacesTheDatabaseAndLeavesNoTrace)
{
    TestProgramDir program;
    QTemporaryDir target;
    program.db().exec("insert into Bur (Bur_id) values (7)");
    const auto saved = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(saved.ok);
    program.db().exec("delete from Bur");

    const auto wrong = backup::restore(program.db(), program.path(), target.path()); // the parent, not the backup
    EXPECT_EQ(wrong.message, QString("数据库文件选择不正确，注意数据库目录必须双击！"));
    EXPECT_EQ(count(program.db(), "Bur"), 0);

    // The program's open database reads the restored tables at once.
    const auto r = backup::restore(program.db(), program.path(), saved.folder);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, QString("数据库恢复成功！"));
    EXPECT_EQ(entries(program.path()), programFolders());
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 7);
}

TEST(Restore, AFailedCopyKeepsTheWorkingDatabase)
{
    OMBX_SQLITE_ONLY("the copy made beside the database folder; a PostgreSQL office restores in one "
                     "transaction (PgBackup.NewerArchiveIsRefused fails inside it)");
    TestProgramDir program;
    QTemporaryDir target;
    const auto saved = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(saved.ok);
    // A file where the copy has to go makes the copy fail.
    QFile blocker(program.filePath("DB.restoring"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    program.closeDb();
    const auto r = backup::restore(program.path(), saved.folder);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QString("文件恢复失败！"));
    EXPECT_EQ(entries(program.path()), QStringList{"DB"});
    program.reopenDb();
    EXPECT_EQ(program.db().select("select ID from adm").text(0, 0), QString("admin"));
}

TEST(Restore, FromFoldersOfTheProgramItself)
{
    // The database folder itself and a "qz" left by an earlier run are
    // copied before anything is moved, so neither choice loses the data.
    OMBX_SQLITE_ONLY("DB/ and qz/ are the folders of a SQLite office");
    TestProgramDir program;
    program.db().exec("insert into Bur (Bur_id) values (7)");
    QTemporaryDir target;
    const auto saved = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(QDir().rename(saved.folder, program.filePath("qz")));
    program.db().exec("update Bur set Bur_id = 8");
    for (const QString& chosen : {program.filePath("qz"), program.dbDir()}) {
        program.closeDb();
        const auto r = backup::restore(program.path(), chosen);
        program.reopenDb();
        EXPECT_EQ(r.message, QString("数据库恢复成功！")) << chosen.toStdString();
        EXPECT_EQ(entries(program.path()), QStringList{"DB"});
    }
    // The older copy from "qz" is in use, and restoring DB onto itself kept it.
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 7);
}

// Another connection is in the middle of a sale when the backup runs: the
// backup holds the data as it was before the sale (and, of a SQLite office,
// no journal), and the sale still commits afterwards.
TEST(Backup, IsConsistentWhileAnotherConnectionWrites)
{
    TestProgramDir program;
    program.db().exec("insert into Bur (Bur_id) values (7)");
    QTemporaryDir target;
    backup::Result r;
    {
        Database other(program.settings(), program.dbDir());
        Transaction sale(other, {"Usr", "UsrBuy"});
        other.exec("insert into Usr (Usr_id, Remain) values (1, 50)");
        other.exec("insert into UsrBuy (Usr_id, Buy_q) values (1, 50)");
        if (!testOnPostgres())
            ASSERT_TRUE(QFile::exists(program.dbDir() + "/UsrBuy.db-journal"));
        r = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
        sale.commit();
    }
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(files(r.folder), backupFiles());
    EXPECT_EQ(count(program.db(), "UsrBuy"), 1);
    ASSERT_TRUE(backup::restore(program.db(), program.path(), r.folder).ok);
    EXPECT_EQ(count(program.db(), "Usr"), 0);
    EXPECT_EQ(count(program.db(), "UsrBuy"), 0);
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 7);
}

// A copy of the program died in the middle of a write, leaving part of it in
// the table file and the journal beside it. The backup rolls the write back,
// as the database would on its next use, and copies no journal.
TEST(Backup, RollsBackAnInterruptedWriteInsteadOfCopyingItsJournal)
{
    OMBX_SQLITE_ONLY("a hot journal left beside a table file by a killed SQLite writer; an uncommitted "
                     "write on PostgreSQL: Backup.IsConsistentWhileAnotherConnectionWrites");
    TestProgramDir program;
    program.db().exec("insert into Bur (Bur_id) values (7)");
    program.closeDb();
    const QByteArray bur = QFile::encodeName(program.dbDir() + "/Bur.db");
    const pid_t child = fork();
    if (child == 0) {
        // A small page cache makes the write reach the file before its commit.
        sqlite3* db = nullptr;
        sqlite3_open(bur.constData(), &db);
        sqlite3_exec(db,
                     "PRAGMA cache_size=10; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                     "WHERE i < 20000) INSERT INTO Bur SELECT i, hex(randomblob(30)) FROM n;",
                     nullptr, nullptr, nullptr);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_GT(QFileInfo(program.dbDir() + "/Bur.db-journal").size(), 0);

    QTemporaryDir target;
    const auto r = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(files(r.folder), tableFiles());
    Database copy(r.folder);
    EXPECT_EQ(copy.select("select Bur_id from Bur").integer(0, 0), 7);
    EXPECT_EQ(count(copy, "Bur"), 1);
}

// A backup that lacks table files or holds damaged ones is refused with a
// message naming them, and the working database stays as it was.
TEST(Restore, RefusesIncompleteOrDamagedBackupsAndReplacesNothing)
{
    OMBX_SQLITE_ONLY("missing and damaged table files of a backup folder (archives: "
                     "PgBackup.DamagedArchiveIsRefusedAndNothingChanges)");
    TestProgramDir program;
    program.db().exec("insert into Bur (Bur_id) values (7)");
    // Every invoice number is in the file twice, in its row and in its
    // index; the memos hold only hexadecimal digits.
    program.db().exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                      "insert into UsrBuy (Usr_id, Buy_T, Invoice, Memo) "
                      "select i, 1, printf('N%08d', i), hex(randomblob(100)) from n");
    QTemporaryDir target;
    const auto saved = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(saved.ok);
    program.db().exec("update Bur set Bur_id = 8");

    const auto write = [](const QString& path, const QByteArray& bytes, qint64 at = 0) {
        QFile f(path);
        ASSERT_TRUE(f.open(at ? QIODevice::ReadWrite : QIODevice::WriteOnly | QIODevice::Truncate));
        f.seek(at);
        f.write(bytes);
    };
    const auto changeInvoice = [&](const QString& path, bool first) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        const qint64 at = first ? bytes.indexOf("N00000150") : bytes.lastIndexOf("N00000150");
        ASSERT_GE(at, 0);
        ASSERT_NE(bytes.indexOf("N00000150"), bytes.lastIndexOf("N00000150"));
        write(path, "X", at + 6);
    };
    const struct {
        const char* what;
        std::function<void(QDir)> spoil;
        QString message; // a message ending in "…" is matched by its beginning
    } cases[] = {
        {"only adm.db",
         [](QDir d) {
             for (const QString& f : d.entryList(QDir::Files))
                 if (f != "adm.db")
                     d.remove(f);
         },
         "所选目录缺少数据库文件：…"},
        {"two tables missing", [](QDir d) { d.remove("Usr.db");
             d.remove("UsrBuy.db"); },
         "所选目录缺少数据库文件：Usr.db、UsrBuy.db，数据库没有恢复！"},
        {"not a database", [&](QDir d) { write(d.filePath("UsrBuy.db"), QByteArray(8192, 'z')); },
         "数据库文件已损坏：UsrBuy.db（file is not a database），数据库没有恢复！"},
        {"emptied", [&](QDir d) { write(d.filePath("Usr.db"), {}); },
         "数据库文件已损坏：Usr.db（文件中没有表 Usr），数据库没有恢复！"},
        {"a damaged page", [&](QDir d) { write(d.filePath("UsrBuy.db"), QByteArray(4096, '\xff'), 3 * 4096); },
         "数据库文件已损坏：UsrBuy.db（…"},
        {"cut short", [](QDir d) { QFile::resize(d.filePath("UsrBuy.db"), 5 * 4096); }, "数据库文件已损坏：UsrBuy.db（…"},
        // One changed byte the pages' structure does not show.
        {"an invoice number changed in its first place", [&](QDir d) { changeInvoice(d.filePath("UsrBuy.db"), true); },
         "数据库文件已损坏：UsrBuy.db（索引 UsrBuy_ix3 与表 UsrBuy 的数据不一致），数据库没有恢复！"},
        {"an invoice number changed in its second place", [&](QDir d) { changeInvoice(d.filePath("UsrBuy.db"), false); },
         "数据库文件已损坏：UsrBuy.db（索引 UsrBuy_ix3 与表 UsrBuy 的数据不一致），数据库没有恢复！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir chosen;
        for (const QString& f : files(saved.folder))
            ASSERT_TRUE(QFile::copy(QDir(saved.folder).filePath(f), chosen.filePath(f)));
        c.spoil(QDir(chosen.path()));
        const auto r = backup::restore(program.db(), program.path(), chosen.path());
        EXPECT_FALSE(r.ok);
        if (c.message.endsWith(QChar(u'…')))
            EXPECT_TRUE(r.message.startsWith(c.message.chopped(1))) << r.message.toStdString();
        else
            EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(entries(program.path()), QStringList{"DB"});
        EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 8);
        EXPECT_EQ(count(program.db(), "UsrBuy"), 300);
    }
}

// A backup and Path.ini are the owner's only, also when the umask would let
// others read them.
TEST(Backup, FilesAreTheOwnersOnly)
{
    ScopedUmask lenient(022);
    TestProgramDir program;
    QTemporaryDir target;
    const auto saved = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(fileMode(saved.folder), 0700);
    for (const QString& f : files(saved.folder))
        EXPECT_EQ(fileMode(QDir(saved.folder).filePath(f)), 0600) << f.toStdString();
    EXPECT_EQ(fileMode(QDir(program.path()).filePath("Path.ini")), 0600);
}

// So are the table files, their journals and a restored database folder.
TEST(Backup, TableFilesAndJournalsAreTheOwnersOnly)
{
    OMBX_SQLITE_ONLY("the modes of SQLite's table files and journals");
    ScopedUmask lenient(022);
    TestProgramDir program;
    QTemporaryDir target;
    const auto saved = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(saved.ok);
    const auto privateFolder = [](const QString& dir) {
        SCOPED_TRACE(dir.toStdString());
        EXPECT_EQ(fileMode(dir), 0700);
        for (const QString& f : files(dir))
            EXPECT_EQ(fileMode(QDir(dir).filePath(f)), 0600) << f.toStdString();
    };
    privateFolder(program.dbDir());
    {
        Transaction t(program.db(), {"Bur"});
        program.db().exec("insert into Bur (Bur_id) values (1)");
        EXPECT_EQ(fileMode(program.dbDir() + "/Bur.db-journal"), 0600);
    }
    ASSERT_TRUE(backup::restore(program.db(), program.path(), saved.folder).ok);
    privateFolder(program.dbDir());
}

// The exit completes the record of its own login, found by account and start
// time: a restore may bring back rows numbered as this login's row was.
TEST(Restore, TheExitCompletesOnlyItsOwnLoginRecord)
{
    TestProgramDir program;
    Database& db = program.db();
    for (const char* account : {"op1", "op2", "op3"})
        db.exec(QString("insert into Admrec (ID, BeginDat, Memo) values ('%1', '2024-03-01 08:00:00', '非正常退出！')").arg(account));
    QTemporaryDir target;
    const auto older = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(older.ok);
    db.exec("delete from Admrec where ID = 'op3'");

    // This login's row takes the number op3's row has in the older backup.
    login::Attempt admin;
    admin.outcome = login::Attempt::Ok;
    admin.name = "系统管理员";
    const login::Record mine = login::record(db, "admin", admin, "admin", "管理员");
    const auto during = backup::backUp(program.path(), target.path(), QDate(2024, 3, 2));
    ASSERT_TRUE(backup::restore(db, program.path(), older.folder).ok);
    login::recordExit(db, mine);
    EXPECT_EQ(db.select("select count(*) from Admrec where EndDat is not null or Memo = '正常退出'").integer(0, 0), 0);

    // Restored from a backup taken during this login, its own row is completed.
    ASSERT_TRUE(backup::restore(db, program.path(), during.folder).ok);
    login::recordExit(db, mine);
    const Rows done = db.select("select ID, Memo from Admrec where EndDat is not null");
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.text(0, "ID"), QString("admin"));
    EXPECT_EQ(done.text(0, "Memo"), QString("正常退出"));
}

// A backup of an older program lacks our own tables: it is restored and
// brought up to date. A backup of a newer program is refused untouched.
TEST(Restore, BringsOlderBackupsUpToDateAndRefusesNewerOnes)
{
    OMBX_SQLITE_ONLY("backups of older programs are SQLite folders: a PostgreSQL office starts at this "
                     "schema (newer archives: PgBackup.NewerArchiveIsRefused)");
    TestProgramDir program;
    program.db().exec("insert into Bur (Bur_id) values (7)");
    QTemporaryDir target;
    const auto saved = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(saved.ok);
    program.db().exec("update Bur set Bur_id = 8");
    const auto setVersion = [&](int version) {
        Database backupDb(saved.folder);
        backupDb.exec(QString("PRAGMA main.user_version = %1").arg(version));
    };

    setVersion(upgrade::currentVersion() + 1);
    const auto newer = backup::restore(program.db(), program.path(), saved.folder);
    EXPECT_FALSE(newer.ok);
    EXPECT_TRUE(newer.message.endsWith("数据库没有恢复！")) << newer.message.toStdString();
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 8);

    setVersion(0);
    {
        Database backupDb(saved.folder); // a backup from before our own tables
        for (const Table& t : ownTables())
            backupDb.exec("DROP TABLE " + t.name);
    }
    const auto older = backup::restore(program.db(), program.path(), saved.folder);
    ASSERT_TRUE(older.ok) << older.message.toStdString();
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 7);
    EXPECT_EQ(upgrade::storedVersion(program.db()), upgrade::currentVersion());
    EXPECT_EQ(files(program.dbDir()), tableFiles());
    EXPECT_EQ(fileMode(program.dbDir() + "/" + ownTables().first().fileName()), 0600);
}

// A backup of a few megabytes tells its progress step by step, copying and
// then checking, never going back, ending at its total; and its copy is whole.
TEST(Backup, ReportsItsProgressUpToTheTotalAndStillCopiesEverything)
{
    TestProgramDir program;
    fillBureaus(program, 60000);
    QTemporaryDir target;
    QList<backup::Progress> seen;
    const auto r = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1), [&](const backup::Progress& p) {
        seen << p;
        return true;
    });
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    ASSERT_GT(seen.size(), 5);
    const qint64 total = seen.first().total;
    qint64 last = 0;
    bool checked = false;
    for (const auto& p : seen) {
        EXPECT_EQ(p.total, total);
        EXPECT_GE(p.done, last) << p.file.toStdString();
        EXPECT_LE(p.done, total);
        EXPECT_TRUE(!checked || p.checking) << "a copy after the checks began";
        checked = checked || p.checking;
        last = p.done;
    }
    EXPECT_EQ(last, total);
    // The bureaus are reported while they are copied and while they are checked.
    for (const bool checking : {false, true}) {
        const auto atIt = std::count_if(seen.begin(), seen.end(),
                                        [&](const auto& p) { return atBureaus(p) && p.checking == checking; });
        // A SQLite office counts bytes, and the big file's copy and check
        // are reported between their steps, not only at their ends.
        if (testOnPostgres())
            EXPECT_GE(atIt, 1) << checking;
        else
            EXPECT_GT(atIt, 3) << checking;
    }
    if (!testOnPostgres())
        EXPECT_GT(total, 3 * 1024 * 1024);
    program.db().exec("delete from Bur");
    ASSERT_TRUE(backup::restore(program.db(), program.path(), r.folder).ok);
    EXPECT_EQ(count(program.db(), "Bur"), 60000);
}

// The operator cancels: a backup removes what it made and says so, at any
// stage; a restore that is still copying leaves the database as it was.
TEST(Backup, ACancelledBackupOrRestoreLeavesNothingBehind)
{
    TestProgramDir program;
    fillBureaus(program, 20000);
    QTemporaryDir saved;
    const auto before = backup::backUp(program.path(), saved.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(before.ok);
    for (const bool whileChecking : {false, true}) {
        QTemporaryDir target;
        // A folder DB already there (an earlier copy of the operator's) is
        // moved aside for the backup and has its name back after the cancel.
        const bool earlierDb = whileChecking;
        if (earlierDb) {
            QDir(target.path()).mkpath("DB");
            QFile note(QDir(target.path()).filePath("DB/note.txt"));
            ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        }
        int afterStop = 0;
        const auto r = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1), [&](const backup::Progress& p) {
            const bool stop = p.checking == whileChecking && atBureaus(p);
            afterStop += stop;
            return !stop;
        });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(afterStop, 1) << "the backup went on after it was told to stop";
        EXPECT_EQ(r.message, "数据备份已取消！\n未完成的备份 " +
                                 QDir::toNativeSeparators(QDir(target.path()).filePath("DB")) + " 已删除");
        EXPECT_EQ(entries(target.path()), earlierDb ? QStringList{"DB"} : QStringList{}) << whileChecking;
        EXPECT_EQ(QFileInfo::exists(QDir(target.path()).filePath("DB/note.txt")), earlierDb);
    }
    program.db().exec("delete from Bur");
    const auto r = backup::restore(program.db(), program.path(), before.folder, [](const backup::Work& work) {
        return work([](const backup::Progress& p) { return !p.checking; });
    });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.message, QString("数据库恢复已取消，数据库没有改变！"));
    EXPECT_EQ(entries(program.path()), programFolders());
    EXPECT_EQ(count(program.db(), "Bur"), 0); // reopened, and not restored
}

// A restore never drops a card operation under way: the open intents are
// carried into the restored database (once, however often it is restored),
// and a backup of another bureau is named and asked about.
TEST(Restore, CarriesOpenIntentsAndAsksAboutAnotherBureau)
{
    TestProgramDir program;
    QTemporaryDir target;
    program.db().exec("insert into Bur (Bur_id, Bur_name) values (7, '城关供电所')");
    const auto saved = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(saved.ok);
    program.db().append("CardOp", {{"Kind", "买电"}, {"Usr_id", "5"}, {"State", "写卡中"}, {"Plan", "{\"kind\":\"买电\"}"}});

    QStringList asked;
    const auto answer = [&asked](bool yes) {
        return [&asked, yes](const QString& question) {
            asked << question;
            return yes;
        };
    };
    for (int round = 0; round < 2; ++round) {
        const auto r = backup::restore(program.db(), program.path(), saved.folder, {}, answer(false));
        EXPECT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(r.message.startsWith("数据库恢复成功！")) << r.message.toStdString();
        EXPECT_EQ(program.db().select("select Usr_id from CardOp").integer(0, 0), 5);
        EXPECT_EQ(count(program.db(), "CardOp"), 1);
    }
    EXPECT_TRUE(asked.isEmpty());

    // Another bureau's backup: refused when the answer is no, restored on a yes.
    program.db().exec("update Bur set Bur_id = 8, Bur_name = '新城供电所'");
    auto r = backup::restore(program.db(), program.path(), saved.folder, {}, answer(false));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QString("数据库没有恢复！"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("城关供电所") && asked[0].contains("局号 7") && asked[0].contains("局号 8"))
        << asked[0].toStdString();
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 8);
    r = backup::restore(program.db(), program.path(), saved.folder, {}, answer(true));
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 7);
}

// A database whose intents cannot be read (a damaged file) is restored only
// when the administrator agrees, and the old folder is kept.
TEST(Restore, AsksBeforeRestoringOverIntentsItCannotRead)
{
    OMBX_SQLITE_ONLY("a damaged table file");
    TestProgramDir program;
    QTemporaryDir target;
    program.db().exec("insert into Bur (Bur_id, Bur_name) values (7, '城关供电所')");
    const auto saved = backup::backUp(program.path(), target.path(), QDate(2024, 3, 1));
    ASSERT_TRUE(saved.ok);
    program.closeDb();
    QFile::resize(QDir(program.dbDir()).filePath("Usr.db"), 0);
    program.reopenDb();
    QStringList asked;
    const auto answer = [&asked](bool yes) {
        return [&asked, yes](const QString& question) {
            asked << question;
            return yes;
        };
    };
    auto r = backup::restore(program.db(), program.path(), saved.folder, {}, answer(false));
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("不能读出")) << asked[0].toStdString();
    EXPECT_EQ(entries(program.path()), QStringList{"DB"});
    r = backup::restore(program.db(), program.path(), saved.folder, {}, answer(true));
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("原数据库保留在")) << r.message.toStdString();
    EXPECT_EQ(entries(program.path()), (QStringList{"DB", "DB.old"}));
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 7);
}

// A restore killed between moving the old folder aside and putting the
// restored one in place is completed at the next start.
TEST(Restore, AnInterruptedRestoreIsCompletedAtStart)
{
    OMBX_SQLITE_ONLY("the folder moves of a SQLite office's restore; a PostgreSQL office restores in one transaction");
    TestProgramDir program;
    program.db().exec("insert into Bur (Bur_id) values (7)");
    program.closeDb();
    ASSERT_TRUE(QDir().rename(program.dbDir(), program.filePath("qz")));
    QDir().mkpath(program.filePath("DB.restoring"));
    for (const QString& f : files(program.filePath("qz")))
        ASSERT_TRUE(QFile::copy(program.filePath("qz/" + f), program.filePath("DB.restoring/" + f)));
    backup::finishInterruptedRestore(program.path());
    EXPECT_TRUE(QFileInfo(program.dbDir()).isDir());
    program.reopenDb();
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 7);
}
