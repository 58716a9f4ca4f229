/*
 * Shows a customer's stored details read-only beside editable new ones, and writes the new ones
 * back through accounts::modify. A find fills the left group from accounts::details, and any
 * change to the number entry empties that group again, so the left side never shows another
 * number's details. Picking a meter type loads that type's alarm quantities into the new fields.
 * Storing needs both a price type and a meter type picked, and their keys come from the lists
 * loaded at construction.
 */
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

#include <array>

namespace ombx {

TFmModiUsr::TFmModiUsr(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_new(this, QStringLiteral("new"), 50, false)
{
    setObjectName(QStringLiteral("TFmModiUsr"));
    setWindowTitle(QStringLiteral("修改用户信息"));

    // 用户帐号
    m_number = new DigitEdit(this);
    m_number->setObjectName(QStringLiteral("numberEdit"));
    auto* find = makeButton(QStringLiteral("查找"), QStringLiteral("findButton"), {}, this);
    auto* account = new QGroupBox(QStringLiteral("用户帐号："), this);
    auto* accountRow = new QHBoxLayout(account);
    accountRow->addWidget(captionFor(m_number, QStringLiteral("用户号："), account));
    accountRow->addWidget(m_number, 1);
    accountRow->addWidget(find);

    // The stored details and the new ones beside them, row for row.
    const auto addDetails = [](QGroupBox* group, const std::array<QWidget*, 11>& fields) {
        static const struct {
            const char* caption;
            const char* unit;
        } rows[] = {{"姓名：", ""},     {"电话：", ""},       {"表号：", ""},       {"地址：", ""},
                    {"CT比率：", ""},   {"身份证号码：", ""}, {"用户类型：", ""},   {"电表类型：", ""},
                    {"报警电量：", "kWh"}, {"拉闸电量：", "kWh"}, {"备注：", ""}};
        auto* form = new QFormLayout(group);
        for (size_t i = 0; i < fields.size(); ++i)
            addRow(form, QString::fromUtf8(rows[i].caption), fields[i], QString::fromUtf8(rows[i].unit));
    };
    // Every stored-details entry is built the same way, read-only, under the given object name.
    const auto shown = [this](const char* name) { return makeLineEdit(QString::fromLatin1(name), true, this); };
    m_name = shown("nameEdit");
    m_phone = shown("phoneEdit");
    m_meterNumber = shown("meterNumberEdit");
    m_address = shown("addressEdit");
    m_ct = shown("ctEdit");
    m_identity = shown("identityEdit");
    m_priceType = shown("priceTypeEdit");
    m_meterType = shown("meterTypeEdit");
    m_alarm = shown("alarmEdit");
    m_cutOff = shown("cutOffEdit");
    m_memo = makeMemo(QStringLiteral("memoEdit"), 50, true, this);
    // An 18-digit identity number shows whole.
    m_identity->setMinimumWidth(200);
    m_new.identity->setMinimumWidth(200);
    auto* current = new QGroupBox(QStringLiteral("原用户信息："), this);
    addDetails(current, {m_name, m_phone, m_meterNumber, m_address, m_ct, m_identity, m_priceType, m_meterType, m_alarm,
                         m_cutOff, m_memo});
    auto* changes = new QGroupBox(QStringLiteral("新用户信息："), this);
    // ctRow takes the fifth place, under the CT caption, where the left group has the single m_ct
    // entry.
    addDetails(changes, {m_new.name, m_new.phone, m_new.meterNumber, m_new.address, m_new.ctRow(QStringLiteral("：")),
                         m_new.identity, m_new.priceType, m_new.meterType, m_new.alarm, m_new.cutOff, m_new.memo});
    m_new.nameCtBoxes(QStringLiteral("CT比率"));

    auto* store = makeButton(QStringLiteral("确定"), QStringLiteral("storeButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("quitButton"), {}, this);
    guardWith(m_number, find);
    for (QLineEdit* e : {m_new.ctPrimary, m_new.ctSecondary})
        guardWith(e, store);
    // Wraps a member handler with guarded and the window's prompter; find, store and the
    // meter-type change go through it, while quit closes the dialog directly.
    const auto guard = [this](void (TFmModiUsr::*f)()) { return guarded(*m_ctx.prompter, [this, f] { (this->*f)(); }); };
    connect(find, &QPushButton::clicked, this, guard(&TFmModiUsr::onFind));
    connect(store, &QPushButton::clicked, this, guard(&TFmModiUsr::onStore));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_new.meterType, &QComboBox::currentIndexChanged, this, guard(&TFmModiUsr::onMeterTypePicked));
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

    // The type lists are loaded before offer fills the combo boxes, so if filling selects a meter
    // type, onMeterTypePicked already finds m_meterTypes when it looks up the key.
    m_priceTypes = priceTypeList(*ctx.db);
    m_meterTypes = meterTypeList(*ctx.db);
    m_new.offer(m_meterTypes.entries, m_priceTypes.entries, alarmChoices(), cutOffChoices());
    keyboardFirst(this, m_number);
    enterFinds(this, m_number, find);
}

void TFmModiUsr::clearCurrent()
{
    // The memo is a QPlainTextEdit, so it is cleared apart from the ten line edits.
    for (QLineEdit* e : {m_name, m_phone, m_meterNumber, m_address, m_ct, m_identity, m_priceType, m_meterType, m_alarm, m_cutOff})
        e->clear();
    m_memo->clear();
}

void TFmModiUsr::onFind()
{
    const auto d = accounts::details(*m_ctx.db, m_number->text());
    // An unknown number empties the stored details too, so no earlier customer's details stay
    // beside the message.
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
    // An index below zero means no meter type is selected, for instance while the combo box is
    // empty, so there is no key to look up.
    if (m_new.meterType->currentIndex() < 0)
        return;
    m_new.pickAlarms(meterTypeAlarms(*m_ctx.db, m_meterTypes.keyOf(m_new.meterType->currentIndex())));
}

void TFmModiUsr::onStore()
{
    // Both combo boxes must have a selection, because their indexes are turned into keys below.
    if (m_new.priceType->currentIndex() < 0) {
        m_ctx.prompter->info(QStringLiteral("请选择用户类型！"));
        return;
    }
    if (m_new.meterType->currentIndex() < 0) {
        m_ctx.prompter->info(QStringLiteral("请选择电表类型！"));
        return;
    }
    accounts::Changes c;
    // The number is taken from the entry as it stands now, and typedInto then fills the rest of
    // the changes from the new fields.
    c.number = m_number->text();
    m_new.typedInto(c);
    c.priceTypeKey = m_priceTypes.keyOf(m_new.priceType->currentIndex());
    c.meterTypeKey = m_meterTypes.keyOf(m_new.meterType->currentIndex());
    // The text from accounts::modify, or the failure text on a DatabaseError, ends in one info
    // box, and the window stays open either way.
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
