/*
 * Turns query descriptions, and the criteria filled in for them, into SQL, runs it and shapes the
 * results for the grid, export and print. statement() joins the description's base, the pieces of
 * the used criteria and its ordering. QueryRun reads that statement into a shared TextTable, and
 * as rows arrive, its row hook feeds the column sums and distinct-value sets. result() carries
 * counters, sums and ran only once reading has ended; totalsRow, exportTable and makeReport build
 * on that Result. runTotals instead sums a statement's columns in the engine with a second
 * statement.
 */
#include "query.h"

#include "rowjournal.h"

#include "database.h"
#include "dates.h"
#include "decimalsum.h"
#include "errors.h"
#include "exactsum.h"
#include "purchasenames.h"
#include "sqltext.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSet>

#include <sqlite3.h>

namespace ombx::queries {
namespace {

sqlite3* connectionHandle(Database& db)
{
    const QVariant v = db.connection().driver()->handle();
    // Qt's SQLite driver hands out its sqlite3* through handle(); any other driver, or an invalid
    // handle, is refused with a DatabaseError.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("数据库连接不是 SQLite 连接"));
    return *static_cast<sqlite3* const*>(v.data());
}

} // namespace

void registerExactSum(Database& db, const char* name, bool zeroWhenEmpty)
{
    // A PostgreSQL office has both sums as aggregates of its own, installed
    // with its tables.
    if (db.isPostgres())
        return;
    registerExactSum(connectionHandle(db), name, zeroWhenEmpty);
}

// ---------------------------------------------------------------- descriptions

const Criterion* QueryDescription::criterion(const QString& key) const
{
    // Returns the first criterion with the key, or nullptr; Criteria::used relies on this to treat
    // unknown keys as unused.
    for (const Criterion& c : criteria)
        if (c.key == key)
            return &c;
    return nullptr;
}

namespace {

// Shared by the builders below, which fix each kind's Use: digits Trimmed, day and range Checked,
// dates, calendar and month Always.
Criterion make(Criterion::Kind kind, const QString& key, const QString& caption, Criterion::Use use)
{
    Criterion c;
    c.kind = kind;
    c.key = key;
    c.caption = caption;
    c.use = use;
    return c;
}

} // namespace

Criterion textCriterion(const QString& key, const QString& caption, Criterion::Use use)
{
    return make(Criterion::Kind::Text, key, caption, use);
}

Criterion digitsCriterion(const QString& key, const QString& caption)
{
    return make(Criterion::Kind::Digits, key, caption, Criterion::Use::Trimmed);
}

Criterion listCriterion(const QString& key, const QString& caption, const QString& itemsStatement,
                        const QStringList& itemFields, bool emptyFirst, Criterion::Use use)
{
    Criterion c = make(Criterion::Kind::List, key, caption, use);
    c.itemsStatement = itemsStatement;
    c.itemFields = itemFields;
    c.emptyFirst = emptyFirst;
    return c;
}

Criterion dayCriterion(const QString& key, const QString& caption)
{
    return make(Criterion::Kind::Day, key, caption, Criterion::Use::Checked);
}

Criterion rangeCriterion(const QString& key, const QString& caption, const QString& toCaption,
                         const QString& orderMessage)
{
    Criterion c = make(Criterion::Kind::Range, key, caption, Criterion::Use::Checked);
    c.toCaption = toCaption;
    c.orderMessage = orderMessage;
    return c;
}

Criterion datesCriterion(const QString& key, const QString& caption, const QString& toCaption,
                         const QString& orderMessage)
{
    Criterion c = make(Criterion::Kind::Dates, key, caption, Criterion::Use::Always);
    c.toCaption = toCaption;
    c.orderMessage = orderMessage;
    return c;
}

Criterion calendarCriterion(const QString& key)
{
    return make(Criterion::Kind::Calendar, key, QString(), Criterion::Use::Always);
}

Criterion monthCriterion(const QString& key)
{
    return make(Criterion::Kind::Month, key, QString(), Criterion::Use::Always);
}

// ---------------------------------------------------------------- criteria

bool Criteria::used(const QString& key) const
{
    // An unknown key is never used; otherwise the criterion's Use decides, so "  " counts for
    // AsTyped but not for Trimmed.
    const Criterion* c = m_d->criterion(key);
    if (!c)
        return false;
    const CriterionValue v = m_values.value(key);
    switch (c->use) {
    case Criterion::Use::Trimmed: return !v.text.trimmed().isEmpty();
    case Criterion::Use::AsTyped: return !v.text.isEmpty();
    case Criterion::Use::Checked: return v.checked;
    case Criterion::Use::Always: return true;
    }
    return false;
}

QString Criteria::from(const QString& key) const { return dateText(m_values.value(key).from); }

QString Criteria::to(const QString& key) const
{
    const CriterionValue v = m_values.value(key);
    // A day criterion has no end, so its end falls back to its start.
    return dateText(v.to.isValid() ? v.to : v.from);
}

QString Criteria::fromTo(const QString& key) const
{
    // Empty when the criterion is not used.
    return used(key) ? QStringLiteral("从") + from(key) + QStringLiteral("至") + to(key) : QString();
}

QString Criteria::yearMonth(const QString& key) const
{
    return year(key) + QStringLiteral("年") + month(key) + QStringLiteral("月");
}

// ---------------------------------------------------------------- statements

MonthBounds monthBounds(const QString& year, const QString& month)
{
    bool ok = false;
    // Only the month is checked here; the year is parsed only when it has to be incremented.
    const int m = month.trimmed().toInt(&ok);
    // A month outside 1 to 12 would give bounds that name no month (the
    // thirteenth month, the month 00) and list a wrong period without a word.
    if (!ok || m < 1 || m > 12)
        throw ConversionError(QStringLiteral("“%1”不是有效的月份").arg(month));
    const int next = m + 1;
    MonthBounds b;
    // The lower bound keeps the month text as it was given.
    b.lower = year + QLatin1Char('-') + month + QStringLiteral("-01 00:00:00");
    // December rolls over: month 12 in year Y gives an upper bound of (Y+1)-01-01 00:00:00.
    if (next >= 13) {
        const int y = year.trimmed().toInt(&ok);
        if (!ok)
            throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(year));
        b.upper = QString::number(y + 1) + QStringLiteral("-01-01 00:00:00");
    } else if (next >= 10) {
        b.upper = year + QLatin1Char('-') + QString::number(next) + QStringLiteral("-01 00:00:00");
    } else {
        // Months 1 to 8 are zero-padded: 3 gives Y-04-01 00:00:00.
        b.upper = year + QStringLiteral("-0") + QString::number(next) + QStringLiteral("-01 00:00:00");
    }
    return b;
}

