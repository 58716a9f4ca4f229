/*
 * A dialog that lists customers flagged by the suspicious checks, either for one typed number or
 * for every customer. FindingsModel serves the list to a five-column table view and keeps one
 * blank, editable row when the list is empty; each query replaces the list through setFindings. A
 * single-customer query runs directly on the window's connection. The all-customers query runs on
 * a worker thread under WorkProgress, using its own connection built from the same settings and
 * folder. Column widths start from kWidths, and after a query fitColumns only ever widens the
 * first four.
 */
#include "doubtsearchwindow.h"

#include "appcontext.h"
#include "database.h"
#include "digitedit.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"
#include "workprogress.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace ombx {

namespace {
// Titles and widths follow the column order used by cell: number, name, phone, address, reason.
const char* const kTitles[] = {"用户号", "用户名", "电话", "地址", "可疑原因"};
constexpr int kWidths[] = {64, 64, 58, 54, 199};

// Maps a column to the finding's field in table order; callers pass only columns 0 to 4, as
// columnCount gives.
QString& cell(suspicious::Finding& f, int column)
{
    QString* cells[] = {&f.number, &f.name, &f.phone, &f.address, &f.reason};
    return *cells[column];
}

QString cell(const suspicious::Finding& f, int column)
{
    const QString* cells[] = {&f.number, &f.name, &f.phone, &f.address, &f.reason};
    return *cells[column];
}
} // namespace

// ---------------------------------------------------------------- FindingsModel

void FindingsModel::setFindings(QList<suspicious::Finding> findings)
{
    beginResetModel();
    m_findings = std::move(findings);
    // The blank row is reset with each new list, so text typed into it does not carry over to the
    // next query.
    m_empty = {};
    endResetModel();
}

int FindingsModel::rowCount(const QModelIndex& parent) const
{
    // Never fewer than one row: no findings give 1 row (the blank one), three findings give 3.
    return parent.isValid() ? 0 : std::max<int>(1, m_findings.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant FindingsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // With no findings every row reads from m_empty.
    return cell(m_findings.isEmpty() ? m_empty : m_findings[index.row()], index.column());
}

bool FindingsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // An edit changes only the model's copy, either the finding itself or the blank row.
    cell(m_findings.isEmpty() ? m_empty : m_findings[index.row()], index.column()) = value.toString();
    emit dataChanged(index, index, {role});
    return true;
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
        return QString::fromUtf8(kTitles[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags FindingsModel::flags(const QModelIndex& index) const
{
    // Every cell is editable, on top of the base flags.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

// ---------------------------------------------------------------- TFmDoubtSearch

TFmDoubtSearch::TFmDoubtSearch(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmDoubtSearch"));
    setWindowTitle(QStringLiteral("用户购电可疑查询"));
    auto* condition = new QGroupBox(QStringLiteral("查询条件："), this);
    m_all = new QRadioButton(QStringLiteral("全体用户"), condition);
    m_all->setObjectName(QStringLiteral("allRadio"));
    m_single = new QRadioButton(QStringLiteral("单个用户"), condition);
    m_single->setObjectName(QStringLiteral("singleRadio"));
    m_all->setChecked(true);
    m_number = new DigitEdit(condition);
    m_number->setObjectName(QStringLiteral("numberEdit"));
    // Only the digits get in: backspace is dropped as well.
    m_number->installEventFilter(this);
    auto* query = makeButton(QStringLiteral("查询"), QStringLiteral("queryButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("quitButton"), {}, this);
    guardWith(m_number, query);
    auto* conditionRow = new QHBoxLayout(condition);
    conditionRow->addWidget(m_all);
    conditionRow->addWidget(m_single);
    conditionRow->addWidget(captionFor(m_number, QStringLiteral("用户号："), condition));
    conditionRow->addWidget(m_number);
    conditionRow->addWidget(query);
    conditionRow->addWidget(quit);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("StringGrid1"));
    m_grid->setModel(&m_model);
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnWidth(c, kWidths[c]);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Arrow keys move between the cells; Tab leaves the grid for the next field.
    m_grid->setTabKeyNavigation(false);

    connect(query, &QPushButton::clicked, this, guarded(*m_ctx.prompter, [this] { onQuery(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(condition);
    layout->addWidget(m_grid, 1);
    resize(720, 460);
    keyboardFirst(this, m_all);
}

bool TFmDoubtSearch::eventFilter(QObject* watched, QEvent* event)
{
    // Swallows Backspace key presses on the number entry; every other event goes on to the
    // dialog's own handling.
    if (watched == m_number && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace)
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFmDoubtSearch::onQuery()
{
    // Cleared first, so a query that is refused or cancelled leaves only the blank row.
    m_model.setFindings({});
    // The time is read once, so every check in this query measures against the same moment.
    const QDateTime now = clock();
    if (m_single->isChecked()) {
        // A number is required only for a single-customer query; an all-customers query ignores
        // the entry.
        if (m_number->text().trimmed().isEmpty()) {
            m_ctx.prompter->info(QStringLiteral("单个用户查询需要填写用户号！"));
            return;
        }
        const suspicious::Check c = suspicious::checkOne(*m_ctx.db, m_number->text(), now);
        // A customer who never bought gets the kNeverBought message instead of an empty grid.
        if (!c.bought) {
            m_ctx.prompter->info(suspicious::kNeverBought);
            return;
        }
        m_model.setFindings(c.findings);
        fitColumns();
        return;
    }
    // On a worker thread with a connection of its own, under a window that
    // shows how far it is and offers 取消; a cancelled query leaves the grid
    // empty.
    std::optional<QList<suspicious::Finding>> found;
    // The folder and settings are copied out so that the worker builds its own connection instead
    // of using m_ctx.db.
    const QString dir = m_ctx.db->dir();
    const DatabaseSettings settings = m_ctx.db->settings();
    WorkProgress progress(QStringLiteral("正在查询全体用户…"), true, this);
    progress.run([&] {
        // Each count is passed to progress.report and its answer is returned to the check; 40 done
        // out of 200 shows "已查 40 / 200 户".
        found = suspicious::checkAllOnOwnConnection(settings, dir, now, [&progress](qint64 done, qint64 total) {
            return progress.report(QStringLiteral("已查 %1 / %2 户").arg(done).arg(total), done, total);
        });
    });
    // Without a result the grid stays as it was cleared above.
    if (!found)
        return;
    m_model.setFindings(std::move(*found));
    fitColumns();
}

void TFmDoubtSearch::fitColumns()
{
    // The set widths at least, wider where a telephone or an address needs it.
    for (int c = 0; c < 4; ++c) {
        // The reason column is left out because it stretches to the view's edge.
        m_grid->resizeColumnToContents(c);
        // The wider of the set width and the content width is kept: an address needing 120 gets
        // 120, while one needing 30 goes back to 54.
        m_grid->setColumnWidth(c, std::max(kWidths[c], m_grid->columnWidth(c)));
    }
}

} // namespace ombx
