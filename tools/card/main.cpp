// ombx-card [--reader DIR] COMMAND: the virtual card reader and the customer's
// meter from the shell. The reader is DIR, else $OMBX_READER, else the folder
// Reader of the office (beside this tool and the program, or an installed
// program's data folder). With --pcsc it shows the
// card in a PC/SC reader and plays the meter on it.
#include "cardpassword.h"
#include "meter.h"
#include "officefolder.h"
#include "privatefiles.h"
#include "pcscreader.h"
#include "readerchoice.h"
#include "virtualreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <cmath>

namespace {

using namespace ombx;

// All normal output shares one stdout stream, created on first use, so lines written by show() and
// by the commands come out in order. It is flushed when the static stream is destroyed at exit.
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// The message is trimmed before the single newline is added, so a text ending in kUsage's own
// newline gets no blank line after it. Returning 1 lets callers write "return fail(...)" as the
// exit status.
int fail(const QString& message)
{
    QTextStream(stderr) << "ombx-card: " << message.trimmed() << "\n";
    return 1;
}

// Printed for help, and appended to the error for an unknown command or for wrong arguments.
const char* const kUsage =
    "usage: ombx-card [--reader DIR] COMMAND\n"
    "       ombx-card [--reader DIR] --pcsc [--pcsc-reader NAME] [--code HEX] readers|show|meter ...\n"
    "  setup [N]              make the reader usable; an empty reader gets N blank cards (3), the first on it\n"
    "  new NAME               make a blank card\n"
    "  insert NAME            put the card on the reader (taking any other off)\n"
    "  remove                 take the card off the reader\n"
    "  list                   the cards, * marks the one on the reader\n"
    "  show [NAME]            the card (default: the one on the reader), field by field\n"
    "  fail FUNCTION [COUNT [--after N]]  the next COUNT (1) calls of the card function fail,\n"
    "                         once N calls of it have passed; COUNT 0 disarms\n"
    "  meter NAME [--use KWH] [--tamper KWH] [--new-meter]\n"
    "                         the customer puts the card into the meter: it takes a valid purchase,\n"
    "                         uses KWH, reports KWH more used than sold (--tamper), or is a\n"
    "                         newly installed meter (--new-meter); it writes its figures back\n"
    "The reader is DIR, else $OMBX_READER, else the folder Reader of the office\n"
    "(beside this tool; ~/.local/share/ombx256 for an installed one).\n"
    "With --pcsc the card is the one in a PC/SC reader (NAME, else the first reader that holds a card):\n"
    "  readers                the PC/SC readers, * marks those that hold a card\n"
    "  show                   the card, field by field, with its slot and the tries left for its code\n"
    "  meter [--use KWH] [--tamper KWH] [--new-meter]\n"
    "                         the meter as above; meters are kept in the virtual reader's folder\n"
    "The card code is HEX, else CardCode of [Reader] in the office's OMBX256.ini, else FFFFFF.\n";

// The card function names that the fail command accepts. A name not listed here is refused before
// the reader is touched.
const QStringList kFunctions = {
    "OpenUSB",      "CloseUSB",     "GetCardType",   "M_ReadType",    "M_SetType",    "GetUserNo",  "GetBurNo",
    "GetKWH",       "GetValiFlag",  "GetWarn1",      "GetWarn2",      "ReadPassword", "ReadUserNo", "ReadBuyTimes",
    "ReadWarn1",    "ReadWarn2",    "ReadBureadNo",  "SanReadAckkwh", "SanReadAUkwh", "WriteUserKWH",
    "WriteNewUser", "WriteValiflag", "WriteBurNo",   "WriteWarn1",    "WriteWarn2",   "WriteCapacity",
    "WriteTestCard", "WriteReset",  "ClearCard",
};

// Prints every field of the card in a fixed order. The two password values go through CardPassword
// and are printed as two two-digit hex bytes; for example, bytes 10 and 255 print "0A FF".
void show(const CardImage& c)
{
    const CardPassword p{c.password1, c.password2};
    out() << "kind: " << c.kindName() << "\n"
          << "type: " << c.systemType << "\n"
          << "user: " << c.user << "\n"
          << "bureau: " << c.bureau << "\n"
          << "warn1: " << c.warn1 << "\n"
          << "warn2: " << c.warn2 << "\n"
          << "capacity: " << c.capacity << "\n"
          << "kwh: " << c.kwh << "\n"
          << "index: " << c.index << "\n"
          << "valid: " << c.validFlag << "\n"
          << "password: " << QString::asprintf("%02X %02X", p.customerByte, p.quantityByte) << "\n"
          << "back-user: " << c.backUser << "\n"
          << "back-buy-times: " << c.backBuyTimes << "\n"
          << "back-warn1: " << c.backWarn1 << "\n"
          << "back-warn2: " << c.backWarn2 << "\n"
          << "back-bureau: " << c.backBureau << "\n"
          << "back-remaining: " << c.backRemaining << "\n"
          << "back-used: " << c.backUsed << "\n";
}

// Accepts only non-negative, finite numbers. "2.5" gives 2.5 and true, while "-1" or any infinite
// or NaN result gives false. *value is written even when the text is refused.
bool readNumber(const QString& text, double* value)
{
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && *value >= 0 && std::isfinite(*value);
}

// The meter's options; an empty text when they are all understood.
QString readMeterOptions(QStringList args, Meter::Use* use)
{
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == "--new-meter") {
            use->newMeter = true;
            continue;
        }
        double* target = option == "--use" ? &use->useKwh : option == "--tamper" ? &use->tamperKwh : nullptr;
        if (!target)
            return QString("unknown option '%1'").arg(option);
        if (args.isEmpty() || !readNumber(args.takeFirst(), target))
            return QString("%1 needs a number of kWh, not below 0").arg(option);
    }
    return QString();
}

