// The crash harness: each card operation (sale, opening, reissue, rewrite,
// meter change, refund, test card) is killed at its Nth file operation
// (database journal and pages, card image, fault file; on PostgreSQL each
// message to the server), the program starts again and resolves what was
// left, and then every table file must pass its integrity check and the card
// and the database must agree.
//
// CI runs a spread of kill points of each; OMBX_CRASH_ALL=1 runs every one.
#include "rowjournal.h"
#include "cardop.h"
#include "database.h"
#include "databasesettings.h"
#include "datetime_collation.h"
#include "cardimage.h"
#include "meter.h"
#include "openaccount.h"
#include "sale.h"
#include "schema.h"
#include "pgcluster.h"
#include "testsupport.h"
#include "virtualreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <tuple>

using namespace ombx;

namespace {

QString bin(const QString& name) { return QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath(name); }

struct Run {
    bool killed = false;
    QString out;
};

Run runCounter(const QString& dir, const QString& mode, long killAt, const QString& countFile = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (killAt >= 0 || !countFile.isEmpty()) {
        env.insert("LD_PRELOAD", bin("libombx_killshim.so"));
        if (killAt > 0)
            env.insert("OMBX_KILL_AT", QString::number(killAt));
        if (!countFile.isEmpty())
            env.insert("OMBX_OP_COUNT", countFile);
    }
    p.setProcessEnvironment(env);
    p.start(bin("ombx-crashsale"), {dir, mode});
    p.waitForFinished(60000);
    Run r;
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir src(from);
    for (const auto& e : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(e.fileName());
        if (e.isDir())
            copyTree(e.filePath(), target);
        else
            QFile::copy(e.filePath(), target);
    }
}

QString integrity(const QString& file)
{
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "integrity");
        db.setDatabaseName(file);
        if (!db.open())
            return "cannot open";
        registerDateTimeCollation(db);
        QSqlQuery q(db);
        q.exec("PRAGMA integrity_check");
        result = q.next() ? q.value(0).toString() : "no answer";
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase("integrity");
    return result;
}

// The office's database in the program folder `dir`: DB/, or the PostgreSQL
// database its OMBX256.ini names.
std::unique_ptr<Database> openOffice(const QString& dir)
{
    return std::make_unique<Database>(DatabaseSettings::load(dir), QDir(dir).filePath("DB"));
}

// An office with customer 1 on card1 (one purchase, taken by the meter) and a
// blank card2. On either backend (see TestProgramDir).
struct Office {
    TestProgramDir program;
    QString dir() const { return program.path(); }

    Office()
    {
        Database& db = program.db();
        db.exec("insert into Bur (Bur_id, Bur_name) values (1, '城关供电所')");
        db.append("PriceType", {{"Price_type", "居民生活"}, {"Base_P", "0.535"}});
        db.exec("insert into MtrType (Type_id, Mtr_Type, Mtr_spec, Max_qant, Alam_1, Alam_2) values "
                "(1, '单相', '5(20)A', 500, 20, 10)");
        db.append("MtrRating", {{"Type_id", "1"}, {"rating", "5"}});
        // Copies of a PostgreSQL database are made from it with nobody connected.
        program.closeDb();
        VirtualCardReader reader(QDir(dir()).filePath("Reader"));
        reader.setup(2);
        reader.OpenUSB();
    }
    void run(const QString& mode) { ASSERT_FALSE(runCounter(dir(), mode, -1).killed); }
};

// A copy of the office for one run: its folder, and on PostgreSQL a copy of
// its database, named by the copied OMBX256.ini and dropped with the copy.
struct OfficeCopy {
    QTemporaryDir tmp;
    QString dir = tmp.filePath("office");
    QString pgName;

    explicit OfficeCopy(const Office& office)
    {
        copyTree(office.dir(), dir);
        if (!testOnPostgres())
            return;
        pgName = testCluster()->createOfficeDatabase(office.program.settings().name);
        QSettings ini(QDir(dir).filePath("OMBX256.ini"), QSettings::IniFormat);
        ini.setValue("Database/Name", pgName);
        // The copy is the same counter: its open intents follow its reader's folder.
        EXPECT_TRUE(testCluster()->psql(
            pgName, QString("UPDATE CardOp SET Counter = replace(Counter, '%1', '%2')").arg(office.dir(), dir)))
            << testCluster()->error().toStdString();
    }
    ~OfficeCopy()
    {
        if (!pgName.isEmpty())
            testCluster()->dropDatabase(pgName);
    }
};

