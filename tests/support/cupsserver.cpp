/*
 * Runs a private cupsd for tests, with every folder it writes under one temporary folder. start()
 * picks a free loopback port, lays out the folders, links the system's filters and backends plus a
 * failing backend, writes both configuration files and launches cupsd. It then polls the port
 * until cupsd listens, points CUPS_SERVER and CUPS_USER at it and builds three queues through
 * run(), which sends each tool to this server with -h. The port, error text and process are shared
 * state, so address(), run() and makeQueue() are meaningful only after start() has chosen the
 * port.
 */
#include "cupsserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ombx {
namespace {

// A local port nobody listens on now.
int freePort()
{
    // Binding to port 0 lets the kernel choose an unused loopback port, and getsockname reads that
    // choice back; if either call fails the result stays 0. The socket is closed before returning
    // so that cupsd can bind the port itself.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// A connect to the loopback port succeeds only once a process accepts connections there, which is
// how start() knows cupsd is ready.
bool listening(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Fails on an open error or a short write; permissions are set only when `mode` is non-empty, so a
// plain call keeps the default file mode.
bool write(const QString& path, const QByteArray& text, QFileDevice::Permissions mode = {})
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return false;
    f.close();
    return mode ? f.setPermissions(mode) : true;
}

// The fixed sbin paths are tried before a PATH search because sbin is often missing from a user's
// PATH; an empty result means cupsd was not found.
QString cupsd()
{
    for (const QString& p : {QStringLiteral("/usr/sbin/cupsd"), QStringLiteral("/sbin/cupsd")})
        if (QFileInfo::exists(p))
            return p;
    return QStandardPaths::findExecutable(QStringLiteral("cupsd"));
}

// The device every job of the broken queue goes to: it fails, as a printer
// that is switched off or out of reach does.
const char* const kFailingBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then exit 0; fi
echo "ERROR: printer does not answer" >&2
exit 1
)";

} // namespace

CupsServer::CupsServer() = default;

// Asks cupsd to stop, kills it if it has not exited within 10 s, then waits up to 5 s more for it
// to end.
CupsServer::~CupsServer()
{
    if (m_cupsd) {
        m_cupsd->terminate();
        if (!m_cupsd->waitForFinished(10000))
            m_cupsd->kill();
        m_cupsd->waitForFinished(5000);
    }
}

// Before start() has run, the port is 0.
QString CupsServer::address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

