/*
 * Implements the card functions over a PC/SC reader. Each read or write opens a Session that
 * connects exclusively to the reader, selects the memory-card type and talks to the card through
 * MemoryCard. Both readImage and updateImage read bytes 32 to 160 in one command, and parseArea
 * decodes the slot that the selector byte names. updateImage then presents a code, writes the new
 * image into the other slot, verifies it and switches the selector. Between calls only the PC/SC
 * context is kept, renewed by ensureContext when no longer valid. OpenUSB sets m_open, which every
 * session requires, and all failures set m_error through fail().
 */
#include "pcscreader.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtGlobal>

#include <winscard.h>

#include <type_traits>

namespace ombx {
namespace {

// m_context is declared as a long in the header, so the casts to SCARDCONTEXT need the two types
// to be the same.
static_assert(std::is_same_v<SCARDCONTEXT, long>, "the context is kept as a long");

// The area runs from slot A through the selector: 160 - 32 + 1 = 129 bytes, which fits one read
// command of at most 255.
constexpr int kAreaStart = PcscCardReader::kSlotA;
constexpr int kAreaLength = PcscCardReader::kSlotSelector - PcscCardReader::kSlotA + 1;
// How long a call waits for a reader that another program holds.
constexpr int kBusyWaitMs = 2000;

// Maps the PC/SC results an operator can act on to plain texts; anything else falls back on
// pcsc_stringify_error.
QString pcscText(LONG rv)
{
    switch (rv) {
    case SCARD_E_NO_SERVICE:
    case SCARD_E_SERVICE_STOPPED:
        return QStringLiteral("the PC/SC service (pcscd) is not running");
    case SCARD_E_NO_READERS_AVAILABLE:
    case SCARD_E_UNKNOWN_READER:
    case SCARD_E_READER_UNAVAILABLE:
        return QStringLiteral("the card reader is not there");
    case SCARD_E_NO_SMARTCARD:
    case SCARD_W_REMOVED_CARD:
        return QStringLiteral("no card on the reader (or it was pulled)");
    case SCARD_W_UNRESPONSIVE_CARD:
    case SCARD_W_UNPOWERED_CARD:
    case SCARD_W_UNSUPPORTED_CARD:
        return QStringLiteral("the card on the reader does not answer");
    case SCARD_E_SHARING_VIOLATION:
        return QStringLiteral("the card reader is busy: another program is using it");
    default:
        return QStringLiteral("PC/SC: %1").arg(QString::fromLatin1(pcsc_stringify_error(rv)));
    }
}

// The image in the card's area (bytes 32 to 160): which slot holds it, -1
// for a card the office never wrote (read as blank); nullopt image for a
// damaged card.
struct Area {
    int slot = -1;
    std::optional<CardImage> image;
};

// The selector sits at offset 160 - 32 = 128 of the area. FF gives a blank image with slot -1.
// Values 2 to FE leave slot -1 and no image, which callers treat as damaged. 0 or 1 decode
// CardImage::kSize bytes at offset 0 (slot A) or 64 (slot B).
Area parseArea(const QByteArray& area)
{
    Area a;
    const quint8 selector = quint8(area.at(PcscCardReader::kSlotSelector - kAreaStart));
    if (selector == 0xFF) {
        a.image = CardImage::blank();
        return a;
    }
    if (selector > 1)
        return a;
    a.slot = selector;
    const int at = (selector == 0 ? PcscCardReader::kSlotA : PcscCardReader::kSlotB) - kAreaStart;
    a.image = CardImage::decode(area.mid(at, CardImage::kSize));
    return a;
}

} // namespace

// One connection to the reader for one card function. Disconnecting resets
// the card when the code was presented, so that the card does not stay open
// for writing after the call.
class PcscCardReader::Session {
    PcscCardReader& m_reader;

public:
    // The card's transmit function is this session's transmit(), so every command uses this
    // session's handle and protocol.
    explicit Session(PcscCardReader& reader)
        : m_reader(reader), card([this](const QByteArray& c) { return transmit(c); })
    {
    }
    ~Session()
    {
        // A card that stopped answering is left alone: resetting it fails anyway.
        if (m_connected)
            SCardDisconnect(m_handle, unlocked && !m_lost ? SCARD_RESET_CARD : SCARD_LEAVE_CARD);
    }

