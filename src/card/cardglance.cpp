/*
 * Builds the status-bar view of a reader. glance asks the reader whether a card is present, reads
 * the card only in the ways that need no card function, and fills a signature that changes with
 * what it saw. CardGlance::text turns the result into a label, and readerDescription names the
 * reader kind.
 */
#include "cardglance.h"

#include "pcscreader.h"
#include "virtualreader.h"

namespace ombx {

QString CardGlance::text() const
{
    switch (presence) {
    case CardLibrary::Presence::NoReader: return QStringLiteral("无读写器");
    case CardLibrary::Presence::NoCard: return QStringLiteral("无卡");
    case CardLibrary::Presence::Card: break;
    }
    // A card that is present but was not read, as with a PC/SC reader glanced without readCard,
    // shows only that a card is there.
    if (!read)
        return QStringLiteral("有卡");
    if (!image)
        return QStringLiteral("无法识别的卡");
    switch (image->kind) {
    case CardImage::Blank: return QStringLiteral("空白卡");
    case CardImage::Customer: return QStringLiteral("用户卡 %1").arg(image->user);
    case CardImage::Test: return QStringLiteral("测试卡");
    case CardImage::Reset: return QStringLiteral("复位卡");
    default: return QStringLiteral("无法识别的卡");
    }
}

CardGlance glance(CardLibrary& reader, bool readCard)
{
    CardGlance g;
    g.presence = reader.presence();
    // The signature starts with the presence number, for example "2" for Card. Only the virtual
    // reader appends its card name and the hex of the image, or "?" when the image is not sound.
    g.signature = QByteArray::number(int(g.presence));
    if (g.presence != CardLibrary::Presence::Card)
        return g;
    if (auto* v = dynamic_cast<VirtualCardReader*>(&reader)) {
        const QString name = v->cardOnReader();
        g.image = v->readCard(name);
        g.read = true;
        g.signature += ':' + name.toUtf8() + ':' + (g.image ? g.image->encode().toHex() : QByteArray("?"));
    } else if (auto* p = dynamic_cast<PcscCardReader*>(&reader); p && readCard) {
        g.image = p->readCard();
        g.read = true;
    }
    return g;
}

QString readerDescription(CardLibrary& reader)
{
    if (dynamic_cast<VirtualCardReader*>(&reader))
        return QStringLiteral("虚拟读写器");
    if (dynamic_cast<PcscCardReader*>(&reader))
        return QStringLiteral("PC/SC 读写器");
    return {};
}

} // namespace ombx
