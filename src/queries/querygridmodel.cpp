#include "querygridmodel.h"

namespace ombx::queries {

QueryGridModel::QueryGridModel(const QueryDescription& d, QObject* parent) : QAbstractTableModel(parent), m_d(d) {}

void QueryGridModel::setResult(const Result* result)
{
    beginResetModel();
    m_result = result;
    m_fields = result ? gridFields(m_d, result->data) : QList<int>();
    m_totals = result && result->ran ? totalsRow(m_d, result->data) : std::nullopt;
    m_shown = std::min(fullRowCount(), kPage);
    endResetModel();
}

int QueryGridModel::resultRows() const { return m_result ? int(m_result->data.rows.size()) : 0; }

int QueryGridModel::fullRowCount() const { return std::max(resultRows(), 1) + (m_totals ? 1 : 0); }

int QueryGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shown; }

int QueryGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_d.grid.size()); }

bool QueryGridModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && m_shown < fullRowCount(); }

void QueryGridModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int more = std::min(kPage, fullRowCount() - m_shown);
    beginInsertRows(QModelIndex(), m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}

QString QueryGridModel::cell(int row, int column) const
{
    const int n = resultRows();
    if (row < n) {
        const int f = m_fields.value(column, -1);
        return f >= 0 ? m_result->data.rows.at(row).value(f) : QString();
    }
    if (m_totals && row == std::max(n, 1))
        return m_totals->value(column);
    return QString();
}

QVariant QueryGridModel::data(const QModelIndex& index, int role) const
{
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
    return section + 1;
}

} // namespace ombx::queries
