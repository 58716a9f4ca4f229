#include "database.h"
#include "dates.h"
#include "rowjournal.h"
#include "schema.h"
#include "trialoffice.h"
#include "upgrade.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace ombx;

namespace {

QString bin(const QString& name) { return QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath(name); }

int run(const QString& program, const QStringList& args, QString* out = nullptr, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& f : QDir(from).entryList(QDir::Files))
        QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f));
}

// Runs SQL on a table file with the sqlite3 shell, as someone at the counter
// machine could.
void shell(const QString& dir, const QString& table, const QString& sql)
{
    const QString sqlite3 = QStandardPaths::findExecutable("sqlite3");
    ASSERT_FALSE(sqlite3.isEmpty()) << "the sqlite3 shell is not installed";
    QString out;
    const QByteArray script = ".load " + bin("libombx_datetime").toUtf8() + "\n" + sql.toUtf8() + ";\n";
    ASSERT_EQ(run(sqlite3, {QDir(dir).filePath(findTable(table)->fileName())}, &out, script), 0) << out.toStdString();
    ASSERT_TRUE(out.trimmed().isEmpty()) << out.toStdString();
}

QString describe(const journal::Report& r)
{
    QString s;
    for (const auto& f : r.findings)
        s += QString("%1 | %2 | %3 | %4 | %5\n").arg(f.kind, f.table, f.key, f.journal, f.now);
    return s;
}

// A trial office with two rows in every journalled table, all written through
// the program's own store.
struct JournalOffice {
    QTemporaryDir tmp;
    QString dir() const { return tmp.filePath("DB"); }
    JournalOffice()
    {
        installTrialOffice(dir());
        Database db(dir());
        const journal::Event event(db, "测试", "admin");
        for (const char* n : {"1", "2"}) {
            db.append("Usr", {{"Usr_id", n}, {"Usr_Name", "张三"}, {"Remain", "1.5"}, {"Dat", "2026-01-02 08:00:00"}});
            db.append("UsrBuy", {{"Usr_id", n}, {"Buy_q", "100"}, {"Buy_T", "1"}, {"Pay", "53.5"},
                                 {"Dat_Buy", "2026-01-02 08:00:00"}});
            db.append("Fee", {{"Usr_id", n}, {"Fee_name", "开户费"}, {"fee", "10"}, {"Dat", "2026-01-02 08:00:00"}});
            db.append("AddCard", {{"Usr_id", n}, {"Add_Quant", "5"}, {"Dat", "2026-01-02 08:00:00"}});
            db.append("WasteNum", {{"UsrId", n}, {"ENum", "7"}, {"Dat", "2026-01-02 08:00:00"}});
            db.append("DelUsr", {{"Usr_id", n}, {"Buy_Qant", "300"}, {"E_Date", "2026-01-02 08:00:00"}});
            db.append("MoveUsr", {{"Usr_Id", n}, {"Usr_Name", "李四"}, {"Move_Date", "2026-01-02 08:00:00"}});
            db.append("FeeType", {{"Price_id", n}, {"NewUser", "10"}});
            db.append("Village", {{"Village", QString("小区") + n}});
        }
    }
    // A copy of the database folder to tamper with.
    QString copy(const QString& name)
    {
        const QString to = tmp.filePath(name);
        copyFolder(dir(), to);
        return to;
    }
};

} // namespace

