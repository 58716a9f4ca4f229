/*
 * Builds the refund window. It loads the card's customer through `refund::load` and turns the
 * entered quantity into a refund plan that `cardop::run` executes. The shared `m_loaded` and
 * `m_card` tie the handlers together. `load` fills them and keeps the card as checked.
 * `onQuantityLeft` shows the difference. `onWrite` checks the entry and the card again, runs the
 * plan, and after a card write moves `m_loaded.cardKwh` to the new quantity.
 */
#include "refundwindow.h"

#include "appcontext.h"
#include "database.h"
#include "digitedit.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmWasteNum::TFmWasteNum(AppContext& ctx, QWidget* parent) : ReloadingWindow(ctx, parent)
{
    setObjectName(QStringLiteral("TFmWasteNum"));
    setWindowTitle(QStringLiteral("退补电量"));
    auto* form = new QFormLayout;
    const struct {
        QLineEdit** target;
        const char* name;
        const char* caption;
    } rows[] = {
        {&m_user, "userEdit", "用户号："},     {&m_name, "nameEdit", "用户名："},
        {&m_address, "addressEdit", "地址："}, {&m_phone, "phoneEdit", "电话："},
        {&m_remark, "remarkEdit", "备注："},   {&m_oldQuantity, "oldQuantityEdit", "原电量："},
        {&m_quantity, "quantityEdit", "新电量："},
    };
    for (const auto& r : rows) {
        *r.target = r.target == &m_quantity ? new DigitEdit(this) : new QLineEdit(this);
        (*r.target)->setObjectName(QString::fromLatin1(r.name));
        addRow(form, QString::fromUtf8(r.caption), *r.target);
    }
    // The records name the customer of the card on the reader.
    m_user->setReadOnly(true);
    m_status = new QLabel(QStringLiteral("退补电量为：0"), this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    auto* write = makeButton(QStringLiteral("写卡"), QStringLiteral("writeButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("quitButton"), {}, this);
    guardWith(m_quantity, write);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(write);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    setMinimumWidth(380); // an address or a remark shows whole

    // Leaving the quantity field only updates the difference shown. `onWrite` works the difference
    // out again itself.
    connect(m_quantity, &QLineEdit::editingFinished, this, [this] { runGuarded(*m_ctx.prompter, [this] { onQuantityLeft(); }); });
    connect(write, &QPushButton::clicked, this, [this] { runGuarded(*m_ctx.prompter, [this] { onWrite(); }); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // The load runs from the constructor, so a card that fails the checks closes the window before
    // it is used.
    runGuarded(*m_ctx.prompter, [this] { load(); });
    keyboardFirst(this, m_quantity);
}

void TFmWasteNum::load()
{
    // `m_quietOnce` is true only while `refund::load` runs, and is set again after the
    // missing-customer message below.
    m_quietOnce = true;
    m_loaded = refund::load(*m_ctx.db, *m_ctx.card, *m_ctx.prompter, m_ctx.bureau);
    m_quietOnce = false;
    if (!m_loaded.ok) {
        closeAfterLoad();
        return;
    }
    // The quantity and user come from the card, so they are shown even when the customer has no
    // row.
    m_oldQuantity->setText(QString::number(m_loaded.cardKwh));
    m_user->setText(QString::number(m_loaded.user));
    if (!m_loaded.found) {
        // The window stays open, and a later "写卡" is refused by `refund::refusal` for the same
        // reason.
        m_ctx.prompter->info(QStringLiteral("系统没有此用户！"));
        m_quietOnce = true;
        return;
    }
    m_name->setText(m_loaded.name);
    m_address->setText(m_loaded.address);
    m_phone->setText(m_loaded.phone);
    // The card the window was checked with: every write checks it is still this one.
    m_card = cardop::readCard(*m_ctx.card);
}

void TFmWasteNum::onQuantityLeft()
{
    m_difference = refund::difference(m_quantity->text(), m_loaded.cardKwh);
    m_status->setText(QStringLiteral("退补电量为：") + QString::number(m_difference));
}

void TFmWasteNum::onWrite()
{
    if (closing())
        return;
    // The difference against the quantity the card holds now: a second press
    // after a write finds the new quantity already there and records nothing.
    const qint64 d = refund::difference(m_quantity->text(), m_loaded.cardKwh);
    if (const QString refused = refund::refusal(m_loaded, m_quantity->text(), d); !refused.isEmpty()) {
        m_ctx.prompter->info(refused);
        return;
    }
    // The card is checked again for the refund command just before the plan is built and run.
    if (!cardStillPasses(checks::CardCommand::Refund))
        return;
    refund::Request r;
    // `refusal` has already parsed the trimmed text, so this conversion gets the same number.
    r.quantity = m_quantity->text().trimmed().toLongLong();
    r.difference = d;
    r.user = QString::number(m_loaded.user);
    r.name = m_name->text();
    r.address = m_address->text();
    r.phone = m_phone->text();
    r.remark = m_remark->text();
    const cardop::Result result =
        cardop::run(*m_ctx.db, *m_ctx.card, refund::plan(m_loaded, r, m_card, m_ctx.account));
    // Without this update the next press would measure against the old quantity and record the
    // difference a second time.
    if (result.cardWritten()) {
        // The card holds the new quantity now, whatever the next load finds.
        m_loaded.cardKwh = r.quantity;
        m_oldQuantity->setText(QString::number(r.quantity));
        // The card is read again so the next write is checked against what the card holds now.
        m_card = cardop::readCard(*m_ctx.card);
        m_difference = 0;
        m_status->setText(QStringLiteral("退补电量为：0"));
    }
    // The outcome text comes from `cardop::told`, which pairs the result with the success text.
    m_ctx.prompter->info(cardop::told(result, QStringLiteral("退补电量成功！")));
}

} // namespace ombx
