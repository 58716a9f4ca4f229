/*
 * A dialog that changes a customer's meter: it loads the account and the card once, lets the
 * operator choose the new type, rating, number and purchase, and runs the change through cardop.
 * State moves between the slots in m_loaded (refusal may update its levels), m_card (the card read
 * at load, which every write is checked against) and m_raisedBuyCount (the Buy_T the change wrote,
 * used later by the sheet). Choosing a type fills the ratings, and leaving the purchase field
 * recomputes the amount. 换表 builds a Request, gets it refused or runs the plan, then disables
 * itself once the card is written; 开票 prints the sheet.
 */
#include "changemeterwindow.h"

#include "appcontext.h"
#include "database.h"
#include "digitedit.h"
#include "feewindow.h"
#include "forms.h"
#include "keyboard.h"
#include "printing.h"
#include "prompter.h"
#include "report.h"
#include "sqltext.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ombx {

// The new purchase onto the card, what it costs and the quantity carried over.
QGroupBox* TFmChangeMtr::makePurchaseBox()
{
    // onChange and onSheet later read these fields. m_previous shows the carried quantity the
    // dialog was given.
    auto* bottom = new QGroupBox(this);
    auto* b = new QFormLayout(bottom);
    m_purchase = new DigitEdit(bottom);
    m_purchase->setObjectName(QStringLiteral("purchaseEdit"));
    m_purchase->setToolTip(QStringLiteral("此次需要新购电量"));
    m_amount = makeLineEdit(QStringLiteral("amountEdit"), true, bottom);
    m_invoice = makeLineEdit(QStringLiteral("invoiceEdit"), false, bottom);
    m_price = makeLineEdit(QStringLiteral("priceEdit"), true, bottom);
    m_previous = makeLineEdit(QStringLiteral("previousEdit"), true, bottom);
    m_previous->setToolTip(QStringLiteral("电能卡原来的有效电量"));
    m_remark = makeMemo(QStringLiteral("remarkEdit"), 50, false, bottom);
    addRows(b, {{QStringLiteral("新购电量："), m_purchase, QStringLiteral("kWh")},
                {QStringLiteral("金额："), m_amount, QStringLiteral("元")},
                {QStringLiteral("发票："), m_invoice},
                {QStringLiteral("电价："), m_price},
                {QStringLiteral("原电量："), m_previous, QStringLiteral("kWh")},
                {QStringLiteral("备注："), m_remark}});
    return bottom;
}

