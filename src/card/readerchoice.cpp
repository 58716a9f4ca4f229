/*
 * Turns the [Reader] settings beside the program into a card reader object. load reads the file,
 * optionally writing Type=virtual first, and reports a type or card code it does not understand
 * through its error text. makeCardLibrary builds a reader from that result, and with any problem
 * hands back one that never opens; chosenReaderName reads the same settings only to name the
 * reader and ignores the problem.
 */
#include "readerchoice.h"

#include "durablefile.h"
#include "pcscreader.h"
#include "virtualreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace ombx {
namespace {

// A reader that cannot be opened: what the program gets when its reader
// settings cannot be read, so that the login's reader check stops it.
class UnusableReader : public ImageCardLibrary {
public:
    int OpenUSB() override { return 0; }
    int CloseUSB() override { return 0; }
    Presence presence() override { return Presence::NoReader; }

protected:
    std::optional<CardImage> readImage(const char*) override { return std::nullopt; }
    bool updateImage(const char*, const std::function<bool(CardImage&)>&, bool) override { return false; }
};

} // namespace

ReaderSettings ReaderSettings::load(const QString& programDir, QString* error, bool createMissing)
{
    const QString path = QDir(programDir).filePath(fileName());
    // The temporary QSettings only checks the key: a file that already has any Type, even one not
    // understood, is not written.
    if (createMissing && !QSettings(path, QSettings::IniFormat).contains(QStringLiteral("Reader/Type"))) {
        // The file will hold the office's card code: only its owner reads it.
        const QString unwritten = updateSettings(path, [](QSettings& ini) {
            ini.beginGroup(QStringLiteral("Reader"));
            ini.setValue(QStringLiteral("Type"), QStringLiteral("virtual"));
            // An existing Name is kept; only a missing one is added, empty.
            if (!ini.contains(QStringLiteral("Name")))
                ini.setValue(QStringLiteral("Name"), QString());
            ini.endGroup();
        });
        // The reader works on these values all the same; the file is tried again next time.
        if (!unwritten.isEmpty())
            qWarning("cannot write %s: %s", qPrintable(QDir::toNativeSeparators(path)), qPrintable(unwritten));
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Reader"));
    ReaderSettings s;
    const QString type =
        ini.value(QStringLiteral("Type"), createMissing ? QStringLiteral("virtual") : QString()).toString().trimmed().toLower();
    s.name = ini.value(QStringLiteral("Name")).toString().trimmed();
    s.cardCode = ini.value(QStringLiteral("CardCode")).toString().trimmed();
    QString problem;
    if (type == QLatin1String("pcsc"))
        s.type = Type::Pcsc;
    else if (type != QLatin1String("virtual"))
        problem = QStringLiteral("[Reader] Type=%1 is neither virtual nor pcsc").arg(type);
    // A bad code replaces any type problem: Type=usb with CardCode=12 reports only the code.
    if (!s.cardCode.isEmpty() && !PcscCardReader::parseCode(s.cardCode))
        problem = QStringLiteral("[Reader] CardCode must be six hexadecimal digits");
    if (error)
        *error = problem;
    return s;
}

std::unique_ptr<CardLibrary> makeCardLibrary(const QString& programDir, QString* error)
{
    QString problem;
    const ReaderSettings s = ReaderSettings::load(programDir, &problem, true);
    if (error)
        *error = problem;
    if (!problem.isEmpty())
        return std::make_unique<UnusableReader>();
    if (s.type == ReaderSettings::Type::Virtual)
        return std::make_unique<VirtualCardReader>(VirtualCardReader::defaultFolder(programDir));
    // load already set a problem for any code parseCode refuses, so here parseCode gives a value.
    const auto code = s.cardCode.isEmpty() ? MemoryCard::kFactoryCode : *PcscCardReader::parseCode(s.cardCode);
    return std::make_unique<PcscCardReader>(s.name, code);
}

QString chosenReaderName(const QString& programDir)
{
    QString problem;
    const ReaderSettings s = ReaderSettings::load(programDir, &problem);
    // The problem is ignored: an unknown or missing type leaves the default Virtual, so the
    // virtual folder's name is returned.
    if (s.type == ReaderSettings::Type::Pcsc)
        return PcscCardReader(s.name).readerName();
    return VirtualCardReader(VirtualCardReader::defaultFolder(programDir)).readerName();
}

} // namespace ombx