// Whatever was committed was journalled in the same transaction.
journal::Report verifyJournal(const QString& dir)
{
    if (!testOnPostgres())
        return journal::verify(QDir(dir).filePath("DB"));
    return journal::verify(*openOffice(dir));
}

struct Tally {
    int points = 0, recorded = 0, dropped = 0, kept = 0, unrecorded = 0, halfSales = 0, damaged = 0, journal = 0;
    QString line(const char* what) const
    {
        return QString("%1: %2 kill points; card written and recorded %3, card untouched %4, kept for an "
                       "administrator %5, unrecorded card writes %6, half sales %7, damaged files %8, "
                       "journal disagreements %9")
            .arg(what)
            .arg(points)
            .arg(recorded)
            .arg(dropped)
            .arg(kept)
            .arg(unrecorded)
            .arg(halfSales)
            .arg(damaged)
            .arg(journal);
    }
};

// The kill points to try of a run with `total` operations.
QList<long> killPoints(long total)
{
    QList<long> points;
    if (qEnvironmentVariableIntValue("OMBX_CRASH_ALL") == 1) {
        for (long n = 1; n <= total; ++n)
            points << n;
        return points;
    }
    // On PostgreSQL every point also copies a database: fewer points.
    const long step = std::max(1L, total / (testOnPostgres() ? 16 : 24));
    for (long n = 1; n <= total; n += step)
        points << n;
    if (points.last() != total)
        points << total;
    return points;
}

long countOperations(const Office& office, const QString& mode)
{
    const OfficeCopy copy(office);
    const QString countFile = copy.tmp.filePath("count");
    EXPECT_FALSE(runCounter(copy.dir, mode, 0, countFile).killed);
    // Run to its end, the operation leaves the journal in agreement.
    for (const auto& f : verifyJournal(copy.dir).findings)
        ADD_FAILURE() << mode.toStdString() << ": the journal disagrees: " << qPrintable(f.kind) << " "
                      << qPrintable(f.table) << " " << qPrintable(f.key);
    QFile f(countFile);
    f.open(QIODevice::ReadOnly);
    return f.readAll().trimmed().toLong();
}

// Kills `mode` at each point, resolves, and checks with `agree`, which
// returns whether the card holds the operation and whether the database does.
// `then` are further operations run (to their end) after the resolve, before
// the check: what the operator does next.
template <typename Check>
Tally crashAt(const Office& office, const QString& mode, Check agree, const QStringList& then = {})
{
    Tally t;
    const long total = countOperations(office, mode);
    EXPECT_GT(total, 10);
    for (long n : killPoints(total)) {
        const OfficeCopy copy(office);
        const QString& dir = copy.dir;
        const Run killed = runCounter(dir, mode, n);
        if (!killed.killed)
            continue; // this point lay past the operation's end
        ++t.points;
        // Whatever the kill left (a super-journal of a commit over several
        // table files, a half-made card image) is its owner's only.
        for (const QString& folder : {QDir(dir).filePath("DB"), QDir(dir).filePath("Reader")})
            for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                EXPECT_EQ(fileMode(QDir(folder).filePath(f)) & 077, 0) << "kill point " << n << ": " << f.toStdString();
        const Run resolved = runCounter(dir, "resolve", -1);
        EXPECT_FALSE(resolved.killed) << resolved.out.toStdString();
        for (const QString& next : then) {
            const Run r = runCounter(dir, next, -1);
            EXPECT_FALSE(r.killed) << "kill point " << n << ", then " << next.toStdString() << ": " << r.out.toStdString();
        }
        for (const auto& table : testOnPostgres() ? QList<Table>{} : allTables())
            if (integrity(QDir(dir).filePath("DB/" + table.fileName())) != "ok") {
                ++t.damaged;
                ADD_FAILURE() << "kill point " << n << ": " << table.fileName().toStdString() << " is damaged";
            }
        const journal::Report checked = verifyJournal(dir);
        for (const auto& f : checked.findings) {
            ++t.journal;
            ADD_FAILURE() << "kill point " << n << ": the journal disagrees: " << qPrintable(f.kind) << " "
                          << qPrintable(f.table) << " " << qPrintable(f.key);
        }
        const std::unique_ptr<Database> opened = openOffice(dir);
        Database& db = *opened;
        VirtualCardReader reader(QDir(dir).filePath("Reader"));
        reader.OpenUSB();
        const bool open = db.select("select count(*) from CardOp").integer(0, 0) > 0;
        const auto [onCard, inDatabase, half] = agree(db, reader);
        if (half) {
            ++t.halfSales;
            ADD_FAILURE() << "kill point " << n << ": half an operation in the database";
        }
        if (open) {
            ++t.kept;
            EXPECT_FALSE(inDatabase) << "kill point " << n;
        } else if (onCard && !inDatabase) {
            ++t.unrecorded;
            ADD_FAILURE() << "kill point " << n << ": the card holds the operation, the database does not";
        } else if (!onCard && inDatabase) {
            ADD_FAILURE() << "kill point " << n << ": the database holds an operation the card does not";
        } else {
            ++(onCard ? t.recorded : t.dropped);
        }
    }
    return t;
}

