/*
 * Runs the login dialog: showEvent refills the account list and resets the failure count each time
 * it appears, and attempt passes the fields to login::check. A success fills the context's
 * account, bureau and class, points the journal at the account and writes the login record;
 * openReaderAndClose then opens the USB reader and accepts only if the login succeeded and the
 * reader opened. Failed attempts show check's message and count toward a limit of three, after
 * which the dialog rejects.
 */
#include "loginwindow.h"

#include "rowjournal.h"

#include "appcontext.h"
#include "cardlibrary.h"
#include "database.h"
#include "forms.h"
#include "keyboard.h"
#include "login.h"
#include "prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <optional>

namespace ombx {

TFmlogin::TFmlogin(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmlogin"));
    setWindowTitle(QStringLiteral("Qarvel电气售电管理系统软件登陆"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint);

    auto* title = new QLabel(QStringLiteral("Qarvel电气售电管理系统"), this);
    QFont big = title->font();
    big.setPixelSize(22);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("Version 6.04(USB接口读写器)"), this);
    version->setAlignment(Qt::AlignCenter);

    m_account = new QComboBox(this);
    m_account->setObjectName(QStringLiteral("ComboBox2"));
    m_account->setEditable(true);
    // Enter starts the attempt; it must not add the typed text to the list.
    m_account->setInsertPolicy(QComboBox::NoInsert);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("Edit2"));
    m_password->setEchoMode(QLineEdit::Password);
    m_class = new QComboBox(this);
    m_class->setObjectName(QStringLiteral("ComboBox1"));
    // List order must match login::classOfPosition: index 0 is the operator class, index 1 the
    // administrator class.
    m_class->addItems(login::kClassCaptions);
    m_class->setCurrentIndex(0);

    auto* form = new QFormLayout;
    addRow(form, QStringLiteral("帐号："), m_account);
    addRow(form, QStringLiteral("密码："), m_password);
    addRow(form, QStringLiteral("类别："), m_class);

    auto* ok = makeButton(QStringLiteral("登陆"), QStringLiteral("BitBtn1"), {}, this);
    auto* close = makeButton(QStringLiteral("关闭"), QStringLiteral("BitBtn2"), {}, this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TFmlogin::attempt);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addSpacing(12);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(380);
    keyboardFirst(this, m_account);
}

void TFmlogin::showEvent(QShowEvent* event)
{
    // The failure count restarts whenever the dialog is shown again.
    m_failures = 0;
    m_account->clear();
    try {
        m_account->addItems(login::accounts(*m_ctx.db));
    } catch (const DatabaseError&) {
        // An unreadable account table shows as an empty list; the attempt
        // itself then ends the program quietly.
    }
    // No account is preselected, so the editable field starts empty.
    m_account->setCurrentIndex(-1);
    m_account->setFocus();
    QDialog::showEvent(event);
}

void TFmlogin::attempt()
{
    // Held in an optional so the busy cursor can be dropped before any message box, on every path.
    auto busy = std::make_optional<BusyCursor>();
    login::Attempt a;
    try {
        a = login::check(*m_ctx.db, m_account->currentText(), m_password->text(), m_class->currentIndex());
        if (a.outcome == login::Attempt::Ok) {
            // Set first; if a later step here throws, the catch turns it back to false.
            m_success = true;
            m_ctx.account = m_account->currentText();
            m_ctx.db->journal().setAccount(m_ctx.account);
            m_ctx.bureau = login::officeBureau(*m_ctx.db);
            m_ctx.loginClass = login::classOfPosition(m_class->currentIndex());
            // The record's account and begin time are kept so the exit can be stamped later
            // (loginRecord).
            m_record = login::record(*m_ctx.db, m_ctx.account, a, m_password->text(), m_class->currentText());
        }
    } catch (const DatabaseError& e) {
        // A database that cannot be read ends the program without a message
        // to the counter; the reason goes to the error output.
        std::fprintf(stderr, "OMBX256: %s\n", e.text().toLocal8Bit().constData());
        m_success = false;
        busy.reset();
        // m_success is false here, so after trying the reader the dialog rejects.
        openReaderAndClose();
        return;
    }
    busy.reset(); // the messages below are shown with the normal cursor
    if (a.outcome == login::Attempt::Ok) {
        openReaderAndClose();
        return;
    }
    m_ctx.prompter->info(a.message);
    // NoClass shows its message but does not count as a failure.
    if (a.outcome == login::Attempt::NoClass)
        return;
    // Example: the third wrong account, password or class brings m_failures to 3, shows the limit
    // message and rejects.
    if (++m_failures >= 3) {
        m_ctx.prompter->info(QStringLiteral("登陆超过3次，请退出！"));
        reject();
    }
}

void TFmlogin::openReaderAndClose()
{
    // Any result below 1 counts as a failed open; the login record already written in attempt
    // stays in the table.
    if (m_ctx.card->OpenUSB() < 1) {
        m_ctx.prompter->info(QStringLiteral("读写器设备打开失败，请检查设备再登陆！"));
        m_success = false;
    }
    if (m_success)
        accept();
    else
        reject();
}

} // namespace ombx
