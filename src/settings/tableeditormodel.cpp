/*
 * Backs a settings grid with a QSqlTableModel that holds every edit in its cache until the table
 * is stored. Text typed into a cell goes through setData, which converts it by the schema column
 * of that field. A value that converts is written into the cache, and the calculated column is
 * repainted. A value that does not convert is kept in m_refused as the cell's text and reported
 * through the refused callback. pending() and restore() let the editor lay the cached changes
 * again after a store was rolled back. The insertRowIntoTable and updateRowInTable hooks pass each
 * row to warnBefore before the base model writes it.
 */
#include "tableeditormodel.h"

#include "cellvalue.h"
#include "dates.h"
#include "errors.h"
#include "schema.h"

#include <QBrush>

namespace ombx {
namespace {

// Null only equals null. Two values that both read as numbers, and neither of which is a string,
// compare as numbers, so int 5 and double 5.0 are equal. Anything else compares as text, so the
// string "5.0" differs from int 5 ("5").
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    if (okA && okB && a.typeId() != QMetaType::QString && b.typeId() != QMetaType::QString)
        return da == db;
    return a.toString() == b.toString();
}

// A null value shows as empty, and doubles and floats go through generalNumber. Other types show
// as their text.
QVariant shownText(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return generalNumber(v.toDouble());
    // A date-time column read as such (PostgreSQL's timestamp) shows as the
    // office stores it as text.
    if (v.typeId() == QMetaType::QDateTime)
        return dateTimeText(v.toDateTime());
    return v.toString();
}

} // namespace

TableEditorModel::TableEditorModel(const GridDescription& desc, const Table& table, QSqlDatabase db,
                                   const QString& tableName)
    : QSqlTableModel(nullptr, db), m_desc(desc)
{
    // Manual submit keeps inserts, edits and deletes in the cache until submitAll, which
    // pending(), restore() and dropUntouchedNewRows work on.
    setEditStrategy(OnManualSubmit);
    setTable(tableName);
    const QSqlRecord rec = QSqlTableModel::record();
    // m_columns follows the record's field order, so a model column number indexes it directly.
    for (int i = 0; i < rec.count(); ++i)
        m_columns << table.column(rec.fieldName(i));
    // Grid columns without a field describe the calculated column and are skipped here;
    // titleOf(-1) finds them.
    for (const GridColumn& c : desc.columns)
        if (!c.field.isEmpty())
            m_described.insert(rec.indexOf(c.field), c);
    // The calculated column sits just past the last field: with 5 fields it is column 5.
    m_calculated = desc.calculate ? rec.count() : -1;
    if (!desc.orderBy.isEmpty())
        setSort(rec.indexOf(desc.orderBy), Qt::AscendingOrder);
}

bool TableEditorModel::select()
{
    // Refused texts belong to the rows as they were edited; once the table is read again they no
    // longer apply.
    m_refused.clear();
    if (!QSqlTableModel::select())
        return false;
    // Read every row now, so that no statement stays open on the table file.
    while (canFetchMore())
        fetchMore();
    return true;
}

int TableEditorModel::columnCount(const QModelIndex& parent) const
{
    return QSqlTableModel::columnCount(parent) + (m_calculated >= 0 ? 1 : 0);
}

// Only what is shown is dressed up: the edit role stays the stored value,
// because the model reads its rows (and the keys of its updates) through it.
QVariant TableEditorModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The base model has no calculated column, so that column is answered entirely by
    // calculatedData.
    if (index.column() == m_calculated)
        return calculatedData(index, role);
    if (role == Qt::ForegroundRole && refusedAt(index))
        return QBrush(Qt::red);
    if (role == Qt::TextAlignmentRole && isNumber(index.column()))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QSqlTableModel::data(index, role);
    // A refused text is shown in place of the stored value, so the operator sees what was typed.
    if (const Refused* r = refusedAt(index))
        return r->text;
    return shownText(QSqlTableModel::data(index, Qt::EditRole));
}

QVariant TableEditorModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section == m_calculated)
            return titleOf(-1);
        if (m_described.contains(section))
            return m_described.value(section).title;
    }
    return QSqlTableModel::headerData(section, o, role);
}