QString dateOrderMessage(const Criteria& criteria)
{
    // The first used criterion that has an order message and whose end lies before its start gives
    // that message. An invalid date on either side is not judged, and when no criterion is out of
    // order the result is an empty string.
    for (const Criterion& c : criteria.description().criteria) {
        if (c.orderMessage.isEmpty() || !criteria.used(c.key))
            continue;
        const CriterionValue v = criteria.value(c.key);
        if (v.to.isValid() && v.from.isValid() && v.to < v.from)
            return c.orderMessage;
    }
    return QString();
}

namespace {

// One piece with its placeholders filled in; the values are quoted as they
// go in, and the text around them is never read again.
QString expand(const Piece& piece, const Criteria& criteria, bool postgres)
{
    const CriterionValue v = criteria.value(piece.key);
    const QString& t = piece.text;
    QString out;
    out.reserve(t.size() + 32);
    std::optional<MonthBounds> month;
    // Month bounds are worked out at most once, and only when a month placeholder appears, so a
    // piece without one never raises the month's ConversionError.
    auto bounds = [&]() -> const MonthBounds& {
        if (!month)
            month = monthBounds(v.year, v.month);
        return *month;
    };
    for (int i = 0; i < t.size();) {
        if (t[i] != QLatin1Char('{')) {
            out += t[i++];
            continue;
        }
        const int end = t.indexOf(QLatin1Char('}'), i);
        const QString name = t.mid(i + 1, end - i - 1);
        i = end + 1;
        // Each placeholder becomes SQL: {v} the quoted text, {%v%} a contains match, {#v} a
        // number, and {from} and {to} the start and end of the days, with {to} falling back to the
        // from day. An unknown name throws a DatabaseError.
        if (name == QLatin1String("v"))
            out += sqlQuote(v.text);
        else if (name == QLatin1String("%v%"))
            out += sqlContains(v.text);
        else if (name == QLatin1String("names%v%"))
            out += postgres ? purchasenames::namesContainingOnPostgres(v.text) : purchasenames::namesContaining(v.text);
        else if (name == QLatin1String("#v"))
            out += sqlNumber(v.text);
        else if (name == QLatin1String("from"))
            out += sqlQuote(dayStart(v.from));
        else if (name == QLatin1String("to"))
            out += sqlQuote(dayEnd(v.to.isValid() ? v.to : v.from));
        else if (name == QLatin1String("monthStart"))
            out += sqlQuote(bounds().lower);
        else if (name == QLatin1String("monthEnd"))
            out += sqlQuote(bounds().upper);
        else
            throw DatabaseError(QStringLiteral("语句片段中有未知的占位符 {%1}").arg(name));
    }
    return out;
}

QString pieces(const Criteria& criteria, bool postgres)
{
    QString out;
    for (const Piece& p : criteria.description().pieces) {
        // A piece without a key is always added; a piece with a key is added only when its
        // criterion is used.
        if (!p.key.isEmpty() && !criteria.used(p.key))
            continue;
        bool skip = false;
        // unlessUsed drops the piece when any of the criteria it names is in use.
        for (const QString& other : p.unlessUsed)
            skip |= criteria.used(other);
        if (!skip)
            out += expand(p, criteria, postgres);
    }
    return out;
}

} // namespace

