/*
 * Builds a window that corrects the quantity of the purchase still on the card, and the purchase
 * row with it. The constructor lays out the customer fields and the entry fields, then loads
 * through rewrite::load once. load fills m_loaded and m_card. onQuantityLeft prices the typed
 * quantity from m_loaded and keeps the amount due in m_payText. onWrite reads all three: it
 * refuses, reprices, checks the card and runs rewrite::plan through cardop::run. After a write
 * reaches the card, the write button stays disabled.
 */
#include "rewritewindow.h"

#include "appcontext.h"
#include "database.h"
#include "digitedit.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmChangeEnum::TFmChangeEnum(AppContext& ctx, QWidget* parent) : ReloadingWindow(ctx, parent)
{
    setObjectName(QStringLiteral("TFmChangeEnum"));
    setWindowTitle(QStringLiteral("改写电量"));

    auto* info = new QGroupBox(QStringLiteral("用户信息："), this);
    auto* form = new QFormLayout(info);
    m_user = makeLineEdit(QStringLiteral("userEdit"), true, info);
    m_name = makeLineEdit(QStringLiteral("nameEdit"), true, info);
    m_price = makeLineEdit(QStringLiteral("priceEdit"), true, info);
    m_ct = makeLineEdit(QStringLiteral("ctEdit"), true, info);
    m_oldQuantity = makeLineEdit(QStringLiteral("oldQuantityEdit"), true, info);
    m_oldQuantity->setToolTip(QStringLiteral("卡里原来有效电量"));
    m_oldMoney = makeLineEdit(QStringLiteral("oldMoneyEdit"), true, info);
    addRows(form, {{QStringLiteral("用户号："), m_user},
                   {QStringLiteral("用户名："), m_name},
                   {QStringLiteral("电价："), m_price},
                   {QStringLiteral("BT："), m_ct},
                   {QStringLiteral("原电量："), m_oldQuantity, QStringLiteral("kWh")},
                   {QStringLiteral("金额："), m_oldMoney, QStringLiteral("元")}});

    auto* lower = new QGroupBox(this);
    auto* entry = new QFormLayout(lower);
    m_quantity = new DigitEdit(lower);
    m_quantity->setObjectName(QStringLiteral("quantityEdit"));
    m_quantity->setToolTip(QStringLiteral("修改原来卡里的有效电量"));
    m_newMoney = makeLineEdit(QStringLiteral("newMoneyEdit"), true, lower);
    m_change = makeLineEdit(QStringLiteral("changeEdit"), true, lower);
    m_remark = makeMemo(QStringLiteral("remarkEdit"), 60, false, lower);
    // All three start at "0", so the quantity parses before anything is typed and the cost fields
    // agree with it.
    for (QLineEdit* e : {m_quantity, m_newMoney, m_change})
        e->setText(QStringLiteral("0"));
    addRows(entry, {{QStringLiteral("改写电量："), m_quantity, QStringLiteral("kWh")},
                    {QStringLiteral("金额："), m_newMoney, QStringLiteral("元")},
                    {QStringLiteral("退补金额："), m_change, QStringLiteral("元")},
                    {QStringLiteral("备注："), m_remark}});

    m_write = makeButton(QStringLiteral("写电量"), QStringLiteral("writeButton"), QStringLiteral("修改卡的信息"), this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("quitButton"), {}, this);
    guardWith(m_quantity, m_write);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_write);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(lower);
    layout->addLayout(buttons);

    // The bool from onQuantityLeft is dropped here; a ConversionError from a non-numeric entry
    // goes to runGuarded with the prompter.
    connect(m_quantity, &QLineEdit::editingFinished, this, [this] { runGuarded(*m_ctx.prompter, [this] { onQuantityLeft(); }); });
    connect(m_write, &QPushButton::clicked, this, [this] { runGuarded(*m_ctx.prompter, [this] { onWrite(); }); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // Loading runs once, at construction, under the same guard as the handlers.
    runGuarded(*m_ctx.prompter, [this] { load(); });
    keyboardFirst(this, m_quantity);
}

void TFmChangeEnum::load()
{
    // m_quietOnce is true while loading and afterwards holds whether rewrite::load already showed
    // a message.
    m_quietOnce = true;
    m_loaded = rewrite::load(*m_ctx.db, *m_ctx.card, *m_ctx.prompter, m_ctx.bureau);
    m_quietOnce = m_loaded.messageShown;
    // The user number is shown whenever one was found, even when the load did not succeed.
    if (m_loaded.user >= 0)
        m_user->setText(QString::number(m_loaded.user));
    // A Close status closes the window before the card is read.
    if (m_loaded.status == rewrite::Loaded::Close) {
        closeAfterLoad();
        return;
    }
    // The card the window was checked with: every write checks it is still this one.
    m_card = cardop::readCard(*m_ctx.card);
    // For any other failed status the window stays open with the customer fields empty;
    // onQuantityLeft then prices nothing.
    if (m_loaded.status != rewrite::Loaded::Ok)
        return;
    m_name->setText(m_loaded.name);
    m_ct->setText(m_loaded.ct);
    m_price->setText(m_loaded.priceText);
    m_oldQuantity->setText(m_loaded.oldQuantity);
    m_oldMoney->setText(m_loaded.oldMoney);
}

bool TFmChangeEnum::onQuantityLeft()
{
    bool ok = false;
    // toLongLong fails on empty or mixed text such as "12a", and that throws instead of returning.
    const qint64 n = m_quantity->text().trimmed().toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(m_quantity->text()));
    // The entry is parsed before the status is checked, so a bad entry throws even when nothing
    // was loaded.
    if (m_loaded.status != rewrite::Loaded::Ok)
        return false;
    const rewrite::Cost c = rewrite::cost(n, m_loaded.unitPrice, m_loaded.ct, m_oldMoney->text());
    m_newMoney->setText(c.newMoney);
    m_change->setText(c.changeText);
    // m_payText is what onWrite puts into the request as the amount due.
    m_payText = rewrite::newPay(m_loaded.pay, c.change);
    return true;
}

void TFmChangeEnum::onWrite()
{
    // Nothing happens once the window is closing.
    if (closing())
        return;
    bool ok = false;
    const qint64 n = m_quantity->text().trimmed().toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(m_quantity->text()));
    // The refusal is decided from m_loaded and the quantity before the card is touched.
    if (const QString refused = rewrite::refusal(m_loaded, n); !refused.isEmpty()) {
        m_ctx.prompter->info(refused);
        return;
    }
    // The cost of the entry as it stands (leaving the field computes it).
    onQuantityLeft();
    if (!cardStillPasses(checks::CardCommand::Rewrite))
        return;
    // The request uses the quantity parsed above and the money fields just recomputed from it.
    const rewrite::Request r{n, m_newMoney->text(), m_payText, m_remark->toPlainText()};
    const cardop::Result result =
        cardop::run(*m_ctx.db, *m_ctx.card, rewrite::plan(m_loaded, r, m_card, m_ctx.account));
    // The button is disabled only when the card was written; the result message is shown either
    // way.
    if (result.cardWritten())
        m_write->setEnabled(false);
    m_ctx.prompter->info(cardop::told(result, QStringLiteral("改写电量成功！")));
}

} // namespace ombx
