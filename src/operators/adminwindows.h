#pragma once
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// 添加管理员: the administrator at the keyboard confirms his password, then
// adds administrator accounts (several in one opening).
class TFmAddadm : public QDialog {
    Q_OBJECT
public:
    explicit TFmAddadm(AppContext& ctx, QWidget* parent = nullptr);

    void onVerify(); // "确定"
    void onAdd();    // "添加"

private:
    AppContext& m_ctx;
    QLineEdit *m_verifyPassword, *m_account, *m_password, *m_repeat, *m_name;
    QPlainTextEdit* m_memo;
    QPushButton* m_add;
};

// 修改管理员密码: a new password for an account whose old one is known.
class TFmModiAdm : public QDialog {
    Q_OBJECT
public:
    explicit TFmModiAdm(AppContext& ctx, QWidget* parent = nullptr);

    void onChange(); // "确定"

private:
    AppContext& m_ctx;
    QLineEdit *m_account, *m_oldPassword, *m_newPassword, *m_repeat;
};

// 删除管理员: the administrator at the keyboard confirms his password, looks
// the account up and deletes it; the last administrator is never deleted.
class TFmDelAdm : public QDialog {
    Q_OBJECT
public:
    explicit TFmDelAdm(AppContext& ctx, QWidget* parent = nullptr);

    void onVerify(); // "确定"
    void onLookup(); // "查找"
    void onDelete(); // "删除"

private:
    AppContext& m_ctx;
    QLineEdit *m_verifyPassword, *m_account, *m_name;
    QPlainTextEdit* m_memo;
    QPushButton *m_lookup, *m_delete;
};

} // namespace ombx
