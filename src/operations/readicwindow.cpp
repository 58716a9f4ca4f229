/*
 * Builds the read-card dialog and turns one `readcard::read` result into its fields. `showEvent`
 * starts the first read once, and the retry button runs the same `onRetry`. Both paths go through
 * the prompter's guard. `onRetry` clears the fields for the card's figures, reads, then fills them
 * in. The name and purchase count change only when the read reports a customer lookup, and the
 * status line and message box come from the `failed` and `message` fields.
 */
#include "readicwindow.h"

#include "appcontext.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"
#include "readcard.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombx {

TFmReadIC::TFmReadIC(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmReadIC"));
    setWindowTitle(QStringLiteral("读卡"));

    auto* box = new QGroupBox(QStringLiteral("IC卡信息："), this);
    auto* grid = new QGridLayout(box);
    const QList<PlacedField> rows = addFieldGrid(
        grid,
        {
            {&m_user, "userEdit", "用户号："},      {&m_name, "nameEdit", "姓名："},
            {&m_buyCount, "buyCountEdit", "购电次数："}, {&m_rating, "ratingEdit", "容量：", "（A）"},
            {&m_alarm, "alarmEdit", "报警电量：", "kWh"}, {&m_cutOff, "cutOffEdit", "拉闸电量：", "kWh"},
            {&m_kwh, "kwhEdit", "电量：", "kWh"},
        },
        1, [box](const QString& name) { return makeLineEdit(name, true, box); });
    // Index 3 is the rating row in the list above. The field stays so `onRetry` can still set its
    // text.
    rows[3].setVisible(false); // the rating is kept but not shown
    m_validity = new QLabel(box);
    m_validity->setObjectName(QStringLiteral("validityLabel"));
    m_validity->setAutoFillBackground(true);
    m_validity->setStyleSheet(QStringLiteral("QLabel { background: #ffff99; color: #c00000; padding: 2px; }"));
    // The label is sized for "电量无效！", the longer of the two validity texts, plus 12 pixels for the
    // padding.
    m_validity->setMinimumWidth(m_validity->fontMetrics().horizontalAdvance(QStringLiteral("电量无效！")) + 12);
    // It goes in the last row's column 3, beside the kWh field.
    grid->addWidget(m_validity, int(rows.size()) - 1, 3);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    QFont f = m_status->font();
    // The status line is 1.4 times the default size and bold, so the retry prompt stands out.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    m_status->setFont(f);
    m_status->setStyleSheet(QStringLiteral("QLabel { color: #008000; }"));

    auto* retry = makeButton(QStringLiteral("重试"), QStringLiteral("BitBtn1"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("BitBtn2"), {}, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    // The retry runs through the prompter's guard, as the first read in `showEvent` does.
    connect(retry, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onRetry(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    keyboardFirst(this, retry);
}

void TFmReadIC::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // `m_readOnce` keeps a later show event, after the window was hidden and shown again, from
    // reading the card a second time.
    if (m_readOnce)
        return;
    m_readOnce = true;
    runGuarded(*m_ctx.prompter, [this] { onRetry(); });
}

void TFmReadIC::onRetry()
{
    // The name and purchase count stay until a customer lookup replaces them.
    for (QLineEdit* e : {m_user, m_rating, m_alarm, m_cutOff, m_kwh})
        e->clear();
    m_validity->clear();
    m_status->clear();
    const readcard::Reading r = readcard::read(*m_ctx.card, *m_ctx.db);
    m_user->setText(r.user);
    m_rating->setText(r.rating);
    m_alarm->setText(r.alarm);
    m_cutOff->setText(r.cutOff);
    m_kwh->setText(r.kwh);
    m_validity->setText(r.validity);
    // The label is hidden when the read gives no validity text, for example on a blank card or a
    // failed read.
    m_validity->setVisible(!r.validity.isEmpty());
    if (r.lookedUp) {
        m_name->setText(r.name);
        m_buyCount->setText(r.buyCount);
    }
    // The status line is cleared at the top of `onRetry`, so it shows the failure text only for
    // this read.
    if (r.failed)
        m_status->setText(QString::fromUtf8(readcard::kFailed));
    // The message box comes after all fields are set, so the window already shows the read behind
    // it.
    if (!r.message.isEmpty())
        m_ctx.prompter->info(r.message);
}

} // namespace ombx
