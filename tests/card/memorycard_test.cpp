#include "memorycard.h"

#include <QList>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

using P = MemoryCard::Presented;

// A reader that answers the presentation with `answer` and a read of the
// error counter with `counter` (nullptr: the reader gives no answer).
struct Case {
    const char* what;
    const char* answer;
    const char* counter; // "" : the counter must not be read
    P expected;
    int left;
};

} // namespace

TEST(MemoryCardPresent, ReadsEitherWayOfAnsweringAPresentedCode)
{
    const Case cases[] = {
        // The error counter in the answer: no further command.
        {"counter: taken", "9007", "", P::Accepted, 3},
        {"counter: refused", "9003", "", P::Refused, 2},
        {"counter: refused, last try", "9004", "", P::Refused, 1},
        {"counter: locked", "9000", "00000000", P::Refused, 0},
        // The storage-card convention.
        {"status: taken", "9000", "07000000", P::Accepted, 3},
        {"status: refused", "63C2", "", P::Refused, 2},
        {"status: refused, last try", "63C1", "", P::Refused, 1},
        {"status: refused, none left", "63C0", "", P::Refused, 0},
        {"status: locked", "6983", "", P::Refused, 0},
        {"status: refused without a count", "6300", "01000000", P::Refused, 1},
        // A refusal is never taken for acceptance, whatever the counter says.
        {"status: refused, counter full", "6300", "07000000", P::Refused, 3},
        // Nothing certain: the card is not taken as opened.
        {"counter unreadable", "9000", nullptr, P::Failed, -1},
        {"other status", "6A81", "", P::Failed, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<QByteArray> sent;
        MemoryCard card([&](const QByteArray& command) -> std::optional<QByteArray> {
            sent << command;
            if (command.startsWith(QByteArray::fromHex("FF20")))
                return QByteArray::fromHex(c.answer);
            if (command == QByteArray::fromHex("FFB1000004") && c.counter && *c.counter)
                return QByteArray::fromHex(c.counter) + QByteArray::fromHex("9000");
            return std::nullopt;
        });
        int left = -1;
        EXPECT_EQ(card.present({1, 2, 3}, &left), c.expected) << card.lastError().toStdString();
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(sent.first(), QByteArray::fromHex("FF20000003010203"));
        EXPECT_EQ(sent.size(), c.counter && !*c.counter ? 1 : 2);
        if (c.expected != P::Accepted) {
            EXPECT_FALSE(card.lastError().isEmpty());
        }
    }
}
