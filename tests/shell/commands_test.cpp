#include "appcontext.h"
#include "backup.h"
#include "cardcommand.h"
#include "commands.h"
#include "keyboardcheck.h"
#include "descriptions.h"
#include "livestatus.h"
#include "mainwindow.h"
#include "printing.h"
#include "prompter.h"
#include "testsupport.h"
#include "translations.h"
#include "virtualreader.h"
#include "workprogress.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <tuple>

using namespace ombx;

namespace {

// A main window with every command wired, on a temporary program folder and
// a reader holding one blank card.
struct CommandsFixture : ::testing::Test {
    TestProgramDir program;
    QTemporaryDir readerDir;
    VirtualCardReader reader{readerDir.path()};
    RecordingPrompter prompter;
    AppContext ctx;
    std::unique_ptr<TFmmain> main;

    void SetUp() override
    {
        reader.setup(1);
        reader.OpenUSB();
        ctx.programDir = program.path();
        ctx.db = &program.db();
        ctx.card = &reader;
        ctx.prompter = &prompter;
        ctx.account = "admin";
        main = std::make_unique<TFmmain>(ctx);
        wireCommands(*main, ctx);
        main->show();
    }
    void choose(const QString& caption) { main->menuAction(caption)->trigger(); }
    // A new main window for another login.
    void login(int loginClass, const QString& account)
    {
        ctx.loginClass = loginClass;
        ctx.account = account;
        main = std::make_unique<TFmmain>(ctx);
        wireCommands(*main, ctx);
        main->show();
    }
};

} // namespace

TEST_F(CommandsFixture, ExitAndReloginAskFirst)
{
    prompter.answer({false});
    choose("重新登陆");
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->reloginRequested());

    // Declining the backup still ends the program.
    prompter.answer({false});
    choose("退出");
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(prompter.texts(), (QStringList{"是否关闭当前系统再重新登陆?", "是否进行数据备份？"}));

    main->show();
    prompter.answer({true});
    choose("重新登陆");
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(main->reloginRequested());
}

TEST_F(CommandsFixture, ReopeningTheReaderReportsTheResult)
{
    choose("打开USB读写器");
    reader.failNext("OpenUSB");
    choose("打开USB读写器");
    EXPECT_EQ(prompter.texts(), (QStringList{"打开成功！", "打开失败！"}));
}

TEST_F(CommandsFixture, ACardWindowOpensOnlyForACardThatPassesItsChecks)
{
    QList<checks::CardCommand> opened;
    const auto command = [&](checks::CardCommand c) {
        return afterCardChecks(ctx, c, [&opened, c](const checks::Passed&) { opened << c; });
    };
    // The blank card on the reader: no sale, but an account may be opened on it.
    main->run(command(checks::CardCommand::Buy));
    main->run(command(checks::CardCommand::OpenAccount));
    EXPECT_EQ(opened, QList<checks::CardCommand>{checks::CardCommand::OpenAccount});
    EXPECT_EQ(prompter.texts(), QStringList{"通讯失败或者是空卡或者不是一表一卡的卡！"});
}

TEST_F(CommandsFixture, SpecialCardCommandsWriteTheCardOnTheReader)
{
    // The blank card becomes a reset card, is refused a test card, is cleared;
    // read-back wants a customer card.
    choose("复位卡");
    choose("测试卡");
    choose("清卡");
    choose("回抄");
    EXPECT_EQ(prompter.texts(), (QStringList{"确定制作复位卡?", "复位卡制作成功！", "此卡已经使用过，请先做清卡操作！",
                                             "确定清卡？", "清卡操作成功！", "通讯失败或者是空卡或者不是一表一卡的卡！"}));
    EXPECT_EQ(reader.GetCardType(), 0);
}

TEST_F(CommandsFixture, TheDesignerEndsTheProgramWhenTheDatabaseFails)
{
    // The receipt's fields cannot be read: its table file is gone, or on
    // PostgreSQL the table.
    if (testOnPostgres())
        program.db().exec("drop table UsrBuy");
    else
        ASSERT_TRUE(QFile::remove(program.dbDir() + "/UsrBuy.db"));
    choose("收款凭据设计");
    EXPECT_EQ(prompter.texts(), QStringList{"数据库打开失败！"});
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(main->closedOnFailure());
}

