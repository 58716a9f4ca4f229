#pragma once
#include "accountwindows.h"

class QLineEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// 添加管理员: the administrator at the keyboard confirms his password, then
// adds administrator accounts (several in one opening).
class TFmAddadm : public AccountAddWindow {
    Q_OBJECT
public:
    explicit TFmAddadm(AppContext& ctx, QWidget* parent = nullptr);

    void onVerify(); // "确定"

private:
    QLineEdit* m_verifyPassword;
    QPushButton* m_add; // "添加"
};

// 修改管理员密码: a new password for an account whose old one is known.
class TFmModiAdm : public PasswordChangeWindow {
    Q_OBJECT
public:
    explicit TFmModiAdm(AppContext& ctx, QWidget* parent = nullptr);
};

// 删除管理员: the administrator at the keyboard confirms his password, looks
// the account up and deletes it; the last administrator is never deleted.
class TFmDelAdm : public AccountDeleteWindow {
    Q_OBJECT
public:
    explicit TFmDelAdm(AppContext& ctx, QWidget* parent = nullptr);

    void onVerify() override;
    void onDelete() override;
};

} // namespace ombx
