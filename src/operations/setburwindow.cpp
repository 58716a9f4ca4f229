/*
 * Builds a dialog that shows the office's current bureau number and name and takes new ones.
 * showCurrent fills the old fields at construction and again each time the window is activated.
 * onOk leaves the checks and the replacement of the Bur row to specialcards::setBureau. It shows
 * the refusal text when there is one; otherwise it closes with accept.
 */
#include "setburwindow.h"

#include "appcontext.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"
#include "specialcards.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmSetBur::TFmSetBur(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmSetBur"));
    setWindowTitle(QStringLiteral("局号局名设置"));

    const auto group = [this](const QString& caption, QLineEdit** number, QLineEdit** name, const char* prefix) {
        auto* box = new QGroupBox(caption, this);
        auto* form = new QFormLayout(box);
        *number = new QLineEdit(box);
        (*number)->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("NumberEdit"));
        *name = new QLineEdit(box);
        (*name)->setObjectName(QString::fromLatin1(prefix) + QStringLiteral("NameEdit"));
        addRow(form, QStringLiteral("局号："), *number);
        addRow(form, QStringLiteral("局名："), *name);
        return box;
    };
    QGroupBox* current = group(QStringLiteral("原局号局名"), &m_oldNumber, &m_oldName, "old");
    QGroupBox* fresh = group(QStringLiteral("新局号局名"), &m_newNumber, &m_newName, "new");
    // Five characters allow every number up to 65535; setBureau still refuses larger ones such as
    // "99999".
    m_newNumber->setMaxLength(5);

    auto* ok = makeButton(QStringLiteral("确定"), QStringLiteral("BitBtn1"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("BitBtn2"), {}, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(current);
    layout->addWidget(fresh);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onOk(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    showCurrent();
    keyboardFirst(this, m_newNumber);
}

bool TFmSetBur::event(QEvent* e)
{
    // The old fields are refreshed on every activation, and the event is still passed on to
    // QDialog.
    if (e->type() == QEvent::WindowActivate)
        runGuarded(*m_ctx.prompter, [this] { showCurrent(); });
    return QDialog::event(e);
}

void TFmSetBur::showCurrent()
{
    // While Bur is empty, the old fields keep whatever they held.
    if (const auto bur = specialcards::currentBureau(*m_ctx.db)) {
        m_oldNumber->setText(bur->number);
        m_oldName->setText(bur->name);
    }
}

void TFmSetBur::onOk()
{
    const QString refused = specialcards::setBureau(*m_ctx.db, m_newNumber->text(), m_newName->text());
    // On a refusal the dialog stays open with the entries as typed.
    if (!refused.isEmpty()) {
        m_ctx.prompter->info(refused);
        return;
    }
    accept();
}

} // namespace ombx
