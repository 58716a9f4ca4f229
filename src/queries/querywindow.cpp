/*
 * Builds a query or totals dialog from a QueryDescription and runs it. One widget is made per
 * criterion kind, each named key plus a suffix (Edit, List, Check, From, To, Calendar, Year,
 * Month), and criteria() reads the widgets back by those same names. A totals window runs at once
 * and fills its result boxes. A grid window reads a first slice, then keeps a QueryRun and reads
 * on in slices from a zero-interval timer, or on demand through the grid model's readOn callback,
 * while query, print and export stay disabled. Printing and exporting use the last complete
 * result; cancelling or a failed read empties it.
 */
#include "querywindow.h"

#include "appcontext.h"
#include "database.h"
#include "digitedit.h"
#include "errors.h"
#include "forms.h"
#include "keyboard.h"
#include "printing.h"
#include "prompter.h"
#include "querygridmodel.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ombx::queries {
namespace {

const QString kPrinterFailed = QStringLiteral("当前默认打印机不能打印或者没有装打印机！");
const QString kNoPrinter = QStringLiteral("请先安装打印机！");
const QString kCannotExport = QStringLiteral("当前不能导出或者没有安装EXCEL！");
// The worksheet's row counter is 16 bits wide.
constexpr int kMostExportRows = 65536;

// A date field that is one Tab stop: Tab goes on to the next field rather
// than to the date's next part (typing and the arrow keys move through the
// parts and change them).
class DateField : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    // Skips QDateTimeEdit's own override, which would move Tab between the day, month and year
    // parts, and goes straight to the spin box's widget focus chain.
    bool focusNextPrevChild(bool next) override { return QAbstractSpinBox::focusNextPrevChild(next); }
};

// Starts on today, in the same yyyy-MM-dd form that Criteria uses for its days.
QDateEdit* datePicker(QWidget* parent, const QString& name)
{
    auto* e = new DateField(QDate::currentDate(), parent);
    e->setObjectName(name);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

// Keeps every column of a grid on screen: columns fitted to their texts
// that are together wider than the grid are narrowed, the widest first and
// none below its title, so that the last column (备注) is not cut off on a
// 1024-pixel screen. Follows the grid's width, up to the natural widths.
class ColumnFitter : public QObject {
public:
    // Parented to the grid, so it is deleted with the grid. It watches the viewport, because the
    // viewport's width is the width the columns must fit. onQuery() finds it by the object name
    // set here.
    explicit ColumnFitter(QTableView* grid) : QObject(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("columnFitter"));
        grid->viewport()->installEventFilter(this);
    }

    // After the columns were fitted to a new result's texts.
    void takeNaturalWidths()
    {
        // Records the widths just set by resizeColumnsToContents() as the natural ones, which
        // fit() never exceeds.
        m_natural.clear();
        for (int c = 0; c < m_grid->horizontalHeader()->count(); ++c)
            m_natural << m_grid->columnWidth(c);
        fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        return false;
    }

private:
    void fit()
    {
        const QHeaderView* header = m_grid->horizontalHeader();
        // Nothing is recorded yet, or the column count has changed since: the widths are left as
        // they are.
        if (m_natural.size() != header->count())
            return;
        const int available = m_grid->viewport()->width();
        QList<int> least;
        for (int c = 0; c < m_natural.size(); ++c) {
            const QString title = m_grid->model()->headerData(c, Qt::Horizontal).toString();
            // The least width is the title's width plus 16 pixels of padding, but never more than
            // the natural width.
            least << std::min(m_natural[c], header->fontMetrics().horizontalAdvance(title) + 16);
        }
        // The total width when every column is cut to cap but kept at least at its least width.
        // This never falls as cap rises, which is what makes the binary search below valid.
        const auto widthAt = [&](int cap) {
            int sum = 0;
            for (int c = 0; c < m_natural.size(); ++c)
                sum += std::max(least[c], std::min(m_natural[c], cap));
            return sum;
        };
        // The largest cap on a column's width that lets every column show.
        int low = 0, high = *std::max_element(m_natural.begin(), m_natural.end());
        while (low < high) {
            // mid rounds up so that low = mid always moves and the loop ends. For example, with
            // natural widths 300, 100 and 50, least widths 60, 60 and 40, and 300 pixels
            // available, cap 150 sums to exactly 300 and cap 151 to 301, so low ends at 150.
            const int mid = (low + high + 1) / 2;
            if (widthAt(mid) <= available)
                low = mid;
            else
                high = mid - 1;
        }
        // When even the least widths are together too wide, low ends at 0 and every column gets
        // its least width.
        for (int c = 0; c < m_natural.size(); ++c)
            m_grid->setColumnWidth(c, std::max(least[c], std::min(m_natural[c], low)));
    }

    QTableView* m_grid;
    QList<int> m_natural;
};

