// The six account windows, driven as an administrator or operator would.
#include "accountsfixture.h"
#include "loginaccounts.h"
#include "adminwindows.h"
#include "appcontext.h"
#include "operatorwindows.h"
#include "passwords.h"
#include "prompter.h"
#include "testsupport.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace ombx;

TEST_F(AccountsFixture, AddingAnAdministratorNeedsTheLoginPasswordAndChecksEveryField)
{
    // TFmAddadm opens with the logged-in account, admin here, already in loginAccountEdit, and
    // keeps addButton disabled until that account's password is verified: the wrong one leaves it
    // off, the right one enables it for every add that follows.
    TFmAddadm w(ctx);
    EXPECT_EQ(w.windowTitle(), QString("添加管理员"));
    EXPECT_EQ(w.findChild<QLineEdit*>("loginAccountEdit")->text(), QString("admin"));
    type(w, "verifyPasswordEdit", "wrong");
    click(w, "verifyButton");
    EXPECT_FALSE(button(w, "addButton")->isEnabled());
    type(w, "verifyPasswordEdit", "admin");
    click(w, "verifyButton");
    ASSERT_TRUE(button(w, "addButton")->isEnabled());

    // Each case must be refused with its own message: an account of spaces only counts as empty, a
    // repeat that differs from the password only in letter case is a mismatch, and an existing
    // name is refused whether it belongs to an administrator or to op1, an operator.
    struct Case {
        QString account, password, repeat, message;
    };
    for (const Case& c : {Case{"  ", "pw", "pw", "帐号不能为空！"}, Case{"boss", "pw", "pW", "密码和验证密码不正确！"},
                          Case{"admin", "pw", "pw", "帐号已经存在，请重新选择！"},
                          Case{"op1", "pw", "pw", "帐号已经存在，请重新选择！"}}) { // an operator's name too
        // All three fields are retyped for each case, since a refused add leaves the previous
        // values in place.
        type(w, "accountEdit", c.account);
        type(w, "passwordEdit", c.password);
        type(w, "repeatEdit", c.repeat);
        click(w, "addButton");
        // Streaming the account after the expectation names the failing case in the test output.
        EXPECT_EQ(prompter.last(), c.message) << c.account.toStdString();
    }

    // Quotes in every field are stored as typed; "添加" stays enabled for the next.
    type(w, "accountEdit", "o'k");
    type(w, "passwordEdit", "Sec'ret-1\"");
    type(w, "repeatEdit", "Sec'ret-1\"");
    type(w, "nameEdit", "王'五");
    type(w, "memoEdit", "a'b\n\"c\"");
    click(w, "addButton");
    // The second add needs no new verification. Both successes must be the last two prompts, which
    // mid(size - 2) picks out from the earlier refusals.
    type(w, "accountEdit", "boss2");
    type(w, "passwordEdit", "boss2-secret");
    type(w, "repeatEdit", "boss2-secret");
    click(w, "addButton");
    EXPECT_EQ(prompter.texts().mid(prompter.texts().size() - 2),
              (QStringList{"管理员添加成功！", "管理员添加成功！"}));
    // The doubled quote in 'o''k' is SQL's escape for one quote, so a single row found means the
    // ID was stored as o'k, with its quote. The name, the multi-line memo with both kinds of
    // quote, and Class 0, the class counted as administrators in the delete test, must all read
    // back unchanged.
    const Rows row = program.db().select("select ID, Name, Memo, Class from adm where ID='o''k'");
    ASSERT_EQ(row.count(), 1);
    EXPECT_EQ(row.text(0, "Name"), QString("王'五"));
    EXPECT_EQ(row.text(0, "Memo"), QString("a'b\n\"c\""));
    EXPECT_EQ(row.integer(0, "Class"), 0);
    // Both new administrators log in with exactly the passwords typed, the quote and double quote
    // included.
    EXPECT_TRUE(loginaccounts::verify(program.db(), "o'k", "Sec'ret-1\"", loginaccounts::kAdministrator));
    EXPECT_TRUE(passwordIs("boss2", "boss2-secret"));
    // holds must find none of the plain passwords, op1's fixture password included.
    EXPECT_FALSE(holds("Sec'ret-1"));
    EXPECT_FALSE(holds("boss2-secret"));
    EXPECT_FALSE(holds("op1-secret"));
}

