#include "mainwindow.h"
#include "pgcluster.h"
#include "singleinstance.h"
#include "startup.h"
#include "testsupport.h"
#include "virtualreader.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ombx;

namespace {
QString uniqueName(const char* what)
{
    return QStringLiteral("ombx-test-%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}
template <typename W> W* shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible())
            return t;
    return nullptr;
}
} // namespace

// The whole program in this process: the login window comes up, the
// administrator of a new database logs in, the main window shows, a second
// copy brings the minimised main window back, and closing it ends the program
// with a completed login record.
TEST(Program, LogsInShowsTheMainWindowAndEndsCleanly)
{
    TestProgramDir program;
    ASSERT_TRUE(VirtualCardReader(program.filePath("Reader")).setup(1));
    const QString name = uniqueName("program");

    bool loginSeen = false, broughtBack = false;
    QStringList status, tools;
    enum { Login, Main, Minimised } stage = Login;
    QElapsedTimer clock;
    clock.start();
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (clock.elapsed() > 20000) { // something waits for an answer nobody gives
            for (QWidget* w : QApplication::topLevelWidgets())
                w->close();
            QCoreApplication::exit(2);
            return;
        }
        if (stage == Login) {
            if (QWidget* login = QApplication::activeModalWidget(); login && login->objectName() == "TFmlogin") {
                loginSeen = true;
                login->findChild<QComboBox*>("ComboBox2")->setEditText("admin");
                login->findChild<QLineEdit*>("Edit2")->setText("admin");
                login->findChild<QComboBox*>("ComboBox1")->setCurrentIndex(1); // 管理员
                stage = Main;
                login->findChild<QPushButton*>("BitBtn1")->click();
            }
        } else if (stage == Main) {
            if (auto* main = shown<TFmmain>()) {
                status = main->statusTexts();
                tools = main->visibleToolButtons();
                if (const QString shot = qEnvironmentVariable("OMBX_SCREENSHOT"); !shot.isEmpty())
                    main->grab().save(shot);
                main->showMinimized();
                EXPECT_TRUE(main->isMinimized());
                SingleInstance second(name, program.path());
                ASSERT_TRUE(second.findRunningCopy());
                second.sendStartupMessage();
                stage = Minimised;
            }
        } else if (auto* main = shown<TFmmain>(); main && !main->isMinimized()) {
            broughtBack = true;
            main->close();
        }
    });
    driver.start(50);
    const int code = runProgram({program.path(), name});
    driver.stop();

    ASSERT_EQ(code, 0);
    EXPECT_TRUE(loginSeen);
    EXPECT_TRUE(broughtBack);
    EXPECT_EQ(status, (QStringList{"管理员: admin", "USB接口读写器 ", "日期: " + QDate::currentDate().toString("yyyy-MM-dd")}));
    EXPECT_EQ(tools, (QStringList{"复位卡", "测试卡", "清卡", "读卡", "备份数据", "恢复数据", "退出"}));
    const Rows rec = program.db().select("select ID, Class, EndDat, Memo from Admrec");
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.text(0, "Class"), QString("管理员"));
    EXPECT_FALSE(rec.isNull(0, "EndDat"));
    EXPECT_EQ(rec.text(0, "Memo"), QString("正常退出"));
}

// A program folder without a database (on PostgreSQL: settings naming a
// database the server does not have): "数据库打开失败！" with the reason, in
// a box titled "提示" as the main window's database message is, and the
// program ends.
TEST(Program, ADatabaseThatDoesNotOpenIsReportedAsANotice)
{
    QTemporaryDir empty;
    if (testOnPostgres()) {
        PgCluster* cluster = testCluster();
        ASSERT_NE(cluster, nullptr);
        const DatabaseSettings s = cluster->settings("ombx_no_such_office");
        QSettings ini(QDir(empty.path()).filePath("OMBX256.ini"), QSettings::IniFormat);
        ini.setValue("Database/Type", "postgres");
        ini.setValue("Database/Host", s.host);
        ini.setValue("Database/Port", s.port);
        ini.setValue("Database/Name", s.name);
        ini.setValue("Database/User", s.user);
    }
    QString title, text;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    closer.start(20);
    EXPECT_EQ(runProgram({empty.path(), uniqueName("nodatabase")}), 1);
    closer.stop();
    EXPECT_EQ(title, QString("提示"));
    EXPECT_TRUE(text.startsWith("数据库打开失败！\n")) << text.toStdString();
}

