#pragma once
#include <QDateTime>
#include <QString>

namespace ombx {

class CardLibrary;
class Database;

// 回抄: the figures the customer's meter wrote back onto the card, and the
// Retu row that keeps them.
namespace readback {

struct Fields {
    QString user, name, rating, cardCount, remaining, used, alarm, cutOff;
};

// Loads the card's figures into `fields`. Fields the load does not reach (an
// unknown customer, a meter type without a name) keep their text.
void load(CardLibrary& card, Database& db, Fields& fields);

// The number as the window shows it: shortest general form, up to 15 digits.
QString energyText(double kwh);

// Appends the one Retu row (empty texts as nulls). A value a column cannot
// take throws ConversionError naming the column; nothing is stored.
void save(Database& db, const Fields& fields, int bureau, const QDateTime& when);

} // namespace readback
} // namespace ombx
