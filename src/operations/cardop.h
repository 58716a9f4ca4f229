#pragma once
#include "cardkind.h"
#include "database.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace ombx {

class CardLibrary;
class Prompter;

// Every operation that writes a card and the database runs through here, so
// that card and database never disagree: a sale written onto a card is a sale
// recorded, whatever fails or whenever the program is killed.
//
// `run` goes through four steps, each its own function: prove and commit the
// intent (check the whole plan, prove every table it writes takes a write
// now, commit the plan in CardOp: commitIntent); write and verify the card
// (the card on the reader identified again right before each write, then read
// back); judge, when writing stopped short, what the card holds from the card
// itself (judge); record (one transaction writes the rows and removes the
// intent: recordIntent). A leftover intent
// (a crash, a failed commit) is resolved from the card's evidence when the
// program starts and whenever a card is presented.
//
// Several counters may share one office database (PostgreSQL): each intent
// belongs to the counter that holds the card, and only that counter settles
// it from its card. Intents from before counters were told apart belong to
// no counter and are settled by whichever counter finds them first. An office
// on SQLite is one program's (one per office folder): every intent is its own.
namespace cardop {

// This machine's counter with this reader: "host/reader".
QString counterOf(const CardLibrary& card);

// What a card shows. A field of -1 is not compared.
struct Shows {
    // A type of kUnreadable expects no card that can be read: a damaged card
    // is cleared only while it still cannot be read.
    static constexpr int kUnreadable = -2;
    int type = -1;       // GetCardType: a cardkind
    int system = -1;     // M_ReadType: 2 marks a customer card of this system
    qint64 user = -1;    // GetUserNo
    int bureau = -1;     // GetBurNo
    qint64 kwh = -1;     // GetKWH
    int flag = -1;       // GetValiFlag: 0 the purchase waits for the meter, 255 taken
    int password1 = -1;  // ReadPassword, the customer byte
    int password2 = -1;  //               the quantity byte
};

// What the card on the reader shows now; type -1: no card or no answer.
Shows readCard(CardLibrary& card);
// The card's purchase fields as a purchase (kwh, index, user) writes them.
Shows purchase(Shows identity, qint64 kwh, qint64 index, qint64 user);
// Whether `now` shows everything `expected` names. Resolving ignores the flag
// (the meter may have taken the purchase since, but never offers a taken one
// again: an expected 255 that shows 0 differs) and needs the password bytes;
// verifying right after a write compares the flag, and the password bytes
// when the card gives them.
enum class Compare { Verify, Resolve };
bool shows(const Shows& expected, const Shows& now, Compare how);
// "空白卡", "用户卡（用户号 5）", "没有卡" ... for messages.
QString describe(const Shows& card);

// The one check right before every card write, used by every card operation:
// the card on the reader is still the card the operation was checked with
// (kind, customer number, bureau, and whatever else `expected` names). Returns
// an empty text when it is; else the message to show, nothing written.
QString sameCard(CardLibrary& card, const Shows& expected);

// One card function with its arguments, and what the card must show right
// before it is called.
struct CardWrite {
    CardWrite() = default;
    CardWrite(QString function, QList<qint64> args, Shows before, QString what = {}, QString failedText = {})
        : function(std::move(function)), args(std::move(args)), before(before), what(std::move(what)),
          failedText(std::move(failedText))
    {
    }
    QString function;     // "WriteUserKWH", "WriteNewUser", "M_SetType", ...
    QList<qint64> args;
    Shows before;
    QString what;         // what it puts on the card ("局号"), for telling a half-written card
    QString failedText;   // told when this write fails; empty: the plan's writeFailedText
};

// One row to write: appended, or (with `where`) an update of the matching rows.
// With `numberInvoice` the Invoice column gets the day's next receipt number
// (invoice::next) when the rows are written; being part of the stored intent,
// a row numbered after a restart is numbered alike.
struct RowWrite {
    QString table;
    Values values;
    Values where;
    bool numberInvoice = false;
};

// A plan without rows (the special cards) has no customer (user 0) and
// nothing to record: the intent is only the durable note that a card is being
// written. Its customer checks do not apply, a blank card before proves
// "before" when resolving (dropping it loses nothing), and when a write stops
// part way the operator is told the card's state and nothing is kept.
struct Plan {
    QString kind;          // "买电", "开户", ...: shown in messages, kept in CardOp
    qint64 user = 0;       // the customer the operation is for; 0: none
    QString account;       // the operator
    QDateTime when;
    QString summary;       // one line for messages: "用户 5 购电 100 kWh"
    QList<CardWrite> writes;
    Shows before;          // the card before the first write
    Shows after;           // the card once every write is done
    QList<RowWrite> rows;
    // What the operator is told, supplied by the plan's kind: when a card
    // write fails (the card left as it was), and when the card does not read
    // back as planned (a sale's advice to clean the card or reissue it).
    QString writeFailedText = QStringLiteral("写卡失败！");
    QString notVerifiedText = QStringLiteral("写卡失败！");
    // The counter the intent belongs to (counterOf); run sets it from its reader.
    QString counter;
};

// The frame of a plan that puts `quantity` onto the card in place of the
// purchase still on it, under that purchase's `index`: the card before and
// after (its kind, customer and bureau kept, the purchase waiting for the
// meter), and "<kind>失败！" when the write fails or does not verify. The
// caller adds the summary, the card write and the rows.
Plan replacingPurchase(const QString& kind, qint64 user, const QString& account, const Shows& card, qint64 quantity,
                       qint64 index);

// Checks the plan without touching card or database: every row converts and
// fits its columns, every card value is within its field. Returns the message
// naming what does not fit; empty when all fits.
QString check(const Plan& plan);

enum class Outcome {
    Done,             // card written and rows recorded
    NotStarted,       // refused before the card was touched: card and database unchanged
    CardUnchanged,    // the card write failed and the card shows its state before
    CardUncertain,    // the card shows neither state: the intent is kept; for a plan
                      // without rows the message tells the card's state, nothing is kept
    NotRecorded,      // the card is written; the rows wait in the intent
};
struct Result {
    Outcome outcome = Outcome::NotStarted;
    QString message;   // the reason, for the operator; empty for Done
    QString invoice;   // the receipt number a numbered row got

