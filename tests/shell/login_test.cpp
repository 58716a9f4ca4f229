/*
 * Tests the login window and `login::check` against a program folder, a virtual reader and a
 * recording prompter, with an operator op1 (password pw) added alongside the program's admin. The
 * `attempt` helper fills the window's named widgets and submits, and each test then reads the
 * prompter's texts, the values left in the context (account, class, bureau) and the Admrec rows.
 * The tests cover the three-attempt limit, the login record and its completion on exit, reader and
 * database failures, quote characters in input, replacing an as-typed password by its hash, and
 * keyboard order.
 */
#include "appcontext.h"
#include "keyboardcheck.h"
#include "login.h"
#include "loginwindow.h"
#include "passwords.h"
#include "prompter.h"
#include "testsupport.h"
#include "virtualreader.h"

#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

// The reader is set up with one card but not opened here.
struct LoginFixture : ::testing::Test {
    TestProgramDir program;
    QTemporaryDir readerDir;
    VirtualCardReader reader{readerDir.path()};
    RecordingPrompter prompter;
    AppContext ctx;

    void SetUp() override
    {
        reader.setup(1);
        // With the program's own admin, op1 makes the two accounts the account box lists.
        program.db().exec("insert into adm (ID, Pwd, Name, Class) values ('op1', 'pw', '王五', 1)");
        ctx.programDir = program.path();
        ctx.db = &program.db();
        ctx.card = &reader;
        ctx.prompter = &prompter;
    }
    // Types into the login window and presses "登陆".
    void attempt(TFmlogin& w, const QString& account, const QString& password, int classPosition)
    {
        w.findChild<QComboBox*>("ComboBox2")->setEditText(account);
        w.findChild<QLineEdit*>("Edit2")->setText(password);
        // classPosition is an index into ComboBox1: position 1 refuses op1 as 管理员, while position
        // 0 lets op1 (Class 1) in.
        w.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(classPosition);
        // Stands for pressing 登陆; each call counts toward the three-attempt limit.
        w.attempt();
    }
    // Counts the login records written so far.
    int loginRecords() { return int(program.db().select("select count(*) from Admrec").integer(0, 0)); }
};

} // namespace

TEST_F(LoginFixture, ThreeFailuresOfAnyKindEndTheLogin)
{
    TFmlogin w(ctx);
    w.show();
    EXPECT_EQ(w.findChild<QComboBox*>("ComboBox2")->count(), 2); // admin, op1
    attempt(w, "nobody", "x", 0);
    attempt(w, "op1", "wrong", 0);
    EXPECT_TRUE(w.isVisible());
    // A third failure of a different kind still ends the login, so failures of every kind share
    // one count.
    attempt(w, "op1", "pw", 1); // an operator's password as 管理员
    EXPECT_EQ(prompter.texts(), (QStringList{"用户帐号不存在，请重新输入！", "用户密码输入错误，请重新输入！",
                                             "用户类别输入错误！", "登陆超过3次，请退出！"}));
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.succeeded());
    // No failed attempt leaves a login record.
    EXPECT_EQ(loginRecords(), 0);
}

TEST_F(LoginFixture, SuccessSetsTheLoginValuesAndRecordsTheLogin)
{
    TFmlogin w(ctx);
    w.show();
    attempt(w, "op1", "wrong", 0);
    attempt(w, "op1", "pw", 0);
    EXPECT_TRUE(w.succeeded());
    EXPECT_EQ(ctx.account, QString("op1"));
    EXPECT_EQ(ctx.loginClass, 1);
    EXPECT_EQ(ctx.bureau, 0); // no bureau set yet
    const Rows rec = program.db().select("select ID, Name, Class, BeginDat, EndDat, Memo from Admrec");
    ASSERT_EQ(rec.count(), 1);
    EXPECT_EQ(rec.text(0, "Name"), QString("王五"));
    EXPECT_EQ(rec.text(0, "Class"), QString("操作员"));
    EXPECT_TRUE(rec.isNull(0, "EndDat"));
    // The record is written at login with no end time and 非正常退出 already set, so a session that
    // never exits normally stays marked abnormal.
    EXPECT_EQ(rec.text(0, "Memo"), QString("非正常退出！"));

    // A normal exit completes the record.
    login::recordExit(program.db(), w.loginRecord());
    const Rows done = program.db().select("select EndDat, Memo from Admrec");
    EXPECT_FALSE(done.isNull(0, 0));
    EXPECT_EQ(done.text(0, 1), QString("正常退出"));
}

