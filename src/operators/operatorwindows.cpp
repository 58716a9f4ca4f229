/*
 * Sets up the three operator windows on the shared account dialogs with class 1. Adding has no
 * administrator check, so its confirm button works at once. The password window lets a logged-in
 * operator change only his own password. Deleting requires an administrator account and password
 * to be typed in before lookup and delete unlock.
 */
#include "operatorwindows.h"

#include "accountform.h"
#include "loginaccounts.h"
#include "appcontext.h"
#include "errors.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

using namespace accountform;

// ---------------------------------------------------------------- TFmAddOptr

TFmAddOptr::TFmAddOptr(AppContext& ctx, QWidget* parent)
    : AccountAddWindow(ctx,
                       {.objectName = QStringLiteral("TFmAddOptr"),
                        .title = QStringLiteral("添加操作员"),
                        .accountClass = loginaccounts::kOperator,
                        .failed = QStringLiteral("操作员添加失败！"),
                        .added = QStringLiteral("操作员添加成功！")},
                       parent)
{
    // The rows go straight into the dialog's layout, with no group box around them.
    auto* form = new QFormLayout;
    addAccountRows(form);

    auto* ok = button(this, QStringLiteral("确定"), QStringLiteral("okButton"));
    auto* quit = button(this, QStringLiteral("退出"), QStringLiteral("quitButton"));
    // Confirm calls onAdd directly; nothing has to be verified first.
    connect(ok, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onAdd(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttonRow({ok, quit}));
    setMinimumWidth(320);
    keyboardFirst(this, m_account);
}

// ---------------------------------------------------------------- TFmModiOptr

TFmModiOptr::TFmModiOptr(AppContext& ctx, QWidget* parent)
    : PasswordChangeWindow(ctx,
                           {.objectName = QStringLiteral("TFmModiOptr"),
                            .title = QStringLiteral("修改操作员密码"),
                            .accountClass = loginaccounts::kOperator,
                            .operatorChangesOwn = true,
                            .repeatCaption = QStringLiteral("验证密码："),
                            .mismatch = QStringLiteral("新密码和验证密码不同！"),
                            .wrongPassword = QStringLiteral("密码输入错误！"),
                            .changed = QStringLiteral("密码修改成功！"),
                            .failed = QStringLiteral("密码修改失败！")},
                           parent)
{
}

// ---------------------------------------------------------------- TFmDelOptr

TFmDelOptr::TFmDelOptr(AppContext& ctx, QWidget* parent)
    : AccountDeleteWindow(ctx,
                          {.objectName = QStringLiteral("TFmDelOptr"),
                           .title = QStringLiteral("删除操作员"),
                           .group = QStringLiteral("删除操作员："),
                           .accountClass = loginaccounts::kOperator,
                           .typedVerifyAccount = true,
                           .notFound = QStringLiteral("没有此操作员帐号！")},
                          parent)
{
}

void TFmDelOptr::onVerify()
{
    // The typed account, prefilled with the login one, must be an administrator's with this
    // password, so any administrator can unlock the lookup this way.
    if (!loginaccounts::verify(*m_ctx.db, m_verifyAccount->text(), m_verifyPassword->text(), loginaccounts::kAdministrator)) {
        m_ctx.prompter->info(QStringLiteral("管理员密码输入错误！"));
        return;
    }
    // Success shows no message; only the lookup button becomes usable.
    m_lookup->setEnabled(true);
}

void TFmDelOptr::onDelete()
{
    int removed = 0;
    try {
        // removeOperator deletes only class-1 rows, so an administrator's name in the field
        // deletes nothing. The text goes in untrimmed.
        removed = loginaccounts::removeOperator(*m_ctx.db, m_account->text());
    } catch (const DatabaseError&) {
        // A DatabaseError gets its own text and ends the delete here.
        m_ctx.prompter->info(QStringLiteral("操作员删除失败！"));
        return;
    }
    // The field may have been changed after the lookup: deleting nothing is
    // no success.
    m_ctx.prompter->info(removed > 0 ? QStringLiteral("操作员删除成功") : QStringLiteral("没有此操作员帐号！"));
}

} // namespace ombx
