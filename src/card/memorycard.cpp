/*
 * Drives a 256-byte memory card through the transmit function given at construction: it builds the
 * class-FF pseudo-APDUs, sends them, and turns each answer into data, a count of tries, or an
 * error text. Every public call goes through command(), which rejects a missing answer or one
 * shorter than two bytes, and then checks the status bytes itself. Each failure leaves its reason
 * in m_error for lastError(). present() merges the two ways readers answer a presented code into
 * one result, and reads the error counter when the answer carries no count.
 */
#include "memorycard.h"

namespace ombx {
namespace {

// The bytes are FF, ins, p1 and p2, then Lc and the data only when there is data, then Le only
// when le is 0 or more. For example, reading 4 bytes at 0x20 gives FF B0 00 20 04. Lc and Le are
// one byte each, which is why read() and update() limit lengths to 255.
QByteArray apdu(quint8 ins, quint8 p1, quint8 p2, const QByteArray& data = {}, int le = -1)
{
    QByteArray a;
    a.append(char(0xFF)).append(char(ins)).append(char(p1)).append(char(p2));
    if (!data.isEmpty())
        a.append(char(data.size())).append(data);
    if (le >= 0)
        a.append(char(le));
    return a;
}

// Exactly the three bytes of the code, as present code and change code send them after Lc 03.
QByteArray codeBytes(const MemoryCard::Code& code)
{
    return QByteArray(reinterpret_cast<const char*>(code.data()), 3);
}

// True only for an answer ending in 90 00; a one-byte answer never counts as ok.
bool statusOk(const QByteArray& r) { return r.size() >= 2 && quint8(r[r.size() - 2]) == 0x90 && r.back() == 0; }

} // namespace

// Only the low three bits count. 07 gives 3, 05 gives 2, 00 gives 0, and F8 also gives 0.
int triesFromCounter(quint8 counter)
{
    return ((counter & 1) != 0) + ((counter & 2) != 0) + ((counter & 4) != 0);
}

// Status bytes are left to each caller, because present() has to read refusal statuses rather than
// fail on them.
std::optional<QByteArray> MemoryCard::command(const QByteArray& a, const char* what)
{
    auto r = m_transmit(a);
    if (!r) {
        m_error = QStringLiteral("%1: the card did not answer").arg(QLatin1String(what));
        return std::nullopt;
    }
    if (r->size() < 2) {
        m_error = QStringLiteral("%1: answer too short").arg(QLatin1String(what));
        return std::nullopt;
    }
    return r;
}

bool MemoryCard::selectType()
{
    const auto r = command(apdu(0xA4, 0, 0, QByteArray(1, char(0x06))), "select card type");
    if (r && !statusOk(*r))
        m_error = QStringLiteral("the reader does not take this card as a 256-byte memory card (%1)")
                      .arg(QString::fromLatin1(r->right(2).toHex()));
    return r && statusOk(*r);
}

std::optional<QByteArray> MemoryCard::read(int address, int length)
{
    // Checked before anything is sent. For example, address 250 with length 10 ends at 260, beyond
    // 256, and is refused. Since the address stays below 256, it fits the one-byte P2.
    if (address < 0 || length < 1 || length > 255 || address + length > kSize) {
        m_error = QStringLiteral("read outside the card");
        return std::nullopt;
    }
    const auto r = command(apdu(0xB0, 0, quint8(address), {}, length), "read memory");
    if (!r)
        return std::nullopt;
    // A good answer is exactly the asked bytes followed by the two status bytes.
    if (!statusOk(*r) || r->size() != length + 2) {
        m_error = QStringLiteral("read memory refused (%1)").arg(QString::fromLatin1(r->right(2).toHex()));
        return std::nullopt;
    }
    return r->left(length);
}

bool MemoryCard::update(int address, const QByteArray& data)
{
    if (address < 0 || data.isEmpty() || data.size() > 255 || address + data.size() > kSize) {
        m_error = QStringLiteral("update outside the card");
        return false;
    }
    const auto r = command(apdu(0xD0, 0, quint8(address), data), "update memory");
    if (r && !statusOk(*r))
        m_error = QStringLiteral("update memory refused (%1)").arg(QString::fromLatin1(r->right(2).toHex()));
    return r && statusOk(*r);
}

std::optional<int> MemoryCard::triesLeft()
{
    const auto r = command(apdu(0xB1, 0, 0, {}, 4), "read error counter");
    if (!r)
        return std::nullopt;
    // Four counter bytes plus two status bytes; only the first byte holds the counter.
    if (!statusOk(*r) || r->size() != 6) {
        m_error = QStringLiteral("read error counter refused (%1)").arg(QString::fromLatin1(r->right(2).toHex()));
        return std::nullopt;
    }
    return triesFromCounter(quint8(r->at(0)));
}

std::optional<QByteArray> MemoryCard::protectionBits()
{
    const auto r = command(apdu(0xB2, 0, 0, {}, 4), "read protection bits");
    if (!r)
        return std::nullopt;
    if (!statusOk(*r) || r->size() != 6) {
        m_error = QStringLiteral("read protection bits refused (%1)").arg(QString::fromLatin1(r->right(2).toHex()));
        return std::nullopt;
    }
    return r->left(4);
}

MemoryCard::Presented MemoryCard::present(const Code& code, int* left)
{
    const auto r = command(apdu(0x20, 0, 0, codeBytes(code)), "present code");
    if (!r)
        return Presented::Failed;
    // How the cases below read an answer: 90 07 counts 3 tries and is not a refusal, so it is
    // Accepted. 90 03 counts 2 and, with fewer than 3, ends as Refused. 63 C1 counts 1. 69 83
    // counts 0. 90 00 and 63 00 carry no count, and anything else fails.
    const quint8 sw1 = quint8(r->at(r->size() - 2)), sw2 = quint8(r->back());
    // How the answer reads (see the header): the count of tries it carries,
    // or none, and whether it is a refusal whatever the count.
    std::optional<int> tries;
    bool refused = true;
    if (sw1 == 0x90) {
        refused = false;
        if (sw2 != 0)
            tries = triesFromCounter(sw2);
    } else if (sw1 == 0x63 && (sw2 & 0xF0) == 0xC0) {
        // A reader reporting more than three tries is capped at 3.
        tries = qMin(sw2 & 0x0F, 3);
    } else if (sw1 == 0x69 && sw2 == 0x83) {
        tries = 0;
    } else if (sw1 != 0x63 || sw2 != 0) {
        m_error = QStringLiteral("present code refused (%1)").arg(QString::fromLatin1(r->right(2).toHex()));
        return Presented::Failed;
    }
    if (!tries) {
        // The counter after a right code has all three bits set again.
        tries = triesLeft();
        if (!tries)
            return Presented::Failed;
    }
    if (left)
        *left = *tries;
    // Accepted needs both a non-refusing status and a full counter, so a 90 answer showing fewer
    // bits is a refusal.
    if (!refused && *tries == 3)
        return Presented::Accepted;
    m_error = *tries == 0 ? QStringLiteral("the card refused the security code and is now locked")
                          : QStringLiteral("the card refused the security code (%1 tries left)").arg(*tries);
    return Presented::Refused;
}

bool MemoryCard::changeCode(const Code& code)
{
    const auto r = command(apdu(0xD2, 0, 1, codeBytes(code)), "change code");
    if (r && !statusOk(*r))
        m_error = QStringLiteral("change code refused (%1)").arg(QString::fromLatin1(r->right(2).toHex()));
    return r && statusOk(*r);
}

} // namespace ombx
