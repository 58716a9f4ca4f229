/*
 * Builds and queries Report values. Page setup becomes a Qt page layout, and query results become
 * row lists, either through the report's own column fields (setRows) or through every result
 * column (DataSet::fromRows). Lookups of columns, header pairs and variables are linear scans that
 * return the first match. Variable values may be stored quoted by textVariable and are unquoted by
 * shownText when read. Column sums go through sumOfTexts, and the sheet and fromTemplate factories
 * set the defaults of their kind.
 */
#include "report.h"

#include "database.h"
#include "decimalsum.h"
#include "reporttemplate.h"

#include <QDir>

#include <cmath>

namespace ombx {

QPageLayout PageSetup::pageLayout() const
{
    QPageSize size;
    switch (paper) {
    case Paper::A4: size = QPageSize(QPageSize::A4); break;
    case Paper::A5: size = QPageSize(QPageSize::A5); break;
    // A custom size is taken in millimetres with ExactMatch, so Qt keeps the exact width and
    // height instead of snapping to a near standard size.
    case Paper::Custom:
        size = QPageSize(customSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        break;
    }
    // The margins are read as millimetres, the same unit as PageSetup.
    return QPageLayout(size, orientation, margins, QPageLayout::Millimeter);
}

DataSet DataSet::fromRows(const Rows& result)
{
    DataSet data;
    data.fields = result.columnNames();
    data.rows.reserve(result.count());
    for (int r = 0; r < result.count(); ++r) {
        QStringList row;
        row.reserve(data.fields.size());
        // Cells are taken by position, so each row holds exactly fields.size() texts in the order
        // of fields.
        for (int c = 0; c < data.fields.size(); ++c)
            row.append(result.text(r, c));
        data.rows.append(std::move(row));
    }
    return data;
}

int DataSet::fieldIndex(const QString& name) const
{
    // With field names that differ only in case, the first one wins.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void Report::addColumn(const QString& title, const QString& field, bool summed, double width)
{
    ReportColumn c;
    c.title = title;
    c.field = field;
    c.summed = summed;
    c.width = width;
    // Summed columns are right-aligned; all others keep the AlignLeft default.
    if (summed)
        c.alignment = Qt::AlignRight;
    columns.append(c);
}

void Report::setRows(const Rows& result)
{
    // Each report column is resolved to its result column once, before the rows are read; -1 marks
    // a field the result lacks.
    QList<int> source;
    for (const ReportColumn& c : columns)
        source.append(result.columnIndex(c.field));
    // Any previous rows are replaced, not appended to.
    rows.clear();
    rows.reserve(result.count());
    for (int r = 0; r < result.count(); ++r) {
        QStringList row;
        row.reserve(source.size());
        for (int c : source)
            row.append(c >= 0 ? result.text(r, c) : QString());
        rows.append(std::move(row));
    }
}

int Report::columnIndex(const QString& field) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Report::headerValue(const QString& label) const
{
    // Unlike the column and variable lookups, labels match exactly, case included.
    for (const HeaderItem& h : header)
        if (h.label == label)
            return h.value;
    return QString();
}

namespace {

// '53.50' → 53.50, 'it''s' → it's; any other value as it is.
QString shownText(const QString& value)
{
    // Only a value of two or more characters that is quoted at both ends is unquoted; a lone "'"
    // stays as it is.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))) {
        QString inner = value.mid(1, value.size() - 2);
        return inner.replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    return value;
}

} // namespace

QString textVariable(const QString& text)
{
    QString inner = text;
    // Quotes are doubled before the value is wrapped: it's → 'it''s', which shownText turns back
    // into it's.
    inner.replace(QStringLiteral("'"), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString Report::variable(const QString& name) const
{
    // QMap orders its keys case-sensitively, so a case-insensitive lookup has to scan; of two keys
    // that differ only in case, the first in key order wins.
    for (auto it = variables.begin(); it != variables.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return shownText(it.value());
    return QString();
}

bool Report::hasVariable(const QString& name) const
{
    for (auto it = variables.begin(); it != variables.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool Report::hasSummary() const
{
    // Only List reports have a summary line; a label alone is enough, even when no column is
    // summed.
    if (kind != Kind::List)
        return false;
    if (!summaryLabel.isEmpty())
        return true;
    for (const ReportColumn& c : columns)
        if (c.summed)
            return true;
    return false;
}

QStringList Report::sums() const
{
    QStringList out;
    for (int i = 0; i < columns.size(); ++i)
        out.append(columns[i].summed ? sumOfTexts(rows, i) : QString());
    return out;
}

QString Report::sum(const QString& field) const
{
    const int i = columnIndex(field);
    // The result is empty for an unknown field and for a column that is not summed.
    return i >= 0 && columns[i].summed ? sumOfTexts(rows, i) : QString();
}

Report Report::sheet(const QString& title, Paper paper)
{
    Report r;
    r.kind = Kind::Sheet;
    r.page.paper = paper;
    r.pageNumbers = false;
    r.titleLines << title;
    return r;
}

Report Report::fromTemplate(const QString& path, const DataSet& data, const QMap<QString, QString>& variables)
{
    return fromTemplate(ReportTemplate::load(path), data, variables);
}

Report Report::fromTemplate(std::shared_ptr<const ReportTemplate> layout, const DataSet& data,
                            const QMap<QString, QString>& variables)
{
    Report r;
    r.kind = Kind::Template;
    r.pageNumbers = false;
    // A null layout, from an unreadable template, keeps the default page.
    if (layout)
        r.page = layout->page;
    r.layout = std::move(layout);
    r.variables = variables;
    for (const QString& f : data.fields)
        r.addColumn(f, f);
    // The rows are already in field order, which is the order of the columns just added.
    r.rows = data.rows;
    return r;
}

// In 'g' form with 15 significant digits, 60.5 prints as "60.5" and 26.0 as "26".
QString numberText(double value)
{
    // -0 would print as "-0".
    return QString::number(value == 0 ? 0.0 : value, 'g', 15);
}

QString sumOfTexts(const RowList& rows, int column)
{
    // Each cell text goes to DecimalSum, which keeps the total as an exact decimal rather than as
    // a double.
    DecimalSum total;
    for (qsizetype r = 0; r < rows.size(); ++r)
        total.add(rows.cell(r, column));
    return total.text();
}

QString reportDirectory(const QString& programDir) { return QDir(programDir).filePath(QStringLiteral("Report")); }

QString templatePath(const QString& reportDir, const QString& name)
{
    // Example: the name "x" gives reportDir/x.rtpl.
    return QDir(reportDir).filePath(name + QLatin1String(kTemplateSuffix));
}

} // namespace ombx
