#include "exactsum.h"

#include "decimalsum.h"
#include "errors.h"

#include <QString>

#include <sqlite3.h>

#include <cmath>

namespace ombx::queries {
namespace {

struct Sum {
    __int128 cents;          // the values that are whole cents
    DecimalSum* rest;        // the others, as their texts
    bool any;                // a number was added
};

// -1234 cents → "-12.34".
QString centsText(__int128 cents)
{
    const bool negative = cents < 0;
    unsigned __int128 v = negative ? -static_cast<unsigned __int128>(cents) : static_cast<unsigned __int128>(cents);
    char digits[48];
    int n = 0;
    do {
        digits[n++] = char('0' + int(v % 10));
        v /= 10;
    } while (v > 0 || n < 3);
    QString out;
    if (negative)
        out += QLatin1Char('-');
    for (int i = n - 1; i >= 0; --i) {
        out += QLatin1Char(digits[i]);
        if (i == 2)
            out += QLatin1Char('.');
    }
    return out;
}

void step(sqlite3_context* ctx, int, sqlite3_value** args)
{
    auto* s = static_cast<Sum*>(sqlite3_aggregate_context(ctx, sizeof(Sum)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    sqlite3_value* v = args[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return;
    case SQLITE_INTEGER: {
        const sqlite3_int64 i = sqlite3_value_int64(v);
        if (i > -(sqlite3_int64(1) << 56) && i < (sqlite3_int64(1) << 56)) {
            s->cents += __int128(i) * 100;
            s->any = true;
            return;
        }
        break;
    }
    case SQLITE_FLOAT: {
        // A double below 10^13 that is c/100 correctly rounded shows (with
        // 15 significant digits) as exactly c/100: add the whole cents.
        const double d = sqlite3_value_double(v);
        if (std::fabs(d) < 1e13) {
            const double c = std::nearbyint(d * 100);
            if (c / 100 == d) {
                s->cents += __int128(c);
                s->any = true;
                return;
            }
        }
        break;
    }
    default:
        break;
    }
    if (!s->rest)
        s->rest = new DecimalSum;
    QString text;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: text = QString::number(sqlite3_value_int64(v)); break;
    case SQLITE_FLOAT: text = QString::number(sqlite3_value_double(v), 'g', 15); break;
    default:
        text = QString::fromUtf8(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        break;
    }
    s->any |= s->rest->add(text);
}

void final(sqlite3_context* ctx)
{
    auto* s = static_cast<Sum*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any) {
        if (s)
            delete s->rest;
        return sqlite3_result_null(ctx);
    }
    DecimalSum total;
    if (s->rest)
        total = *s->rest;
    delete s->rest;
    s->rest = nullptr;
    total.add(centsText(s->cents));
    const QByteArray text = total.text().toUtf8();
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerExactSum(sqlite3* db)
{
    if (sqlite3_create_function_v2(db, "ombx_exact_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, step,
                                   final, nullptr)
        != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace ombx::queries
