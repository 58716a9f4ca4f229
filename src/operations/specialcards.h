#pragma once
#include "cardop.h"

#include <QString>

#include <optional>

namespace ombx {

class CardLibrary;
class Database;
class Prompter;

// 清卡, 复位卡, 测试卡 and the office's bureau number. The special cards write
// no database rows, but each runs through the card unit of work (cardop::run):
// its values checked before the card is touched, a note of the card being
// written committed first, the card identified again right before each write
// and read back after, and never a success message after a failed write.
namespace specialcards {

// The office's bureau number as these commands read it: Bur_id of the first
// Bur row, 0 while the table is empty.
int bureauNumber(Database& db);

// The plans of the three cards, for the card on the reader as `checked` read
// it (type -1: a card that could not be read). The commands below build them.
cardop::Plan clearPlan(const cardop::Shows& checked, const QString& account);
cardop::Plan resetPlan(const cardop::Shows& checked, qint64 bureau, const QString& account);
cardop::Plan testPlan(const cardop::Shows& checked, qint64 bureau, qint64 alarm, qint64 cutOff, qint64 quantity,
                      const QString& account);

// 清卡: any card is cleared after the question, but only the card that was on
// the reader when the question was asked. `settles` are the open intents the
// clearing settles (cardop::settledByClearing), named in the question and
// dropped once it is answered.
void clearCard(CardLibrary& card, Database& db, Prompter& prompter, const QString& account,
               const QList<cardop::Open>& settles = {});
// The 清卡 command: an opening or reissue that stopped before giving the card
// on the reader a purchase is settled by clearing that card, so that it can be
// done again; any other unfinished operation is resolved first and, when one
// stays open for this card, the card is not cleared.
void clearCardCommand(CardLibrary& card, Database& db, Prompter& prompter, const QString& account, bool administrator);

// 复位卡, after the blank-card check: `checked` is the card read when it passed.
void makeResetCard(CardLibrary& card, Database& db, Prompter& prompter, const cardop::Shows& checked,
                   const QString& account = {});

// 测试卡 "制作": the entries as typed; returns the message to show.
// *written is set when the card may have been written to (made, or partly).
struct TestEntries {
    QString alarm, cutOff, quantity;
};
QString makeTestCard(CardLibrary& card, Database& db, const TestEntries& entries, const cardop::Shows& checked,
                     bool* written = nullptr, const QString& account = {});
inline constexpr const char* kTestCardMade = "测试卡制作成功！";

// The first Bur row as the bureau window shows it; none while Bur is empty.
struct Bureau {
    QString number, name;
};
std::optional<Bureau> currentBureau(Database& db);

// 局号局名 "确定": checks the new number and replaces the Bur row in one
// transaction. Returns the message to show; empty when the bureau was set.
QString setBureau(Database& db, const QString& number, const QString& name);

} // namespace specialcards
} // namespace ombx