QString statement(const Criteria& criteria, bool postgres)
{
    const QueryDescription& d = criteria.description();
    // Pieces go in description order between base and ordering, so each must be written to follow
    // whatever base or the earlier pieces end with.
    return d.base + pieces(criteria, postgres) + d.ordering;
}

// ---------------------------------------------------------------- running

QueryRun::QueryRun(Database& db, const Criteria& criteria) : m_criteria(criteria)
{
    // The statement is built for the connection's engine, because the purchase-name placeholder
    // expands differently on PostgreSQL.
    m_reader = std::make_unique<RowReader>(db, statement(criteria, db.isPostgres()));
    m_columns = m_reader->columns();
    // Held by a shared pointer, so the Results made later can refer to this same table.
    m_table = std::make_shared<TextTable>(int(m_columns.size()));
    const QueryDescription& d = criteria.description();
    DataSet fields;
    fields.fields = m_columns;
    // SQLite's values are summed as the engine holds them; PostgreSQL's
    // from the cells' texts (its numbers come as exact decimal texts).
    if (d.totals == QueryDescription::Totals::Decimal)
        for (const QString& f : d.summedFields)
            if (const int c = fields.fieldIndex(f); c >= 0) {
                // operator[] creates an empty sum keyed by the column; summed fields the result
                // lacks get no entry.
                if (db.isPostgres())
                    m_textSums[c];
                else
                    m_sums[c];
            }
    // Each distinct counter gets a set keyed by its field's column, which is -1 when the field is
    // missing; that entry is skipped as rows arrive.
    for (const QueryDescription::Counter& c : d.counters)
        if (!c.distinctField.isEmpty())
            m_distinct[fields.fieldIndex(c.distinctField)];
    // With nothing to gather per row, no hook is installed.
    if (m_sums.empty() && m_textSums.empty() && m_distinct.empty())
        return;
    // Runs for every row read: engine sums take the raw sqlite3 value, while text sums and
    // distinct sets take the cell as stored in the table.
    m_reader->onRow = [this](sqlite3_stmt* stmt, const TextTable& table, qsizetype row) {
        for (auto& [column, sum] : m_sums)
            sum.add(sqlite3_column_value(stmt, column));
        for (auto& [column, sum] : m_textSums)
            sum.add(table.cell(row, column));
        for (auto& [column, values] : m_distinct)
            if (column >= 0)
                values.insert(table.cellBytes(row, column));
    };
}

