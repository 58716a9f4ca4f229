#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

#include "cardop.h"
#include "money.h"

namespace ombx {

class CardLibrary;
class Database;

// The figures of one sale at the counter, and how a sale is recorded.
namespace sale {

struct Quote {
    qint64 quantity = 0;  // kWh
    double fee = 0;       // cost of the quantity, unrounded
    QString feeText;      // fee, two decimals
    QString dueText;      // by quantity only: what the customer pays now
    QString newBalance;   // balance left after the sale
    bool valid = true;    // by amount: false when the amount buys no countable quantity
};

// Fee of a quantity; the customer's balance is used before new money is asked.
Quote byQuantity(qint64 kwh, const CtRatio& ct, double unitPrice, double balance);
// Whole kWh the money and the balance buy; what buys no whole kWh stays as balance.
Quote byAmount(double paid, double balance, const CtRatio& ct, double unitPrice);

// What the buy window shows of the customer, with the maximum purchase of the
// meter type and the unit price of the price type.
struct Customer {
    QString name, priceType, meterNumber, ct, cardCount, meterType, buyCount, phone, address, rating, village;
    QString balance;        // "0.0" when the customer has none
    qint64 maxPurchase = 0; // 0 when the meter type is missing: every quantity is refused
    double unitPrice = 0;
};
// Loads the customer step by step; a database error stops the loading where
// it happened and sets *failed (the window then shows "数据库打开失败！").
Customer loadCustomer(Database& db, qint64 user, bool* failed);

// The message shown when the card does not read back what was written: the
// advice for a customer's card, given by the sale and the opening.
QString verifyFailedMessage();

// Everything the purchase row and the customer update need.
struct Record {
    qint64 user = 0;
    QString name;
    QString address;
    qint64 quantity = 0;
    qint64 cardCount = 0;   // Card_T before the sale
    qint64 buyCount = 0;    // Buy_T before the sale
    double unitPrice = 0;
    QString feeText;
    QString paidText;
    QString newBalance;
    QString account;        // login account
    QDateTime when;
};

// Why a sale cannot go ahead before the card is touched (the largest purchase,
// a quantity of 0, a price of 0); empty when it can.
QString refusal(qint64 quantity, qint64 maxPurchase, double unitPrice);

// A sale as one unit of work: the purchase written onto the customer's card
// (`card`: what the card showed when the sale was checked), verified, then the
// customer's counters and balance raised and the purchase row appended with
// the day's next receipt number (invoice::next), in one transaction.
cardop::Plan plan(const Record& r, const cardop::Shows& card);

// The purchase rows an operator recorded on one day, and the money taken.
struct DayTotals {
    qint64 count = 0;
    double paid = 0;
};
DayTotals dayTotals(Database& db, const QString& account, const QDate& day);

} // namespace sale
} // namespace ombx
