/*
 * Tests the folder-backed VirtualCardReader, the meter emulation that works on it, the ombx-card
 * tool that shares the same folder, and the choice of reader from the settings file beside the
 * program. ReaderFixture gives each test a new folder with two cards, card1 in the slot, and the
 * reader opened. As the tests use them, OpenUSB returns 1 when it opens and 0 when it fails, reads
 * return -1 on failure, and writes return 0 on success and -1 or less on failure.
 */
#include "cardpassword.h"
#include "meter.h"
#include "testsupport.h"
#include "pcscreader.h"
#include "readerchoice.h"
#include "virtualreader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

// Members are built in order, so the folder exists before the reader is built on its path.
struct ReaderFixture : ::testing::Test {
    QTemporaryDir dir;
    VirtualCardReader reader{dir.path()};
    void SetUp() override
    {
        // setup(2) makes card1 and card2; the later tests find card1 in the slot.
        ASSERT_TRUE(reader.setup(2));
        ASSERT_EQ(reader.OpenUSB(), 1);
    }
    // A customer card as opening an account leaves it.
    void openAccount(int user = 57, int bureau = 3)
    {
        // Writes warn levels 2 and 10 and valid flag 255 together with the user and bureau; the
        // next test reads each of these back.
        ASSERT_EQ(reader.WriteNewUser(2, 10, 255, user, bureau), 0);
        ASSERT_EQ(reader.M_SetType(2), 0);
    }
};

} // namespace

TEST_F(ReaderFixture, ReadsFailWithoutACardOrBeforeOpening)
{
    // A blank card has type 0; after remove() every read fails, and the writes fail too.
    EXPECT_EQ(reader.GetCardType(), 0);
    reader.remove();
    EXPECT_EQ(reader.GetCardType(), -1);
    EXPECT_EQ(reader.GetUserNo(), -1);
    EXPECT_LE(reader.WriteUserKWH(10, 0, 1), -1);
    unsigned char a, b;
    EXPECT_LE(reader.ReadPassword(&a, &b), -1);
    EXPECT_EQ(reader.SanReadAckkwh(), -1.0);

    ASSERT_TRUE(reader.insert("card2"));
    // Closing fails reads even with a card in the slot; opening again restores them.
    reader.CloseUSB();
    EXPECT_EQ(reader.GetCardType(), -1);
    EXPECT_EQ(reader.OpenUSB(), 1);
    EXPECT_EQ(reader.GetCardType(), 0);
}

TEST_F(ReaderFixture, OpeningThenSellingWritesExactlyTheirFields)
{
    openAccount();
    EXPECT_EQ(reader.GetCardType(), 1);
    EXPECT_EQ(reader.M_ReadType(), 2);
    EXPECT_EQ(reader.GetUserNo(), 57);
    EXPECT_EQ(reader.GetBurNo(), 3);
    EXPECT_EQ(reader.GetWarn1(), 2);
    EXPECT_EQ(reader.GetWarn2(), 10);
    // A fresh account carries no valid purchase, so it can be sold to at once.
    EXPECT_EQ(reader.GetValiFlag(), 255);
    EXPECT_EQ(reader.GetKWH(), 0);

    // A sale of 120 kWh at index 4 for user 57 sets the flag to 0 and stores a password derived
    // from those three numbers.
    ASSERT_EQ(reader.WriteUserKWH(120, 4, 57), 0);
    EXPECT_EQ(reader.GetValiFlag(), 0);
    EXPECT_EQ(reader.GetKWH(), 120);
    unsigned char first = 0, second = 0;
    ASSERT_EQ(reader.ReadPassword(&first, &second), 0);
    EXPECT_EQ((CardPassword{first, second}), deriveCardPassword(120, 4, 57));
    EXPECT_EQ(reader.GetUserNo(), 57); // untouched by the sale

    // WriteValiflag's argument is the reverse of the stored flag: 0 stores 255 and 1 stores 0.
    EXPECT_EQ(reader.WriteValiflag(0), 0); // marks the purchase used
    EXPECT_EQ(reader.GetValiFlag(), 255);
    EXPECT_EQ(reader.WriteValiflag(1), 0); // leaves it valid
    EXPECT_EQ(reader.GetValiFlag(), 0);
    EXPECT_EQ(reader.WriteValiflag(0), 0);
    EXPECT_EQ(reader.WriteBurNo(9), 0);
    EXPECT_EQ(reader.GetBurNo(), 9);

    EXPECT_EQ(reader.ClearCard(), 0);
    EXPECT_EQ(reader.GetCardType(), 0);
    EXPECT_EQ(reader.GetUserNo(), 0);
    EXPECT_EQ(reader.GetValiFlag(), 255);

    // A test card as the test-card command makes it: reading it back gives its
    // levels and its quantity as a purchase not yet taken.
    ASSERT_EQ(reader.WriteBurNo(3), 0);
    ASSERT_EQ(reader.WriteWarn1(15), 0);
    ASSERT_EQ(reader.WriteWarn2(255), 0);
    // The test card keeps the bureau and the levels written just before it.
    ASSERT_EQ(reader.WriteTestCard(9999), 0);
    EXPECT_EQ(reader.GetCardType(), 2);
    EXPECT_EQ(reader.GetBurNo(), 3);
    EXPECT_EQ(reader.GetWarn1(), 15);
    EXPECT_EQ(reader.GetWarn2(), 255);
    EXPECT_EQ(reader.GetKWH(), 9999);
    EXPECT_EQ(reader.GetValiFlag(), 0);
    EXPECT_EQ(reader.ClearCard(), 0);
    // After a clear, WriteReset makes a card of type 3.
    EXPECT_EQ(reader.WriteReset(), 0);
    EXPECT_EQ(reader.GetCardType(), 3);
}