// The commands on a card in a PC/SC reader.
int pcscCommand(const QString& readerName, const QString& codeText, const QString& meterFolder, QStringList args)
{
    // The code comes from --code, else from CardCode in the office's reader settings. Any error
    // text from loading those settings is discarded.
    QString code = codeText;
    if (code.isEmpty()) {
        QString ignored;
        code = ReaderSettings::load(officeFolder(QCoreApplication::applicationDirPath()).path, &ignored).cardCode;
    }
    // An empty code falls back to MemoryCard::kFactoryCode. Otherwise parseCode gives no value for
    // text that is not six hex digits, and that refuses the command.
    const auto officeCode = code.isEmpty() ? MemoryCard::kFactoryCode : PcscCardReader::parseCode(code);
    if (!officeCode)
        return fail(QString("the card code '%1' is not six hexadecimal digits").arg(code));
    PcscCardReader reader(readerName, *officeCode);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();

    // Listing readers needs no open card, so it is handled before OpenUSB.
    if (command == "readers" && args.isEmpty()) {
        const auto all = reader.readers();
        if (!all)
            return fail(reader.lastError());
        for (const auto& r : *all)
            out() << (r.card ? "* " : "  ") << r.name << "\n";
        return 0;
    }
    // Every other command, even an unknown one, opens the reader first. With no usable reader, a
    // wrong command reports the reader's error rather than the usage text.
    if (reader.OpenUSB() < 1)
        return fail(reader.lastError());
    if (command == "show" && args.isEmpty()) {
        const auto d = reader.details();
        // The card is read only when its details could be read. Either failure reports the
        // reader's last error.
        const auto card = d ? reader.readCard() : std::nullopt;
        if (!card)
            return fail(reader.lastError());
        out() << "reader: " << d->reader << "\n"
              << "slot: " << (d->slot < 0 ? QString("none (a new card, read as blank)") : QString(d->slot ? "B" : "A"))
              << "\n"
              << "code tries left: " << d->triesLeft << "\n"
              << "header: " << QString::fromLatin1(d->header.toHex(' ')) << "\n"
              << "protection: " << QString::fromLatin1(d->protection.toHex(' ')) << "\n";
        show(*card);
        return 0;
    }
    if (command == "meter") {
        Meter::Use use;
        const QString problem = readMeterOptions(args, &use);
        if (!problem.isEmpty())
            return fail(problem);
        // The meters are kept as files in meterFolder, which main sets to the virtual reader's
        // folder. The folder is created here if it is missing.
        if (!QDir().mkpath(meterFolder))
            return fail(QString("cannot use the folder %1 for the meters").arg(meterFolder));
        // Read, play and write back in one session, so that the figures go
        // onto the card they came from.
        Meter::Result r;
        const bool written = reader.updateCard([&](CardImage& card) {
            r = Meter::play(meterFolder, card, use);
            return r.ok;
        });
        // A refusal by the meter is reported before a failed write. When the meter gave no
        // message, the reader's error is shown instead.
        if (!r.ok)
            return fail(r.message.isEmpty() ? reader.lastError() : r.message);
        if (!written)
            return fail("the meter could not write the card: " + reader.lastError());
        out() << r.message << "\n";
        return 0;
    }
    // Since fail() trims, the trailing newline of kUsage is dropped here.
    return fail(QString("unknown command or wrong arguments with --pcsc: %1\n").arg(command) + kUsage);
}

} // namespace

