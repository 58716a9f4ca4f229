/*
 * Builds the sales overview from the purchase, account and card tables as a list of named steps,
 * each holding one or a few SQL statements paired with a function that writes their rows into an
 * Overview. plan turns a Period and a Viewer into that list; steps wraps each entry into a
 * runnable Step, compute runs them all in order, and statements lists the SQL alone. Later steps
 * build on earlier ones (year-earlier figures go into bars the days step made, share parts add to
 * sums shared between steps), so steps must run in plan's order.
 */
#include "overview.h"

#include "database.h"
#include "dates.h"
#include "decimalsum.h"
#include "exactsum.h" // the reports' exact sum as an SQL aggregate
#include "sqltext.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <map>

namespace ombx::overview {

// ------------------------------------------------------------------ period

Period Period::month(int year, int month)
{
    // An invalid year or month gives an invalid first day and so an invalid last day, which
    // problem() then reports; for 2024 and 2 the last day is 2024-03-01 less one day, 2024-02-29.
    const QDate first(year, month, 1);
    return {Kind::Month, first, first.isValid() ? first.addMonths(1).addDays(-1) : QDate()};
}

QString Period::problem() const
{
    if (!from.isValid() || !to.isValid())
        return QStringLiteral("日期不正确！");
    if (to < from)
        return QStringLiteral("日期选择不正确！");
    // The day count includes both ends: 2025-01-01 to 2025-04-02 is 91 days apart plus one, 92,
    // and passes; one day later fails.
    if (from.daysTo(to) + 1 > kMostRangeDays)
        return QStringLiteral("日期范围不能超过%1天！").arg(kMostRangeDays);
    return {};
}

QList<QDate> Period::barDays() const
{
    // For a day the bars are the 30 days ending on it, so 2025-03-15 gives 2025-02-14 through
    // 2025-03-15; otherwise they are exactly the chosen days.
    const QDate first = kind == Kind::Day ? to.addDays(-(kBarDays - 1)) : from;
    QList<QDate> out;
    for (QDate d = first; d <= to; d = d.addDays(1))
        out << d;
    return out;
}

QList<QDate> Period::barMonths() const
{
    // Counted back from the month of the last day: a period ending 2025-03-15 gives 2024-04-01 up
    // to 2025-03-01.
    const QDate last(to.year(), to.month(), 1);
    QList<QDate> out;
    for (int i = kBarMonths - 1; i >= 0; --i)
        out << last.addMonths(-i);
    return out;
}

// A day counts its whole calendar month, including the days after it.
QDate Period::countFrom() const { return kind == Kind::Day ? QDate(to.year(), to.month(), 1) : from; }

QDate Period::countTo() const
{
    return kind == Kind::Day ? QDate(to.year(), to.month(), 1).addMonths(1).addDays(-1) : to;
}

QString Period::caption() const
{
    switch (kind) {
    case Kind::Day: return dateText(to);
    case Kind::Month: return QStringLiteral("%1年%2月").arg(from.year()).arg(from.month(), 2, 10, QLatin1Char('0'));
    case Kind::Range: return dateText(from) + QStringLiteral("至") + dateText(to);
    }
    return {};
}

// ------------------------------------------------------------------ statements

namespace {

// One statement and what its rows fill in; no statement (empty) only fills in.
struct Query {
    QString sql;
    std::function<void(const Rows&, Overview&)> take;
};

QString between(const QString& column, const QDate& from, const QDate& to)
{
    // Both bounds are quoted values from dayStart and dayEnd, so the whole of the first and the
    // last day fall inside the comparison.
    return QStringLiteral("%1>=%2 And %1<=%3").arg(column, sqlQuote(dayStart(from)), sqlQuote(dayEnd(to)));
}

// %1 is a table prefix such as "B." for joined statements; the aliases N, E and M are what
// figureOf reads, and exact_sum returns the sums as report text.
const QString kFigures = QStringLiteral("Count(*) N,exact_sum(%1Buy_q) E,exact_sum(%1PMoney) M");

Figure figureOf(const Rows& r, int row)
{
    return {r.integer(row, QStringLiteral("N")), r.text(row, QStringLiteral("E")), r.text(row, QStringLiteral("M"))};
}

// The purchases of each day between two days, by day.
QString byDay(const QDate& from, const QDate& to)
{
    // Days without purchases produce no row; callers look them up with a default Figure, so those
    // days show 0.
    return QStringLiteral("Select substr(Dat_Buy,1,10) D,%1 From UsrBuy Where %2 Group By substr(Dat_Buy,1,10)")
        .arg(kFigures.arg(QString()), between(QStringLiteral("Dat_Buy"), from, to));
}

QHash<QDate, Figure> daysOf(const Rows& r)
{
    QHash<QDate, Figure> out;
    // The group key is the first ten characters of Dat_Buy, read back as an ISO date so it matches
    // the QDate keys the bars use.
    for (int i = 0; i < r.count(); ++i)
        out.insert(QDate::fromString(r.text(i, QStringLiteral("D")), Qt::ISODate), figureOf(r, i));
    return out;
}

// The same day a year earlier; none for a 29 February.
QDate yearEarlier(const QDate& d)
{
    // addYears would move 29 February to 28 February, which already has its own bar, so that day
    // gets no comparison instead.
    return d.month() == 2 && d.day() == 29 ? QDate() : d.addYears(-1);
}

QString operatorFilter(const Viewer& viewer)
{
    // Empty for an administrator; otherwise the text is appended after a Where condition and
    // limits the rows to the viewer's account.
    return viewer.loginClass == kAdministratorClass ? QString() : QStringLiteral(" And Optr=") + sqlQuote(viewer.account);
}

// Shares: the purchases of the day bars' days by a column of the
// customer's row, the names of its values from another table. The days are
// read a few at a time, one step each (a month of purchases joined with
// their customers would hold the window for a quarter of a second); the
// exact sums of the parts add up exactly.
constexpr int kShareDays = 8;

// Running totals for one key across the parts of a share; DecimalSum keeps the sums of the parts'
// texts exact.
struct ShareSums {
    qint64 count = 0;
    DecimalSum kwh, money;
};

QList<std::pair<QString, QList<Query>>> shareSteps(const Period& p, const QString& what, const QString& column,
                                                   const QString& namesSql,
                                                   const std::function<QString(const Rows&, int)>& nameOf,
                                                   QList<Share> Overview::*target)
{
    // Purchases whose customer row is gone give a null key; this largest key sorts them last in
    // the std::map and labels them 已销户.
    constexpr qint64 kClosed = std::numeric_limits<qint64>::max();
    auto names = std::make_shared<QHash<qint64, QString>>();
    // names and sums are shared by every part's closure, so each part adds to what earlier parts
    // summed and republishes the whole list into o.*target.
    auto sums = std::make_shared<std::map<qint64, ShareSums>>();
    QList<std::pair<QString, QList<Query>>> out;
    QList<Query> first = {{namesSql, [names, sums, nameOf](const Rows& r, Overview&) {
                               // Clearing the sums in the first part's step lets the same steps
                               // run again for a fresh overview without counting twice.
                               sums->clear();
                               for (int i = 0; i < r.count(); ++i)
                                   names->insert(r.integer(i, 0), nameOf(r, i));
                           }}};
    const QList<QDate> days = p.barDays();
    // With 30 bar days and kShareDays 8 the parts cover days 0–7, 8–15, 16–23 and 24–29: four
    // steps, the first also reading the names.
    for (int start = 0; start < days.size(); start += kShareDays) {
        const QDate from = days[start], to = days[std::min<int>(start + kShareDays, days.size()) - 1];
        Query part{QStringLiteral("Select U.%1 K,%2 From UsrBuy B Left Join Usr U On U.Usr_id=B.Usr_id Where %3 Group By U.%1")
                       .arg(column, kFigures.arg(QStringLiteral("B.")), between(QStringLiteral("B.Dat_Buy"), from, to)),
                   [names, sums, target](const Rows& r, Overview& o) {
                       for (int i = 0; i < r.count(); ++i) {
                           ShareSums& s = (*sums)[r.isNull(i, QStringLiteral("K")) ? kClosed : r.integer(i, QStringLiteral("K"))];
                           const Figure f = figureOf(r, i);
                           s.count += f.count;
                           s.kwh.add(f.kwh);
                           s.money.add(f.money);
                       }
                       QList<Share> shares;
                       for (const auto& [key, s] : *sums)
                           shares << Share{key == kClosed ? QStringLiteral("已销户")
                                                          : names->value(key, QStringLiteral("类型%1").arg(key)),
                                           {s.count, s.kwh.text(), s.money.text()}};
                       o.*target = shares;
                   }};
        if (start == 0) {
            first << part;
            out.append({what, first});
        } else {
            out.append({what, {part}});
        }
    }
    return out;
}

QList<Query> countQueries(const Period& p)
{
    const QDate from = p.countFrom(), to = p.countTo();
    // Each take reads the single row of a Count(*); with add set it adds to the field instead of
    // replacing it, so the DelUsr opened count must come after the Usr one.
    auto count = [](qint64 Counts::*field, bool add = false) {
        return [field, add](const Rows& r, Overview& o) { o.counts.*field = (add ? o.counts.*field : 0) + r.integer(0, 0); };
    };
    return {
        {QStringLiteral("Select Count(*) From Usr"), count(&Counts::customers)},
        {QStringLiteral("Select Count(*) From Usr Where ") + between(QStringLiteral("Dat"), from, to), count(&Counts::opened)},
        // Accounts opened and closed again within the days count as opened too.
        {QStringLiteral("Select Count(*) From DelUsr Where ") + between(QStringLiteral("B_Date"), from, to),
         count(&Counts::opened, true)},
        {QStringLiteral("Select Count(*) From DelUsr Where ") + between(QStringLiteral("E_Date"), from, to), count(&Counts::closed)},
        {QStringLiteral("Select Count(*) From AddCard Where ") + between(QStringLiteral("Dat"), from, to), count(&Counts::reissues)},
        {QStringLiteral("Select Count(*) From UsrBuy Where ") + between(QStringLiteral("Dat_Buy"), from, to)
             + QStringLiteral(" And Memo Like '换表%'"),
         count(&Counts::meterChanges)},
        {QStringLiteral("Select Count(*) From WasteNum Where ") + between(QStringLiteral("Dat"), from, to), count(&Counts::refunds)},
        {QStringLiteral("Select Count(*) From CardOp"), count(&Counts::openIntents)},
    };
}

// The steps, each a few statements.
QList<std::pair<QString, QList<Query>>> plan(const Period& p, const Viewer& viewer)
{
    QList<std::pair<QString, QList<Query>>> out;
    const QList<QDate> days = p.barDays();

    // The day bars and the total come from one grouped statement over the bar days.
    out.append({QStringLiteral("days"),
                {{byDay(days.first(), days.last()), [p, days](const Rows& r, Overview& o) {
                      const QHash<QDate, Figure> got = daysOf(r);
                      o.period = p;
                      o.days.clear();
                      DecimalSum kwh, money;
                      o.total = {};
                      for (const QDate& d : days) {
                          const Figure f = got.value(d);
                          o.days.append(Bar{d, d, f, {}, false});
                          // The total counts only the chosen days: for a day period that is the
                          // day itself, although 30 bars are shown.
                          if (d >= p.from && d <= p.to) {
                              o.total.count += f.count;
                              kwh.add(f.kwh);
                              money.add(f.money);
                          }
                      }
                      o.total.kwh = kwh.text();
                      o.total.money = money.text();
                  }}}});

    // The same days a year earlier, as far as they have a day then.
    QDate earliest, latest;
    for (const QDate& d : days)
        if (const QDate e = yearEarlier(d); e.isValid()) {
            earliest = earliest.isValid() ? std::min(earliest, e) : e;
            latest = latest.isValid() ? std::max(latest, e) : e;
        }
    if (earliest.isValid())
        out.append({QStringLiteral("year earlier"),
                    {{byDay(earliest, latest), [](const Rows& r, Overview& o) {
                          const QHash<QDate, Figure> got = daysOf(r);
                          // This step writes into the bars the days step created, so it must run
                          // after it; yearEarlierData tells the chart whether to draw the earlier
                          // line at all.
                          o.yearEarlierData = !got.isEmpty();
                          for (Bar& b : o.days) {
                              const QDate e = yearEarlier(b.from);
                              b.hasYearEarlier = e.isValid();
                              b.yearEarlier = got.value(e);
                          }
                      }}}});

    // A month a step: a month of a large office is read in a few tens of
    // milliseconds, a year at once would hold the window for a second.
    const QList<QDate> months = p.barMonths();
    for (int i = 0; i < months.size(); ++i) {
        const QDate first = months[i], last = first.addMonths(1).addDays(-1);
        out.append({QStringLiteral("month ") + first.toString(QStringLiteral("yyyy-MM")),
                    {{QStringLiteral("Select %1 From UsrBuy Where %2")
                          .arg(kFigures.arg(QString()), between(QStringLiteral("Dat_Buy"), first, last)),
                      [i, first, last, n = int(months.size())](const Rows& r, Overview& o) {
                          // Without Group By the aggregate returns one row even for a month with
                          // no purchases, so row 0 is always there; the first month step to run
                          // sizes the list so that each step can fill its own index.
                          if (o.months.size() != n)
                              o.months = QList<Bar>(n);
                          o.months[i] = Bar{first, last, figureOf(r, 0), {}, false};
                      }}}});
    }

    out += shareSteps(p, QStringLiteral("shares of price types"), QStringLiteral("Price_id"),
                      QStringLiteral("Select Price_id,Price_type From PriceType"),
                      [](const Rows& r, int i) { return r.text(i, 1); }, &Overview::byPrice);
    out += shareSteps(p, QStringLiteral("shares of meter types"), QStringLiteral("Mtr_id"),
                      QStringLiteral("Select Type_id,Mtr_Type,Mtr_spec From MtrType"),
                      [](const Rows& r, int i) {
                          // A meter type with a spec is named type|spec; the pie chart shows only
                          // the part before the bar when that part is unique.
                          return r.text(i, 2).isEmpty() ? r.text(i, 1) : r.text(i, 1) + QLatin1Char('|') + r.text(i, 2);
                      },
                      &Overview::byMeter);

    // The operators' figures are always of the period's last day and its calendar month, whatever
    // the period kind.
    const QDate monthFirst(p.to.year(), p.to.month(), 1);
    const QString filter = operatorFilter(viewer);
    auto operatorsOf = [filter](const QDate& from, const QDate& to) {
        return QStringLiteral("Select Optr,%1 From UsrBuy Where %2%3 Group By Optr")
            .arg(kFigures.arg(QString()), between(QStringLiteral("Dat_Buy"), from, to), filter);
    };
    auto take = [](Figure OperatorLine::*field) {
        return [field](const Rows& r, Overview& o) {
            for (int i = 0; i < r.count(); ++i) {
                const QString account = r.text(i, QStringLiteral("Optr"));
                auto it = std::find_if(o.operators.begin(), o.operators.end(),
                                       [&](const OperatorLine& l) { return l.account == account; });
                // New accounts are inserted at their lower_bound, so the lines stay sorted by
                // account; a later day row finds the line its month row made.
                if (it == o.operators.end())
                    it = o.operators.insert(std::lower_bound(o.operators.begin(), o.operators.end(), account,
                                                             [](const OperatorLine& l, const QString& a) { return l.account < a; }),
                                            OperatorLine{account, {}, {}});
                (*it).*field = figureOf(r, i);
            }
        };
    };
    out.append({QStringLiteral("operators"),
                {{operatorsOf(monthFirst, monthFirst.addMonths(1).addDays(-1)),
                  [take](const Rows& r, Overview& o) {
                      // The month statement runs first and starts the list afresh; the day
                      // statement, whose day lies in that month, updates those lines.
                      o.operators.clear();
                      take(&OperatorLine::month)(r, o);
                  }},
                 {operatorsOf(p.to, p.to), take(&OperatorLine::day)}}});
    // An operator with no purchase yet still sees his line.
    if (viewer.loginClass != kAdministratorClass)
        out.last().second.append({QString(), [account = viewer.account](const Rows&, Overview& o) {
                                       // This empty statement runs with no rows after both
                                       // operator statements, so it adds the viewer's line only
                                       // when neither of them produced one.
                                       if (o.operators.isEmpty())
                                           o.operators.append(OperatorLine{account, {}, {}});
                                   }});

    out.append({QStringLiteral("counts"), countQueries(p)});
    return out;
}

} // namespace

QList<Step> steps(const Period& period, const Viewer& viewer)
{
    QList<Step> out;
    for (const auto& [what, queries] : plan(period, viewer))
        out.append({what, [queries = queries](Database& db, Overview& o) {
                        queries::registerExactSum(db, "exact_sum", true);
                        for (const Query& q : queries)
                            q.take(q.sql.isEmpty() ? Rows() : db.select(q.sql), o);
                    }});
    return out;
}

Overview compute(Database& db, const Period& period, const Viewer& viewer)
{
    Overview o;
    // The period is set before any step runs, so even an overview with no rows carries it; the
    // days step sets it again.
    o.period = period;
    for (const Step& s : steps(period, viewer))
        s.run(db, o);
    return o;
}

QStringList statements(const Period& period, const Viewer& viewer)
{
    QStringList out;
    for (const auto& [what, queries] : plan(period, viewer))
        for (const Query& q : queries)
            if (!q.sql.isEmpty())
                out << q.sql;
    return out;
}

} // namespace ombx::overview
