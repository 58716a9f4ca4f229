#include "operatorwindows.h"

#include "accountform.h"
#include "loginaccounts.h"
#include "appcontext.h"
#include "errors.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

using namespace accountform;

// ---------------------------------------------------------------- TFmAddOptr

TFmAddOptr::TFmAddOptr(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmAddOptr"));
    setWindowTitle(QStringLiteral("添加操作员"));
    m_account = field(this, QStringLiteral("accountEdit"));
    m_password = field(this, QStringLiteral("passwordEdit"), true);
    m_repeat = field(this, QStringLiteral("repeatEdit"), true);
    m_name = field(this, QStringLiteral("nameEdit"));
    m_memo = memo(this, QStringLiteral("memoEdit"));
    auto* form = new QFormLayout;
    addRow(form, QStringLiteral("帐号："), m_account);
    addRow(form, QStringLiteral("密码："), m_password);
    addRow(form, QStringLiteral("验证密码："), m_repeat);
    addRow(form, QStringLiteral("姓名："), m_name);
    addRow(form, QStringLiteral("备注："), m_memo);

    auto* ok = button(this, QStringLiteral("确定"), QStringLiteral("okButton"));
    auto* quit = button(this, QStringLiteral("退出"), QStringLiteral("quitButton"));
    connect(ok, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onAdd(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow({ok, quit}));
    setMinimumWidth(320);
    keyboardFirst(this, m_account);
}

void TFmAddOptr::onAdd()
{
    // An operator without a name would sign every sale with an empty text,
    // and a password nobody could repeat locks the new operator out: both
    // are refused as the administrator window refuses them.
    const QString account = m_account->text();
    if (account.trimmed().isEmpty()) {
        m_ctx.prompter->info(QStringLiteral("帐号不能为空！"));
        return;
    }
    if (m_password->text() != m_repeat->text()) {
        m_ctx.prompter->info(QStringLiteral("密码和验证密码不正确！"));
        return;
    }
    // Account names are unique over both classes, so an administrator's
    // name is taken as well.
    if (loginaccounts::exists(*m_ctx.db, account, loginaccounts::kAnyClass)) {
        m_ctx.prompter->info(QStringLiteral("帐号已经存在，请重新选择！"));
        return;
    }
    loginaccounts::checkRow(account, m_name->text(), loginaccounts::kOperator, m_memo->toPlainText());
    try {
        loginaccounts::add(*m_ctx.db, account, m_password->text(), m_name->text(), loginaccounts::kOperator,
                      m_memo->toPlainText());
    } catch (const DatabaseError&) {
        m_ctx.prompter->info(QStringLiteral("操作员添加失败！"));
        return;
    }
    m_ctx.prompter->info(QStringLiteral("操作员添加成功！"));
}

// ---------------------------------------------------------------- TFmModiOptr

TFmModiOptr::TFmModiOptr(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmModiOptr"));
    setWindowTitle(QStringLiteral("修改操作员密码"));
    m_account = field(this, QStringLiteral("accountEdit"));
    if (ctx.loginClass == loginaccounts::kOperator) {
        // An operator changes only his own password.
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
    addRow(form, QStringLiteral("验证密码："), m_repeat);

    auto* ok = button(this, QStringLiteral("确定"), QStringLiteral("okButton"));
    auto* quit = button(this, QStringLiteral("退出"), QStringLiteral("quitButton"));
    connect(ok, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onChange(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow({ok, quit}));
    setMinimumWidth(300);
    // An operator's own account is filled in: he starts at the old password.
    keyboardFirst(this, ctx.loginClass == loginaccounts::kOperator ? m_oldPassword : m_account);
}

void TFmModiOptr::onChange()
{
    if (m_newPassword->text() != m_repeat->text()) {
        m_ctx.prompter->info(QStringLiteral("新密码和验证密码不同！"));
        return;
    }
    const QString account = m_ctx.loginClass == loginaccounts::kOperator ? m_ctx.account : m_account->text();
    if (!loginaccounts::verify(*m_ctx.db, account, m_oldPassword->text(), loginaccounts::kOperator)) {
        m_ctx.prompter->info(QStringLiteral("密码输入错误！"));
        return;
    }
    int changed = 0;
    try {
        changed = loginaccounts::setPassword(*m_ctx.db, account, m_newPassword->text(), loginaccounts::kOperator);
    } catch (const DatabaseError&) {
    }
    m_ctx.prompter->info(changed > 0 ? QStringLiteral("密码修改成功！") : QStringLiteral("密码修改失败！"));
}

// ---------------------------------------------------------------- TFmDelOptr

TFmDelOptr::TFmDelOptr(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmDelOptr"));
    setWindowTitle(QStringLiteral("删除操作员"));
    m_verifyAccount = field(this, QStringLiteral("verifyAccountEdit"));
    m_verifyAccount->setText(ctx.account);
    m_verifyPassword = field(this, QStringLiteral("verifyPasswordEdit"), true);
    auto* verify = button(this, QStringLiteral("确定"), QStringLiteral("verifyButton"));
    auto* check = new QGroupBox(QStringLiteral("管理员验证："), this);
    auto* checkForm = new QFormLayout(check);
    addRow(checkForm, QStringLiteral("账号："), m_verifyAccount);
    addRow(checkForm, QStringLiteral("密码："), m_verifyPassword);
    checkForm->addRow(buttonRow({verify}));

    m_account = field(this, QStringLiteral("accountEdit"));
    m_lookup = button(this, QStringLiteral("查找"), QStringLiteral("lookupButton"));
    m_lookup->setEnabled(false);
    m_name = field(this, QStringLiteral("nameEdit"));
    m_name->setReadOnly(true);
    m_memo = memo(this, QStringLiteral("memoEdit"));
    m_memo->setReadOnly(true);
    auto* group = new QGroupBox(QStringLiteral("删除操作员："), this);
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

void TFmDelOptr::onVerify()
{
    if (!loginaccounts::verify(*m_ctx.db, m_verifyAccount->text(), m_verifyPassword->text(), loginaccounts::kAdministrator)) {
        m_ctx.prompter->info(QStringLiteral("管理员密码输入错误！"));
        return;
    }
    m_lookup->setEnabled(true);
}

void TFmDelOptr::onLookup()
{
    const auto person = loginaccounts::find(*m_ctx.db, m_account->text(), loginaccounts::kOperator);
    if (!person) {
        m_ctx.prompter->info(QStringLiteral("没有此操作员帐号！"));
        return;
    }
    m_name->setText(person->name);
    m_memo->setPlainText(person->memo);
    m_delete->setEnabled(true);
}

void TFmDelOptr::onDelete()
{
    int removed = 0;
    try {
        removed = loginaccounts::removeOperator(*m_ctx.db, m_account->text());
    } catch (const DatabaseError&) {
        m_ctx.prompter->info(QStringLiteral("操作员删除失败！"));
        return;
    }
    // The field may have been changed after the lookup: deleting nothing is
    // no success.
    m_ctx.prompter->info(removed > 0 ? QStringLiteral("操作员删除成功") : QStringLiteral("没有此操作员帐号！"));
}

} // namespace ombx
