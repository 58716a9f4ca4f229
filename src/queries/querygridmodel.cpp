/*
 * Presents a query window's last result as a read-only table and hands its rows to the view in
 * pages of kPage. Row count and cell texts come from rowsRead() and cell(): the result rows, or
 * one empty row when there are none, then the totals row once the result has run. While a QueryRun
 * is still reading, the window installs a readOn callback, and fetchMore() and fullRowCount() call
 * it to read further rows before they show them. The window must detach the model
 * (setResult(nullptr)) before it replaces or destroys the Result the model points at.
 */
#include "querygridmodel.h"

namespace ombx::queries {

QueryGridModel::QueryGridModel(const QueryDescription& d, QObject* parent) : QAbstractTableModel(parent), m_d(d) {}

void QueryGridModel::setResult(const Result* result)
{
    // A full reset: the fields, the totals and the page count are all rebuilt for the new result.
    // The readOn callback is cleared, so a window that is still reading must install it again
    // afterwards.
    beginResetModel();
    m_result = result;
    m_fields = result ? gridFields(m_d, result->data) : QList<int>();
    m_totals = result && result->ran ? totalsRow(m_d, *result) : std::nullopt;
    m_readOn = nullptr;
    // Shows at most one page at first. An empty result still has its one empty row, so m_shown is
    // at least 1.
    m_shown = std::min(rowsRead(), kPage);
    endResetModel();
}

void QueryGridModel::resultGrew()
{
    m_totals = m_result && m_result->ran ? totalsRow(m_d, *m_result) : std::nullopt;
    // The rows on screen may have changed from the empty row to the first result row.
    if (m_shown > 0)
        emit dataChanged(index(0, 0), index(m_shown - 1, columnCount() - 1));
    // Fills the first page only. Rows past kPage wait for fetchMore() as the view scrolls. For
    // example, with 500 shown and 3000 read, the target is 2000.
    const int target = std::min(rowsRead(), std::max(m_shown, kPage));
    if (target > m_shown) {
        beginInsertRows(QModelIndex(), m_shown, target - 1);
        m_shown = target;
        endInsertRows();
    }
}

int QueryGridModel::resultRows() const { return m_result ? int(m_result->data.rows.size()) : 0; }

void QueryGridModel::setReadOn(std::function<void(qsizetype)> readOn) { m_readOn = std::move(readOn); }

// With no result rows this still counts one empty row. For example, an empty result with totals
// gives 2: the empty row, then "合计".
int QueryGridModel::rowsRead() const { return std::max(resultRows(), 1) + (m_totals ? 1 : 0); }

int QueryGridModel::fullRowCount() const
{
    // The callback may end the reading and clear itself: it is called from a copy.
    if (const auto readOn = m_readOn)
        readOn(-1);
    return rowsRead();
}

int QueryGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

int QueryGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_d.grid.size()); }

bool QueryGridModel::canFetchMore(const QModelIndex& parent) const
{
    // More can come while unshown rows remain, or while a readOn callback exists, because the
    // reading has not ended.
    return !parent.isValid() && (m_shown < rowsRead() || m_readOn);
}

void QueryGridModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Asks the reader for rows only when the next page would run past what has been read. The
    // target is a total row count, not a number of extra rows.
    if (m_shown + kPage > rowsRead())
        if (const auto readOn = m_readOn)
            readOn(m_shown + kPage);
    // This can be zero after the reading has ended, when every row is already shown.
    const int more = std::min(kPage, rowsRead() - m_shown);
    if (more <= 0)
        return;
    beginInsertRows(QModelIndex(), m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}

QString QueryGridModel::cell(int row, int column) const
{
    const int n = resultRows();
    if (row < n) {
        const int f = m_fields.value(column, -1);
        // A grid column whose field is absent from the result (-1) shows an empty text.
        return f >= 0 ? m_result->data.rows.cell(row, f) : QString();
    }
    // The totals row follows the result rows. When the result is empty it follows the single empty
    // row instead, so it sits at row 1.
    if (m_totals && row == std::max(n, 1))
        return m_totals->value(column);
    return QString();
}

QVariant QueryGridModel::data(const QModelIndex& index, int role) const
{
    // The tooltip shows the same text as the cell, so a narrowed column can still be read in full.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    return cell(index.row(), index.column());
}

QVariant QueryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_d.grid.value(section).title;
    // Rows are numbered from 1.
    return section + 1;
}

} // namespace ombx::queries
