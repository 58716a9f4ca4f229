#include "printing.h"

#include "previewdialog.h"
#include "renderer.h"

#include <QApplication>
#include <QPrinter>
#include <QPrinterInfo>

namespace ombx {

bool QtPrinting::hasPrinter() const { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

bool QtPrinting::preview(const Report& report)
{
    // Our own preview: it paints a page when it is shown, where Qt's paints
    // every page of a month's report before it shows the first.
    PagedPreviewDialog dialog(report, m_parent ? m_parent.data() : QApplication::activeWindow());
    dialog.exec();
    return !dialog.printFailed();
}

bool QtPrinting::print(const Report& report)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!printer.isValid() || !applyPageLayout(report, printer))
        return false;
    return renderReport(report, printer) > 0;
}

bool QtPrinting::toPdf(const Report& report, const QString& path) { return writePdf(report, path); }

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
