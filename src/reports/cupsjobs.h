#pragma once
#include "report.h"

#include <QString>
#include <QStringList>

namespace ombx::cups {

// The print queues of the CUPS server the program talks to (the system's,
// or the one CUPS_SERVER names), and its default queue (empty when none).
QStringList queues();
QString defaultQueue();

// Why a queue cannot take a job now, in Chinese: gone, paused (disabled),
// rejecting jobs, or the print service not reachable. Empty when it can.
QString queueProblem(const QString& queue);

// The job options that carry a page to the queue: its paper as `media`
// ("iso_a4_210x297mm", "custom_100x58mm") and `orientation-requested`.
QString mediaName(const PageSetup& page);

struct Submitted {
    int job = 0;                         // 0 when the queue refused it
    QString failure;                     // why, in Chinese
};

// Sends a PDF file to the queue as one job titled `title`, with the page's
// paper and orientation.
Submitted submit(const QString& queue, const QString& pdfPath, const QString& title, const PageSetup& page);

struct JobState {
    enum Outcome { Waiting, Done, Failed } outcome = Waiting;
    QString failure;                     // in Chinese, for Failed
    int state = 0;                       // the IPP job-state
};

// Where the job stands: done when completed; failed when it was stopped,
// held (the device could not be reached), aborted or canceled, or when its queue stopped or went away meanwhile.
JobState follow(const QString& queue, int job);

// Takes a job off its queue, so that one reported as failed does not come
// out later beside its reprint.
void cancel(const QString& queue, int job);

} // namespace ombx::cups
