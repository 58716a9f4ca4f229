#pragma once
#include <QList>
#include <QString>

#include "cardop.h"
#include "openaccount.h"

namespace ombx {

struct AppContext;
class CardLibrary;
class Database;
class Prompter;

// Changing a customer's meter: the card rewritten for the new meter (levels,
// capacity, and one purchase of the new quantity plus what the old meter had
// not taken, at index 0), the customer moved to the new meter with Card_T 1,
// and the change recorded as a purchase row.
namespace changemeter {

struct MeterType {
    QString key, text;   // Type_id, "Mtr_Type|Mtr_Spec"
    qint64 alarm = 0, cutOff = 0, maxPurchase = 0;
};

struct Loaded {
    enum Status { Ok, Stopped, Close };
    Status status = Stopped;
    qint64 user = -1;
    QString ct, name, address, meterNumber, priceType, priceText;
    QString ratingKey, priceKey, meterKey;
    qint64 buyCount = 0, alarm = 0, cutOff = 0;
    double unitPrice = 0;
    QString oldMeterType, oldRating;
    QList<MeterType> types;   // empty unless Ok
};
// The load of the window; messages through `prompter`.
Loaded load(Database& db, CardLibrary& card, Prompter& prompter);

// The cost of the new purchase, two decimals. Throws ConversionError for a
// CT ratio that is not one.
QString amount(qint64 quantity, double unitPrice, const QString& ct);

struct Request {
    int typeIndex = -1;          // into Loaded::types
    QString ratingKey;
    QString newMeterNumber;
    qint64 purchase = 0;         // the new purchase, kWh
    qint64 carried = 0;          // the purchase the old meter had not taken
    QString amountText, invoice, remark;
};
// Why the change cannot go ahead; empty when it can. Takes the new type's
// levels into `l` when the customer has none (kept for later clicks).
QString refusal(Loaded& l, const Request& r);
cardop::Plan plan(const Loaded& l, const Request& r, const cardop::Shows& card, const QString& account,
                  const QDateTime& when);

// The change sheet's values, by caption, in print order.
QList<QPair<QString, QString>> sheet(const QString& user, const QString& oldNumber, const QString& newNumber,
                                     const QString& oldType, const QString& newType, const QString& oldRating,
                                     const QString& newRating, const QString& purchase, const QString& price,
                                     const QString& amount, const QString& invoice, const QDate& day);
// Prints the sheet on the template "换表信息" (its fields are the values'
// names) through the preview, then marks the change's purchase row (`user`,
// `buyT`) printed. A printer that fails names its reason; the row is marked
// all the same.
void printSheet(AppContext& ctx, const QList<QPair<QString, QString>>& values, qint64 user, const QString& buyT);

} // namespace changemeter
} // namespace ombx