bool CupsServer::start()
{
    const QString exe = cupsd();
    if (exe.isEmpty()) {
        m_error = QStringLiteral("cupsd is not installed (scripts/setup installs cups)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The folder is opened to group and others for read and execute, owner write only, so that
    // processes running as another user can traverse it.
    const QDir root(m_dir.path());
    // The filters run as lp and must reach the spool under this folder.
    QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    // Each folder named in cups-files.conf must exist before cupsd starts; bin/backend is a real
    // folder, not a link, so that it can also hold the failing backend.
    for (const char* d : {"etc", "etc/ppd", "spool", "spool/tmp", "run", "cache", "log", "bin", "bin/backend"})
        root.mkpath(QString::fromLatin1(d));
    // The system's filters and drivers, and the backends with one that fails.
    const QDir system(QStringLiteral("/usr/lib/cups"));
    // Every system folder except backend is linked whole; backends are linked one file at a time
    // beside ombxfail.
    for (const QString& d : system.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (d != QLatin1String("backend"))
            QFile::link(system.filePath(d), root.filePath(QStringLiteral("bin/") + d));
    const QDir backends(system.filePath(QStringLiteral("backend")));
    for (const QString& b : backends.entryList(QDir::Files | QDir::System))
        QFile::link(backends.filePath(b), root.filePath(QStringLiteral("bin/backend/") + b));
    // The failing backend must be executable by everyone, because cupsd runs it under another
    // user.
    write(root.filePath(QStringLiteral("bin/backend/ombxfail")), kFailingBackend,
          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);

    m_port = freePort();
    // Authentication is off and every location and operation is allowed, so the tools need no
    // credentials. PreserveJobFiles keeps the spooled documents that spooledDocument() returns,
    // and JobRetryLimit 0 stops cupsd from retrying a job.
    const QByteArray conf = QStringLiteral(
        "LogLevel info\n"
        "Listen 127.0.0.1:%1\n"
        "Browsing No\n"
        "BrowseLocalProtocols none\n"
        "WebInterface No\n"
        "DefaultAuthType None\n"
        "PreserveJobFiles Yes\n"
        "PreserveJobHistory Yes\n"
        "JobRetryLimit 0\n"
        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                                .arg(m_port)
                                .toUtf8();
    // Every path cupsd writes to is placed under the temporary folder; FileDevice Yes permits
    // file: device URIs.
    const QByteArray files = QStringLiteral(
        "ServerRoot %1/etc\n"
        "RequestRoot %1/spool\n"
        "TempDir %1/spool/tmp\n"
        "StateDir %1/run\n"
        "CacheDir %1/cache\n"
        "ServerBin %1/bin\n"
        "ErrorLog %1/log/error_log\n"
        "AccessLog %1/log/access_log\n"
        "PageLog %1/log/page_log\n"
        "Printcap %1/run/printcap\n"
        "FileDevice Yes\n"
        "SystemGroup root\n")
                                 .arg(root.path())
                                 .toUtf8();
    if (!write(root.filePath(QStringLiteral("etc/cupsd.conf")), conf) ||
        !write(root.filePath(QStringLiteral("etc/cups-files.conf")), files)) {
        m_error = QStringLiteral("cannot write the server's configuration");
        return false;
    }

    m_cupsd = std::make_unique<QProcess>();
    // cupsd's stderr is forwarded to the test's stderr, so its messages are visible when a test
    // fails.
    m_cupsd->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -f keeps cupsd in the foreground, so QProcess can track and stop it; -c and -s name the two
    // configuration files.
    m_cupsd->start(exe, {QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("etc/cupsd.conf")),
                         QStringLiteral("-s"), root.filePath(QStringLiteral("etc/cups-files.conf"))});
    if (!m_cupsd->waitForStarted(10000)) {
        m_error = QStringLiteral("cupsd did not start");
        return false;
    }
    // Ready when it listens (it reads its configuration first).
    for (int i = 0; i < 300 && !listening(m_port); ++i) {
        if (m_cupsd->state() == QProcess::NotRunning) {
            m_error = QStringLiteral("cupsd stopped: ") + logText();
            return false;
        }
        QThread::msleep(50);
    }
    if (!listening(m_port)) {
        m_error = QStringLiteral("cupsd does not listen: ") + logText();
        return false;
    }
    // Set in this process's environment, so later CUPS calls in the program and in the tools that
    // run() launches reach this server.
    qputenv("CUPS_SERVER", address().toUtf8());
    // Jobs of a user the system does not know: cups-pdf keeps its own copy
    // in its anonymous folder rather than in a home folder.
    qputenv("CUPS_USER", "ombx-test");
    // Stops at the first queue that fails; makeQueue or run has already set the error.
    if (!makeQueue(QStringLiteral("pdf"), QStringLiteral("cups-pdf:/")) ||
        !makeQueue(QStringLiteral("paused"), QStringLiteral("cups-pdf:/")) ||
        !makeQueue(QStringLiteral("broken"), QStringLiteral("ombxfail:/")))
        return false;
    // The paused queue is disabled with the reason "maintenance", and pdf becomes the default
    // destination.
    return run(QStringLiteral("cupsdisable"), {QStringLiteral("-r"), QStringLiteral("maintenance"), QStringLiteral("paused")}) &&
           run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("pdf")});
}

bool CupsServer::makeQueue(const QString& name, const QString& device)
{
    // Each queue, the broken one included, uses this cups-pdf PPD, so without cups-pdf installed
    // no queue can be made.
    const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd");
    if (!QFileInfo::exists(ppd)) {
        m_error = QStringLiteral("cups-pdf is not installed (scripts/setup installs printer-driver-cups-pdf)");
        return false;
    }
    // -E enables the queue and makes it accept jobs; -v sets its device URI.
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"), device,
                                           QStringLiteral("-P"), ppd});
}

bool CupsServer::run(const QString& tool, const QStringList& args, QString* output)
{
    // The administration tools live in sbin, which a user's PATH may lack.
    QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        exe = QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    QProcess p;
    // -h comes before the caller's arguments, so each tool talks to this server whatever
    // CUPS_SERVER holds.
    p.start(exe.isEmpty() ? tool : exe, QStringList{QStringLiteral("-h"), address()} + args);
    // A timeout of 30 s, a crash and a nonzero exit code all count as failure; the message keeps
    // the tool's stderr and QProcess's error string.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2 failed: %3 %4")
                      .arg(tool, args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAllStandardError()),
                           p.errorString());
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

QString CupsServer::spooledDocument(int job) const
{
    // The job number is zero-padded to five digits and -001 names its first document; job 42 gives
    // spool/d00042-001.
    return QDir(m_dir.path()).filePath(QStringLiteral("spool/d%1-001").arg(job, 5, 10, QLatin1Char('0')));
}

QString CupsServer::logText() const
{
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("log/error_log")));
    // Returns an empty text while cupsd has not yet created its error log.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace ombx