int main(int argc, char** argv)
{
    ombx::usePrivateFileModes();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString folder, pcscReader, code;
    bool pcsc = false;
    // Leading options are consumed until the first word that is not one, and that word becomes the
    // command. An option needing a value that has none also ends the loop and is then treated as
    // the command. For example, "--reader /tmp/r --pcsc show" gives folder /tmp/r, pcsc set and
    // args [show].
    for (;;) {
        if (args.size() >= 2 && args[0] == "--reader") {
            folder = args[1];
        } else if (args.size() >= 2 && args[0] == "--pcsc-reader") {
            // Naming a PC/SC reader implies --pcsc.
            pcsc = true;
            pcscReader = args[1];
        } else if (args.size() >= 2 && args[0] == "--code") {
            code = args[1];
        } else if (!args.isEmpty() && args[0] == "--pcsc") {
            pcsc = true;
            args.removeFirst();
            continue;
        } else {
            break;
        }
        // The two-word options drop both words here, while --pcsc removed its one word above and
        // skipped this step.
        args = args.mid(2);
    }
    // The default folder is worked out even with --pcsc, because the PC/SC meter command keeps its
    // meters in this folder.
    if (folder.isEmpty())
        folder = VirtualCardReader::defaultFolder(officeFolder(QCoreApplication::applicationDirPath()).path);
    // With --pcsc, help still prints the usage, and no command at all falls through to the "no
    // command" error.
    if (pcsc && !args.isEmpty() && args[0] != "help" && args[0] != "--help")
        return pcscCommand(pcscReader, code, folder, args);
    if (args.isEmpty())
        return fail(QString("no command\n") + kUsage);
    if (args[0] == "help" || args[0] == "--help") {
        out() << kUsage;
        return 0;
    }

    VirtualCardReader reader(folder);
    const QString command = args.takeFirst();
    QString error;

    if (command == "setup" && args.size() <= 1) {
        bool ok = true;
        // With no argument the count is 3. "setup 5" gives 5, while "setup x" or "setup 120" is
        // refused. The error's args[0] is reached only when an argument was given, since the
        // default leaves ok true.
        const int n = args.isEmpty() ? 3 : args[0].toInt(&ok);
        if (!ok || n < 0 || n > 99)
            return fail(QString("bad number of blank cards '%1' (0 to 99)").arg(args[0]));
        if (!reader.setup(n, &error))
            return fail(error);
        out() << "reader " << folder << ": " << reader.cards().join(' ') << "; on the reader: "
              << (reader.cardOnReader().isEmpty() ? QString("none") : reader.cardOnReader()) << "\n";
        return 0;
    }
    if (command == "new" && args.size() == 1)
        return reader.newCard(args[0], &error) ? 0 : fail(error);
    if (command == "insert" && args.size() == 1)
        return reader.insert(args[0], &error) ? 0 : fail(error);
    if (command == "remove" && args.isEmpty()) {
        // remove() returns false only as a failure to use the folder, so that is the message
        // given.
        return reader.remove() ? 0 : fail(QString("cannot use the reader folder %1").arg(folder));
    }
    if (command == "list" && args.isEmpty()) {
        const QString on = reader.cardOnReader();
        // Each card is read to show its kind, plus its user number when that is not 0. A card that
        // cannot be read is listed as unreadable rather than ending the list.
        for (const auto& name : reader.cards()) {
            const auto card = reader.readCard(name);
            out() << (name == on ? "* " : "  ") << name << "  "
                  << (card ? card->kindName() + (card->user ? QString(" user %1").arg(card->user) : QString())
                           : QString("unreadable"))
                  << "\n";
        }
        return 0;
    }
    if (command == "show" && args.size() <= 1) {
        // Without a name, show uses the card on the reader and fails when there is none.
        const QString name = args.isEmpty() ? reader.cardOnReader() : args[0];
        if (name.isEmpty())
            return fail("no card on the reader");
        const auto card = reader.readCard(name);
        if (!card)
            return fail(QString("card '%1' is missing or unreadable").arg(name));
        show(*card);
        return 0;
    }
    // Three shapes are accepted: FUNCTION, FUNCTION COUNT, and FUNCTION COUNT --after N. For
    // example, "fail GetKWH 2 --after 3" gives count 2 and after 3, and a bare "fail GetKWH" gives
    // count 1 and after 0.
    if (command == "fail" && (args.size() == 1 || args.size() == 2 || (args.size() == 4 && args[2] == "--after"))) {
        if (!kFunctions.contains(args[0]))
            return fail(QString("unknown card function '%1'").arg(args[0]));
        bool ok = true, okAfter = true;
        const int count = args.size() >= 2 ? args[1].toInt(&ok) : 1;
        if (!ok || count < 0)
            return fail(QString("bad count '%1'").arg(args[1]));
        const int after = args.size() == 4 ? args[3].toInt(&okAfter) : 0;
        if (!okAfter || after < 0)
            return fail(QString("bad count '%1'").arg(args[3]));
        return reader.failNext(args[0], count, after) ? 0 : fail(QString("cannot use the reader folder %1").arg(folder));
    }
    if (command == "meter" && !args.isEmpty()) {
        const QString name = args.takeFirst();
        Meter::Use use;
        const QString problem = readMeterOptions(args, &use);
        if (!problem.isEmpty())
            return fail(problem);
        // The meter works through the virtual reader on the named card.
        const Meter::Result r = Meter(reader).insertCard(name, use);
        if (!r.ok)
            return fail(r.message);
        out() << r.message << "\n";
        return 0;
    }
    return fail(QString("unknown command or wrong arguments: %1\n").arg(command) + kUsage);
}
