#pragma once
#include "databasesettings.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ombx {

class Database;

// Customers whose buying looks doubtful: no purchase for 60 days or more,
// never a purchase, or more energy used (the meter's read-backs) than ever
// bought. A customer can be listed twice: once for the first two reasons
// and once for the used energy.
namespace suspicious {

inline const QString kNoPurchaseFor60Days = QStringLiteral("此用户已经有60天没有购电！");
inline const QString kNeverBought = QStringLiteral("此用户号没有购电！");
inline const QString kUsedMoreThanBought = QStringLiteral("已用电量大于总购电量！");

// One line of the result grid.
struct Finding {
    QString number, name, phone, address, reason;
    bool operator==(const Finding&) const = default;
};

// Whether a last purchase at `last` lies 60 days or more before `now`,
// counted to the second on the clock of the office (the wall-clock times as
// stored, no time-zone shifts).
bool sixtyDaysOrMore(const QDateTime& last, const QDateTime& now);

// One customer, by the number as typed: `bought` is false when the customer
// has no purchase, and then `findings` is empty (the window says so).
struct Check {
    bool bought = true;
    QList<Finding> findings;
};
Check checkOne(Database& db, const QString& number, const QDateTime& now);

// Told how many customers checkAll has examined out of how many (at the
// start, every thousand or so, and at the end); returning false stops it.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Every customer, in the order of their numbers: a customer without
// purchases is listed as never bought and still checked for used energy.
// One statement over all customers rather than four per customer; nothing
// (no list) when `progress` stopped it. Safe to run on a worker thread with
// a Database of that thread's own.
std::optional<QList<Finding>> checkAll(Database& db, const QDateTime& now, const Progress& progress = {});
// checkAll on a connection of its own to the database the settings name (the
// folder `dir` for SQLite), opened and
// closed here: for a worker thread (a connection serves only the thread that
// opened it). Its page cache is kept small: one pass over the files gains
// nothing from a large one, and fresh memory for it costs more than reading
// the pages again from the system's file cache.
std::optional<QList<Finding>> checkAllOnOwnConnection(const DatabaseSettings& settings, const QString& dir,
                                                      const QDateTime& now, const Progress& progress = {});
// The statement checkAll steps through: number, name, telephone, address,
// latest purchase, total bought and most used energy of every customer.
QString allCustomersStatement();
// The same list found one customer after the other with the single
// customer's statements; slow on a large office, kept as the reference that
// checkAll must agree with.
QList<Finding> checkAllOneByOne(Database& db, const QDateTime& now);

} // namespace suspicious
} // namespace ombx
