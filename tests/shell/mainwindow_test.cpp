/*
 * Tests the main window that TFmmain builds from an AppContext. They check which menu entries,
 * tool buttons and status texts each login class gets, and how the office's fee and village
 * switches add settings and reports. They also check that an error thrown by a command reaches the
 * prompter, and which shortcuts fire. Each window test sets every context field through
 * MainFixture before it constructs the window. One test instead starts the built program in a
 * scratch folder and checks that it is still running two seconds later.
 */
#include "errors.h"
#include "appcontext.h"
#include "mainwindow.h"
#include "prompter.h"
#include "testsupport.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

// Keeps the entries of one menu, in their order, with the "menu/" prefix cut off. For example,
// "文件/读卡" with menu "文件" gives mid(3), which is "读卡". Entries of other menus, and a bare name with
// no slash, are dropped.
QStringList entriesOf(const QStringList& visible, const QString& menu)
{
    QStringList out;
    for (const auto& e : visible)
        if (e.startsWith(menu + "/"))
            out << e.mid(menu.size() + 1);
    return out;
}

// ctx.prompter points into this same object, so a copy or move would leave the context aimed at
// the old prompter.
struct MainFixture {
    RecordingPrompter prompter;
    AppContext ctx;
    explicit MainFixture(int loginClass, const QString& account)
    {
        ctx.prompter = &prompter;
        ctx.loginClass = loginClass;
        ctx.account = account;
    }
};

} // namespace

TEST(MainWindow, OperatorSeesTheCounterCommands)
{
    // Login class 1 is the operator, whose status text reads "操作员".
    MainFixture f(1, "op1");
    TFmmain w(f.ctx);
    const QStringList v = w.visibleMenuEntries();
    EXPECT_EQ(entriesOf(v, "文件"), (QStringList{"读卡", "回抄", "备份数据", "退出"}));
    EXPECT_EQ(entriesOf(v, "一表一卡操作"), (QStringList{"买电", "开户", "补卡", "换表", "改写电量", "清卡"}));
    EXPECT_TRUE(entriesOf(v, "特殊卡操作").isEmpty());
    EXPECT_TRUE(entriesOf(v, "系统设置").isEmpty());
    EXPECT_EQ(entriesOf(v, "用户信息"), (QStringList{"销户", "过户", "可疑查询"}));
    EXPECT_TRUE(entriesOf(v, "信息查询").contains("售电概览"));
    EXPECT_EQ(entriesOf(v, "其他"),
              (QStringList{"打开USB读写器", "修改操作员", "收款凭据设计", "用户购电报表设计", "重新登陆"}));
    EXPECT_EQ(entriesOf(v, "帮助"), QStringList{"关于"});
    EXPECT_EQ(w.visibleToolButtons(),
              (QStringList{"清卡", "读卡", "回抄", "买电", "开户", "补卡", "换表", "改写电量", "备份数据", "退出"}));
    EXPECT_EQ(w.statusTexts(), (QStringList{"操作员: op1", "USB接口读写器 ",
                                            "日期: " + QDate::currentDate().toString("yyyy-MM-dd")}));
}

TEST(MainWindow, AdministratorSeesTheSettingsButNotTheSales)
{
    // Login class 0 is the administrator: it gets the settings and special-card menus but not the
    // sales commands.
    MainFixture f(0, "admin");
    TFmmain w(f.ctx);
    const QStringList v = w.visibleMenuEntries();
    EXPECT_EQ(entriesOf(v, "文件"), (QStringList{"读卡", "回抄", "备份数据", "恢复数据", "退出"}));
    EXPECT_EQ(entriesOf(v, "一表一卡操作"), (QStringList{"退补电量", "清卡"}));
    EXPECT_EQ(entriesOf(v, "特殊卡操作"), (QStringList{"复位卡", "测试卡"}));
    EXPECT_EQ(entriesOf(v, "系统设置"), (QStringList{"设置电价", "设置表型", "功能开关"}));
    EXPECT_EQ(entriesOf(v, "用户信息"), (QStringList{"修改用户信息", "销户", "过户"}));
    EXPECT_FALSE(entriesOf(v, "信息查询").contains("操作记录"));
    EXPECT_TRUE(entriesOf(v, "信息查询").contains("售电概览"));
    // The tool bar has its own order, which puts the special cards first, rather than following
    // the menus.
    EXPECT_EQ(w.visibleToolButtons(), (QStringList{"复位卡", "测试卡", "清卡", "读卡", "备份数据", "恢复数据", "退出"}));
    EXPECT_EQ(w.statusTexts().first(), QString("管理员: admin"));
    // The hidden entries keep their keys, but a hidden entry does not fire.
    EXPECT_EQ(w.menuAction("买电")->shortcut(), QKeySequence("F2"));
    EXPECT_FALSE(w.menuAction("买电")->isVisible());
}