TFmChangeMtr::TFmChangeMtr(AppContext& ctx, qint64 carriedKwh, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_carried(carriedKwh)
{
    setObjectName(QStringLiteral("TFmChangeMtr"));
    setWindowTitle(QStringLiteral("用户换表"));

    // Both meters show the same rows; the rating is kept but not shown.
    const auto addMeter = [](QGroupBox* box, QWidget* user, QWidget* number, QWidget* type, QWidget* rating) {
        addRows(new QFormLayout(box), {{QStringLiteral("用户号："), user},
                                       {QStringLiteral("表号："), number},
                                       {QStringLiteral("表型："), type},
                                       {QStringLiteral("容量："), rating}})[3]->hide();
        rating->hide();
    };
    auto* old = new QGroupBox(QStringLiteral("原表："), this);
    m_oldUser = makeLineEdit(QStringLiteral("oldUserEdit"), false, old);
    m_oldNumber = makeLineEdit(QStringLiteral("oldNumberEdit"), false, old);
    m_oldType = makeLineEdit(QStringLiteral("oldTypeEdit"), true, old);
    m_oldRating = makeLineEdit(QStringLiteral("oldRatingEdit"), true, old);
    addMeter(old, m_oldUser, m_oldNumber, m_oldType, m_oldRating);
    auto* fresh = new QGroupBox(QStringLiteral("新表："), this);
    m_newUser = makeLineEdit(QStringLiteral("newUserEdit"), true, fresh);
    m_newNumber = makeLineEdit(QStringLiteral("newNumberEdit"), false, fresh);
    m_newType = makeCombo(QStringLiteral("newTypeCombo"), false, fresh);
    m_newRating = makeCombo(QStringLiteral("newRatingCombo"), false, fresh);
    addMeter(fresh, m_newUser, m_newNumber, m_newType, m_newRating);

    QGroupBox* bottom = makePurchaseBox();

    m_change = makeButton(QStringLiteral("换表"), QStringLiteral("changeButton"), QStringLiteral("写电量信息到卡中"), this);
    guardWith(m_purchase, m_change);
    m_sheet = makeButton(QStringLiteral("开票"), QStringLiteral("sheetButton"), {}, this);
    // Sheet and fee become enabled only after a change that is fully recorded.
    m_sheet->setEnabled(false);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("quitButton"), {}, this);
    // The fee button, where the office charges service fees.
    m_fee = makeButton(QStringLiteral("换表费"), QStringLiteral("feeButton"), {}, this);
    m_fee->setEnabled(false);
    m_fee->setVisible(ctx.office.serviceFees);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* button : {m_change, m_sheet, m_fee, quit})
        buttons->addWidget(button);
    auto* meters = new QHBoxLayout;
    meters->addWidget(old);
    meters->addWidget(fresh);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(meters);
    layout->addWidget(bottom);
    layout->addLayout(buttons);

    // Uses activated, which Qt emits only when the user picks an item, so the setCurrentIndex(-1)
    // during load does not call onTypeChosen.
    connect(m_newType, &QComboBox::activated, this, [this](int i) { runGuarded(*m_ctx.prompter, [this, i] { onTypeChosen(i); }); });
    connect(m_purchase, &QLineEdit::editingFinished, this, [this] { runGuarded(*m_ctx.prompter, [this] { onPurchaseLeft(); }); });
    connect(m_change, &QPushButton::clicked, this, [this] { runGuarded(*m_ctx.prompter, [this] { onChange(); }); });
    connect(m_sheet, &QPushButton::clicked, this, [this] { runGuarded(*m_ctx.prompter, [this] { onSheet(); }); });
    connect(m_fee, &QPushButton::clicked, this, [this] {
        runGuarded(*m_ctx.prompter, [this] {
            openFeeWindow(m_ctx, fees::Kind::ChangeMeter,
                          {m_oldUser->text(), m_loaded.name, m_loaded.priceType, m_loaded.priceKey}, this);
        });
    });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // m_closing is set before the status check so that the Close case reaches showEvent. With any
    // status other than Ok, the type list stays empty and m_card keeps its defaults, so onChange
    // refuses at the type check.
    runGuarded(*m_ctx.prompter, [this] {
        m_loaded = changemeter::load(*m_ctx.db, *m_ctx.card, *m_ctx.prompter);
        m_closing = m_loaded.status == changemeter::Loaded::Close;
        if (m_loaded.status != changemeter::Loaded::Ok)
            return;
        m_oldNumber->setText(m_loaded.meterNumber);
        m_oldUser->setText(QString::number(m_loaded.user));
        m_newUser->setText(QString::number(m_loaded.user));
        m_newNumber->setText(m_loaded.meterNumber);
        m_oldType->setText(m_loaded.oldMeterType);
        m_oldRating->setText(m_loaded.oldRating);
        m_price->setText(m_loaded.priceText);
        for (const auto& t : m_loaded.types)
            m_newType->addItem(t.text, t.key);
        // No type is selected at first, so the operator must pick one before 换表 goes ahead.
        m_newType->setCurrentIndex(-1);
        // The card the change checks passed: every write checks it is still this one.
        m_card = cardop::readCard(*m_ctx.card);
    });
    // These defaults are set whatever the load returned. m_carried comes from the caller.
    m_purchase->setText(QStringLiteral("0"));
    m_amount->setText(QStringLiteral("0"));
    m_previous->setText(QString::number(m_carried));
    keyboardFirst(this, m_newNumber);
}

// The reject goes through the event loop so that it runs once the dialog is showing, which closes
// a dialog whose load asked to close.
void TFmChangeMtr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_closing)
        QTimer::singleShot(0, this, &QDialog::reject);
}

