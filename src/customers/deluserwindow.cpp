/*
 * A dialog for closing an account. The number entry and the find button fill read-only fields from
 * accounts::findAccount, and the found Account is held in m_found until the number changes or a
 * close is attempted. The delete button is enabled only while m_found holds an account. onClose
 * asks for confirmation, calls accounts::close with the current login and then passes the customer
 * to the fee button, which opens the close-account fee window once per close. Each button's slot
 * runs through guarded with the context's prompter.
 */
#include "deluserwindow.h"

#include "appcontext.h"
#include "digitedit.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmDelUser::TFmDelUser(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmDelUser"));
    setWindowTitle(QStringLiteral("销    户"));
    const auto shown = [this](const char* name) { return makeLineEdit(QString::fromLatin1(name), true, this); };
    m_number = new DigitEdit(this);
    m_number->setObjectName(QStringLiteral("numberEdit"));
    auto* find = makeButton(QStringLiteral("查找"), QStringLiteral("findButton"), {}, this);
    m_name = shown("nameEdit");
    m_meterNumber = shown("meterNumberEdit");
    m_meterType = shown("meterTypeEdit");
    m_priceType = shown("priceTypeEdit");
    m_purchases = shown("purchasesEdit");
    m_rating = shown("ratingEdit");
    m_ct = shown("ctEdit");
    m_total = shown("totalEdit");
    m_phone = shown("phoneEdit");
    m_address = shown("addressEdit");
    // Starts at the current time and stays disabled; onFind later sets it to the opening date, or
    // to now when the account has none.
    m_opened = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    m_opened->setObjectName(QStringLiteral("openedEdit"));
    m_opened->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    m_opened->setEnabled(false);
    m_reason = makeMemo(QStringLiteral("reasonEdit"), 70, false, this);

    auto* numberBox = new QWidget(this);
    auto* numberRow = new QHBoxLayout(numberBox);
    numberRow->setContentsMargins(0, 0, 0, 0);
    numberRow->addWidget(m_number, 1);
    numberRow->addWidget(find);
    auto* form = new QFormLayout;
    form->addRow(captionFor(m_number, QStringLiteral("用户号："), this), numberBox);
    addRows(form, {{QStringLiteral("用户名："), m_name},
                   {QStringLiteral("表号："), m_meterNumber},
                   {QStringLiteral("电表型号："), m_meterType},
                   {QStringLiteral("用户类型："), m_priceType},
                   {QStringLiteral("购电次数："), m_purchases},
                   {QStringLiteral("容量："), m_rating},
                   {QStringLiteral("BT："), m_ct},
                   {QStringLiteral("购电总量："), m_total, QStringLiteral("kWh")},
                   {QStringLiteral("电话："), m_phone},
                   {QStringLiteral("开户日期："), m_opened},
                   {QStringLiteral("地址："), m_address},
                   {QStringLiteral("销户原因："), m_reason}});

    m_delete = makeButton(QStringLiteral("删除用户"), QStringLiteral("deleteButton"), {}, this);
    m_delete->setEnabled(false);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("quitButton"), {}, this);
    guardWith(m_number, find);
    m_fee = makeButton(QStringLiteral("销户费"), QStringLiteral("feeButton"), {}, this);
    m_fee->setEnabled(false);
    m_fee->setVisible(ctx.office.serviceFees); // where the office charges service fees
    // Wraps a member slot so that it runs through guarded with the context's prompter.
    const auto guard = [this](void (TFmDelUser::*f)()) { return guarded(*m_ctx.prompter, [this, f] { (this->*f)(); }); };
    connect(find, &QPushButton::clicked, this, guard(&TFmDelUser::onFind));
    connect(m_delete, &QPushButton::clicked, this, guard(&TFmDelUser::onClose));
    connect(m_fee, &QPushButton::clicked, this, guard(&TFmDelUser::onFee));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    // A number changed after a find no longer names the account shown.
    connect(m_number, &QLineEdit::textChanged, this, &TFmDelUser::forgetFound);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {m_delete, quit, m_fee})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    keyboardFirst(this, m_number);
}

void TFmDelUser::forgetFound()
{
    // Dropping the found account also disables deletion, so a close always uses the account found
    // for the number now shown.
    m_found.reset();
    m_delete->setEnabled(false);
}

void TFmDelUser::onFind()
{
    // Cleared first, so a failed find leaves nothing that can be deleted.
    forgetFound();
    const auto a = accounts::findAccount(*m_ctx.db, m_number->text());
    if (!a) {
        m_ctx.prompter->info(QStringLiteral("没有此用户号！"));
        // A failed find blanks every display field and the reason, so no earlier customer's data
        // stays on screen.
        for (QLineEdit* e : {m_name, m_meterNumber, m_meterType, m_priceType, m_purchases, m_rating, m_ct, m_total, m_phone, m_address})
            e->clear();
        m_opened->setDateTime(QDateTime::currentDateTime());
        m_reason->clear();
        return;
    }
    m_name->setText(a->name);
    m_phone->setText(a->phone);
    m_address->setText(a->address);
    m_purchases->setText(a->purchases);
    m_meterNumber->setText(a->meterNumber);
    m_ct->setText(a->ct);
    // An account with no valid opening date shows the current date instead.
    m_opened->setDateTime(a->opened.isValid() ? a->opened : QDateTime::currentDateTime());
    m_meterType->setText(a->meterType);
    m_rating->setText(a->rating);
    m_priceType->setText(a->priceType);
    m_total->setText(QString::number(a->totalBought));
    // Set only after every field is filled, and it is what onClose archives.
    m_found = a;
    m_delete->setEnabled(true);
}

void TFmDelUser::onClose()
{
    // A click with nothing found does nothing.
    if (!m_found)
        return;
    if (m_ctx.prompter->question(QStringLiteral("确定删除当前用户吗？"))) {
        // The reason is stored as typed, and the login comes from the context's account.
        const bool closed = accounts::close(*m_ctx.db, *m_found, m_reason->toPlainText(), m_ctx.account,
                                            QDateTime::currentDateTime());
        // False from close means the customer was no longer in Usr, so the not-found message is
        // shown.
        m_ctx.prompter->info(closed ? QStringLiteral("删除成功！") : QStringLiteral("没有此用户号！"));
    }
    // A new find is needed before the next close.
    m_feeCustomer = {m_number->text(), m_name->text(), m_priceType->text(), m_found->priceKey};
    m_found.reset();
    m_delete->setEnabled(false);
    m_fee->setEnabled(true);
}

void TFmDelUser::onFee()
{
    // Uses the customer stored by the last close; the button stays disabled until the next close
    // enables it again.
    openFeeWindow(m_ctx, fees::Kind::CloseAccount, m_feeCustomer, this);
    m_fee->setEnabled(false);
}

} // namespace ombx