TEST(MainWindow, TheOfficeSwitchesShowWhatTheyGovern)
{
    // Each of the four switch combinations runs for both login classes. Only class 0 expects 系统设置
    // entries, and class 1 expects an empty list.
    struct Case {
        bool fees, villages;
        QStringList settings;  // the administrator's 系统设置
        bool feeReport;        // 其他收费报表, for both classes
    } cases[] = {
        {false, false, {"设置电价", "设置表型", "功能开关"}, false},
        {true, false, {"设置电价", "设置表型", "其他收费标准", "功能开关"}, true},
        {false, true, {"设置小区", "设置电价", "设置表型", "功能开关"}, false},
        {true, true, {"设置小区", "设置电价", "设置表型", "其他收费标准", "功能开关"}, true},
    };
    for (const Case& c : cases) {
        for (int loginClass : {0, 1}) {
            MainFixture f(loginClass, "someone");
            f.ctx.office.serviceFees = c.fees;
            f.ctx.office.villageSupport = c.villages;
            TFmmain w(f.ctx);
            const QStringList v = w.visibleMenuEntries();
            // Labels a failed expectation with its case. The bools pass through the int overload
            // of arg, which gives text such as "fees 1 villages 0 class 0".
            const QString what = QString("fees %1 villages %2 class %3").arg(c.fees).arg(c.villages).arg(loginClass);
            EXPECT_EQ(entriesOf(v, "系统设置"), loginClass == 0 ? c.settings : QStringList()) << what.toStdString();
            EXPECT_EQ(entriesOf(v, "信息查询").contains("其他收费报表"), c.feeReport) << what.toStdString();
        }
    }
}

TEST(MainWindow, CommandsRunInsideTheErrorBox)
{
    MainFixture f(0, "admin");
    TFmmain w(f.ctx);
    EXPECT_FALSE(w.menuAction("关于")->isEnabled()); // not wired: present but disabled
    bool ran = false;
    // The command throws out of trigger(). The test expects the window to catch the error and hand
    // its message to the prompter as an Error entry, so nothing escapes.
    w.setCommand("关于", [&] {
        ran = true;
        throw DatabaseError("no such table: Nowhere");
    });
    w.menuAction("关于")->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(f.prompter.last(), QString("no such table: Nowhere"));
    EXPECT_EQ(f.prompter.entries.last().kind, RecordingPrompter::Entry::Error);
}

TEST(Program, StartsIntoTheLoginWindow)
{
    // The real program on an installed folder: it must come up and wait at
    // the login window (it only ends by itself on a setup fault).
    TestProgramDir dir;
    // OMBX_BUILD_BIN names the folder that holds the built program. It is copied next to the
    // test's own program folder.
    const QString bin = qEnvironmentVariable("OMBX_BUILD_BIN");
    ASSERT_TRUE(QFile::copy(bin + "/OMBX256", dir.filePath("OMBX256")));
    QFile::setPermissions(dir.filePath("OMBX256"), QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window come up without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("OMBX_READER", dir.filePath("Reader"));
    // The killed program leaves its lock and socket behind: in the test's folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir("run"));
    // Qt expects its runtime folder to be private to its owner, hence the owner-only permissions.
    QFile::setPermissions(dir.filePath("run"), QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    program.setProcessEnvironment(env);
    program.start(dir.filePath("OMBX256"));
    ASSERT_TRUE(program.waitForStarted());
    // If waitForFinished(2000) returns false, the program is still running after two seconds. An
    // early exit fails the test and prints what the program wrote to stderr.
    EXPECT_FALSE(program.waitForFinished(2000)) << program.readAllStandardError().toStdString();
    program.kill();
    // Waiting after kill() reaps the process before QProcess is destroyed.
    program.waitForFinished();
}

TEST(MainWindow, AHiddenEntryDoesNotAnswerItsKey)
{
    // F2 belongs to "买电", which administrators do not see. The hidden
    // "操作记录" has a key of its own, Ctrl+L, for administrators only.
    for (int loginClass : {0, 1}) {
        MainFixture f(loginClass, "someone");
        TFmmain w(f.ctx);
        int sales = 0, records = 0;
        w.setCommand("买电", [&] { ++sales; });
        w.setCommand("操作记录", [&] { ++records; });
        w.show();
        w.activateWindow();
        // Key clicks reach the shortcuts only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F2);
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
        // F2 fires only for the operator. Ctrl+L fires only for the administrator, even though
        // 操作记录 stays hidden for both classes.
        EXPECT_EQ(sales, loginClass == 1 ? 1 : 0) << "class " << loginClass;
        EXPECT_EQ(records, loginClass == 0 ? 1 : 0) << "class " << loginClass;
        EXPECT_FALSE(w.menuAction("操作记录")->isVisible());
    }
}
