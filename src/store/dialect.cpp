#include "dialect.h"

#include "dates.h"
#include "schema.h"

#include <QDateTime>
#include <QRegularExpression>

#include <QHash>
#include <libpq-fe.h>

#include <algorithm>
#include <optional>

namespace ombx::dialect {
namespace {

// The statement with the inside of every quoted text and quoted name blanked
// out (quotes kept, same length), so that words and brackets are found
// where they are words and brackets.
QString masked(const QString& sql)
{
    QString out = sql;
    QChar quote;
    for (int i = 0; i < out.size(); ++i) {
        const QChar c = sql[i];
        if (quote.isNull()) {
            if (c == u'\'' || c == u'"')
                quote = c;
        } else if (c == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                out[i] = u' '; // a doubled quote stays inside
                out[++i] = u' ';
            } else {
                quote = QChar();
            }
        } else {
            out[i] = u' ';
        }
    }
    return out;
}

// Where a bracket closes the one opened at `open`; -1 when it never does.
int closing(const QString& m, int open)
{
    int depth = 0;
    for (int i = open; i < m.size(); ++i) {
        if (m[i] == u'(')
            ++depth;
        else if (m[i] == u')' && --depth == 0)
            return i;
    }
    return -1;
}

// Whether what follows position `at` names the subquery before it.
bool aliased(const QString& m, int at)
{
    static const QRegularExpression next(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*|"))"));
    static const QStringList clauses{"where", "group", "order", "limit", "union", "except", "intersect", "join",
                                     "left", "right", "inner", "cross", "full", "natural", "on", "having", "offset", "window"};
    const auto w = next.match(QStringView(m).mid(at));
    return w.hasMatch() && !clauses.contains(w.captured(1).toLower());
}

// The columns that hold numbers, by lower-case name, in every table that
// has them: true for whole numbers. A name that is text or a date-time in any
// table is not among them.
const QHash<QString, bool>& numberColumns()
{
    static const QHash<QString, bool> columns = [] {
        QHash<QString, bool> out;
        QStringList other;
        for (const Table& t : allTables())
            for (const Column& c : t.columns) {
                const QString name = c.name.toLower();
                const bool whole = c.type == ColumnType::Integer || c.type == ColumnType::AutoNumber;
                if (whole || c.type == ColumnType::Number || c.type == ColumnType::Money)
                    out.insert(name, out.value(name, whole) && whole);
                else
                    other << name;
            }
        for (const QString& name : other)
            out.remove(name);
        out.insert(QStringLiteral("rowid"), true);
        return out;
    }();
    return columns;
}