struct Ran {
    int code = -1;
    QString out;
};

// Runs one of the test programs with the folder `full` on a disk that is full
// or failing as `fail` says (see fulldiskshim.c); an empty `full` runs it on a
// sound disk.
Ran runOnFailingDisk(const QString& program, const QStringList& args, const QString& full,
                     const QString& fail = "write", int room = 0)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!full.isEmpty()) {
        env.insert("LD_PRELOAD", bin("libombx_fulldiskshim.so"));
        env.insert("OMBX_FULL_DIR", QFileInfo(full).canonicalFilePath());
        env.insert("OMBX_FULL_FAIL", fail);
        env.insert("OMBX_FULL_ROOM", QString::number(room));
    }
    p.setProcessEnvironment(env);
    p.start(bin(program), args);
    p.waitForFinished(60000);
    Ran r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

// Whether customer 1's second sale of 100 kWh (after one taken by the
// meter) is on the card and in the database, and whether the database holds
// half of it.
std::tuple<bool, bool, bool> secondSaleOfCustomer1(Database& db, VirtualCardReader& reader)
{
    const Rows u = db.select("select Card_T, Buy_T from Usr where Usr_id=1");
    const qint64 rows = db.select("select count(*) from UsrBuy where Usr_id=1").integer(0, 0);
    const bool onCard = cardop::shows(cardop::purchase({}, 100, 1, 1), cardop::readCard(reader), cardop::Compare::Resolve);
    const bool inDatabase = u.integer(0, 0) == 2 && u.integer(0, 1) == 2 && rows == 2;
    const bool untouched = u.integer(0, 0) == 1 && u.integer(0, 1) == 1 && rows == 1;
    return std::tuple{onCard, inDatabase, !inDatabase && !untouched};
}

} // namespace

// A file is replaced whole or not at all, wherever its writing fails: the old
// content stays byte for byte, no temporary file is left, and the reason is
// told. Only a folder that cannot be synced after the rename leaves the new
// content in place, and says so all the same.
TEST(FullDisk, AReplacedFileStaysWholeWhereverItsWritingFails)
{
    const struct {
        const char* fail;
        int room;
        const char* reason;
        bool replaced;
    } cases[] = {
        {"write", 0, "No space left on device", false},
        {"write", 20, "No space left on device", false}, // the first 20 bytes still fit
        {"lost", 0, "the disk holds 0 of 45 bytes", false},
        {"sync", 0, "Input/output error", false},
        {"rename", 0, "No space left on device", false},
        {"dirsync", 0, "Input/output error", true},
        {"nothing", 0, "", true},
    };
    const QByteArray old = "the card image as it was\n";
    const QString next = "the new card image, longer than the room left";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fail) + " " + std::to_string(c.room));
        QTemporaryDir tmp;
        const QString file = tmp.filePath("card1.card");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        const Ran r = runOnFailingDisk("ombx-fulldisk", {"replace", file, next}, tmp.path(), c.fail, c.room);
        EXPECT_EQ(r.code, *c.reason ? 1 : 0) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(c.reason)) << r.out.toStdString();
        EXPECT_EQ(contents(file), c.replaced ? next.toUtf8() : old);
        EXPECT_EQ(entries(tmp.path()), QStringList{"card1.card"});
        if (c.replaced) {
            EXPECT_EQ(fileMode(file), 0600);
        }
    }
}