QueryRun::~QueryRun() = default;

// limit and deadline let a caller read in slices, calling read again until done().
bool QueryRun::read(qsizetype limit, QDeadlineTimer deadline)
{
    return m_reader->read(*m_table, limit, deadline);
}

bool QueryRun::done() const { return m_reader->atEnd(); }

Result QueryRun::result() const
{
    Result r;
    r.data.fields = m_columns;
    r.data.rows = RowList(m_table, m_table->rowCount());
    // Counters, sums and ran stay unset until every row is read, so a partial Result never shows
    // partial totals.
    if (!done())
        return r;
    const QueryDescription& d = m_criteria.description();
    for (const QueryDescription::Counter& c : d.counters) {
        if (c.distinctField.isEmpty()) {
            // A counter without a distinct field counts the rows.
            r.counters << QString::number(r.data.rows.size());
            continue;
        }
        // A field the result lacks is one value (empty) in every row.
        const auto values = m_distinct.find(r.data.fieldIndex(c.distinctField));
        // So 5 rows give 1, and no rows give 0.
        r.counters << QString::number(values == m_distinct.end() || values->first < 0
                                          ? std::min<qsizetype>(r.data.rows.size(), 1)
                                          : qsizetype(values->second.size()));
    }
    for (const auto& [column, sum] : m_sums)
        r.sums.insert(column, sum.text());
    for (const auto& [column, sum] : m_textSums)
        r.sums.insert(column, sum.text());
    r.ran = true;
    return r;
}

Result run(Database& db, const Criteria& criteria)
{
    // Makes a single read with read's default limit and deadline, then returns the result as it
    // stands.
    QueryRun q(db, criteria);
    q.read();
    return q.result();
}

QStringList runTotals(Database& db, const Criteria& criteria)
{
    const QueryDescription& d = criteria.description();
    const QString sql = statement(criteria, db.isPostgres());
    // The engine sums each column of the statement's rows exactly.
    const QStringList names = db.select(QStringLiteral("Select * From (") + sql + QStringLiteral(") Limit 0")).columnNames();
    // PostgreSQL names the columns anew, in order (its own names of them
    // are folded to lower case); SQLite by the names it gives.
    QStringList sums, renamed;
    // On PostgreSQL the columns are named ombx_c0, ombx_c1 and so on, through the derived table's
    // column list.
    for (int c = 0; c < names.size(); ++c)
        renamed << QStringLiteral("ombx_c%1").arg(c);
    // Builds one sum per result box, with null for a box past the last column. On SQLite each name
    // is double-quoted with inner quotes doubled, so a"b becomes "a""b".
    for (int c = 0; c < d.resultBoxes.size(); ++c)
        // PostgreSQL's own sum of numeric is exact, and may run in parallel.
        sums << (c >= names.size()   ? QStringLiteral("null")
                 : db.isPostgres() ? QStringLiteral("trim_scale(sum(%1::numeric))::text").arg(renamed[c])
                                   : QStringLiteral("ombx_exact_sum(\"%1\")").arg(QString(names[c]).replace(u'"', QStringLiteral("\"\""))));
    // Registered on this connection before the sums run; on PostgreSQL nothing is registered.
    registerExactSum(db);
    const QString from = db.isPostgres() && !renamed.isEmpty() ? QStringLiteral(") AS ombx_t(%1)").arg(renamed.join(QLatin1Char(','))) : QStringLiteral(")");
    const Rows rows = db.select(QStringLiteral("Select ") + sums.join(QLatin1Char(',')) + QStringLiteral(" From (") + sql + from);
    QStringList out;
    // The single row the aggregate select returns holds the texts, read in box order.
    for (int c = 0; c < d.resultBoxes.size(); ++c)
        out << rows.text(0, c);
    return out;
}

