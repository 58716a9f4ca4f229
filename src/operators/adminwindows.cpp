#include "adminwindows.h"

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

namespace {

// The login account, shown but not typed over: the verification is always
// the logged-in administrator's.
QLineEdit* loginAccountField(QWidget* parent, const QString& account)
{
    QLineEdit* e = field(parent, QStringLiteral("loginAccountEdit"));
    e->setText(account);
    e->setReadOnly(true);
    return e;
}

} // namespace

// ---------------------------------------------------------------- TFmAddadm

TFmAddadm::TFmAddadm(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmAddadm"));
    setWindowTitle(QStringLiteral("添加管理员"));
    QLineEdit* login = loginAccountField(this, ctx.account);
    login->setEnabled(false);
    m_verifyPassword = field(this, QStringLiteral("verifyPasswordEdit"), true);
    auto* verify = button(this, QStringLiteral("确定"), QStringLiteral("verifyButton"));
    auto* check = new QGroupBox(QStringLiteral("管理员验证："), this);
    auto* checkForm = new QFormLayout(check);
    addRow(checkForm, QStringLiteral("帐号："), login);
    addRow(checkForm, QStringLiteral("密码："), m_verifyPassword);
    checkForm->addRow(buttonRow({verify}));

    m_account = field(this, QStringLiteral("accountEdit"));
    m_password = field(this, QStringLiteral("passwordEdit"), true);
    m_repeat = field(this, QStringLiteral("repeatEdit"), true);
    m_name = field(this, QStringLiteral("nameEdit"));
    m_memo = memo(this, QStringLiteral("memoEdit"));
    auto* group = new QGroupBox(QStringLiteral("添加管理员："), this);
    auto* form = new QFormLayout(group);
    addRow(form, QStringLiteral("帐号："), m_account);
    addRow(form, QStringLiteral("密码："), m_password);
    addRow(form, QStringLiteral("验证密码："), m_repeat);
    addRow(form, QStringLiteral("姓名："), m_name);
    addRow(form, QStringLiteral("备注："), m_memo);

    m_add = button(this, QStringLiteral("添加"), QStringLiteral("addButton"));
    m_add->setEnabled(false);
    auto* quit = button(this, QStringLiteral("退出"), QStringLiteral("quitButton"));
    connect(verify, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onVerify(); }));
    connect(m_add, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onAdd(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(check);
    layout->addWidget(group);
    layout->addLayout(buttonRow({m_add, quit}));
    setMinimumWidth(340);
    keyboardFirst(this, m_verifyPassword);
}

void TFmAddadm::onVerify()
{
    if (!loginaccounts::verify(*m_ctx.db, m_ctx.account, m_verifyPassword->text(), loginaccounts::kAnyClass)) {
        m_ctx.prompter->info(QStringLiteral("密码输入不正确！"));
        return;
    }
    m_add->setEnabled(true);
}

void TFmAddadm::onAdd()
{
    const QString account = m_account->text();
    if (account.trimmed().isEmpty()) {
        m_ctx.prompter->info(QStringLiteral("帐号不能为空！"));
        return;
    }
    if (m_password->text() != m_repeat->text()) {
        m_ctx.prompter->info(QStringLiteral("密码和验证密码不正确！"));
        return;
    }
    if (loginaccounts::exists(*m_ctx.db, account, loginaccounts::kAnyClass)) {
        m_ctx.prompter->info(QStringLiteral("帐号已经存在，请重新选择！"));
        return;
    }
    // A value too long for its column goes to the error box with its reason.
    loginaccounts::checkRow(account, m_name->text(), loginaccounts::kAdministrator, m_memo->toPlainText());
    try {
        loginaccounts::add(*m_ctx.db, account, m_password->text(), m_name->text(), loginaccounts::kAdministrator,
                      m_memo->toPlainText());
    } catch (const DatabaseError&) {
        m_ctx.prompter->info(QStringLiteral("管理员添加失败！"));
        return;
    }
    m_ctx.prompter->info(QStringLiteral("管理员添加成功！"));
}

// ---------------------------------------------------------------- TFmModiAdm

TFmModiAdm::TFmModiAdm(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmModiAdm"));
    setWindowTitle(QStringLiteral("修改管理员密码"));
    m_account = field(this, QStringLiteral("accountEdit"));
    m_oldPassword = field(this, QStringLiteral("oldPasswordEdit"));
    m_newPassword = field(this, QStringLiteral("newPasswordEdit"), true);
    m_repeat = field(this, QStringLiteral("repeatEdit"), true);
    auto* form = new QFormLayout;
    addRow(form, QStringLiteral("帐号："), m_account);
    addRow(form, QStringLiteral("旧密码："), m_oldPassword);
    addRow(form, QStringLiteral("新密码："), m_newPassword);
    addRow(form, QStringLiteral("密码验证："), m_repeat);

    auto* ok = button(this, QStringLiteral("确定"), QStringLiteral("okButton"));
    auto* quit = button(this, QStringLiteral("退出"), QStringLiteral("quitButton"));
    connect(ok, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onChange(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow({ok, quit}));
    setMinimumWidth(300);
    keyboardFirst(this, m_account);
}

void TFmModiAdm::onChange()
{
    if (m_newPassword->text() != m_repeat->text()) {
        m_ctx.prompter->info(QStringLiteral("新密码和验证密码不相同！"));
        return;
    }
    const QString account = m_account->text();
    if (!loginaccounts::verify(*m_ctx.db, account, m_oldPassword->text(), loginaccounts::kAnyClass)) {
        m_ctx.prompter->info(QStringLiteral("帐号和密码不正确，重新输入"));
        return;
    }
    int changed = 0;
    try {
        changed = loginaccounts::setPassword(*m_ctx.db, account, m_newPassword->text(), loginaccounts::kAnyClass);
    } catch (const DatabaseError&) {
    }
    m_ctx.prompter->info(changed > 0 ? QStringLiteral("密码修改成功") : QStringLiteral("密码修改失败"));
}

// ---------------------------------------------------------------- TFmDelAdm

TFmDelAdm::TFmDelAdm(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmDelAdm"));
    setWindowTitle(QStringLiteral("删除管理员"));
    QLineEdit* login = loginAccountField(this, ctx.account);
    m_verifyPassword = field(this, QStringLiteral("verifyPasswordEdit"), true);
    auto* verify = button(this, QStringLiteral("确定"), QStringLiteral("verifyButton"));
    auto* check = new QGroupBox(QStringLiteral("管理员验证："), this);
    auto* checkForm = new QFormLayout(check);
    addRow(checkForm, QStringLiteral("账号："), login);
    addRow(checkForm, QStringLiteral("密码："), m_verifyPassword);
    checkForm->addRow(buttonRow({verify}));

    m_account = field(this, QStringLiteral("accountEdit"));
    m_lookup = button(this, QStringLiteral("查找"), QStringLiteral("lookupButton"));
    m_lookup->setEnabled(false);
    m_name = field(this, QStringLiteral("nameEdit"));
    m_name->setReadOnly(true);
    m_memo = memo(this, QStringLiteral("memoEdit"));
    m_memo->setReadOnly(true);
    auto* group = new QGroupBox(QStringLiteral("删除管理员："), this);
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
    keyboardFirst(this, m_verifyPassword);
}

void TFmDelAdm::onVerify()
{
    if (!loginaccounts::verify(*m_ctx.db, m_ctx.account, m_verifyPassword->text(), loginaccounts::kAdministrator)) {
        m_ctx.prompter->info(QStringLiteral("管理员验证的密码输入不正确！"));
        return;
    }
    m_ctx.prompter->info(QStringLiteral("管理员验证成功！"));
    m_lookup->setEnabled(true);
}

void TFmDelAdm::onLookup()
{
    const auto person = loginaccounts::find(*m_ctx.db, m_account->text(), loginaccounts::kAdministrator);
    if (!person) {
        m_ctx.prompter->info(QStringLiteral("不存在此帐号！"));
        return;
    }
    m_name->setText(person->name);
    m_memo->setPlainText(person->memo);
    m_delete->setEnabled(true);
}

void TFmDelAdm::onDelete()
{
    loginaccounts::Removal r;
    try {
        r = loginaccounts::removeAdministrator(*m_ctx.db, m_account->text().trimmed());
    } catch (const DatabaseError&) {
        m_ctx.prompter->info(QStringLiteral("管理员删除失败！"));
        return;
    }
    switch (r) {
    case loginaccounts::Removal::LastAdministrator:
        m_ctx.prompter->info(QStringLiteral("当前管理员就一个帐号，不能删除，否则以后不能登陆管理员界面！"));
        break;
    case loginaccounts::Removal::NotFound:
        // The field was changed after the lookup to an account that is none.
        m_ctx.prompter->info(QStringLiteral("不存在此帐号！"));
        break;
    case loginaccounts::Removal::Removed:
        m_ctx.prompter->info(QStringLiteral("管理员删除成功！"));
        break;
    }
}

} // namespace ombx
