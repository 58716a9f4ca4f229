#pragma once

struct sqlite3;

namespace ombx::queries {

// Registers the aggregate ombx_exact_sum(x) on a connection: the exact sum
// of the values that read as decimal numbers, as text in DecimalSum's form
// ("60.5", a thousand times 0.1 is "100"), or null when none does. Each value
// counts as the text the program shows for it (a double with 15 significant
// digits), so the sum is the one DecimalSum gives over the shown texts; money
// and kWh with at most two decimals are added as whole cents, at the speed
// of the engine's own Sum.
void registerExactSum(sqlite3* db);

} // namespace ombx::queries