// "备份数据" and "恢复数据" from the menu, the folder chosen in the dialog: a
// backup, a refused restore from a folder that holds no backup, and a restore
// of the backup that the open database reads at once.
TEST_F(CommandsFixture, BackupAndRestoreFromTheMenu)
{
    QTemporaryDir target, noBackup;
    program.db().exec("insert into Bur (Bur_id) values (7)");
    QString chosen;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->setDirectory(chosen);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    chooser.start(20);

    chosen = target.path();
    choose("备份数据");
    const QStringList made = QDir(target.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    const QString saved = QDir(target.path()).filePath(made.first());
    program.db().exec("update Bur set Bur_id = 8");

    chosen = noBackup.path();
    choose("恢复数据");
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 8);

    // The backup is of bureau 7, the office now bureau 8: asked first.
    chosen = saved;
    prompter.answer({true});
    choose("恢复数据");
    EXPECT_EQ(program.db().select("select Bur_id from Bur").integer(0, 0), 7);
    ASSERT_EQ(prompter.texts().size(), 4);
    EXPECT_TRUE(prompter.texts()[0].startsWith("数据备份成功！\n备份在 ")) << prompter.texts()[0].toStdString();
    EXPECT_EQ(prompter.texts()[1], QString("数据库文件选择不正确，注意数据库目录必须双击！"));
    EXPECT_TRUE(prompter.texts()[2].contains("局号 7")) << prompter.texts()[2].toStdString();
    EXPECT_EQ(prompter.texts()[3], QString("数据库恢复成功！"));
}

// The backup folder dialog opens at the last backup folder, and a folder
// typed into it that does not exist is made (after asking) and backed up into.
TEST_F(CommandsFixture, BackupIntoATypedNewFolderAndBackAtTheLastOne)
{
    QTemporaryDir target;
    const QString typed = QDir(target.path()).filePath("备份/新目录");
    QStringList openedAt;
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            openedAt << dialog->directory().absolutePath();
            if (openedAt.size() == 1)
                dialog->findChild<QLineEdit*>("fileNameEdit")->setText(typed);
            QMetaObject::invokeMethod(dialog, openedAt.size() == 1 ? "accept" : "reject");
        } else if (modal && modal->inherits("QMessageBox")) {
            QMetaObject::invokeMethod(modal, "reject"); // Qt's own "not found" box: the test fails below
        }
    });
    chooser.start(20);
    choose("备份数据");
    ASSERT_EQ(openedAt.size(), 1);
    ASSERT_GE(prompter.entries.size(), 2) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Question);
    EXPECT_TRUE(prompter.texts()[1].startsWith("数据备份成功！")) << prompter.texts()[1].toStdString();
    EXPECT_EQ(QDir(typed).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    choose("备份数据");
    ASSERT_EQ(openedAt.size(), 2);
    EXPECT_EQ(QDir(openedAt[1]).canonicalPath(), QDir(typed).canonicalPath());
}

// A backup of a few megabytes runs under its progress window: the window's
// timers keep firing meanwhile, and the copy is whole.
TEST_F(CommandsFixture, ABackupRunsUnderItsProgressWindow)
{
    program.db().exec("insert into Bur (Bur_id, Bur_name) with recursive n(i) as (select 1 union all "
                      "select i + 1 from n where i < 40000) "
                      "select i, 'bureau-0123456789abcdef0123456789abcdef0123456789-' || i from n");
    QTemporaryDir target;
    QStringList captions;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->setDirectory(target.path());
            QMetaObject::invokeMethod(dialog, "accept");
        } else if (auto* progress = qobject_cast<WorkProgress*>(QApplication::activeModalWidget())) {
            captions << progress->labelText();
        }
    });
    watcher.start(1);
    choose("备份数据");
    ASSERT_FALSE(captions.isEmpty()) << "no timer fired while the backup ran";
    EXPECT_TRUE(captions.first().startsWith("正在备份数据…")) << captions.first().toStdString();
    ASSERT_EQ(prompter.texts().size(), 1);
    EXPECT_TRUE(prompter.texts()[0].startsWith("数据备份成功！\n备份在 ")) << prompter.texts()[0].toStdString();
    program.db().exec("delete from Bur");
    const QString saved = QDir(target.path()).filePath(QDir(target.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0));
    ASSERT_TRUE(backup::restore(program.db(), program.path(), saved).ok);
    EXPECT_EQ(program.db().select("select count(*) from Bur").integer(0, 0), 40000);
}

// The about box's OK is Qt's own button and reads as Qt's translations say.
TEST_F(CommandsFixture, TheAboutBoxSaysOkInChinese)
{
    ASSERT_TRUE(installChineseTranslations(*QCoreApplication::instance()));
    QString text;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        auto* ok = about->findChild<QPushButton*>("OKButton");
        ASSERT_NE(ok, nullptr);
        text = ok->text();
        ok->click();
    });
    choose("关于");
    EXPECT_EQ(text, QString("确定"));
}

