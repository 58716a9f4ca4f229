/*
 * Hands an account to a new holder. A find loads the current holder into the left group and keeps
 * it as m_found, and only then is the transfer button enabled. The transfer writes the typed new
 * holder through accounts::transfer and then drops m_found, so one find allows one transfer. On
 * success it remembers the customer, so the fee button can open the transfer fee window once.
 * Editing the number, or finding again, forgets the found holder.
 */
#include "moveuserwindow.h"

#include "appcontext.h"
#include "digitedit.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace ombx {

TFmMoveUser::TFmMoveUser(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmMoveUser"));
    setWindowTitle(QStringLiteral("过  户"));
    // Every entry in both groups gets this minimum width, not only the identity ones.
    const auto edit = [this](const char* name, bool readOnly) {
        QLineEdit* e = makeLineEdit(QString::fromLatin1(name), readOnly, this);
        e->setMinimumWidth(200); // an 18-digit identity number shows whole
        return e;
    };
    m_number = new DigitEdit(this);
    m_number->setObjectName(QStringLiteral("numberEdit"));
    auto* find = makeButton(QStringLiteral("查找"), QStringLiteral("findButton"), {}, this);
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(captionFor(m_number, QStringLiteral("用户号："), this));
    numberRow->addWidget(m_number, 1);
    numberRow->addWidget(find);

    // The same five captions in both groups: current holder and new holder.
    const auto holderGroup = [&](const QString& title, bool readOnly, std::array<const char*, 5> names) {
        auto* group = new QGroupBox(title, this);
        auto* form = new QFormLayout(group);
        QList<QLineEdit*> edits;
        const char* captions[] = {"用户名：", "电话：", "身份证：", "地址：", "备注："};
        for (int i = 0; i < 5; ++i) {
            auto* e = edit(names[i], readOnly);
            addRow(form, QString::fromUtf8(captions[i]), e);
            edits << e;
        }
        return std::pair{group, edits};
    };
    const auto [current, was] = holderGroup(QStringLiteral("原用户信息："), true,
                                            {"nameEdit", "phoneEdit", "identityEdit", "addressEdit", "memoEdit"});
    const auto [next, will] = holderGroup(QStringLiteral("新用户信息："), false,
                                          {"newNameEdit", "newPhoneEdit", "newIdentityEdit", "newAddressEdit", "newMemoEdit"});
    m_name = was[0], m_phone = was[1], m_identity = was[2], m_address = was[3], m_memo = was[4];
    m_newName = will[0], m_newPhone = will[1], m_newIdentity = will[2], m_newAddress = will[3], m_newMemo = will[4];

    m_transfer = makeButton(QStringLiteral("过户"), QStringLiteral("transferButton"), {}, this);
    // Stays disabled until a find succeeds.
    m_transfer->setEnabled(false);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("quitButton"), {}, this);
    guardWith(m_number, find);
    m_fee = makeButton(QStringLiteral("过户费"), QStringLiteral("feeButton"), {}, this);
    // Stays disabled until a transfer succeeds.
    m_fee->setEnabled(false);
    m_fee->setVisible(ctx.office.serviceFees); // where the office charges service fees
    const auto guard = [this](void (TFmMoveUser::*f)()) { return guarded(*m_ctx.prompter, [this, f] { (this->*f)(); }); };
    connect(find, &QPushButton::clicked, this, guard(&TFmMoveUser::onFind));
    connect(m_transfer, &QPushButton::clicked, this, guard(&TFmMoveUser::onTransfer));
    connect(m_fee, &QPushButton::clicked, this, guard(&TFmMoveUser::onFee));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    // A number changed after a find no longer names the holder shown.
    connect(m_number, &QLineEdit::textChanged, this, &TFmMoveUser::forgetFound);

    auto* groups = new QHBoxLayout;
    groups->addWidget(current);
    groups->addWidget(next);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {m_transfer, quit, m_fee})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(numberRow);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    keyboardFirst(this, m_number);
    enterFinds(this, m_number, find);
}

void TFmMoveUser::forgetFound()
{
    m_found.reset();
    m_transfer->setEnabled(false);
}

void TFmMoveUser::onFind()
{
    // The new-holder entries and the previous find are cleared first, so a failed find leaves
    // nothing to transfer and no earlier typing.
    for (QLineEdit* e : {m_newName, m_newPhone, m_newIdentity, m_newAddress, m_newMemo})
        e->clear();
    forgetFound();
    const auto h = accounts::findHolder(*m_ctx.db, m_number->text());
    if (!h) {
        for (QLineEdit* e : {m_name, m_phone, m_identity, m_address, m_memo})
            e->clear();
        m_ctx.prompter->info(QStringLiteral("没有此用户！"));
        return;
    }
    m_name->setText(h->holder.name);
    m_phone->setText(h->holder.phone);
    m_identity->setText(h->holder.identity);
    m_address->setText(h->holder.address);
    m_memo->setText(h->holder.memo);
    m_found = h;
    m_transfer->setEnabled(true);
}

void TFmMoveUser::onTransfer()
{
    // The disabled button already prevents this; the check stops a direct call from transferring
    // without a found holder.
    if (!m_found)
        return;
    // The Holder takes the five fields in the order name, phone, identity, address, memo.
    const accounts::Holder to{m_newName->text(), m_newPhone->text(), m_newIdentity->text(), m_newAddress->text(),
                              m_newMemo->text()};
    const bool moved = accounts::transfer(*m_ctx.db, *m_found, to, m_ctx.account, QDateTime::currentDateTime());
    // A transfer that did not happen is reported as no such customer.
    m_ctx.prompter->info(moved ? QStringLiteral("过户成功！") : QStringLiteral("没有此用户！"));
    // On success the fee goes to the new holder's name, with the price type name looked up by the
    // found account's key.
    if (moved)
        m_feeCustomer = {m_found->number, to.name, fees::priceTypeName(*m_ctx.db, m_found->priceKey), m_found->priceKey};
    // One find allows one transfer.
    m_found.reset();
    m_transfer->setEnabled(false);
    // The fee button follows the outcome: it is enabled after a transfer and disabled after a
    // failed one, so it never offers the customer of an earlier transfer.
    m_fee->setEnabled(moved);
}

void TFmMoveUser::onFee()
{
    // The fee window runs modally here, and the button is disabled after it closes whether the fee
    // was stored or not, so each transfer offers its fee once.
    openFeeWindow(m_ctx, fees::Kind::Transfer, m_feeCustomer, this);
    m_fee->setEnabled(false);
}

} // namespace ombx
