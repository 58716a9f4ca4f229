#pragma once
#include <QString>

namespace ombx {

class Database;

namespace fees {

// The service fees the office charges for account events. The five fee
// windows are one design; a description tells them apart.
enum class Kind { OpenAccount, Reissue, ChangeMeter, CloseAccount, Transfer };

struct Description {
    QString objectName;        // the window's name
    QString caption;
    QString feeName;           // stored as Fee.Fee_name
    QString scheduleColumn;    // the FeeType column with the fee of a price type
    QString amountWhenMissing; // the amount when the schedule has no row for the price type
    QString savedMessage;
    QString failedMessage;
};

const Description& describe(Kind kind);

// The fee the schedule sets for a price type, as text; the description's
// amount when the schedule has no row for it.
QString scheduledAmount(Database& db, Kind kind, const QString& priceKey);

// The name of a price type; empty when there is no such type.
QString priceTypeName(Database& db, const QString& priceKey);

// What a fee window holds when "确定" is pressed.
struct Entry {
    QString customer;  // customer number
    QString name;
    QString priceType; // the name of the customer's price type
    QString feeName;
    QString amount;
    QString memo;
};

// The amount "0" (blanks around it allowed): nothing to store.
bool isZeroAmount(const QString& amount);

// Appends the fee as one row of Fee, stamped with now. Throws ConversionError
// when a field does not fit its column (an amount that is no number), and
// DatabaseError when the table cannot be written; nothing is stored then.
void store(Database& db, const Entry& entry);

} // namespace fees
} // namespace ombx
