/*
 * Sums decimal texts exactly as a 128-bit count of units of 10^-m_scale, raising the scale to the
 * finest input seen so far. parse splits a text into a mantissa and a power of ten, and add aligns
 * that value to the running scale before adding it. When a text has more than 36 significant
 * digits, needs a scale above 30, or would push the sum past 10^37, the sum switches to long
 * double for good. text prints exact sums in plain form and falls back to %g otherwise. wholeSum
 * is a separate 64-bit integer sum.
 */
#include "decimalsum.h"

#include <QList>

#include <cmath>
#include <limits>

namespace ombx {
namespace {

// Finest scale kept exactly: 30 fractional digits.
constexpr int kMaxScale = 30;
// Bound on |m_units|: __int128 reaches about 1.7e38, so adding two values below 10^37 cannot
// overflow.
const __int128 kLimit = [] {
    __int128 v = 1;
    for (int i = 0; i < 37; ++i)
        v *= 10;
    return v;                      // 10^37: room to add without overflow
}();

// Multiplies by 10^n in place and returns false before any step would pass kLimit; a partial
// product is then left in v.
bool mulPow10(__int128& v, int n)
{
    for (int i = 0; i < n; ++i) {
        if (v > kLimit / 10 || v < -kLimit / 10)
            return false;
        v *= 10;
    }
    return true;
}

// A decimal text as digits and a power of ten: "-12.50e1" → -1250, exponent -1.
struct Parsed {
    __int128 mantissa = 0;
    // The parsed value is mantissa × 10^exponent, and each digit after the point lowers the
    // exponent by one.
    int exponent = 0;
    bool tooLong = false;          // more digits than 36: read through double
};

// Accepts blanks around an optional sign, digits, an optional point with more digits, and an
// optional exponent; anything else is rejected. Leading zeros are not significant, so "0.000123"
// stays exact. For example, "-12.50e1" gives mantissa 1250 and exponent -2, then -1 after e1, and
// finally the sign is applied.
bool parse(const QString& raw, Parsed* out)
{
    const QString t = raw.trimmed();
    int i = 0;
    const int n = t.size();
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    int digits = 0, significant = 0;
    Parsed p;
    auto digit = [&](QChar c) {
        ++digits;
        if (significant == 0 && c == u'0')
            return;
        // Beyond 36 significant digits the mantissa stops growing, and add re-reads the whole text
        // as a double.
        if (++significant > 36) {
            p.tooLong = true;
            return;
        }
        p.mantissa = p.mantissa * 10 + (c.unicode() - u'0');
    };
    // Only ASCII digits are taken, because isDigit also accepts digits from other scripts.
    while (i < n && t[i].isDigit() && t[i].unicode() < 128)
        digit(t[i++]);
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            digit(t[i++]);
            if (!p.tooLong)
                --p.exponent;
        }
    }
    // "." or a bare sign is rejected, while "5." and ".5" are accepted.
    if (digits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            expNegative = t[i++] == u'-';
        int e = 0, expDigits = 0;
        while (i < n && t[i].isDigit() && t[i].unicode() < 128) {
            // The exponent is clamped at 100000 so a very long exponent cannot overflow int.
            e = std::min(e * 10 + (t[i++].unicode() - u'0'), 100000);
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
        p.exponent += expNegative ? -e : e;
    }
    if (i != n)
        return false;
    if (negative)
        p.mantissa = -p.mantissa;
    *out = p;
    return true;
}

// Renders a 128-bit value in decimal. Each remainder is made positive digit by digit, so negative
// values are never negated as a whole.
QString int128Text(__int128 v)
{
    if (v == 0)
        return QStringLiteral("0");
    const bool negative = v < 0;
    QString digits;
    while (v != 0) {
        const int d = int(v % 10);
        digits.prepend(QChar(u'0' + (d < 0 ? -d : d)));
        v /= 10;
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

} // namespace

void DecimalSum::rescale(int scale)
{
    // The scale only ever rises. If raising it would overflow, the current value moves to m_double
    // and the sum becomes inexact.
    if (scale <= m_scale || m_inexact)
        return;
    __int128 v = m_units;
    if (!mulPow10(v, scale - m_scale)) {
        m_inexact = true;
        m_double = value();
        return;
    }
    m_units = v;
    m_scale = scale;
}

// Returns false only for a text that is not a number, or whose value is not finite.
bool DecimalSum::add(const QString& text)
{
    Parsed p;
    if (!parse(text, &p))
        return false;
    bool ok = true;
    if (p.tooLong) {
        bool dok = false;
        // Too many digits for the exact path: the text is read as a double, and the sum becomes
        // inexact.
        const double d = text.trimmed().toDouble(&dok);
        if (!dok || !std::isfinite(d))
            return false;
        ok = false;
        if (!m_inexact) {
            m_double = value();
            m_inexact = true;
        }
        m_double += d;
        return true;
    }
    if (!m_inexact) {
        // Bring both to the finer of the two scales.
        __int128 v = p.mantissa;
        // The scale is the count of fractional digits: "12.5" gives 125 at scale 1, while "3e2"
        // gives scale -2 and so becomes 300 at scale 0.
        int scale = -p.exponent;
        if (scale < 0) {
            ok = mulPow10(v, -scale);
            scale = 0;
        }
        if (ok && scale > kMaxScale)
            ok = false;
        if (ok)
            rescale(scale);
        // Example: a sum of 60 at scale 0 plus "0.5" becomes 600 at scale 1, then 605, which
        // prints "60.5". Adding "30" to a sum at scale 1 turns v into 300.
        if (ok && !m_inexact && scale < m_scale)
            ok = mulPow10(v, m_scale - scale);
        if (ok && !m_inexact) {
            m_units += v;
            // The addition is undone here, so value() below is the sum before this text, and the
            // text is then added as a floating-point number.
            if (m_units > kLimit || m_units < -kLimit) {
                m_units -= v;
                ok = false;
            } else {
                return true;
            }
        }
        if (!m_inexact) {
            m_double = value();
            m_inexact = true;
        }
    }
    const long double d = (long double)p.mantissa * std::pow(10.0L, (long double)p.exponent);
    if (!std::isfinite((double)d))
        return false;
    m_double += d;
    return true;
}

double DecimalSum::value() const
{
    if (m_inexact)
        return double(m_double);
    // Exact sums are divided by 10^m_scale in long double before being narrowed to double.
    return double((long double)m_units / std::pow(10.0L, (long double)m_scale));
}

QString DecimalSum::text() const
{
    if (!m_inexact) {
        QString digits = int128Text(m_units < 0 ? -m_units : m_units);
        // Significant digits without the trailing zeros of the fraction.
        int scale = m_scale;
        // Example: units 6000 at scale 2 strip to "60" at scale 0. Units 5 at scale 4 keep "5",
        // giving integerDigits -3 and the output "0.0005".
        while (scale > 0 && digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) {
            digits.chop(1);
            --scale;
        }
        if (digits == QLatin1String("0"))
            return QStringLiteral("0");
        QString trimmedLead = digits;
        int significant = digits.size();
        while (significant > 1 && trimmedLead.endsWith(QLatin1Char('0'))) {
            trimmedLead.chop(1);
            --significant;
        }
        const int integerDigits = digits.size() - scale;
        // The plain form is used only within 15 significant and 15 integer digits, with at most
        // three zeros after the point; anything else uses %g.
        if (significant <= 15 && integerDigits <= 15 && integerDigits > -4) {
            QString out;
            if (scale == 0)
                out = digits;
            else if (integerDigits > 0)
                out = digits.left(integerDigits) + QLatin1Char('.') + digits.mid(integerDigits);
            else
                out = QStringLiteral("0.") + QString(-integerDigits, QLatin1Char('0')) + digits;
            return m_units < 0 ? QLatin1Char('-') + out : out;
        }
    }
    const double v = value();
    // Comparing with 0 turns -0.0 into 0, so "-0" is never printed.
    return QString::number(v == 0 ? 0.0 : v, 'g', 15);
}

// Stops at the first bad text or overflow and leaves *sum unchanged; an empty list gives 0.
bool wholeSum(const QList<QString>& texts, qint64* sum)
{
    qint64 total = 0;
    for (const QString& t : texts) {
        bool ok = false;
        const qint64 v = t.trimmed().toLongLong(&ok);
        if (!ok || __builtin_add_overflow(total, v, &total))
            return false;
    }
    *sum = total;
    return true;
}

} // namespace ombx
