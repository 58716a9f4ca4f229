/*
 * Emulates a card reader with plain files in one folder, read afresh on each call. Card operations
 * go from the slot file to a card name to NAME.card, and every write goes through replace, which
 * records the system's error in m_lastError. readImage, updateImage and OpenUSB first ask
 * takeFault, which counts down the entries failNext writes to the faults file. m_open is set by
 * OpenUSB and cleared by CloseUSB and gates card reads and writes, while presence ignores it.
 */
#include "virtualreader.h"

#include <algorithm>

#include "cardpassword.h"
#include "durablefile.h"
#include "privatefiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace ombx {
namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An absent or unreadable file gives empty bytes, so a missing slot reads as no card and a
    // missing faults file as no faults.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Stored absolute, so later paths and readerName do not depend on the working folder.
VirtualCardReader::VirtualCardReader(const QString& folder) : m_folder(QDir(folder).absolutePath()) {}

QString VirtualCardReader::defaultFolder(const QString& programDir)
{
    const QString env = qEnvironmentVariable("OMBX_READER");
    return env.isEmpty() ? QDir(programDir).filePath(QStringLiteral("Reader")) : env;
}

bool VirtualCardReader::validName(const QString& name)
{
    // One to forty characters with no dot or slash, so cardPath stays inside the folder.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    return re.match(name).hasMatch();
}

QString VirtualCardReader::cardPath(const QString& name) const
{
    return QDir(m_folder).filePath(name + QStringLiteral(".card"));
}

bool VirtualCardReader::newCard(const QString& name, QString* error)
{
    // Cleared so that a failure before any write, when makePrivateFolder fails, is reported as "no
    // such folder".
    m_lastError.clear();
    if (!validName(name)) {
        if (error)
            *error = QStringLiteral("invalid card name '%1' (letters, digits, '-' and '_')").arg(name);
        return false;
    }
    if (QFileInfo::exists(cardPath(name))) {
        if (error)
            *error = QStringLiteral("card '%1' already exists").arg(name);
        return false;
    }
    if (!makePrivateFolder(m_folder) || !writeCard(name, CardImage::blank())) {
        if (error)
            *error = QStringLiteral("cannot write card '%1' in %2: %3")
                         .arg(name, m_folder, m_lastError.isEmpty() ? QStringLiteral("no such folder") : m_lastError);
        return false;
    }
    return true;
}

bool VirtualCardReader::insert(const QString& name, QString* error)
{
    if (!validName(name) || !QFileInfo::exists(cardPath(name))) {
        if (error)
            *error = QStringLiteral("no card '%1' in %2").arg(name, m_folder);
        return false;
    }
    // The trailing newline is dropped again by the trim in cardOnReader.
    if (!replace(QDir(m_folder).filePath(QStringLiteral("slot")), name.toUtf8() + '\n')) {
        if (error)
            *error = QStringLiteral("cannot use the reader folder %1: %2").arg(m_folder, m_lastError);
        return false;
    }
    return true;
}

bool VirtualCardReader::remove()
{
    return replace(QDir(m_folder).filePath(QStringLiteral("slot")), QByteArray());
}

QString VirtualCardReader::cardOnReader() const
{
    const QString name = QString::fromUtf8(readAll(QDir(m_folder).filePath(QStringLiteral("slot")))).trimmed();
    // A slot naming a deleted card or holding an invalid name reads as no card.
    return validName(name) && QFileInfo::exists(cardPath(name)) ? name : QString();
}

QStringList VirtualCardReader::cards() const
{
    QStringList out;
    for (const auto& f : QDir(m_folder).entryInfoList({QStringLiteral("*.card")}, QDir::Files, QDir::Name))
        out << f.completeBaseName();
    return out;
}

std::optional<CardImage> VirtualCardReader::readCard(const QString& name) const
{
    if (!validName(name))
        return std::nullopt;
    return CardImage::decode(readAll(cardPath(name)));
}

bool VirtualCardReader::writeCard(const QString& name, const CardImage& card) const
{
    return validName(name) && replace(cardPath(name), card.encode());
}

bool VirtualCardReader::replace(const QString& path, const QByteArray& bytes) const
{
    // The new file is its owner's only before it takes the old one's place.
    m_lastError = replaceFile(path, bytes);
    // m_lastError is set on every call, so it is empty after a write that succeeded.
    if (!m_lastError.isEmpty())
        qWarning("cannot write %s: %s", qPrintable(QDir::toNativeSeparators(path)), qPrintable(m_lastError));
    return m_lastError.isEmpty();
}

