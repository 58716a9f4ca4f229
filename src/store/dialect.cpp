#include "dialect.h"

#include "dates.h"

#include <QDateTime>
#include <QRegularExpression>

namespace ombx::dialect {
namespace {

// Applies `edit` to the stretches of a statement outside its quoted texts
// and quoted names, leaving those as written.
template <typename F> QString outsideQuotes(const QString& sql, F&& edit)
{
    QString out;
    out.reserve(sql.size() + 16);
    int i = 0;
    while (i < sql.size()) {
        int j = i;
        while (j < sql.size() && sql[j] != u'\'' && sql[j] != u'"')
            ++j;
        out += edit(sql.mid(i, j - i));
        if (j >= sql.size())
            break;
        const QChar quote = sql[j];
        int k = j + 1;
        for (;; ++k) {
            if (k >= sql.size())
                break;
            if (sql[k] == quote) {
                if (k + 1 < sql.size() && sql[k + 1] == quote) {
                    ++k; // a doubled quote stays inside
                    continue;
                }
                break;
            }
        }
        out += sql.mid(j, k + 1 - j);
        i = k + 1;
    }
    return out;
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

    static const QRegularExpression like(QStringLiteral(R"(\blike\b)"), QRegularExpression::CaseInsensitiveOption);
    return outsideQuotes(sql, [](QString part) { return part.replace(like, QStringLiteral("ilike")); });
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

} // namespace ombx::dialect