QStringList listItems(Database& db, const Criterion& c)
{
    QStringList items;
    // Items come in this order: the empty item when asked for, then the fixed items, then one item
    // per statement row.
    if (c.emptyFirst)
        items << QString();
    items << c.fixedItems;
    if (c.itemsStatement.isEmpty())
        return items;
    const Rows rows = db.select(c.itemsStatement);
    for (int r = 0; r < rows.count(); ++r) {
        QStringList parts;
        for (const QString& f : c.itemFields)
            parts << rows.text(r, f);
        // Several item fields are joined with a bar: two fields holding x and y give "x|y".
        items << parts.join(QLatin1Char('|'));
    }
    return items;
}

// ---------------------------------------------------------------- grid

QList<int> gridFields(const QueryDescription& d, const DataSet& data)
{
    QList<int> out;
    for (const GridColumn& c : d.grid)
        out << data.fieldIndex(c.field);
    return out;
}

QStringList gridRow(const DataSet& data, const QList<int>& fields, int row)
{
    QStringList out;
    out.reserve(fields.size());
    for (int f : fields)
        out << (f >= 0 ? data.rows.cell(row, f) : QString());
    return out;
}

namespace {
// The grid column that shows `field` (the last, when several do), or -1.
int lastGridColumnOf(const QueryDescription& d, const QString& field)
{
    int column = -1;
    for (int c = 0; c < d.grid.size(); ++c)
        if (d.grid[c].field.compare(field, Qt::CaseInsensitive) == 0)
            column = c;
    return column;
}
} // namespace

std::optional<QStringList> totalsRow(const QueryDescription& d, const DataSet& data)
{
    // There is no totals row when totals are off, or when there are no rows and the description
    // does not ask for one anyway.
    if (d.totals == QueryDescription::Totals::None || (data.rows.isEmpty() && !d.totalsWhenEmpty))
        return std::nullopt;
    QStringList row(d.grid.size());
    row[0] = QStringLiteral("合计");
    for (const QString& field : d.summedFields) {
        const int column = lastGridColumnOf(d, field);
        const int source = data.fieldIndex(field);
        // A summed field the grid does not show adds nothing; a field the data lacks is summed
        // over empty cells.
        if (column < 0)
            continue;
        const auto cell = [&](qsizetype r) { return source >= 0 ? data.rows.cell(r, source) : QString(); };
        if (d.totals == QueryDescription::Totals::Whole) {
            QStringList cells;
            cells.reserve(data.rows.size());
            for (qsizetype r = 0; r < data.rows.size(); ++r)
                cells << cell(r);
            qint64 sum = 0;
            // A single cell that wholeSum cannot read drops the whole totals row.
            if (!wholeSum(cells, &sum))
                return std::nullopt;
            row[column] = QString::number(sum);
        } else {
            // Decimal totals sum the shown texts, so the total agrees with the figures in the
            // grid.
            DecimalSum sum;
            for (qsizetype r = 0; r < data.rows.size(); ++r)
                sum.add(cell(r));
            row[column] = sum.text();
        }
    }
    return row;
}

