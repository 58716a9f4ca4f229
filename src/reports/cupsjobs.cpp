/*
 * Talks to the CUPS server over IPP to list queues, to check whether a queue can take a job, to
 * send a PDF as one job and later to poll that job's state. Small helpers read attributes from an
 * IPP response that an owning pointer frees. printerProblem and serviceProblem turn printer state
 * and cupsLastError into Chinese messages. submit first asks queueProblem, then creates the job,
 * streams the file and finishes the document. follow maps the job's IPP state to Waiting, Done or
 * Failed. The error helpers read cupsLastError, so they must run right after the request whose
 * outcome they describe.
 */
#include "cupsjobs.h"

#include <QFile>

#include <cups/cups.h>

#include <memory>

namespace ombx::cups {
namespace {

// Lets the owning pointer free a response with ippDelete on every return path, including the early
// ones.
struct IppDeleter {
    void operator()(ipp_t* p) const { ippDelete(p); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// A null C string, such as an attribute with no value, becomes an empty QString.
QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Collects every value of a multi-valued attribute such as printer-state-reasons; the list is
// empty when the response lacks that attribute.
QStringList keywords(ipp_t* response, const char* name)
{
    QStringList out;
    // IPP_TAG_ZERO matches the attribute whatever its value tag.
    if (ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO))
        for (int i = 0; i < ippGetCount(a); ++i)
            out << text(ippGetString(a, i, nullptr));
    return out;
}

// Reads the first value of an integer or enum attribute, or returns `otherwise` when it is absent.
int integer(ipp_t* response, const char* name, int otherwise)
{
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    return a ? ippGetInteger(a, 0) : otherwise;
}

bool boolean(ipp_t* response, const char* name, bool otherwise)
{
    // Only an attribute tagged boolean counts; any other tag falls back to `otherwise`.
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_BOOLEAN);
    return a ? ippGetBoolean(a, 0) != 0 : otherwise;
}

QString stringAttribute(ipp_t* response, const char* name)
{
    ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    // First value of a text attribute; empty when it is absent.
    return a ? text(ippGetString(a, 0, nullptr)) : QString();
}

// The reasons a printer or job gives, in Chinese, the first that is known.
QString reasonText(const QStringList& reasons)
{
    // The outer loop walks the reasons in the order given, and for each reason the first table key
    // it starts with wins. The prefix match also catches suffixed keywords such as
    // "media-jam-error" or "toner-empty-warning".
    static const std::pair<const char*, const char*> known[] = {
        {"media-empty", "缺纸"},
        {"media-needed", "缺纸"},
        {"media-jam", "卡纸"},
        {"door-open", "机盖打开"},
        {"cover-open", "机盖打开"},
        {"toner-empty", "墨粉用完"},
        {"marker-supply-empty", "墨水或墨粉用完"},
        {"offline", "打印机脱机"},
        {"connecting-to-device", "连接不上打印机"},
        {"timed-out", "打印机没有响应"},
        {"job-canceled-by-user", "作业已被取消"},
        {"job-canceled-by-operator", "作业已被管理员取消"},
        {"aborted-by-system", "打印系统中止了作业"},
        {"printer-stopped", "打印机已暂停"},
        {"paused", "打印机已暂停"},
        {"document-format-error", "打印机不能处理这份文件"},
    };
    for (const QString& r : reasons)
        for (const auto& [key, chinese] : known)
            if (r.startsWith(QLatin1String(key)))
                return QString::fromUtf8(chinese);
    // No known reason: callers then leave the reason part out of their message.
    return {};
}

// The connection failed, or the server answered with an error: in Chinese.
QString serviceProblem()
{
    // cupsLastError holds the status of the most recent request on this thread, so this must
    // follow the failed call directly.
    const ipp_status_t status = cupsLastError();
    // Not-found is left to the caller, which words it for a missing printer or a missing job.
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return {};
    // These two statuses mean the server was not reached. Every other error is worded as a
    // refusal, with CUPS's own error text in parentheses.
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
        return QStringLiteral("打印服务（CUPS）没有运行或连接不上（%1）。").arg(text(cupsLastErrorString()));
    return QStringLiteral("打印服务拒绝了请求（%1）。").arg(text(cupsLastErrorString()));
}

// Asks the local server for four state attributes of one queue. HTTP_URI_CODING_ALL escapes queue
// names that hold spaces or non-ASCII characters. cupsDoRequest consumes the request and returns
// null when no response arrives.
Ipp printerAttributes(const QString& queue)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.toUtf8().constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-state-reasons", "printer-state-message",
                                         "printer-is-accepting-jobs"};
    // The count 4 must match the number of entries in `wanted`.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    return Ipp(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
}

