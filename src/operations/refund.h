#pragma once
#include <QString>

#include "cardop.h"

namespace ombx {

class CardLibrary;
class Database;
class Prompter;

// Refund or top-up of the quantity still on the card: the new quantity goes
// onto the card under the same purchase index and the signed difference is
// recorded in WasteNum; the money records stay as they are.
namespace refund {

struct Loaded {
    bool ok = false;        // false: the window closes
    qint64 user = -1;
    qint64 cardKwh = 0;     // the quantity now on the card
    QString name, address, phone;
    qint64 cardCount = 0;
    qint64 maxPurchase = 0; // of the customer's meter type; 0 when the type is missing
    bool found = false;     // the customer has a row
};
// Runs the command's card checks on the card now on the reader (messages
// through `prompter`; a card that fails them is not loaded) and reads its
// customer.
Loaded load(Database& db, CardLibrary& card, Prompter& prompter, int officeBureau);

// New quantity minus the quantity on the card; an empty entry counts as 0.
qint64 difference(const QString& newQuantity, qint64 cardKwh);

struct Request {
    qint64 quantity = 0;
    qint64 difference = 0;
    QString user, name, address, phone, remark;   // as the fields show them
};
// Why the write cannot go ahead; empty when it can.
QString refusal(const Loaded& l, const QString& newQuantity, qint64 difference);
cardop::Plan plan(const Loaded& l, const Request& r, const cardop::Shows& card, const QString& account);

} // namespace refund
} // namespace ombx
