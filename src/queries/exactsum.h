#pragma once
#include "decimalsum.h"

#include <QString>

#include <memory>

struct sqlite3;
struct sqlite3_value;

namespace ombx {
class Database;
}

namespace ombx::queries {

// The exact sum of values as the engine gives them, each counted as the text
// the program shows for it (a double with 15 significant digits): the sum
// DecimalSum gives over those texts. Money and kWh with at most four
// decimals are added as whole units of 10^-4, at the speed of the engine's
// own Sum; other values through their texts.
class ExactSum {
public:
    // Adds the value; false (nothing added) when it is no number.
    bool add(sqlite3_value* value);
    // The sum in DecimalSum's form ("60.5", "0" when nothing was added).
    QString text() const;

private:
    __int128 m_units = 0;                 // in 10^-4
    std::unique_ptr<DecimalSum> m_rest;   // the values that are no whole units
};

// Registers the aggregate ombx_exact_sum(x) on a connection: the exact sum
// of the values that read as decimal numbers, as text in DecimalSum's form
// ("60.5", a thousand times 0.1 is "100"), or null when none does. Each value
// counts as the text the program shows for it (a double with 15 significant
// digits), so the sum is the one DecimalSum gives over the shown texts.
// Registered under another name with zeroWhenEmpty, it gives "0" instead of
// null (the overview's exact_sum).
void registerExactSum(sqlite3* db, const char* name = "ombx_exact_sum", bool zeroWhenEmpty = false);
// The same, returning SQLite's result code (for a loadable extension).
int createExactSum(sqlite3* db, const char* name, bool zeroWhenEmpty);
// The same on the store's connection (query.cpp).
void registerExactSum(Database& db, const char* name = "ombx_exact_sum", bool zeroWhenEmpty = false);

} // namespace ombx::queries