    // Fails unless OpenUSB succeeded. With no reader name set, it picks the first listed reader
    // that holds a card.
    bool open()
    {
        if (!m_reader.m_open)
            return m_reader.fail(QStringLiteral("the card reader is not open"));
        if (!m_reader.ensureContext())
            return false;
        readerName = m_reader.m_readerName;
        if (readerName.isEmpty()) {
            const auto all = m_reader.readers();
            if (!all)
                return false;
            for (const auto& r : *all)
                if (r.card) {
                    readerName = r.name;
                    break;
                }
            if (readerName.isEmpty())
                return m_reader.fail(all->isEmpty() ? pcscText(SCARD_E_NO_READERS_AVAILABLE)
                                                    : pcscText(SCARD_E_NO_SMARTCARD));
        }
        const QByteArray name = readerName.toUtf8();
        // While another program holds the reader, the connect is retried every 50 ms until
        // kBusyWaitMs has passed.
        const QDeadlineTimer busy(kBusyWaitMs);
        bool renewed = false;
        for (;;) {
            DWORD protocol = 0;
            // Exclusive sharing keeps other programs off the card for the whole session, from the
            // code presentation to the selector switch.
            const LONG rv = SCardConnect(SCARDCONTEXT(m_reader.m_context), name.constData(), SCARD_SHARE_EXCLUSIVE,
                                         SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &m_handle, &protocol);
            if (rv == SCARD_S_SUCCESS) {
                m_connected = true;
                // Commands must be sent with the protocol control info of the protocol the connect
                // agreed on.
                m_pci = protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
                break;
            }
            if (rv == SCARD_E_SHARING_VIOLATION && !busy.hasExpired()) {
                QThread::msleep(50);
                continue;
            }
            if ((rv == SCARD_E_INVALID_HANDLE || rv == SCARD_E_NO_SERVICE || rv == SCARD_E_SERVICE_STOPPED) &&
                !renewed) {
                // pcscd was restarted since the context was made: make a new one once.
                renewed = true;
                m_reader.m_hasContext = false;
                if (!m_reader.ensureContext())
                    return false;
                continue;
            }
            return m_reader.fail(pcscText(rv));
        }
        // m_connected is already set, so the destructor still disconnects when the type select
        // fails.
        if (!card.selectType())
            return m_reader.fail(card.lastError());
        return true;
    }

    QString readerName;
    MemoryCard card;
    bool unlocked = false;

private:
    // The 300-byte buffer covers the largest answer: 255 data bytes plus two status bytes. m_lost
    // makes the destructor leave the card instead of resetting it.
    std::optional<QByteArray> transmit(const QByteArray& command)
    {
        unsigned char response[300];
        DWORD length = sizeof response;
        const LONG rv = SCardTransmit(m_handle, m_pci, reinterpret_cast<const unsigned char*>(command.constData()),
                                      DWORD(command.size()), nullptr, response, &length);
        if (rv != SCARD_S_SUCCESS || length < 2) {
            // No status bytes: the card went away in the middle of the command.
            m_lost = true;
            m_reader.m_error = pcscText(rv == SCARD_S_SUCCESS ? SCARD_W_REMOVED_CARD : rv);
            return std::nullopt;
        }
        return QByteArray(reinterpret_cast<const char*>(response), int(length));
    }

    SCARDHANDLE m_handle = 0;
    const SCARD_IO_REQUEST* m_pci = SCARD_PCI_T0;
    bool m_connected = false;
    bool m_lost = false;
};

PcscCardReader::PcscCardReader(const QString& readerName, const Code& officeCode)
    : m_readerName(readerName), m_officeCode(officeCode)
{
}

PcscCardReader::~PcscCardReader()
{
    if (m_hasContext)
        SCardReleaseContext(SCARDCONTEXT(m_context));
}

// For example, " A1B2C3 " trims to six digits and gives the bytes A1, B2, C3. Any pair that does
// not parse as hexadecimal fails the whole code.
std::optional<PcscCardReader::Code> PcscCardReader::parseCode(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() != 6)
        return std::nullopt;
    Code code;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        code[i] = quint8(t.mid(2 * i, 2).toUInt(&ok, 16));
        if (!ok)
            return std::nullopt;
    }
    return code;
}

// Returns false so that callers can end with return fail(...).
bool PcscCardReader::fail(const QString& error)
{
    m_error = error;
    return false;
}

// A context that is still valid is reused. A stale one is released and a new system-scope context
// is made; on failure m_hasContext stays false.
bool PcscCardReader::ensureContext()
{
    if (m_hasContext && SCardIsValidContext(SCARDCONTEXT(m_context)) == SCARD_S_SUCCESS)
        return true;
    if (m_hasContext)
        SCardReleaseContext(SCARDCONTEXT(m_context));
    m_hasContext = false;
    SCARDCONTEXT context = 0;
    const LONG rv = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (rv != SCARD_S_SUCCESS)
        return fail(pcscText(rv));
    m_context = context;
    m_hasContext = true;
    return true;
}

