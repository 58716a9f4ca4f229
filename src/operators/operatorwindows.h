#pragma once
#include "accountwindows.h"

namespace ombx {

struct AppContext;

// 添加操作员: adds an operator account.
class TFmAddOptr : public AccountAddWindow {
    Q_OBJECT
public:
    explicit TFmAddOptr(AppContext& ctx, QWidget* parent = nullptr);
};

// 修改操作员密码: an operator changes his own password; an administrator
// changes any operator's whose old password he is given.
class TFmModiOptr : public PasswordChangeWindow {
    Q_OBJECT
public:
    explicit TFmModiOptr(AppContext& ctx, QWidget* parent = nullptr);
};

// 删除操作员: an administrator confirms his password, looks the operator up
// and deletes the account.
class TFmDelOptr : public AccountDeleteWindow {
    Q_OBJECT
public:
    explicit TFmDelOptr(AppContext& ctx, QWidget* parent = nullptr);

    void onVerify() override;
    void onDelete() override;
};

} // namespace ombx
