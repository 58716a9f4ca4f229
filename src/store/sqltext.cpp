/*
 * Turns values into SQL literals: sqlQuote doubles single quotes, sqlContains escapes LIKE
 * wildcards before quoting, and sqlNumber passes only text that matches a decimal pattern,
 * trimmed.
 */
#include "sqltext.h"

#include "errors.h"

#include <QRegularExpression>

namespace ombx {

QString sqlQuote(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString sqlContains(const QString& value)
{
    QString v = value;
    // The backslash is doubled first, so the backslashes added for % and _ are not doubled again.
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('%'), QLatin1String("\\%"));
    v.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return sqlQuote(QLatin1Char('%') + v + QLatin1Char('%')) + QLatin1String(" ESCAPE '\\'");
}

QString sqlNumber(const QString& value)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*[-+]?(\d+(\.\d*)?|\.\d+)\s*$)"));
    if (!re.match(value).hasMatch())
        throw ConversionError(QStringLiteral("“%1”不是有效的数字").arg(value));
    return value.trimmed();
}

QString sqlNumber(qint64 value) { return QString::number(value); }

} // namespace ombx
