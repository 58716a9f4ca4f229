#include "startup.h"

#include "appcontext.h"
#include "backup.h"
#include "cardop.h"
#include "commands.h"
#include "database.h"
#include "databasesettings.h"
#include "importswitch.h"
#include "livestatus.h"
#include "login.h"
#include "loginwindow.h"
#include "mainwindow.h"
#include "printing.h"
#include "qtprompter.h"
#include "singleinstance.h"
#include "readerchoice.h"
#include "upgrade.h"
#include "rowjournal.h"
#include "verifywindow.h"
#include "workprogress.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>

#include <cstdio>
#include <memory>

namespace ombx {

namespace {
// Brings the database up to date on a worker thread with a connection of its
// own, under a window that shows the step and how far it has come: a step
// can take a while on a large office.
void upgradeWithProgress(const DatabaseSettings& settings, const QString& dir)
{
    WorkProgress window(QStringLiteral("正在升级数据库，请稍候…"), false);
    window.run([&] {
        Database db(settings, dir);
        upgrade::run(db, [&window](const QString& what, qint64 done, qint64 total) { window.report(what, done, total); });
    });
}
} // namespace

int runProgram(const StartOptions& options)
{
    SingleInstance instance(options.instanceName, options.programDir);
    if (instance.findRunningCopy()) {
        QMessageBox::information(nullptr, QApplication::applicationDisplayName(),
                                 QStringLiteral("程序已经运行，被强行退出！"));
        instance.sendStartupMessage();
        return 0;
    }
    instance.listen();

    // Busy from here until the login window stands ready for the account.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AppContext ctx;
    ctx.programDir = options.programDir;
    ctx.office = OfficeSwitches::load(ctx.programDir);
    backup::finishInterruptedRestore(ctx.programDir);
    finishInterruptedImport(ctx.dbDir());
    std::unique_ptr<Database> db;
    try {
        // The folder DB beside the program, or the PostgreSQL database that
        // OMBX256.ini names; the server's reason comes back when it refuses.
        const DatabaseSettings settings = DatabaseSettings::load(ctx.programDir);
        db = std::make_unique<Database>(settings, ctx.dbDir());
        if (upgrade::pending(*db))
            upgradeWithProgress(settings, ctx.dbDir());
        upgrade::run(*db);
    } catch (const DatabaseError& e) {
        // No installed database beside the program, or one this program cannot
        // bring up to date: say so, with the reason under it, rather than vanish.
        QApplication::restoreOverrideCursor();
        std::fprintf(stderr, "OMBX256: %s\n", e.text().toLocal8Bit().constData());
        QMessageBox::information(nullptr, QStringLiteral("提示"),
                                 QStringLiteral("数据库打开失败！") + QLatin1Char('\n') + e.text());
        return 1;
    }
    // The reader chosen in OMBX256.ini; settings it cannot read leave a reader
    // that does not open, so the login stops with its reader message.
    QString readerProblem;
    const std::unique_ptr<CardLibrary> reader = makeCardLibrary(ctx.programDir, &readerProblem);
    if (!readerProblem.isEmpty())
        std::fprintf(stderr, "OMBX256: %s\n", readerProblem.toLocal8Bit().constData());
    QtPrompter prompter;
    QtPrinting printing(ctx.programDir);
    ctx.db = db.get();
    ctx.card = reader.get();
    ctx.prompter = &prompter;
    ctx.printing = &printing;

    login::Record loginRecord;
    {
        TFmlogin loginWindow(ctx);
        const auto front = QObject::connect(&instance, &SingleInstance::startupMessage, &loginWindow, [&] {
            loginWindow.showNormal();
            loginWindow.raise();
            loginWindow.activateWindow();
        });
        QApplication::restoreOverrideCursor();
        loginWindow.exec();
        QObject::disconnect(front);
        if (!loginWindow.succeeded())
            return 0;
        loginRecord = loginWindow.loginRecord();
    }

    TFmmain mainWindow(ctx);
    prompter.setParent(&mainWindow);
    wireCommands(mainWindow, ctx);
    new LiveStatus(ctx, &mainWindow);
    QObject::connect(&instance, &SingleInstance::startupMessage, &mainWindow, &TFmmain::bringToFront);
    mainWindow.showMaximized();
    // Card operations a crash or a failed commit left unfinished are settled
    // from the card on the reader, or shown to an administrator.
    cardop::resolveAndTell(*ctx.db, *ctx.card, prompter, ctx.loginClass == kAdministratorClass);
    if (const QString warning = checkJournalAtStart(ctx); !warning.isEmpty())
        prompter.error(warning);
    const int code = QApplication::exec();

    // A normal end completes the login record; an end forced by an error
    // leaves it marked "非正常退出！".
    if (mainWindow.closedOnFailure())
        return 1;
    if (code == 0) {
        try {
            login::recordExit(*ctx.db, loginRecord);
            journal::rememberHead(ctx.programDir, journal::headOf(*ctx.db));
        } catch (const DatabaseError& e) {
            std::fprintf(stderr, "OMBX256: %s\n", e.text().toLocal8Bit().constData());
        }
    }
    if (mainWindow.reloginRequested()) {
        // Let go of the socket first, so that the new copy does not find this one.
        instance.release();
        QProcess::startDetached(QApplication::applicationFilePath(), {});
    }
    return code;
}

} // namespace ombx
