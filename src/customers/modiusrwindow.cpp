#include "modiusrwindow.h"

#include "accounts.h"
#include "appcontext.h"
#include "digitedit.h"
#include "errors.h"
#include "forms.h"
#include "keyboard.h"
#include "metertypes.h"
#include "prompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmModiUsr::TFmModiUsr(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmModiUsr"));
    setWindowTitle(QStringLiteral("修改用户信息"));
    const auto edit = [this](const char* name, bool readOnly) { return makeLineEdit(QString::fromLatin1(name), readOnly, this); };
    const auto memo = [this](const char* name, bool readOnly) {
        auto* e = new QPlainTextEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        e->setMaximumHeight(50);
        return e;
    };
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };

    // 用户帐号
    m_number = new DigitEdit(this);
    m_number->setObjectName(QStringLiteral("numberEdit"));
    auto* find = makeButton(QStringLiteral("查找"), QStringLiteral("findButton"), {}, this);
    auto* account = new QGroupBox(QStringLiteral("用户帐号："), this);
    auto* accountRow = new QHBoxLayout(account);
    accountRow->addWidget(captionFor(m_number, QStringLiteral("用户号："), account));
    accountRow->addWidget(m_number, 1);
    accountRow->addWidget(find);

    // 原用户信息
    m_name = edit("nameEdit", true);
    m_phone = edit("phoneEdit", true);
    m_meterNumber = edit("meterNumberEdit", true);
    m_address = edit("addressEdit", true);
    m_ct = edit("ctEdit", true);
    m_identity = edit("identityEdit", true);
    m_identity->setMinimumWidth(200); // an 18-digit identity number shows whole
    m_priceType = edit("priceTypeEdit", true);
    m_meterType = edit("meterTypeEdit", true);
    m_alarm = edit("alarmEdit", true);
    m_cutOff = edit("cutOffEdit", true);
    m_memo = memo("memoEdit", true);
    auto* current = new QGroupBox(QStringLiteral("原用户信息："), this);
    auto* currentForm = new QFormLayout(current);
    addRow(currentForm, QStringLiteral("姓名："), m_name);
    addRow(currentForm, QStringLiteral("电话："), m_phone);
    addRow(currentForm, QStringLiteral("表号："), m_meterNumber);
    addRow(currentForm, QStringLiteral("地址："), m_address);
    addRow(currentForm, QStringLiteral("CT比率："), m_ct);
    addRow(currentForm, QStringLiteral("身份证号码："), m_identity);
    addRow(currentForm, QStringLiteral("用户类型："), m_priceType);
    addRow(currentForm, QStringLiteral("电表类型："), m_meterType);
    addRow(currentForm, QStringLiteral("报警电量："), m_alarm, QStringLiteral("kWh"));
    addRow(currentForm, QStringLiteral("拉闸电量："), m_cutOff, QStringLiteral("kWh"));
    addRow(currentForm, QStringLiteral("备注："), m_memo);

    // 新用户信息
    m_newName = edit("newNameEdit", false);
    m_newPhone = edit("newPhoneEdit", false);
    m_newMeterNumber = edit("newMeterNumberEdit", false);
    m_newAddress = edit("newAddressEdit", false);
    m_ctPrimary = new DigitEdit(this);
    m_ctPrimary->setObjectName(QStringLiteral("ctPrimaryEdit"));
    m_ctPrimary->setText(QStringLiteral("1"));
    m_ctSecondary = new DigitEdit(this);
    m_ctSecondary->setObjectName(QStringLiteral("ctSecondaryEdit"));
    m_ctSecondary->setText(QStringLiteral("1"));
    m_newIdentity = edit("newIdentityEdit", false);
    m_newIdentity->setMinimumWidth(200);
    m_newPriceType = combo("newPriceTypeCombo");
    m_newMeterType = combo("newMeterTypeCombo");
    m_newAlarm = combo("newAlarmCombo");
    m_newAlarm->addItems(alarmChoices());
    m_newCutOff = combo("newCutOffCombo");
    m_newCutOff->addItems(cutOffChoices());
    m_newMemo = memo("newMemoEdit", false);
    auto* ctBoxes = new QWidget(this);
    auto* ctRow = new QHBoxLayout(ctBoxes);
    ctRow->setContentsMargins(0, 0, 0, 0);
    ctRow->addWidget(m_ctPrimary);
    ctRow->addWidget(new QLabel(QStringLiteral("："), ctBoxes));
    ctRow->addWidget(m_ctSecondary);
    auto* changes = new QGroupBox(QStringLiteral("新用户信息："), this);
    auto* changesForm = new QFormLayout(changes);
    addRow(changesForm, QStringLiteral("姓名："), m_newName);
    addRow(changesForm, QStringLiteral("电话："), m_newPhone);
    addRow(changesForm, QStringLiteral("表号："), m_newMeterNumber);
    addRow(changesForm, QStringLiteral("地址："), m_newAddress);
    addRow(changesForm, QStringLiteral("CT比率："), ctBoxes);
    m_ctPrimary->setAccessibleName(QStringLiteral("CT比率初级"));
    m_ctSecondary->setAccessibleName(QStringLiteral("CT比率次级"));
    addRow(changesForm, QStringLiteral("身份证号码："), m_newIdentity);
    addRow(changesForm, QStringLiteral("用户类型："), m_newPriceType);
    addRow(changesForm, QStringLiteral("电表类型："), m_newMeterType);
    addRow(changesForm, QStringLiteral("报警电量："), m_newAlarm, QStringLiteral("kWh"));
    addRow(changesForm, QStringLiteral("拉闸电量："), m_newCutOff, QStringLiteral("kWh"));
    addRow(changesForm, QStringLiteral("备注："), m_newMemo);

    auto* store = makeButton(QStringLiteral("确定"), QStringLiteral("storeButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("quitButton"), {}, this);
    guardWith(m_number, find);
    for (QLineEdit* e : {m_ctPrimary, m_ctSecondary})
        guardWith(e, store);
    const auto guard = [this](void (TFmModiUsr::*f)()) { return guarded(*m_ctx.prompter, [this, f] { (this->*f)(); }); };
    connect(find, &QPushButton::clicked, this, guard(&TFmModiUsr::onFind));
    connect(store, &QPushButton::clicked, this, guard(&TFmModiUsr::onStore));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_newMeterType, &QComboBox::currentIndexChanged, this, guard(&TFmModiUsr::onMeterTypePicked));
    // The details shown always belong to the number in the entry.
    connect(m_number, &QLineEdit::textChanged, this, &TFmModiUsr::clearCurrent);

    auto* groups = new QHBoxLayout;
    groups->addWidget(current);
    groups->addWidget(changes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(store);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(account);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    // Loading: the two lists and their keys, the alarm lists off until a
    // meter type is picked.
    m_priceTypes = priceTypeList(*ctx.db);
    m_meterTypes = meterTypeList(*ctx.db);
    m_newPriceType->addItems(m_priceTypes.entries);
    m_newPriceType->setCurrentIndex(-1);
    {
        const QSignalBlocker block(m_newMeterType);
        m_newMeterType->addItems(m_meterTypes.entries);
        m_newMeterType->setCurrentIndex(-1);
    }
    for (QComboBox* c : {m_newAlarm, m_newCutOff}) {
        c->setCurrentIndex(-1);
        c->setEnabled(false);
    }
    keyboardFirst(this, m_number);
    enterFinds(this, m_number, find);
}

void TFmModiUsr::clearCurrent()
{
    for (QLineEdit* e : {m_name, m_phone, m_meterNumber, m_address, m_ct, m_identity, m_priceType, m_meterType, m_alarm, m_cutOff})
        e->clear();
    m_memo->clear();
}

void TFmModiUsr::onFind()
{
    const auto d = accounts::details(*m_ctx.db, m_number->text());
    if (!d) {
        clearCurrent();
        m_ctx.prompter->info(QStringLiteral("没有此用户！"));
        return;
    }
    m_name->setText(d->name);
    m_phone->setText(d->phone);
    m_priceType->setText(d->priceType);
    m_memo->setPlainText(d->memo);
    m_meterNumber->setText(d->meterNumber);
    m_address->setText(d->address);
    m_ct->setText(d->ct);
    m_identity->setText(d->identity);
    m_meterType->setText(d->meterType);
    m_alarm->setText(d->alarm);
    m_cutOff->setText(d->cutOff);
}

void TFmModiUsr::onMeterTypePicked()
{
    if (m_newMeterType->currentIndex() < 0)
        return;
    m_newAlarm->setEnabled(true);
    m_newCutOff->setEnabled(true);
    const QStringList alarms = meterTypeAlarms(*m_ctx.db, m_meterTypes.keyOf(m_newMeterType->currentIndex()));
    m_newAlarm->setCurrentIndex(alarms[0].isEmpty() ? 0 : m_newAlarm->findText(alarms[0]));
    m_newCutOff->setCurrentIndex(alarms[1].isEmpty() ? 0 : m_newCutOff->findText(alarms[1]));
}

void TFmModiUsr::onStore()
{
    if (m_newPriceType->currentIndex() < 0) {
        m_ctx.prompter->info(QStringLiteral("请选择用户类型！"));
        return;
    }
    if (m_newMeterType->currentIndex() < 0) {
        m_ctx.prompter->info(QStringLiteral("请选择电表类型！"));
        return;
    }
    accounts::Changes c;
    c.number = m_number->text();
    c.name = m_newName->text();
    c.phone = m_newPhone->text();
    c.memo = m_newMemo->toPlainText();
    c.meterNumber = m_newMeterNumber->text();
    c.address = m_newAddress->text();
    c.identity = m_newIdentity->text();
    c.priceTypeKey = m_priceTypes.keyOf(m_newPriceType->currentIndex());
    c.meterTypeKey = m_meterTypes.keyOf(m_newMeterType->currentIndex());
    c.ctPrimary = m_ctPrimary->text();
    c.ctSecondary = m_ctSecondary->text();
    c.alarm = m_newAlarm->currentText();
    c.cutOff = m_newCutOff->currentText();
    QString message;
    try {
        message = accounts::modify(*m_ctx.db, c);
    } catch (const ConversionError&) {
        throw; // names the value that does not fit: the error box shows it
    } catch (const DatabaseError&) {
        message = QStringLiteral("用户信息更新失败！");
    }
    m_ctx.prompter->info(message);
}

} // namespace ombx