TEST_F(ReaderFixture, DamagedImagesFailAsCommunicationErrorsUntilCleared)
{
    openAccount();
    const QString path = QDir(dir.path()).filePath("card1.card");
    // A too-short file and a 64-byte run of a single byte value must both fail reads and writes;
    // ClearCard() then rewrites the image as blank.
    for (const QByteArray& junk : {QByteArray("short"), QByteArray(64, '\x7f')}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
        f.close();
        EXPECT_EQ(reader.GetCardType(), -1);
        EXPECT_EQ(reader.GetUserNo(), -1);
        EXPECT_LE(reader.WriteUserKWH(1, 0, 1), -1);
    }
    EXPECT_EQ(reader.ClearCard(), 0);
    EXPECT_EQ(reader.GetCardType(), 0);
}

TEST_F(ReaderFixture, FaultInjectionFailsTheNextCallsOnly)
{
    openAccount();
    // The count limits the fault to the next two calls; OpenUSB's fault, with no count, fails one
    // call.
    reader.failNext("WriteUserKWH", 2);
    EXPECT_LE(reader.WriteUserKWH(10, 0, 57), -1);
    EXPECT_LE(reader.WriteUserKWH(10, 0, 57), -1);
    EXPECT_EQ(reader.GetKWH(), 0); // nothing was written
    EXPECT_EQ(reader.WriteUserKWH(10, 0, 57), 0);
    reader.failNext("OpenUSB");
    EXPECT_EQ(reader.OpenUSB(), 0);
    EXPECT_EQ(reader.OpenUSB(), 1);
}

TEST_F(ReaderFixture, MeterTakesOnlyBoundPurchasesOnceAndWritesBack)
{
    openAccount(57, 3);
    Meter meter(reader);
    ASSERT_EQ(reader.WriteUserKWH(100, 0, 57), 0);
    // The meter takes the 100 kWh purchase and uses 30, so the card's back fields read 70
    // remaining and 30 used.
    auto r = meter.insertCard("card1", {.useKwh = 30});
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.tookPurchase);
    EXPECT_EQ(reader.GetValiFlag(), 255);
    EXPECT_EQ(reader.ReadUserNo(), 57);
    EXPECT_EQ(reader.ReadBuyTimes(), 1);
    EXPECT_EQ(reader.ReadBureadNo(), 3);
    EXPECT_EQ(reader.ReadWarn1(), 2);
    EXPECT_DOUBLE_EQ(reader.SanReadAckkwh(), 70);
    EXPECT_DOUBLE_EQ(reader.SanReadAUkwh(), 30);

    // The same index again (a replayed card) is refused.
    ASSERT_EQ(reader.WriteValiflag(1), 0);
    EXPECT_FALSE(meter.insertCard("card1").tookPurchase);
    // A purchase whose password does not bind it is refused.
    auto card = *reader.readCard("card1");
    card.validFlag = 0;
    card.index = 1;
    card.kwh = 500;
    reader.writeCard("card1", card);
    EXPECT_FALSE(meter.insertCard("card1").tookPurchase);
    // A tampered meter reports more used than it was ever sold; use stops at empty.
    r = meter.insertCard("card1", {.useKwh = 1000, .tamperKwh = 50});
    EXPECT_DOUBLE_EQ(reader.SanReadAckkwh(), 0);
    EXPECT_DOUBLE_EQ(reader.SanReadAUkwh(), 150);

    // A meter change starts the purchase index again at 0: the old meter has
    // taken index 0 already, the new one takes it.
    ASSERT_EQ(reader.WriteUserKWH(120, 0, 57), 0);
    EXPECT_FALSE(meter.insertCard("card1").tookPurchase);
    EXPECT_TRUE(meter.insertCard("card1", {.newMeter = true}).tookPurchase);
    EXPECT_EQ(reader.ReadBuyTimes(), 1);
    EXPECT_DOUBLE_EQ(reader.SanReadAckkwh(), 120);
    EXPECT_DOUBLE_EQ(reader.SanReadAUkwh(), 0);
}

