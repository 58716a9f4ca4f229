#include "tableeditor.h"

#include "rowjournal.h"

#include "tableeditormodel.h"

#include "appcontext.h"
#include "database.h"
#include "feeschedule.h"
#include "forms.h"
#include "keyboard.h"
#include "prompter.h"
#include "schema.h"
#include "unitprice.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTime>
#include <QVBoxLayout>

#include <optional>

namespace ombx {

// The grid's own connection to its table (TableConnection), closed when the
// window goes (after the model that uses it). Every store writes the rows and
// their journal entries in one transaction.
class TableEditor::Connection {
public:
    Connection(Database& db, const Table& table) : m_table(db, table.name) {}
    QSqlDatabase db() const { return m_table.connection(); }
    QString tableName() const { return m_table.tableName(); }

    // Stores all of the model's changes with their journal entries, or none
    // of them: the reason when it cannot, the changes still waiting in the
    // model as they were typed.
    QString submit(TableEditorModel& model, const QString& event, const QString& account)
    {
        QSqlDatabase d = db();
        if (!d.transaction())
            return d.lastError().text();
        const QList<TableEditorModel::Pending> changes = model.pending();
        std::optional<journal::Event> named;
        if (m_table.journaled())
            named.emplace(m_table.journal(), event, account);
        QString why;
        if (!model.submitAll())
            why = model.lastError().text();
        else if (m_table.journaled()) {
            try {
                m_table.journal().flush();
            } catch (const DatabaseError& e) {
                why = e.text();
            }
        }
        if (why.isEmpty() && !d.commit())
            why = d.lastError().text();
        if (!why.isEmpty()) {
            d.rollback();
            if (m_table.journaled())
                m_table.journal().discard();
            model.restore(changes);
        }
        return why;
    }

private:
    TableConnection m_table;
};

namespace {

// Keys that close an editor or move on are not typing; every other key that
// types something goes to a list column's list.
bool typesIntoCell(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    default:
        return !e->text().isEmpty();
    }
}

// Every other cell is edited as the text it shows (a number in general
// format, a refused text as it was typed) and hands back what was typed.
class TextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QLineEdit*>(editor)->setText(index.data(Qt::DisplayRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
    }
};

// List cells: a list to choose from; typing picks the item the typed text
// begins, so only the list's values get in.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    ChoiceDelegate(QStringList choices, QObject* parent) : QStyledItemDelegate(parent), m_choices(std::move(choices))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        m_typedAt.invalidate(); // a new list starts a new search
        box->addItems(m_choices);
        box->setMaxVisibleItems(20);
        box->installEventFilter(const_cast<ChoiceDelegate*>(this));
        // A value picked from the list goes into the cell at once.
        connect(box, &QComboBox::activated, this, [this, box] {
            auto* self = const_cast<ChoiceDelegate*>(this);
            emit self->commitData(box);
            emit self->closeEditor(box);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setCurrentIndex(m_choices.indexOf(index.data(Qt::DisplayRole).toString()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const auto* box = static_cast<QComboBox*>(editor);
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentText(), Qt::EditRole);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Typed digits pick the item they name, or else the first item they
        // begin ("2", "25", "255" in quick succession), searched from the top
        // of the list whatever the cell held: "3" picks 30, never 300. The
        // list stays open: Enter or Tab takes the item.
        auto* box = qobject_cast<QComboBox*>(object);
        if (box && event->type() == QEvent::KeyPress && typesIntoCell(static_cast<QKeyEvent*>(event))) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            const bool goesOn = m_typedAt.isValid() && m_typedAt.elapsed() <= QApplication::keyboardInputInterval();
            m_typed = goesOn ? m_typed + text : text;
            m_typedAt.start();
            int found = box->findText(m_typed, Qt::MatchExactly);
            if (found < 0)
                found = box->findText(m_typed, Qt::MatchStartsWith);
            if (found >= 0)
                box->setCurrentIndex(found);
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QStringList m_choices;
    mutable QString m_typed;          // what was typed in quick succession into the open list
    mutable QElapsedTimer m_typedAt;  // when it was last typed
};

// The grid: typing into a list column picks from its list; Esc abandons the
// changes of the current row (and closes the window only when there are none).
class GridView : public QTableView {
public:
    using QTableView::QTableView;
    QList<int> pickOnly;
    std::function<bool()> revertCurrentRow;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Typing in a list column opens its list and picks the value typed,
        // when it is one of the list's values.
        if (pickOnly.contains(currentIndex().column()) && typesIntoCell(event)) {
            event->accept();
            if (state() != EditingState)
                edit(currentIndex());
            if (auto* list = viewport()->findChild<QComboBox*>())
                QApplication::sendEvent(list, event);
            return;
        }
        if (event->key() == Qt::Key_Escape && state() != EditingState && revertCurrentRow && revertCurrentRow()) {
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
};

} // namespace

TableEditor::TableEditor(AppContext& ctx, GridDescription description, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_desc(std::move(description))
{
    setObjectName(m_desc.objectName);
    setWindowTitle(m_desc.caption);

    const Table* table = findTable(m_desc.table);
    if (!table)
        throw DatabaseError(QStringLiteral("no such table: %1").arg(m_desc.table));
    if (m_desc.beforeOpen)
        m_desc.beforeOpen(ctx);
    m_connection = std::make_unique<Connection>(*ctx.db, *table);
    m_model = std::make_unique<TableEditorModel>(m_desc, *table, m_connection->db(), m_connection->tableName());
    if (!m_model->select())
        throw DatabaseError(m_model->lastError().text());
    m_model->refused = [this](const QString& message) { onRefused(message); };
    m_model->warn = [this](const QString& message) { m_ctx.prompter->info(message); };

    auto* view = new GridView(this);
    view->setObjectName(QStringLiteral("grid"));
    view->setModel(m_model.get());
    view->setItemDelegate(new TextDelegate(view));
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Arrow keys move from cell to cell and typing edits; Tab leaves the grid
    // for the buttons (storing the rows), except while a cell is being
    // edited, where it takes the value and edits the next cell.
    view->setTabKeyNavigation(false);
    view->verticalHeader()->setDefaultSectionSize(24);
    view->horizontalHeader()->setStretchLastSection(true);
    view->revertCurrentRow = [this] {
        const int row = m_view->currentIndex().row();
        if (row < 0 || !m_model->rowChanged(row))
            return false;
        revertCurrentRow();
        return true;
    };
    m_view = view;

    // The described columns in their order; every other column is hidden.
    const QSqlRecord rec = m_model->record();
    for (int i = 0; i < m_model->columnCount(); ++i)
        view->setColumnHidden(i, true);
    int visual = 0;
    for (const GridColumn& c : m_desc.columns) {
        const int col = c.field.isEmpty() ? m_model->calculatedColumn() : rec.indexOf(c.field);
        Q_ASSERT(col >= 0);
        view->setColumnHidden(col, false);
        view->horizontalHeader()->moveSection(view->horizontalHeader()->visualIndex(col), visual++);
        if (!c.choices.isEmpty()) {
            view->setItemDelegateForColumn(col, new ChoiceDelegate(c.choices, view));
            view->pickOnly << col;
        }
    }
    view->resizeColumnsToContents();
    for (int i = 0; i < m_model->columnCount(); ++i)
        view->setColumnWidth(i, std::max(view->columnWidth(i), 90));

    if (m_desc.insertAndDelete) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            QMenu menu(this);
            menu.addAction(QStringLiteral("插入"), this, &TableEditor::insertRow);
            menu.addAction(QStringLiteral("删除"), this, &TableEditor::deleteRow);
            menu.exec(m_view->viewport()->mapToGlobal(at));
        });
    }
    connect(qApp, &QApplication::focusChanged, this, &TableEditor::onFocusChanged);

    auto* ok = makeButton(QStringLiteral("确定"), QStringLiteral("okButton"), {}, this);
    auto* quit = makeButton(QStringLiteral("退出"), QStringLiteral("exitButton"), {}, this);
    for (QPushButton* b : {ok, quit})
        b->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TableEditor::store);
    connect(quit, &QPushButton::clicked, this, &TableEditor::reject);

