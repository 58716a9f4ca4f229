/*
 * A modal progress window that runs a function on a separate thread and keeps the interface
 * responsive meanwhile. The work reports through report, which stores text and counts under a
 * mutex and tells the work whether to go on. A 100 ms timer on the GUI thread copies that state
 * into the label and bar through showState. Cancelling only sets a flag that the work must read,
 * and run returns, or rethrows the work's exception, once the thread has finished.
 */
#include "workprogress.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMutexLocker>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

namespace ombx {
namespace {
// How often the window takes over what the work reported.
constexpr int kRefreshMs = 100;
// The bar counts in thousandths: byte counts do not fit its int range.
constexpr int kSteps = 1000;
} // namespace

WorkProgress::WorkProgress(const QString& caption, bool cancellable, QWidget* parent)
    : QProgressDialog(parent), m_caption(caption), m_bar(new QProgressBar(this))
{
    setObjectName(QStringLiteral("WorkProgress"));
    setWindowTitle(QStringLiteral("请稍候"));
    setWindowModality(Qt::ApplicationModal);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    m_bar->setRange(0, kSteps);
    m_bar->setValue(0);
    m_bar->setFormat(QStringLiteral("%p%"));
    setBar(m_bar);
    if (cancellable) {
        m_cancel = new QPushButton(QStringLiteral("取消"), this);
        m_cancel->setObjectName(QStringLiteral("CancelButton"));
        setCancelButton(m_cancel);
    } else {
        setCancelButton(nullptr);
    }
    // Qt's own answer to 取消 hides the window at once; this one waits for
    // the work to stop.
    disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    connect(this, &QProgressDialog::canceled, this, &WorkProgress::requestCancel);
    setLabelText(m_caption);
    setMinimumWidth(360);
}

bool WorkProgress::report(const QString& detail, qint64 done, qint64 total)
{
    QMutexLocker lock(&m_mutex);
    m_detail = detail;
    m_done = done;
    m_total = total;
    return !m_cancelRequested;
}

bool WorkProgress::cancelRequested() const
{
    QMutexLocker lock(&m_mutex);
    return m_cancelRequested;
}

void WorkProgress::requestCancel()
{
    // Without a cancel button the window cannot be cancelled, so closing it or pressing Escape
    // does nothing.
    if (!m_cancel)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_cancelRequested = true;
    }
    m_cancel->setEnabled(false);
    showState();
}

void WorkProgress::closeEvent(QCloseEvent* event)
{
    event->ignore();
    requestCancel();
}

void WorkProgress::reject() { requestCancel(); }

void WorkProgress::showState()
{
    QString detail;
    // The bar shows done * 1000 / total, clamped to 0..1000. For example, 512 MiB done of 1024 MiB
    // gives 500, shown as 50%, and a total of 0 leaves the bar empty.
    qint64 done = 0, total = 0;
    bool cancelling = false;
    {
        QMutexLocker lock(&m_mutex);
        detail = m_detail;
        done = m_done;
        total = m_total;
        cancelling = m_cancelRequested;
    }
    QString text = m_caption;
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    if (cancelling)
        text += QStringLiteral("\n正在取消…");
    if (labelText() != text)
        setLabelText(text);
    // Set on the bar itself: the dialog's setValue() would process events
    // again inside this handler.
    m_bar->setValue(total > 0 ? int(std::clamp<qint64>(done * kSteps / total, 0, kSteps)) : 0);
}

void WorkProgress::run(const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            // The exception is kept and rethrown on the caller's thread after the loop ends.
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer refresh;
    connect(&refresh, &QTimer::timeout, this, &WorkProgress::showState);
    refresh.start(kRefreshMs);
    show();
    worker->start();
    // The local loop processes events, timer ticks and the cancel button while the worker runs,
    // and it ends on QThread::finished.
    loop.exec();
    worker->wait();
    refresh.stop();
    // A last refresh shows the final report before the window hides.
    showState();
    hide();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace ombx
