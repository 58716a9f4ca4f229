#include "cardpassword.h"
#include "memorycard.h"
#include "pcscreader.h"
#include "pcscstack.h"

#include <QFile>

#include <gtest/gtest.h>
#include <winscard.h>

using namespace ombx;

namespace {

constexpr PcscCardReader::Code kOffice{0x5A, 0x17, 0xC3};

// A direct connection to the test reader, as another program would hold it.
struct RawConnection {
    SCARDCONTEXT context = 0;
    SCARDHANDLE handle = 0;
    DWORD protocol = 0;
    bool ok = false;
    RawConnection()
    {
        ok = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context) == SCARD_S_SUCCESS &&
             SCardConnect(context, PcscStack::readerName().toUtf8().constData(), SCARD_SHARE_EXCLUSIVE,
                          SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &handle, &protocol) == SCARD_S_SUCCESS;
    }
    ~RawConnection()
    {
        if (ok)
            SCardDisconnect(handle, SCARD_RESET_CARD);
        SCardReleaseContext(context);
    }
    MemoryCard card()
    {
        return MemoryCard([this](const QByteArray& c) -> std::optional<QByteArray> {
            unsigned char r[300];
            DWORD n = sizeof r;
            if (SCardTransmit(handle, protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0,
                              reinterpret_cast<const unsigned char*>(c.constData()), DWORD(c.size()), nullptr, r,
                              &n) != SCARD_S_SUCCESS)
                return std::nullopt;
            return QByteArray(reinterpret_cast<const char*>(r), int(n));
        });
    }
};

struct Pcsc : ::testing::Test {
    static void SetUpTestSuite() { PcscStack::shared(); }
    static void TearDownTestSuite() { PcscStack::stopShared(); }

    PcscStack& stack = PcscStack::shared();
    PcscCardReader reader{PcscStack::readerName(), kOffice};
    PcscStack::CodeAnswer answer = PcscStack::CodeAnswer::Counter;

    void SetUp() override
    {
        if (!stack.running())
            GTEST_SKIP() << stack.skipReason().toStdString();
        stack.setCodeAnswer(answer);
    }

