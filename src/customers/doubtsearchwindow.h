#pragma once
#include "suspicious.h"

#include <QAbstractTableModel>
#include <QDialog>

#include <functional>

class QLineEdit;
class QRadioButton;
class QTableView;

namespace ombx {

struct AppContext;

// The result grid: the title row, then the findings, and one empty line
// while there are none. Cells can be edited on screen; nothing is stored.
class FindingsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setFindings(QList<suspicious::Finding> findings);
    const QList<suspicious::Finding>& findings() const { return m_findings; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<suspicious::Finding> m_findings;
    suspicious::Finding m_empty; // the empty line, as edited on screen
};

// 用户购电可疑查询: lists one customer's or every customer's doubtful buying.
class TFmDoubtSearch : public QDialog {
    Q_OBJECT
public:
    explicit TFmDoubtSearch(AppContext& ctx, QWidget* parent = nullptr);

    void onQuery(); // "查询"
    const FindingsModel& grid() const { return m_model; }
    // The moment the 60 days are counted back from: now, unless replaced
    // (a benchmark compares the window with the statement at one moment).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitColumns();

    AppContext& m_ctx;
    QRadioButton *m_all, *m_single;
    QLineEdit* m_number;
    FindingsModel m_model;
    QTableView* m_grid;
};

} // namespace ombx
