#pragma once
#include "decimalsum.h"
#include "querydescription.h"
#include "report.h"
#include "exactsum.h"
#include "rowreader.h"
#include "xlsexport.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string_view>
#include <unordered_set>
#include <memory>
#include <optional>

namespace ombx {
class Database;
}

namespace ombx::queries {

// What one criterion holds when the query runs.
struct CriterionValue {
    QString text;                // text boxes and lists, as typed
    bool checked = false;        // the check box of a date or checkable criterion
    QDate from, to;              // date criteria; one day: from == to
    QString year, month;         // the month lists, as they stand
};

// The criteria of one window and what they hold.
class Criteria {
public:
    explicit Criteria(const QueryDescription& d) : m_d(&d) {}
    CriterionValue& operator[](const QString& key) { return m_values[key]; }
    CriterionValue value(const QString& key) const { return m_values.value(key); }

    // Whether the criterion's piece goes into the statement.
    bool used(const QString& key) const;
    QString text(const QString& key) const { return m_values.value(key).text; }
    QString trimmed(const QString& key) const { return text(key).trimmed(); }
    // A date criterion's days as yyyy-MM-dd.
    QString from(const QString& key) const;
    QString to(const QString& key) const;
    // "从2024-05-01至2024-05-31" when the date criterion is used, else empty.
    QString fromTo(const QString& key) const;
    QString year(const QString& key) const { return m_values.value(key).year; }
    QString month(const QString& key) const { return m_values.value(key).month; }
    // year + "年" + month + "月"
    QString yearMonth(const QString& key) const;

    const QueryDescription& description() const { return *m_d; }

private:
    const QueryDescription* m_d;
    QHash<QString, CriterionValue> m_values;
};

// The bounds of a month from the year and month texts as they stand:
// year-month-01 00:00:00 up to and including the first second of the next
// month ("2024", "12" → 2025-01-01 00:00:00; "5" → 2024-5-01 … 2024-06-01).
// A month that is no whole number from 1 to 12, or for December a year that
// is no whole number, throws ConversionError.
struct MonthBounds {
    QString lower, upper;
};
MonthBounds monthBounds(const QString& year, const QString& month);

// The message of a date criterion whose "to" is earlier than its "from", or
// empty when every used date criterion is in order.
QString dateOrderMessage(const Criteria& criteria);

// The statement of the window: base, pieces of the used criteria, ordering.
// Throws ConversionError (a month that is no month, a bare number that is
// no number); nothing runs then. postgres: the name search in the form a
// PostgreSQL office answers.
QString statement(const Criteria& criteria, bool postgres = false);

// The result of a query: every field of the statement, as text (an empty
// text for a null), and the counters.
struct Result {
    DataSet data;
    QStringList counters;
    bool ran = false;
    // The exact sums of the grid's summed columns, by result column, built
    // while the rows were read (absent: summed from the texts when needed).
    QMap<int, QString> sums;
};

// The window's statement being read: the first rows at once, the rest a
// slice at a time, on a connection of its own, into one compact table that
// the result, the grid and the report share. Throws DatabaseError and
// ConversionError (nothing runs then, and from read() when the engine fails).
class QueryRun {
public:
    QueryRun(Database& db, const Criteria& criteria);
    ~QueryRun();
    QueryRun(const QueryRun&) = delete;
    QueryRun& operator=(const QueryRun&) = delete;

    // Reads until every row is read (true), `limit` more rows were read
    // (-1: no limit) or the deadline passed.
    bool read(qsizetype limit = -1, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    bool done() const;
    qsizetype rowsRead() const { return m_table->rowCount(); }
    // The rows read so far as a result (not yet `ran`); once done, the
    // whole result with its counters.
    Result result() const;
    // What the rows hold, blocks and index together.
    qsizetype bytesHeld() const { return m_table->bytesHeld(); }

private:
    const Criteria m_criteria;
    std::unique_ptr<RowReader> m_reader;
    std::shared_ptr<TextTable> m_table;
    // Built as the rows come: the summed columns' sums, the counted
    // columns' distinct texts (as the table holds them).
    std::map<int, ExactSum> m_sums;
    std::map<int, std::unordered_set<std::string_view>> m_distinct;
    // On PostgreSQL the sums are made of the cells' texts.
    QStringList m_columns;
    std::map<int, DecimalSum> m_textSums;
};

// Runs the window's statement (and its counters) to its end. Throws
// DatabaseError and ConversionError; the caller's last result stays as it
// was then.
Result run(Database& db, const Criteria& criteria);
// The totals windows: one text per result box, the exact sum of that column
// of the rows (empty when the column holds no number), summed by the engine.
QStringList runTotals(Database& db, const Criteria& criteria);

// The grid: the result fields the grid columns show (-1 when absent), the
// row of texts of result row r, and the totals row "合计" when the window
// has one for this result.
QList<int> gridFields(const QueryDescription& d, const DataSet& data);
QStringList gridRow(const DataSet& data, const QList<int>& fields, int row);
std::optional<QStringList> totalsRow(const QueryDescription& d, const DataSet& data);
// The same from a result, taking the sums built while it was read.
std::optional<QStringList> totalsRow(const QueryDescription& d, const Result& result);

// The export table: the title row, the result rows (one empty row when
// there are none, as the grid shows) and the totals row.
TRowDatas exportTable(const QueryDescription& d, const Result& result);
// The file name to write: the chosen name, with ".xls" appended unless it
// contains ".xls" anywhere.
QString exportFileName(const QString& chosen);

// The window's report over the last result, with the criteria of the last
// query and the window's counters or result boxes. A template report reads
// its template from reportDir.
// A report that shows a journal head reads it from db.
Report makeReport(const Criteria& criteria, const Result& result, const Figures& figures,
                  const QString& reportDir, const QDate& today, Database* db = nullptr);

// The entries of a list criterion.
QStringList listItems(Database& db, const Criterion& c);

} // namespace ombx::queries
