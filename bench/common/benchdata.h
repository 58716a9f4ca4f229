#pragma once
#include <QDate>
#include <QString>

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

// CUSTOMERS customers and PURCHASES purchases of random customers (seeded,
// so every run makes the same office).
void generate(ombx::Database& db, int customers, int purchases);
// `perCustomer` read-backs of every customer, the used energy random up to
// about what an average customer bought, so some customers used more.
void generateReadBacks(ombx::Database& db, int customers, int purchases, int perCustomer);

} // namespace benchdata