// Why the printer of a queue does not print: gone, stopped, or refusing.
QString printerProblem(const QString& queue, bool forNewJob)
{
    Ipp response = printerAttributes(queue);
    // Checked before the null test so that a vanished queue gets its own message rather than a
    // service error.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        return QStringLiteral("打印机“%1”不存在（已被删除或改名）。").arg(queue);
    // Statuses above IPP_STATUS_OK_CONFLICTING are errors; the successful range ends there.
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING)
        return serviceProblem();
    const QString reason = reasonText(keywords(response.get(), "printer-state-reasons"));
    const QString message = stringAttribute(response.get(), "printer-state-message");
    const QString detail = message.isEmpty() ? QString() : QStringLiteral("（%1）").arg(message);
    // A missing printer-state counts as idle, not stopped. The reason "打印机已暂停" is dropped here
    // because the message already says the printer is paused.
    if (integer(response.get(), "printer-state", IPP_PSTATE_IDLE) == IPP_PSTATE_STOPPED)
        return QStringLiteral("打印机“%1”已停用（暂停）%2%3。")
            .arg(queue, reason.isEmpty() || reason == QStringLiteral("打印机已暂停") ? QString() : QStringLiteral("：") + reason,
                 detail);
    // Refusing new jobs matters only before submitting. follow passes false, so a job already
    // queued is not failed merely because the queue now rejects new ones. A missing attribute
    // counts as accepting.
    if (forNewJob && !boolean(response.get(), "printer-is-accepting-jobs", true))
        return QStringLiteral("打印机“%1”不接受新的打印作业。").arg(queue);
    return {};
}

} // namespace

// Entries that carry an instance name are skipped, so each queue is listed once. The destination
// array is freed after the names are copied.
QStringList queues()
{
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList out;
    for (int i = 0; i < n; ++i)
        if (!dests[i].instance)
            out << text(dests[i].name);
    cupsFreeDests(n, dests);
    return out;
}

QString defaultQueue()
{
    // A null name asks for the default destination; null comes back when there is none, and only a
    // returned destination is freed.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    const QString name = dest ? text(dest->name) : QString();
    if (dest)
        cupsFreeDests(1, dest);
    return name;
}

QString queueProblem(const QString& queue)
{
    // An empty queue name means no printer was there to choose.
    if (queue.isEmpty())
        return QStringLiteral("没有装打印机。");
    return printerProblem(queue, true);
}

// Builds the IPP media keyword; for example, a custom size of 100 by 58 gives "custom_100x58mm".
QString mediaName(const PageSetup& page)
{
    switch (page.paper) {
    case Paper::A4: return QStringLiteral("iso_a4_210x297mm");
    case Paper::A5: return QStringLiteral("iso_a5_148x210mm");
    case Paper::Custom: break;
    }
    return QStringLiteral("custom_%1x%2mm").arg(page.customSize.width()).arg(page.customSize.height());
}

