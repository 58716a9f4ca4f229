#pragma once
#include "overview.h"
#include "overviewcharts.h"

#include <QChartView>
#include <QDialog>

#include <functional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QTableWidget;
class QTimer;

namespace ombx {
struct AppContext;
namespace queries {
class QueryWindow;
}
} // namespace ombx

namespace ombx::overview {

// A bar chart that takes the keyboard: Left and Right (Home, End) move the
// chosen bar, Enter or a click on a bar opens it; the chosen bar is drawn
// in its own colour and named in the line under the charts.
class BarChartView : public QChartView {
    Q_OBJECT
public:
    explicit BarChartView(QWidget* parent = nullptr);
    // Shows a new chart (deleting the one before), keeping the chosen bar.
    void showChart(QChart* chart, int bars);
    int current() const { return m_current; }
    void setCurrent(int index);

signals:
    void currentChanged(int index);
    void activated(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void select();
    int m_current = -1;
    int m_bars = 0;
};

// 信息查询 → 售电概览: the office's sales at a glance for a chosen period.
// The day bars are filled first, the rest one statement group at a time
// from the event loop, so that the window takes input while it fills.
class OverviewWindow : public QDialog {
    Q_OBJECT
public:
    OverviewWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~OverviewWindow() override;

    // The period the controls stand at.
    Period period() const;
    void setPeriod(const Period& p);
    Measure measure() const;

    // Starts filling the overview for the controls' period.
    void refresh();
    // Whether every step has run for the period shown.
    bool filled() const { return m_next >= m_steps.size(); }
    const Overview& overview() const { return m_overview; }

    void onPrint();   // "打印"
    void onExport();  // "导出"
    // Opens the query of day bar i / month bar i.
    void openDay(int index);
    void openMonth(int index);

    // Shows a query window opened from a bar, its criteria filled and its
    // query run; modally unless a test looks at it instead.
    std::function<void(queries::QueryWindow&)> showQuery;
    // The save dialog of "导出"; tests answer it themselves.
    std::function<QString(const QString& defaultName)> chooseExportFile;

signals:
    void overviewFilled();

protected:
    // Enter in a period field looks at the period at once (never "打印").
    void keyPressEvent(QKeyEvent* event) override;

private:
    void nextStep();
    void showKind();
    void showCharts();
    void showShares();
    void showOperators();
    void showCounts();
    void showDetail(const QString& text);
    void scheduleRefresh();

    AppContext& m_ctx;
    Viewer m_viewer;
    QComboBox* m_kind;
    QDateEdit* m_day;
    QDateEdit* m_month;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QLabel* m_fromLabel;
    QLabel* m_toLabel;
    QComboBox* m_measure;
    QLabel* m_total;
    BarChartView* m_days;
    BarChartView* m_months;
    QChartView* m_prices;
    QChartView* m_meters;
    QGroupBox* m_countsBox;
    QList<QLabel*> m_counts;
    QTableWidget* m_operators;
    QLabel* m_detail;
    QTimer* m_stepper;
    QTimer* m_settle;
    QFont m_chartFont;

    Overview m_overview;
    QList<Step> m_steps;
    int m_next = 0;
};

// Opens the overview modally, as the menu does.
void openOverview(AppContext& ctx, QWidget* parent);

} // namespace ombx::overview