// A sale whose card image cannot be written (the reader's disk is full) fails,
// leaves the card byte for byte as it was and records nothing; once there is
// room again the same sale goes through.
TEST(FullDisk, ASaleOntoACardOnAFullDiskFailsAndCardAndDatabaseAgree)
{
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.run("open"));
    ASSERT_NO_FATAL_FAILURE(office.run("sale"));
    const QString readerDir = QDir(office.dir()).filePath("Reader");
    {
        VirtualCardReader reader(readerDir);
        ASSERT_TRUE(Meter(reader).insertCard("card1").tookPurchase);
    }
    const QString card = QDir(readerDir).filePath("card1.card");
    const QByteArray before = contents(card);
    const QStringList files = entries(readerDir);
    const auto recorded = [&] {
        const std::unique_ptr<Database> opened = openOffice(office.dir());
        Database& db = *opened;
        return std::tuple{db.select("select Buy_T from Usr where Usr_id=1").integer(0, 0),
                          db.select("select count(*) from UsrBuy where Usr_id=1").integer(0, 0),
                          db.select("select count(*) from CardOp").integer(0, 0)};
    };

    const Ran r = runOnFailingDisk("ombx-crashsale", {office.dir(), "sale"}, readerDir);
    EXPECT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith(QString("outcome %1 ").arg(int(cardop::Outcome::CardUnchanged)))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("No space left on device")) << r.out.toStdString();
    EXPECT_EQ(contents(card), before);
    EXPECT_EQ(entries(readerDir), files);
    EXPECT_EQ(recorded(), std::tuple(qint64(1), qint64(1), qint64(0)));

    const Ran again = runOnFailingDisk("ombx-crashsale", {office.dir(), "sale"}, {});
    EXPECT_TRUE(again.out.startsWith(QString("outcome %1 ").arg(int(cardop::Outcome::Done)))) << again.out.toStdString();
    EXPECT_EQ(recorded(), std::tuple(qint64(2), qint64(2), qint64(0)));
}

// The other files the program replaces keep their old content on a full disk,
// and the operator is told why the new one was not written.
TEST(FullDisk, AnExportATemplateAndTheSettingsOnAFullDiskFailAndKeepTheOldFile)
{
    const struct {
        const char* mode;
        const char* file;
        const char* told;
    } cases[] = {
        {"export", "out.xls", "无法写入文件"},
        {"template", "收款凭据.rtpl", "模板保存失败"},
        {"settings", "OMBX256.ini", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QString::fromUtf8(c.file));
        const QString target = QString(c.mode) == "settings" ? tmp.path() : file;
        const Ran first = runOnFailingDisk("ombx-fulldisk", {c.mode, target, "on"}, {});
        ASSERT_EQ(first.code, 0) << first.out.toStdString();
        const QByteArray before = contents(file);
        ASSERT_FALSE(before.isEmpty());

        const Ran full = runOnFailingDisk("ombx-fulldisk", {c.mode, target, "off"}, tmp.path());
        EXPECT_EQ(full.code, 1) << full.out.toStdString();
        EXPECT_TRUE(full.out.contains(QString::fromUtf8(c.told)) && full.out.contains("No space left on device"))
            << full.out.toStdString();
        EXPECT_EQ(contents(file), before);
        EXPECT_EQ(entries(tmp.path()), QStringList{QString::fromUtf8(c.file)});
    }
}

// A backup onto a disk that is full, loses what is written or cannot sync is
// refused with the reason, and leaves no folder behind; only a sound disk
// gets the dated folder.
TEST(FullDisk, ABackupOntoAFullOrFailingDiskIsRefusedAndLeavesNothing)
{
    OMBX_SQLITE_ONLY("the backup of table files (pg_dump's is tested on its own)");
    QTemporaryDir program;
    installDatabase(QDir(program.path()).filePath("DB"));
    {
        Database db(QDir(program.path()).filePath("DB"));
        db.exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                "insert into UsrBuy (Usr_id, Buy_T, Memo) select i, 1, hex(randomblob(100)) from n");
    }
    const struct {
        const char* fail;
        int room;
        const char* reason;
    } cases[] = {
        {"write", 0, "No space left on device"},
        {"write", 300000, "No space left on device"}, // the first files still fit
        {"lost", 0, "副本与原文件不一致"},
        {"sync", 0, "Input/output error"},
        {"nothing", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fail) + " " + std::to_string(c.room));
        QTemporaryDir chosen;
        const Ran r = runOnFailingDisk("ombx-fulldisk", {"backup", chosen.path(), program.path()}, chosen.path(),
                                       c.fail, c.room);
        EXPECT_EQ(r.code, *c.reason ? 1 : 0) << r.out.toStdString();
        if (*c.reason) {
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.reason)) && r.out.contains("数据备份不成功！"))
                << r.out.toStdString();
            EXPECT_EQ(entries(chosen.path()), QStringList{});
        } else {
            EXPECT_EQ(entries(chosen.path()), QStringList{"2024-03-01"});
        }
    }
}

