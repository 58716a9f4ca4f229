/*
 * Runs the new-customer dialog: at construction it loads meter types, price types and, where the
 * office keeps them, villages; takes the next customer number; and reads the blank card once.
 * Changing the meter type shows or hides the CT ratio boxes and reloads the default alarms and the
 * ratings. "开户" gathers the widgets into an openaccount::Form and passes it, with the card
 * snapshot, to openaccount::open. Once the card is written, m_opened stops any second write.
 * Print, fee and buy-next are enabled only when the account is fully open, and reject asks before
 * throwing typed input away.
 */
#include "newusrwindow.h"

#include "feewindow.h"

#include "appcontext.h"
#include "database.h"
#include "dates.h"
#include "digitedit.h"
#include "forms.h"
#include "keyboard.h"
#include "printing.h"
#include "report.h"
#include "prompter.h"
#include "metertypes.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmNewUsr::TFmNewUsr(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_form(this, {}, 60, true)
{
    setObjectName(QStringLiteral("TFmNewUsr"));
    setWindowTitle(QStringLiteral("用户卡开户（建议使用电能表配套的专用电能卡）"));
    m_number = makeLineEdit(QStringLiteral("numberEdit"), true, this);
    m_number->setToolTip(QStringLiteral("由系统自动生成，不可修改"));
    m_rating = makeCombo(QStringLiteral("ratingCombo"), false, this);
    m_village = makeCombo(QStringLiteral("villageCombo"), false, this);
    m_ctGroup = m_form.ctRow(QStringLiteral(":"), QStringLiteral("外接电流互感器变比 初级：次级"));

    auto* form = new QFormLayout;
    // addRows returns the captions in row order, so indexes 10, 11 and 13 below are the CT, rating
    // and village rows; reordering the rows means updating those indexes.
    const QList<QLabel*> captions = addRows(
        form, {
                  {QStringLiteral("用户号："), m_number},
                  {QStringLiteral("用户名："), m_form.name},
                  {QStringLiteral("电话："), m_form.phone},
                  {QStringLiteral("身份证号："), m_form.identity},
                  {QStringLiteral("表号："), m_form.meterNumber},
                  {QStringLiteral("地址："), m_form.address},
                  {QStringLiteral("电表类型："), m_form.meterType, QStringLiteral("注：确定用户表是单相还是三相表。")},
                  {QStringLiteral("用户类型："), m_form.priceType},
                  {QStringLiteral("报警电量："), m_form.alarm, QStringLiteral("kWh")},
                  {QStringLiteral("拉闸电量："), m_form.cutOff, QStringLiteral("kWh")},
                  {QStringLiteral("倍率（CT）："), m_ctGroup},
                  {QStringLiteral("容量："), m_rating},
                  {QStringLiteral("备注："), m_form.memo},
                  {QStringLiteral("小区简称："), m_village},
              });
    m_ctCaption = captions[10];
    m_ratingCaption = captions[11];
    m_villageCaption = captions[13];
    m_form.nameCtBoxes(QStringLiteral("倍率（CT）"));

    m_notes = new QLabel(QStringLiteral("注意：\n1.开户前，必须对电能\n卡做清卡操作，否则电\n表不认电能卡！\n2.售电系统安装后，必\n"
                                        "须进入管理员界面，进\n行局号、电价类型等参\n数设置，且局号不可公\n开。"),
                         this);
    m_notes->setObjectName(QStringLiteral("notesPanel"));
    m_notes->setFrameShape(QFrame::Box);
    m_notes->hide();

    m_open = makeButton(QStringLiteral("开户"), QStringLiteral("BitBtn1"), QStringLiteral("写信息到卡里，并人工把用户号写到卡上"), this);
    m_print = makeButton(QStringLiteral("打印"), QStringLiteral("BitBtn2"), {}, this);
    m_toBuy = makeButton(QStringLiteral("转购电"), QStringLiteral("BitBtn3"), QStringLiteral("进入购电界面"), this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("BitBtn4"), {}, this);
    auto* notes = makeButton(QStringLiteral("开户须知"), QStringLiteral("BitBtn5"), QStringLiteral("开户时注意事项"), this);
    m_fee = makeButton(QStringLiteral("开户费"), QStringLiteral("BitBtn6"), {}, this);
    m_fee->setEnabled(false);
    for (QLineEdit* e : {m_form.ctPrimary, m_form.ctSecondary})
        guardWith(e, m_open);
    m_fee->setVisible(ctx.office.serviceFees); // where the office charges service fees
    m_print->setEnabled(false);
    m_toBuy->setEnabled(false);
    // Wraps a member handler in guarded() with the app's prompter; onBuyNext, toggleNotes and
    // reject are connected without it.
    const auto guard = [this](void (TFmNewUsr::*f)()) { return guarded(*m_ctx.prompter, [this, f] { (this->*f)(); }); };
    connect(m_open, &QPushButton::clicked, this, guard(&TFmNewUsr::onOpen));
    connect(m_print, &QPushButton::clicked, this, guard(&TFmNewUsr::onPrint));
    connect(m_toBuy, &QPushButton::clicked, this, &TFmNewUsr::onBuyNext);
    connect(notes, &QPushButton::clicked, this, &TFmNewUsr::toggleNotes);
    connect(m_fee, &QPushButton::clicked, this, guard(&TFmNewUsr::onFee));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_form.meterType, &QComboBox::currentTextChanged, this, guard(&TFmNewUsr::onMeterTypeChanged));

    auto* buttons = new QHBoxLayout;
    for (auto* b : {m_open, m_print, m_toBuy, quit, notes, m_fee})
        buttons->addWidget(b);
    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(m_notes, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // Loading.
    m_meterTypes = openaccount::meterTypes(*ctx.db);
    m_priceTypes = openaccount::priceTypes(*ctx.db);
    // A type with its rating text ("三相电子式|3x1.5(6)A") shows whole.
    m_form.meterType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_form.offer(m_meterTypes.entries, m_priceTypes.entries, alarmChoices(), cutOffChoices());
    // Without village support m_villages stays empty and form() leaves villageKey empty, so open()
    // writes no Vlage_id column.
    if (m_ctx.office.villageSupport) {
        m_villages = openaccount::villages(*ctx.db);
        m_village->addItems(m_villages.entries);
    }
    m_village->setVisible(m_ctx.office.villageSupport);
    m_villageCaption->setVisible(m_ctx.office.villageSupport);
    // Computed once, when the window opens; the field is read-only, so this is the number open()
    // writes onto the card and into Usr.
    m_number->setText(QString::number(openaccount::nextCustomerNumber(*ctx.db)));
    // The blank card the checks passed: the account is written onto it only.
    m_card = cardop::readCard(*ctx.card);
    // The rating row stays hidden in this window; onMeterTypeChanged still fills the combo and
    // selects its last entry, which form() and sheet() read.
    m_ctGroup->hide();
    m_ctCaption->hide();
    m_rating->hide();
    m_ratingCaption->hide();
    keyboardFirst(this, m_form.name);
}

