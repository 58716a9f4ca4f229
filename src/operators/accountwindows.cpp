/*
 * Implements the three account dialogs that the administrator and operator windows derive from:
 * adding an account, changing a password and deleting an account. Each constructor copies its
 * Setup, whose class and texts decide which rows of adm are touched and what the prompter says.
 * The handlers check the typed values first and only then call loginaccounts, which reads and
 * writes the table. A DatabaseError is caught and shown as the Setup's failure text. The delete
 * dialog unlocks its steps in the order verify, look up, delete, and each subclass supplies the
 * verify step.
 */
#include "accountwindows.h"

#include "accountform.h"
#include "appcontext.h"
#include "errors.h"
#include "forms.h"
#include "keyboard.h"
#include "loginaccounts.h"
#include "prompter.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

using namespace accountform;

// ---------------------------------------------------------------- AccountAddWindow

AccountAddWindow::AccountAddWindow(AppContext& ctx, const Setup& setup, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_setup(setup)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.title);
}

// The widgets get this dialog as parent here, while `form` only arranges them; the caller decides
// where `form` sits.
void AccountAddWindow::addAccountRows(QFormLayout* form)
{
    m_account = field(this, QStringLiteral("accountEdit"));
    m_password = field(this, QStringLiteral("passwordEdit"), true);
    m_repeat = field(this, QStringLiteral("repeatEdit"), true);
    m_name = field(this, QStringLiteral("nameEdit"));
    m_memo = memo(this, QStringLiteral("memoEdit"));
    addRow(form, QStringLiteral("帐号："), m_account);
    addRow(form, QStringLiteral("密码："), m_password);
    addRow(form, QStringLiteral("验证密码："), m_repeat);
    addRow(form, QStringLiteral("姓名："), m_name);
    addRow(form, QStringLiteral("备注："), m_memo);
}

void AccountAddWindow::onAdd()
{
    // An account without a name would sign every sale with an empty text,
    // and a password nobody could repeat locks the new account out.
    const QString account = m_account->text();
    if (account.trimmed().isEmpty()) {
        m_ctx.prompter->info(QStringLiteral("帐号不能为空！"));
        return;
    }
    // The two password texts are compared exactly, with nothing trimmed.
    if (m_password->text() != m_repeat->text()) {
        m_ctx.prompter->info(QStringLiteral("密码和验证密码不正确！"));
        return;
    }
    // Account names are unique over both classes, so a name the other class
    // holds is taken as well.
    if (loginaccounts::exists(*m_ctx.db, account, loginaccounts::kAnyClass)) {
        m_ctx.prompter->info(QStringLiteral("帐号已经存在，请重新选择！"));
        return;
    }
    // A value too long for its column goes to the error box with its reason.
    loginaccounts::checkRow(account, m_name->text(), m_setup.accountClass, m_memo->toPlainText());
    // Once the checks have passed, only the database can still refuse the row, and a DatabaseError
    // ends the add with the Setup's failed text.
    try {
        loginaccounts::add(*m_ctx.db, account, m_password->text(), m_name->text(), m_setup.accountClass,
                           m_memo->toPlainText());
    } catch (const DatabaseError&) {
        m_ctx.prompter->info(m_setup.failed);
        return;
    }
    // The fields are not cleared, so pressing add again with the same account stops at the exists
    // check.
    m_ctx.prompter->info(m_setup.added);
}

// ---------------------------------------------------------------- PasswordChangeWindow

PasswordChangeWindow::PasswordChangeWindow(AppContext& ctx, const Setup& setup, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_setup(setup),
      m_ownAccount(setup.operatorChangesOwn && ctx.loginClass == loginaccounts::kOperator)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.title);
    m_account = field(this, QStringLiteral("accountEdit"));
    // An operator's own account is shown and locked. For an administrator, or when the Setup does
    // not allow it, the field starts empty and is typed.
    if (m_ownAccount) {
        m_account->setText(ctx.account);
        m_account->setReadOnly(true);
    }
    m_oldPassword = field(this, QStringLiteral("oldPasswordEdit"));
    m_newPassword = field(this, QStringLiteral("newPasswordEdit"), true);
    m_repeat = field(this, QStringLiteral("repeatEdit"), true);
    auto* form = new QFormLayout;
    addRow(form, QStringLiteral("帐号："), m_account);
    addRow(form, QStringLiteral("旧密码："), m_oldPassword);
    addRow(form, QStringLiteral("新密码："), m_newPassword);
    addRow(form, setup.repeatCaption, m_repeat);

    auto* ok = button(this, QStringLiteral("确定"), QStringLiteral("okButton"));
    auto* quit = button(this, QStringLiteral("退出"), QStringLiteral("quitButton"));
    connect(ok, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onChange(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow({ok, quit}));
    setMinimumWidth(300);
    // With the account filled in, the typing starts at the old password.
    keyboardFirst(this, m_ownAccount ? m_oldPassword : m_account);
}