TEST(CrashHarness, ASaleKilledAtAnyFileOperation)
{
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.run("open"));
    ASSERT_NO_FATAL_FAILURE(office.run("sale"));
    {
        VirtualCardReader reader(QDir(office.dir()).filePath("Reader"));
        ASSERT_TRUE(Meter(reader).insertCard("card1").tookPurchase);
    }
    const Tally t = crashAt(office, "sale", secondSaleOfCustomer1);
    std::printf("%s\n", qPrintable(t.line("sale")));
    EXPECT_GT(t.points, 10);
    EXPECT_GT(t.recorded, 0);
    EXPECT_GT(t.dropped, 0);
    EXPECT_EQ(t.unrecorded, 0);
}

TEST(CrashHarness, AnAccountOpeningKilledAtAnyFileOperation)
{
    Office office;
    const Tally t = crashAt(office, "open", [](Database& db, VirtualCardReader& reader) {
        const qint64 rows = db.select("select count(*) from Usr").integer(0, 0);
        cardop::Shows opened;
        opened.type = 1;
        opened.system = 2;
        opened.user = 1;
        opened.bureau = 1;
        const bool onCard = cardop::shows(opened, cardop::readCard(reader), cardop::Compare::Resolve);
        return std::tuple{onCard, rows == 1, rows > 1};
    });
    std::printf("%s\n", qPrintable(t.line("account opening")));
    EXPECT_GT(t.points, 10);
    EXPECT_GT(t.recorded, 0);
    EXPECT_EQ(t.unrecorded, 0);
}

// A lost card reissued onto a blank card: the new card carries the account and
// the last purchase (still valid) exactly when the reissue rows are recorded.
TEST(CrashHarness, AReissueKilledAtAnyFileOperation)
{
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.run("open"));
    ASSERT_NO_FATAL_FAILURE(office.run("sale"));
    ASSERT_TRUE(VirtualCardReader(QDir(office.dir()).filePath("Reader")).insert("card2"));
    const Tally t = crashAt(office, "reissue", [](Database& db, VirtualCardReader& reader) {
        const qint64 rows = db.select("select count(*) from AddCard").integer(0, 0);
        const qint64 buys = db.select("select count(*) from UsrBuy where Usr_id=1").integer(0, 0);
        cardop::Shows reissued = cardop::purchase({}, 100, 0, 1);
        reissued.type = 1;
        reissued.system = 2;
        reissued.user = 1;
        reissued.bureau = 1;
        reissued.flag = 0;
        const cardop::Shows now = cardop::readCard(reader);
        const bool onCard = cardop::shows(reissued, now, cardop::Compare::Verify) && now.flag == 0;
        const bool inDatabase = rows == 1 && buys == 2;
        return std::tuple{onCard, inDatabase, rows != (buys - 1)};
    });
    std::printf("%s\n", qPrintable(t.line("reissue")));
    EXPECT_GT(t.points, 10);
    EXPECT_GT(t.recorded, 0);
    EXPECT_EQ(t.unrecorded, 0);
}

