#pragma once
#include "cardimage.h"
#include "cardlibrary.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ombx {

// A look at the reader for the status bar: whether a card lies on it and,
// when asked, what the card is. It never calls a card function, so it uses
// up no failure armed for the next command and changes nothing on the card:
// the virtual reader's card image is read from its folder, a PC/SC card's
// memory is read in a session of its own.
struct CardGlance {
    CardLibrary::Presence presence = CardLibrary::Presence::NoReader;
    std::optional<CardImage> image;   // set when read and the card is sound
    bool read = false;                // whether the card was read at all
    // Changes whenever the card on the reader changes, where that can be
    // seen without reading the card (the virtual reader: its name and image).
    QByteArray signature;

    // "无卡", "空白卡", "用户卡 12", "测试卡", "复位卡", "无法识别的卡", "无读写器".
    QString text() const;
};

// `readCard`: read what the card is, not only whether it is there. The
// virtual reader's card is always read (a small file).
CardGlance glance(CardLibrary& reader, bool readCard);

// The reader in use, for the status bar: "虚拟读写器", "PC/SC 读写器", or
// empty for a reader of another kind.
QString readerDescription(CardLibrary& reader);

} // namespace ombx
