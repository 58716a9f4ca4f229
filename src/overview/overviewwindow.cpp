/*
 * A dialog showing sales for a chosen day, month or date range: a line of controls, a total, day
 * and month bar charts, two share charts, a counts box, an operators table, and print and export
 * buttons. Editing a date restarts a 300 ms settle timer. When that timer fires, refresh() checks
 * the period, clears m_overview, builds the list of steps, and runs the first step at once. A
 * zero-interval timer then runs one step per event-loop pass. Each step fills part of m_overview
 * and redraws only the widgets its data feeds. Printing and exporting run any steps still left
 * before they use the data. BarChartView lets the keyboard or mouse pick a bar, reports it to the
 * detail line, and opens the matching query window when the bar is activated.
 */
#include "overviewwindow.h"

#include "appcontext.h"
#include "dates.h"
#include "descriptions.h"
#include "forms.h"
#include "keyboard.h"
#include "overviewprint.h"
#include "printing.h"
#include "prompter.h"
#include "querywindow.h"
#include "reportfont.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCalendarWidget>
#include <QChart>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ombx::overview {
namespace {

// A date field that is one Tab stop: Tab goes on to the next field rather
// than to the date's next part.
class DateField : public QDateEdit {
public:
    DateField(const QDate& date, const QString& format, const QString& name, QWidget* parent) : QDateEdit(date, parent)
    {
        setObjectName(name);
        setDisplayFormat(format);
        setCalendarPopup(true);
    }

protected:
    // Calls the QAbstractSpinBox version and skips QDateTimeEdit's, which would use Tab to move
    // between the date's sections.
    bool focusNextPrevChild(bool next) override { return QAbstractSpinBox::focusNextPrevChild(next); }
};

QString totalText(const Overview& o)
{
    return QStringLiteral("本期（%1）：%2笔，电量%3kWh，金额%4元")
        .arg(o.period.caption())
        .arg(o.total.count)
        .arg(o.total.kwh, o.total.money);
}

} // namespace

// ------------------------------------------------------------------ bar view

BarChartView::BarChartView(QWidget* parent) : QChartView(parent)
{
    // StrongFocus lets both Tab and a click put the keyboard on the chart.
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing);
    // The focused chart is framed, so the keyboard's place shows without colour.
    setStyleSheet(QStringLiteral("BarChartView { border: 2px solid transparent; }"
                                 "BarChartView:focus { border: 2px dashed #000000; }"));
}

void BarChartView::showChart(QChart* chart, int bars)
{
    QChart* old = this->chart();
    // The view lets go of its previous chart instead of deleting it, so the old chart is deleted
    // here once the new one is in place.
    setChart(chart);
    delete old;
    m_bars = bars;
    // Keeps the current bar inside the new count. For example, 30 becomes 9 for a 10-bar chart,
    // and any index becomes -1 when there are no bars.
    if (m_current >= bars)
        m_current = bars - 1;
    // Connected anew for each chart, since the old chart's series went with it. A single click
    // selects the bar, focuses the view and opens it.
    for (QAbstractSeries* s : chart->series())
        if (auto* series = qobject_cast<QBarSeries*>(s))
            connect(series, &QBarSeries::clicked, this, [this](int index, QBarSet*) {
                setCurrent(index);
                setFocus(Qt::MouseFocusReason);
                emit activated(index);
            });
    select();
}

void BarChartView::setCurrent(int index)
{
    // With no bars there is nothing to select. Clamping means Left on bar 0 stays on 0, but
    // currentChanged is still emitted.
    if (m_bars <= 0)
        return;
    m_current = std::clamp(index, 0, m_bars - 1);
    select();
    emit currentChanged(m_current);
}

void BarChartView::select()
{
    if (!chart())
        return;
    for (QAbstractSeries* s : chart()->series())
        if (auto* series = qobject_cast<QBarSeries*>(s))
            for (QBarSet* set : series->barSets()) {
                set->deselectAllBars();
                // A bar is highlighted only while the view has focus, so the chart without focus
                // shows no selection. An index of -1 highlights nothing.
                if (m_current >= 0 && hasFocus())
                    set->selectBar(m_current);
            }
}