std::optional<QList<PcscCardReader::ReaderState>> PcscCardReader::readers()
{
    if (!ensureContext())
        return std::nullopt;
    // The reader list is fetched in two calls: the first asks for the size, the second fills the
    // buffer. Both treat "no readers" as an empty list, not a failure.
    DWORD length = 0;
    LONG rv = SCardListReaders(SCARDCONTEXT(m_context), nullptr, nullptr, &length);
    if (rv == SCARD_E_NO_READERS_AVAILABLE)
        return QList<ReaderState>();
    QByteArray names;
    if (rv == SCARD_S_SUCCESS) {
        names.resize(int(length));
        rv = SCardListReaders(SCARDCONTEXT(m_context), nullptr, names.data(), &length);
    }
    if (rv == SCARD_E_NO_READERS_AVAILABLE)
        return QList<ReaderState>();
    if (rv != SCARD_S_SUCCESS) {
        fail(pcscText(rv));
        return std::nullopt;
    }
    QList<QByteArray> list;
    // The names come as NUL-separated strings; the empty pieces from the trailing NULs are
    // dropped.
    for (const QByteArray& n : names.left(int(length)).split('\0'))
        if (!n.isEmpty())
            list << n;
    QList<SCARD_READERSTATE> states(list.size());
    for (int i = 0; i < list.size(); ++i) {
        states[i] = SCARD_READERSTATE{};
        // szReader points into the entries of list, which outlive the status call below.
        states[i].szReader = list[i].constData();
        states[i].dwCurrentState = SCARD_STATE_UNAWARE;
    }
    QList<ReaderState> out;
    if (!list.isEmpty()) {
        // A timeout of 0 with UNAWARE states returns the current state at once; a timeout result
        // is accepted.
        rv = SCardGetStatusChange(SCARDCONTEXT(m_context), 0, states.data(), DWORD(states.size()));
        if (rv != SCARD_S_SUCCESS && rv != SCARD_E_TIMEOUT) {
            fail(pcscText(rv));
            return std::nullopt;
        }
    }
    // A reader counts as holding a card only when the card is present and not mute.
    for (int i = 0; i < list.size(); ++i)
        out << ReaderState{QString::fromUtf8(list[i]),
                           (states[i].dwEventState & SCARD_STATE_PRESENT) != 0 &&
                               (states[i].dwEventState & SCARD_STATE_MUTE) == 0};
    return out;
}

// An unnamed reader opens when any reader is listed; a named one needs an exact name match.
int PcscCardReader::OpenUSB()
{
    m_open = false;
    const auto all = readers();
    if (!all)
        return 0;
    for (const auto& r : *all)
        if (m_readerName.isEmpty() || r.name == m_readerName)
            m_open = true;
    if (!m_open)
        fail(m_readerName.isEmpty() ? pcscText(SCARD_E_NO_READERS_AVAILABLE)
                                    : QStringLiteral("no card reader named \"%1\"").arg(m_readerName));
    else
        m_error.clear();
    return m_open ? 1 : 0;
}

// Releasing the context means the next call establishes a new one through ensureContext.
int PcscCardReader::CloseUSB()
{
    m_open = false;
    if (m_hasContext)
        SCardReleaseContext(SCARDCONTEXT(m_context));
    m_hasContext = false;
    return 0;
}

CardLibrary::Presence PcscCardReader::presence()
{
    const auto all = readers();
    // A failed reader listing is reported as NoReader.
    if (!all)
        return Presence::NoReader;
    bool reader = false, card = false;
    for (const auto& r : *all)
        if (m_readerName.isEmpty() || r.name == m_readerName) {
            reader = true;
            card = card || r.card;
        }
    return !reader ? Presence::NoReader : card ? Presence::Card : Presence::NoCard;
}

// No code is presented, because reading the card is free.
std::optional<CardImage> PcscCardReader::readImage(const char*)
{
    Session s(*this);
    if (!s.open())
        return std::nullopt;
    const auto area = s.card.read(kAreaStart, kAreaLength);
    if (!area) {
        fail(s.card.lastError());
        return std::nullopt;
    }
    const Area a = parseArea(*area);
    if (!a.image) {
        fail(QStringLiteral("the card's image is damaged (clear the card)"));
        return std::nullopt;
    }
    m_error.clear();
    return a.image;
}

