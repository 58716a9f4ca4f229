/*
 * Runs the data check, which compares the row journal with the sales, user, charge, account and
 * settings tables. The dialog's start button calls check(). It runs journal::verify on a worker
 * thread under a progress window and fills a five-column table with each mismatch found.
 * checkJournalAtStart checks the current day against the remembered journal head at start-up,
 * moves that head forward and returns a warning only for an administrator.
 */
#include "verifywindow.h"

#include "appcontext.h"
#include "database.h"
#include "errors.h"
#include "prompter.h"
#include "rowjournal.h"
#include "workprogress.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ombx {

TFmVerify::TFmVerify(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TFmVerify"));
    setWindowTitle(QStringLiteral("数据核查"));
    resize(900, 500);
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(QStringLiteral("核对核查日志与销售、用户、收费、账户和设置各表。"), this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("findings"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("不符"), QStringLiteral("表"), QStringLiteral("行"),
                                        QStringLiteral("日志中"), QStringLiteral("表中现在")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    auto* buttons = new QHBoxLayout;
    auto* start = new QPushButton(QStringLiteral("开始核查"), this);
    auto* close = new QPushButton(QStringLiteral("退出"), this);
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(start, &QPushButton::clicked, this, [this] { check(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFmVerify::summary() const { return m_summary->text(); }

bool TFmVerify::check()
{
    // Old findings are cleared first, so a failed or stopped check leaves an empty table rather
    // than stale rows.
    m_table->setRowCount(0);
    journal::Report report;
    try {
        WorkProgress progress(QStringLiteral("正在核查数据…"), true, this);
        const DatabaseSettings settings = m_ctx.db->settings();
        const QString dir = m_ctx.db->dir();
        // The settings and folder are taken from the shared connection here, on the calling
        // thread; only copies of them reach the worker.
        progress.run([&] {
            // The check reads on a connection of its own, on the worker thread.
            Database own(settings, dir);
            report = journal::verify(own, {}, [&progress](const QString& what, qint64 done, qint64 total) {
                // The value progress.report returns goes back to verify, which is how a stop
                // reaches the check. An empty step name stays empty rather than becoming a bare
                // prefix.
                return progress.report(what.isEmpty() ? QString() : QStringLiteral("核查 ") + what, done, total);
            });
        });
    } catch (const DatabaseError& e) {
        m_summary->setText(QStringLiteral("不能核查：%1").arg(e.text()));
        m_ctx.prompter->error(m_summary->text());
        return false;
    }
    if (report.stopped) {
        m_summary->setText(QStringLiteral("核查已取消。"));
        return false;
    }
    for (const auto& f : report.findings) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        const QStringList cells{f.kind, f.table, f.key, f.journal, f.now};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The tooltip repeats the cell, so a long journal or table value stays readable after
            // the columns are sized.
            item->setToolTip(cells[c]);
            m_table->setItem(row, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    // With 120 entries, 118 rows and two findings, the first line reads 日志 120 条，表中 118 行：发现 2
    // 处不符。 and the journal head follows on the second line.
    m_summary->setText(QStringLiteral("日志 %1 条，表中 %2 行：%3。\n日志头 %4")
                           .arg(report.entries)
                           .arg(report.rows)
                           .arg(report.findings.isEmpty() ? QStringLiteral("没有发现不符")
                                                          : QStringLiteral("发现 %1 处不符").arg(report.findings.size()))
                           .arg(report.head.text()));
    return true;
}

QString checkJournalAtStart(AppContext& ctx)
{
    QString warning;
    try {
        // An office without a journal has nothing to check and gets no warning.
        if (!journal::present(*ctx.db))
            return {};
        const journal::Report r =
            journal::checkDay(*ctx.db, QDate::currentDate(), journal::rememberedHead(ctx.programDir));
        // The remembered head moves forward when the day checks clean, or when an administrator is
        // the one shown the findings. For any other class it stays where it was, and the next
        // start checks from it again.
        if (r.findings.isEmpty() || ctx.loginClass == kAdministratorClass)
            journal::rememberHead(ctx.programDir, r.head);
        if (r.findings.isEmpty())
            return {};
        QStringList lines;
        // At most ten findings are listed. More than ten add a total line: 25 findings give ten
        // lines and then ……共 25 处.
        for (const auto& f : r.findings.mid(0, 10))
            lines << QStringLiteral("%1：%2 %3").arg(f.kind, f.table, f.key);
        if (r.findings.size() > 10)
            lines << QStringLiteral("……共 %1 处").arg(r.findings.size());
        warning = QStringLiteral("核查日志与数据不符，数据可能被程序以外的工具改动过：\n%1\n请用“其他”菜单的“数据核查”查看详情。")
                      .arg(lines.join(QLatin1Char('\n')));
    } catch (const DatabaseError& e) {
        warning = QStringLiteral("核查日志不能读出：%1\n请用“其他”菜单的“数据核查”查看详情。").arg(e.text());
    }
    // Any other class gets an empty text, even when the check failed or found mismatches, so
    // nothing is shown to them.
    return ctx.loginClass == kAdministratorClass ? warning : QString();
}

} // namespace ombx
