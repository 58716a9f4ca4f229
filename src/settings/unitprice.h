#pragma once
#include <QString>
#include <QVariant>

class QSqlRecord;

namespace ombx {

class Database;

// The per-kWh unit price of a price type: base price, surcharge, line-loss
// fee, urban construction fee and Three Gorges fund added in that order in
// extended precision; an empty component counts as 0. Every screen that
// prices electricity uses this one rule. Throws ConversionError when a
// component is not a number.
double unitPrice(const QVariant& base, const QVariant& addon, const QVariant& plus, const QVariant& city,
                 const QVariant& sanxia);

// The unit price of a price-type row that holds the five columns by name
// (Base_P, Addon_p, Plus_p, City_p, Sanxia_p, in any case).
double unitPrice(const QSqlRecord& row);

// The unit price as a purchase row stores it: 15 significant digits.
QString unitPriceText(double unitPrice);

// A price type as the customer windows show and charge it.
struct TypePrice {
    QString name;    // price_type; empty when the type is gone
    double unit = 0; // 0 when the type is gone: every sale is then refused
};
// Reads the price type `priceId` (a Usr.Price_id) and its unit price. Throws
// DatabaseError when the statement fails, ConversionError when a component
// is not a number.
TypePrice priceOfType(Database& db, const QString& priceId);

} // namespace ombx
