#include "accounts.h"
#include "appcontext.h"
#include "backup.h"
#include "database.h"
#include "feeschedule.h"
#include "loginaccounts.h"
#include "prompter.h"
#include "query.h"
#include "descriptions.h"
#include "ratings.h"
#include "rowjournal.h"
#include "servicefees.h"
#include "specialcards.h"
#include "tableeditor.h"
#include "testsupport.h"
#include "verifywindow.h"
#include "keyboardcheck.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QSqlTableModel>
#include <QTableWidget>
#include <QTemporaryDir>

#include <functional>

using namespace ombx;

namespace {

QString describe(const journal::Report& r)
{
    QString s;
    for (const auto& f : r.findings)
        s += QString("%1 | %2 | %3 | %4 | %5\n").arg(f.kind, f.table, f.key, f.journal, f.now);
    return s;
}

} // namespace

// Each event that writes money or account rows outside a card operation
// (those are walked by the crash harness) journals what it wrote: the office
// verifies clean after each, and the journal grew by the event.
TEST(JournalEvents, AnUntouchedOfficeVerifiesCleanAfterEveryKindOfEvent)
{
    TestProgramDir program;
    Database& db = program.db();
    RecordingPrompter prompter;
    AppContext ctx;
    ctx.programDir = program.path();
    ctx.db = &db;
    ctx.prompter = &prompter;
    ctx.account = "admin";
    db.journal().setAccount("admin");
    const QDateTime now = QDateTime::currentDateTime();
    QTemporaryDir backups;
    QString backupFolder;

    const struct {
        const char* event;
        std::function<void()> run;
    } events[] = {
        {"设置电价", [&] {
             TFmPriceType w(ctx);
             w.insertRow();
             auto* m = w.model();
             m->setData(m->index(0, w.columnOf("Price_type")), "居民生活", Qt::EditRole);
             m->setData(m->index(0, w.columnOf("Base_P")), "0.5", Qt::EditRole);
             ASSERT_TRUE(w.store()) << (prompter.entries.isEmpty() ? std::string() : prompter.entries.last().text.toStdString());
         }},
        {"开户", [&] {
             db.append("Usr", {{"Usr_id", "1"}, {"Usr_Name", "张三"}, {"Price_id", "1"}, {"Mtr_id", "1"},
                               {"Dat", "2026-01-02 08:00:00"}});
         }},
        {"修改用户信息", [&] {
             accounts::Changes c;
             c.number = "1";
             c.name = "张三丰";
             c.priceTypeKey = "1";
             c.meterTypeKey = "1";
             EXPECT_EQ(accounts::modify(db, c), QString("用户信息更新成功！"));
         }},
        {"收费", [&] { fees::store(db, {"1", "张三丰", "居民生活", "开户费", "10", ""}); }},
        {"过户", [&] {
             ASSERT_TRUE(accounts::transfer(db, *accounts::findHolder(db, "1"), {"李四", "123", "", "", ""}, "admin", now));
         }},
        {"销户", [&] { ASSERT_TRUE(accounts::close(db, *accounts::findAccount(db, "1"), "搬走", "admin", now)); }},
        {"其他收费标准", [&] { syncFeeSchedule(db); }},
        {"设置容量", [&] {
             db.exec("insert into MtrType (Type_id, Mtr_Type) values (1, '单相')");
             EXPECT_EQ(ratings::add(db, {"1", "5", "1600", "220", ""}), QString());
             ratings::remove(db, "1");
         }},
        {"局号局名", [&] { EXPECT_EQ(specialcards::setBureau(db, "8", "城关供电所"), QString()); }},
        {"操作员账户", [&] {
             loginaccounts::add(db, "op2", "pw", "王五", 1, "");
             EXPECT_EQ(loginaccounts::setPassword(db, "op2", "pw2", 1), 1);
             EXPECT_EQ(loginaccounts::removeOperator(db, "op2"), 1);
         }},
        {"备份数据", [&] {
             const auto r = backup::backUp(program.path(), backups.path(), QDate::currentDate());
             ASSERT_TRUE(r.ok) << r.message.toStdString();
             backupFolder = r.folder;
             db.exec("delete from Bur"); // a change the restore takes back
         }},
        {"恢复数据", [&] {
             const auto r = backup::restore(db, program.path(), backupFolder);
             ASSERT_TRUE(r.ok) << r.message.toStdString();
         }},
    };
    qint64 entries = 0;
    for (const auto& e : events) {
        SCOPED_TRACE(e.event);
        ASSERT_NO_FATAL_FAILURE(e.run());
        const journal::Report r = journal::verify(db);
        EXPECT_TRUE(r.findings.isEmpty()) << describe(r).toStdString();
        // A restore takes the journal back to the backup's, plus its own entry.
        if (QString(e.event) != "恢复数据") {
            EXPECT_GT(r.entries, entries);
        }
        entries = r.entries;
    }
    // The restore is an entry of its own, after the backup's last.
    const Rows last = db.select("select Event, Optr, Op from Journal order by Seq desc limit 1");
    EXPECT_EQ(last.text(0, 0) + last.text(0, 1) + last.text(0, 2), QString("恢复数据adminE"));

    // The day report shows the day's head, which the tool exports too.
    {
        const queries::QueryDescription d = queries::dayReport();
        queries::Criteria c(d);
        c["day"].from = QDate::currentDate();
        queries::Result none;
        const Report report = queries::makeReport(c, none, {}, {}, QDate::currentDate(), &db);
        const journal::Head head = journal::headOf(db, QDate::currentDate());
        ASSERT_TRUE(head.isValid());
        bool shown = false;
        for (const auto& h : report.header)
            shown |= h.label == "日志头：" && h.value == head.text();
        EXPECT_TRUE(shown);
    }

    // The window lists what the full check finds, and the check at start warns
    // an administrator only.
    // The customer's first entry goes: later entries of the row remain, so only the chain shows it.
    db.exec("delete from Journal where Seq = (select min(Seq) from Journal where Tbl='Usr')");
    TFmVerify window(ctx);
    ASSERT_TRUE(window.check());
    ASSERT_EQ(window.findings()->rowCount(), 1);
    EXPECT_EQ(window.findings()->item(0, 0)->text(), QString("日志缺少记录"));
    keys::saveScreenshot(window, "verify-window.png");
    ctx.loginClass = 1;
    EXPECT_EQ(checkJournalAtStart(ctx), QString());
    ctx.loginClass = 0;
    EXPECT_TRUE(checkJournalAtStart(ctx).contains("日志缺少记录")) << checkJournalAtStart(ctx).toStdString();
}
