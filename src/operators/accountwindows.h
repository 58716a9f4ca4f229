#pragma once
#include <QDialog>
#include <QString>

class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ombx {

struct AppContext;

// What the administrator and operator account windows have in common. Each
// pair differs only in the class of account it works on and in its texts;
// those come in a Setup from the window.

// Adding an account: the five account fields and the add behind them. The
// window itself lays the fields out and decides when the add may be pressed.
class AccountAddWindow : public QDialog {
    Q_OBJECT
public:
    void onAdd();

protected:
    struct Setup {
        QString objectName, title;
        int accountClass;
        QString failed, added; // what the add says when refused, when done
    };
    AccountAddWindow(AppContext& ctx, const Setup& setup, QWidget* parent);
    // Makes the account, password, repeat, name and remark fields and lays
    // them into `form`.
    void addAccountRows(QFormLayout* form);

    AppContext& m_ctx;
    QLineEdit *m_account = nullptr, *m_password = nullptr, *m_repeat = nullptr, *m_name = nullptr;
    QPlainTextEdit* m_memo = nullptr;

private:
    Setup m_setup;
};

// Changing a password: account, old password, new password twice.
class PasswordChangeWindow : public QDialog {
    Q_OBJECT
public:
    void onChange(); // "确定"

protected:
    struct Setup {
        QString objectName, title;
        int accountClass; // whose password may change (or any class's)
        // An operator logged in changes only his own password: his account is
        // filled in, read-only, and used whatever the field holds.
        bool operatorChangesOwn;
        QString repeatCaption;
        QString mismatch, wrongPassword, changed, failed;
    };
    PasswordChangeWindow(AppContext& ctx, const Setup& setup, QWidget* parent);

private:
    AppContext& m_ctx;
    Setup m_setup;
    bool m_ownAccount;
    QLineEdit *m_account, *m_oldPassword, *m_newPassword, *m_repeat;
};

// Deleting an account: an administrator confirms his password, looks the
// account up and deletes it. The window says how the password is checked
// and what the delete does.
class AccountDeleteWindow : public QDialog {
    Q_OBJECT
public:
    virtual void onVerify() = 0; // "确定"
    void onLookup();             // "查找"
    virtual void onDelete() = 0; // "删除"

protected:
    struct Setup {
        QString objectName, title, group;
        int accountClass;
        // Whether the administrator types the account he confirms with (his
        // own is filled in) or it is always the login account, shown read-only.
        bool typedVerifyAccount;
        QString notFound; // the lookup's answer for an account that is none
    };
    AccountDeleteWindow(AppContext& ctx, const Setup& setup, QWidget* parent);

    AppContext& m_ctx;
    QLineEdit *m_verifyAccount, *m_verifyPassword, *m_account, *m_name;
    QPlainTextEdit* m_memo;
    QPushButton *m_lookup, *m_delete;

private:
    Setup m_setup;
};

} // namespace ombx
