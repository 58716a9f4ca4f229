#pragma once
#include "query.h"

#include <QAbstractTableModel>

#include <optional>

namespace ombx::queries {

// The read-only grid of a query window over its last result: the grid
// columns' titles as the header, then the result rows (one empty row when
// there are none, as before the first query) and the totals row. A long
// result is handed to the view in pages as it scrolls, so a month's rows
// show at once.
class QueryGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryGridModel(const QueryDescription& d, QObject* parent = nullptr);

    // Shows a result; the model keeps a reference, the caller keeps the result.
    void setResult(const Result* result);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The text of a cell as the grid shows it (rows counted without the title row).
    QString cell(int row, int column) const;
    // Every row the grid holds when all are fetched: result rows or the
    // empty row, then the totals row.
    int fullRowCount() const;

    static constexpr int kPage = 2000;

private:
    int resultRows() const;

    const QueryDescription& m_d;
    const Result* m_result = nullptr;
    QList<int> m_fields;
    std::optional<QStringList> m_totals;
    int m_shown = 1;             // rows handed to the view so far
};

} // namespace ombx::queries
