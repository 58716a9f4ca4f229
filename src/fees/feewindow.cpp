/*
 * Lets a clerk record a fee for one customer. fees::describe(kind) supplies the window's name,
 * title, fee name and messages. The customer's details arrive filled in, and the amount starts at
 * the scheduled one for the kind and price key. On OK a nonzero amount is stored with fees::store.
 */
#include "feewindow.h"

#include "appcontext.h"
#include "database.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmFee::TFmFee(AppContext& ctx, fees::Kind kind, const FeeCustomer& customer, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_desc(fees::describe(kind))
{
    setObjectName(m_desc.objectName);
    setWindowTitle(m_desc.caption);
    // All fields stay editable, so the clerk can correct any filled-in value before storing.
    m_number = makeLineEdit(QStringLiteral("numberEdit"), false, this);
    m_name = makeLineEdit(QStringLiteral("nameEdit"), false, this);
    m_priceType = makeLineEdit(QStringLiteral("priceTypeEdit"), false, this);
    m_feeName = makeLineEdit(QStringLiteral("feeNameEdit"), false, this);
    m_amount = makeLineEdit(QStringLiteral("amountEdit"), false, this);
    m_memo = makeMemo(QStringLiteral("memoEdit"), 70, false, this);

    auto* form = new QFormLayout;
    addRows(form, {{QStringLiteral("用户号："), m_number},
                   {QStringLiteral("用户名："), m_name},
                   {QStringLiteral("用户类型："), m_priceType},
                   {QStringLiteral("费用名称："), m_feeName},
                   {QStringLiteral("金额："), m_amount},
                   {QStringLiteral("备注："), m_memo}});

    auto* ok = makeButton(QStringLiteral("确定"), QStringLiteral("okButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("exitButton"), {}, this);
    connect(ok, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onOk(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    m_number->setText(customer.number);
    m_name->setText(customer.name);
    m_priceType->setText(customer.priceType);
    m_feeName->setText(m_desc.feeName);
    m_amount->setText(fees::scheduledAmount(*ctx.db, kind, customer.priceKey));
    // The customer comes filled in; the clerk checks or types the amount.
    keyboardFirst(this, m_amount);
}

void TFmFee::onOk()
{
    // A zero amount is not stored, and the window stays open for another amount.
    if (fees::isZeroAmount(m_amount->text())) {
        m_ctx.prompter->info(QStringLiteral("金额为0，不需要保存！"));
        return;
    }
    const fees::Entry entry{m_number->text(), m_name->text(),   m_priceType->text(),
                            m_feeName->text(), m_amount->text(), m_memo->toPlainText()};
    try {
        fees::store(*m_ctx.db, entry);
    } catch (const ConversionError& e) {
        // A value that is no number is the operator's to correct: the window stays.
        m_ctx.prompter->error(e.text());
        return;
    } catch (const DatabaseError&) {
        // A failure to store shows the kind's failure message and closes the window as rejected.
        m_ctx.prompter->info(m_desc.failedMessage);
        reject();
        return;
    }
    // Only a stored entry shows the saved message and accepts.
    m_ctx.prompter->info(m_desc.savedMessage);
    accept();
}

void openFeeWindow(AppContext& ctx, fees::Kind kind, const FeeCustomer& customer, QWidget* parent)
{
    // The window lives on the stack, so exec blocks until it closes and the window is destroyed on
    // return; the caller learns nothing of whether the fee was stored.
    TFmFee window(ctx, kind, customer, parent);
    window.exec();
}

} // namespace ombx
