#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

namespace ombx {

// Rows of texts held compactly: each row's cells as UTF-8 in one run of
// bytes, after the cells' end offsets, in blocks that never move. A year of
// purchases (nine cells a row) takes about a fifth of what a QStringList per
// row does. Rows are appended, never changed; a cell beyond a row or a
// column reads as empty text.
class TextTable {
public:
    explicit TextTable(int columns);
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    int columnCount() const { return m_columns; }
    qsizetype rowCount() const { return qsizetype(m_rows.size()); }

    QString cell(qsizetype row, int column) const;
    QStringList row(qsizetype row) const;
    // A cell's UTF-8 bytes, where the table keeps them (they never move).
    std::string_view cellBytes(qsizetype row, int column) const;

    // Appends a row of texts (missing cells empty, extra ones dropped).
    void append(const QStringList& cells);
    // Appends a row given as UTF-8 pieces, one per column: the reader's way.
    void append(const char* const* texts, const int* lengths);

    // The bytes held, blocks and row index together.
    qsizetype bytesHeld() const;

private:
    char* room(qsizetype bytes);
    void cellRange(qsizetype row, int column, const char** text, int* length) const;

    int m_columns;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<qsizetype> m_blockSizes;
    qsizetype m_used = 0;                // bytes used in the last block
    std::vector<const char*> m_rows;     // where each row starts
};

// The rows of a result or a report, read like a QList<QStringList>. It is
// either a view of a shared TextTable (all its columns, or chosen ones in a
// chosen order, -1 giving an empty cell), which costs nothing per row, or a
// list of its own. Changing it (append, [] on a non-const list, resize)
// turns a view into a list of its own first, so the product reads views
// only through the const functions.
class RowList {
public:
    using value_type = QStringList;

    class const_iterator {
    public:
        using value_type = QStringList;
        using difference_type = qsizetype;
        using reference = QStringList;
        using pointer = void;
        using iterator_category = std::input_iterator_tag;
        const_iterator(const RowList* list, qsizetype i) : m_list(list), m_i(i) {}
        QStringList operator*() const { return m_list->at(m_i); }
        const_iterator& operator++() { ++m_i; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++m_i; return old; }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

    private:
        const RowList* m_list;
        qsizetype m_i;
    };
    using iterator = const_iterator;

    RowList() = default;
    RowList(const QList<QStringList>& rows) : m_own(rows) {}
    RowList(QList<QStringList>&& rows) : m_own(std::move(rows)) {}
    RowList(std::initializer_list<QStringList> rows) : m_own(rows) {}
    // A view of the table's first `rows` rows; `columns` empty: all its columns.
    RowList(std::shared_ptr<const TextTable> table, qsizetype rows, QList<int> columns = {});

    qsizetype size() const { return m_table ? m_count : m_own.size(); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }

    QStringList at(qsizetype row) const;
    QStringList operator[](qsizetype row) const { return at(row); }
    QStringList value(qsizetype row) const { return row >= 0 && row < size() ? at(row) : QStringList(); }
    QStringList first() const { return at(0); }
    // One cell without building its row; empty beyond the rows or columns.
    QString cell(qsizetype row, int column) const;
    // The same rows with the given columns of these (-1: an empty cell): a
    // view of a view shares its table.
    RowList select(const QList<int>& columns) const;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Changing: a view becomes a list of its own first.
    QStringList& operator[](qsizetype row);
    void append(const QStringList& row);
    void append(QStringList&& row);
    RowList& operator<<(const QStringList& row) { append(row); return *this; }
    void reserve(qsizetype n);
    void resize(qsizetype n);
    void clear();

    bool isView() const { return bool(m_table); }
    operator QList<QStringList>() const;
    QList<QStringList> toList() const { return *this; }

    friend bool operator==(const RowList& a, const RowList& b);
    friend bool operator==(const RowList& a, const QList<QStringList>& b);

private:
    void own();

    std::shared_ptr<const TextTable> m_table;
    qsizetype m_count = 0;
    QList<int> m_columns;
    QList<QStringList> m_own;
};

} // namespace ombx
