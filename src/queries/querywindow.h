#pragma once
#include "query.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>

class QFormLayout;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace ombx {
struct AppContext;
}

namespace ombx::queries {

class QueryGridModel;

// Every query and sales-report window: the criteria of its description in
// the group "查询条件：", "查询" (or "统计"), "打印", "导出" where it exports,
// "退出", and the grid (or the result boxes of the totals windows). The
// window's object name is the description's window name (TFmUserSearch).
class QueryWindow : public QDialog {
    Q_OBJECT
public:
    QueryWindow(const QueryDescription& d, AppContext& ctx, QWidget* parent = nullptr);
    ~QueryWindow() override;

    void onQuery();    // "查询" / "统计"
    void onPrint();    // "打印"
    void onExport();   // "导出"
    void onCancel();   // "取消": stops a grid that is still filling

    // A long result is read a slice at a time: the first before the grid
    // shows it, then one per turn of the event loop, so the window takes
    // input while it fills and "取消" stops it. A slice ends after `ms`
    // milliseconds or `rows` rows (-1: any number).
    struct Slices {
        int firstMs = 80;
        int ms = 15;
        qsizetype rows = -1;
    };
    Slices slices;
    // Whether rows are still being read into the grid.
    bool isFilling() const { return bool(m_run); }

    // The save dialog of "导出": given the default name, returns the chosen
    // file name or empty on cancel. Tests answer it themselves.
    std::function<QString(const QString& defaultName)> chooseExportFile;

    // What the window holds now: its criteria, its last result, the grid.
    Criteria criteria() const;
    const Result& result() const { return m_result; }
    QueryGridModel* model() const { return m_model; }
    QStringList counters() const;       // the counters' texts (purchase details)
    QStringList resultBoxes() const;    // the boxes' texts (totals windows)

    void done(int r) override;

signals:
    // The grid holds the whole result of a query (also when it was read at once).
    void filled();

private:
    // Builds the criteria's fields; returns the one the clerk fills first.
    QWidget* buildCriteria(QFormLayout* form);
    Figures figures() const;
    void readSlice();
    // Reads on (at most `limit` rows, until the deadline), shows what came
    // and finishes the query at its end; a failure empties the grid and says so.
    void readOn(qsizetype limit, QDeadlineTimer deadline);
    void finishQuery();
    void stopFilling();

    const QueryDescription& m_d;
    AppContext& m_ctx;
    QHash<QString, QWidget*> m_fields;  // key + part ("numberEdit", "dateFrom") → widget
    QList<QLineEdit*> m_counters;
    QList<QLineEdit*> m_boxes;
    QueryGridModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    Result m_result;
    std::unique_ptr<QueryRun> m_run;    // the query still being read
    QTimer* m_sliceTimer = nullptr;
    QPushButton* m_queryButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    std::optional<Criteria> m_lastCriteria; // the criteria of the last query
};

// Opens the window of a description modally, as the menu does.
void openQueryWindow(const QueryDescription& d, AppContext& ctx, QWidget* parent);

} // namespace ombx::queries
