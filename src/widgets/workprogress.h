#pragma once
#include <QMutex>
#include <QProgressDialog>

#include <functional>

class QProgressBar;
class QPushButton;

namespace ombx {

// The window of a long piece of work (a backup, a restore) that runs on a
// worker thread: modal over the whole program, so that no other command can
// start meanwhile, while it keeps painting and the program's timers keep
// running. It shows a caption, what the work is doing and the percent done,
// and optionally offers 取消, which asks the work to stop at its next report
// (the window stays until the work has stopped; Esc and the window's close
// button ask the same). The work alone decides what it can still stop.
class WorkProgress : public QProgressDialog {
    Q_OBJECT
public:
    WorkProgress(const QString& caption, bool cancellable, QWidget* parent = nullptr);

    // Called by the work from its thread: what it does now and how far it
    // has come. Returns false once the operator has asked to cancel.
    bool report(const QString& detail, qint64 done, qint64 total);
    bool cancelRequested() const;

    // Runs `work` on a worker thread and returns when it has ended, showing
    // this window meanwhile. An exception of the work is thrown here.
    void run(const std::function<void()>& work);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void requestCancel();
    void showState();

    QString m_caption;
    QProgressBar* m_bar;
    QPushButton* m_cancel = nullptr;
    mutable QMutex m_mutex;
    QString m_detail;
    qint64 m_done = 0;
    qint64 m_total = 0;
    bool m_cancelRequested = false;
};

} // namespace ombx
