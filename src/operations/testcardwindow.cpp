/*
 * Builds the dialog that makes a test card from an alarm level, a cut-off level and a quantity.
 * m_checked holds the card as read when the dialog opened, just after the command's blank-card
 * check. onMake passes the entries and that card to specialcards::makeTestCard, which validates
 * them, writes the card and returns the message to show. After any write, m_checked is cleared, so
 * the next card must pass the blank-card check again before it is used.
 */
#include "testcardwindow.h"

#include "appcontext.h"
#include "cardchecks.h"
#include "digitedit.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"
#include "specialcards.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmtestcard::TFmtestcard(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmtestcard"));
    setWindowTitle(QStringLiteral("测  试  卡"));

    m_alarm = new QComboBox(this);
    m_alarm->setObjectName(QStringLiteral("alarmBox"));
    // The list holds 10 to 990 in steps of 10; testPlan writes alarm/10, so 990 reaches the card
    // as 99.
    for (int kwh = 10; kwh <= 990; kwh += 10)
        m_alarm->addItem(QString::number(kwh));
    m_cutOff = new QComboBox(this);
    m_cutOff->setObjectName(QStringLiteral("cutOffBox"));
    // The cut-off list offers 1 to 9, then 10 to 250 in steps of 10, then 255, all within
    // makeTestCard's limit of 255.
    for (int kwh = 1; kwh <= 9; ++kwh)
        m_cutOff->addItem(QString::number(kwh));
    for (int kwh = 10; kwh <= 250; kwh += 10)
        m_cutOff->addItem(QString::number(kwh));
    m_cutOff->addItem(QStringLiteral("255"));
    // With no selection, currentText is empty, so making a card before both levels are picked
    // returns the input-error message.
    for (QComboBox* b : {m_alarm, m_cutOff})
        b->setCurrentIndex(-1);
    m_quantity = new DigitEdit(this);
    m_quantity->setObjectName(QStringLiteral("quantityEdit"));
    m_quantity->setText(QStringLiteral("0"));

    auto* form = new QFormLayout;
    addRow(form, QStringLiteral("报警电量："), m_alarm, QStringLiteral("(kWh)"));
    addRow(form, QStringLiteral("拉闸电量："), m_cutOff, QStringLiteral("(kWh)"));
    addRow(form, QStringLiteral("电量："), m_quantity, QStringLiteral("(kWh)"));
    auto* make = makeButton(QStringLiteral("制作"), QStringLiteral("BitBtn1"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("BitBtn2"), {}, this);
    guardWith(m_quantity, make);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(make);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(make, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onMake(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // The command's blank-card check has just passed for this card.
    m_checked = cardop::readCard(*ctx.card);
    keyboardFirst(this, m_alarm);
}

void TFmtestcard::onMake()
{
    // A cleared m_checked means the card must pass the blank-card check again and be reread before
    // it is used.
    if (!m_checked) {
        if (!checks::blankCard(*m_ctx.card, *m_ctx.prompter, checks::BlankFor::SpecialCard))
            return;
        m_checked = cardop::readCard(*m_ctx.card);
    }
    bool written = false;
    const QString message =
        specialcards::makeTestCard(*m_ctx.card, *m_ctx.db,
                                   {m_alarm->currentText(), m_cutOff->currentText(), m_quantity->text()}, *m_checked,
                                   &written, m_ctx.account);
    // Once a card has been written (made, or partly) the next card is checked again.
    if (written)
        m_checked.reset();
    // The message is shown whether or not the card was made.
    m_ctx.prompter->info(message);
}

} // namespace ombx
