/*
 * Stores rows of text compactly and hands them out as strings. TextTable packs each appended row
 * into large blocks: a header of cumulative cell end offsets, one quint32 per column, then the
 * cells' UTF-8 bytes. It also keeps a pointer to each row. RowList is either a view over a shared
 * TextTable, cut to a row count and optionally remapping columns, or a list of its own. Every
 * change first turns a view into its own list through own(), and after that the RowList no longer
 * refers to the table.
 */
#include "texttable.h"

#include <cstring>

namespace ombx {
namespace {

// Blocks take rows until one does not fit; they grow from 64 KiB (a small
// result stays small) to 1 MiB, and a longer row gets a block of its own.
constexpr qsizetype kFirstBlock = 1 << 16;
constexpr qsizetype kBlock = 1 << 20;

// Rows start wherever the last one ended, so the header word is copied out with memcpy rather than
// read through an aligned pointer.
quint32 endAt(const char* row, int column)
{
    quint32 v;
    std::memcpy(&v, row + column * sizeof(quint32), sizeof v);
    return v;
}

} // namespace

TextTable::TextTable(int columns) : m_columns(std::max(columns, 0)) {}

char* TextTable::room(qsizetype bytes)
{
    if (m_blocks.empty() || m_used + bytes > m_blockSizes.back()) {
        // Block n, counting from zero, is 64 KiB shifted left by n and capped at 1 MiB: 64, 128,
        // 256 and 512 KiB, then 1 MiB for the fifth and every later block. A row that does not fit
        // starts a new block, and the old block's unused tail stays unused.
        const qsizetype grown = std::min(kBlock, kFirstBlock << std::min<size_t>(m_blocks.size(), 4));
        const qsizetype size = std::max(grown, bytes);
        // Not zeroed: every byte is written before it is read.
        m_blocks.push_back(std::unique_ptr<char[]>(new char[size_t(size)]));
        m_blockSizes.push_back(size);
        m_used = 0;
    }
    char* at = m_blocks.back().get() + m_used;
    m_used += bytes;
    return at;
}

void TextTable::append(const char* const* texts, const int* lengths)
{
    // For lengths 2, 0 and 5 in three columns, the row takes 12 header bytes plus 7 text bytes,
    // and the header holds the ends 2, 2 and 7.
    const qsizetype head = qsizetype(m_columns) * sizeof(quint32);
    qsizetype bytes = head;
    for (int c = 0; c < m_columns; ++c)
        bytes += lengths[c];
    char* row = room(bytes);
    quint32 end = 0;
    for (int c = 0; c < m_columns; ++c) {
        if (lengths[c] > 0)
            std::memcpy(row + head + end, texts[c], size_t(lengths[c]));
        end += quint32(lengths[c]);
        std::memcpy(row + c * sizeof(quint32), &end, sizeof end);
    }
    m_rows.push_back(row);
}

void TextTable::append(const QStringList& cells)
{
    // Cells past the end of the list become empty; utf8 keeps the encoded bytes alive until the
    // other append has copied them.
    std::vector<QByteArray> utf8(static_cast<size_t>(m_columns));
    std::vector<const char*> texts(static_cast<size_t>(m_columns));
    std::vector<int> lengths(static_cast<size_t>(m_columns));
    for (int c = 0; c < m_columns; ++c) {
        utf8[c] = cells.value(c).toUtf8();
        texts[c] = utf8[c].constData();
        lengths[c] = int(utf8[c].size());
    }
    append(texts.data(), lengths.data());
}

void TextTable::cellRange(qsizetype row, int column, const char** text, int* length) const
{
    const char* r = m_rows[size_t(row)];
    // With ends 2, 2 and 7, column 2 begins at 2 and is 5 bytes long, and column 1 is empty.
    const quint32 begin = column == 0 ? 0 : endAt(r, column - 1);
    *text = r + m_columns * sizeof(quint32) + begin;
    *length = int(endAt(r, column) - begin);
}

QString TextTable::cell(qsizetype row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns)
        return QString();
    const char* text;
    int length;
    cellRange(row, column, &text, &length);
    return QString::fromUtf8(text, length);
}

std::string_view TextTable::cellBytes(qsizetype row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns)
        return {};
    const char* text;
    int length;
    cellRange(row, column, &text, &length);
    return {text, size_t(length)};
}

