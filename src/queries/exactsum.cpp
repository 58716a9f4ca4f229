/*
 * Implements an SQLite aggregate that sums exactly. Each step call adds one value to an ExactSum
 * kept in the aggregate's context: whole multiples of 10^-4 go into a 128-bit counter, and
 * anything else goes as text into a DecimalSum. The final call merges both through DecimalSum,
 * returns the text and frees the ExactSum. createExactSum registers step and final, and
 * registerExactSum turns a failed registration into a DatabaseError.
 */
#include "exactsum.h"

#include "decimalsum.h"
#include "errors.h"

#include <QString>

// Also compiled into the sqlite3 shell's extension (the overview's benchmark).
#ifdef OMBX_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

#include <cmath>

namespace ombx::queries {
namespace {

// Whole units of 10^-4: -123400 → "-12.3400".
QString unitsText(__int128 units)
{
    const bool negative = units < 0;
    unsigned __int128 v = negative ? -static_cast<unsigned __int128>(units) : static_cast<unsigned __int128>(units);
    char digits[48];
    int n = 0;
    do {
        digits[n++] = char('0' + int(v % 10));
        v /= 10;
    } while (v > 0 || n < 5);
    QString out;
    if (negative)
        out += QLatin1Char('-');
    for (int i = n - 1; i >= 0; --i) {
        out += QLatin1Char(digits[i]);
        if (i == 4)
            out += QLatin1Char('.');
    }
    return out;
}

struct Sum {
    ExactSum* sum;
    bool any;
};

void step(sqlite3_context* ctx, int, sqlite3_value** args)
{
    // SQLite zeroes this memory on its first use, so sum starts as null and any starts as false.
    auto* s = static_cast<Sum*>(sqlite3_aggregate_context(ctx, sizeof(Sum)));
    if (!s)
        return sqlite3_result_error_nomem(ctx);
    if (!s->sum)
        s->sum = new ExactSum;
    s->any |= s->sum->add(args[0]);
}

void final(sqlite3_context* ctx)
{
    auto* s = static_cast<Sum*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || !s->any) {
        if (s)
            delete s->sum;
        if (sqlite3_user_data(ctx)) // registered to give "0" over no number
            return sqlite3_result_text(ctx, "0", 1, SQLITE_STATIC);
        return sqlite3_result_null(ctx);
    }
    const QByteArray text = s->sum->text().toUtf8();
    delete s->sum;
    s->sum = nullptr;
    // SQLITE_TRANSIENT makes SQLite copy the text, because text is freed when this function
    // returns.
    sqlite3_result_text(ctx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

bool ExactSum::add(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return false;
    case SQLITE_INTEGER: {
        const sqlite3_int64 i = sqlite3_value_int64(v);
        // Below 2^48, the value times 10000 stays well inside the counter; larger integers are
        // added through their text.
        if (i > -(sqlite3_int64(1) << 48) && i < (sqlite3_int64(1) << 48)) {
            m_units += __int128(i) * 10000;
            return true;
        }
        break;
    }
    case SQLITE_FLOAT: {
        // A double below 10^11 that is c/10^4 correctly rounded shows (with
        // 15 significant digits) as exactly c/10^4: add the whole units.
        const double d = sqlite3_value_double(v);
        if (std::fabs(d) < 1e11) {
            // Under 10^11 the product is below 2^53, so c is an exact integer: 0.1 gives c = 1000,
            // and 1000/10000 equals 0.1.
            const double c = std::nearbyint(d * 10000);
            if (c / 10000 == d) {
                m_units += __int128(c);
                return true;
            }
        }
        break;
    }
    default:
        break;
    }
    // Created only when first needed, so a sum of whole units never allocates it.
    if (!m_rest)
        m_rest = std::make_unique<DecimalSum>();
    QString text;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: text = QString::number(sqlite3_value_int64(v)); break;
    case SQLITE_FLOAT: text = QString::number(sqlite3_value_double(v), 'g', 15); break;
    default:
        text = QString::fromUtf8(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v));
        break;
    }
    return m_rest->add(text);
}

QString ExactSum::text() const
{
    // Works on a copy, so text() leaves m_rest unchanged and can be called again.
    DecimalSum total;
    if (m_rest)
        total = *m_rest;
    total.add(unitsText(m_units));
    return total.text();
}

int createExactSum(sqlite3* db, const char* name, bool zeroWhenEmpty)
{
    // The user data is only a flag, non-null for zeroWhenEmpty, which final reads back; there is
    // nothing to free.
    return sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      zeroWhenEmpty ? reinterpret_cast<void*>(1) : nullptr, nullptr, step, final,
                                      nullptr);
}

void registerExactSum(sqlite3* db, const char* name, bool zeroWhenEmpty)
{
    if (createExactSum(db, name, zeroWhenEmpty) != SQLITE_OK)
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace ombx::queries
