#pragma once
#include "loginclass.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace ombx {
class Database;
}

namespace ombx::overview {

// The period the overview is looked at for, chosen in its window.
//  - a day: the bars are the 30 days up to it, the shares are of those
//    days, the counts of its month;
//  - a month: the bars are its days, shares and counts the month's;
//  - a range of days (at most kMostRangeDays): the bars are its days,
//    shares and counts the range's.
// The month bars are always the 12 months up to the period's last day, the
// operators' figures that day and its month.
struct Period {
    enum class Kind { Day, Month, Range };
    Kind kind = Kind::Day;
    QDate from, to;                      // the chosen days, first and last

    static Period day(const QDate& d) { return {Kind::Day, d, d}; }
    static Period month(int year, int month);
    static Period range(const QDate& from, const QDate& to) { return {Kind::Range, from, to}; }

    // Empty when the period can be shown, else why not (in Chinese).
    QString problem() const;
    // The days of the day bars, first to last.
    QList<QDate> barDays() const;
    // The first days of the 12 months of the month bars, oldest first.
    QList<QDate> barMonths() const;
    // The days the counts are of: the day's month, the month, the range.
    QDate countFrom() const;
    QDate countTo() const;
    // "2025-12-31", "2025年12月", "2025-12-01至2025-12-31"
    QString caption() const;
};

inline constexpr int kBarDays = 30;
inline constexpr int kBarMonths = 12;
inline constexpr int kMostRangeDays = 92;

// The purchases of a group of rows: how many, their kWh and their money,
// as the reports add them up ("1234.5"; "0" for none).
struct Figure {
    qint64 count = 0;
    QString kwh = QStringLiteral("0");
    QString money = QStringLiteral("0");
};

// One bar: a day or a month, its figure and, for days, the same day a year
// earlier (none on a 29 February).
struct Bar {
    QDate from, to;                      // a day: from == to; a month: its first and last day
    Figure now;
    Figure yearEarlier;
    bool hasYearEarlier = false;
};

// A share of the purchases of the day bars' days: a price type or a meter
// type (the customers' current ones; purchases of closed accounts as "已销户").
struct Share {
    QString name;
    Figure figure;
};

// One operator's purchases on the period's last day and in its month.
struct OperatorLine {
    QString account;
    Figure day, month;
};

struct Counts {
    qint64 customers = 0;                // accounts now
    qint64 opened = 0;                   // opened in the counts' days (closed since included)
    qint64 closed = 0;
    qint64 reissues = 0;
    qint64 meterChanges = 0;
    qint64 refunds = 0;                  // refunds and top-ups of a quantity
    qint64 openIntents = 0;              // card operations not yet settled (any day)
};

// Who looks: an administrator sees every operator's line, an operator his own.
struct Viewer {
    QString account;
    int loginClass = kAdministratorClass; // or kOperatorClass: sees only own sales
};

// Everything the window shows.
struct Overview {
    Period period;
    QList<Bar> days;
    bool yearEarlierData = false;        // any purchase on the days a year earlier
    QList<Bar> months;
    QList<Share> byPrice, byMeter;
    QList<OperatorLine> operators;
    Counts counts;
    Figure total;                        // the period's purchases (the sum of the day bars for a month or range)
};

// The overview is filled in steps, each one or two aggregate statements,
// the day bars first; the window runs them one at a time from its event
// loop, so that it takes input between them.
struct Step {
    QString what;                        // "days", "month 2025-03", …
    std::function<void(Database&, Overview&)> run;
};
// The steps for a period (which must have no problem()).
QList<Step> steps(const Period& period, const Viewer& viewer);

// Runs every step: the whole overview at once. Throws DatabaseError.
Overview compute(Database& db, const Period& period, const Viewer& viewer);

// The statements the steps run, in their order, for the benchmark to time
// beside the sqlite3 shell (which needs the exact_sum extension loaded).
QStringList statements(const Period& period, const Viewer& viewer);

} // namespace ombx::overview