Qt::ItemFlags TableEditorModel::flags(const QModelIndex& index) const
{
    // Read-only columns refuse edits except while m_generating is set, which lets program-set
    // values through.
    if (index.column() == m_calculated || (m_described.value(index.column()).readOnly && !m_generating))
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return QSqlTableModel::flags(index);
}

bool TableEditorModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole)
        return QSqlTableModel::setData(index, value, role);
    if (!index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // A field the schema does not know is stored as given, without conversion.
    const Column* col = columnAt(index.column());
    QVariant v;
    try {
        v = col ? cellValue(*col, value.toString(), titleOf(index.column())) : value;
    } catch (const ConversionError& e) {
        // The cell keeps its old value and the refused text stands over it; rowHasRefused then
        // marks the row as changed.
        keepRefused(index, value.toString(), e.text());
        if (refused)
            refused(e.text());
        return false;
    }
    const bool wasRefused = forgetRefused(index);
    // Leaving a cell as it was does not make its row a changed row.
    if (!sameValue(v, QSqlTableModel::data(index, Qt::EditRole)) || isDirty(index))
        if (!QSqlTableModel::setData(index, v, role))
            return false;
    // When the value equals the stored one, the base model emits nothing, so the cell that lost
    // its red text is repainted here.
    if (wasRefused)
        emit dataChanged(index, index);
    calculatedChanged(index.row());
    return true;
}

bool TableEditorModel::setGenerated(const QModelIndex& index, const QVariant& value)
{
    m_generating = true;
    // The raw base setData skips the conversion of typed text.
    const bool set = QSqlTableModel::setData(index, value, Qt::EditRole);
    m_generating = false;
    return set;
}

bool TableEditorModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (!QSqlTableModel::insertRows(row, count, parent))
        return false;
    // Persistent indexes follow the new rows when rows above them are inserted or removed.
    for (int r = row; r < row + count; ++r)
        m_newRows << QPersistentModelIndex(index(r, 0));
    return true;
}

void TableEditorModel::revertRow(int row)
{
    // Entries whose index has died are dropped as well.
    m_refused.removeIf([row](const Refused& r) { return !r.index.isValid() || r.index.row() == row; });
    QSqlTableModel::revertRow(row);
}

bool TableEditorModel::isNewRow(int row) const
{
    for (const QPersistentModelIndex& i : m_newRows)
        if (i.isValid() && i.row() == row)
            return true;
    return false;
}

bool TableEditorModel::rowChanged(int row) const
{
    if (isNewRow(row) || rowHasRefused(row))
        return true;
    // Only real columns can be dirty; the calculated column is left out.
    for (int c = 0; c < QSqlTableModel::columnCount(); ++c)
        if (isDirty(index(row, c)))
            return true;
    return false;
}

void TableEditorModel::dropUntouchedNewRows()
{
    // Runs bottom up, so reverting a new row, which removes it, does not shift the rows still to
    // visit.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (!isNewRow(row) || rowHasRefused(row))
            continue;
        // A field nobody set is not generated; one typed and emptied again is null.
        const QSqlRecord rec = record(row);
        bool empty = true;
        for (int c = 0; c < rec.count() && empty; ++c)
            empty = !rec.isGenerated(c) || rec.isNull(c);
        if (empty)
            revertRow(row);
    }
}

// `message` is written only when a refused cell is found; otherwise it is left untouched.
QModelIndex TableEditorModel::firstRefused(QString* message) const
{
    for (const Refused& r : m_refused)
        if (r.index.isValid()) {
            *message = r.message;
            return r.index;
        }
    return {};
}

QList<TableEditorModel::Pending> TableEditorModel::pending() const
{
    QList<Pending> out;
    for (int row = 0; row < rowCount(); ++row) {
        bool dirty = false;
        for (int c = 0; c < QSqlTableModel::columnCount() && !dirty; ++c)
            dirty = isDirty(index(row, c));
        if (!dirty)
            continue;
        // The base model marks a row to insert "*" and one to delete "!".
        const QString mark = QSqlTableModel::headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
        // The op comes from the base model's vertical header mark, not from m_newRows.
        const Pending::Op op = mark == QLatin1String("*")   ? Pending::Op::Insert
                               : mark == QLatin1String("!") ? Pending::Op::Delete
                                                            : Pending::Op::Update;
        // record(row) carries the generated flag of each field set, which restore() replays.
        out.append({row, op, record(row)});
    }
    return out;
}

