// The exact_sum aggregate, compiled twice: into the program against the
// SQLite library, and into a loadable extension for the sqlite3 shell
// (OMBX_SQLITE_EXTENSION), where the same statements are then timed.
#ifdef OMBX_SQLITE_EXTENSION
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT3
#else
#include <sqlite3.h>
#endif

#include "decimalsum.h"

#include <QString>

namespace ombx::overview {
namespace {

void step(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto** slot = static_cast<DecimalSum**>(sqlite3_aggregate_context(context, sizeof(DecimalSum*)));
    if (!slot)
        return sqlite3_result_error_nomem(context);
    if (!*slot)
        *slot = new DecimalSum;
    sqlite3_value* v = argv[0];
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: (*slot)->add(QString::number(sqlite3_value_int64(v))); break;
    case SQLITE_FLOAT: (*slot)->add(QString::number(sqlite3_value_double(v), 'g', 15)); break;
    case SQLITE_TEXT:
        (*slot)->add(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
        break;
    default: break; // null, blob: no number
    }
}

void final(sqlite3_context* context)
{
    auto** slot = static_cast<DecimalSum**>(sqlite3_aggregate_context(context, 0));
    DecimalSum* sum = slot ? *slot : nullptr;
    const QByteArray text = sum ? sum->text().toUtf8() : QByteArrayLiteral("0");
    delete sum;
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

} // namespace

int createExactSum(sqlite3* handle)
{
    return sqlite3_create_function_v2(handle, "exact_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                      step, final, nullptr);
}

} // namespace ombx::overview