// A refused insert shows the window's failure message and nothing after it;
// a value too long for its column goes to the error box with its reason.
TEST_F(AccountsFixture, AFailedInsertShowsOnlyTheFailureMessage)
{
    // The refusal is set up before either window opens, so it applies to both; only the
    // administrator window needs its login password verified to enable its add button.
    failWrites(program.db(), "adm", "INSERT", "disk full");
    TFmAddadm admin(ctx);
    type(admin, "verifyPasswordEdit", "admin");
    click(admin, "verifyButton");
    TFmAddOptr optr(ctx);
    // The two arrays run in step by index: each window is paired with its own failure message and
    // its own add button name, addButton for administrators and okButton for operators.
    const std::pair<QDialog*, QString> windows[] = {{&admin, "管理员添加失败！"}, {&optr, "操作员添加失败！"}};
    const std::pair<QDialog*, const char*> addButtons[] = {{&admin, "addButton"}, {&optr, "okButton"}};
    for (int i = 0; i < 2; ++i) {
        QDialog& w = *windows[i].first;
        // Clearing before each click leaves texts() with just that click's prompts, so the exact
        // one-item list shows no success message came after the failure.
        prompter.clear();
        type(w, "accountEdit", "new");
        click(w, addButtons[i].second);
        EXPECT_EQ(prompter.texts(), QStringList{windows[i].second});

        prompter.clear();
        type(w, "accountEdit", QString(21, QChar('a'))); // ID holds 20
        click(w, addButtons[i].second);
        // The check is on the entry's kind alone, with a count of one ruling out a second prompt
        // after the error.
        ASSERT_EQ(prompter.entries.size(), 1);
        EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Error);
    }
    // Two rows, the fixture's admin and op1, means neither window wrote anything in its four
    // attempts.
    EXPECT_EQ(text("select count(*) from adm"), QString("2"));
}

TEST_F(AccountsFixture, TheLastAdministratorIsNeverDeleted)
{
    // Each call opens a fresh TFmDelAdm, so nothing verified or looked up carries over. It clicks
    // all three buttons whatever the earlier ones did, and the list at the end records which steps
    // prompted.
    const auto deleteAdmin = [&](const QString& loginPassword, const QString& account) {
        TFmDelAdm w(ctx);
        type(w, "verifyPasswordEdit", loginPassword);
        click(w, "verifyButton");
        type(w, "accountEdit", account);
        click(w, "lookupButton");
        click(w, "deleteButton");
    };
    // A wrong password yields only its own prompt: lookup and delete add nothing to the list.
    deleteAdmin("wrong", "admin");
    // Once verified, op1 is looked up as missing, and the delete then prompts nothing.
    deleteAdmin("admin", "op1"); // an operator is no administrator, nor does it count as one
    // admin is the only Class 0 row, so the delete is refused with the last message in the list.
    deleteAdmin("admin", "admin");
    EXPECT_EQ(prompter.texts(),
              (QStringList{"管理员验证的密码输入不正确！", "管理员验证成功！", "不存在此帐号！", "管理员验证成功！",
                           "当前管理员就一个帐号，不能删除，否则以后不能登陆管理员界面！"}));
    EXPECT_EQ(text("select count(*) from adm where Class=0"), QString("1"));

    // With two, either goes: here the administrator at the keyboard deletes himself.
    loginaccounts::add(program.db(), "boss", "boss-pw", "", loginaccounts::kAdministrator, "");
    prompter.clear();
    // With boss present there are two administrators, and admin may delete the very account
    // ctx.account still names.
    deleteAdmin("admin", "admin");
    EXPECT_EQ(prompter.last(), QString("管理员删除成功！"));
    // admin is gone, so the logged-in account becomes boss for the next window's verification with
    // boss-pw; boss is then the last administrator and stays.
    ctx.account = "boss";
    deleteAdmin("boss-pw", "boss");
    EXPECT_EQ(prompter.last(), QString("当前管理员就一个帐号，不能删除，否则以后不能登陆管理员界面！"));
    EXPECT_EQ(text("select ID from adm where Class=0"), QString("boss"));
}

