/*
 * Implements how the program previews, prints and keeps reports as PDF files. preview opens the
 * paged preview, whose buttons call back into printFromPreview and keepPdf. print goes straight to
 * the office's printer for the report's kind. Both print paths end in printOn, which writes the
 * report as a PDF in a temporary folder, submits it to a CUPS queue and polls the job. m_failure
 * is cleared at the start of each preview and print and holds the reason when one fails.
 * RecordingPrinting only records the report and counts calls; its toPdf still writes a real file.
 */
#include "printing.h"

#include "cupsjobs.h"
#include "previewdialog.h"
#include "printsettings.h"
#include "renderer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace ombx {
namespace {

// Uses the report's name, or its first title line when the name is empty. Each run of path
// separators, colons, wildcards, quotes, angle brackets, pipes or whitespace becomes one
// underscore, so "日报 3/1" gives "日报_3_1". An empty result falls back to "报表", and longer names are
// cut to 80 characters.
QString documentName(const Report& report)
{
    QString name = report.name.isEmpty() ? report.titleLines.value(0) : report.name;
    static const QRegularExpression unsafe(QStringLiteral("[/\\\\:*?\"<>|\\s]+"));
    name.replace(unsafe, QStringLiteral("_"));
    return name.isEmpty() ? QStringLiteral("报表") : name.left(80);
}

} // namespace

QString pdfFolder(const QString& officeFolder) { return QDir(officeFolder).filePath(QStringLiteral("PDF")); }

