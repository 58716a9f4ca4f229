#include "commands.h"

#include "aboutdialog.h"
#include "adminwindows.h"
#include "appcontext.h"
#include "backup.h"
#include "buywindow.h"
#include "changemeterwindow.h"
#include "cardcommand.h"
#include "cardlibrary.h"
#include "cardop.h"
#include "database.h"
#include "descriptions.h"
#include "designer.h"
#include "deluserwindow.h"
#include "doubtsearchwindow.h"
#include "folderdialog.h"
#include "forms.h"
#include "livestatus.h"
#include "mainwindow.h"
#include "modiusrwindow.h"
#include "moveuserwindow.h"
#include "newusrwindow.h"
#include "officewindow.h"
#include "operatorwindows.h"
#include "overviewwindow.h"
#include "prompter.h"
#include "querywindow.h"
#include "ratingwindow.h"
#include "readicwindow.h"
#include "receipt.h"
#include "refundwindow.h"
#include "reissuewindow.h"
#include "rewritewindow.h"
#include "reprintwindow.h"
#include "retuwindow.h"
#include "setburwindow.h"
#include "specialcards.h"
#include "testcardwindow.h"
#include "tableeditor.h"
#include "verifywindow.h"
#include "workprogress.h"
#include "rowjournal.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace ombx {
namespace {

// A command that opens a window modally, made for the command and destroyed after.
template <typename Window> TFmmain::Command openWindow(TFmmain& main, AppContext& ctx)
{
    return [&main, &ctx] {
        Window window(ctx, &main);
        window.exec();
    };
}

// Runs a backup's or a restore's file work on a worker thread under a modal
// progress window that offers 取消 (the work itself stops only where it
// still can).
backup::Runner withProgress(QWidget* parent, const QString& caption)
{
    return [parent, caption](const backup::Work& work) {
        WorkProgress window(caption, true, parent);
        backup::Result r;
        window.run([&] {
            r = work([&window](const backup::Progress& p) {
                return window.report((p.checking ? QStringLiteral("检查 ") : QStringLiteral("复制 ")) + p.file, p.done, p.total);
            });
        });
        return r;
    };
}

// Backup and restore: the folder dialog at the start folder, the work under
// its progress window, then its message. Cancel does nothing.
void onChosenFolder(TFmmain& main, AppContext& ctx, const QString& title,
                    const std::function<backup::Result(const QString&)>& work)
{
    const QString chosen = chooseFolder(*ctx.prompter, &main, title, backup::startDirectory(ctx.programDir));
    if (chosen.isEmpty())
        return;
    ctx.prompter->info(work(chosen).message);
}

void backUp(TFmmain& main, AppContext& ctx)
{
    onChosenFolder(main, ctx, QStringLiteral("备份数据"), [&](const QString& chosen) {
        return withProgress(&main, QStringLiteral("正在备份数据…"))([&](const backup::ProgressFn& progress) {
            return backup::backUp(ctx.programDir, chosen, QDate::currentDate(), progress);
        });
    });
}

// A restore carries the open card operations into the restored database;
// they are settled there at once from the card on the reader.
void restore(TFmmain& main, AppContext& ctx)
{
    bool restored = false;
    onChosenFolder(main, ctx, QStringLiteral("恢复数据"), [&](const QString& chosen) {
        const backup::Result r =
            backup::restore(*ctx.db, ctx.programDir, chosen, withProgress(&main, QStringLiteral("正在恢复数据…")),
                            [&ctx](const QString& question) { return ctx.prompter->question(question); });
        restored = r.ok;
        return r;
    });
    if (restored) {
        // The restored journal's head is the one this counter knows from now on.
        try {
            journal::rememberHead(ctx.programDir, journal::headOf(*ctx.db));
        } catch (const DatabaseError&) {
        }
        cardop::resolveAndTell(*ctx.db, *ctx.card, *ctx.prompter, ctx.loginClass == kAdministratorClass);
    }
}

} // namespace

