#include "money.h"

#include "errors.h"

#include <cmath>

namespace ombx {

QString money(double amount)
{
    // Half a cent rounds away from zero, as amounts on the office's receipts
    // always have.
    const long double cents = std::round(static_cast<long double>(amount) * 100.0L);
    QString s = QString::number(static_cast<double>(cents / 100.0L), 'f', 2);
    if (s == QLatin1String("-0.00"))
        s = QStringLiteral("0.00");
    return s;
}

double wholeCents(double amount) { return std::round(amount * 100.0) / 100.0; }

CtRatio parseCtRatio(const QString& bt)
{
    const int colon = bt.indexOf(QLatin1Char(':'));
    const QString a = colon < 0 ? bt : bt.left(colon);
    const QString b = colon < 0 ? bt : bt.mid(colon + 1);
    bool okA = false, okB = false;
    CtRatio r{a.trimmed().toDouble(&okA), b.trimmed().toDouble(&okB)};
    if (!okA || !okB || r.secondary == 0 || r.primary == 0)
        throw ConversionError(QStringLiteral("电表倍率“%1”不是有效的变比").arg(bt));
    return r;
}

QString ctPartsRefusal(const QString& primary, const QString& secondary)
{
    // A part that is empty or 0 would make every later sale of the customer
    // fail on the division by it.
    for (const QString* part : {&primary, &secondary}) {
        bool ok = false;
        const double v = part->trimmed().toDouble(&ok);
        if (!ok)
            return QStringLiteral("电流互感器倍率（CT）有非法字符！");
        if (v == 0)
            return QStringLiteral("电流互感器倍率（CT）不能为0！");
    }
    return {};
}

QString amountText(qint64 kwh, double unitPrice, const CtRatio& ct)
{
    return money(static_cast<double>(kwh) * unitPrice * ct.primary / ct.secondary);
}

} // namespace ombx