TEST_F(CommandsFixture, TheCustomerEntriesOpenTheirWindows)
{
    for (const auto& [entry, window] : {std::pair{"修改用户信息", "TFmModiUsr"}, std::pair{"销户", "TFmDelUser"},
                                        std::pair{"过户", "TFmMoveUser"}, std::pair{"可疑查询", "TFmDoubtSearch"}}) {
        if (QString(entry) == "可疑查询")
            login(1, "op1"); // the operators' query
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                opened = w->objectName();
                w->close();
            }
        });
        choose(entry);
        EXPECT_EQ(opened, QString(window));
    }
    EXPECT_TRUE(prompter.entries.isEmpty());
}

// Every query and report window opens from its entry of "信息查询".
TEST_F(CommandsFixture, EveryQueryWindowOpensFromItsMenuEntry)
{
    RecordingPrinting printing;
    ctx.printing = &printing;
    ctx.office.serviceFees = true; // the fee report is there only where fees are charged
    login(0, "admin");
    for (const queries::QueryDescription& d : queries::queryDescriptions()) {
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                opened = w->objectName();
                w->close();
            }
        });
        choose(d.menuEntry);
        EXPECT_EQ(opened, d.windowName) << d.menuEntry.toStdString();
    }
    EXPECT_TRUE(prompter.entries.isEmpty());
}

TEST_F(CommandsFixture, TheSettingsEntriesOpenTheirWindows)
{
    ctx.office.serviceFees = true;
    ctx.office.villageSupport = true;
    main = std::make_unique<TFmmain>(ctx);
    wireCommands(*main, ctx);
    main->show();
    for (const auto& [entry, window] : {std::pair{"设置小区", "TFmVillage"}, std::pair{"其他收费标准", "TFmFeeType"},
                                        std::pair{"功能开关", "TFmOfficeSwitches"}}) {
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                opened = w->objectName();
                w->close();
            }
        });
        choose(entry);
        EXPECT_EQ(opened, QString(window));
    }
    EXPECT_TRUE(prompter.entries.isEmpty()) << prompter.last().toStdString();
}

TEST_F(CommandsFixture, CardCorrectionCommandsAreWiredToTheirChecks)
{
    // A blank card never reaches the windows that correct a customer's card:
    // refund for an administrator, the others for an operator.
    EXPECT_TRUE(main->menuAction("退补电量")->isEnabled());
    choose("退补电量");
    ctx.loginClass = 1;
    main = std::make_unique<TFmmain>(ctx);
    wireCommands(*main, ctx);
    main->show();
    for (const char* caption : {"补卡", "换表", "改写电量"})
        EXPECT_TRUE(main->menuAction(caption)->isEnabled()) << caption;
    choose("换表");
    choose("改写电量");
    EXPECT_EQ(prompter.texts(), QStringList(3, "通讯失败或者是空卡或者不是一表一卡的卡！"));
}

// The account entries open their windows; an operator's "修改操作员" shows
// his own account.
TEST_F(CommandsFixture, TheAccountEntriesOpenTheirWindows)
{
    const auto opens = [&](const QString& caption) {
        QString shown;
        QTimer::singleShot(0, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                shown = w->objectName();
                if (auto* account = w->findChild<QLineEdit*>("accountEdit"))
                    shown += ":" + account->text();
                w->close();
            }
        });
        choose(caption);
        return shown;
    };
    EXPECT_EQ(opens("增加操作员"), QString("TFmAddOptr:"));
    EXPECT_EQ(opens("删除操作员"), QString("TFmDelOptr:"));
    EXPECT_EQ(opens("增加管理员"), QString("TFmAddadm:"));
    EXPECT_EQ(opens("修改管理员"), QString("TFmModiAdm:"));
    EXPECT_EQ(opens("删除管理员"), QString("TFmDelAdm:"));

    ctx.account = "op1";
    ctx.loginClass = 1;
    main = std::make_unique<TFmmain>(ctx);
    wireCommands(*main, ctx);
    main->show();
    EXPECT_EQ(opens("修改操作员"), QString("TFmModiOptr:op1"));
    EXPECT_TRUE(prompter.texts().isEmpty());
}

