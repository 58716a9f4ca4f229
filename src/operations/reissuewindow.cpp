/*
 * Builds the 用户补卡 dialog and runs its two steps: a lookup that fills the form and keeps the
 * reissue::Customer, then a reissue that checks reissue::refusal, builds a cardop::Plan and runs
 * it against the database and the card reader. The constructor reads the card on the reader into
 * m_blank, and the plan's writes are checked against that read. After a written card, the next
 * reissue reads the reader again. m_customer holds only the last good lookup, so the reissue
 * button is enabled only after one and is disabled again once a card is written. A completed run
 * keeps its customer in m_feeCustomer for the fee window.
 */
#include "reissuewindow.h"

#include "appcontext.h"
#include "database.h"
#include "digitedit.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ombx {

namespace {
// Makes a line edit through makeLineEdit, with its flag set to true and the given starting text;
// each looked-up line edit of the form is made this way.
QLineEdit* shown(QWidget* parent, const char* name, const QString& text = {})
{
    QLineEdit* e = makeLineEdit(QString::fromLatin1(name), true, parent);
    e->setText(text);
    return e;
}
} // namespace

TFmAddCard::TFmAddCard(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmAddCard"));
    setWindowTitle(QStringLiteral("用  户  补  卡"));

    auto* question = new QGroupBox(QStringLiteral("丢失的卡是否用过："), this);
    question->setToolTip(QStringLiteral("丢失的卡（或者损坏的卡）的有效电量被电表使用过"));
    m_used = new QRadioButton(QStringLiteral("    是"), question);
    m_used->setObjectName(QStringLiteral("usedRadio"));
    m_unused = new QRadioButton(QStringLiteral("    否"), question);
    m_unused->setObjectName(QStringLiteral("unusedRadio"));
    // 是 is the starting answer, and activated() sets it back to 是 each time the window becomes
    // active.
    m_used->setChecked(true);
    auto* hint = makeButton(QStringLiteral("提示"), QStringLiteral("hintButton"), {}, question);
    hint->setAutoDefault(false); // only shows the note: Enter never means it
    auto* q = new QHBoxLayout(question);
    q->addWidget(m_used);
    q->addWidget(m_unused);
    q->addStretch();
    q->addWidget(hint);
    m_note = new QLabel(QStringLiteral("用户已丢失的卡里面电量是否\n已使用到电表上？用户应如实\n回答，否则由于电表和软件之\n"
                                       "间都有数据加密功能，造成用\n户补的卡回去不能使用到电表\n上。"),
                        this);
    m_note->setObjectName(QStringLiteral("noteLabel"));
    // Hidden until the 提示 button toggles it.
    m_note->hide();

    auto* lookupBox = new QGroupBox(QStringLiteral("查询用户信息："), this);
    m_entry = new DigitEdit(lookupBox);
    m_entry->setObjectName(QStringLiteral("userEntry"));
    auto* search = makeButton(QStringLiteral("查询"), QStringLiteral("searchButton"),
                              QStringLiteral("查询用户的信息和得到原电量信息"), lookupBox);
    auto* l = new QHBoxLayout(lookupBox);
    l->addWidget(captionFor(m_entry, QStringLiteral("用户号："), lookupBox));
    l->addWidget(m_entry);
    l->addWidget(search);

    auto* form = new QFormLayout;
    m_name = shown(this, "nameEdit");
    m_meterType = shown(this, "meterTypeEdit");
    m_rating = shown(this, "ratingEdit");
    m_ct = shown(this, "ctEdit", QStringLiteral("1:1"));
    m_price = shown(this, "priceEdit", QStringLiteral("0"));
    m_phone = shown(this, "phoneEdit");
    m_address = shown(this, "addressEdit");
    m_previous = shown(this, "previousEdit", QStringLiteral("0"));
    m_validity = new QLabel(this);
    m_validity->setObjectName(QStringLiteral("validityLabel"));
    m_remark = new QPlainTextEdit(this);
    m_remark->setObjectName(QStringLiteral("remarkEdit"));
    m_remark->setMaximumHeight(50);
    addRow(form, QStringLiteral("用户名："), m_name);
    addRow(form, QStringLiteral("电表类型："), m_meterType);
    // Both the caption and the edit of the rating row are hidden, but the lookup still fills
    // m_rating.
    addRow(form, QStringLiteral("容量："), m_rating)->hide();
    m_rating->hide();
    addRow(form, QStringLiteral("BT:"), m_ct);
    addRow(form, QStringLiteral("电价："), m_price);
    addRow(form, QStringLiteral("电话："), m_phone);
    addRow(form, QStringLiteral("地址："), m_address);
    form->addRow(m_validity);
    addRow(form, QStringLiteral("原电量："), m_previous, QStringLiteral("kWh"));
    form->addRow(m_remark);

    m_reissue = makeButton(QStringLiteral("补卡"), QStringLiteral("reissueButton"),
                           QStringLiteral("写信息到卡里，把用户号写到卡上"), this);
    // Enabled only by a lookup whose previous-quantity query did not fail.
    m_reissue->setEnabled(false);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("quitButton"), {}, this);
    guardWith(m_entry, search);
    // The fee button, where the office charges service fees, for the
    // customer of the last reissue.
    m_fee = makeButton(QStringLiteral("补卡费"), QStringLiteral("feeButton"), {}, this);
    m_fee->setEnabled(false);
    // Shown only where the office charges service fees, and enabled only after a completed
    // reissue.
    m_fee->setVisible(ctx.office.serviceFees);
    auto* print = makeButton(QStringLiteral("电费打印"), QStringLiteral("printButton"), {}, this);
    print->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {m_reissue, m_fee, print, quit})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addWidget(m_note);
    layout->addWidget(lookupBox);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(hint, &QPushButton::clicked, this, [this] { m_note->setVisible(!m_note->isVisible()); });
    connect(search, &QPushButton::clicked, this, [this] { runGuarded(*m_ctx.prompter, [this] { onLookup(); }); });
    connect(m_reissue, &QPushButton::clicked, this, [this] { runGuarded(*m_ctx.prompter, [this] { onReissue(); }); });
    connect(m_fee, &QPushButton::clicked, this,
            [this] { runGuarded(*m_ctx.prompter, [this] { openFeeWindow(m_ctx, fees::Kind::Reissue, m_feeCustomer, this); }); });
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // The blank card the reissue checks passed: every write checks it is still this one.
    m_blank = cardop::readCard(*ctx.card);
    keyboardFirst(this, m_entry);
}