TEST(CardTool, BadInputIsRefusedAndChangesNothing)
{
    QTemporaryDir dir;
    // The tool is found in the folder named by OMBX_BUILD_BIN.
    const QString tool = QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath("ombx-card");
    // Each call is a new process on the same folder; its exit code is the result.
    auto run = [&](const QStringList& args, QString* out = nullptr) {
        QProcess p;
        p.start(tool, QStringList{"--reader", dir.path()} + args);
        p.waitForFinished(10000);
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    };
    ASSERT_EQ(run({"setup"}), 0);
    QString listing;
    ASSERT_EQ(run({"list"}, &listing), 0);
    // "*" marks the card in the slot.
    EXPECT_TRUE(listing.contains("* card1")) << listing.toStdString();
    for (const QStringList& bad : {QStringList{"frobnicate"}, QStringList{"insert", "nope"},
                                   QStringList{"show", "nope"}, QStringList{"fail", "NoSuchFunction"},
                                   QStringList{"meter", "card1"}, QStringList{"new", "../escape"},
                                   QStringList{"meter", "card2", "--use", "-5"}, QStringList{"setup", "x"},
                                   QStringList{"meter", "card2", "--use"}})
        EXPECT_NE(run(bad), 0) << bad.join(' ').toStdString();
    QString after;
    run({"list"}, &after);
    EXPECT_EQ(after, listing);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("../escape.card")));

    QString shown;
    ASSERT_EQ(run({"show"}, &shown), 0);
    // Without a name, show describes the card in the slot.
    EXPECT_TRUE(shown.contains("kind: blank\n")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("valid: 255\n"));
}

TEST(CardTool, ArmsFaultsAndPlaysTheMeterForTheProgramsReader)
{
    // The tool and the program share the reader through its folder.
    QTemporaryDir dir;
    const QString tool = QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath("ombx-card");
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(tool, QStringList{"--reader", dir.path()} + args);
        p.waitForFinished(10000);
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
    };
    // This folder holds a single card, card1.
    ASSERT_EQ(run({"setup", "1"}).first, 0);
    VirtualCardReader reader(dir.path());
    ASSERT_EQ(reader.OpenUSB(), 1);
    ASSERT_EQ(reader.WriteNewUser(2, 10, 255, 57, 3), 0);
    ASSERT_EQ(reader.M_SetType(2), 0);
    ASSERT_EQ(reader.WriteUserKWH(100, 0, 57), 0);

    // A fault armed by the tool is seen by this process's reader, so the faults live in the
    // folder: two failures, then 100.
    EXPECT_EQ(run({"fail", "GetKWH", "2"}).first, 0);
    EXPECT_EQ(reader.GetKWH(), -1);
    EXPECT_EQ(reader.GetKWH(), -1);
    EXPECT_EQ(reader.GetKWH(), 100);

    // 100 kWh taken: remaining 100 - 12.5 = 87.5, and used 12.5 + 40 tampered = 52.5.
    const auto [code, said] = run({"meter", "card1", "--use", "12.5", "--tamper", "40"});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(said.contains("took 100 kWh")) << said.toStdString();
    EXPECT_EQ(reader.GetValiFlag(), 255);
    const QString shown = run({"show"}).second;
    for (const char* line : {"kind: customer\n", "user: 57\n", "valid: 255\n", "back-user: 57\n",
                             "back-remaining: 87.5\n", "back-used: 52.5\n"})
        EXPECT_TRUE(shown.contains(line)) << line << "\n" << shown.toStdString();
}

