#pragma once
#include <QString>

#include <functional>

namespace ombx {

struct DatabaseSettings;

namespace migrate {

// What the copy is doing, a line at a time: each table as it starts, how far
// a large one has come, the checks and the commit.
using Say = std::function<void(const QString& line)>;

// Copies the SQLite office in the folder `sourceDir` into the empty
// PostgreSQL database `target` names: the tables, every row with its rowid
// and auto-number (the identity sequences moved on past them), all in one
// transaction that commits only when every table's row count and the sums
// of its number and money columns read back from PostgreSQL equal those of
// the source, summed exactly from the stored texts. The folder is opened
// read-only and never changed.
//
// Throws DatabaseError, leaving the target as empty as it was, when the
// target holds any table, the folder is no office or is at another schema
// version than this program's, the source has values twice that PostgreSQL
// takes only once (invoice numbers, customer numbers, accounts: all listed),
// a value does not fit its PostgreSQL column, or a check differs.
void toPostgres(const QString& sourceDir, const DatabaseSettings& target, const Say& say = {});

// Adds decimal texts exactly (for the checks): no rounding at any scale.
class ExactDecimal {
public:
    // False, adding nothing, for a text that is no decimal number.
    bool add(const QString& text);
    // The sum without trailing zeros ("60.5", "0", "-4").
    QString text() const;

private:
    __int128 m_units = 0; // in 10^-m_scale
    int m_scale = 0;
};

} // namespace migrate
} // namespace ombx
