/*
 * Runs a private pcscd for the tests, with the memory-card emulator as the card in one of its
 * virtual readers. start() checks for the programs and the driver, picks a pair of free ports and
 * writes a reader file into the temporary folder. It then runs pcscd under unshare with /run bound
 * to that folder, and waits for the socket and then for both readers to be listed; only then does
 * running() turn true. insert() and pull() replace the emulator process and wait until pcscd sees
 * the slot change, and the destructor pulls the card before it stops pcscd.
 */
#include "pcscstack.h"

#include "pcscreader.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace ombx {
namespace {

// Checked by start() before anything is launched, and written as LIBPATH into the reader file.
const char* const kDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
// Allocated on the first shared() call; stopShared() destroys the stack it holds but leaves the
// holder itself allocated.
std::unique_ptr<PcscStack>* g_shared = nullptr;

// A port P with P + 1 free as well: the driver makes two readers on them.
int freePortPair()
{
    // Both servers close at the end of each pass, so the pair is only known to be free at that
    // moment; a pass fails when P + 1 is taken, and after 20 such passes there is no pair.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer first, second;
        // Port 0 lets the system choose; if even that fails, there is no point in trying again.
        if (!first.listen(QHostAddress::Any, 0))
            return 0;
        const int p = first.serverPort();
        // The check against 65535 keeps P + 1 inside quint16, so P = 65535 is never returned.
        if (p < 65535 && second.listen(QHostAddress::Any, quint16(p + 1)))
            return p;
    }
    return 0;
}

QString findProgram(const QString& name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    // PATH comes first, then the sbin folders, where pcscd and unshare may live without being on
    // PATH.
    return onPath.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"}) : onPath;
}

// pcscd and the card end with the test program, even when it crashes, so
// that nothing is left running to hold the test runner's output open.
void endWithParent(QProcess& p)
{
    // The modifier runs in the child before exec, so the unshare process gets SIGKILL when the
    // test program dies, and exec keeps that setting.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

} // namespace

PcscStack& PcscStack::shared()
{
    if (!g_shared) {
        // start() is called only here; when it fails, the stack is returned anyway with running()
        // false and skipReason() set.
        g_shared = new std::unique_ptr<PcscStack>(new PcscStack);
        (*g_shared)->start();
    }
    return **g_shared;
}

void PcscStack::stopShared()
{
    if (g_shared)
        g_shared->reset();
}

bool PcscStack::start()
{
    const QString pcscd = findProgram("pcscd"), unshare = findProgram("unshare");
    if (pcscd.isEmpty() || unshare.isEmpty() || !QFileInfo::exists(kDriver)) {
        m_skipReason = "pcscd, unshare or the vpcd reader driver is not installed (scripts/setup installs them)";
        return false;
    }
    // P goes into the file as DEVICENAME and CHANNELID in lower-case hex: for port 35963 that is
    // 0x8c7b.
    m_port = freePortPair();
    const QString run = m_dir.filePath("run"), conf = m_dir.filePath("reader.conf.d");
    if (!m_dir.isValid() || m_port == 0 || !QDir().mkpath(run + "/pcscd") || !QDir().mkpath(conf) ||
        !QDir().mkpath(m_dir.filePath("cards"))) {
        m_skipReason = "no folder or port for a private pcscd";
        return false;
    }
    QFile readers(conf + "/vpcd");
    // Here skipReason() stays empty.
    if (!readers.open(QIODevice::WriteOnly))
        return false;
    readers.write(QString("FRIENDLYNAME \"OMBX Test\"\nDEVICENAME /dev/null:0x%1\nLIBPATH %2\nCHANNELID 0x%1\n")
                      .arg(m_port, 0, 16)
                      .arg(kDriver)
                      .toUtf8());
    readers.close();

    // pcscd keeps its socket in /run/pcscd: inside a mount namespace of its
    // own, /run is this test's folder. Without root the namespace needs a
    // user namespace too.
    QStringList args;
    // Without root, mounting needs a user namespace in which the process is mapped to root.
    if (::geteuid() != 0)
        args << "--user" << "--map-root-user";
    // In the sh script, $0 is the run folder and "$@" is pcscd with its options, so exec leaves
    // pcscd as the process that unshare waits for.
    args << "--mount" << "sh" << "-c" << "mount --bind \"$0\" /run && exec \"$@\""
         << run << pcscd << "--foreground" << "--config" << conf;
    m_pcscd.setProcessChannelMode(QProcess::MergedChannels);
    endWithParent(m_pcscd);
    // The output goes to a file, never into a pipe nobody reads;
    // OMBX_PCSCD_LOG=FILE keeps pcscd's debug output for a failing test.
    QString log = qEnvironmentVariable("OMBX_PCSCD_LOG");
    // --debug is passed only when OMBX_PCSCD_LOG names a file.
    if (log.isEmpty())
        log = m_dir.filePath("pcscd.log");
    else
        args << "--debug";
    m_pcscd.setStandardOutputFile(log);
    m_pcscd.start(unshare, args);
    const QString socket = run + "/pcscd/pcscd.comm";
    const QDeadlineTimer ready(10000);
    // The loop ends at the socket, at 10 s, or when unshare or pcscd has exited;
    // waitForFinished(50) is both the pause and the check for an exit.
    while (!QFileInfo::exists(socket) && !ready.hasExpired() && m_pcscd.state() != QProcess::NotRunning)
        m_pcscd.waitForFinished(50);
    if (!QFileInfo::exists(socket)) {
        QFile output(log);
        output.open(QIODevice::ReadOnly);
        // The first 300 characters of pcscd's output become the skip reason.
        m_skipReason = QString("a private pcscd could not be started here (%1)")
                           .arg(QString::fromLocal8Bit(output.readAll()).trimmed().left(300));
        if (m_pcscd.state() != QProcess::NotRunning) {
            m_pcscd.kill();
            m_pcscd.waitForFinished(5000);
        }
        return false;
    }
    // The client library, here and in the programs the tests start, finds
    // this pcscd through the variable.
    qputenv("PCSCLITE_CSOCK_NAME", socket.toLocal8Bit());

    // Without a reader name, the probe is only used to list the readers.
    PcscCardReader probe;
    const QDeadlineTimer listed(10000);
    for (;;) {
        const auto all = probe.readers();
        // Both readers of the port pair must be listed before the stack counts as running.
        if (all && all->size() == 2)
            break;
        if (listed.hasExpired()) {
            m_skipReason = "the private pcscd offers no virtual readers: " + probe.lastError();
            return false;
        }
        QThread::msleep(50);
    }
    m_running = true;
    return true;
}