    auto* hints = new QVBoxLayout;
    for (const QString& line : m_desc.hints)
        hints->addWidget(new QLabel(line, this));
    m_saved = new QLabel(this);
    m_saved->setObjectName(QStringLiteral("savedLabel"));
    hints->addWidget(m_saved);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(hints, 1);
    bottom->addWidget(ok);
    bottom->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view, 1);
    layout->addLayout(bottom);
    resize(860, 420);
    keyboardFirst(this, view);
}

TableEditor::~TableEditor()
{
    disconnect(qApp, nullptr, this, nullptr);
    m_view->setModel(nullptr);
    m_model.reset(); // before the connection it uses
}

QSqlTableModel* TableEditor::model() const { return m_model.get(); }

QString TableEditor::savedText() const { return m_saved->text(); }

int TableEditor::columnOf(const QString& fieldOrTitle) const
{
    for (const GridColumn& c : m_desc.columns)
        if (c.field.isEmpty() && c.title == fieldOrTitle)
            return m_model->calculatedColumn();
    return m_model->record().indexOf(fieldOrTitle);
}

bool TableEditor::store()
{
    m_model->dropUntouchedNewRows();
    QString refusal;
    const QModelIndex refused = m_model->firstRefused(&refusal);
    if (refused.isValid()) {
        m_view->setCurrentIndex(refused);
        m_ctx.prompter->error(refusal);
        return false;
    }
    if (!m_model->isDirty())
        return stampLastRow();
    // A row without its key (the table's own numbering aside) could never be
    // found again by the windows that use it: refused, naming the column.
    int changed = 0;
    const int key = m_model->record().indexOf(m_desc.orderBy);
    const Table* table = findTable(m_desc.table);
    const Column* keyColumn = table ? table->column(m_desc.orderBy) : nullptr;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        bool dirty = false;
        for (int c = 0; c < m_model->columnCount() && !dirty; ++c)
            dirty = m_model->isDirty(m_model->index(r, c));
        if (!dirty)
            continue;
        ++changed;
        const QVariant keyValue = m_model->index(r, key).data(Qt::EditRole); // an empty number reads "0"
        if (key >= 0 && keyColumn && keyColumn->type != ColumnType::AutoNumber &&
            (keyValue.isNull() || keyValue.toString().trimmed().isEmpty())) {
            QString title = m_desc.orderBy;
            for (const GridColumn& gc : m_desc.columns)
                if (gc.field.compare(m_desc.orderBy, Qt::CaseInsensitive) == 0)
                    title = gc.title;
            m_view->setCurrentIndex(m_model->index(r, key));
            m_ctx.prompter->error(QStringLiteral("第%1行的“%2”为空，请先填写%2再保存。").arg(r + 1).arg(title));
            return false;
        }
    }
    const QModelIndex current = m_view->currentIndex();
    if (const QString why = m_connection->submit(*m_model, m_desc.caption, m_ctx.account); !why.isEmpty()) {
        m_ctx.prompter->error(why);
        return false;
    }
    m_saved->setText(QStringLiteral("已保存 %1 行（%2）").arg(changed).arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))));
    // Storing reads the table again; stay on the same cell.
    if (current.isValid() && m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(std::min(current.row(), m_model->rowCount() - 1), current.column()));
    return stampLastRow();
}