// "删除" stays enabled after a lookup; an account typed afterwards that does
// not exist is reported, not deleted as a success.
TEST_F(AccountsFixture, DeletingAnAccountChangedAfterItsLookupDeletesNothing)
{
    // The name and memo passed here are what the lookup below must show, the quote in the memo
    // included.
    loginaccounts::add(program.db(), "boss", "boss-pw", "老板", loginaccounts::kAdministrator, "备注'一");
    TFmDelAdm admin(ctx);
    type(admin, "verifyPasswordEdit", "admin");
    click(admin, "verifyButton");
    type(admin, "accountEdit", "boss");
    click(admin, "lookupButton");
    EXPECT_EQ(admin.findChild<QLineEdit*>("nameEdit")->text(), QString("老板"));
    EXPECT_EQ(admin.findChild<QPlainTextEdit*>("memoEdit")->toPlainText(), QString("备注'一"));
    // Changing the account after a successful lookup leaves delete enabled; the delete acts on
    // ghost, the account now typed, and reports it missing.
    type(admin, "accountEdit", "ghost");
    click(admin, "deleteButton");
    EXPECT_EQ(prompter.last(), QString("不存在此帐号！"));

    TFmDelOptr optr(ctx);
    // The operator delete window fills its verifying account from the login, admin here.
    EXPECT_EQ(optr.findChild<QLineEdit*>("verifyAccountEdit")->text(), QString("admin"));
    type(optr, "verifyPasswordEdit", "admin");
    click(optr, "verifyButton");
    type(optr, "accountEdit", "op1");
    click(optr, "lookupButton");
    type(optr, "accountEdit", "ghost");
    click(optr, "deleteButton");
    EXPECT_EQ(prompter.last(), QString("没有此操作员帐号！"));
    // Three rows, admin, op1 and boss, show that neither window deleted anything.
    EXPECT_EQ(text("select count(*) from adm"), QString("3"));
}

TEST_F(AccountsFixture, OperatorsAreAddedAndDeletedByAnAdministrator)
{
    TFmAddOptr add(ctx);
    struct Case {
        QString account, password, repeat, message;
    };
    // The cases run in order, so the last one, op'2 with a quote in it, is the only one added and
    // is the account deleted further down. Each refusal is checked by its message, and every case
    // types the same name with a quote.
    for (const Case& c : {Case{"", "pw", "pw", "帐号不能为空！"}, Case{"op2", "pw", "", "密码和验证密码不正确！"},
                          Case{"op1", "pw", "pw", "帐号已经存在，请重新选择！"},
                          Case{"admin", "pw", "pw", "帐号已经存在，请重新选择！"}, // names are unique over both classes
                          Case{"op'2", "op2-secret", "op2-secret", "操作员添加成功！"}}) {
        type(add, "accountEdit", c.account);
        type(add, "passwordEdit", c.password);
        type(add, "repeatEdit", c.repeat);
        type(add, "nameEdit", "赵'六");
        click(add, "okButton");
        EXPECT_EQ(prompter.last(), c.message) << c.account.toStdString();
    }
    EXPECT_TRUE(loginaccounts::verify(program.db(), "op'2", "op2-secret", loginaccounts::kOperator));
    EXPECT_FALSE(holds("op2-secret"));

    prompter.clear();
    TFmDelOptr del(ctx);
    EXPECT_FALSE(button(del, "lookupButton")->isEnabled());
    // op1's own correct password does not open the window, which gives the first prompt in the
    // list at the end.
    type(del, "verifyAccountEdit", "op1"); // an operator cannot confirm
    type(del, "verifyPasswordEdit", "op1-secret");
    click(del, "verifyButton");
    EXPECT_FALSE(button(del, "lookupButton")->isEnabled());
    type(del, "verifyAccountEdit", "admin");
    type(del, "verifyPasswordEdit", "admin");
    click(del, "verifyButton");
    EXPECT_TRUE(button(del, "lookupButton")->isEnabled());
    // Looking up an administrator in the operator window prompts that no such operator exists and
    // leaves delete disabled.
    type(del, "accountEdit", "admin"); // an administrator is no operator
    click(del, "lookupButton");
    EXPECT_FALSE(button(del, "deleteButton")->isEnabled());
    type(del, "accountEdit", "op'2");
    click(del, "lookupButton");
    EXPECT_EQ(del.findChild<QLineEdit*>("nameEdit")->text(), QString("赵'六"));
    // The success message has no exclamation mark, unlike the others.
    click(del, "deleteButton");
    EXPECT_EQ(prompter.texts(), (QStringList{"管理员密码输入错误！", "没有此操作员帐号！", "操作员删除成功"}));
    // kAnyClass makes exists look at both classes, so the row is gone altogether.
    EXPECT_FALSE(loginaccounts::exists(program.db(), "op'2", loginaccounts::kAnyClass));
}