    // The emulated card's file: main memory, protection, counter, code.
    QByteArray file(const QString& name)
    {
        QFile f(stack.cardFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int triesLeft(const QString& name) { return triesFromCounter(quint8(file(name).at(260))); }
    QByteArray code(const QString& name) { return file(name).mid(261, 3); }

    // A fresh card in the reader with customer 57's account on it.
    void openAccount(const QString& name)
    {
        ASSERT_TRUE(stack.insert(name));
        ASSERT_EQ(reader.OpenUSB(), 1) << reader.lastError().toStdString();
        ASSERT_EQ(reader.WriteNewUser(2, 10, 255, 57, 3), 0) << reader.lastError().toStdString();
        ASSERT_EQ(reader.M_SetType(2), 0) << reader.lastError().toStdString();
    }
};

// The tests that present codes, on a reader of each way of answering one;
// each card's name carries the answer, so the two runs keep apart cards.
struct EitherAnswer : Pcsc, ::testing::WithParamInterface<PcscStack::CodeAnswer> {
    EitherAnswer() { answer = GetParam(); }
    QString card(const char* name) const { return QString("%1_%2").arg(name, codeAnswerName(answer)); }
};

const QByteArray kOfficeBytes("\x5A\x17\xC3", 3);

} // namespace

TEST_P(EitherAnswer, ANewCardOpensWithTheOfficeCodeAndKeepsWhatWasWritten)
{
    const QString fresh = card("fresh");
    ASSERT_TRUE(stack.insert(fresh));
    ASSERT_EQ(reader.OpenUSB(), 1) << reader.lastError().toStdString();
    // A card never written by the office reads as a blank card.
    EXPECT_EQ(reader.GetCardType(), 0);
    EXPECT_EQ(reader.GetValiFlag(), 255);
    ASSERT_EQ(reader.WriteNewUser(2, 10, 255, 57, 3), 0) << reader.lastError().toStdString();
    ASSERT_EQ(reader.M_SetType(2), 0);
    ASSERT_EQ(reader.WriteUserKWH(120, 4, 57), 0);

    ASSERT_TRUE(stack.insert(fresh)); // taken out and put back
    const auto card = reader.readCard();
    ASSERT_TRUE(card) << reader.lastError().toStdString();
    EXPECT_EQ(card->kind, CardImage::Customer);
    EXPECT_EQ(card->systemType, 2);
    EXPECT_EQ(card->user, 57u);
    EXPECT_EQ(card->bureau, 3);
    EXPECT_EQ(card->warn1, 2);
    EXPECT_EQ(card->warn2, 10);
    EXPECT_EQ(card->kwh, 120u);
    EXPECT_EQ(card->index, 4);
    unsigned char first = 0, second = 0;
    ASSERT_EQ(reader.ReadPassword(&first, &second), 0);
    EXPECT_EQ((CardPassword{first, second}), deriveCardPassword(120, 4, 57));

    // The card now answers to the office's code only, which its readable
    // memory does not hold; the maker's header is untouched; the image lies
    // in the slot the selector names, in the virtual reader's layout.
    const QByteArray bytes = file(fresh);
    EXPECT_EQ(code(fresh), kOfficeBytes);
    EXPECT_EQ(triesLeft(fresh), 3);
    EXPECT_FALSE(bytes.left(256).contains(kOfficeBytes));
    EXPECT_EQ(bytes.left(4), QByteArray("\xA2\x13\x10\x91", 4));
    const int slot = bytes.at(PcscCardReader::kSlotSelector) == 0 ? PcscCardReader::kSlotA : PcscCardReader::kSlotB;
    EXPECT_EQ(bytes.mid(slot, CardImage::kSize), card->encode());

    // Without a name the reader is the first one that holds a card.
    PcscCardReader anyReader({}, kOffice);
    ASSERT_EQ(anyReader.OpenUSB(), 1);
    EXPECT_EQ(anyReader.GetUserNo(), 57);
}

TEST_F(Pcsc, EveryReaderFailureIsACommunicationError)
{
    EXPECT_EQ(reader.GetCardType(), -1) << "before OpenUSB";
    PcscCardReader missing("No Such Reader", kOffice);
    EXPECT_EQ(missing.OpenUSB(), 0);
    EXPECT_EQ(missing.presence(), CardLibrary::Presence::NoReader);

    // No card in any reader.
    ASSERT_TRUE(stack.pull());
    ASSERT_EQ(reader.OpenUSB(), 1);
    EXPECT_EQ(reader.presence(), CardLibrary::Presence::NoCard);
    EXPECT_EQ(reader.GetCardType(), -1);
    EXPECT_EQ(reader.WriteNewUser(2, 10, 255, 57, 3), -1);
    EXPECT_TRUE(reader.lastError().contains("no card")) << reader.lastError().toStdString();
    PcscCardReader anyReader({}, kOffice);
    ASSERT_EQ(anyReader.OpenUSB(), 1);
    EXPECT_EQ(anyReader.GetUserNo(), -1);

    // Another program holds the reader: the call waits a little, then fails.
    openAccount("busy");
    EXPECT_EQ(reader.presence(), CardLibrary::Presence::Card);
    {
        RawConnection other;
        ASSERT_TRUE(other.ok);
        EXPECT_EQ(reader.GetUserNo(), -1);
        EXPECT_TRUE(reader.lastError().contains("busy")) << reader.lastError().toStdString();
    }
    EXPECT_EQ(reader.GetUserNo(), 57);

    // A damaged image fails every call but the clearing, which mends it.
    QByteArray bytes = file("busy");
    const int slot = bytes.at(PcscCardReader::kSlotSelector) == 0 ? PcscCardReader::kSlotA : PcscCardReader::kSlotB;
    bytes[slot + 10] = char(bytes[slot + 10] ^ 0x40);
    ASSERT_TRUE(stack.pull());
    {
        QFile f(stack.cardFile("busy"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ASSERT_TRUE(stack.insert("busy"));
    EXPECT_EQ(reader.GetCardType(), -1);
    EXPECT_EQ(reader.WriteUserKWH(10, 0, 57), -1);
    EXPECT_TRUE(reader.lastError().contains("damaged")) << reader.lastError().toStdString();
    EXPECT_EQ(reader.ClearCard(), 0) << reader.lastError().toStdString();
    EXPECT_EQ(reader.GetCardType(), 0);
}

TEST_F(Pcsc, ACardPulledDuringAWriteStillHoldsTheImageItHadBefore)
{
    // Pulled before the first byte, inside the new image, with the image
    // complete but the selector not yet switched.
    for (const int pullAfter : {0, 20, 64}) {
        SCOPED_TRACE(pullAfter);
        const QString name = QString("pulled%1").arg(pullAfter);
        openAccount(name);
        ASSERT_EQ(reader.WriteUserKWH(100, 0, 57), 0);
        const auto before = reader.readCard();
        ASSERT_TRUE(before);

        ASSERT_TRUE(stack.insert(name, {"--pull-after-bytes", QString::number(pullAfter)}));
        EXPECT_LE(reader.WriteUserKWH(50, 1, 57), -1);
        ASSERT_TRUE(stack.insert(name));
        const auto after = reader.readCard();
        ASSERT_TRUE(after) << reader.lastError().toStdString();
        EXPECT_EQ(after->encode(), before->encode());

        ASSERT_EQ(reader.WriteUserKWH(50, 1, 57), 0);
        EXPECT_EQ(reader.GetKWH(), 50);
    }
}

TEST_P(EitherAnswer, ARefusedCodeIsNeverRetriedUntilTheCardLocks)
{
    const QString foreign = card("foreign"), early = card("early"), halfnew = card("halfnew");
    // A card of another system: neither the maker's code nor the office's.
    ASSERT_TRUE(stack.insert(foreign, {"--code", "111111"}));
    ASSERT_EQ(reader.OpenUSB(), 1);
    EXPECT_EQ(reader.GetCardType(), 0); // reading needs no code
    EXPECT_EQ(reader.WriteNewUser(2, 10, 255, 57, 3), -1);
    EXPECT_TRUE(reader.lastError().contains("refused")) << reader.lastError().toStdString();
    EXPECT_EQ(triesLeft(foreign), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader.WriteNewUser(2, 10, 255, 57, 3), -1);
    EXPECT_EQ(triesLeft(foreign), 1) << "the last try is never used";
    EXPECT_EQ(code(foreign), QByteArray("\x11\x11\x11", 3));

    // A card written while the office had no code of its own still has the
    // maker's: the office's code is refused once, the maker's is taken, and
    // the card gets the office's code.
    ASSERT_TRUE(stack.insert(early));
    PcscCardReader noCode(PcscStack::readerName());
    ASSERT_EQ(noCode.OpenUSB(), 1);
    ASSERT_EQ(noCode.WriteNewUser(2, 10, 255, 57, 3), 0);
    EXPECT_EQ(code(early), QByteArray("\xFF\xFF\xFF", 3));
    EXPECT_EQ(reader.WriteUserKWH(30, 0, 57), 0) << reader.lastError().toStdString();
    EXPECT_EQ(code(early), kOfficeBytes);
    EXPECT_EQ(triesLeft(early), 3);
    EXPECT_EQ(noCode.WriteUserKWH(40, 1, 57), -1) << "the maker's code no longer opens it";
    EXPECT_EQ(triesLeft(early), 2);

    // A new card pulled after its code was changed but before its first
    // image: it still reads as new, and the office's code opens it.
    ASSERT_TRUE(stack.insert(halfnew, {"--pull-after-bytes", "0"}));
    EXPECT_EQ(reader.WriteNewUser(2, 10, 255, 57, 3), -1);
    ASSERT_TRUE(stack.insert(halfnew));
    EXPECT_EQ(code(halfnew), kOfficeBytes);
    EXPECT_EQ(reader.GetCardType(), 0);
    EXPECT_EQ(reader.WriteNewUser(2, 10, 255, 57, 3), 0) << reader.lastError().toStdString();
    EXPECT_EQ(triesLeft(halfnew), 3);
    EXPECT_EQ(reader.GetUserNo(), 57);
}

TEST_P(EitherAnswer, TheEmulatedCardKeepsTheMemoryCardRules)
{
    ASSERT_TRUE(stack.insert(card("rules")));
    RawConnection raw;
    ASSERT_TRUE(raw.ok);
    MemoryCard card = raw.card();
    ASSERT_TRUE(card.selectType());
    EXPECT_FALSE(card.update(40, "x")) << "no update before the code";
    ASSERT_EQ(card.present(MemoryCard::kFactoryCode), MemoryCard::Presented::Accepted);
    ASSERT_TRUE(card.update(0, QByteArray("\x00\x00\x00\x00\x55", 5)));
    EXPECT_EQ(card.read(0, 5), QByteArray("\xA2\x13\x10\x91\x55", 5)) << "protected header bytes stay";
    EXPECT_EQ(card.protectionBits(), QByteArray("\xF0\xFF\xFF\xFF", 4));

    int left = -1;
    const MemoryCard::Code wrong{1, 2, 3};
    for (const int expected : {2, 1, 0}) {
        EXPECT_EQ(card.present(wrong, &left), MemoryCard::Presented::Refused);
        EXPECT_EQ(left, expected);
    }
    EXPECT_EQ(card.present(MemoryCard::kFactoryCode, &left), MemoryCard::Presented::Refused) << "locked for good";
    EXPECT_EQ(left, 0);
    EXPECT_EQ(card.triesLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pcsc, EitherAnswer,
                         ::testing::Values(PcscStack::CodeAnswer::Counter, PcscStack::CodeAnswer::Status),
                         [](const auto& info) { return std::string(codeAnswerName(info.param)); });