QStringList TextTable::row(qsizetype row) const
{
    QStringList out;
    out.reserve(m_columns);
    for (int c = 0; c < m_columns; ++c)
        out.append(cell(row, c));
    return out;
}

qsizetype TextTable::bytesHeld() const
{
    // Counts whole blocks, including their unused tails, and the reserved capacity of the row
    // pointers.
    qsizetype total = qsizetype(m_rows.capacity() * sizeof(const char*));
    for (qsizetype s : m_blockSizes)
        total += s;
    return total;
}

// ---------------------------------------------------------------- RowList

RowList::RowList(std::shared_ptr<const TextTable> table, qsizetype rows, QList<int> columns)
    : m_table(std::move(table)), m_columns(std::move(columns))
{
    // A count larger than the table's is cut to the table's row count; without a table the count
    // is zero.
    m_count = m_table ? std::min(rows, m_table->rowCount()) : 0;
}

QString RowList::cell(qsizetype row, int column) const
{
    if (!m_table) {
        if (row < 0 || row >= m_own.size())
            return QString();
        return m_own.at(row).value(column);
    }
    if (row < 0 || row >= m_count)
        return QString();
    if (m_columns.isEmpty())
        return m_table->cell(row, column);
    // A column outside m_columns maps to -1, which TextTable::cell answers with empty text.
    return m_table->cell(row, m_columns.value(column, -1));
}

QStringList RowList::at(qsizetype row) const
{
    if (!m_table)
        return m_own.value(row);
    if (m_columns.isEmpty())
        return row >= 0 && row < m_count ? m_table->row(row) : QStringList();
    QStringList out;
    out.reserve(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c)
        out.append(cell(row, c));
    return out;
}

RowList RowList::select(const QList<int>& columns) const
{
    // Selecting no columns gives an owned list of as many empty rows.
    if (columns.isEmpty())
        return RowList(QList<QStringList>(size()));
    if (m_table) {
        QList<int> mapped = columns;
        // Mappings compose: selecting [1] from a view whose m_columns is [3, 0] gives a view of
        // table column 0.
        if (!m_columns.isEmpty())
            for (int& c : mapped)
                c = m_columns.value(c, -1);
        return RowList(m_table, m_count, mapped);
    }
    QList<QStringList> rows;
    rows.reserve(m_own.size());
    for (const QStringList& row : m_own) {
        QStringList cells;
        cells.reserve(columns.size());
        for (int c : columns)
            cells.append(c >= 0 ? row.value(c) : QString());
        rows.append(std::move(cells));
    }
    return RowList(std::move(rows));
}

void RowList::own()
{
    if (!m_table)
        return;
    QList<QStringList> rows;
    rows.reserve(m_count);
    // The rows are read through the table before it is released below.
    for (qsizetype r = 0; r < m_count; ++r)
        rows.append(at(r));
    m_table.reset();
    m_columns.clear();
    m_count = 0;
    m_own = std::move(rows);
}

QStringList& RowList::operator[](qsizetype row)
{
    // Writing through the reference changes only the owned copy, never the shared table.
    own();
    return m_own[row];
}

void RowList::append(const QStringList& row)
{
    own();
    m_own.append(row);
}

void RowList::append(QStringList&& row)
{
    own();
    m_own.append(std::move(row));
}

void RowList::reserve(qsizetype n)
{
    own();
    m_own.reserve(n);
}

void RowList::resize(qsizetype n)
{
    own();
    m_own.resize(n);
}

void RowList::clear()
{
    m_table.reset();
    m_columns.clear();
    m_count = 0;
    m_own.clear();
}

RowList::operator QList<QStringList>() const
{
    if (!m_table)
        return m_own;
    QList<QStringList> rows;
    rows.reserve(m_count);
    for (qsizetype r = 0; r < m_count; ++r)
        rows.append(at(r));
    return rows;
}

// Compares cell text row by row, so a view and an owned list holding the same cells are equal.
bool operator==(const RowList& a, const RowList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype r = 0; r < a.size(); ++r)
        if (a.at(r) != b.at(r))
            return false;
    return true;
}

bool operator==(const RowList& a, const QList<QStringList>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype r = 0; r < a.size(); ++r)
        if (a.at(r) != b.at(r))
            return false;
    return true;
}

} // namespace ombx