TEST_F(LoginFixture, ReaderFailureEndsTheLoginAfterRecordingIt)
{
    program.db().exec("insert into Bur (Bur_id, Bur_name) values (12, '本局')");
    reader.failNext("OpenUSB");
    TFmlogin w(ctx);
    w.show();
    // admin/admin at position 1 passes the check, so the record is written and bureau 12 is read
    // before the reader fails, as the record count and `ctx.bureau` show.
    attempt(w, "admin", "admin", 1);
    EXPECT_EQ(prompter.last(), QString("读写器设备打开失败，请检查设备再登陆！"));
    EXPECT_FALSE(w.succeeded());
    EXPECT_EQ(loginRecords(), 1);
    EXPECT_EQ(ctx.bureau, 12);
}

TEST_F(LoginFixture, TypedQuotesAreJustWrongAccounts)
{
    // Quote characters are compared as plain text: the odd account name matches no row, and the
    // odd password is simply wrong.
    EXPECT_EQ(login::check(program.db(), "admin' --", "x", 1).outcome, login::Attempt::NoAccount);
    EXPECT_EQ(login::check(program.db(), "admin", "' or '1'='1", 1).outcome, login::Attempt::WrongPassword);
}

TEST_F(LoginFixture, ADatabaseErrorEndsTheLoginSilently)
{
    // With the Admrec insert failing, the window closes with no success and no message.
    failWrites(program.db(), "Admrec", "INSERT"); // the login record cannot be written
    TFmlogin w(ctx);
    w.show();
    attempt(w, "admin", "admin", 1);
    EXPECT_FALSE(w.succeeded());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(prompter.texts().isEmpty());
}

// An office's database from before hashed passwords: a row holding the
// password as typed still logs in, once, and the login replaces it by its
// hash together with the login record; when the record cannot be written,
// neither is anything else.
TEST_F(LoginFixture, APasswordStoredAsTypedLogsInOnceAndIsReplacedByItsHash)
{
    program.db().exec("insert into adm (ID, Pwd, Name, Class) values ('old', 'plain-Secret-42', '老张', 1)");
    const auto stored = [&] { return program.db().select("select Pwd from adm where ID='old'").text(0, 0); };

    failWrites(program.db(), "Admrec", "INSERT", "full");
    {
        TFmlogin w(ctx);
        w.show();
        attempt(w, "old", "plain-Secret-42", 0);
        EXPECT_FALSE(w.succeeded());
    }
    // The failed record write took the hash replacement with it, so the as-typed password is still
    // stored.
    EXPECT_EQ(stored(), QString("plain-Secret-42"));
    allowWrites(program.db(), "Admrec", "INSERT");

    TFmlogin w(ctx);
    w.show();
    // This differs from the stored password only in case and is refused.
    attempt(w, "old", "plain-secret-42", 0);
    EXPECT_EQ(stored(), QString("plain-Secret-42")); // a wrong password changes nothing
    attempt(w, "old", "plain-Secret-42", 0);
    ASSERT_TRUE(w.succeeded());
    EXPECT_TRUE(passwords::isHash(stored()));
    EXPECT_EQ(loginRecords(), 1);
    EXPECT_FALSE(accountsHold(program, "plain-Secret-42")); // on SQLite not even in freed space

    // The stored hash still matches the same password and returns the holder's name; class
    // position 1 is still refused.
    const login::Attempt again = login::check(program.db(), "old", "plain-Secret-42", 0);
    EXPECT_EQ(again.outcome, login::Attempt::Ok);
    EXPECT_EQ(again.name, QString("老张"));
    EXPECT_EQ(login::check(program.db(), "old", "plain-Secret-42", 1).outcome, login::Attempt::WrongClass);
}

// The clerk starts typing the account; Tab goes to the password and the
// class, then to 登陆 and 关闭; Enter in the password logs in.
TEST_F(LoginFixture, KeyboardFirstAndEnterLogsIn)
{
    {
        TFmlogin w(ctx);
        // Checks that focus starts in ComboBox2 and saves a screenshot; this check must not log
        // anyone in.
        keys::expectKeyboardFirst(w, "ComboBox2", "login.png");
        EXPECT_FALSE(w.succeeded());
    }
    TFmlogin w(ctx);
    keys::showActive(w);
    QTest::keyClicks(QApplication::focusWidget(), "op1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QString("Edit2"));
    QTest::keyClicks(QApplication::focusWidget(), "pw");
    // Return in the password field logs in, with the class box left at its default position.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(w.succeeded()) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(ctx.account, QString("op1"));
    EXPECT_FALSE(w.isVisible());
}