// The live status panels: the card is seen within a second of a change
// without using up a failure armed for the next card command; the day's
// sales are the login account's own; reopening the reader shows its result.
TEST_F(CommandsFixture, TheStatusBarFollowsReaderCardAndSales)
{
    auto* status = new LiveStatus(ctx, main.get());
    EXPECT_EQ(status->readerText(), QString("虚拟读写器 已打开"));
    EXPECT_TRUE(status->readerText().endsWith("已打开"));
    EXPECT_EQ(status->cardText(), QString("空白卡"));
    EXPECT_EQ(status->salesText(), QString("今日:0笔 0.00元"));
    EXPECT_EQ(main->statusTexts().size(), 3); // the main window's own three panels keep their texts

    reader.failNext("GetCardType");
    reader.failNext("GetUserNo");
    CardImage customer;
    customer.kind = CardImage::Customer;
    customer.systemType = 2;
    customer.user = 12;
    ASSERT_TRUE(reader.writeCard(reader.cardOnReader(), customer));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->cardText() == "用户卡 12"; }, 1500))
        << status->cardText().toStdString();
    reader.remove();
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->cardText() == "无卡"; }, 1500));
    reader.insert("card1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return status->cardText() == "用户卡 12"; }, 1500));
    EXPECT_NE(reader.GetCardType(), 1); // the armed failures are still there for the next command
    EXPECT_EQ(reader.GetUserNo(), -1);

    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
    for (const auto& [optr, day, pay] : {std::tuple{"admin", today, "53.5"}, {"admin", today, "10"},
                                         {"op2", today, "99"}, {"admin", yesterday, "7"}})
        ctx.db->append("UsrBuy", {{"Usr_id", "12"}, {"Optr", optr}, {"Dat_Buy", day + " 10:00:00"}, {"Pay", pay}});
    status->refresh();
    EXPECT_EQ(status->salesText(), QString("今日:2笔 63.50元"));
    // Maximized on a 1024x768 screen: under its title bar, above a task bar.
    main->resize(1024, 768 - 40 - 24);
    QApplication::processEvents();
    keys::saveScreenshot(*main, "main-window.png");

    reader.failNext("OpenUSB");
    choose("打开USB读写器");
    EXPECT_EQ(prompter.last(), QString("打开失败！"));
    EXPECT_TRUE(status->readerText().endsWith("未打开"));
}

// The commands a class may not run do nothing for it, however they are
// triggered: the entry is hidden and disabled, and a command triggered
// anyway (an entry enabled behind the window's back, a tool button) checks
// the class itself. No window opens, no question is asked, no card is written.
TEST_F(CommandsFixture, AClassCannotRunTheOtherClassesCommands)
{
    ctx.office.serviceFees = true;
    ctx.office.villageSupport = true;
    const struct {
        int loginClass;
        QStringList refused;
    } cases[] = {
        {1, {"恢复数据", "退补电量", "复位卡", "测试卡", "设置小区", "设置电价", "设置表型", "设置容量", "其他收费标准",
             "功能开关", "修改用户信息", "局号局名", "增加操作员", "删除操作员", "增加管理员", "修改管理员", "删除管理员",
             "操作记录", "数据核查", "帮助"}},
        {0, {"买电", "开户", "补卡", "换表", "改写电量", "可疑查询", "设置容量", "帮助"}},
    };
    QStringList opened;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&opened] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            opened << w->objectName() + "|" + w->windowTitle();
            w->close();
        }
    });
    watcher.start(10);
    for (const auto& c : cases) {
        login(c.loginClass, c.loginClass ? "op1" : "admin");
        for (const QString& caption : c.refused) {
            QAction* entry = main->menuAction(caption);
            EXPECT_FALSE(entry->isEnabled()) << c.loginClass << " " << caption.toStdString();
            EXPECT_FALSE(entry->isVisible()) << c.loginClass << " " << caption.toStdString();
            entry->trigger();
            if (QAction* tool = main->toolAction(caption)) {
                EXPECT_FALSE(tool->isEnabled()) << caption.toStdString();
                tool->setEnabled(true);
                tool->trigger();
            }
            entry->setEnabled(true);
            entry->trigger();
        }
    }
    QTest::qWait(30);
    EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
    EXPECT_TRUE(prompter.entries.isEmpty()) << prompter.texts().join(", ").toStdString();
    EXPECT_EQ(reader.GetCardType(), 0); // still blank: no reset or test card made
    // The menus follow the same rule: an operator has no special cards and no settings.
    login(1, "op1");
    EXPECT_FALSE(main->menuOf("特殊卡操作")->isVisible());
    EXPECT_FALSE(main->menuOf("系统设置")->isVisible());
    EXPECT_TRUE(main->menuAction("修改操作员")->isEnabled());
}
