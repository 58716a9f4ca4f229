#pragma once
#include "renderer.h"
#include "report.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;

namespace ombx {

// What the preview's buttons do. Without `print` "打印" is disabled (no
// printer); without `savePdf` there is no "存为PDF".
struct PreviewActions {
    // Prints the report; false when it failed. The preview closes after it.
    std::function<bool(QWidget* preview)> print;
    // Keeps the report as a PDF file; the file's path, empty on failure.
    std::function<QString()> savePdf;
};

// The print preview of the program: the report's pages one at a time, each
// painted when it is shown (never all of them first), so that a month's
// report of a thousand pages opens at once and the memory does not grow with
// its length. "打印" prints through the actions and closes the preview;
// "存为PDF" keeps a PDF file and names it under the page.
class PagedPreviewDialog : public QDialog {
    Q_OBJECT
public:
    PagedPreviewDialog(const Report& report, QWidget* parent = nullptr, PreviewActions actions = {});
    ~PagedPreviewDialog() override;

    int pageCount() const;
    int currentPage() const { return m_page; }   // 0 for the first
    void showPage(int index);
    // The page shown, as painted for the screen (for tests and screenshots).
    const QImage& pageImage() const { return m_image; }
    // Whether a print started from the preview failed.
    bool printFailed() const { return m_printFailed; }

    // The PDF file "存为PDF" wrote; empty when none.
    const QString& savedPdf() const { return m_savedPdf; }

    void onPrint();
    void onSavePdf();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintCurrent();
    void zoomBy(double factor);

    const Report& m_report;
    std::unique_ptr<PagedReport> m_pages;
    QScrollArea* m_scroll;
    QLabel* m_view;
    QLabel* m_pageLabel;
    QToolButton *m_first, *m_previous, *m_next, *m_last;
    QImage m_image;
    int m_page = 0;
    double m_zoom = 0;       // 0: the page's width fits the window
    bool m_printFailed = false;
    PreviewActions m_actions;
    QLabel* m_saved;
    QString m_savedPdf;
};

} // namespace ombx