// The corrections of the purchase still on the card, after an opening and a
// sale of 100 kWh: the card holds each correction exactly when it is recorded.
TEST(CrashHarness, ACorrectionKilledAtAnyFileOperation)
{
    using Agree = std::function<std::tuple<bool, bool, bool>(Database&, VirtualCardReader&)>;
    const auto cardHolds = [](VirtualCardReader& reader, qint64 kwh) {
        return cardop::shows(cardop::purchase({}, kwh, 0, 1), cardop::readCard(reader), cardop::Compare::Resolve);
    };
    const struct {
        const char* mode;
        const char* label;
        Agree agree;
        // Some kill point lies after the commit point. Even the rewrite to
        // the same quantity, whose one commit writes UsrBuy only, commits over
        // two files (its journal entry goes to Usr.db), and a kill while the
        // files' own journals are removed finds it recorded.
        bool killedAfterCommit = true;
    } cases[] = {
        // Rewritten from 100 to 80 kWh under its index.
        {"rewrite", "rewrite",
         [&](Database& db, VirtualCardReader& reader) {
             const Rows b = db.select("select Buy_q, PMoney from UsrBuy where Usr_id=1");
             const bool inDatabase = b.count() == 1 && b.integer(0, 0) == 80;
             const bool untouched = b.count() == 1 && b.integer(0, 0) == 100;
             return std::tuple{cardHolds(reader, 80), inDatabase, !inDatabase && !untouched};
         }},
        // The meter changed: the card gets the new purchase (50 kWh and the
        // 100 the old meter had not taken) exactly when the customer is on
        // the new meter.
        {"change", "meter change",
         [&](Database& db, VirtualCardReader& reader) {
             const Rows u = db.select("select MtrNo, Buy_T, Card_T from Usr where Usr_id=1");
             const qint64 buys = db.select("select count(*) from UsrBuy where Usr_id=1").integer(0, 0);
             const bool inDatabase = u.text(0, 0) == "M2" && u.integer(0, 1) == 2 && u.integer(0, 2) == 1 && buys == 2;
             const bool untouched = u.text(0, 0) != "M2" && u.integer(0, 1) == 1 && buys == 1;
             return std::tuple{cardHolds(reader, 150), inDatabase, !inDatabase && !untouched};
         }},
        // Rewritten to the 100 kWh the card holds: no card write, so the
        // card agrees with whatever was recorded, and no intent stays open.
        {"rewrite100", "rewrite to the same quantity",
         [&](Database& db, VirtualCardReader& reader) {
             const Rows b = db.select("select Buy_q, Memo from UsrBuy where Usr_id=1");
             const bool inDatabase = b.count() == 1 && b.text(0, 1).startsWith("改写电量");
             EXPECT_EQ(db.select("select count(*) from CardOp").integer(0, 0), 0);
             return std::tuple{inDatabase, inDatabase, b.count() != 1 || b.integer(0, 0) != 100 || !cardHolds(reader, 100)};
         }},
        // Set from 100 to 60 kWh: the refund of -40 recorded once.
        {"refund", "refund",
         [&](Database& db, VirtualCardReader& reader) {
             const Rows w = db.select("select ENum from WasteNum");
             const bool inDatabase = w.count() == 1 && w.integer(0, 0) == -40;
             return std::tuple{cardHolds(reader, 60), inDatabase, w.count() > 1 || (w.count() == 1 && !inDatabase)};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Office office;
        ASSERT_NO_FATAL_FAILURE(office.run("open"));
        ASSERT_NO_FATAL_FAILURE(office.run("sale"));
        const Tally t = crashAt(office, c.mode, c.agree);
        std::printf("%s\n", qPrintable(t.line(c.label)));
        EXPECT_GT(t.points, 10);
        EXPECT_EQ(t.recorded > 0, c.killedAfterCommit);
        EXPECT_EQ(t.unrecorded, 0);
    }
}

// A test card records no rows; its note of the card being written must
// outlive every half-written card. The card "holds the operation" when
// anything was written to it, and the finished card is its own record, so a
// half-written card without its note counts as an unrecorded card write.
TEST(CrashHarness, ATestCardKilledAtAnyFileOperation)
{
    Office office;
    const QByteArray blank = CardImage::blank().encode();
    const Tally t = crashAt(office, "testcard", [&](Database&, VirtualCardReader& reader) {
        const std::optional<CardImage> c = reader.readCard(reader.cardOnReader());
        const bool made = c && c->kind == CardImage::Test && c->bureau == 1 && c->warn1 == 15 && c->warn2 == 255 &&
                          c->kwh == 9999 && c->validFlag == 0;
        return std::tuple{!c || c->encode() != blank, made, false};
    });
    std::printf("%s\n", qPrintable(t.line("test card")));
    EXPECT_GT(t.points, 10);
    EXPECT_GT(t.recorded, 0);
    EXPECT_GT(t.dropped, 0);
    EXPECT_EQ(t.unrecorded, 0);
}

// A sale onto a purchase table whose last pages are damaged is refused before
// the card is touched, and the start that follows settles nothing and never
// aborts, also when the file holding the intents is gone to nothing.
TEST(CrashHarness, ADamagedTableStopsTheSaleAndNeverTheStart)
{
    OMBX_SQLITE_ONLY("a damaged table file");
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.run("open"));
    const QString buys = QDir(office.dir()).filePath("DB/UsrBuy.db");
    {
        QFile f(buys);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() - 4096);
        f.write(QByteArray(4096, '\x5a'));
    }
    EXPECT_FALSE(runCounter(office.dir(), "sale", -1).killed);
    {
        Database db(QDir(office.dir()).filePath("DB"));
        VirtualCardReader reader(QDir(office.dir()).filePath("Reader"));
        reader.OpenUSB();
        EXPECT_EQ(reader.GetKWH(), 0);
        EXPECT_EQ(db.select("select count(*) from CardOp").integer(0, 0), 0);
    }
    QFile::resize(QDir(office.dir()).filePath("DB/Usr.db"), 0);
    const auto start = runCounter(office.dir(), "resolve", -1);
    EXPECT_FALSE(start.killed);
    EXPECT_TRUE(start.out.contains("未完成的写卡操作现在不能处理")) << start.out.toStdString();
}