void wireCommands(TFmmain& main, AppContext& ctx)
{
    main.setCommand(QStringLiteral("备份数据"), [&] { backUp(main, ctx); });
    main.setCommand(QStringLiteral("恢复数据"), [&] { restore(main, ctx); });
    main.setCommand(QStringLiteral("退出"), [&] {
        if (ctx.prompter->question(QStringLiteral("是否进行数据备份？")))
            backUp(main, ctx);
        main.close();
    });
    main.setCommand(QStringLiteral("打开USB读写器"), [&] {
        ctx.card->CloseUSB();
        const bool opened = ctx.card->OpenUSB() > 0;
        if (auto* status = main.findChild<LiveStatus*>())
            status->setReaderOpened(opened);
        ctx.prompter->info(opened ? QStringLiteral("打开成功！") : QStringLiteral("打开失败！"));
    });
    main.setCommand(QStringLiteral("重新登陆"), [&] {
        if (ctx.prompter->question(QStringLiteral("是否关闭当前系统再重新登陆?"))) {
            main.requestRelogin();
            main.close();
        }
    });
    // Selling: the buy checks, then the buy window for the card's customer.
    const TFmmain::Command buy = afterCardChecks(ctx, checks::CardCommand::Buy, [&](const checks::Passed& p) {
        TFmBuy window(ctx, p.user, &main);
        window.exec();
    });
    main.setCommand(QStringLiteral("买电"), buy);
    // Opening an account; "转购电" then sells to the card on the reader as "买电" would.
    main.setCommand(QStringLiteral("开户"),
                    afterCardChecks(ctx, checks::CardCommand::OpenAccount, [&main, &ctx, buy](const checks::Passed&) {
                        bool buyNext = false;
                        {
                            TFmNewUsr window(ctx, &main);
                            window.exec();
                            buyNext = window.buyNext();
                        }
                        if (buyNext)
                            buy();
                    }));
    // Reading cards and the meter's figures.
    main.setCommand(QStringLiteral("读卡"), cardWindow<TFmReadIC>(main, ctx, checks::CardCommand::ReadCard));
    main.setCommand(QStringLiteral("回抄"),
                    afterCardChecks(ctx, checks::CardCommand::ReadBack, [&main, &ctx](const checks::Passed& p) {
                        TFmRetu window(ctx, p.bureau, &main);
                        window.exec();
                    }));
    // Special cards. Clearing checks no card kind, but an operation left
    // unfinished on the card is settled before its evidence is erased.
    main.setCommand(QStringLiteral("清卡"), [&ctx] {
        specialcards::clearCardCommand(*ctx.card, *ctx.db, *ctx.prompter, ctx.account, ctx.loginClass == kAdministratorClass);
    });
    main.setCommand(QStringLiteral("复位卡"),
                    afterCardChecks(ctx, checks::CardCommand::ResetCard, [&ctx](const checks::Passed&) {
                        const cardop::Shows checked = cardop::readCard(*ctx.card);
                        specialcards::makeResetCard(*ctx.card, *ctx.db, *ctx.prompter, checked, ctx.account);
                    }));
    main.setCommand(QStringLiteral("测试卡"), cardWindow<TFmtestcard>(main, ctx, checks::CardCommand::TestCard));
    main.setCommand(QStringLiteral("局号局名"), openWindow<TFmSetBur>(main, ctx));
    main.setCommand(QStringLiteral("补卡"), cardWindow<TFmAddCard>(main, ctx, checks::CardCommand::Reissue));
    main.setCommand(QStringLiteral("换表"),
                    afterCardChecks(ctx, checks::CardCommand::ChangeMeter, [&main, &ctx](const checks::Passed& p) {
                        TFmChangeMtr window(ctx, p.carriedKwh, &main);
                        window.exec();
                    }));
    main.setCommand(QStringLiteral("改写电量"), cardWindow<TFmChangeEnum>(main, ctx, checks::CardCommand::Rewrite));
    main.setCommand(QStringLiteral("退补电量"), cardWindow<TFmWasteNum>(main, ctx, checks::CardCommand::Refund));
    main.setCommand(QStringLiteral("票据补打"), openWindow<TFrmpjbd>(main, ctx));
    main.setCommand(QStringLiteral("修改用户信息"), openWindow<TFmModiUsr>(main, ctx));
    main.setCommand(QStringLiteral("销户"), openWindow<TFmDelUser>(main, ctx));
    main.setCommand(QStringLiteral("过户"), openWindow<TFmMoveUser>(main, ctx));
    main.setCommand(QStringLiteral("可疑查询"), openWindow<TFmDoubtSearch>(main, ctx));
    // The query screens and sales reports: one window class, one description each.
    for (const queries::QueryDescription& d : queries::queryDescriptions())
        main.setCommand(d.menuEntry, [&main, &ctx, &d] { queries::openQueryWindow(d, ctx, &main); });
    main.setCommand(QStringLiteral("售电概览"), [&main, &ctx] { overview::openOverview(ctx, &main); });
    main.setCommand(QStringLiteral("设置电价"), openWindow<TFmPriceType>(main, ctx));
    main.setCommand(QStringLiteral("设置表型"), openWindow<TFmMtrType>(main, ctx));
    main.setCommand(QStringLiteral("设置容量"), openWindow<TFmrating>(main, ctx));
    // The accounts; which of them a class sees is the main window's class rule.
    main.setCommand(QStringLiteral("增加操作员"), openWindow<TFmAddOptr>(main, ctx));
    main.setCommand(QStringLiteral("修改操作员"), openWindow<TFmModiOptr>(main, ctx));
    main.setCommand(QStringLiteral("删除操作员"), openWindow<TFmDelOptr>(main, ctx));
    main.setCommand(QStringLiteral("增加管理员"), openWindow<TFmAddadm>(main, ctx));
    main.setCommand(QStringLiteral("修改管理员"), openWindow<TFmModiAdm>(main, ctx));
    main.setCommand(QStringLiteral("删除管理员"), openWindow<TFmDelAdm>(main, ctx));
    main.setCommand(QStringLiteral("数据核查"), openWindow<TFmVerify>(main, ctx));
    main.setCommand(QStringLiteral("设置小区"), openWindow<TFmVillage>(main, ctx));
    main.setCommand(QStringLiteral("其他收费标准"), openWindow<TFmFeeType>(main, ctx));
    main.setCommand(QStringLiteral("功能开关"), openWindow<TFmOfficeSwitches>(main, ctx));
    // The report designer; when the database cannot give the template its
    // columns ("数据库打开失败！" has been shown) the program ends.
    // The receipt and the purchase records hand the designer their fields.
    for (const auto& [caption, designed] : {std::pair{QStringLiteral("收款凭据设计"), receipt::designedTemplate()},
                                            std::pair{QStringLiteral("用户购电报表设计"), queries::designedPurchaseRecords()}}) {
        main.setCommand(caption, [&main, &ctx, designed = designed] {
            if (!openReportDesigner(designed, ctx, &main))
                main.closeOnFailure();
        });
    }
    main.setCommand(QStringLiteral("关于"), [&] {
        AboutDialog about(ctx.programDir, &main);
        about.exec();
    });
    main.setCommand(QStringLiteral("帮助"), [&] {
        const QString help = QDir(ctx.programDir).filePath(QStringLiteral("help.chm"));
        if (QFileInfo::exists(help))
            QDesktopServices::openUrl(QUrl::fromLocalFile(help));
    });
}

} // namespace ombx