// Copies the widgets into a Form; keys are looked up by position in the KeyedLists, which line up
// with the combo entries.
openaccount::Form TFmNewUsr::form() const
{
    openaccount::Form f;
    f.customerNumber = m_number->text();
    m_form.typedInto(f);
    f.meterTypeText = m_form.meterType->currentText();
    // The meter type key is found from the text rather than currentIndex, so text typed into the
    // combo that matches no entry gives index -1 and an empty key, which open() refuses.
    f.meterTypeKey = m_meterTypes.keyOf(m_form.meterType->findText(f.meterTypeText));
    f.priceTypeText = m_form.priceType->currentText();
    f.priceTypeKey = m_priceTypes.keyOf(m_form.priceType->currentIndex());
    f.ratingText = m_rating->currentText();
    // Before any meter type is chosen m_ratings is empty and the key comes back empty.
    f.ratingKey = m_ratings.keyOf(m_rating->currentIndex());
    if (m_ctx.office.villageSupport)
        f.villageKey = m_villages.keyOf(m_village->currentIndex());
    return f;
}

void TFmNewUsr::onFee()
{
    const openaccount::Form f = form();
    // Enabled only after a full opening, so the fee is charged against a customer number that is
    // already recorded.
    openFeeWindow(m_ctx, fees::Kind::OpenAccount, {f.customerNumber, f.name, f.priceTypeText, f.priceTypeKey}, this);
}