void TableEditorModel::restore(const QList<Pending>& changes)
{
    // revertAll keeps the rows submitAll marked as stored; reading the table
    // again drops every change, and the rolled-back table is as it was.
    select();
    // Values are laid through the base setData, so they are not converted a second time.
    m_generating = true; // the values were converted when typed, read-only ones set by the program
    for (const Pending& p : changes) {
        if (p.op == Pending::Op::Delete) {
            removeRows(p.row, 1);
            continue;
        }
        if (p.op == Pending::Op::Insert)
            insertRows(p.row, 1);
        for (int c = 0; c < p.values.count(); ++c)
            if (p.values.isGenerated(c))
                QSqlTableModel::setData(index(p.row, c), p.values.value(c), Qt::EditRole);
    }
    m_generating = false;
}

bool TableEditorModel::insertRowIntoTable(const QSqlRecord& values)
{
    // Called for inserts and updates only; deleted rows get no warning.
    warnBefore(values);
    return QSqlTableModel::insertRowIntoTable(values);
}

bool TableEditorModel::updateRowInTable(int row, const QSqlRecord& values)
{
    warnBefore(values);
    return QSqlTableModel::updateRowInTable(row, values);
}

bool TableEditorModel::isNumber(int column) const
{
    const Column* col = columnAt(column);
    // Every schema type except Text and DateTime is right-aligned; a field without a schema column
    // is not.
    return col && col->type != ColumnType::Text && col->type != ColumnType::DateTime;
}

const Column* TableEditorModel::columnAt(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : nullptr;
}

QString TableEditorModel::titleOf(int column) const
{
    if (column < 0) {
        // The first grid column without a field titles the calculated column; it is empty when
        // there is none.
        for (const GridColumn& c : m_desc.columns)
            if (c.field.isEmpty())
                return c.title;
        return {};
    }
    // Fields the grid does not describe are titled by their field name.
    return m_described.contains(column) ? m_described.value(column).title : QSqlTableModel::record().fieldName(column);
}

QVariant TableEditorModel::calculatedData(const QModelIndex& index, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole || rowHasRefused(index.row()))
        return {}; // not known while a cell of the row holds a refused text
    try {
        // A DatabaseError from the calculation leaves the cell blank, and doubles are formatted
        // like the other numbers.
        const QVariant v = m_desc.calculate(record(index.row()));
        return v.typeId() == QMetaType::Double ? QVariant(generalNumber(v.toDouble())) : v;
    } catch (const DatabaseError&) {
        return {};
    }
}

const TableEditorModel::Refused* TableEditorModel::refusedAt(const QModelIndex& index) const
{
    for (const Refused& r : m_refused)
        if (r.index.isValid() && r.index == index)
            return &r;
    return nullptr;
}

bool TableEditorModel::rowHasRefused(int row) const
{
    for (const Refused& r : m_refused)
        if (r.index.isValid() && r.index.row() == row)
            return true;
    return false;
}

void TableEditorModel::keepRefused(const QModelIndex& index, const QString& text, const QString& message)
{
    // The cell's earlier entry is removed first, so each cell has at most one entry.
    forgetRefused(index);
    m_refused.append({QPersistentModelIndex(index), text, message});
    emit dataChanged(index, index);
    calculatedChanged(index.row());
}

bool TableEditorModel::forgetRefused(const QModelIndex& index)
{
    // Entries whose persistent index became invalid, because their row was removed, are pruned on
    // the same pass.
    return m_refused.removeIf([&](const Refused& r) { return !r.index.isValid() || r.index == index; }) > 0;
}

void TableEditorModel::calculatedChanged(int row)
{
    if (m_calculated < 0)
        return;
    const QModelIndex calc = index(row, m_calculated);
    emit dataChanged(calc, calc);
}

void TableEditorModel::warnBefore(const QSqlRecord& values)
{
    // Nothing is warned unless both the description's check and the warn callback are set; an
    // empty message means no warning.
    if (!m_desc.warnBeforeStore || !warn)
        return;
    const QString message = m_desc.warnBeforeStore(values);
    if (!message.isEmpty())
        warn(message);
}

} // namespace ombx
