#pragma once
#include <QString>

#include "cardop.h"

namespace ombx {

class CardLibrary;
class Database;
class Prompter;

// Correcting the last purchase while it is still on the card: the corrected
// quantity goes onto the card under the same purchase index, and the
// purchase row gets the new quantity, cost and amount due.
namespace rewrite {

// What the window shows and keeps of the customer and the purchase on the card.
struct Loaded {
    enum Status { Ok, Close, Mismatch };
    Status status = Close;
    qint64 user = -1;
    QString name, ct;
    qint64 buyCount = 0, cardCount = 0, maxPurchase = 0;
    double unitPrice = 0;
    QString priceText;        // shortest general form
    QString oldQuantity;      // UsrBuy.buy_q of the last purchase
    QString oldMoney;         // UsrBuy.Pmoney of the last purchase
    double pay = 0;           // UsrBuy.Pay of the last purchase
    bool messageShown = false;
};
// Runs the command's card checks on the card now on the reader (a customer
// card of this office whose purchase the meter has not taken), reads its
// customer, checks the card against the customer's count (messages through
// `prompter`) and loads the purchase. Ok: everything is known. Close: the
// window closes. Mismatch: only the customer number is known and nothing may
// be written.
Loaded load(Database& db, CardLibrary& card, Prompter& prompter, int officeBureau);

// The new cost of the rewritten quantity and the change against the old cost.
struct Cost {
    QString newMoney;   // two decimals
    double change = 0;  // in whole cents
    QString changeText; // "-10.00", "0", "10.00"
};
// Throws ConversionError for a CT ratio or an old amount that is not a number.
Cost cost(qint64 quantity, double unitPrice, const QString& ct, const QString& oldMoney);
// The amount due after the change, as stored ("40", "52.5").
QString newPay(double pay, double change);

struct Request {
    qint64 quantity = 0;
    QString newMoney;
    QString payText;
    QString remark;
};
// Why the rewrite cannot go ahead (the largest purchase); empty when it can.
QString refusal(const Loaded& l, qint64 quantity);
// The rewrite as one unit of work: `card` is the card the window was checked with.
cardop::Plan plan(const Loaded& l, const Request& r, const cardop::Shows& card, const QString& account);

} // namespace rewrite
} // namespace ombx
