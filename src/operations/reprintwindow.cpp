/*
 * Builds the 票据补打 dialog. 查找 fills the customer fields and an eight-column table of purchases from
 * receipt queries, and 打印 passes the selected row's 次数 and 打印次数 to receipt::reprint. Editing the
 * user number clears all that was found, and a successful reprint empties the list, so each print
 * follows a search. An event filter turns Enter in the list into a move to 打印.
 */
#include "reprintwindow.h"

#include "appcontext.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"
#include "receipt.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace ombx {

TFrmpjbd::TFrmpjbd(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFrmpjbd"));
    setWindowTitle(QStringLiteral("票据补打"));
    m_user = makeLineEdit(QStringLiteral("userEdit"), false, this);
    m_name = makeLineEdit(QStringLiteral("nameEdit"), true, this);
    m_meterNumber = makeLineEdit(QStringLiteral("meterNumberEdit"), true, this);
    m_address = makeLineEdit(QStringLiteral("addressEdit"), true, this);
    auto* find = makeButton(QStringLiteral("查找"), QStringLiteral("BitBtn1"), {}, this);
    m_print = makeButton(QStringLiteral("打印"), QStringLiteral("BitBtn2"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("BitBtn3"), {}, this);
    m_print->setEnabled(false);

    auto* form = new QFormLayout;
    addRow(form, QStringLiteral("用户号："), m_user);
    addRow(form, QStringLiteral("用户名："), m_name);
    addRow(form, QStringLiteral(" 表号："), m_meterNumber);
    addRow(form, QStringLiteral("地址："), m_address);

    m_list = new QTableWidget(0, 8, this);
    m_list->setObjectName(QStringLiteral("StringGrid1"));
    const QStringList titles = {"次数", "购电量", "购电金额", "电价", "购电时间", "打印次数", "备注", "操作员"};
    // Widths in pixels, in the order of titles; column 4 (购电时间) can grow after a search.
    const int widths[] = {30, 60, 60, 60, 120, 60, 50, 50};
    m_list->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < 8; ++c)
        m_list->setColumnWidth(c, widths[c]);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    m_list->setWordWrap(false);
    // Arrow keys move through the lines; Tab goes on to the buttons.
    m_list->setTabKeyNavigation(false);
    m_list->installEventFilter(this);

    // Wraps a member handler in a slot made by guarded with the context's prompter, so both
    // buttons get the same wrapping.
    const auto guard = [this](void (TFrmpjbd::*f)()) { return guarded(*m_ctx.prompter, [this, f] { (this->*f)(); }); };
    connect(find, &QPushButton::clicked, this, guard(&TFrmpjbd::onFind));
    connect(m_print, &QPushButton::clicked, this, guard(&TFrmpjbd::onReprint));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    // Any edit of 用户号 drops the last search, so 打印 cannot apply to another customer's list.
    connect(m_user, &QLineEdit::textChanged, this, &TFrmpjbd::clearFound);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* b : {find, m_print, quit})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(560, 420);
    keyboardFirst(this, m_user);
    // Enter in 用户号 finds, on a button presses it; no button is the
    // window's default, so an Enter in the list never finds again.
    enterFinds(this, m_user, find);
}

bool TFrmpjbd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter with a selected row moves the focus to an enabled 打印. The key is consumed in
            // every case, even with no row or with printing off.
            if (m_list->currentRow() >= 0 && m_print->isEnabled())
                m_print->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmpjbd::clearFound()
{
    m_name->clear();
    m_meterNumber->clear();
    m_address->clear();
    m_list->setRowCount(0);
    m_print->setEnabled(false);
}

void TFrmpjbd::onFind()
{
    // Disabled first, so a search that finds no purchases leaves printing off.
    m_print->setEnabled(false);
    const QString user = m_user->text().trimmed();
    const Rows c = receipt::customer(*m_ctx.db, user);
    m_name->setText(c.text(0, 0));
    m_meterNumber->setText(c.text(0, 1));
    m_address->setText(c.text(0, 2));
    const Rows p = receipt::purchases(*m_ctx.db, user);
    m_list->setRowCount(p.count());
    for (int r = 0; r < p.count(); ++r)
        for (int col = 0; col < 8; ++col)
            m_list->setItem(r, col, new QTableWidgetItem(p.text(r, col)));
    // A date-time reads on one line: its column is as wide as its widest entry.
    const int least = m_list->columnWidth(4);
    m_list->resizeColumnToContents(4);
    m_list->setColumnWidth(4, std::max(least, m_list->columnWidth(4)));
    if (p.count() > 0) {
        m_list->selectRow(0);
        m_print->setEnabled(true);
    }
}

void TFrmpjbd::onReprint()
{
    const int row = m_list->currentRow();
    // The item check also covers a current row that has no item in column 0.
    if (row < 0 || !m_list->item(row, 0))
        return; // an emptied list: a new search comes first
    // Column 0 is 次数 and column 5 is 打印次数. The user number goes in untrimmed, as typed, unlike in
    // onFind.
    if (receipt::reprint(m_ctx, m_user->text(), m_list->item(row, 0)->text(), m_list->item(row, 5)->text())) {
        // A successful reprint empties the list, so another print needs a new search.
        m_list->setRowCount(0);
        m_print->setEnabled(false);
    }
}

} // namespace ombx