// Both password windows compare the old password with its hash: a wrong one
// changes nothing, a right one stores the new password as a hash.
TEST_F(AccountsFixture, PasswordChangesCompareAgainstTheHash)
{
    // Each case opens its own window through a factory returning QDialog, so one loop drives both.
    // The three texts are that window's own wording for a mismatch, a wrong old password and
    // success.
    struct Case {
        std::function<std::unique_ptr<QDialog>()> open;
        QString account, oldPassword, mismatch, wrong, done;
    };
    const Case cases[] = {
        {[&] { return std::make_unique<TFmModiAdm>(ctx); }, "admin", "admin", "新密码和验证密码不相同！",
         "帐号和密码不正确，重新输入", "密码修改成功"},
        {[&] { return std::make_unique<TFmModiOptr>(ctx); }, "op1", "op1-secret", "新密码和验证密码不同！",
         "密码输入错误！", "密码修改成功！"},
    };
    for (const Case& c : cases) {
        prompter.clear();
        auto w = c.open();
        type(*w, "accountEdit", c.account);
        type(*w, "oldPasswordEdit", c.oldPassword);
        // The first click has a right old password but a repeat of New-secret-8, so only the
        // mismatch is reported.
        type(*w, "newPasswordEdit", "New-secret-9");
        type(*w, "repeatEdit", "New-secret-8");
        click(*w, "okButton");
        // The second click has matching new passwords but a wrong old one; the check after it
        // shows the stored password was not touched.
        type(*w, "oldPasswordEdit", "not-it");
        type(*w, "repeatEdit", "New-secret-9");
        click(*w, "okButton");
        EXPECT_TRUE(passwordIs(c.account, c.oldPassword));
        // The third click, with the right old password, is the only one that changes it, and the
        // three prompts must be exactly these.
        type(*w, "oldPasswordEdit", c.oldPassword);
        click(*w, "okButton");
        EXPECT_EQ(prompter.texts(), (QStringList{c.mismatch, c.wrong, c.done}));
        EXPECT_TRUE(passwordIs(c.account, "New-secret-9"));
        EXPECT_FALSE(passwordIs(c.account, c.oldPassword));
    }
    EXPECT_FALSE(holds("New-secret-9"));

    // The operator window changes operators only, not an administrator's password.
    prompter.clear();
    // After the loop, admin's password is New-secret-9, yet the operator window reports that right
    // password as wrong.
    TFmModiOptr w(ctx);
    type(w, "accountEdit", "admin");
    type(w, "oldPasswordEdit", "New-secret-9");
    click(w, "okButton");
    EXPECT_EQ(prompter.last(), QString("密码输入错误！"));
}

// An operator finds his own account filled in and changes only his own password.
TEST_F(AccountsFixture, AnOperatorChangesOnlyHisOwnPassword)
{
    loginaccounts::add(program.db(), "op2", "op2-secret", "", loginaccounts::kOperator, "");
    // Logged in as op1, class 1, the window opens with op1 in a read-only account field.
    ctx.account = "op1";
    ctx.loginClass = 1;
    TFmModiOptr w(ctx);
    QLineEdit* account = w.findChild<QLineEdit*>("accountEdit");
    EXPECT_EQ(account->text(), QString("op1"));
    EXPECT_TRUE(account->isReadOnly());
    // setText bypasses read-only. With op2's right old password the change is still refused and
    // op2's password stays, so the window checks op1, the logged-in account, not the field.
    account->setText("op2"); // even if the field were changed
    type(w, "oldPasswordEdit", "op2-secret");
    type(w, "newPasswordEdit", "x");
    type(w, "repeatEdit", "x");
    click(w, "okButton");
    EXPECT_EQ(prompter.last(), QString("密码输入错误！"));
    EXPECT_TRUE(passwordIs("op2", "op2-secret"));
}
