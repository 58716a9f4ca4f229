#pragma once
#include <QString>
#include <QtGlobal>

namespace ombx {

// Money as the office writes it: two decimals, half a cent rounded away from
// zero (0.125 shows 0.13), never "-0.00".
QString money(double amount);

// An amount taken to whole cents, half a cent away from zero, in plain double
// arithmetic: how a difference between two shown amounts is kept.
double wholeCents(double amount);

// A meter's current-transformer ratio "primary:secondary" (100:5); a text
// without ":" is both parts, ratio 1.
struct CtRatio {
    double primary = 1;
    double secondary = 1;
};
// Throws ConversionError when a part is not a number or is 0.
CtRatio parseCtRatio(const QString& bt);

// Why a ratio typed as its two parts cannot be stored (a part that is no
// number, a part of 0); empty when it can.
QString ctPartsRefusal(const QString& primary, const QString& secondary);

// What a quantity costs at a unit price through the ratio, as money text,
// computed in double arithmetic (quantity x price x primary / secondary).
QString amountText(qint64 kwh, double unitPrice, const CtRatio& ct);

} // namespace ombx
