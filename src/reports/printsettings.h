#pragma once
#include "report.h"

#include <QMarginsF>
#include <QSizeF>
#include <QString>

namespace ombx {

// One printer of the office: the CUPS queue, the paper it holds and the
// least margins it prints within.
struct PrinterChoice {
    QString queue;                       // empty: the system's default printer
    QString paper;                       // empty: the document's own paper; "A4", "A5" or "WxH" in mm
    QMarginsF margins;                   // least margins, mm

    // The paper as a size in millimetres; invalid for the document's own.
    QSizeF paperSize() const;
    // The report as it goes to this printer: on the printer's paper when one
    // is set, with margins no smaller than the printer's.
    Report fitted(const Report& report) const;
    bool operator==(const PrinterChoice&) const = default;
};

// Where the office prints, from the group [Printing] of OMBX256.ini:
//
//   [Printing]
//   Receipt=QUEUE           receipts after a sale and reprints
//   ReceiptPaper=100x58     (empty: the template's paper)
//   ReceiptMargins=0,0,0,0  left, top, right, bottom, mm
//   Reports=QUEUE           query and sales reports, sheets
//   ReportsPaper=
//   ReportsMargins=0,0,0,0
//   ReceiptToPdf=false      没有打印机时收据直接存为PDF
//
// Read afresh for every print, so a change takes effect at once.
struct PrintSettings {
    PrinterChoice receipt;
    PrinterChoice reports;
    bool receiptToPdf = false;

    const PrinterChoice& choice(Report::Destination d) const
    {
        return d == Report::Destination::Receipt ? receipt : reports;
    }

    static PrintSettings load(const QString& folder);
    // Writes the group and keeps every other group of the file; false when
    // the file could not be written.
    bool save(const QString& folder) const;
};

// Paper names as the settings write them: "A4", "A5", "100x58".
QSizeF paperFromText(const QString& text);
QString paperText(const QSizeF& millimetres);

} // namespace ombx