// Steps in order: read the area, apply change, present a code, write the other slot, read it back,
// switch the selector and read that back. A failure at any step before the switch leaves the
// card's current slot as it was.
bool PcscCardReader::updateImage(const char*, const std::function<bool(CardImage&)>& change, bool mendDamaged)
{
    Session s(*this);
    if (!s.open())
        return false;
    const auto area = s.card.read(kAreaStart, kAreaLength);
    if (!area)
        return fail(s.card.lastError());
    const Area a = parseArea(*area);
    if (!a.image && !mendDamaged)
        return fail(QStringLiteral("the card's image is damaged (clear the card)"));
    // With mendDamaged, a damaged card starts from the blank image, and its slot stays -1.
    CardImage image = a.image.value_or(CardImage::blank());
    if (!change(image))
        return fail(QStringLiteral("the values do not fit the card"));

    // The code: a card the office never wrote still has the maker's code;
    // every other card has the office's. When that one is refused on a card
    // with all three tries left, the other known code is tried once: a card
    // written before the office set its code, or pulled between the code
    // change and the first image. Nothing more is ever presented, and no
    // presentation is made on a card with one try left, so the program never
    // locks a card. Whichever way the reader answers a presentation (see
    // memorycard.h), present() gives the tries left after it, and the second
    // code goes only to a card that still has two.
    const Code expected = a.slot < 0 && a.image ? MemoryCard::kFactoryCode : m_officeCode;
    // When the office code is the maker's code, other equals expected and only one code is tried.
    const Code other = expected == m_officeCode ? MemoryCard::kFactoryCode : m_officeCode;
    const auto tries = s.card.triesLeft();
    if (!tries)
        return fail(s.card.lastError());
    if (*tries == 0)
        return fail(QStringLiteral("the card is locked: its security code was refused three times"));
    if (*tries == 1)
        return fail(QStringLiteral("the card's security code was refused before; its last try is kept, "
                                   "the card is not written"));
    QList<Code> codes{expected};
    if (*tries == 3 && other != expected)
        codes << other;
    std::optional<Code> accepted;
    for (const Code& code : codes) {
        int left = 0;
        const auto r = s.card.present(code, &left);
        if (r == MemoryCard::Presented::Failed)
            return fail(s.card.lastError());
        if (r == MemoryCard::Presented::Accepted) {
            accepted = code;
            break;
        }
        qWarning("card reader %s: %s", qPrintable(s.readerName), qPrintable(s.card.lastError()));
        // Stops when fewer than two tries remain, so the second code is never presented with only
        // one try left.
        if (left < 2)
            break;
    }
    if (!accepted)
        return fail(s.card.lastError());
    s.unlocked = true;
    // A card that took the maker's code is given the office code before any image is written.
    if (*accepted != m_officeCode && !s.card.changeCode(m_officeCode))
        return fail(s.card.lastError());

    // The new image goes into the slot not in use; the selector switches to it
    // only once it reads back as written.
    const int target = a.slot == 0 ? 1 : 0;
    const int at = target == 0 ? kSlotA : kSlotB;
    const QByteArray bytes = image.encode();
    if (!s.card.update(at, bytes))
        return fail(s.card.lastError());
    const auto written = s.card.read(at, CardImage::kSize);
    if (!written)
        return fail(s.card.lastError());
    if (*written != bytes)
        return fail(QStringLiteral("the card does not hold what was written"));
    // The selector is the single byte 0 or 1 naming the target slot.
    const QByteArray selector(1, char(target));
    if (!s.card.update(kSlotSelector, selector))
        return fail(s.card.lastError());
    const auto switched = s.card.read(kSlotSelector, 1);
    if (!switched)
        return fail(s.card.lastError());
    if (*switched != selector)
        return fail(QStringLiteral("the card does not hold what was written"));
    m_error.clear();
    return true;
}

// Each read runs only when the one before succeeded, so the first failure's text is the one
// reported. No code is presented, and the header is bytes 0 to 31.
std::optional<PcscCardReader::Details> PcscCardReader::details()
{
    Session s(*this);
    if (!s.open())
        return std::nullopt;
    Details d;
    d.reader = s.readerName;
    const auto header = s.card.read(0, kAreaStart);
    const auto area = header ? s.card.read(kAreaStart, kAreaLength) : std::nullopt;
    const auto tries = area ? s.card.triesLeft() : std::nullopt;
    const auto protection = tries ? s.card.protectionBits() : std::nullopt;
    if (!protection) {
        fail(s.card.lastError());
        return std::nullopt;
    }
    d.header = *header;
    d.slot = parseArea(*area).slot;
    d.triesLeft = *tries;
    d.protection = *protection;
    m_error.clear();
    return d;
}

} // namespace ombx