void TFmNewUsr::onMeterTypeChanged()
{
    const QString text = m_form.meterType->currentText();
    const bool ct = openaccount::usesCurrentTransformer(text);
    m_ctGroup->setVisible(ct);
    m_ctCaption->setVisible(ct);
    // For a non-CT type the ratio is reset to 1:1, so a ratio typed earlier and now hidden does
    // not reach the BT column.
    if (!ct) {
        m_form.ctPrimary->setText(QStringLiteral("1"));
        m_form.ctSecondary->setText(QStringLiteral("1"));
    }
    const QString key = m_meterTypes.keyOf(m_form.meterType->findText(text));
    // The alarms are picked before the empty-text check, so clearing the type still resets them
    // from an empty key.
    m_form.pickAlarms(openaccount::defaultAlarms(*m_ctx.db, key));
    if (text.trimmed().isEmpty()) {
        m_ctx.prompter->info(QStringLiteral("电表类型没有选择，请先选择电表类型！"));
        return;
    }
    m_ratings = openaccount::ratingsOf(*m_ctx.db, key);
    m_rating->clear();
    m_rating->addItems(m_ratings.entries);
    // ratingsOf never returns an empty list, so this selects a real entry: with three ratings,
    // index 2.
    m_rating->setCurrentIndex(m_ratings.entries.size() - 1);
}

void TFmNewUsr::onOpen()
{
    // Guards against a second write onto a card that is already the customer's.
    if (m_opened)
        return;
    const openaccount::Result r = openaccount::open(*m_ctx.db, *m_ctx.card, m_card, form(), m_ctx.account);
    m_ctx.prompter->info(r.message);
    // Nothing was written, so the button stays enabled and the clerk can try again.
    if (!r.cardWritten())
        return;
    // The card is the customer's: this window never writes it again. Not
    // yet recorded, the account is recorded from its intent later.
    m_opened = true;
    m_open->setEnabled(false);
    // The card was written but the account was not recorded: the window stays usable, but print,
    // buy and fee stay disabled.
    if (!r.opened)
        return;
    m_print->setEnabled(true);
    m_toBuy->setEnabled(true);
    m_fee->setEnabled(true);
    m_toBuy->setFocus(Qt::OtherFocusReason); // the sale onto the new card is the next step
}

void TFmNewUsr::reject()
{
    // Asks only when no card has been written and some field holds input; answering no keeps the
    // dialog open.
    if (!m_opened && m_form.anythingTyped() &&
        !m_ctx.prompter->question(QStringLiteral("开户信息已输入，还没有开户。放弃输入的信息并退出吗？")))
        return;
    QDialog::reject();
}

// Built from what the widgets show now rather than from the stored row; the print date and the
// opening date are both today. BT reads "1:1" for a non-CT meter.
Report TFmNewUsr::sheet() const
{
    Report r;
    r.kind = Report::Kind::Sheet;
    r.page.paper = Paper::A5;
    r.titleLines = {QStringLiteral("开户信息")};
    r.addHeader(QStringLiteral("打印日期："), dateText(QDate::currentDate()));
    r.addHeader(QStringLiteral("用户号："), m_number->text());
    r.addHeader(QStringLiteral("用户名："), m_form.name->text());
    r.addHeader(QStringLiteral("表号："), m_form.meterNumber->text());
    r.addHeader(QStringLiteral("表型号："), m_form.meterType->currentText());
    r.addHeader(QStringLiteral("容量："), m_rating->currentText());
    r.addHeader(QStringLiteral("用户类型："), m_form.priceType->currentText());
    r.addHeader(QStringLiteral("电话："), m_form.phone->text());
    r.addHeader(QStringLiteral("开户日期："), dateText(QDate::currentDate()));
    r.addHeader(QStringLiteral("BT："), m_form.ctPrimary->text() + QLatin1Char(':') + m_form.ctSecondary->text());
    r.addHeader(QStringLiteral("身份证："), m_form.identity->text());
    r.addHeader(QStringLiteral("地址："), m_form.address->text());
    return r;
}

void TFmNewUsr::onPrint()
{
    // Checks for a printer before building the sheet, so nothing is previewed without one.
    if (!m_ctx.printing->hasPrinter()) {
        m_ctx.prompter->info(QStringLiteral("当前默认打印机不能打印或者没有装打印机！"));
        return;
    }
    m_ctx.printing->preview(sheet());
}

void TFmNewUsr::onBuyNext()
{
    // Set before accept() so that the caller, reading buyNext() after the dialog returns, starts
    // the purchase.
    m_buyNext = true;
    accept();
}

void TFmNewUsr::toggleNotes() { m_notes->setVisible(!m_notes->isVisible()); }

} // namespace ombx