// Every journalled table: a row deleted, a row changed and a row added with
// the sqlite3 shell are each reported once, naming the table and the row, the
// journal's entry and what the table holds now. The untouched office is clean.
TEST(Journal, EveryTableEditedBehindTheProgramsBackIsReportedPrecisely)
{
    JournalOffice office;
    {
        const auto clean = journal::verify(office.dir());
        EXPECT_TRUE(clean.findings.isEmpty()) << describe(clean).toStdString();
        EXPECT_GT(clean.entries, 20);
    }
    // A column of each table to change.
    const QHash<QString, QString> changed = {
        {"Usr", "Remain"},     {"UsrBuy", "Pay"},       {"Fee", "fee"},       {"AddCard", "Add_Quant"},
        {"WasteNum", "ENum"},  {"DelUsr", "Buy_Qant"},  {"MoveUsr", "Usr_Name"}, {"adm", "Class"},
        {"PriceType", "Base_P"}, {"MtrType", "Max_qant"}, {"MtrRating", "X"}, {"FeeType", "NewUser"},
        {"Village", "Village"}, {"Bur", "Bur_name"},
    };
    ASSERT_EQ(changed.size(), journal::coveredTables().size());
    int n = 0;
    for (const QString& table : journal::coveredTables()) {
        const struct {
            const char* kind;
            QString sql;
        } edits[] = {
            {"行被删除", QString("DELETE FROM %1 WHERE rowid=1").arg(table)},
            {"行被改动", QString("UPDATE %1 SET %2=12345 WHERE rowid=1").arg(table, changed.value(table))},
            {"多出的行", QString("INSERT INTO %1 DEFAULT VALUES").arg(table)},
        };
        for (const auto& e : edits) {
            SCOPED_TRACE((table + ": " + e.sql).toStdString());
            const QString dir = office.copy(QString("copy%1").arg(++n));
            qint64 row = 1;
            if (e.sql.startsWith("INSERT")) {
                Database db(dir);
                row = db.select(QString("select max(rowid) from %1").arg(table)).integer(0, 0) + 1;
            }
            ASSERT_NO_FATAL_FAILURE(shell(dir, table, e.sql));
            const auto r = journal::verify(dir);
            ASSERT_EQ(r.findings.size(), 1) << describe(r).toStdString();
            const journal::Finding& f = r.findings.first();
            EXPECT_EQ(f.kind, QString(e.kind));
            EXPECT_EQ(f.table, table);
            EXPECT_TRUE(f.key.startsWith(QString("rowid %1").arg(row))) << f.key.toStdString();
            if (e.sql.startsWith("INSERT")) {
                EXPECT_EQ(f.journal, QString("没有这一行的记录"));
            } else {
                EXPECT_TRUE(f.journal.contains("第 ")) << f.journal.toStdString();
            }
            if (e.sql.startsWith("UPDATE")) {
                EXPECT_TRUE(f.now.contains(changed.value(table) + "=12345")) << f.now.toStdString();
            }
        }
    }
}

