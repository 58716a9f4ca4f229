#pragma once
#include "query.h"

#include <QAbstractTableModel>

#include <functional>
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
    // The result it shows has grown by rows read since, or was completed
    // (its totals row is added then): the first page is filled up, the rest
    // handed to the view as it scrolls, and what is on screen stays.
    void resultGrew();
    // While the result is still being read: reads on until it holds at
    // least `rows` rows (-1: every row). The view's pages and fullRowCount()
    // read on through it when they need rows not read yet.
    void setReadOn(std::function<void(qsizetype rows)> readOn);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The text of a cell as the grid shows it (rows counted without the title row).
    QString cell(int row, int column) const;
    // Every row the grid holds when all are fetched: result rows or the
    // empty row, then the totals row (a result still being read is read to
    // its end first).
    int fullRowCount() const;

    static constexpr int kPage = 2000;

private:
    int resultRows() const;
    int rowsRead() const;   // the rows there are to show now

    const QueryDescription& m_d;
    const Result* m_result = nullptr;
    QList<int> m_fields;
    std::optional<QStringList> m_totals;
    int m_shown = 1;             // rows handed to the view so far
    std::function<void(qsizetype)> m_readOn;
};

} // namespace ombx::queries
