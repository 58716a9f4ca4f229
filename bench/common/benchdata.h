#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

namespace ombx {
class Database;
}

// The generated office that the benchmarks measure: customers opened on the
// first day, purchases spread evenly over three years in time order, and
// the meters' read-backs.
namespace benchdata {

inline const QDate kFirstDay(2023, 1, 1);
constexpr int kDays = 3 * 365;

QString nameOf(int customer);

// The whole number given as argument `i` (the program's name is 0), or
// `fallback` when there are fewer arguments. Anything that is not a whole
// number of at least 1 ("--help", "0", "abc") prints `usage` and ends the
// program: a benchmark never runs on a size it misread.
int sizeArgument(const QStringList& args, int i, int fallback, const char* usage);

// The office the benchmarks run on: the database in `dir`, installed and
// generated (CUSTOMERS customers, PURCHASES purchases) when the folder holds
// none yet, so that a kept folder is measured again without regenerating.
void ensureOffice(const QString& dir, int customers, int purchases);

// CUSTOMERS customers and PURCHASES purchases of random customers (seeded,
// so every run makes the same office).
void generate(ombx::Database& db, int customers, int purchases);
// `perCustomer` read-backs of every customer, the used energy random up to
// about what an average customer bought, so some customers used more.
void generateReadBacks(ombx::Database& db, int customers, int purchases, int perCustomer);

} // namespace benchdata
