/*
 * Turns a filled Overview into Qt Charts objects and hover texts: day and month bar charts, pie
 * charts of shares, and one-line details for a bar. dayChart and monthChart collect labels and
 * values from the bars and pass them to barChart, which builds the bar series, chooses the
 * category axis by bar count and adds the dashed year-earlier line; shareChart builds its pie
 * through the same newChart. Figures are kept as exact text and are converted to double only here,
 * for drawing, while the detail texts show the stored text unchanged.
 */
#include "overviewcharts.h"

#include "dates.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QPen>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <algorithm>
#include <functional>
#include <optional>

namespace ombx::overview {

QString measureCaption(Measure m) { return m == Measure::Money ? QStringLiteral("金额（元）") : QStringLiteral("电量（kWh）"); }

QString figureText(const Figure& f, Measure m) { return m == Measure::Money ? f.money : f.kwh; }

// The figure's exact text read as a double for plotting; a text that is not a number reads as 0.
double figureValue(const Figure& f, Measure m) { return figureText(f, m).toDouble(); }

QColor palette::slice(int i)
{
    static const QColor colours[] = {QColor(0x00, 0x72, 0xB2), QColor(0xE6, 0x9F, 0x00), QColor(0x00, 0x9E, 0x73),
                                     QColor(0xCC, 0x79, 0xA7), QColor(0x56, 0xB4, 0xE9), QColor(0xD5, 0x5E, 0x00),
                                     QColor(0xF0, 0xE4, 0x42), QColor(0x99, 0x99, 0x99)};
    // The index wraps around the eight colours, so the ninth slice repeats the first.
    return colours[i % int(std::size(colours))];
}

namespace {

// The font a step larger or smaller; a font given in pixels (a printed
// chart is laid out in pixels, then scaled onto the paper) stays in pixels.
QFont sized(const QFont& font, double deltaPoints, bool bold = false)
{
    QFont f = font;
    // Points are turned into pixels at 4/3 per point, so a 12 pixel font one point larger becomes
    // 13 pixels; either way no size drops below 6.
    if (font.pixelSize() > 0)
        f.setPixelSize(std::max(6, qRound(font.pixelSize() + deltaPoints * 4 / 3)));
    else
        f.setPointSizeF(std::max(6.0, font.pointSizeF() + deltaPoints));
    f.setBold(bold);
    return f;
}

QChart* newChart(const QString& title, const QFont& font)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(sized(font, 1, true));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 2, 4, 2));
    chart->setBackgroundRoundness(0);
    chart->legend()->setFont(font);
    chart->legend()->setAlignment(Qt::AlignBottom);
    return chart;
}

// Bars of figures over categories, with an optional line of other figures.
QChart* barChart(const QString& title, const QStringList& categories, const QList<double>& values,
                 const QList<std::optional<double>>& line, const QString& barName, const QString& lineName,
                 const QFont& font, const std::function<bool(int)>& labelled = {})
{
    QChart* chart = newChart(title, font);
    auto* set = new QBarSet(barName);
    set->setColor(palette::kBars);
    set->setBorderColor(palette::kBars.darker(130));
    set->setSelectedColor(palette::kSelected);
    for (double v : values)
        *set << v;
    auto* bars = new QBarSeries;
    bars->append(set);
    bars->setBarWidth(0.7);
    chart->addSeries(bars);

    QAbstractAxis* x = nullptr;
    // Up to 16 bars each get their own name; 30 day bars would crowd the axis, so they take the
    // spaced axis below.
    if (categories.size() <= 16) {
        auto* axis = new QBarCategoryAxis;
        axis->append(categories);
        x = axis;
    } else {
        // Too many bars for every name to show whole: the first and about
        // every fifth are named, at their bars.
        auto* axis = new QCategoryAxis;
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // The range is widened by half a bar at each end so that labels placed on the values 0 to
        // n−1 sit under the bar centres.
        axis->setRange(-0.5, categories.size() - 0.5);
        axis->setStartValue(-0.5);
        int last = -10;
        for (int i = 0; i < categories.size(); ++i)
            if (i == 0 || (labelled(i) && i - last >= 3)) {
                axis->append(categories[i], i);
                last = i;
            }
        axis->setGridLineVisible(false);
        x = axis;
    }
    x->setLabelsFont(sized(font, -1));
    auto* y = new QValueAxis;
    y->setLabelsFont(sized(font, -1));
    y->setMin(0);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    // top starts as the highest bar and below is raised to the highest line point, so the axis
    // fits both.
    double top = values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());

    if (!lineName.isEmpty()) {
        auto* earlier = new QLineSeries;
        earlier->setName(lineName);
        QPen pen(palette::kYearEarlier, 2, Qt::DashLine);
        earlier->setPen(pen);
        earlier->setPointsVisible(true);
        earlier->setMarkerSize(5);
        for (int i = 0; i < line.size(); ++i)
            if (line[i]) {
                earlier->append(i, *line[i]);
                top = std::max(top, *line[i]);
            }
        chart->addSeries(earlier);
        earlier->attachAxis(x);
        earlier->attachAxis(y);
    }
    // An office without sales gets an axis of 0 to 10, not of ticks that
    // all read 0 or 1; small figures get their decimals.
    y->setMax(top > 0 ? top * 1.08 : 10);
    y->applyNiceNumbers();
    // Decimals follow the top: 250 gives whole numbers, 5 one decimal, 0.4 two, and no sales gives
    // whole numbers on the 0 to 10 axis.
    y->setLabelFormat(top >= 10 || top <= 0 ? QStringLiteral("%.0f") : top >= 1 ? QStringLiteral("%.1f") : QStringLiteral("%.2f"));
    // The legend is needed only to tell the bars from the line.
    chart->legend()->setVisible(!lineName.isEmpty());
    return chart;
}