void TFmAddCard::activated() { m_used->setChecked(true); }

void TFmAddCard::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Only a change that leaves this window active calls activated(), so coming back resets the
    // answer to 是. The validity label is not recomputed then.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        activated();
}

void TFmAddCard::onLookup()
{
    bool ok = false;
    // An entry that does not parse skips the database and uses a default Customer, whose found is
    // false, so it gets the same message as an unknown user.
    const qint64 user = m_entry->text().trimmed().toLongLong(&ok);
    const reissue::Customer c = ok ? reissue::lookup(*m_ctx.db, user) : reissue::Customer{};
    if (!c.found) {
        m_ctx.prompter->info(QStringLiteral("用户号输入不正确！"));
        return;
    }
    // These fields are filled even when the previous-quantity query failed, so the clerk still
    // sees who was found.
    m_name->setText(c.name);
    m_address->setText(c.address);
    m_ct->setText(c.ct);
    m_phone->setText(c.phone);
    m_meterType->setText(c.meterType);
    m_rating->setText(c.rating);
    m_price->setText(c.priceText);
    if (c.lookupFailed) {
        // A failed query drops any earlier customer, so the reissue button cannot act on the last
        // lookup's data.
        m_customer = {};
        m_reissue->setEnabled(false);
        m_ctx.prompter->info(QStringLiteral("数据库查找失败！"));
        return;
    }
    m_previous->setText(c.previousQuantity);
    // The validity text uses the 是/否 answer at lookup time. onReissue passes the answer current at
    // that moment to the plan.
    m_validity->setText(reissue::purchaseStaysValid(m_used->isChecked(), c.previousQuantity) ? QStringLiteral("电量有效")
                                                                                            : QStringLiteral("电量无效"));
    m_customer = c;
    m_reissue->setEnabled(true);
}

void TFmAddCard::onReissue()
{
    // A call without a kept lookup, as tests can make, does nothing.
    if (!m_customer.found)
        return;
    // The refusal is checked before the card is read again or written.
    if (const QString refused = reissue::refusal(m_customer); !refused.isEmpty()) {
        m_ctx.prompter->info(refused);
        return;
    }
    // A type below zero means no blank card is held. Example: the first reissue uses the
    // constructor's read; once that card is written m_blank is reset, so the next reissue reads
    // the reader and refuses unless it now holds a blank card.
    if (m_blank.type < 0) {
        // After a reissue from this window: the next one needs a blank card.
        m_blank = cardop::readCard(*m_ctx.card);
        if (m_blank.type != cardkind::kBlank) {
            m_blank = {};
            m_ctx.prompter->info(QStringLiteral("此卡使用过,开户前请先做清卡操作!"));
            return;
        }
    }
    // The current 是/否 answer and remark go into the plan, not those at lookup time.
    const cardop::Plan plan = reissue::plan(m_customer, m_used->isChecked(), m_remark->toPlainText(), m_blank,
                                            m_ctx.bureau, m_ctx.account, QDateTime::currentDateTime());
    const cardop::Result result = cardop::run(*m_ctx.db, *m_ctx.card, plan);
    // The two results are checked separately: the fee is offered only for a done run, while the
    // form resets whenever the card was written.
    if (result.done()) {
        m_feeCustomer = {QString::number(m_customer.user), m_customer.name, m_customer.priceType, m_customer.priceKey};
        m_fee->setEnabled(true);
    }
    if (result.cardWritten()) {
        // This card is written; a new lookup (and a new blank card) is needed for another.
        m_reissue->setEnabled(false);
        m_customer = {};
        m_blank = {};
    }
    // cardop::told builds the message, with 补卡成功！ as the success text.
    m_ctx.prompter->info(cardop::told(result, QStringLiteral("补卡成功！")));
}

} // namespace ombx