std::optional<QStringList> totalsRow(const QueryDescription& d, const Result& result)
{
    // Gathered sums are used only for Decimal totals, and only when reading gathered some;
    // otherwise the texts are summed.
    if (d.totals != QueryDescription::Totals::Decimal || result.sums.isEmpty())
        return totalsRow(d, result.data);
    if (result.data.rows.isEmpty() && !d.totalsWhenEmpty)
        return std::nullopt;
    // Each summed grid column from its sum, as the texts would give it.
    QStringList row(d.grid.size());
    row[0] = QStringLiteral("合计");
    for (const QString& field : d.summedFields) {
        const int column = lastGridColumnOf(d, field);
        if (column < 0)
            continue;
        const int source = result.data.fieldIndex(field);
        // A shown field without a gathered sum sends the whole row back to summing texts.
        if (source >= 0 && !result.sums.contains(source))
            return totalsRow(d, result.data);
        // A field the result lacks totals "0".
        row[column] = source >= 0 ? result.sums.value(source) : QStringLiteral("0");
    }
    return row;
}

TRowDatas exportTable(const QueryDescription& d, const Result& result)
{
    TRowDatas table;
    QStringList titles;
    for (const GridColumn& c : d.grid)
        titles << c.title;
    table << titles;
    const QList<int> fields = gridFields(d, result.data);
    // An empty result still gets one blank row, as wide as the grid, under the titles.
    if (result.data.rows.isEmpty())
        table << QStringList(d.grid.size());
    for (int r = 0; r < result.data.rows.size(); ++r)
        table << gridRow(result.data, fields, r);
    // Totals are added only for a finished run, never for a result read in part.
    if (result.ran)
        if (const auto totals = totalsRow(d, result))
            table << *totals;
    return table;
}

QString exportFileName(const QString& chosen)
{
    // A name with ".xls" anywhere in it is kept as chosen; otherwise ".xls" is appended, so "fees"
    // becomes "fees.xls", which is then made absolute against the current directory.
    QString name = chosen.contains(QLatin1String(".xls")) ? chosen : chosen + QLatin1String(".xls");
    return QFileInfo(name).absoluteFilePath();
}

// ---------------------------------------------------------------- report

Report makeReport(const Criteria& criteria, const Result& result, const Figures& figures, const QString& reportDir,
                  const QDate& today, Database* db)
{
    const QueryDescription& d = criteria.description();
    const ReportDescription& rd = d.report;
    // A description with a template hands the data and its variables to that template and ignores
    // the other report settings.
    if (!rd.templateName.isEmpty()) {
        const QMap<QString, QString> variables = rd.variables ? rd.variables(criteria) : QMap<QString, QString>{};
        return Report::fromTemplate(templatePath(reportDir, rd.templateName), result.data, variables);
    }
    Report r;
    r.page.orientation = rd.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    r.pageNumbers = rd.pageNumbers;
    if (rd.title)
        r.titleLines = rd.title(criteria);
    if (rd.header)
        r.header = rd.header(criteria, figures);
    r.addHeader(rd.printDateLabel, dateText(today));
    // The journal head is read only with a database and a criterion naming its day; a read error
    // is shown in the heading instead of stopping the report.
    if (!rd.journalHeadOf.isEmpty() && db) {
        QString head;
        try {
            const journal::Head h = journal::headOf(*db, criteria.value(rd.journalHeadOf).from);
            head = h.isValid() ? h.text() : QStringLiteral("（无）");
        } catch (const DatabaseError& e) {
            head = QStringLiteral("（不能读出：%1）").arg(e.text());
        }
        r.addHeader(QStringLiteral("日志头："), head);
    }
    QList<int> source;
    for (const PrintedColumn& c : rd.columns) {
        r.addColumn(c.title, c.field, c.summed);
        // Each printed column keeps the result's column index in printed order, with -1 when the
        // field is missing.
        source << result.data.fieldIndex(c.field);
    }
    r.summaryLabel = rd.summaryLabel;
    // The report's rows are a view of the result's: a long report costs
    // its rows once.
    r.rows = result.data.rows.select(source);
    return r;
}

} // namespace ombx::queries