void BarChartView::focusInEvent(QFocusEvent* event)
{
    QChartView::focusInEvent(event);
    // The last bar (today, this month) is where the keyboard starts.
    if (m_current < 0 && m_bars > 0)
        m_current = m_bars - 1;
    select();
    // Emitted on every focus-in, so the detail line shows the starting bar at once.
    emit currentChanged(m_current);
}

void BarChartView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // These moves go through setCurrent, which clamps them, so stepping past either end stays on
    // the end bar.
    case Qt::Key_Left: setCurrent(m_current - 1); return;
    case Qt::Key_Right: setCurrent(m_current + 1); return;
    case Qt::Key_Home: setCurrent(0); return;
    case Qt::Key_End: setCurrent(m_bars - 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a bar that exists is activated.
        if (m_current >= 0 && m_current < m_bars)
            emit activated(m_current);
        return;
    // Other keys, Tab included, keep their usual handling.
    default: QChartView::keyPressEvent(event);
    }
}

// ------------------------------------------------------------------ window

OverviewWindow::OverviewWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmSalesOverview"));
    setWindowTitle(QStringLiteral("售电概览"));
    // m_viewer is the account and login class, and each refresh passes it to steps().
    m_viewer = {ctx.account, ctx.loginClass};
    QFont font(reportFontFamily());
    font.setPointSizeF(9);
    setFont(font);
    // Charts use the dialog's own 9-point report font.
    m_chartFont = font;

    const QDate today = QDate::currentDate();
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("kindList"));
    m_kind->addItems({QStringLiteral("按日"), QStringLiteral("按月"), QStringLiteral("日期范围")});
    m_day = new DateField(today, QStringLiteral("yyyy-MM-dd"), QStringLiteral("dayDate"), this);
    m_month = new DateField(today, QStringLiteral("yyyy-MM"), QStringLiteral("monthDate"), this);
    // The range starts kBarDays - 1 days back, so the default range is kBarDays days long, today
    // included.
    m_from = new DateField(today.addDays(-(kBarDays - 1)), QStringLiteral("yyyy-MM-dd"), QStringLiteral("fromDate"), this);
    m_to = new DateField(today, QStringLiteral("yyyy-MM-dd"), QStringLiteral("toDate"), this);
    m_measure = new QComboBox(this);
    m_measure->setObjectName(QStringLiteral("measureList"));
    m_measure->addItems({QStringLiteral("金额"), QStringLiteral("电量")});

    auto* controls = new QHBoxLayout;
    controls->addWidget(captionFor(m_kind, QStringLiteral("统计方式："), this));
    controls->addWidget(m_kind);
    // One caption serves the day, month and range-start fields. showKind changes its text and
    // buddy to match the visible field.
    m_fromLabel = captionFor(m_day, QStringLiteral("日期："), this);
    controls->addWidget(m_fromLabel);
    controls->addWidget(m_day);
    controls->addWidget(m_month);
    controls->addWidget(m_from);
    m_toLabel = captionFor(m_to, QStringLiteral("至"), this);
    controls->addWidget(m_toLabel);
    controls->addWidget(m_to);
    controls->addSpacing(16);
    controls->addWidget(captionFor(m_measure, QStringLiteral("显示："), this));
    controls->addWidget(m_measure);
    controls->addStretch();

    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("totalLabel"));

    m_days = new BarChartView(this);
    m_days->setObjectName(QStringLiteral("dayChart"));
    m_days->setAccessibleName(QStringLiteral("每日售电"));
    m_months = new BarChartView(this);
    m_months->setObjectName(QStringLiteral("monthChart"));
    m_months->setAccessibleName(QStringLiteral("每月售电"));
    m_prices = new QChartView(this);
    m_prices->setObjectName(QStringLiteral("priceChart"));
    m_meters = new QChartView(this);
    m_meters->setObjectName(QStringLiteral("meterChart"));
    // The casts give the initializer list a single element type.
    for (QChartView* v : {static_cast<QChartView*>(m_days), static_cast<QChartView*>(m_months), m_prices, m_meters}) {
        v->setRenderHint(QPainter::Antialiasing);
        v->setMinimumSize(200, 150);
    }
    // The share charts take no focus, so Tab moves only among the controls and the two bar charts.
    m_prices->setFocusPolicy(Qt::NoFocus);
    m_meters->setFocusPolicy(Qt::NoFocus);

    m_countsBox = new QGroupBox(this);
    auto* countsForm = new QGridLayout(m_countsBox);
    countsForm->setContentsMargins(6, 4, 6, 4);
    countsForm->setVerticalSpacing(2);
    const QStringList captions = countCaptions();
    // One value label per caption, named count1, count2 and so on. m_counts keeps the order of
    // countValues, which showCounts depends on.
    for (int i = 0; i < captions.size(); ++i) {
        auto* value = new QLabel(QStringLiteral("0"), m_countsBox);
        value->setObjectName(QStringLiteral("count%1").arg(i + 1));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setFrameShape(QFrame::StyledPanel);
        value->setMinimumWidth(90);
        // Without auto-fill, the Window colour that showCounts sets for a warning would not be
        // painted.
        value->setAutoFillBackground(true);
        countsForm->addWidget(captionFor(value, captions[i] + QStringLiteral("："), m_countsBox), i, 0);
        countsForm->addWidget(value, i, 1);
        m_counts << value;
    }

    m_operators = new QTableWidget(0, 7, this);
    m_operators->setObjectName(QStringLiteral("operatorGrid"));
    m_operators->setHorizontalHeaderLabels({QStringLiteral("操作员"), QStringLiteral("当日笔数"), QStringLiteral("当日电量"),
                                            QStringLiteral("当日金额"), QStringLiteral("本月笔数"), QStringLiteral("本月电量"),
                                            QStringLiteral("本月金额")});
    m_operators->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_operators->setFocusPolicy(Qt::NoFocus);
    m_operators->verticalHeader()->hide();
    m_operators->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_operators->verticalHeader()->setDefaultSectionSize(m_operators->fontMetrics().height() + 4);

    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("detailLabel"));
    m_detail->setMinimumHeight(m_detail->fontMetrics().height() + 4);

    auto* print = makeButton(QStringLiteral("打印"), QStringLiteral("printButton"), {}, this);
    auto* exportButton = makeButton(QStringLiteral("导出"), QStringLiteral("exportButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("exitButton"), {}, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_detail, 1);
    buttons->addWidget(print);
    buttons->addWidget(exportButton);
    buttons->addWidget(quit);

    auto* charts = new QGridLayout;
    charts->addWidget(m_days, 0, 0, 1, 2);
    charts->addWidget(m_months, 0, 2);
    charts->addWidget(m_prices, 1, 0);
    charts->addWidget(m_meters, 1, 1);
    charts->addWidget(m_countsBox, 1, 2);
    charts->addWidget(m_operators, 2, 0, 1, 3);
    charts->setColumnStretch(0, 3);
    charts->setColumnStretch(1, 3);
    charts->setColumnStretch(2, 4);
    charts->setRowStretch(0, 5);
    charts->setRowStretch(1, 4);
    charts->setRowStretch(2, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addLayout(controls);
    layout->addWidget(m_total);
    layout->addLayout(charts, 1);
    layout->addLayout(buttons);
    resize(1000, 690);

    m_stepper = new QTimer(this);
    // An interval of 0 runs one step each time the event loop is free, so the window stays
    // responsive while it fills.
    m_stepper->setInterval(0);
    connect(m_stepper, &QTimer::timeout, this, [this] { runGuarded(*m_ctx.prompter, [this] { nextStep(); }); });
    // A period is looked at once its fields have stopped changing.
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(300);
    connect(m_settle, &QTimer::timeout, this, [this] { runGuarded(*m_ctx.prompter, [this] { refresh(); }); });

    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        showKind();
        scheduleRefresh();
    });
    for (QDateEdit* e : {m_day, m_month, m_from, m_to})
        connect(e, &QDateEdit::dateChanged, this, &OverviewWindow::scheduleRefresh);
    // Changing the measure only redraws the charts from the data already loaded. Nothing is
    // queried again.
    connect(m_measure, &QComboBox::currentIndexChanged, this, [this] {
        showCharts();
        showShares();
    });
    connect(m_days, &BarChartView::currentChanged, this, [this](int i) { showDetail(dayDetail(m_overview, i)); });
    connect(m_months, &BarChartView::currentChanged, this, [this](int i) { showDetail(monthDetail(m_overview, i)); });
    Prompter& prompter = *ctx.prompter;
    // The prompter is captured by reference, so the object ctx.prompter points to must outlive
    // this window.
    connect(m_days, &BarChartView::activated, this, [this, &prompter](int i) { runGuarded(prompter, [this, i] { openDay(i); }); });
    connect(m_months, &BarChartView::activated, this,
            [this, &prompter](int i) { runGuarded(prompter, [this, i] { openMonth(i); }); });
    connect(print, &QPushButton::clicked, this, guarded(prompter, [this] { onPrint(); }));
    connect(exportButton, &QPushButton::clicked, this, guarded(prompter, [this] { onExport(); }));
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);

    // These are members that can be replaced. By default the query window runs modally, and the
    // export file is chosen in Qt's own save dialog.
    showQuery = [](queries::QueryWindow& w) { w.exec(); };
    chooseExportFile = [this](const QString& name) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("导出"), name, QStringLiteral("*.xls (*.xls)"), nullptr,
                                            QFileDialog::DontUseNativeDialog);
    };

    showKind();
    keyboardFirst(this, m_kind);
    // The first load uses the default period: the day, today.
    runGuarded(prompter, [this] { refresh(); });
}

