// ombx-bench-reports [ROWS [PDF]]
// ombx-bench-reports --db DIR [YEAR MONTH [PDF]]
//
// Builds a list report of ROWS purchase rows (default 10,000) as the day and
// month reports do, or, with --db, the month report (购电月报表) of a real
// month (default 2024 05) from a database such as the store benchmark's.
// Then opens the print preview, timing its first page and paging through it,
// and renders the report to a PDF (default a temporary file), printing the
// times, the pages, and the process's memory: the rows are held once, and
// neither the preview nor the PDF adds more than a page's worth, however
// long the report. With --db the rows are the query's, held once in the
// compact table that the result and the report share.
#include "database.h"
#include "descriptions.h"
#include "previewdialog.h"
#include "query.h"
#include "renderer.h"
#include "report.h"
#include "upgrade.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace ombx;

namespace {

// Resident and peak resident memory of this process, in MiB.
double statusMiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

Report monthReport(int rows)
{
    Report r;
    r.titleLines << QStringLiteral("2024年05月售电信息");
    r.addHeader(QStringLiteral("操作员："), QStringLiteral("admin"));
    r.addHeader(QStringLiteral("打印日期："), QStringLiteral("2024-06-01"));
    r.addColumn(QStringLiteral("用户号"), QStringLiteral("Usr_id"));
    r.addColumn(QStringLiteral("用户名"), QStringLiteral("Usr_Name"));
    r.addColumn(QStringLiteral("购电量"), QStringLiteral("Buy_Q"), true);
    r.addColumn(QStringLiteral("金额"), QStringLiteral("PMoney"), true);
    r.addColumn(QStringLiteral("发票"), QStringLiteral("Invoice"));
    r.addColumn(QStringLiteral("地址"), QStringLiteral("Addr"));
    r.addColumn(QStringLiteral("购电日期"), QStringLiteral("Dat_Buy"));
    r.addColumn(QStringLiteral("经办人"), QStringLiteral("Optr"));
    r.addColumn(QStringLiteral("备注"), QStringLiteral("Memo"));
    r.summaryLabel = QStringLiteral("合计：");
    r.rows.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const double kwh = 10 + i % 37 * 5;
        r.rows.append({QString::number(100000 + i % 5000), QStringLiteral("用户%1").arg(i % 5000),
                       QString::number(kwh), QString::number(kwh * 0.535, 'f', 2),
                       QStringLiteral("20240501%1").arg(i, 5, 10, QLatin1Char('0')),
                       i % 17 == 0 ? QStringLiteral("城关镇建设路十二号院三单元五楼五零一室（临街门面）")
                                   : QStringLiteral("城关镇建设路%1号").arg(i % 300),
                       QStringLiteral("2024-05-%1 09:%2:00").arg(1 + i % 30, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                       QStringLiteral("admin"), i % 50 == 0 ? QStringLiteral("换表") : QString()});
    }
    return r;
}

} // namespace

// The month report of the office's database, as the window builds it.
Report realMonth(const QString& dir, const QString& year, const QString& month, int* rows)
{
    using namespace queries;
    Database db(dir);
    upgrade::run(db);
    const QueryDescription d = monthReport();
    Criteria c(d);
    c["month"].year = year;
    c["month"].month = month;
    QElapsedTimer t;
    t.start();
    const Result result = run(db, c);
    *rows = int(result.data.rows.size());
    Report r = makeReport(c, result, {}, {}, QDate::currentDate());
    std::printf("query and report of %s-%s: %d rows in %.2f s\n", qPrintable(year), qPrintable(month), *rows,
                t.elapsed() / 1000.0);
    return r;
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString dbDir;
    if (args.value(0) == QLatin1String("--db")) {
        dbDir = args.value(1);
        args = args.mid(2);
    }
    QTemporaryDir dir;
    const double start = statusMiB("VmRSS:");
    int rows = 0;
    Report report;
    QString pdf;
    if (dbDir.isEmpty()) {
        rows = args.isEmpty() ? 10000 : args[0].toInt();
        pdf = args.value(1);
        report = monthReport(rows);
    } else {
        report = realMonth(dbDir, args.value(0, QStringLiteral("2024")), args.value(1, QStringLiteral("05")), &rows);
        pdf = args.value(2);
    }
    if (pdf.isEmpty())
        pdf = dir.filePath(QStringLiteral("report.pdf"));
    const double built = statusMiB("VmRSS:");

    QElapsedTimer timer;
    timer.start();
    {
        PagedPreviewDialog preview(report);
        preview.show();
        QApplication::processEvents();
        const qint64 firstPage = timer.elapsed();
        const double opened = statusMiB("VmRSS:");
        for (int page = 0; page < preview.pageCount(); page += std::max(1, preview.pageCount() / 200))
            preview.showPage(page);
        preview.showPage(preview.pageCount() - 1);
        std::printf("preview: first page of %d shown in %.2f s; %.1f MiB when open, %.1f MiB after paging through\n",
                    preview.pageCount(), firstPage / 1000.0, opened - built, statusMiB("VmRSS:") - built);
    }
    // The peak from here on is the PDF's own.
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const double beforePdf = statusMiB("VmRSS:");
    timer.restart();
    if (!writePdf(report, pdf)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(pdf));
        return 1;
    }
    const qint64 ms = timer.elapsed();
    const double peak = statusMiB("VmHWM:");

    std::printf("rows %d: %.2f s to PDF (%lld KiB)\n", rows, ms / 1000.0, QFileInfo(pdf).size() / 1024);
    if (dbDir.isEmpty() && args.isEmpty())
        std::printf("(a real month: ombx-bench-reports --db DIR [YEAR MONTH])\n");
    std::printf("memory: %.1f MiB at start, %.1f MiB with the rows (%.0f bytes a row), %.1f MiB peak while writing "
                "the PDF (+%.1f MiB)\n",
                start, built, (built - start) * 1048576.0 / std::max(rows, 1), peak, peak - beforePdf);
    return 0;
}