bool VirtualCardReader::failNext(const QString& function, int count, int after)
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("faults"));
    QStringList lines;
    // Any earlier entry for the same function is dropped, so a new call replaces it; a count of 0
    // or less only disarms it.
    for (const auto& line : QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (line.section(QLatin1Char(' '), 0, 0) != function)
            lines << line;
    if (count > 0)
        lines << QStringLiteral("%1 %2 %3").arg(function).arg(count).arg(std::max(after, 0));
    return makePrivateFolder(m_folder) &&
           replace(path, lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

bool VirtualCardReader::takeFault(const char* function)
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("faults"));
    if (!QFileInfo::exists(path))
        return false;
    const QString name = QString::fromLatin1(function);
    QStringList lines;
    bool hit = false, changed = false;
    for (const auto& line : QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int count = line.section(QLatin1Char(' '), 1, 1).toInt();
        const int after = line.section(QLatin1Char(' '), 2, 2).toInt(); // calls that still pass first
        // Traced for "OpenUSB 2 1": the first call rewrites it to "OpenUSB 2 0" and passes, the
        // second hits and leaves "OpenUSB 1 0", the third hits and drops the line, the fourth
        // passes.
        if (line.section(QLatin1Char(' '), 0, 0) == name && after > 0) {
            lines << QStringLiteral("%1 %2 %3").arg(name).arg(count).arg(after - 1);
            changed = true;
        } else if (line.section(QLatin1Char(' '), 0, 0) == name && count > 0) {
            hit = true;
            if (count > 1)
                lines << QStringLiteral("%1 %2 0").arg(name).arg(count - 1);
        } else {
            lines << line;
        }
    }
    // The file is rewritten only when an entry counted down; the lines of other functions are kept
    // as they were.
    if (hit || changed)
        replace(path, lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return hit;
}

bool VirtualCardReader::setup(int blanks, QString* error)
{
    if (!makePrivateFolder(m_folder)) {
        if (error)
            *error = QStringLiteral("cannot create the reader folder %1").arg(m_folder);
        return false;
    }
    // Only a folder without any .card file gets blanks, so repeated calls leave existing cards and
    // the slot alone.
    if (cards().isEmpty()) {
        for (int i = 1; i <= blanks; ++i)
            if (!newCard(QStringLiteral("card%1").arg(i), error))
                return false;
        // With blanks 0 no card is put on the reader.
        return blanks == 0 || insert(QStringLiteral("card1"), error);
    }
    return true;
}

std::optional<CardImage> VirtualCardReader::readImage(const char* function)
{
    // The fault is checked before m_open, so an armed fault is used up even while the reader is
    // closed.
    if (takeFault(function) || !m_open)
        return std::nullopt;
    const QString name = cardOnReader();
    return name.isEmpty() ? std::nullopt : readCard(name);
}

bool VirtualCardReader::updateImage(const char* function, const std::function<bool(CardImage&)>& change,
                                    bool mendDamaged)
{
    if (takeFault(function) || !m_open)
        return false;
    const QString name = cardOnReader();
    if (name.isEmpty())
        return false;
    auto card = readCard(name);
    // With mendDamaged, an image that cannot be read or decoded becomes a blank, which change then
    // edits and writeCard stores.
    if (!card && mendDamaged)
        card = CardImage::blank();
    // A change that returns false leaves the card file as it was.
    return card && change(*card) && writeCard(name, *card);
}

int VirtualCardReader::OpenUSB()
{
    if (takeFault("OpenUSB"))
        return 0;
    // Opening needs the folder to exist or be made, and to be writable.
    m_open = makePrivateFolder(m_folder) && QFileInfo(m_folder).isWritable();
    return m_open ? 1 : 0;
}

int VirtualCardReader::CloseUSB()
{
    m_open = false;
    return 0;
}

CardLibrary::Presence VirtualCardReader::presence()
{
    // presence does not need OpenUSB: a missing folder is no reader, and a folder without a valid
    // slot is no card.
    if (!QFileInfo(m_folder).isDir())
        return Presence::NoReader;
    return cardOnReader().isEmpty() ? Presence::NoCard : Presence::Card;
}

} // namespace ombx