OverviewWindow::~OverviewWindow() = default;

Period OverviewWindow::period() const
{
    // These indexes follow the order of the items added to m_kind. Index 0, and anything
    // unexpected, means a single day.
    switch (m_kind->currentIndex()) {
    case 1: return Period::month(m_month->date().year(), m_month->date().month());
    case 2: return Period::range(m_from->date(), m_to->date());
    default: return Period::day(m_day->date());
    }
}

void OverviewWindow::setPeriod(const Period& p)
{
    // Blocking signals keeps these settings from starting the settle timer. refresh() is called
    // directly instead, and the blockers are released when the function returns.
    const QSignalBlocker blocks[] = {QSignalBlocker(m_kind), QSignalBlocker(m_day), QSignalBlocker(m_month),
                                     QSignalBlocker(m_from), QSignalBlocker(m_to)};
    switch (p.kind) {
    case Period::Kind::Day:
        m_kind->setCurrentIndex(0);
        m_day->setDate(p.to);
        break;
    case Period::Kind::Month:
        m_kind->setCurrentIndex(1);
        m_month->setDate(p.from);
        break;
    case Period::Kind::Range:
        m_kind->setCurrentIndex(2);
        m_from->setDate(p.from);
        m_to->setDate(p.to);
        break;
    }
    // The kind combo's signal was blocked, so the visible fields are updated by hand.
    showKind();
    refresh();
}