QString span(const QDate& from, const QDate& to, const char* format)
{
    return from.toString(QLatin1String(format)) + QStringLiteral("至") + to.toString(QLatin1String(format));
}

QString detail(const QString& when, const Figure& f)
{
    return QStringLiteral("%1：%2笔，电量%3kWh，金额%4元").arg(when).arg(f.count).arg(f.kwh, f.money);
}

} // namespace

QChart* dayChart(const Overview& o, Measure m, const QFont& font)
{
    QStringList categories;
    QList<double> values;
    QList<std::optional<double>> earlier;
    for (const Bar& b : o.days) {
        categories << b.from.toString(QStringLiteral("M-d"));
        values << figureValue(b.now, m);
        // Bars with no valid year-earlier day get no point on the line.
        earlier << (b.hasYearEarlier ? std::optional<double>(figureValue(b.yearEarlier, m)) : std::nullopt);
    }
    const QString title = o.days.isEmpty() ? QStringLiteral("每日售电")
                                           : QStringLiteral("每日售电%1 %2").arg(measureCaption(m),
                                                                                span(o.days.first().from, o.days.last().from, "yyyy-MM-dd"));
    const QList<Bar>& days = o.days;
    return barChart(title, categories, values, earlier, QStringLiteral("本期"),
                    o.yearEarlierData ? QStringLiteral("上年同期") : QString(), font,
                    [&days](int i) { return days[i].from.day() % 5 == 0 || days[i].from.day() == 1; });
}

QChart* monthChart(const Overview& o, Measure m, const QFont& font)
{
    QStringList categories;
    QList<double> values;
    for (const Bar& b : o.months) {
        // Only the month number is shown; the title's span gives the years.
        categories << QString::number(b.from.month());
        values << figureValue(b.now, m);
    }
    const QString title = o.months.isEmpty() ? QStringLiteral("每月售电")
                                             : QStringLiteral("每月售电%1 %2").arg(measureCaption(m),
                                                                                  span(o.months.first().from, o.months.last().from, "yyyy-MM"));
    return barChart(title, categories, values, {}, QStringLiteral("本期"), QString(), font);
}

QChart* shareChart(const QList<Share>& shares, const QString& title, Measure m, const QFont& font)
{
    QChart* chart = newChart(title, font);
    auto* pie = new QPieSeries;
    pie->setPieSize(0.55);
    double total = 0;
    for (const Share& s : shares)
        total += std::max(0.0, figureValue(s.figure, m));
    // A slice is named by the part of its name before "|" (the meter type
    // without its Mtr_spec), unless another slice has that part too.
    QStringList shortNames;
    for (const Share& s : shares)
        shortNames << s.name.section(QLatin1Char('|'), 0, 0);
    int i = 0;
    for (const Share& s : shares) {
        const double v = std::max(0.0, figureValue(s.figure, m));
        // For shares A|1, A|2 and B|1 the first two keep their full names and the third shows as
        // B.
        const QString name = shortNames.count(shortNames[i]) > 1 ? s.name : shortNames[i];
        // With a zero total every label reads 0.0% instead of dividing by zero.
        const QString label = QStringLiteral("%1 %2%").arg(name).arg(total > 0 ? v * 100 / total : 0, 0, 'f', 1);
        QPieSlice* slice = pie->append(label, v);
        slice->setColor(palette::slice(i));
        slice->setBorderColor(Qt::white);
        slice->setLabelVisible(true);
        slice->setLabelFont(sized(font, -1));
        slice->setLabelArmLengthFactor(0.12);
        ++i;
    }
    chart->addSeries(pie);
    chart->legend()->setVisible(false);
    if (shares.isEmpty() || total <= 0)
        chart->setTitle(title + QStringLiteral("（无售电）"));
    return chart;
}

QString dayDetail(const Overview& o, int index)
{
    if (index < 0 || index >= o.days.size())
        return {};
    const Bar& b = o.days[index];
    QString text = detail(dateText(b.from), b.now);
    // The year-earlier part is added only when such data exists at all and this day has a
    // counterpart, matching what the chart draws.
    if (o.yearEarlierData && b.hasYearEarlier)
        text += QStringLiteral("；上年同期%1笔，电量%2kWh，金额%3元").arg(b.yearEarlier.count).arg(b.yearEarlier.kwh, b.yearEarlier.money);
    return text;
}

QString monthDetail(const Overview& o, int index)
{
    if (index < 0 || index >= o.months.size())
        return {};
    const Bar& b = o.months[index];
    return detail(b.from.toString(QStringLiteral("yyyy年MM月")), b.now);
}

} // namespace ombx::overview