const char* codeAnswerName(PcscStack::CodeAnswer answer)
{
    // Any answer other than Status gives "counter"; the name is also the emulator's --code-answer
    // value.
    return answer == PcscStack::CodeAnswer::Status ? "status" : "counter";
}

// The same name always gives the same file, so a card keeps its content from one insert to the
// next.
QString PcscStack::cardFile(const QString& name) const { return m_dir.filePath("cards/" + name + ".mem"); }

// Polls every 30 ms; a missing reader or a reader error never matches, so those cases last until
// the timeout.
bool PcscStack::waitForCard(bool present, int timeoutMs)
{
    PcscCardReader reader(readerName());
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const auto p = reader.presence();
        if (p == (present ? CardLibrary::Presence::Card : CardLibrary::Presence::NoCard))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(30);
    }
}

bool PcscStack::insert(const QString& name, const QStringList& extra)
{
    // The previous emulator is stopped first, and pcscd must see the reader empty before the new
    // card goes in.
    if (!m_running || !pull())
        return false;
    m_card = std::make_unique<QProcess>();
    m_card->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(*m_card);
    // m_codeAnswer is read here, so a later setCodeAnswer() affects only the next insert.
    m_card->start(QStringLiteral(OMBX_MEMCARD_EMULATOR),
                  QStringList{"--port", QString::number(m_port), "--card", cardFile(name), "--code-answer",
                              codeAnswerName(m_codeAnswer)} +
                      extra);
    return m_card->waitForStarted(5000) && waitForCard(true, 10000);
}

bool PcscStack::pull()
{
    if (m_card) {
        // The emulator may already have ended on its own, for example after --pull-after-bytes.
        if (m_card->state() != QProcess::NotRunning) {
            m_card->terminate();
            // If terminate() has not ended it within 5 s, it is killed.
            if (!m_card->waitForFinished(5000)) {
                m_card->kill();
                m_card->waitForFinished(5000);
            }
        }
        m_card.reset();
    }
    // Without a running pcscd there is nothing to wait for, so pull() succeeds.
    return !m_running || waitForCard(false, 10000);
}

PcscStack::~PcscStack()
{
    // The card is removed before pcscd stops, so the emulator is not left connected to it.
    pull();
    if (m_pcscd.state() != QProcess::NotRunning) {
        m_pcscd.terminate();
        if (!m_pcscd.waitForFinished(5000)) {
            m_pcscd.kill();
            m_pcscd.waitForFinished(5000);
        }
    }
}

} // namespace ombx