// Steps run in order: check the queue, open the file, create the job, then stream the document.
// The file is opened before the job is created, so an unreadable file leaves no empty job on the
// queue.
Submitted submit(const QString& queue, const QString& pdfPath, const QString& title, const PageSetup& page)
{
    Submitted out;
    if (const QString problem = queueProblem(queue); !problem.isEmpty()) {
        out.failure = problem;
        return out;
    }
    QFile file(pdfPath);
    if (!file.open(QIODevice::ReadOnly)) {
        out.failure = QStringLiteral("打印文件不能读取。");
        return out;
    }
    cups_option_t* options = nullptr;
    // cupsAddOption grows the array and returns the new count. The array is freed right after
    // cupsCreateJob has sent it.
    int count = cupsAddOption("media", mediaName(page).toUtf8().constData(), 0, &options);
    // IPP orientation-requested values: 3 is portrait and 4 is landscape.
    count = cupsAddOption("orientation-requested", page.orientation == QPageLayout::Landscape ? "4" : "3", count,
                          &options);
    // The UTF-8 copies live in named variables, so their constData pointers stay valid across
    // every call below.
    const QByteArray name = queue.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), count, options);
    cupsFreeOptions(count, options);
    // Job id 0 means creation failed. A specific printer reason is preferred; otherwise the
    // service error is reported.
    if (job == 0) {
        out.failure = printerProblem(queue, true);
        if (out.failure.isEmpty())
            out.failure = serviceProblem();
        return out;
    }
    // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the server is
    // ready for data.
    bool sent = cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(), CUPS_FORMAT_PDF, 1) ==
                HTTP_STATUS_CONTINUE;
    while (sent && !file.atEnd()) {
        // The file goes in 64 KiB chunks, and the loop stops at the first write not answered with
        // continue.
        const QByteArray chunk = file.read(64 * 1024);
        sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(), size_t(chunk.size())) == HTTP_STATUS_CONTINUE;
    }
    // Called even after a failed write, so the open request is completed before the cancel below.
    const ipp_status_t finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData());
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
        // The half-sent job is cancelled so it cannot print later.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        out.failure = QStringLiteral("打印作业没有送到打印机“%1”（%2）。").arg(queue, text(cupsLastErrorString()));
        return out;
    }
    // Only success sets a job id; `failure` stays empty.
    out.job = job;
    return out;
}

// Polls one job through its job URI, and names the current CUPS user as the requesting user.
JobState follow(const QString& queue, int job)
{
    JobState out;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
    // The count 3 must match the number of entries in `wanted`.
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
    Ipp response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    // When the poll fails, a printer problem explains it first. Otherwise the job is reported as
    // gone from the queue, or the service error is given.
    if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        out.outcome = JobState::Failed;
        out.failure = printerProblem(queue, false);
        if (out.failure.isEmpty())
            out.failure = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? QStringLiteral("打印作业已不在打印队列里。")
                                                                        : serviceProblem();
        return out;
    }
    // A missing job-state counts as pending, so the job stays Waiting.
    out.state = integer(response.get(), "job-state", IPP_JSTATE_PENDING);
    const QString reason = reasonText(keywords(response.get(), "job-state-reasons"));
    const QString message = stringAttribute(response.get(), "job-printer-state-message");
    const QString detail = message.isEmpty() ? QString() : QStringLiteral("（%1）").arg(message);
    // Completed, stopped, held, canceled and aborted decide the outcome here. Pending and
    // processing fall through and remain Waiting unless the printer check below finds a problem.
    switch (out.state) {
    case IPP_JSTATE_COMPLETED: out.outcome = JobState::Done; return out;
    case IPP_JSTATE_STOPPED:
        out.outcome = JobState::Failed;
        out.failure = QStringLiteral("打印作业已停止%1%2。").arg(reason.isEmpty() ? QString() : QStringLiteral("：") + reason, detail);
        return out;
    case IPP_JSTATE_HELD:
        // Held by the server because it could not be sent to the device
        // (the program never asks for a job to be held).
        out.outcome = JobState::Failed;
        out.failure = QStringLiteral("打印作业没有送到打印机，已被挂起%1%2。")
                          .arg(reason.isEmpty() ? QString() : QStringLiteral("：") + reason, detail);
        return out;
    case IPP_JSTATE_CANCELED:
        out.outcome = JobState::Failed;
        out.failure = QStringLiteral("打印作业已被取消。");
        return out;
    case IPP_JSTATE_ABORTED:
        out.outcome = JobState::Failed;
        out.failure = QStringLiteral("打印作业出错，已中止%1%2。").arg(reason.isEmpty() ? QString() : QStringLiteral("：") + reason, detail);
        return out;
    default: break;
    }
    // Waiting or printing: the queue may have stopped under it or gone.
    if (const QString problem = printerProblem(queue, false); !problem.isEmpty()) {
        out.outcome = JobState::Failed;
        out.failure = problem;
    }
    return out;
}

// The result is ignored. The final 0 asks for a cancel, not a purge.
void cancel(const QString& queue, int job)
{
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), job, 0);
}

} // namespace ombx::cups