    bool done() const { return outcome == Outcome::Done; }
    // The card holds the operation, recorded or waiting in its intent: the
    // same card must not be written again for it.
    bool cardWritten() const { return outcome == Outcome::Done || outcome == Outcome::NotRecorded; }
    // The card may have been written to, wholly or in part.
    bool cardTouched() const { return outcome != Outcome::NotStarted && outcome != Outcome::CardUnchanged; }
};

// What the clerk is told of a run: `success` when it is done, else the
// reason. With a `heading` (the failure text of a plan without rows, whose
// reasons do not all name the operation) the reason stands under it.
QString told(const Result& result, const QString& success, const QString& heading = {});

// Carries out the plan: the steps below, in order.
Result run(Database& db, CardLibrary& card, const Plan& plan);

// Prove and commit the intent: the intent committed, every table the plan
// writes proved writable first. Also for measuring. Throws DatabaseError.
qint64 commitIntent(Database& db, const Plan& plan);

// Where writing the card stopped short of the plan.
struct Stop {
    QString why;            // what the operator is told first
    int written = 0;        // the plan's writes carried out before it stopped
    bool swapped = false;   // another card lay on the reader
};

// Judge a card that stopped short, from what it shows `now` (read again right
// after): it holds the planned result after all (a read that failed once), so
// the operation is recorded; it shows its state before, so the intent goes;
// anything else keeps the intent. A plan without rows keeps nothing and tells
// the card's state instead, and a card swapped in never finishes it.
struct Judgement {
    bool holdsPlan = false;    // record the operation
    bool dropIntent = false;   // else: the intent goes
    Outcome outcome = Outcome::CardUncertain;
    QString message;
};
Judgement judge(const Plan& plan, const Shows& now, const Stop& stop);

// Record: the plan's rows written and its intent removed in one transaction.
// Returns the receipt number a numbered row got. Throws DatabaseError.
QString recordIntent(Database& db, const Plan& plan, qint64 id);

// Resolves this counter's leftover intents (and those of no counter) against
// the card on the reader: the card shows the plan's result, so the rows are
// written; it shows the state before, so the intent is dropped; anything else
// keeps the intent. `resolved` gets one line per intent settled, `kept` one
// per intent left (for an administrator). Another counter's intents are left
// alone; one for the customer of the card on the reader makes the card wait
// (`elsewhere` tells it, naming that counter).
struct Resolution {
    QStringList resolved;
    QStringList kept;
    QStringList elsewhere;    // another counter's open intents for the card's customer
    bool keptForCard = false; // a kept intent concerns the customer of the card on the reader

    // The card on the reader must wait: an intent for its customer stays open.
    bool cardWaits() const { return keptForCard || !elsewhere.isEmpty(); }
};
Resolution resolve(Database& db, CardLibrary& card);

// Resolves leftover intents against the card on the reader and tells the
// operator in one message what was done. An administrator is also shown every
// intent that stays open, every counter's, and decides for this counter's, one
// by one, whether its card holds the operation (record it) or not (drop it),
// or leaves it. Returns false when an intent that stays open concerns the card
// on the reader: that card's command must not go ahead.
bool resolveAndTell(Database& db, CardLibrary& card, Prompter& prompter, bool administrator);

// An administrator's decision on a kept intent: record its rows (the card
// holds the operation) or drop it (the card does not).
struct Open {
    qint64 id;
    QString line;          // when, operator, counter, what: a row of a list
    bool readable;
    bool records = true;   // the plan has rows to record (not a special card)
    QString counter;       // empty: from before counters were told apart
};
// Every open intent, every counter's, oldest first.
QList<Open> openIntents(Database& db);
void settle(Database& db, qint64 id, bool recordIt);

// The open intents that clearing the card `now` settles: an opening or a
// reissue that stopped part way on this card, its account written but no
// purchase of it on the card yet. The operation did not happen and the card
// holds nothing of value, so they are dropped when the operator clears the
// card to do it again. Only `counter`'s own intents (and those of no
// counter). Empty also when the database cannot be read.
QList<Open> settledByClearing(Database& db, const Shows& now, const QString& counter);

// The customers with an intent still open (a new operation for them waits).
// Special-card intents (customer 0) concern no customer.
bool hasOpenIntent(Database& db, qint64 user);
// The counter holding the customer's oldest open intent; empty when it has
// none, or one of no counter.
QString openIntentCounter(Database& db, qint64 user);
// The largest customer number an open intent holds (0: none): a new account
// never takes a number an unfinished opening has written onto a card.
qint64 largestIntentCustomer(Database& db);

} // namespace cardop
} // namespace ombx
