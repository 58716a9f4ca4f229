#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ombx {

// A private pcscd for the tests of one test program: its own socket folder
// (/run is bound to a folder of the test inside a mount namespace, as pcscd
// keeps its socket under /run whatever its options), its own reader file
// with the virtual reader driver on a free port, and the memory-card
// emulator as the card. Every wait has a timeout. Where pcscd cannot run
// (no pcscd, no driver, no namespaces in a container), start() fails and
// skipReason() says why, so the tests skip instead of failing.
class PcscStack {
public:
    // How the emulated reader answers a presented code: with the card's error
    // counter (90 07 taken), or after the PC/SC storage-card convention
    // (90 00 taken, 63 Cx refused).
    enum class CodeAnswer { Counter, Status };

    // The one stack of this test program, started on first use; the client
    // library reads the socket's name once per process.
    static PcscStack& shared();
    static void stopShared();

    bool running() const { return m_running; }
    QString skipReason() const { return m_skipReason; }

    // The reader the emulator's card goes into, and its neighbour that stays empty.
    static QString readerName() { return QStringLiteral("OMBX Test 00 00"); }
    static QString emptyReaderName() { return QStringLiteral("OMBX Test 00 01"); }

    // A card file in the stack's folder (see ombx-memcard-emulator); a name
    // not used before is a card fresh from its maker.
    QString cardFile(const QString& name) const;
    // Puts the card into the reader and waits until pcscd sees it. `extra`
    // goes to the emulator (--code, --pull-after-bytes).
    bool insert(const QString& name, const QStringList& extra = {});
    // The answer of the cards inserted from now on (Counter at first).
    void setCodeAnswer(CodeAnswer answer) { m_codeAnswer = answer; }
    // Takes the card out (if the emulator has not pulled it itself) and waits
    // until pcscd sees the reader empty.
    bool pull();

    ~PcscStack();

private:
    PcscStack() = default;
    bool start();
    bool waitForCard(bool present, int timeoutMs);

    QTemporaryDir m_dir;
    QProcess m_pcscd;
    std::unique_ptr<QProcess> m_card;
    int m_port = 0;
    CodeAnswer m_codeAnswer = CodeAnswer::Counter;
    bool m_running = false;
    QString m_skipReason;
};

// "counter" or "status", for test names.
const char* codeAnswerName(PcscStack::CodeAnswer answer);

} // namespace ombx