Measure OverviewWindow::measure() const { return m_measure->currentIndex() == 1 ? Measure::Kwh : Measure::Money; }

void OverviewWindow::showKind()
{
    const int kind = m_kind->currentIndex();
    m_day->setVisible(kind == 0);
    m_month->setVisible(kind == 1);
    m_from->setVisible(kind == 2);
    m_to->setVisible(kind == 2);
    m_toLabel->setVisible(kind == 2);
    m_fromLabel->setText(kind == 1 ? QStringLiteral("月份：") : QStringLiteral("日期："));
    // The buddy follows the visible field, so the caption's shortcut and name belong to the right
    // field.
    m_fromLabel->setBuddy(kind == 0 ? m_day : kind == 1 ? m_month : m_from);
}

// start() restarts a running timer, so a burst of changes brings only one refresh, 300 ms after
// the last change.
void OverviewWindow::scheduleRefresh() { m_settle->start(); }

void OverviewWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter refreshes at once unless a button has focus, where it presses that button. Other keys,
    // Escape included, keep QDialog's handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !qobject_cast<QPushButton*>(focusWidget())) {
        runGuarded(*m_ctx.prompter, [this] { refresh(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void OverviewWindow::refresh()
{
    // Stopping both timers keeps a pending settle, or the steps of an earlier period, from running
    // into the new overview.
    m_settle->stop();
    m_stepper->stop();
    const Period p = period();
    // For an invalid period the message is shown and the figures already on screen stay as they
    // were.
    if (const QString why = p.problem(); !why.isEmpty()) {
        m_ctx.prompter->info(why);
        return;
    }
    m_overview = Overview{};
    m_overview.period = p;
    m_steps = steps(p, m_viewer);
    m_next = 0;
    // The day bars at once, the rest from the event loop.
    nextStep();
    m_stepper->start();
}

void OverviewWindow::nextStep()
{
    // Also reached when the timer fires after the last step. The timer is stopped there.
    if (m_next >= m_steps.size()) {
        m_stepper->stop();
        return;
    }
    // m_next is advanced before the step runs, so a step that throws is not retried.
    const Step& step = m_steps[m_next++];
    try {
        step.run(*m_ctx.db, m_overview);
    } catch (...) {
        // Stops the run and marks every step as taken before passing the exception on to the
        // runGuarded that called this.
        m_stepper->stop();
        m_next = int(m_steps.size());
        throw;
    }
    // Day steps redraw both charts and the total line.
    if (step.what == QLatin1String("days") || step.what == QLatin1String("year earlier")) {
        showCharts();
        m_total->setText(totalText(m_overview));
    } else if (step.what.startsWith(QLatin1String("month "))) {
        // Month steps come in a row, and the charts are redrawn only after the last of them, not
        // once per month.
        if (m_next == m_steps.size() || !m_steps[m_next].what.startsWith(QLatin1String("month ")))
            showCharts();
    } else if (step.what.startsWith(QLatin1String("shares "))) {
        // Consecutive steps with the same shares name are drawn once, after the last of them.
        if (m_next == m_steps.size() || m_steps[m_next].what != step.what)
            showShares();
    } else if (step.what == QLatin1String("operators")) {
        showOperators();
    } else if (step.what == QLatin1String("counts")) {
        showCounts();
    }
    // Finishes as soon as filled() reports every part present, even with steps still left in the
    // list.
    if (filled()) {
        m_stepper->stop();
        emit overviewFilled();
    }
}

void OverviewWindow::showCharts()
{
    const Measure m = measure();
    // Both charts are rebuilt from the whole overview. Passing the bar counts lets each view clamp
    // its current bar.
    m_days->showChart(dayChart(m_overview, m, m_chartFont), int(m_overview.days.size()));
    m_months->showChart(monthChart(m_overview, m, m_chartFont), int(m_overview.months.size()));
}

void OverviewWindow::showShares()
{
    const Measure m = measure();
    for (auto [view, chart] : {std::pair{m_prices, shareChart(m_overview.byPrice, QStringLiteral("电价类型占比"), m, m_chartFont)},
                               std::pair{m_meters, shareChart(m_overview.byMeter, QStringLiteral("表型占比"), m, m_chartFont)}}) {
        // Each view lets go of its previous chart, so that chart is deleted after the swap.
        QChart* old = view->chart();
        view->setChart(chart);
        delete old;
    }
}

void OverviewWindow::showOperators()
{
    // setRowCount grows or trims the table to the number of operators before the cells are filled.
    m_operators->setRowCount(int(m_overview.operators.size()));
    for (int r = 0; r < m_overview.operators.size(); ++r) {
        const OperatorLine& l = m_overview.operators[r];
        const QStringList cells = {l.account,      QString::number(l.day.count),   l.day.kwh, l.day.money,
                                   QString::number(l.month.count), l.month.kwh, l.month.money};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            m_operators->setItem(r, c, item);
        }
    }
}

void OverviewWindow::showCounts()
{
    m_countsBox->setTitle(QStringLiteral("计数 ") + countsSpan(m_overview.period));
    const QList<qint64> values = countValues(m_overview.counts);
    for (int i = 0; i < m_counts.size(); ++i)
        m_counts[i]->setText(QString::number(values.value(i)));
    // Card operations left unsettled want attention: a warning colour, and
    // words that say so for a reader who does not see the colour.
    QLabel* intents = m_counts.last();
    // The palette is taken fresh from the dialog each time, so the warning colour disappears once
    // the count drops back to 0.
    QPalette pal = palette();
    if (m_overview.counts.openIntents > 0) {
        intents->setText(QStringLiteral("%1 待处理！").arg(m_overview.counts.openIntents));
        pal.setColor(QPalette::Window, palette::kWarning);
        pal.setColor(QPalette::WindowText, Qt::black);
        QFont bold = intents->font();
        bold.setBold(true);
        intents->setFont(bold);
    } else {
        // Resets the bold font left by an earlier warning.
        intents->setFont(font());
    }
    intents->setPalette(pal);
}

void OverviewWindow::showDetail(const QString& text) { m_detail->setText(text); }

void OverviewWindow::openDay(int index)
{
    // The index may refer to a chart drawn before a later refresh, so it is checked against the
    // current days.
    if (index < 0 || index >= m_overview.days.size())
        return;
    const queries::QueryDescription* d = queries::findDescription(QStringLiteral("TFmDay"));
    queries::QueryWindow window(*d, m_ctx, this);
    // If the calendar is not found, the query runs with its own date.
    if (auto* calendar = window.findChild<QCalendarWidget*>(QStringLiteral("dayCalendar")))
        calendar->setSelectedDate(m_overview.days[index].from);
    window.onQuery();
    showQuery(window);
}

void OverviewWindow::openMonth(int index)
{
    // Checked for the same reason as in openDay.
    if (index < 0 || index >= m_overview.months.size())
        return;
    const queries::QueryDescription* d = queries::findDescription(QStringLiteral("TFmMonthSearch"));
    queries::QueryWindow window(*d, m_ctx, this);
    const QDate first = m_overview.months[index].from;
    if (auto* year = window.findChild<QComboBox*>(QStringLiteral("monthYear")))
        year->setEditText(QString::number(first.year()));
    if (auto* month = window.findChild<QComboBox*>(QStringLiteral("monthMonth")))
        month->setEditText(QStringLiteral("%1").arg(first.month(), 2, 10, QLatin1Char('0')));
    window.onQuery();
    showQuery(window);
}

void OverviewWindow::onPrint()
{
    // Printed as filled so far; the rest would only be a moment away.
    while (!filled())
        nextStep();
    // Only a notice; the preview is still tried.
    if (!m_ctx.printing->hasPrinter())
        m_ctx.prompter->notice(QStringLiteral("请先安装打印机！"));
    const Report report = makeReport(m_overview, measure(), QDate::currentDate());
    const bool shown = m_ctx.printing->preview(report);
    // A non-empty path means the preview stored the report as a PDF file, and the path is shown in
    // the status line.
    if (const QString kept = m_ctx.printing->savedPdf(); !kept.isEmpty())
        m_ctx.prompter->status(QStringLiteral("报表已存为PDF文件：") + QDir::toNativeSeparators(kept));
    if (!shown) {
        const QString why = m_ctx.printing->failure();
        const QString failed = QStringLiteral("当前默认打印机不能打印或者没有装打印机！");
        m_ctx.prompter->info(why.isEmpty() ? failed : failed + QLatin1Char('\n') + why);
    }
}

void OverviewWindow::onExport()
{
    // Finishes loading the same way before exporting.
    while (!filled())
        nextStep();
    const QString chosen = chooseExportFile(QStringLiteral("售电概览"));
    if (chosen.isEmpty())
        return;
    const QString name = queries::exportFileName(chosen);
    try {
        // The busy cursor lasts only as long as this block, the export itself.
        BusyCursor busy;
        ExportGridToXls(exportTable(m_overview), name);
    } catch (const ExportError& e) {
        m_ctx.prompter->error(e.text());
        return;
    }
    m_ctx.prompter->info(QStringLiteral("数据已经导出到") + name);
}

void openOverview(AppContext& ctx, QWidget* parent)
{
    // A modal dialog on the stack, destroyed when exec returns.
    OverviewWindow window(ctx, parent);
    window.exec();
}

} // namespace ombx::overview
