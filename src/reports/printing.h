#pragma once
#include "report.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace ombx {

// How the program prints. Windows get one through the AppContext; the
// program shows its paged print preview and prints through CUPS, tests
// record the report instead. preview and print return false when the report
// could not be prepared or the printer failed; failure() then says why, in
// Chinese, and the window shows its message
// ("当前默认打印机不能打印或者没有装打印机！") with that reason under it.
class Printing {
public:
    virtual ~Printing() = default;
    // True when the system has at least one printer installed.
    virtual bool hasPrinter() const = 0;
    // Shows the report in the print preview. Its "打印" prints on the
    // report's printer (a receipt on the receipt printer without asking);
    // its "存为PDF" keeps the report in the PDF folder (savedPdf()).
    virtual bool preview(const Report& report) = 0;
    // Prints the report on the printer the office chose for its kind.
    virtual bool print(const Report& report) = 0;
    virtual bool toPdf(const Report& report, const QString& path) = 0;
    // Why the last preview or print failed; empty when it did not.
    virtual QString failure() const { return {}; }
    // The PDF file the last preview kept; empty when none.
    virtual QString savedPdf() const { return {}; }
};

// The system's printers: our paged preview, jobs sent to CUPS and followed
// until printed. The office's printers and papers are read from OMBX256.ini
// in `officeFolder` at every print; its PDF files go to PDF/ there.
class QtPrinting : public Printing {
public:
    // The preview opens over parent (the active window when none).
    explicit QtPrinting(const QString& officeFolder = {}, QWidget* parent = nullptr)
        : m_folder(officeFolder), m_parent(parent)
    {
    }
    bool hasPrinter() const override;
    bool preview(const Report& report) override;
    bool print(const Report& report) override;
    bool toPdf(const Report& report, const QString& path) override;
    QString failure() const override { return m_failure; }
    QString savedPdf() const override { return m_savedPdf; }

    // Prints on the named queue and follows the job until it is printed,
    // fails or has been followed for patienceMs (then it is left to the queue).
    bool printOn(const QString& queue, const Report& report);
    int patienceMs = 30000;
    // The job number of the last print; 0 when none was made.
    int lastJob() const { return m_lastJob; }

private:
    QWidget* window() const;
    bool printFromPreview(const Report& report, QWidget* preview);
    QString keepPdf(const Report& report);

    QString m_folder;
    QPointer<QWidget> m_parent;
    QString m_failure;
    QString m_savedPdf;
    int m_lastJob = 0;
};

// Keeps the last report it was given, for tests: its title, header, rows and
// sums. Nothing reaches a printer; toPdf writes the file as the program would.
class RecordingPrinting : public Printing {
public:
    bool hasPrinter() const override { return printerInstalled; }
    bool preview(const Report& report) override;
    bool print(const Report& report) override;
    bool toPdf(const Report& report, const QString& path) override;
    QString failure() const override { return failing ? failureReason : QString(); }

    bool printerInstalled = true;
    bool failing = false;                // preview and print report a printer failure
    QString failureReason = QStringLiteral("打印机“test”已停用（暂停）。");
    std::optional<Report> last;
    int previews = 0;
    int prints = 0;
    QString lastPdf;
};

// Where the program keeps PDF files of what it could not print: PDF/ in the
// office's folder, named after the document and the moment
// ("收款凭据-1001-3-20240501-093000.pdf").
QString pdfFolder(const QString& officeFolder);
QString pdfFileFor(const QString& officeFolder, const Report& report);

} // namespace ombx
