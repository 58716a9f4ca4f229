/*
 * Sets up the three administrator windows on the shared account dialogs, giving each a Setup for
 * class 0 or for any class. Adding requires the logged-in administrator's password first, which
 * enables the add button. Deleting also requires that password, which enables lookup, and the
 * delete itself goes through removeAdministrator so that the last administrator remains. Changing
 * a password requires only the account's old password.
 */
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
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

using namespace accountform;

// ---------------------------------------------------------------- TFmAddadm

TFmAddadm::TFmAddadm(AppContext& ctx, QWidget* parent)
    : AccountAddWindow(ctx,
                       {.objectName = QStringLiteral("TFmAddadm"),
                        .title = QStringLiteral("添加管理员"),
                        .accountClass = loginaccounts::kAdministrator,
                        .failed = QStringLiteral("管理员添加失败！"),
                        .added = QStringLiteral("管理员添加成功！")},
                       parent)
{
    // The login field is disabled as well as read-only. The check uses ctx.account directly, not
    // this field's text.
    QLineEdit* login = loginAccountField(this, ctx.account);
    login->setEnabled(false);
    m_verifyPassword = field(this, QStringLiteral("verifyPasswordEdit"), true);
    auto* verify = button(this, QStringLiteral("确定"), QStringLiteral("verifyButton"));
    QGroupBox* check = verificationGroup(this, QStringLiteral("帐号："), login, m_verifyPassword, verify);

    auto* group = new QGroupBox(QStringLiteral("添加管理员："), this);
    addAccountRows(new QFormLayout(group));

    m_add = button(this, QStringLiteral("添加"), QStringLiteral("addButton"));
    // Add stays off until onVerify accepts the password. Once on, it stays on for further accounts
    // in this opening.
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
    // The password is checked against the login account in any class. Success shows no message; it
    // only enables the add button.
    if (!loginaccounts::verify(*m_ctx.db, m_ctx.account, m_verifyPassword->text(), loginaccounts::kAnyClass)) {
        m_ctx.prompter->info(QStringLiteral("密码输入不正确！"));
        return;
    }
    m_add->setEnabled(true);
}

// ---------------------------------------------------------------- TFmModiAdm

TFmModiAdm::TFmModiAdm(AppContext& ctx, QWidget* parent)
    : PasswordChangeWindow(ctx,
                           {.objectName = QStringLiteral("TFmModiAdm"),
                            .title = QStringLiteral("修改管理员密码"),
                            .accountClass = loginaccounts::kAnyClass,
                            .operatorChangesOwn = false,
                            .repeatCaption = QStringLiteral("密码验证："),
                            .mismatch = QStringLiteral("新密码和验证密码不相同！"),
                            .wrongPassword = QStringLiteral("帐号和密码不正确，重新输入"),
                            .changed = QStringLiteral("密码修改成功"),
                            .failed = QStringLiteral("密码修改失败")},
                           parent)
{
}

// ---------------------------------------------------------------- TFmDelAdm

TFmDelAdm::TFmDelAdm(AppContext& ctx, QWidget* parent)
    : AccountDeleteWindow(ctx,
                          {.objectName = QStringLiteral("TFmDelAdm"),
                           .title = QStringLiteral("删除管理员"),
                           .group = QStringLiteral("删除管理员："),
                           .accountClass = loginaccounts::kAdministrator,
                           .typedVerifyAccount = false,
                           .notFound = QStringLiteral("不存在此帐号！")},
                          parent)
{
}

void TFmDelAdm::onVerify()
{
    // Unlike the add window, only an administrator-class row of the login account passes here, and
    // success is announced before lookup is enabled.
    if (!loginaccounts::verify(*m_ctx.db, m_ctx.account, m_verifyPassword->text(), loginaccounts::kAdministrator)) {
        m_ctx.prompter->info(QStringLiteral("管理员验证的密码输入不正确！"));
        return;
    }
    m_ctx.prompter->info(QStringLiteral("管理员验证成功！"));
    m_lookup->setEnabled(true);
}

void TFmDelAdm::onDelete()
{
    loginaccounts::Removal r;
    try {
        // Spaces around the typed account are trimmed before the delete.
        r = loginaccounts::removeAdministrator(*m_ctx.db, m_account->text().trimmed());
    } catch (const DatabaseError&) {
        // A DatabaseError ends the delete with its own text; nothing else is shown.
        m_ctx.prompter->info(QStringLiteral("管理员删除失败！"));
        return;
    }
    // Example: with administrators A and B, deleting A finds B as another administrator and
    // removes A. With A alone, the call returns LastAdministrator and A stays. Deleting C while A
    // and B exist removes no row and gives NotFound.
    switch (r) {
    case loginaccounts::Removal::LastAdministrator:
        m_ctx.prompter->info(QStringLiteral("当前管理员就一个帐号，不能删除，否则以后不能登陆管理员界面！"));
        break;
    case loginaccounts::Removal::NotFound:
        // The field was changed after the lookup to an account that is none.
        m_ctx.prompter->info(QStringLiteral("不存在此帐号！"));
        break;
    case loginaccounts::Removal::Removed:
        // Delete stays enabled afterwards, so pressing it again for the same account now gives
        // NotFound.
        m_ctx.prompter->info(QStringLiteral("管理员删除成功！"));
        break;
    }
}

} // namespace ombx
