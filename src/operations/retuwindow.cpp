/*
 * Builds the 用户卡回抄 dialog, which shows the figures readback::load gets from the card and the
 * database, and stores them with readback::save. The two share m_fields: 重试 reloads it and redraws
 * the eight fields, and 保存 saves what it last held, with the window's bureau number and the
 * current time. The first load runs in the constructor, before the focus is set to 保存.
 */
#include "retuwindow.h"

#include "appcontext.h"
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

namespace ombx {

TFmRetu::TFmRetu(AppContext& ctx, int bureau, QWidget* parent) : QDialog(parent), m_ctx(ctx), m_bureau(bureau)
{
    setObjectName(QStringLiteral("TFmRetu"));
    setWindowTitle(QStringLiteral("用  户  卡  回  抄"));

    auto* box = new QGroupBox(QStringLiteral("回抄消息："), this);
    auto* form = new QFormLayout(box);
    // One entry per field, giving where to keep the edit, its object name and its caption; this
    // order is the form's row order.
    const struct {
        QLineEdit** target;
        const char* name;
        const char* caption;
    } rows[] = {
        {&m_user, "userEdit", "用户号："},          {&m_name, "nameEdit", "用户名："},
        {&m_rating, "ratingEdit", "容量："},        {&m_cardCount, "cardCountEdit", "用卡次数："},
        {&m_remaining, "remainingEdit", "剩余电量："}, {&m_used, "usedEdit", "已用电量："},
        {&m_alarm, "alarmEdit", "报警电量："},      {&m_cutOff, "cutOffEdit", "拉闸电量："},
    };
    for (const auto& r : rows) {
        QLineEdit* e = makeLineEdit(QString::fromLatin1(r.name), true, box);
        *r.target = e;
        QLabel* caption = addRow(form, QString::fromUtf8(r.caption), e);
        // The rating row is made and filled like the others, but its caption and edit are hidden.
        if (e == m_rating) { // kept for the row, not shown
            caption->hide();
            e->hide();
        }
    }

    auto* retry = makeButton(QStringLiteral("重试"), QStringLiteral("BitBtn1"), {}, this);
    m_save = makeButton(QStringLiteral("保存"), QStringLiteral("BitBtn2"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("BitBtn3"), {}, this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {retry, m_save, quit})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(buttons);

    connect(retry, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onRetry(); }));
    connect(m_save, &QPushButton::clicked, this, guarded(*ctx.prompter, [this] { onSave(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    onRetry();
    keyboardFirst(this, m_save);
}

void TFmRetu::display(const readback::Fields& f)
{
    m_user->setText(f.user);
    m_name->setText(f.name);
    m_rating->setText(f.rating);
    m_cardCount->setText(f.cardCount);
    m_remaining->setText(f.remaining);
    m_used->setText(f.used);
    m_alarm->setText(f.alarm);
    m_cutOff->setText(f.cutOff);
}

void TFmRetu::onRetry()
{
    readback::load(*m_ctx.card, *m_ctx.db, m_fields);
    display(m_fields);
}

void TFmRetu::onSave()
{
    // Saving happens at most once per window: after a save the button is disabled and this check
    // also stops direct calls. 重试 does not enable it again.
    if (!m_save->isEnabled())
        return;
    // Saves m_fields as last loaded, not the text shown in the edits.
    readback::save(*m_ctx.db, m_fields, m_bureau, QDateTime::currentDateTime());
    m_ctx.prompter->info(QStringLiteral("回抄保存成功！"));
    m_save->setEnabled(false);
}

} // namespace ombx
