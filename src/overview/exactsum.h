#pragma once

namespace ombx {

class Database;

namespace overview {

// Gives the database connection the aggregate exact_sum(x): the sum of the
// values as the reports add them up. Each value is taken as the text the
// reports show for it (a double in general form with 15 digits, a whole
// number as it is, a text as it stands; nulls and texts that are no number
// left out) and added exactly (DecimalSum), so an aggregate statement over
// a month of purchases gives the very figure the month's report prints under
// its rows. The result is that text ("60.5", "0" over no rows).
// Registering again (after the connection was reopened) is harmless.
void registerExactSum(Database& db);

} // namespace overview
} // namespace ombx
