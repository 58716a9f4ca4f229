#pragma once
#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace ombx {

// A contact memory card of 256 bytes with a 3-byte programmable security
// code (the SLE4442 kind), driven through a PC/SC reader with the
// memory-card pseudo-APDUs (class FF) that such readers take:
//
//   select card type   FF A4 00 00 01 06
//   read memory        FF B0 00 AA LL            -> LL bytes from address AA
//   read error counter FF B1 00 00 04            -> counter, 3 bytes of 00
//   read protection    FF B2 00 00 04            -> 32 protection bits of bytes 0 to 31
//   present code       FF 20 00 00 03 C1 C2 C3   -> see below
//   update memory      FF D0 00 AA LL data
//   change code        FF D2 00 01 03 C1 C2 C3
//
// The card's rules: reading is free; an update or a code change needs the
// code presented since the card was powered; the error counter holds one bit
// per try left (07: three); a wrong code clears one bit, the right one sets
// all three again, and at 00 the card is locked for good. The code itself
// is never readable.
//
// Readers answer a presented code in one of two ways. Some give the error
// counter afterwards: 90 CC (90 07 taken, fewer bits refused, 90 00 on a
// locked card). Others follow the PC/SC storage-card convention: 90 00
// taken, 63 Cx refused with x tries left, 69 83 on a locked card. 90 00
// thus means "taken" on one reader and "locked" on the other, and an answer
// without a count (90 00, 63 00) says nothing of the tries left: for those
// the error counter is read, which tells both.
class MemoryCard {
public:
    using Code = std::array<quint8, 3>;
    static constexpr Code kFactoryCode{0xFF, 0xFF, 0xFF};
    static constexpr int kSize = 256;

    // Sends one command and returns the response with its two status bytes,
    // or nullopt when the reader or the card did not answer.
    using Transmit = std::function<std::optional<QByteArray>(const QByteArray& command)>;

    explicit MemoryCard(Transmit transmit) : m_transmit(std::move(transmit)) {}

    bool selectType();
    std::optional<QByteArray> read(int address, int length);
    bool update(int address, const QByteArray& data);
    // Tries left before the card locks (0 to 3).
    std::optional<int> triesLeft();
    // Bits of bytes 0 to 31, 4 bytes; a 0 bit marks a protected byte.
    std::optional<QByteArray> protectionBits();

    enum class Presented { Accepted, Refused, Failed };
    // *left receives the tries left after the presentation (when not Failed).
    Presented present(const Code& code, int* left = nullptr);
    bool changeCode(const Code& code);

    // What the last failing command answered, for the operator's error text.
    QString lastError() const { return m_error; }

private:
    std::optional<QByteArray> command(const QByteArray& apdu, const char* what);

    Transmit m_transmit;
    QString m_error;
};

// Tries left counted from an error counter byte: one set bit of the low
// three per try.
int triesFromCounter(quint8 counter);

} // namespace ombx
