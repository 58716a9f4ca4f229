#pragma once
#include "imagecardlibrary.h"
#include "memorycard.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace ombx {

// The card reader on the counter, through PC/SC (pcscd): the card is a
// 256-byte memory card with a security code (see memorycard.h), and the card
// image (docs/card-layout.md) lies in its main memory, in one of two slots:
//
//   0 to 31     the maker's header, left alone (the maker may have protected it)
//   32 to 95    slot A: a 64-byte card image
//   96 to 159   slot B: a 64-byte card image
//   160         which slot holds the card: 00 A, 01 B; FF: never written by
//               the office (a new card, read as blank)
//
// A write puts the new image into the other slot, reads it back, and only
// then switches byte 160 over to it, so a card pulled in the middle of a
// write still holds the image it had before.
//
// Every card function is one session: connect to the reader, read the card
// (and for a write present the code, write, verify), disconnect. Nothing is
// kept between calls but the PC/SC context. Every failure (no reader, no
// card, card removed, refused code, reader busy, a damaged image) makes the
// function fail as a communication error; lastError() says which.
class PcscCardReader : public ImageCardLibrary {
public:
    using Code = MemoryCard::Code;

    // readerName empty: the first reader that holds a card. officeCode: the
    // security code the office gives the cards it writes.
    explicit PcscCardReader(const QString& readerName = {}, const Code& officeCode = MemoryCard::kFactoryCode);
    ~PcscCardReader() override;
    PcscCardReader(const PcscCardReader&) = delete;
    PcscCardReader& operator=(const PcscCardReader&) = delete;

    // Six hexadecimal digits ("A1B2C3"); nullopt for anything else.
    static std::optional<Code> parseCode(const QString& text);

    static constexpr int kSlotA = 32;
    static constexpr int kSlotB = 96;
    static constexpr int kSlotSelector = 160;

    int OpenUSB() override;   // 1 when the named reader (or, unnamed, any reader) is there
    int CloseUSB() override;
    Presence presence() override;
    // "pcsc:" and the reader's name; "pcsc:" alone for the first reader with a card.
    QString readerName() const override { return QStringLiteral("pcsc:") + m_readerName; }

    // The readers pcscd offers, each with whether a card lies in it.
    struct ReaderState {
        QString name;
        bool card = false;
    };
    std::optional<QList<ReaderState>> readers();

    // Why the last call failed (empty after a call that succeeded).
    QString lastError() const { return m_error; }

    // The card as a whole, for the ombx-card tool: the image (blank for a
    // card never written), and changing it in one session as the meter does
    // (`change` returns false: nothing is written).
    std::optional<CardImage> readCard() { return readImage("readCard"); }
    bool updateCard(const std::function<bool(CardImage&)>& change) { return updateImage("updateCard", change, false); }
    // What the tool shows besides the image.
    struct Details {
        QString reader;
        int slot = -1;         // 0 A, 1 B, -1 never written
        int triesLeft = -1;
        QByteArray header;     // bytes 0 to 31
        QByteArray protection; // protection bits of bytes 0 to 31
    };
    std::optional<Details> details();

protected:
    std::optional<CardImage> readImage(const char* function) override;
    bool updateImage(const char* function, const std::function<bool(CardImage&)>& change, bool mendDamaged) override;

private:
    class Session;
    bool ensureContext();
    bool fail(const QString& error);

    QString m_readerName;
    Code m_officeCode;
    bool m_open = false;
    long m_context = 0;
    bool m_hasContext = false;
    QString m_error;
};

} // namespace ombx