// The reader folder and every file in it (cards, the slot, the faults) are
// the owner's only, also when the umask would let others read them, and a
// card stays so when it is written.
TEST(VirtualReader, FolderAndCardsAreTheOwnersOnly)
{
    // Under umask 022, files would normally be readable by others; the reader still makes them
    // 0700 and 0600.
    ScopedUmask lenient(022);
    QTemporaryDir dir;
    const QString folder = dir.filePath("Reader");
    VirtualCardReader reader(folder);
    ASSERT_TRUE(reader.setup(2));
    // Arming a fault writes the faults file, which makes the fourth file.
    ASSERT_TRUE(reader.failNext("GetKWH", 1));
    ASSERT_EQ(reader.OpenUSB(), 1);
    ASSERT_EQ(reader.WriteNewUser(2, 10, 255, 57, 3), 0);
    EXPECT_EQ(fileMode(folder), 0700);
    const QStringList names = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(names.size(), 4); // two cards, the slot, the faults
    for (const QString& f : names)
        EXPECT_EQ(fileMode(QDir(folder).filePath(f)), 0600) << f.toStdString();
}

TEST_F(ReaderFixture, PresenceCallsNoCardFunction)
{
    // presence() must leave the armed GetCardType fault in place, so the next GetCardType still
    // fails once.
    ASSERT_TRUE(reader.failNext("GetCardType"));
    EXPECT_EQ(reader.presence(), CardLibrary::Presence::Card);
    EXPECT_EQ(reader.GetCardType(), -1) << "the armed fault is still there for the card function";
    EXPECT_EQ(reader.GetCardType(), 0);
    reader.remove();
    EXPECT_EQ(reader.presence(), CardLibrary::Presence::NoCard);
    // A folder that does not exist gives NoReader rather than NoCard.
    EXPECT_EQ(VirtualCardReader(dir.filePath("missing")).presence(), CardLibrary::Presence::NoReader);
}

TEST(ReaderChoice, TheSettingsFileBesideTheProgramChoosesTheReader)
{
    struct Case {
        const char* ini;  // the file as the office left it
        bool pcsc;        // else virtual
        bool refused;     // settings not understood: a reader that never opens
    };
    const Case cases[] = {
        {"", false, false},
        {"[Other]\nKey=1\n", false, false}, // another issue's settings are kept
        {"[Reader]\nType=pcsc\nName=Counter 1\nCardCode=a1B2c3\n", true, false},
        {"[Reader]\nType=PCSC\nName=\n", true, false},
        {"[Reader]\nType=usb\n", false, true},
        {"[Reader]\nType=pcsc\nCardCode=12345\n", false, true},
        {"[Reader]\nType=pcsc\nCardCode=12345G\n", false, true},
    };
    QTemporaryDir readerDir;
    // For the virtual reader, OMBX_READER names the folder, whatever the settings say.
    qputenv("OMBX_READER", readerDir.path().toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        QTemporaryDir program;
        const QString path = QDir(program.path()).filePath("OMBX256.ini");
        // An empty string means no file is written at all.
        if (*c.ini) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.ini);
        }
        QString error;
        // An object comes back even for refused settings: a reader whose OpenUSB fails, together
        // with the error text.
        const std::unique_ptr<CardLibrary> card = makeCardLibrary(program.path(), &error);
        ASSERT_TRUE(card);
        EXPECT_EQ(!error.isEmpty(), c.refused) << error.toStdString();
        if (c.refused) {
            EXPECT_EQ(card->OpenUSB(), 0);
            continue;
        }
        EXPECT_EQ(dynamic_cast<PcscCardReader*>(card.get()) != nullptr, c.pcsc);
        if (!c.pcsc) {
            auto* folder = dynamic_cast<VirtualCardReader*>(card.get());
            ASSERT_TRUE(folder);
            EXPECT_EQ(folder->folder(), QDir(readerDir.path()).absolutePath()) << "OMBX_READER still names the folder";
        }
        // The file is written back with the type chosen, in lower case, "virtual" when none was
        // given, and other sections are kept.
        QSettings written(path, QSettings::IniFormat);
        EXPECT_EQ(written.value("Reader/Type").toString().toLower(), c.pcsc ? "pcsc" : "virtual");
        if (QByteArray(c.ini).contains("Other")) {
            EXPECT_EQ(written.value("Other/Key").toString(), "1");
        }
    }
    qunsetenv("OMBX_READER");
}