bool TableEditor::stampLastRow()
{
    if (!m_desc.stampLastRow || m_model->rowCount() == 0)
        return true;
    const int last = m_model->rowCount() - 1;
    const int column = std::max(0, m_view->currentIndex().column());
    m_view->setCurrentIndex(m_model->index(last, column));
    const QSqlRecord was = m_model->record(last);
    QSqlRecord rec = was;
    if (!m_desc.stampLastRow(rec, m_ctx))
        return true;
    // The program's own values, into columns the operator cannot edit.
    bool set = true;
    for (int i = 0; i < rec.count(); ++i)
        if (rec.value(i) != was.value(i))
            set = m_model->setGenerated(m_model->index(last, i), rec.value(i)) && set;
    const QString why = set ? m_connection->submit(*m_model, m_desc.caption, m_ctx.account) : m_model->lastError().text();
    if (!why.isEmpty()) {
        m_ctx.prompter->error(why);
        m_model->revertAll();
        return false;
    }
    m_view->setCurrentIndex(m_model->index(m_model->rowCount() - 1, column));
    return true;
}

void TableEditor::insertRow()
{
    if (!store())
        return;
    const int row = std::max(0, m_view->currentIndex().row());
    m_model->insertRow(row);
    int first = m_view->horizontalHeader()->logicalIndex(0);
    for (int v = 0; v < m_model->columnCount(); ++v) {
        const int col = m_view->horizontalHeader()->logicalIndex(v);
        if (!m_view->isColumnHidden(col) && (m_model->flags(m_model->index(row, col)) & Qt::ItemIsEditable)) {
            first = col;
            break;
        }
    }
    m_view->setCurrentIndex(m_model->index(row, first));
    m_view->setFocus();
}

void TableEditor::deleteRow()
{
    const int row = m_view->currentIndex().row();
    if (row < 0 || !m_ctx.prompter->question(QStringLiteral("确定删除当前记录吗？")))
        return;
    const bool stored = !m_model->isNewRow(row);
    m_model->revertRow(row); // its unstored changes go with it; a new row is gone now
    if (!stored)
        return;
    QString refusal;
    if (m_model->firstRefused(&refusal).isValid()) {
        m_ctx.prompter->error(refusal);
        return;
    }
    const int column = m_view->currentIndex().column();
    m_model->removeRow(row);
    if (const QString why = m_connection->submit(*m_model, m_desc.caption, m_ctx.account); !why.isEmpty()) {
        m_ctx.prompter->error(why);
        m_model->revertRow(row);
        return;
    }
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(std::min(row, m_model->rowCount() - 1), column));
}

void TableEditor::revertCurrentRow()
{
    const int row = m_view->currentIndex().row();
    if (row >= 0)
        m_model->revertRow(row);
}

