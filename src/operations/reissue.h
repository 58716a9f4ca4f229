#pragma once
#include <QString>

#include "cardop.h"

namespace ombx {

class Database;

// Reissuing a lost or damaged card: the customer's account and last purchase
// onto a blank card, under the purchase index the lost card had, then a
// zero-quantity purchase row and an AddCard row. Card_T stays as it was.
namespace reissue {

struct Customer {
    bool found = false;
    bool lookupFailed = false;   // the previous-quantity query failed
    qint64 user = 0;
    QString name, address, ct, phone;
    QString meterType;           // Mtr_type|Mtr_Spec
    QString rating;
    QString priceKey, priceType;
    double unitPrice = 0;
    QString priceText;
    qint64 cardCount = 0, buyCount = 0;
    qint64 alarm = 0, cutOff = 0, maxPurchase = 0;
    QString previousQuantity = QStringLiteral("0");
};
// Looks the customer up by number. Throws ConversionError for counters that
// are not whole numbers.
Customer lookup(Database& db, qint64 user);

// "电量有效" when the lost card's purchase is to stay valid on the new card.
bool purchaseStaysValid(bool lostCardUsed, const QString& previousQuantity);

// Why the reissue cannot go ahead (the previous quantity above the largest
// purchase); empty when it can. Checked before the card is touched.
QString refusal(const Customer& c);

// The reissue as one unit of work: `blank` is the blank card the window was
// opened with, `bureau` the office's bureau number.
cardop::Plan plan(const Customer& c, bool lostCardUsed, const QString& remark, const cardop::Shows& blank, int bureau,
                  const QString& account, const QDateTime& when);

} // namespace reissue
} // namespace ombx