// One copy per program folder: a second copy on the same folder finds the
// first (even before it listens, so two copies started at once cannot both
// run); a copy on another office's folder runs beside it. A socket left by a
// crashed copy is taken over.
TEST(SingleInstance, OneCopyPerProgramFolder)
{
    const QString name = uniqueName("instance");
    QTemporaryDir office, otherOffice;
    SingleInstance first(name, office.path());
    {
        QFile stale(first.serverName());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(first.findRunningCopy());
    EXPECT_TRUE(SingleInstance(name, office.path()).findRunningCopy());
    ASSERT_TRUE(first.listen());
    QSignalSpy spy(&first, &SingleInstance::startupMessage);

    SingleInstance second(name, office.path());
    ASSERT_TRUE(second.findRunningCopy());
    EXPECT_FALSE(second.listen());
    second.sendStartupMessage();
    EXPECT_TRUE(spy.wait(3000));
    EXPECT_EQ(spy.count(), 1);

    SingleInstance elsewhere(name, otherOffice.path());
    EXPECT_FALSE(elsewhere.findRunningCopy());
    EXPECT_TRUE(elsewhere.listen());

    first.release();
    EXPECT_FALSE(SingleInstance(name, office.path()).findRunningCopy());
}

// One copy per counter. An office on PostgreSQL: a second copy with the same
// reader on the same database is found, from this program folder or another;
// a copy with another reader runs beside it. An office on SQLite: one copy
// per program folder, whatever its reader.
TEST(SingleInstance, OneCopyPerCounter)
{
    const QString name = uniqueName("counter");
    QTemporaryDir office, sameDatabase, otherDatabase, sqliteOffice, readers;
    const auto settings = [](const QTemporaryDir& dir, const char* database) {
        QFile ini(dir.filePath("OMBX256.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(database ? QByteArray("[Database]\nType=postgres\nHost=/tmp/server\nPort=5439\nName=") + database +
                                 "\n[Reader]\nType=virtual\n"
                           : QByteArray("[Reader]\nType=virtual\n"));
    };
    settings(office, "ombx");
    settings(sameDatabase, "ombx");
    settings(otherDatabase, "other");
    settings(sqliteOffice, nullptr);
    const QString reader1 = readers.filePath("Reader1"), reader2 = readers.filePath("Reader2");
    const QByteArray readerBefore = qgetenv("OMBX_READER");

    const struct {
        const char* what;
        const QTemporaryDir& first;
        QString firstReader;
        const QTemporaryDir& second;
        QString secondReader;
        bool found;
    } cases[] = {
        {"same database, same reader", office, reader1, office, reader1, true},
        {"same database, another reader", office, reader1, office, reader2, false},
        {"same database from another folder, same reader", office, reader1, sameDatabase, reader1, true},
        {"another database, same reader", office, reader1, otherDatabase, reader1, false},
        {"SQLite folder, another reader", sqliteOffice, reader1, sqliteOffice, reader2, true},
    };
    for (const auto& c : cases) {
        qputenv("OMBX_READER", c.firstReader.toUtf8());
        SingleInstance first(name, c.first.path());
        ASSERT_FALSE(first.findRunningCopy()) << c.what;
        ASSERT_TRUE(first.listen()) << c.what;
        qputenv("OMBX_READER", c.secondReader.toUtf8());
        EXPECT_EQ(SingleInstance(name, c.second.path()).findRunningCopy(), c.found) << c.what;
    }
    if (readerBefore.isNull())
        qunsetenv("OMBX_READER");
    else
        qputenv("OMBX_READER", readerBefore);
}