// The journal itself edited: an entry removed from the middle, an entry's
// text changed, and the last entries cut off together with the row they
// wrote (which only a head given out earlier can show).
TEST(Journal, EditsOfTheJournalItselfBreakTheChain)
{
    JournalOffice office;
    const journal::Head head = journal::headOf(office.dir());
    ASSERT_TRUE(head.isValid());

    const QString gap = office.copy("gap");
    ASSERT_NO_FATAL_FAILURE(shell(gap, "Usr", "DELETE FROM Journal WHERE Seq=5"));
    auto r = journal::verify(gap);
    ASSERT_FALSE(r.findings.isEmpty());
    EXPECT_EQ(r.findings.first().kind, QString("日志缺少记录")) << describe(r).toStdString();
    EXPECT_EQ(r.findings.first().key, QString("第 6 条"));

    const QString edited = office.copy("edited");
    ASSERT_NO_FATAL_FAILURE(shell(edited, "Usr", "UPDATE Journal SET Optr='别人' WHERE Seq=5"));
    r = journal::verify(edited);
    ASSERT_EQ(r.findings.size(), 1) << describe(r).toStdString();
    EXPECT_EQ(r.findings.first().kind, QString("日志记录被改动"));
    EXPECT_EQ(r.findings.first().key, QString("第 5 条"));

    // The last entry wrote the second village: both go.
    const QString cut = office.copy("cut");
    ASSERT_NO_FATAL_FAILURE(shell(cut, "Usr", QString("DELETE FROM Journal WHERE Seq=%1").arg(head.seq)));
    ASSERT_NO_FATAL_FAILURE(shell(cut, "Village", "DELETE FROM Village WHERE rowid=2"));
    EXPECT_TRUE(journal::verify(cut).findings.isEmpty());
    r = journal::verify(cut, {head});
    ASSERT_EQ(r.findings.size(), 1) << describe(r).toStdString();
    EXPECT_EQ(r.findings.first().kind, QString("日志被截短"));

    // The tool: exit status, the findings as lines, the head for export.
    QString out;
    EXPECT_EQ(run(bin("ombx-verify"), {office.dir()}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("没有发现不符")) << out.toStdString();
    EXPECT_EQ(run(bin("ombx-verify"), {"--head", office.dir()}, &out), 0) << out.toStdString();
    EXPECT_EQ(out.trimmed(), dateText(QDate::currentDate()) + " " + head.text());
    QFile anchors(office.tmp.filePath("heads.txt"));
    ASSERT_TRUE(anchors.open(QIODevice::WriteOnly));
    anchors.write(out.toUtf8());
    anchors.close();
    EXPECT_EQ(run(bin("ombx-verify"), {"--against", anchors.fileName(), cut}, &out), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("日志被截短\tJournal\t第 " + QString::number(head.seq) + " 条")) << out.toStdString();
    EXPECT_EQ(run(bin("ombx-verify"), {QDir(office.tmp.path()).filePath("none")}, &out), 2) << out.toStdString();
}

// The check at start: the day's entries against their rows, the day's rows
// of the dated tables against the journal (a refund slipped in with today's
// date), and a remembered head that the journal lost.
TEST(Journal, TheDaysCheckFindsTheDaysEditsAndALostHead)
{
    JournalOffice office;
    const QString today = nowText();
    {
        Database db(office.dir());
        const journal::Event event(db, "买电", "op1");
        db.append("UsrBuy", {{"Usr_id", "1"}, {"Buy_q", "50"}, {"Buy_T", "2"}, {"Dat_Buy", today}});
    }
    const journal::Head head = journal::headOf(office.dir());
    auto r = journal::checkDay(office.dir(), QDate::currentDate(), head);
    EXPECT_TRUE(r.findings.isEmpty()) << describe(r).toStdString();
    EXPECT_GT(r.entries, 0);

    ASSERT_NO_FATAL_FAILURE(shell(office.dir(), "UsrBuy", "UPDATE UsrBuy SET Buy_q=500 WHERE rowid=3"));
    ASSERT_NO_FATAL_FAILURE(shell(office.dir(), "UsrBuy",
                                  QString("INSERT INTO UsrBuy (Usr_id, Buy_q, Dat_Buy) VALUES (2, -80, '%1')").arg(today)));
    ASSERT_NO_FATAL_FAILURE(shell(office.dir(), "Fee", "UPDATE Fee SET fee=0 WHERE rowid=1"));
    r = journal::checkDay(office.dir(), QDate::currentDate(), head);
    ASSERT_EQ(r.findings.size(), 3) << describe(r).toStdString();
    EXPECT_EQ(r.findings[0].kind + r.findings[0].table + r.findings[0].key.left(7), QString("行被改动UsrBuyrowid 3"));
    EXPECT_EQ(r.findings[1].kind + r.findings[1].table + r.findings[1].key.left(7), QString("多出的行UsrBuyrowid 4"));
    EXPECT_EQ(r.findings[2].kind + r.findings[2].table + r.findings[2].key.left(7), QString("行被改动Feerowid 1"));
    EXPECT_EQ(journal::verify(office.dir()).findings.size(), 3);

    ASSERT_NO_FATAL_FAILURE(shell(office.dir(), "Usr", QString("DELETE FROM Journal WHERE Seq=%1").arg(head.seq)));
    r = journal::checkDay(office.dir(), QDate::currentDate(), head);
    ASSERT_FALSE(r.findings.isEmpty());
    EXPECT_EQ(r.findings.first().kind, QString("日志被截短")) << describe(r).toStdString();
}

// An office from before the journal gets it from the upgrade: an entry for
// every row it has, then the journal follows every write.
TEST(Journal, TheUpgradeStartsTheJournalWithEveryRow)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("DB");
    installTrialOffice(dir);
    {
        Database db(dir);
        db.exec("DROP TABLE usr.Journal");
        db.exec("PRAGMA main.user_version = 3");
    }
    {
        Database db(dir);
        db.exec("insert into Usr (Usr_id, Usr_Name) values (7, '老用户')");
        db.exec("insert into UsrBuy (Usr_id, Buy_q) values (7, 30)");
        QStringList told;
        upgrade::run(db, [&](const QString& what, qint64, qint64) { told << what; });
        EXPECT_FALSE(told.isEmpty());
        const qint64 rows = db.select("select count(*) from Journal where Op='B'").integer(0, 0);
        EXPECT_EQ(rows, 12); // 2 adm, Bur, 2 PriceType, 2 MtrType, 3 MtrRating, Usr, UsrBuy
        db.exec("update UsrBuy set Buy_q=40 where Usr_id=7");
        EXPECT_EQ(upgrade::run(db), QStringList());
    }
    const auto r = journal::verify(dir);
    EXPECT_TRUE(r.findings.isEmpty()) << describe(r).toStdString();
    EXPECT_EQ(r.entries, 13);
}