// A reissue whose marking of the card failed leaves the account on the card
// and no purchase: clearing that card, killed anywhere, never locks the
// customer out: the operator clears again and the reissue goes through.
TEST(CrashHarness, ClearingAHalfReissuedCardKilledAtAnyFileOperation)
{
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.run("open"));
    ASSERT_NO_FATAL_FAILURE(office.run("sale"));
    {
        VirtualCardReader reader(QDir(office.dir()).filePath("Reader"));
        ASSERT_TRUE(reader.insert("card2"));
        reader.failNext("M_SetType");
    }
    ASSERT_NO_FATAL_FAILURE(office.run("reissue"));
    ASSERT_EQ(openOffice(office.dir())->select("select count(*) from CardOp").integer(0, 0), 1);
    const Tally t = crashAt(
        office, "clear",
        [](Database& db, VirtualCardReader& reader) {
            const qint64 rows = db.select("select count(*) from AddCard").integer(0, 0);
            cardop::Shows reissued = cardop::purchase({}, 100, 0, 1);
            reissued.type = 1;
            reissued.system = 2;
            reissued.user = 1;
            const bool onCard = cardop::shows(reissued, cardop::readCard(reader), cardop::Compare::Resolve);
            return std::tuple{onCard, rows == 1, rows > 1};
        },
        {"clear", "reissue"});
    std::printf("%s\n", qPrintable(t.line("clearing a half-reissued card")));
    EXPECT_GT(t.points, 5);
    EXPECT_EQ(t.recorded, t.points);
}

// A restore over a database with a sale open on the card (written, not yet
// recorded), killed anywhere: the sale is never lost, it is recorded in
// whichever database the start finds.
TEST(CrashHarness, ARestoreKilledAtAnyFileOperationKeepsTheOpenSale)
{
    OMBX_SQLITE_ONLY("the restore of table files (pg_restore is tested on its own)");
    Office office;
    ASSERT_NO_FATAL_FAILURE(office.run("open"));
    ASSERT_NO_FATAL_FAILURE(office.run("sale"));
    {
        VirtualCardReader reader(QDir(office.dir()).filePath("Reader"));
        ASSERT_TRUE(Meter(reader).insertCard("card1").tookPurchase);
    }
    // The backup: the office after its first sale.
    copyTree(QDir(office.dir()).filePath("DB"), QDir(office.dir()).filePath("Backup"));
    // The second sale reaches the card but not the books.
    const auto trigger = [&](const char* sql) {
        Database db(QDir(office.dir()).filePath("DB"));
        db.exec(sql);
    };
    trigger("CREATE TRIGGER usr.broken BEFORE DELETE ON CardOp BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
    ASSERT_NO_FATAL_FAILURE(office.run("sale"));
    trigger("DROP TRIGGER usr.broken");
    {
        Database db(QDir(office.dir()).filePath("DB"));
        ASSERT_EQ(db.select("select count(*) from CardOp").integer(0, 0), 1);
    }
    const Tally t = crashAt(office, "restore", secondSaleOfCustomer1);
    std::printf("%s\n", qPrintable(t.line("restore")));
    EXPECT_GT(t.points, 10);
    EXPECT_EQ(t.recorded, t.points);
}
