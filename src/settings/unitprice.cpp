/*
 * Adds a price type's five components into one unit price and reads that price for a Price_id. The
 * record overload and priceOfType both feed the five-value unitPrice, so every caller adds the
 * components the same way.
 */
#include "unitprice.h"

#include "database.h"
#include "errors.h"
#include "sqltext.h"

#include <QSqlRecord>

namespace ombx {
namespace {

// Null or blank text counts as 0. Text is trimmed before parsing, so " 0.5 " gives 0.5, while
// "abc" throws ConversionError with the text in its message.
long double component(const QVariant& v)
{
    if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
        return 0.0L;
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的电价").arg(v.toString()));
    return d;
}

} // namespace

double unitPrice(const QVariant& base, const QVariant& addon, const QVariant& plus, const QVariant& city,
                 const QVariant& sanxia)
{
    // The components are added one by one into a long double and rounded to double only at the
    // end.
    long double sum = component(base);
    sum += component(addon);
    sum += component(plus);
    sum += component(city);
    sum += component(sanxia);
    return static_cast<double>(sum);
}

double unitPrice(const QSqlRecord& row)
{
    return unitPrice(row.value(QStringLiteral("Base_P")), row.value(QStringLiteral("Addon_p")),
                     row.value(QStringLiteral("Plus_p")), row.value(QStringLiteral("City_p")),
                     row.value(QStringLiteral("Sanxia_p")));
}

QString unitPriceText(double unitPrice) { return QString::number(unitPrice, 'g', 15); }

TypePrice priceOfType(Database& db, const QString& priceId)
{
    const Rows p = db.select(QStringLiteral("Select Base_P,Addon_p,Plus_p,City_p,Sanxia_p,Price_type from PriceType "
                                            "where Price_id=") +
                             sqlQuote(priceId));
    TypePrice t;
    // An unknown id gives an empty name and a unit of 0.
    if (p.isEmpty())
        return t;
    t.name = p.text(0, "Price_type");
    t.unit = unitPrice(p.value(0, QStringLiteral("Base_P")), p.value(0, QStringLiteral("Addon_p")),
                       p.value(0, QStringLiteral("Plus_p")), p.value(0, QStringLiteral("City_p")),
                       p.value(0, QStringLiteral("Sanxia_p")));
    return t;
}

} // namespace ombx