// Whether `at` (in the masked statement) lies in the assignments of an
// UPDATE: the nearest clause word before it is SET.
bool inAssignment(const QString& m, int at)
{
    static const QRegularExpression word(
        QStringLiteral(R"(\b(set|where|on|having|when|then|else|and|or|not|select|from|join|case|by|in|values|limit)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    QString last;
    for (auto it = word.globalMatch(m.left(at)); it.hasNext();)
        last = it.next().captured(1);
    return last.compare(QLatin1String("set"), Qt::CaseInsensitive) == 0;
}

enum class Fits { Yes, AsNumber, No };
// How a quoted value compared with a number column reads on PostgreSQL: as it
// is, as a number once its quotes go (a fraction or a large number beside a
// whole-number column, which bigint would refuse), or not at all (no number).
Fits numberFits(const QString& value, bool whole)
{
    static const QRegularExpression integer(QStringLiteral(R"(^\s*[+-]?\d{1,18}\s*$)"));
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    if (whole && integer.match(value).hasMatch())
        return Fits::Yes;
    if (number.match(value).hasMatch())
        return whole ? Fits::AsNumber : Fits::Yes;
    return Fits::No;
}

// SQLite compares a number column with a quoted text that is no number as a
// number with a text, which is always the smaller: never equal, always
// unequal and less. PostgreSQL refuses the text instead ("1' or '1'='1"
// typed as a customer number). Such a comparison becomes what SQLite makes
// of it, keeping a null a null; a quoted number it would refuse beside a
// whole-number column loses its quotes. Appends `edits` for every comparison
// of a number column with a quoted value outside the assignments of an UPDATE.
template <typename Edits> void numberComparisons(const QString& sql, const QString& m, Edits& edits)
{
    static const QRegularExpression before(
        QStringLiteral(R"((?<![\w.])((?:[A-Za-z_]\w*\.)?([A-Za-z_]\w*))\s*(<>|!=|<=|>=|==|=|<|>)\s*$)"));
    static const QRegularExpression after(
        QStringLiteral(R"(^\s*(<>|!=|<=|>=|==|=|<|>)\s*((?:[A-Za-z_]\w*\.)?([A-Za-z_]\w*))(?![\w.(]))"));
    for (int open = m.indexOf(u'\''); open >= 0;) {
        const int close = m.indexOf(u'\'', open + 1);
        if (close < 0)
            return;
        const QString value = sql.mid(open + 1, close - open - 1).replace(QLatin1String("''"), QLatin1String("'"));
        int from = open, to = close + 1;
        QString column, op;
        bool valueFirst = false;
        const int window = std::max(0, open - 200);
        const auto b = before.match(QStringView(m).mid(window, open - window));
        if (b.hasMatch() && numberColumns().contains(b.captured(2).toLower())) {
            from = window + int(b.capturedStart());
            column = b.captured(1);
            op = b.captured(3);
        } else if (const auto a = after.match(QStringView(m).mid(close + 1));
                   a.hasMatch() && numberColumns().contains(a.captured(3).toLower())) {
            to = close + 1 + int(a.capturedEnd());
            column = a.captured(2);
            op = a.captured(1);
            valueFirst = true;
        }
        const QString name = column.mid(column.lastIndexOf(u'.') + 1).toLower();
        if (!column.isEmpty() && !inAssignment(m, from)) {
            const Fits fits = numberFits(value, numberColumns().value(name));
            if (fits == Fits::AsNumber) {
                edits.append({open, close + 1 - open, value.trimmed()});
            } else if (fits == Fits::No) {
                // The column is the smaller side: true where it stands left of
                // <>, <, <=, or right of <>, >, >=.
                const bool unequal = op == QLatin1String("<>") || op == QLatin1String("!=");
                const bool less = valueFirst ? op.startsWith(u'>') : op.startsWith(u'<');
                const QString same = QStringLiteral("(%1 %2 %1)").arg(column, unequal || less ? "=" : "<>");
                edits.append({from, to - from, same});
            }
        }
        open = m.indexOf(u'\'', close + 1);
    }
}

} // namespace

QString toPostgres(const QString& sql)
{
    static const QRegularExpression getVersion(QStringLiteral(R"(^\s*PRAGMA\s+(?:main\.)?user_version\s*;?\s*$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression setVersion(
        QStringLiteral(R"(^\s*PRAGMA\s+(?:main\.)?user_version\s*=\s*(\d+)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (getVersion.match(sql).hasMatch())
        return QStringLiteral("SELECT version AS user_version FROM ombx_version");
    if (const auto m = setVersion.match(sql); m.hasMatch())
        return QStringLiteral("UPDATE ombx_version SET version = %1").arg(m.captured(1));

    // Edits at places of the statement, made from the last to the first.
    struct Edit {
        int at, length;
        QString text;
    };
    QList<Edit> edits;
    const QString m = masked(sql);
    static const QRegularExpression like(QStringLiteral(R"(\blike\b)"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = like.globalMatch(m); it.hasNext();) {
        const auto w = it.next();
        edits.append({int(w.capturedStart()), int(w.capturedLength()), QStringLiteral("ilike")});
    }
    // A subquery in FROM needs a name on PostgreSQL 15; SQLite lets it go without.
    static const QRegularExpression fromSub(QStringLiteral(R"(\bfrom\s*\()"), QRegularExpression::CaseInsensitiveOption);
    int n = 0;
    for (auto it = fromSub.globalMatch(m); it.hasNext();) {
        const int open = int(it.next().capturedEnd()) - 1;
        const int close = closing(m, open);
        if (close > 0 && !aliased(m, close + 1))
            edits.append({close + 1, 0, QStringLiteral(" AS ombx_q%1").arg(++n)});
    }
    numberComparisons(sql, m, edits);
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    QString out = sql;
    for (const auto& e : edits)
        out.replace(e.at, e.length, e.text);
    return out;
}

QVariant fromPostgres(const QVariant& v)
{
    if (v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return dateTimeText(v.toDateTime());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return v;
    }
}

QString searchPath() { return QStringLiteral("SET search_path = public, pg_catalog"); }

QStringList postgresFunctions()
{
    return {
        // A date-time's text, as the SQLite office stores it.
        QStringLiteral("CREATE FUNCTION ombx_text(timestamp) RETURNS text IMMUTABLE STRICT LANGUAGE sql "
                       "AS $$ SELECT to_char($1, 'YYYY-MM-DD HH24:MI:SS') $$"),
        QStringLiteral("CREATE FUNCTION substr(timestamp, integer, integer) RETURNS text IMMUTABLE STRICT LANGUAGE sql "
                       "AS $$ SELECT substr(ombx_text($1), $2, $3) $$"),
        QStringLiteral("CREATE FUNCTION substr(timestamp, integer) RETURNS text IMMUTABLE STRICT LANGUAGE sql "
                       "AS $$ SELECT substr(ombx_text($1), $2) $$"),
        // SQLite sums whole numbers to a whole number (so that a sum divided
        // by a whole number is a whole number again); PostgreSQL's own sum of
        // bigint is numeric. This one comes first on the search path.
        QStringLiteral("CREATE AGGREGATE public.sum(bigint) (SFUNC = int8pl, STYPE = bigint)"),
        // The exact sums: numeric adds exactly; the text drops trailing zeros
        // ("60.5", "100"), "0" over no number for exact_sum, null for
        // ombx_exact_sum.
        QStringLiteral("CREATE FUNCTION ombx_sum_text(numeric) RETURNS text IMMUTABLE STRICT LANGUAGE sql "
                       "AS $$ SELECT trim_scale($1)::text $$"),
        QStringLiteral("CREATE FUNCTION ombx_sum_text_or_zero(numeric) RETURNS text IMMUTABLE LANGUAGE sql "
                       "AS $$ SELECT coalesce(trim_scale($1)::text, '0') $$"),
        QStringLiteral("CREATE AGGREGATE ombx_exact_sum(numeric) (SFUNC = numeric_add, STYPE = numeric, "
                       "FINALFUNC = ombx_sum_text)"),
        QStringLiteral("CREATE AGGREGATE exact_sum(numeric) (SFUNC = numeric_add, STYPE = numeric, "
                       "FINALFUNC = ombx_sum_text_or_zero)"),
    };
}

// ---------------------------------------------------------------- column names

namespace {

quint64 columnKey(quint32 table, int column) { return (quint64(table) << 16) | quint64(column & 0xffff); }

// The statement's own spellings of the names it writes: after "as" (an
// alias), and of every word, the first of each.
struct StatementWords {
    QHash<QString, QString> aliases, words;

    explicit StatementWords(const QString& sql)
    {
        const QString m = masked(sql);
        static const QRegularExpression alias(QStringLiteral(R"(\bas\s+([A-Za-z_][A-Za-z0-9_]*))"),
                                              QRegularExpression::CaseInsensitiveOption);
        for (auto it = alias.globalMatch(m); it.hasNext();) {
            const QString w = it.next().captured(1);
            if (!aliases.contains(w.toLower()))
                aliases.insert(w.toLower(), w);
        }
        static const QRegularExpression word(QStringLiteral(R"([A-Za-z_][A-Za-z0-9_]*)"));
        for (auto it = word.globalMatch(m); it.hasNext();) {
            const QString w = it.next().captured(0);
            if (!words.contains(w.toLower()))
                words.insert(w.toLower(), w);
        }
    }
};

} // namespace

QString ColumnNames::catalogStatement()
{
    return QStringLiteral("SELECT c.oid::bigint, c.relname::text, a.attnum::integer, a.attname::text "
                          "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                          "WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p', 'v', 'm') "
                          "AND a.attnum > 0 AND NOT a.attisdropped");
}

void ColumnNames::add(quint32 table, const QString& tableName, int number, const QString& columnName)
{
    m_tables.insert(table);
    QString spelling = columnName;
    if (const Table* t = findTable(tableName))
        if (const ombx::Column* c = t->column(columnName))
            spelling = c->name;
    m_columns.insert(columnKey(table, number), spelling);
}

void ColumnNames::clear()
{
    m_columns.clear();
    m_tables.clear();
}

QList<ColumnNames::Column> ColumnNames::describe(const pg_result* result)
{
    QList<Column> out;
    for (int i = 0; i < PQnfields(result); ++i)
        out.append({QString::fromUtf8(PQfname(result, i)), quint32(PQftable(result, i)), PQftablecol(result, i)});
    return out;
}

bool ColumnNames::knows(const QList<Column>& columns) const
{
    return std::all_of(columns.cbegin(), columns.cend(),
                       [this](const Column& c) { return c.table == InvalidOid || m_tables.contains(c.table); });
}

void ColumnNames::markLearnt(const QList<Column>& columns)
{
    for (const Column& c : columns)
        if (c.table != InvalidOid)
            m_tables.insert(c.table);
}

QStringList ColumnNames::names(const QList<Column>& columns, const QString& sql) const
{
    QStringList out;
    std::optional<StatementWords> words;
    for (const Column& column : columns) {
        const QString& name = column.name;
        // A quoted name keeps its case on both.
        if (name != name.toLower()) {
            out << name;
            continue;
        }
        if (!words)
            words.emplace(sql);
        if (const auto a = words->aliases.constFind(name); a != words->aliases.cend()) {
            out << *a;
            continue;
        }
        if (column.table != InvalidOid) {
            const auto c = m_columns.constFind(columnKey(column.table, column.number));
            if (c != m_columns.cend() && c->compare(name, Qt::CaseInsensitive) == 0) {
                out << *c;
                continue;
            }
        }
        out << words->words.value(name, name);
    }
    return out;
}

} // namespace ombx::dialect
