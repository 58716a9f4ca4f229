/*
 * Sells electricity to one customer. The constructor lays out the read-only customer grid and the
 * purchase box, loads the customer and reads the card once. Leaving the quantity or amount field
 * computes a quote through sale::byQuantity or sale::byAmount and fills the fee, due and new
 * balance fields. onBuy recomputes that quote from the current text, checks it with sale::refusal,
 * builds a sale::Record and runs the card operation against the card read at opening. The flags
 * m_sold and m_recorded then decide whether buying is closed and printing open.
 */
#include "buywindow.h"

#include "appcontext.h"
#include "database.h"
#include "digitedit.h"
#include "forms.h"
#include "keyboard.h"
#include "money.h"
#include "prompter.h"
#include "receipt.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ombx {

// Read-only fields are plain line edits; editable ones are DigitEdits, and the static_casts in
// makePurchaseBox depend on that.
QLineEdit* TFmBuy::field(const QString& objectName, bool readOnly)
{
    auto* e = readOnly ? new QLineEdit(this) : new DigitEdit(this);
    e->setObjectName(objectName);
    e->setReadOnly(readOnly);
    return e;
}

// The purchase entry: by quantity or by amount, and what the sale comes to.
QGroupBox* TFmBuy::makePurchaseBox()
{
    auto* buyBox = new QGroupBox(QStringLiteral("购电信息："), this);
    m_byQuantity = new QRadioButton(QStringLiteral("按电量计算"), buyBox);
    m_byQuantity->setObjectName(QStringLiteral("byQuantityRadio"));
    m_byAmount = new QRadioButton(QStringLiteral("按金额计算"), buyBox);
    m_byAmount->setObjectName(QStringLiteral("byAmountRadio"));
    m_quantityGroup = new QGroupBox(buyBox);
    m_amountGroup = new QGroupBox(buyBox);
    m_quantity = field(QStringLiteral("quantityEdit"), false);
    m_fee = field(QStringLiteral("feeEdit"));
    m_due = field(QStringLiteral("dueEdit"));
    m_amount = field(QStringLiteral("amountEdit"), false);
    // Valid only because m_amount and m_quantity were made with readOnly false, and so are
    // DigitEdits.
    static_cast<DigitEdit*>(m_amount)->setRefusalHint(QStringLiteral("金额只收整元，只能输入数字"));
    static_cast<DigitEdit*>(m_quantity)->setRefusalHint(QStringLiteral("电量为整数千瓦时，只能输入数字"));
    m_amountQuantity = field(QStringLiteral("amountQuantityEdit"));
    m_amountFee = field(QStringLiteral("amountFeeEdit"));
    addRows(new QFormLayout(m_quantityGroup), {{QStringLiteral("电量："), m_quantity, QStringLiteral("kWh")},
                                               {QStringLiteral("费用："), m_fee, QStringLiteral("元")},
                                               {QStringLiteral("应缴："), m_due, QStringLiteral("元")}});
    addRows(new QFormLayout(m_amountGroup), {{QStringLiteral("金额："), m_amount, QStringLiteral("元")},
                                             {QStringLiteral("电量："), m_amountQuantity, QStringLiteral("kWh")},
                                             {QStringLiteral("费用："), m_amountFee, QStringLiteral("元")}});
    m_invoice = field(QStringLiteral("invoiceEdit"));
    m_newBalance = field(QStringLiteral("newBalanceEdit"));
    m_date = field(QStringLiteral("dateEdit"));
    // The date is only shown; it is set to today in the constructor.
    m_date->setEnabled(false);
    auto* rest = new QFormLayout;
    addRows(rest, {{QStringLiteral("发票号："), m_invoice},
                   {QStringLiteral("本次余额："), m_newBalance, QStringLiteral("元")},
                   {QStringLiteral("日期："), m_date}});
    auto* modes = new QHBoxLayout;
    modes->addWidget(new QLabel(QStringLiteral("计算方式："), buyBox));
    modes->addWidget(m_byQuantity);
    modes->addWidget(m_byAmount);
    modes->addStretch();
    auto* buyLayout = new QVBoxLayout(buyBox);
    buyLayout->addLayout(modes);
    buyLayout->addWidget(m_quantityGroup);
    buyLayout->addWidget(m_amountGroup);
    buyLayout->addLayout(rest);
    return buyBox;
}

