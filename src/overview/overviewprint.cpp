/*
 * Turns a filled Overview into a one-page landscape drawing report and into spreadsheet rows.
 * makeReport fills in the report's page and headers and stores a drawing lambda with its own copy
 * of the overview. The lambda lays the page out top to bottom: a title, a period-and-total line,
 * the day and month charts side by side, the two share charts beside the counts table, and then
 * the operators table. Each band takes a fixed fraction of the height still left. Charts are built
 * anew on every drawing and given to a short-lived scene. exportTable writes the same figures as
 * titled blocks with blank rows between them.
 */
#include "overviewprint.h"

#include "dates.h"
#include "renderer.h"
#include "reportfont.h"

#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QPainter>
#include <QPaintDevice>

namespace ombx::overview {

QStringList countCaptions()
{
    // This order must match countValues, because the window, the printed table and the export pair
    // captions with values by index.
    return {QStringLiteral("用户总数"), QStringLiteral("开户"),     QStringLiteral("销户"),
            QStringLiteral("补卡"),     QStringLiteral("换表"),     QStringLiteral("退补电量"),
            QStringLiteral("未完成的写卡操作")};
}

QList<qint64> countValues(const Counts& c)
{
    return {c.customers, c.opened, c.closed, c.reissues, c.meterChanges, c.refunds, c.openIntents};
}

QString countsSpan(const Period& p) { return dateText(p.countFrom()) + QStringLiteral("至") + dateText(p.countTo()); }

namespace {

// Draws a chart into a rectangle of the page. The chart is laid out at
// screen size in pixels (its fonts are given in pixels) and scaled onto
// the paper, so it looks as it does in the window.
void paintChart(QPainter& p, QChart* chart, const QRectF& target, double pixelsPerMm)
{
    // The scene is local, and a QGraphicsScene deletes its items when it is destroyed, so the
    // chart passed in is gone when this returns.
    QGraphicsScene scene;
    scene.addItem(chart); // the scene deletes it
    // Converts the target from device pixels to millimetres and then to pixels at 96 dpi. For
    // example, a 150 mm wide target at 600 dpi is about 3543 device pixels, 150 mm, and about 567
    // logical pixels, so the chart lays itself out at about that screen width.
    const QSizeF logical = target.size() / pixelsPerMm * (96 / 25.4);
    chart->resize(logical);
    scene.setSceneRect(QRectF(QPointF(0, 0), logical));
    // render scales the whole 96-dpi scene rectangle into the device-pixel target.
    scene.render(&p, target, scene.sceneRect());
}

// A ruled table of texts from the top of a rectangle; numbers right-aligned.
// Rows that do not fit are left out, the last line saying how many.
void paintTable(QPainter& p, const QRectF& box, const QList<QStringList>& rows, const QList<double>& shares, double mm)
{
    const QFont font = reportFont(8);
    const QFont head = reportFont(8, true);
    // Each row is the font's height plus 1.2 mm of padding, all in device pixels.
    const double h = QFontMetricsF(font, p.device()).height() + 1.2 * mm;
    double total = 0;
    for (double s : shares)
        total += s;
    QList<double> widths;
    // Column widths are the box width split in proportion to the shares. For example, {3, 1} over
    // an 80 mm box gives 60 mm and 20 mm.
    for (double s : shares)
        widths << box.width() * s / total;
    // At least one row is drawn, so even a box shorter than a row still shows the header.
    const int fit = std::max(1, int(box.height() / h));
    p.setPen(QPen(Qt::black, 0.15 * mm));
    for (int r = 0; r < rows.size() && r < fit; ++r) {
        QStringList cells = rows[r];
        // The last row that fits is itself replaced, so the count of rows left out includes it.
        // For example, 10 rows with fit 6 print rows 0 to 4, and row 5 says 5 more (rows 5 to 9).
        if (r == fit - 1 && rows.size() > fit)
            cells = {QStringLiteral("另有%1行未印出").arg(rows.size() - fit + 1)};
        p.setFont(r == 0 ? head : font);
        double x = box.left();
        const double y = box.top() + r * h;
        for (int c = 0; c < widths.size(); ++c) {
            const QRectF cell(x, y, widths[c], h);
            p.drawRect(cell);
            // The header row and the first column are left-aligned. The notice row has only one
            // cell, so its text sits left in column 0 and cells.value leaves the other columns
            // empty.
            const bool number = r > 0 && c > 0;
            p.drawText(cell.adjusted(mm, 0, -mm, 0), Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft),
                       cells.value(c));
            x += widths[c];
        }
    }
}

QList<QStringList> operatorRows(const Overview& o)
{
    // The header comes first because paintTable sets row 0 in bold. The kWh and money figures are
    // already strings and are used as they are.
    QList<QStringList> rows = {{QStringLiteral("操作员"), QStringLiteral("当日笔数"), QStringLiteral("当日电量"),
                                QStringLiteral("当日金额"), QStringLiteral("本月笔数"), QStringLiteral("本月电量"),
                                QStringLiteral("本月金额")}};
    for (const OperatorLine& l : o.operators)
        rows << QStringList{l.account,      QString::number(l.day.count),   l.day.kwh, l.day.money,
                            QString::number(l.month.count), l.month.kwh, l.month.money};
    return rows;
}

QFont printChartFont()
{
    // A pixel size, not a point size, so the chart matches the 96-dpi layout that paintChart
    // scales onto paper.
    QFont f(reportFontFamily());
    f.setPixelSize(12);
    return f;
}

} // namespace