void PasswordChangeWindow::onChange()
{
    // The repeat check comes first, so a mismatch never reaches the database.
    if (m_newPassword->text() != m_repeat->text()) {
        m_ctx.prompter->info(m_setup.mismatch);
        return;
    }
    // For one's own account the logged-in name is used, not the field's text.
    const QString account = m_ownAccount ? m_ctx.account : m_account->text();
    // The old password must match a row of the Setup's class. With kAnyClass, anyone who knows an
    // account's old password may change it, whichever class the account has.
    if (!loginaccounts::verify(*m_ctx.db, account, m_oldPassword->text(), m_setup.accountClass)) {
        m_ctx.prompter->info(m_setup.wrongPassword);
        return;
    }
    int changed = 0;
    // A refused update leaves changed at 0. A database error and an update that touched no row
    // therefore both give the failed text.
    try {
        changed = loginaccounts::setPassword(*m_ctx.db, account, m_newPassword->text(), m_setup.accountClass);
    } catch (const DatabaseError&) {
    }
    m_ctx.prompter->info(changed > 0 ? m_setup.changed : m_setup.failed);
}

// ---------------------------------------------------------------- AccountDeleteWindow

AccountDeleteWindow::AccountDeleteWindow(AppContext& ctx, const Setup& setup, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_setup(setup)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.title);
    // Either way the field holds the login account: editable and prefilled, or the read-only login
    // field.
    if (setup.typedVerifyAccount) {
        m_verifyAccount = field(this, QStringLiteral("verifyAccountEdit"));
        m_verifyAccount->setText(ctx.account);
    } else {
        m_verifyAccount = loginAccountField(this, ctx.account);
    }
    m_verifyPassword = field(this, QStringLiteral("verifyPasswordEdit"), true);
    auto* verify = button(this, QStringLiteral("确定"), QStringLiteral("verifyButton"));
    QGroupBox* check = verificationGroup(this, QStringLiteral("账号："), m_verifyAccount, m_verifyPassword, verify);

    m_account = field(this, QStringLiteral("accountEdit"));
    m_lookup = button(this, QStringLiteral("查找"), QStringLiteral("lookupButton"));
    // Lookup and delete start disabled. The subclass's onVerify enables lookup, and a found
    // account enables delete, so each step needs the one before it.
    m_lookup->setEnabled(false);
    m_name = field(this, QStringLiteral("nameEdit"));
    m_name->setReadOnly(true);
    m_memo = memo(this, QStringLiteral("memoEdit"));
    m_memo->setReadOnly(true);
    auto* group = new QGroupBox(setup.group, this);
    auto* form = new QFormLayout(group);
    addRowWithButton(form, QStringLiteral("账号："), m_account, m_lookup);
    addRow(form, QStringLiteral("姓名："), m_name);
    addRow(form, QStringLiteral("备注："), m_memo);

    m_delete = button(this, QStringLiteral("删除"), QStringLiteral("deleteButton"));
    m_delete->setEnabled(false);
    auto* quit = button(this, QStringLiteral("退出"), QStringLiteral("quitButton"));
    connect(verify, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onVerify(); }));
    connect(m_lookup, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onLookup(); }));
    connect(m_delete, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onDelete(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(check);
    layout->addWidget(group);
    layout->addLayout(buttonRow({m_delete, quit}));
    setMinimumWidth(340);
    // The administrator's own account is filled in: he starts at his password.
    keyboardFirst(this, m_verifyPassword);
}

void AccountDeleteWindow::onLookup()
{
    // The account text is used untrimmed and must belong to the Setup's class; an account of the
    // other class counts as not found.
    const auto person = loginaccounts::find(*m_ctx.db, m_account->text(), m_setup.accountClass);
    if (!person) {
        // An unknown account only gets the notFound text. The name, remark and delete button stay
        // as an earlier lookup left them.
        m_ctx.prompter->info(m_setup.notFound);
        return;
    }
    m_name->setText(person->name);
    m_memo->setPlainText(person->memo);
    // The account field stays editable after the lookup, so the subclass's delete reads it again.
    m_delete->setEnabled(true);
}

} // namespace ombx