// The rating list is cleared first, so an index out of range leaves no rating and the request's
// ratingKey empty.
void TFmChangeMtr::onTypeChosen(int index)
{
    m_newType->setCurrentIndex(index);
    m_newRating->clear();
    if (index < 0 || index >= m_loaded.types.size())
        return;
    // The type's ratings, the last one chosen; a type without any takes "50" (key 8).
    const openaccount::KeyedList ratings = openaccount::ratingsOf(*m_ctx.db, m_loaded.types[index].key);
    for (int i = 0; i < ratings.entries.size(); ++i)
        m_newRating->addItem(ratings.entries[i], ratings.keys[i]);
    m_newRating->setCurrentIndex(m_newRating->count() - 1);
}

// Returns false and puts focus back when the text is not a whole number, e.g. an empty field.
// "100" parses, and the amount is recomputed only when the load was Ok.
bool TFmChangeMtr::onPurchaseLeft()
{
    bool ok = false;
    const qint64 q = m_purchase->text().trimmed().toLongLong(&ok);
    if (!ok) {
        m_ctx.prompter->info(QStringLiteral("新购电量的数据不符合条件!"));
        m_purchase->setFocus();
        return false;
    }
    if (m_loaded.status == changemeter::Loaded::Ok)
        m_amount->setText(changemeter::amount(q, m_loaded.unitPrice, m_loaded.ct));
    return true;
}

// The guard order matters: type chosen, purchase parses (so the second parse below gets the same
// number and the amount is current), then refusal on the full request.
void TFmChangeMtr::onChange()
{
    if (m_newType->currentText().trimmed().isEmpty()) {
        m_ctx.prompter->info(QStringLiteral("请选择新表的表型！"));
        return;
    }
    // The amount of the entry as it stands (leaving the field computes it).
    if (!onPurchaseLeft())
        return;
    changemeter::Request r;
    r.typeIndex = m_newType->currentIndex();
    r.ratingKey = m_newRating->currentData().toString();
    r.newMeterNumber = m_newNumber->text();
    r.purchase = m_purchase->text().trimmed().toLongLong();
    r.carried = m_carried;
    r.amountText = m_amount->text();
    r.invoice = m_invoice->text();
    r.remark = m_remark->toPlainText();
    // refusal may write the new type's levels into m_loaded, and plan then uses them.
    if (const QString refused = changemeter::refusal(m_loaded, r); !refused.isEmpty()) {
        m_ctx.prompter->info(refused);
        return;
    }
    // The plan's time is taken at the click. The plan's card check is against m_card, the card
    // read at load.
    const cardop::Result result = cardop::run(*m_ctx.db, *m_ctx.card,
                                              changemeter::plan(m_loaded, r, m_card, m_ctx.account, QDateTime::currentDateTime()));
    const QString said = cardop::told(result, QStringLiteral("换表成功！"));
    // For NotStarted, CardUnchanged and CardUncertain, only the message is shown and the 换表 button
    // stays enabled.
    if (!result.cardWritten()) {
        m_ctx.prompter->info(said);
        return;
    }
    // Changed: the card is never written twice from this window.
    m_raisedBuyCount = QString::number(m_loaded.buyCount + 1);
    m_change->setEnabled(false);
    // NotRecorded leaves sheet and fee disabled: the UsrBuy row the sheet marks still waits in the
    // intent.
    m_sheet->setEnabled(result.done());
    m_fee->setEnabled(result.done());
    m_ctx.prompter->info(said);
}

// The values come from the fields as they stand at the click, with today's date.
void TFmChangeMtr::onSheet()
{
    const auto values = changemeter::sheet(m_oldUser->text(), m_oldNumber->text(), m_newNumber->text(), m_oldType->text(),
                                           m_newType->currentText(), m_oldRating->text(), m_newRating->currentText(),
                                           m_purchase->text(), m_price->text(), m_amount->text(), m_invoice->text(),
                                           QDate::currentDate());
    changemeter::printSheet(m_ctx, values, m_loaded.user, m_raisedBuyCount);
}

} // namespace ombx
