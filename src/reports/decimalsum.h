#pragma once
#include <QString>

namespace ombx {

// Adds decimal texts exactly, as the office counts money: 10 + 20.5 + 30 is
// 60.5 and a thousand sales of 0.1 are 100, never 99.99999999999. Each text
// is read as a decimal number (sign, digits, point, exponent) and kept as a
// whole number of its smallest unit; only a sum beyond what 38 digits hold
// falls back to floating point.
class DecimalSum {
public:
    // Adds the text; false (and nothing added) when it is no decimal number.
    bool add(const QString& text);
    // The sum in general form: no trailing zeros, up to 15 significant
    // digits ("60.5", "26", "0", "-4").
    QString text() const;
    double value() const;

private:
    void rescale(int scale);
    __int128 m_units = 0;          // the sum in units of 10^-m_scale
    int m_scale = 0;
    bool m_inexact = false;        // overflowed: m_double holds the sum
    long double m_double = 0;
};

// Whole-number sum: every text must be a whole number (blanks around it
// allowed); false when one is not, or the sum leaves 64 bits.
bool wholeSum(const QList<QString>& texts, qint64* sum);

} // namespace ombx