// The stem is the document name plus the current time to the second. When that file already
// exists, "-2", "-3" and so on are appended until a free name is found. The folder is not created
// here; keepPdf does that.
QString pdfFileFor(const QString& officeFolder, const Report& report)
{
    const QDir dir(pdfFolder(officeFolder));
    const QString stem = documentName(report) + QLatin1Char('-') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString path = dir.filePath(stem + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2.pdf").arg(stem).arg(n));
    return path;
}

bool QtPrinting::hasPrinter() const { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

// m_parent is a QPointer, so it becomes null once the parent widget is destroyed, and the active
// window is used instead.
QWidget* QtPrinting::window() const { return m_parent ? m_parent.data() : QApplication::activeWindow(); }

// The print action is set only when a printer is installed, which leaves "打印" disabled otherwise.
// Both lambdas capture the report by reference, which holds because the dialog runs modally inside
// this call. The result is false only when a print started from the preview failed; closing the
// preview without printing returns true.
bool QtPrinting::preview(const Report& report)
{
    m_failure.clear();
    m_savedPdf.clear();
    PreviewActions actions;
    if (hasPrinter())
        actions.print = [this, &report](QWidget* dialog) { return printFromPreview(report, dialog); };
    actions.savePdf = [this, &report] { return keepPdf(report); };
    // Our own preview: it paints a page when it is shown, where Qt's paints
    // every page of a month's report before it shows the first.
    PagedPreviewDialog dialog(report, window(), std::move(actions));
    dialog.exec();
    m_savedPdf = dialog.savedPdf();
    return !dialog.printFailed();
}

bool QtPrinting::printFromPreview(const Report& report, QWidget* preview)
{
    const PrintSettings settings = PrintSettings::load(m_folder);
    // The receipt path uses the receipt settings and skips the print dialog; an empty receipt
    // queue falls back to the CUPS default queue.
    if (report.destination == Report::Destination::Receipt) {
        // A receipt goes to the counter's receipt printer without a question.
        const QString queue = settings.receipt.queue.isEmpty() ? cups::defaultQueue() : settings.receipt.queue;
        return printOn(queue, settings.receipt.fitted(report));
    }
    // A report: the office's report printer is offered, another may be chosen.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName(report));
    if (!settings.reports.queue.isEmpty())
        printer.setPrinterName(settings.reports.queue);
    applyPageLayout(report, printer);
    QPrintDialog dialog(&printer, preview);
    // Cancelling the print dialog is not counted as a failure.
    if (dialog.exec() != QDialog::Accepted)
        return true;
    // When the dialog was set to write a PDF file, the report is written there directly instead of
    // going through CUPS.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        m_failure = QStringLiteral("文件不能写入：%1").arg(printer.outputFileName());
        return writePdf(report, printer.outputFileName());
    }
    // The office's paper and margins apply only when the reports queue is still the one chosen.
    // Any other printer gets an empty choice, so fitted keeps the report's own paper, and its
    // margins (the maximum with zero) stay as they were.
    const PrinterChoice choice =
        printer.printerName() == settings.reports.queue ? settings.reports : PrinterChoice{printer.printerName(), {}, {}};
    return printOn(printer.printerName(), choice.fitted(report));
}

// Returns an empty string when the PDF folder cannot be created or the file cannot be written, so
// the caller can tell that nothing was kept.
QString QtPrinting::keepPdf(const Report& report)
{
    const QString path = pdfFileFor(m_folder, report);
    if (!QDir().mkpath(pdfFolder(m_folder)) || !writePdf(report, path))
        return {};
    return path;
}

bool QtPrinting::print(const Report& report)
{
    m_failure.clear();
    const PrintSettings settings = PrintSettings::load(m_folder);
    const PrinterChoice& choice = settings.choice(report.destination);
    // An empty configured queue falls back to the CUPS default; printOn rejects the case where
    // that is empty too.
    return printOn(choice.queue.isEmpty() ? cups::defaultQueue() : choice.queue, choice.fitted(report));
}

bool QtPrinting::printOn(const QString& queue, const Report& report)
{
    m_failure.clear();
    // Reset before any early return, so a failed attempt never reports the job number of an
    // earlier print.
    m_lastJob = 0;
    if (queue.isEmpty()) {
        m_failure = QStringLiteral("没有装打印机。");
        return false;
    }
    // The job is the report's PDF, the same file "存为PDF" keeps: its text
    // can be read back, and its paper is the report's own.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.pdf"));
    if (!dir.isValid() || !writePdf(report, path)) {
        m_failure = QStringLiteral("打印文件不能生成。");
        return false;
    }
    const cups::Submitted sent = cups::submit(queue, path, documentName(report), report.page);
    if (sent.job == 0) {
        m_failure = sent.failure;
        return false;
    }
    m_lastJob = sent.job;

    // Followed until printed, failed, or left to the queue.
    QProgressDialog progress(QStringLiteral("正在打印……"), QStringLiteral("不再等待"), 0, 0, window());
    progress.setWindowTitle(QStringLiteral("打印"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QElapsedTimer waited;
    waited.start();
    // Polls roughly every 150 ms: up to 50 ms of event processing plus a 100 ms sleep. A timeout
    // or a click on "不再等待" returns true and leaves the job queued, with lastJob still holding its
    // number.
    for (;;) {
        const cups::JobState state = cups::follow(queue, sent.job);
        if (state.outcome == cups::JobState::Done)
            return true;
        if (state.outcome == cups::JobState::Failed) {
            // The clerk is told to print it again: it must not come out later too.
            cups::cancel(queue, sent.job);
            m_failure = state.failure;
            return false;
        }
        if (waited.elapsed() > patienceMs || progress.wasCanceled())
            return true;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    }
}

bool QtPrinting::toPdf(const Report& report, const QString& path) { return writePdf(report, path); }

// The report is recorded and counted even when failing is set.
bool RecordingPrinting::preview(const Report& report)
{
    last = report;
    ++previews;
    return !failing;
}

bool RecordingPrinting::print(const Report& report)
{
    last = report;
    ++prints;
    return !failing;
}

bool RecordingPrinting::toPdf(const Report& report, const QString& path)
{
    last = report;
    lastPdf = path;
    return writePdf(report, path);
}

} // namespace ombx