// Lays widgets out side by side with no margins; the trailing stretch keeps them at the left.
QWidget* row(QWidget* parent, const QList<QWidget*>& widgets)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return box;
}

} // namespace

QueryWindow::QueryWindow(const QueryDescription& d, AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_d(d), m_ctx(ctx), m_result()
{
    setObjectName(d.windowName);
    setWindowTitle(d.caption);

    auto* group = new QGroupBox(d.groupTitle, this);
    auto* form = new QFormLayout(group);
    // Returns the field that keyboardFirst() is given at the end of the constructor.
    QWidget* first = buildCriteria(form);
    for (const QueryDescription::Counter& c : d.counters) {
        auto* box = new QLineEdit(QStringLiteral("0"), group);
        box->setReadOnly(true);
        // The boxes are named counter1, counter2 and so on, in the description's order of
        // counters.
        box->setObjectName(QStringLiteral("counter%1").arg(m_counters.size() + 1));
        addRow(form, c.caption, box);
        m_counters << box;
    }

    auto* run = m_queryButton = makeButton(d.runCaption, QStringLiteral("queryButton"), {}, this);
    auto* print = m_printButton = makeButton(QStringLiteral("打印"), QStringLiteral("printButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("exitButton"), {}, this);
    for (QWidget* w : std::as_const(m_fields))
        if (auto* e = qobject_cast<QLineEdit*>(w))
            guardWith(e, run);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(run);
    // Only grid windows read in slices, so only they get a cancel button and, below, a slice
    // timer. These stay null in a totals window, and the later code tests them before use.
    if (!d.isTotalsWindow()) {
        m_cancelButton = makeButton(QStringLiteral("取消"), QStringLiteral("cancelButton"), {}, this);
        m_cancelButton->hide();
        buttons->addWidget(m_cancelButton);
    }
    buttons->addWidget(print);
    QPushButton* exportButton = nullptr;
    if (!d.exportName.isEmpty()) {
        exportButton = m_exportButton = makeButton(QStringLiteral("导出"), QStringLiteral("exportButton"), {}, this);
        buttons->addWidget(exportButton);
    }
    buttons->addWidget(quit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // A totals window gets one box per result box, named resultBox1 onwards, and no grid or model.
    if (d.isTotalsWindow()) {
        auto* results = new QGroupBox(d.resultHeading, this);
        auto* resultForm = new QFormLayout(results);
        for (const QString& caption : d.resultBoxes) {
            auto* box = new QLineEdit(results);
            box->setObjectName(QStringLiteral("resultBox%1").arg(m_boxes.size() + 1));
            addRow(resultForm, caption, box);
            m_boxes << box;
        }
        layout->addWidget(results);
        layout->addStretch();
        resize(420, 460);
    } else {
        m_model = new QueryGridModel(d, this);
        // The model points at the window's own m_result, which is replaced in place on each query.
        m_model->setResult(&m_result);
        m_grid = new QTableView(this);
        m_grid->setObjectName(QStringLiteral("grid"));
        m_grid->setModel(m_model);
        m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Arrow keys and typing move through the rows; Tab goes on to the buttons.
        m_grid->setTabKeyNavigation(false);
        m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
        m_grid->verticalHeader()->hide();
        // Columns are fitted to the texts of the first rows only: measuring a
        // month's rows would cost more than reading them.
        m_grid->horizontalHeader()->setResizeContentsPrecision(100);
        m_grid->setAccessibleName(d.caption);
        // Parented to the grid; onQuery() finds it there after each new result.
        new ColumnFitter(m_grid);
        layout->addWidget(m_grid, 1);
        // A wider window is used for more than nine grid columns or for a landscape report.
        resize(d.grid.size() > 9 || d.report.landscape ? 1000 : 860, 580);
    }
    layout->addLayout(buttons);

    // The save dialog is asked through this member, filtered to .xls files and shown without the
    // native dialog.
    chooseExportFile = [this](const QString& name) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("导出"), name, QStringLiteral("*.xls (*.xls)"), nullptr,
                                            QFileDialog::DontUseNativeDialog);
    };
    Prompter& prompter = *ctx.prompter;
    connect(run, &QPushButton::clicked, this, guarded(prompter, [this] { onQuery(); }));
    connect(print, &QPushButton::clicked, this, guarded(prompter, [this] { onPrint(); }));
    if (exportButton)
        connect(exportButton, &QPushButton::clicked, this, guarded(prompter, [this] { onExport(); }));
    if (m_cancelButton) {
        connect(m_cancelButton, &QPushButton::clicked, this, [this] { onCancel(); });
        // Zero interval and single shot: each timeout reads one slice and starts the timer again,
        // so the event loop handles input between slices.
        m_sliceTimer = new QTimer(this);
        m_sliceTimer->setSingleShot(true);
        m_sliceTimer->setInterval(0);
        connect(m_sliceTimer, &QTimer::timeout, this, guarded(prompter, [this] { readSlice(); }));
    }
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    keyboardFirst(this, first);
}

QueryWindow::~QueryWindow()
{
    // Members are destroyed before QDialog deletes its child model. The run is ended and the model
    // detached first, so the model never holds a pointer to a destroyed m_result.
    m_run.reset();
    if (m_model)
        m_model->setResult(nullptr);
}

QWidget* QueryWindow::buildCriteria(QFormLayout* form)
{
    // Every criterion widget is named key plus a suffix, and the same name is its m_fields key;
    // criteria() finds the widgets by exactly these names.
    QWidget* parent = form->parentWidget();
    QWidget* first = nullptr;
    for (const Criterion& c : m_d.criteria) {
        const QString& k = c.key;
        switch (c.kind) {
        case Criterion::Kind::Text:
        case Criterion::Kind::Digits: {
            QLineEdit* e = c.kind == Criterion::Kind::Digits ? new DigitEdit(parent) : new QLineEdit(parent);
            e->setObjectName(k + QStringLiteral("Edit"));
            m_fields.insert(k + QStringLiteral("Edit"), e);
            addRow(form, c.caption, e);
            break;
        }
        case Criterion::Kind::List: {
            auto* list = new QComboBox(parent);
            list->setObjectName(k + QStringLiteral("List"));
            list->setEditable(true);
            list->setInsertPolicy(QComboBox::NoInsert);
            list->setMinimumContentsLength(16);
            list->addItems(listItems(*m_ctx.db, c));
            // The edit text is cleared either way, so the list starts empty whether or not it has
            // an empty first entry.
            list->setCurrentIndex(c.emptyFirst ? 0 : -1);
            list->setEditText(QString());
            m_fields.insert(k + QStringLiteral("List"), list);
            // With Use::Checked the check box takes the place of the caption. The list is given
            // the caption as its accessible name, since it no longer has a label.
            if (c.use == Criterion::Use::Checked) {
                auto* check = new QCheckBox(c.caption, parent);
                check->setObjectName(k + QStringLiteral("Check"));
                list->setAccessibleName(c.caption);
                m_fields.insert(k + QStringLiteral("Check"), check);
                form->addRow(check, list);
            } else {
                addRow(form, c.caption, list);
            }
            break;
        }
        case Criterion::Kind::Day:
        case Criterion::Kind::Range:
        case Criterion::Kind::Dates: {
            QList<QWidget*> parts;
            QWidget* lead = nullptr;
            auto* from = datePicker(parent, k + QStringLiteral("From"));
            m_fields.insert(k + QStringLiteral("From"), from);
            if (c.kind == Criterion::Kind::Dates) {
                // Dates always apply, so they get a plain caption instead of a check box.
                lead = captionFor(from, c.caption, parent);
            } else {
                auto* check = new QCheckBox(c.caption, parent);
                check->setObjectName(k + QStringLiteral("Check"));
                from->setAccessibleName(QString(c.caption).remove(QStringLiteral("：")).trimmed());
                m_fields.insert(k + QStringLiteral("Check"), check);
                lead = check;
            }
            parts << from;
            // Range and Dates add a second picker for "to"; Day keeps only the one.
            if (c.kind != Criterion::Kind::Day) {
                auto* to = datePicker(parent, k + QStringLiteral("To"));
                m_fields.insert(k + QStringLiteral("To"), to);
                parts << captionFor(to, c.toCaption, parent) << to;
            }
            form->addRow(lead, row(parent, parts));
            break;
        }
        case Criterion::Kind::Calendar: {
            auto* calendar = new QCalendarWidget(parent);
            calendar->setObjectName(k + QStringLiteral("Calendar"));
            calendar->setSelectedDate(QDate::currentDate());
            calendar->setAccessibleName(QStringLiteral("日期"));
            m_fields.insert(k + QStringLiteral("Calendar"), calendar);
            form->addRow(calendar);
            break;
        }
        case Criterion::Kind::Month: {
            auto* year = new QComboBox(parent);
            year->setObjectName(k + QStringLiteral("Year"));
            year->setEditable(true);
            year->setInsertPolicy(QComboBox::NoInsert);
            for (int y = 1950; y <= 2050; ++y)
                year->addItem(QString::number(y));
            // The year and month lists stay editable, so any text can be entered; monthBounds()
            // throws a ConversionError for a text that is no month.
            year->setEditText(QString::number(QDate::currentDate().year()));
            auto* month = new QComboBox(parent);
            month->setObjectName(k + QStringLiteral("Month"));
            month->setEditable(true);
            month->setInsertPolicy(QComboBox::NoInsert);
            for (int m = 1; m <= 12; ++m)
                month->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
            month->setEditText(QStringLiteral("%1").arg(QDate::currentDate().month(), 2, 10, QLatin1Char('0')));
            m_fields.insert(k + QStringLiteral("Year"), year);
            m_fields.insert(k + QStringLiteral("Month"), month);
            auto* yearLabel = captionFor(year, QStringLiteral("年"), parent);
            auto* monthLabel = captionFor(month, QStringLiteral("月"), parent);
            form->addRow(row(parent, {year, yearLabel, month, monthLabel}));
            break;
        }
        }
        // The first criterion's leading field: its check box where it has
        // one, else its box, list, first date, calendar or year.
        for (const char* part : {"Check", "Edit", "List", "From", "Calendar", "Year"})
            if (!first)
                first = m_fields.value(k + QLatin1String(part));
    }
    return first;
}

Criteria QueryWindow::criteria() const
{
    Criteria out(m_d);
    auto field = [this](const QString& name) { return m_fields.value(name); };
    for (const Criterion& c : m_d.criteria) {
        const QString& k = c.key;
        CriterionValue& v = out[k];
        // Widgets that a kind does not have are absent from m_fields, and qobject_cast of the null
        // pointer skips them. A DigitEdit is read here too, as a QLineEdit.
        if (auto* e = qobject_cast<QLineEdit*>(field(k + QStringLiteral("Edit"))))
            v.text = e->text();
        if (auto* list = qobject_cast<QComboBox*>(field(k + QStringLiteral("List"))))
            v.text = list->currentText();
        if (auto* check = qobject_cast<QCheckBox*>(field(k + QStringLiteral("Check"))))
            v.checked = check->isChecked();
        // A single picker is one whole day: from and to are both set, and a second picker then
        // overrides to.
        if (auto* from = qobject_cast<QDateEdit*>(field(k + QStringLiteral("From"))))
            v.from = v.to = from->date();
        if (auto* to = qobject_cast<QDateEdit*>(field(k + QStringLiteral("To"))))
            v.to = to->date();
        if (auto* calendar = qobject_cast<QCalendarWidget*>(field(k + QStringLiteral("Calendar"))))
            v.from = v.to = calendar->selectedDate();
        if (auto* year = qobject_cast<QComboBox*>(field(k + QStringLiteral("Year"))))
            v.year = year->currentText();
        if (auto* month = qobject_cast<QComboBox*>(field(k + QStringLiteral("Month"))))
            v.month = month->currentText();
    }
    return out;
}

QStringList QueryWindow::counters() const
{
    QStringList out;
    for (const QLineEdit* e : m_counters)
        out << e->text();
    return out;
}

QStringList QueryWindow::resultBoxes() const
{
    QStringList out;
    for (const QLineEdit* e : m_boxes)
        out << e->text();
    return out;
}

// Reports are given the result boxes in a totals window and the counters in a grid window.
Figures QueryWindow::figures() const { return m_d.isTotalsWindow() ? resultBoxes() : counters(); }

void QueryWindow::onQuery()
{
    const Criteria c = criteria();
    // Dates out of order stop the query before anything runs.
    if (const QString message = dateOrderMessage(c); !message.isEmpty()) {
        m_ctx.prompter->info(message);
        return;
    }
    // A totals window runs to the end at once under a busy cursor and fills its boxes. An empty
    // text is shown where a sum is missing.
    if (m_d.isTotalsWindow()) {
        QStringList sums;
        {
            BusyCursor busy;
            sums = runTotals(*m_ctx.db, c);
        }
        for (int i = 0; i < m_boxes.size(); ++i)
            m_boxes[i]->setText(sums.value(i));
        m_lastCriteria = c;
        return;
    }

    // A second query while one is still reading is ignored.
    if (m_run)
        return;
    std::unique_ptr<QueryRun> run;
    try {
        BusyCursor busy;
        run = std::make_unique<QueryRun>(*m_ctx.db, c);
        // A short result is read whole here; a long one shows its first
        // rows and is read on while the window takes input.
        run->read(slices.rows, QDeadlineTimer(slices.firstMs));
    } catch (const DatabaseError&) {
        if (m_d.failureMessage.isEmpty())
            throw;
        m_ctx.prompter->info(m_d.failureMessage);
        return;
    }
    // The model is detached, then set to the new result, so the view resets with the new rows
    // rather than reading m_result while it is being replaced.
    m_model->setResult(nullptr);
    m_result = run->result();
    m_lastCriteria = c;
    m_model->setResult(&m_result);
    // Columns are fitted to the first rows' texts, and those widths then become the fitter's
    // natural widths.
    m_grid->resizeColumnsToContents();
    if (auto* fitter = m_grid->findChild<ColumnFitter*>(QStringLiteral("columnFitter"), Qt::FindDirectChildrenOnly))
        fitter->takeNaturalWidths();
    // A result that was read whole needs no reading state: the counters and the empty message
    // follow at once.
    if (run->done()) {
        finishQuery();
        return;
    }
    m_run = std::move(run);
    for (QPushButton* b : {m_queryButton, m_printButton, m_exportButton})
        if (b)
            b->setEnabled(false);
    m_cancelButton->show();
    // The model asks for a total row count, and this turns it into a number of extra rows. For
    // example, with a target of 4000 and 2500 read, 1500 more are read, with no deadline. -1 reads
    // every remaining row.
    m_model->setReadOn([this](qsizetype rows) {
        if (m_run)
            readOn(rows < 0 ? -1 : std::max<qsizetype>(rows - m_run->rowsRead(), 0), QDeadlineTimer(QDeadlineTimer::Forever));
    });
    m_sliceTimer->start();
}

void QueryWindow::readSlice()
{
    // One slice is bounded by both a row count and a deadline. The timer starts again only while
    // the run still exists, and readOn() ends it when the reading is done or has failed.
    readOn(slices.rows, QDeadlineTimer(slices.ms));
    if (m_run)
        m_sliceTimer->start();
}

void QueryWindow::readOn(qsizetype limit, QDeadlineTimer deadline)
{
    if (!m_run)
        return;
    bool done = false;
    try {
        done = m_run->read(limit, deadline);
    } catch (const DatabaseError& e) {
        // The rows so far are no result: the grid is emptied.
        onCancel();
        if (m_d.failureMessage.isEmpty())
            m_ctx.prompter->error(e.text());
        else
            m_ctx.prompter->info(m_d.failureMessage);
        return;
    }
    // The result is copied from the run after each slice. When done, stopFilling() clears the
    // readOn callback first, so the model's canFetchMore() then depends only on the rows;
    // resultGrew() then adds the totals row of the now complete result.
    m_result = m_run->result();
    if (done)
        stopFilling();
    m_model->resultGrew();
    if (done)
        finishQuery();
}

void QueryWindow::finishQuery()
{
    // Counters missing from the result get an empty text.
    for (int i = 0; i < m_counters.size(); ++i)
        m_counters[i]->setText(m_result.counters.value(i));
    if (m_result.data.rows.isEmpty() && !m_d.emptyMessage.isEmpty())
        m_ctx.prompter->info(m_d.emptyMessage);
    // Emitted only for a complete result, never after a cancel or a failed read.
    emit filled();
}

void QueryWindow::stopFilling()
{
    // Ending the run is what makes readSlice() stop restarting the timer and the model's callback
    // do nothing.
    m_run.reset();
    m_model->setReadOn(nullptr);
    if (m_sliceTimer)
        m_sliceTimer->stop();
    for (QPushButton* b : {m_queryButton, m_printButton, m_exportButton})
        if (b)
            b->setEnabled(true);
    if (m_cancelButton)
        m_cancelButton->hide();
}

void QueryWindow::onCancel()
{
    if (!m_run)
        return;
    stopFilling();
    // Part of a result is none: the grid goes back to empty, and printing
    // or exporting has nothing to show until the next query.
    m_model->setResult(nullptr);
    m_result = Result();
    // Without last criteria, a report made now takes the criteria from the boxes as they stand.
    m_lastCriteria.reset();
    m_model->setResult(&m_result);
    for (QLineEdit* counter : std::as_const(m_counters))
        counter->setText(QStringLiteral("0"));
    // The cancel button has just been hidden, so focus moves to the query button.
    m_queryButton->setFocus();
}

void QueryWindow::done(int r)
{
    // Every way of closing that goes through done(), reject() and the exit button included, ends a
    // running read first.
    if (m_run)
        onCancel();
    QDialog::done(r);
}

void QueryWindow::onPrint()
{
    // Printing is refused while rows are still being read.
    if (m_run)
        return;
    // Without a printer every window says so first and then still shows the
    // report, from whose preview it can be kept as a PDF file.
    if (!m_ctx.printing->hasPrinter())
        m_ctx.prompter->notice(kNoPrinter);
    bool shown = false;
    {
        // The report echoes the criteria of the rows it prints, not what the
        // boxes have been changed to since.
        const Report report = makeReport(m_lastCriteria ? *m_lastCriteria : criteria(), m_result, figures(),
                                         m_ctx.reportDir(), QDate::currentDate(), m_ctx.db);
        shown = m_ctx.printing->preview(report);
    }
    // If the preview kept the report as a PDF file, its path is shown in the status line.
    if (const QString kept = m_ctx.printing->savedPdf(); !kept.isEmpty())
        m_ctx.prompter->status(QStringLiteral("报表已存为PDF文件：") + QDir::toNativeSeparators(kept));
    if (!shown) {
        const QString why = m_ctx.printing->failure();
        // The printing layer's reason, when it gives one, follows the fixed message on a new line.
        m_ctx.prompter->info(why.isEmpty() ? kPrinterFailed : kPrinterFailed + QLatin1Char('\n') + why);
    }
}

void QueryWindow::onExport()
{
    if (m_run)
        return;
    // The title row, the rows (or the one empty row) and the totals row: a
    // result too long for the worksheet is refused before it is copied.
    const qsizetype rows = 1 + std::max<qsizetype>(m_result.data.rows.size(), 1) + 1;
    if (rows > kMostExportRows + 1) {
        m_ctx.prompter->info(kCannotExport);
        return;
    }
    const TRowDatas table = exportTable(m_d, m_result);
    // Checks the table's actual size, which includes a totals row only when the window produces
    // one.
    if (table.size() > kMostExportRows) {
        m_ctx.prompter->info(kCannotExport);
        return;
    }
    const QString chosen = chooseExportFile(m_d.exportName);
    // An empty name means the save dialog was cancelled.
    if (chosen.isEmpty())
        return;
    const QString name = exportFileName(chosen);
    try {
        BusyCursor busy;
        ExportGridToXls(table, name);
    } catch (const ExportError& e) {
        // Only export errors are shown here; anything else goes to the caller.
        m_ctx.prompter->error(e.text());
        return;
    }
    m_ctx.prompter->info(QStringLiteral("数据已经导出到") + name);
}

void openQueryWindow(const QueryDescription& d, AppContext& ctx, QWidget* parent)
{
    // The window lives on the stack for as long as its modal exec() runs.
    QueryWindow window(d, ctx, parent);
    window.exec();
}

} // namespace ombx::queries