void TableEditor::reject()
{
    if (!store()) {
        m_view->setFocus();
        return;
    }
    QDialog::reject();
}

bool TableEditor::inGrid(QWidget* w) const { return w && (w == m_view || m_view->isAncestorOf(w)); }

void TableEditor::onFocusChanged(QWidget* old, QWidget* now)
{
    // Leaving the grid for another control of this window (the buttons
    // included) stores the rows. It runs once the focus change is complete,
    // so that a message box never opens in the middle of it.
    if (!inGrid(old) || inGrid(now) || !now || !isAncestorOf(now) || m_leaveQueued)
        return;
    m_leaveQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_leaveQueued = false;
            if (inGrid(QApplication::focusWidget()) || !isVisible())
                return;
            if (!store())
                m_view->setFocus();
        },
        Qt::QueuedConnection);
}

void TableEditor::onRefused(const QString& message)
{
    // While the operator stays in the grid the refusal is told at once; when
    // the grid is being left, the store that follows tells it.
    if (inGrid(QApplication::focusWidget()))
        m_ctx.prompter->error(message);
}

TFmPriceType::TFmPriceType(AppContext& ctx, QWidget* parent)
    : TableEditor(ctx,
                  {QStringLiteral("TFmPriceType"),
                   QStringLiteral("电价设置"),
                   QStringLiteral("PriceType"),
                   QStringLiteral("Price_id"),
                   {{"电价名称", "Price_type"},
                    {"基本电价", "Base_P"},
                    {"附加费", "Addon_p"},
                    {"线路损耗费", "Plus_p"},
                    {"城建费", "City_p"},
                    {"三峡费", "Sanxia_p"},
                    {"合计", ""},
                    {"备注", "Memo"}},
                   [](const QSqlRecord& r) { return QVariant(unitPrice(r)); },
                   {},
                   {QStringLiteral("把光标点击到表格里，再点击“右键”，可以实现添加(插入）和删除。")}},
                  parent)
{
}

TFmMtrType::TFmMtrType(AppContext& ctx, QWidget* parent)
    : TableEditor(ctx,
                  {QStringLiteral("TFmMtrType"),
                   QStringLiteral("表型设置"),
                   QStringLiteral("MtrType"),
                   QStringLiteral("Type_id"),
                   {{"表型代码", "Type_id"},
                    {"表型名称", "Mtr_Type"},
                    {"规格", "Mtr_spec"},
                    {"最大购电量", "Max_qant"},
                    {"报警电量", "Alam_1", alarmChoices()},
                    {"拉闸电量", "Alam_2", cutOffChoices()},
                    {"备注", "Memo"}},
                   {},
                   [](const QSqlRecord& r) { return largestPurchaseWarning(r.value(QStringLiteral("Max_qant"))); },
                   {QStringLiteral("把光标点击到表格里，再点击“右键”，可以实现添加(插入）和删除。")}},
                  parent)
{
}

TFmFeeType::TFmFeeType(AppContext& ctx, QWidget* parent)
    : TableEditor(ctx,
                  {.objectName = QStringLiteral("TFmFeeType"),
                   .caption = QStringLiteral("其他收费标准"),
                   .table = QStringLiteral("FeeType"),
                   .orderBy = QStringLiteral("ID"),
                   .columns = {{"用户类型", "Price_Type"},
                               {"开户费", "NewUser"},
                               {"换表费", "ChangeMtr"},
                               {"搬迁费", "Convey"},
                               {"过户费", "Move"},
                               {"增容费", "Fresh"},
                               {"销户费", "DelUsr"},
                               {"补卡费", "Buka"},
                               {"备注", "Memo"}},
                   .insertAndDelete = false,
                   .beforeOpen = [](AppContext& c) { syncFeeSchedule(*c.db); }},
                  parent)
{
}

TFmVillage::TFmVillage(AppContext& ctx, QWidget* parent)
    : TableEditor(ctx,
                  {.objectName = QStringLiteral("TFmVillage"),
                   .caption = QStringLiteral("小区设置"),
                   .table = QStringLiteral("Village"),
                   .orderBy = QStringLiteral("Id"),
                   .columns = {{"小区编号", "Id", {}, true},
                               {"小区简称", "Village"},
                               {"生成时间", "Createtime", {}, true},
                               {"操作员", "Opert", {}, true},
                               {"备注", "Memo"}},
                   .hints = {QStringLiteral("把光标点击到表格里，再点击“右键”，可以实现添加(插入）和删除。"),
                             QStringLiteral("添加新小区只需填写“小区简称”，可“备注”，并按“确定”按键，其他由系统自动生成。")},
                   .stampLastRow = [](QSqlRecord& row, const AppContext& c) { return stampVillage(row, c.account); }},
                  parent)
{
}

} // namespace ombx