// Handlers run through runGuarded with the prompter, so an exception thrown inside them, such as
// onBuy's ConversionError, leaves the handler through that wrapper.
TFmBuy::TFmBuy(AppContext& ctx, qint64 user, QWidget* parent) : QDialog(parent), m_ctx(ctx), m_user(user)
{
    setObjectName(QStringLiteral("TFmBuy"));
    setWindowTitle(QStringLiteral("用户买电（建议电能卡使用2年后更换新卡）"));

    // Customer information, read-only.
    auto* info = new QGroupBox(QStringLiteral("用户信息："), this);
    info->setToolTip(QStringLiteral("显示用户信息，此处不可以修改"));
    auto* grid = new QGridLayout(info);
    const QList<PlacedField> rows = addFieldGrid(
        grid,
        {
            {&m_userEdit, "userEdit", "用户号："},       {&m_name, "nameEdit", "用户名："},
            {&m_priceType, "priceTypeEdit", "用户类型："}, {&m_meterNumber, "meterNumberEdit", "表号："},
            {&m_ct, "ctEdit", "电表倍率："},             {&m_cardCount, "cardCountEdit", "用卡次数："},
            {&m_meterType, "meterTypeEdit", "电表类型："}, {&m_buyCount, "buyCountEdit", "买电次数："},
            {&m_phone, "phoneEdit", "电话："},           {&m_address, "addressEdit", "地址："},
            {&m_balance, "balanceEdit", "余额：", "元"},  {&m_rating, "ratingEdit", "电表容量："},
            {&m_village, "villageEdit", "小区简称："},
        },
        2, [this](const QString& name) { return field(name); });
    // The rating is kept but not shown; the village where the office keeps villages.
    rows[11].setVisible(false);
    // rows follows the order of the list above: 11 is the rating and 12 the village, so reordering
    // that list changes which rows these two lines hide.
    rows[12].setVisible(m_ctx.office.villageSupport);

    QGroupBox* buyBox = makePurchaseBox();

    m_buy = makeButton(QStringLiteral("购电"), QStringLiteral("BitBtn1"), QStringLiteral("写电量到卡里"), this);
    m_print = makeButton(QStringLiteral("打印"), QStringLiteral("BitBtn2"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("BitBtn3"), {}, this);
    // Printing stays off until a sale has written the card.
    m_print->setEnabled(false);
    // A quantity or amount with a decimal point never sells: 购电 waits for a whole number.
    guardWith(m_quantity, m_buy);
    guardWith(m_amount, m_buy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {m_buy, m_print, quit})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(info);
    layout->addWidget(buyBox);
    layout->addLayout(buttons);

    connect(m_byQuantity, &QRadioButton::clicked, this, &TFmBuy::selectByQuantity);
    connect(m_byAmount, &QRadioButton::clicked, this, &TFmBuy::selectByAmount);
    connect(m_quantity, &QLineEdit::editingFinished, this, [this] { runGuarded(*m_ctx.prompter, [this] { onQuantityLeft(); }); });
    connect(m_amount, &QLineEdit::editingFinished, this, [this] { runGuarded(*m_ctx.prompter, [this] { onAmountLeft(); }); });
    connect(m_buy, &QPushButton::clicked, this, [this] { runGuarded(*m_ctx.prompter, [this] { onBuy(); }); });
    connect(m_print, &QPushButton::clicked, this, [this] { runGuarded(*m_ctx.prompter, [this] { onPrint(); }); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // Loading.
    bool failed = false;
    // A failed load is reported, but the window still opens with whatever the customer record
    // holds.
    m_customer = sale::loadCustomer(*ctx.db, user, &failed);
    if (failed)
        ctx.prompter->info(QStringLiteral("数据库打开失败！"));
    showCustomer();
    m_date->setText(QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")));
    m_byQuantity->setChecked(true);
    selectByQuantity();
    // Runs after selectByQuantity, which cleared the amount fields, so every figure starts at "0"
    // in both groups.
    for (QLineEdit* e : {m_quantity, m_fee, m_due, m_amountQuantity, m_amount, m_amountFee, m_newBalance})
        e->setText(QStringLiteral("0"));
    m_invoice->clear();
    // The card the buy checks passed: every write checks it is still this one.
    m_card = cardop::readCard(*ctx.card);
    keyboardFirst(this, m_quantity);
}

// Copies the loaded customer into the info grid; the user number comes from the constructor's
// argument, not from the record.
void TFmBuy::showCustomer()
{
    m_userEdit->setText(QString::number(m_user));
    m_name->setText(m_customer.name);
    m_priceType->setText(m_customer.priceType);
    m_meterNumber->setText(m_customer.meterNumber);
    m_ct->setText(m_customer.ct);
    m_cardCount->setText(m_customer.cardCount);
    m_meterType->setText(m_customer.meterType);
    m_buyCount->setText(m_customer.buyCount);
    m_phone->setText(m_customer.phone);
    m_address->setText(m_customer.address);
    m_balance->setText(m_customer.balance);
    m_rating->setText(m_customer.rating);
    m_village->setText(m_customer.village);
}

// Also called from the constructor, before the window is shown, which is why focus is only moved
// when visible.
void TFmBuy::selectByQuantity()
{
    m_byQuantity->setChecked(true);
    // The group going away is hidden first: with both shown for a moment the
    // window would grow by a group and keep that height.
    m_amountGroup->hide();
    m_quantityGroup->show();
    // The other mode's figures and the new balance are cleared so nothing from the hidden group
    // looks current.
    for (QLineEdit* e : {m_amount, m_amountQuantity, m_amountFee, m_newBalance})
        e->clear();
    if (isVisible())
        m_quantity->setFocus();
}

void TFmBuy::selectByAmount()
{
    m_byAmount->setChecked(true);
    m_quantityGroup->hide();
    m_amountGroup->show();
    for (QLineEdit* e : {m_quantity, m_fee, m_due, m_newBalance})
        e->clear();
    if (isVisible())
        m_amount->setFocus();
}

// Accepts only an integer, so "12.5" is refused with a message and false. The ratio, price and
// balance come from the fields as shown; the result feeds fee, due and new balance.
bool TFmBuy::onQuantityLeft()
{
    bool ok = false;
    const qint64 q = m_quantity->text().trimmed().toLongLong(&ok);
    if (!ok) {
        m_ctx.prompter->info(QStringLiteral("电量值输入不是整数！"));
        return false;
    }
    const sale::Quote quote =
        sale::byQuantity(q, parseCtRatio(m_ct->text()), m_customer.unitPrice, m_balance->text().toDouble());
    m_fee->setText(quote.feeText);
    m_due->setText(quote.dueText);
    m_newBalance->setText(quote.newBalance);
    return true;
}

// Both the amount entered and the shown balance must parse as numbers.
bool TFmBuy::onAmountLeft()
{
    bool paidOk = false, balanceOk = false;
    const double paid = m_amount->text().trimmed().toDouble(&paidOk);
    const double balance = m_balance->text().trimmed().toDouble(&balanceOk);
    if (!paidOk || !balanceOk) {
        m_ctx.prompter->info(QStringLiteral("金额值输入不正确！"));
        return false;
    }
    const sale::Quote quote = sale::byAmount(paid, balance, parseCtRatio(m_ct->text()), m_customer.unitPrice);
    if (!quote.valid) {
        // An invalid quote is explained by the price: above zero means the amount is too large,
        // zero means no price to divide by.
        m_ctx.prompter->info(QStringLiteral("金额值输入不正确！") + QLatin1Char('\n') +
                             (m_customer.unitPrice > 0 ? QStringLiteral("金额过大。")
                                                       : QStringLiteral("该用户类型的电价为0，不能按金额计算。")));
        return false;
    }
    m_amountQuantity->setText(QString::number(quote.quantity));
    m_amountFee->setText(quote.feeText);
    m_newBalance->setText(quote.newBalance);
    return true;
}

// Does nothing once this window has written the card.
void TFmBuy::onBuy()
{
    if (m_sold)
        return;
    // The figures of the entry just made (leaving the field computes them).
    const bool byQuantity = m_byQuantity->isChecked();
    // Recomputed from the text as it stands now, so the sale never uses figures from an earlier
    // leave of the field.
    if (!(byQuantity ? onQuantityLeft() : onAmountLeft()))
        return;
    const QString quantityText = byQuantity ? m_quantity->text() : m_amountQuantity->text();
    const QString feeText = byQuantity ? m_fee->text() : m_amountFee->text();
    // By quantity the customer pays the due; by amount, the amount entered.
    const QString paidText = byQuantity ? m_due->text() : m_amount->text();
    bool ok = false;
    const qint64 q = quantityText.trimmed().toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(quantityText));
    // A non-empty refusal from sale::refusal, given the customer's purchase limit and price, stops
    // the sale before anything is written.
    if (const QString refused = sale::refusal(q, m_customer.maxPurchase, m_customer.unitPrice); !refused.isEmpty()) {
        m_ctx.prompter->info(refused);
        return;
    }
    sale::Record r;
    r.cardCount = m_cardCount->text().trimmed().toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(m_cardCount->text()));
    r.buyCount = m_buyCount->text().trimmed().toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(m_buyCount->text()));
    r.user = m_user;
    r.name = m_name->text();
    r.address = m_address->text();
    r.quantity = q;
    r.unitPrice = m_customer.unitPrice;
    r.feeText = feeText;
    r.paidText = paidText;
    r.newBalance = m_newBalance->text();
    r.account = m_ctx.account;
    r.when = QDateTime::currentDateTime();

    // The plan carries the card read at opening, so the write is checked against that card.
    const cardop::Result result = cardop::run(*m_ctx.db, *m_ctx.card, sale::plan(r, m_card));
    // Only a finished run has an invoice and a recorded purchase row.
    if (result.done()) {
        m_invoice->setText(result.invoice);
        m_recorded = true;
    }
    // Not written: nothing recorded; a card in doubt is held by its intent,
    // which refuses another sale to this customer until it is settled.
    // Written but not recorded: the intent holds the sale, recorded at the
    // next start or when the card is presented again.
    m_ctx.prompter->info(cardop::told(result, QStringLiteral("买电成功！")));
    // When the card was not written, buying stays open for another try.
    if (!result.cardWritten())
        return;
    // Sold: the same card is never written twice from this window.
    m_sold = true;
    m_print->setEnabled(true);
    m_print->setFocus(); // the receipt is the next step
    m_buy->setEnabled(false);
}

// Refused until the sale is recorded, since the receipt is built from the recorded row.
void TFmBuy::onPrint()
{
    if (!m_recorded) {
        // The receipt is printed from the recorded purchase row; until the
        // sale is in the database there is no row of this sale to print.
        m_ctx.prompter->info(QStringLiteral("本次购电尚未记入数据库，不能打印收据。"));
        return;
    }
    // The same choice of paid figure as onBuy. The balance passed is the one loaded at opening,
    // which this window never changes.
    const QString paid = m_byQuantity->isChecked() ? m_due->text() : m_amount->text();
    receipt::printAfterSale(m_ctx, m_user, m_balance->text(), paid);
}

} // namespace ombx
