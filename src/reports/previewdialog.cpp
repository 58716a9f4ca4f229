/*
 * Shows a report one page at a time. The constructor lays out all pages once through PagedReport,
 * builds the toolbar and page area, and opens on page 0. showPage clamps the index, sets the page
 * label and the enabled state of the turning buttons, and calls paintCurrent, which renders only
 * that page to an image. m_zoom of 0 means "fit to width", and a resize of the viewport then
 * repaints. Printing and saving as PDF run only through the callbacks in PreviewActions; an absent
 * callback hides or disables its button.
 */
#include "previewdialog.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace ombx {
namespace {

QToolButton* toolButton(QWidget* parent, const QString& text, QStyle::StandardPixmap icon, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(text);
    b->setAccessibleName(text);
    b->setObjectName(name);
    // SP_CustomBase serves as "no icon": such buttons show their text alone.
    if (icon != QStyle::SP_CustomBase)
        b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(icon != QStyle::SP_CustomBase ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

PagedPreviewDialog::PagedPreviewDialog(const Report& report, QWidget* parent, PreviewActions actions)
    : QDialog(parent), m_report(report), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("printPreview"));
    setWindowTitle(report.titleLines.isEmpty() ? QStringLiteral("打印预览")
                                               : QStringLiteral("打印预览 - %1").arg(report.titleLines.first()));
    {
        // Laying the pages out reads every row once; a month takes a fraction of a second.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // All page breaks are computed here, before any widget exists; every later paint only asks
        // this object for one page's image.
        m_pages = std::make_unique<PagedReport>(report, 1200);
        QApplication::restoreOverrideCursor();
    }

    auto* print = toolButton(this, QStringLiteral("打印"), QStyle::SP_CustomBase, QStringLiteral("printButton"));
    m_first = toolButton(this, QStringLiteral("首页"), QStyle::SP_MediaSkipBackward, QStringLiteral("firstButton"));
    m_previous = toolButton(this, QStringLiteral("上一页"), QStyle::SP_MediaSeekBackward, QStringLiteral("previousButton"));
    m_next = toolButton(this, QStringLiteral("下一页"), QStyle::SP_MediaSeekForward, QStringLiteral("nextButton"));
    m_last = toolButton(this, QStringLiteral("末页"), QStyle::SP_MediaSkipForward, QStringLiteral("lastButton"));
    auto* zoomOut = toolButton(this, QStringLiteral("缩小"), QStyle::SP_CustomBase, QStringLiteral("zoomOutButton"));
    auto* zoomIn = toolButton(this, QStringLiteral("放大"), QStyle::SP_CustomBase, QStringLiteral("zoomInButton"));
    auto* fit = toolButton(this, QStringLiteral("适合宽度"), QStyle::SP_CustomBase, QStringLiteral("fitButton"));
    auto* close = toolButton(this, QStringLiteral("关闭"), QStyle::SP_DialogCloseButton, QStringLiteral("closeButton"));
    auto* pdf = toolButton(this, QStringLiteral("存为PDF"), QStyle::SP_DialogSaveButton, QStringLiteral("pdfButton"));
    // Without a savePdf callback the button is hidden, and without a print callback it stays
    // visible but disabled, with a tooltip saying why.
    pdf->setVisible(bool(m_actions.savePdf));
    print->setEnabled(bool(m_actions.print));
    if (!m_actions.print)
        print->setToolTip(QStringLiteral("没有装打印机"));
    m_saved = new QLabel(this);
    m_saved->setObjectName(QStringLiteral("savedLabel"));
    m_saved->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_saved->hide();
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));

    auto* bar = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{print, pdf, m_first, m_previous, m_pageLabel, m_next, m_last, zoomOut,
                                                      zoomIn, fit})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(close);

    // Created without a parent; setWidget hands it to the scroll area, which owns it from then on.
    m_view = new QLabel;
    m_view->setObjectName(QStringLiteral("page"));
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setAccessibleName(QStringLiteral("预览页"));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    // The viewport's Resize events let a fitted page follow the window width (see eventFilter).
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->setObjectName(QStringLiteral("pageArea"));
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    // Watching the scroll area itself catches the page-turning keys before it scrolls on them.
    m_scroll->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_saved);

    connect(print, &QToolButton::clicked, this, &PagedPreviewDialog::onPrint);
    connect(pdf, &QToolButton::clicked, this, &PagedPreviewDialog::onSavePdf);
    connect(m_first, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(m_previous, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(zoomIn, &QToolButton::clicked, this, [this] { zoomBy(1.25); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { zoomBy(0.8); });
    connect(fit, &QToolButton::clicked, this, [this] {
        // Zero brings back fit-to-width, so paintCurrent derives the scale from the viewport
        // again.
        m_zoom = 0;
        paintCurrent();
    });
    connect(close, &QToolButton::clicked, this, &QDialog::accept);

    // As large as suits a page, never larger than the screen: on a 1024x768
    // screen it leaves room for a title bar and a task bar.
    QSize size(960, 680);
    // The default size shrinks to the screen's free area less 40x60. For example, an available
    // 1024x728 gives a bound of 984x668, so the dialog becomes 960x668.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    resize(size);
    // Must come after every widget above exists, since showPage touches the labels, buttons and
    // scroll bar.
    showPage(0);
    // The keys read the page: arrows scroll it, Page Up/Down, Home and End turn it.
    m_scroll->setFocus();
}

PagedPreviewDialog::~PagedPreviewDialog() = default;

int PagedPreviewDialog::pageCount() const { return m_pages->pageCount(); }

void PagedPreviewDialog::showPage(int index)
{
    // Index 5 of 3 pages shows page 2, and -1 shows page 0. With no pages the upper bound is
    // max(-1, 0) = 0, so m_page stays 0.
    m_page = std::clamp(index, 0, std::max(pageCount() - 1, 0));
    m_pageLabel->setText(QStringLiteral("第%1页 / 共%2页").arg(m_page + 1).arg(pageCount()));
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < pageCount());
    m_last->setEnabled(m_page + 1 < pageCount());
    paintCurrent();
    // Each turned page opens at its top, not at the previous page's scroll position.
    m_scroll->verticalScrollBar()->setValue(0);
}

void PagedPreviewDialog::paintCurrent()
{
    // Only the page shown is painted and kept.
    const double room = std::max(200, m_scroll->viewport()->width() - 24);
    const double scale = m_zoom > 0 ? m_zoom : room / m_pages->pageSize().width();
    m_image = m_pages->pageImage(m_page, scale);
    m_view->setPixmap(QPixmap::fromImage(m_image));
}

void PagedPreviewDialog::zoomBy(double factor)
{
    // When fitted, the current scale is read back from the shown image, so zooming continues from
    // what is on screen. The result is kept between 0.02 and 0.4.
    const double current = m_zoom > 0 ? m_zoom : m_image.width() / m_pages->pageSize().width();
    m_zoom = std::clamp(current * factor, 0.02, 0.4);
    paintCurrent();
}

bool PagedPreviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Fitted to the width, the page follows the window's size.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_zoom == 0 && m_pages)
        paintCurrent();
    // The page area would scroll on these keys: they turn the page instead.
    if (watched == m_scroll && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only the bare key turns the page; with any modifier the scroll area handles it as usual.
        for (Qt::Key k : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End})
            if (key->key() == k && key->modifiers() == Qt::NoModifier) {
                keyPressEvent(key);
                // Consumed, so the scroll area does not also scroll on the same key.
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void PagedPreviewDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown: showPage(m_page + 1); return;
    case Qt::Key_PageUp: showPage(m_page - 1); return;
    case Qt::Key_Home: showPage(0); return;
    case Qt::Key_End: showPage(pageCount() - 1); return;
    default: QDialog::keyPressEvent(event);
    }
}

void PagedPreviewDialog::onPrint()
{
    if (!m_actions.print)
        return;
    // The dialog closes whether or not printing succeeded; m_printFailed keeps the outcome.
    m_printFailed = !m_actions.print(this);
    accept();
}

void PagedPreviewDialog::onSavePdf()
{
    if (!m_actions.savePdf)
        return;
    // An empty path means the PDF could not be written. The label below the page shows either that
    // error or the saved file's native path.
    m_savedPdf = m_actions.savePdf();
    m_saved->setText(m_savedPdf.isEmpty() ? QStringLiteral("不能存为PDF文件。")
                                          : QStringLiteral("已存为PDF文件：%1").arg(QDir::toNativeSeparators(m_savedPdf)));
    m_saved->show();
}

} // namespace ombx
