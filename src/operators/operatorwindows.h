#pragma once
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// 添加操作员: adds an operator account.
class TFmAddOptr : public QDialog {
    Q_OBJECT
public:
    explicit TFmAddOptr(AppContext& ctx, QWidget* parent = nullptr);

    void onAdd(); // "确定"

private:
    AppContext& m_ctx;
    QLineEdit *m_account, *m_password, *m_repeat, *m_name;
    QPlainTextEdit* m_memo;
};

// 修改操作员密码: an operator changes his own password; an administrator
// changes any operator's whose old password he is given.
class TFmModiOptr : public QDialog {
    Q_OBJECT
public:
    explicit TFmModiOptr(AppContext& ctx, QWidget* parent = nullptr);

    void onChange(); // "确定"

private:
    AppContext& m_ctx;
    QLineEdit *m_account, *m_oldPassword, *m_newPassword, *m_repeat;
};

// 删除操作员: an administrator confirms his password, looks the operator up
// and deletes the account.
class TFmDelOptr : public QDialog {
    Q_OBJECT
public:
    explicit TFmDelOptr(AppContext& ctx, QWidget* parent = nullptr);

    void onVerify(); // "确定"
    void onLookup(); // "查找"
    void onDelete(); // "删除"

private:
    AppContext& m_ctx;
    QLineEdit *m_verifyAccount, *m_verifyPassword, *m_account, *m_name;
    QPlainTextEdit* m_memo;
    QPushButton *m_lookup, *m_delete;
};

} // namespace ombx