Report makeReport(const Overview& o, Measure m, const QDate& today)
{
    Report r;
    r.kind = Report::Kind::Drawing;
    r.name = QStringLiteral("售电概览");
    r.titleLines = {QStringLiteral("售电概览")};
    r.page.paper = Paper::A4;
    r.page.orientation = QPageLayout::Landscape;
    r.pageNumbers = false;
    r.addHeader(QStringLiteral("期间："), o.period.caption());
    r.addHeader(QStringLiteral("打印日期："), dateText(today));
    // The lambda captures the overview by value, so the report can be drawn after the caller's
    // Overview has changed or gone.
    r.drawing = [o, m, today](QPainter& p, const QRectF& area) {
        // Converts every length on the page to device pixels, so mm is the number of device pixels
        // in one millimetre.
        const double mm = p.device()->logicalDpiX() / 25.4;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        double y = area.top();
        p.setFont(reportFont(16, true));
        const double titleH = QFontMetricsF(p.font(), p.device()).height() + mm;
        p.drawText(QRectF(area.left(), y, area.width(), titleH), Qt::AlignCenter, QStringLiteral("售电概览"));
        y += titleH;
        p.setFont(reportFont(10));
        const double lineH = QFontMetricsF(p.font(), p.device()).height() + mm;
        p.drawText(QRectF(area.left(), y, area.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("期间：%1    本期：%2笔，电量%3kWh，金额%4元")
                       .arg(o.period.caption())
                       .arg(o.total.count)
                       .arg(o.total.kwh, o.total.money));
        // Drawn on the same line as the period, with the date right-aligned.
        p.drawText(QRectF(area.left(), y, area.width(), lineH), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("打印日期：") + dateText(today));
        y += lineH + mm;

        const QFont chartFont = printChartFont();
        // Bands share the height left over. For example, with 180 mm left, row1 is 75.6 mm. After
        // the 2 mm gap, row2 is 55% of 102.4, about 56.3 mm, and the operators table gets the last
        // 44.1 mm or so.
        const double row1 = (area.bottom() - y) * 0.42;
        // The day chart gets 60% of the width and the month chart the rest, with a 1 mm gap on
        // each side of the split.
        const double split = area.width() * 0.6;
        paintChart(p, dayChart(o, m, chartFont), QRectF(area.left(), y, split - mm, row1), mm);
        paintChart(p, monthChart(o, m, chartFont), QRectF(area.left() + split + mm, y, area.width() - split - mm, row1), mm);
        y += row1 + 2 * mm;

        const double row2 = (area.bottom() - y) * 0.55;
        const double third = area.width() / 3;
        paintChart(p, shareChart(o.byPrice, QStringLiteral("电价类型占比"), m, chartFont),
                   QRectF(area.left(), y, third - mm, row2), mm);
        paintChart(p, shareChart(o.byMeter, QStringLiteral("表型占比"), m, chartFont),
                   QRectF(area.left() + third, y, third - mm, row2), mm);
        // The header row carries the span in its first cell and leaves its second cell empty.
        QList<QStringList> counts = {{QStringLiteral("计数 ") + countsSpan(o.period), QString()}};
        const QStringList captions = countCaptions();
        const QList<qint64> values = countValues(o.counts);
        for (int i = 0; i < captions.size(); ++i)
            counts << QStringList{captions[i], QString::number(values[i])};
        // Inset 2 mm from the top of its band, with the caption column three times as wide as the
        // value column.
        paintTable(p, QRectF(area.left() + 2 * third + mm, y + 2 * mm, third - mm, row2 - 2 * mm), counts, {3, 1}, mm);
        y += row2 + 2 * mm;

        paintTable(p, QRectF(area.left(), y, area.width(), area.bottom() - y), operatorRows(o), {2, 1, 1.4, 1.6, 1, 1.4, 1.6},
                   mm);
    };
    return r;
}

TRowDatas exportTable(const Overview& o)
{
    TRowDatas t;
    t << TColDatas{QStringLiteral("售电概览"), o.period.caption()};
    t << TColDatas{QStringLiteral("本期笔数"), QString::number(o.total.count), QStringLiteral("电量"), o.total.kwh,
                   QStringLiteral("金额"), o.total.money};
    t << TColDatas{};
    t << TColDatas{QStringLiteral("日期"), QStringLiteral("笔数"), QStringLiteral("电量"), QStringLiteral("金额"),
                   QStringLiteral("上年同期笔数"), QStringLiteral("上年同期电量"), QStringLiteral("上年同期金额")};
    for (const Bar& b : o.days) {
        TColDatas row{dateText(b.from), QString::number(b.now.count), b.now.kwh, b.now.money};
        // Days without a year-earlier figure get only four cells, so their last three columns stay
        // empty.
        if (b.hasYearEarlier)
            row << QString::number(b.yearEarlier.count) << b.yearEarlier.kwh << b.yearEarlier.money;
        t << row;
    }
    t << TColDatas{};
    t << TColDatas{QStringLiteral("月份"), QStringLiteral("笔数"), QStringLiteral("电量"), QStringLiteral("金额")};
    for (const Bar& b : o.months)
        t << TColDatas{b.from.toString(QStringLiteral("yyyy-MM")), QString::number(b.now.count), b.now.kwh, b.now.money};
    // Pointers to the two share lists let one loop write both blocks without copying the lists.
    for (const auto& [title, shares] : {std::pair{QStringLiteral("电价类型"), &o.byPrice}, std::pair{QStringLiteral("表型"), &o.byMeter}}) {
        t << TColDatas{};
        t << TColDatas{title, QStringLiteral("笔数"), QStringLiteral("电量"), QStringLiteral("金额")};
        for (const Share& s : *shares)
            t << TColDatas{s.name, QString::number(s.figure.count), s.figure.kwh, s.figure.money};
    }
    t << TColDatas{};
    // Reuses the printed operator rows, header included.
    t << operatorRows(o);
    t << TColDatas{};
    t << TColDatas{QStringLiteral("计数"), countsSpan(o.period)};
    const QStringList captions = countCaptions();
    const QList<qint64> values = countValues(o.counts);
    for (int i = 0; i < captions.size(); ++i)
        t << TColDatas{captions[i], QString::number(values[i])};
    return t;
}

} // namespace ombx::overview
