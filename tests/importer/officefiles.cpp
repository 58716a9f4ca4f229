/*
 * Writes an old office's tables as Paradox files, built from value descriptions. fieldsFor maps
 * each schema column of a table to a Paradox field spec. writeTable feeds a SourceTable's rows
 * through a ParadoxWriter, one row at a time. writeOffice creates the folder and writes each table
 * of a SourceOffice into it.
 */
#include "officefiles.h"

#include "paradoxtable.h"
#include "schema.h"

#include <QDateTime>
#include <QDir>

namespace ombx {

// Matches names case-insensitively and returns the first hit, or -1 when no field has the name.
int SourceTable::field(const QByteArray& name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QList<paradox::FieldSpec> fieldsFor(const QString& table)
{
    QList<paradox::FieldSpec> out;
    // Fields follow the schema's column order, so field i of the written table is column i of the
    // schema.
    for (const Column& c : findTable(table)->columns) {
        const QByteArray n = c.name.toLatin1();
        switch (c.type) {
        case ColumnType::Integer: out.append({n, paradox::Long}); break;
        case ColumnType::AutoNumber: out.append({n, paradox::AutoIncrement}); break;
        case ColumnType::Number: out.append({n, paradox::Number}); break;
        case ColumnType::Money: out.append({n, paradox::Money}); break;
        case ColumnType::DateTime: out.append({n, paradox::Timestamp}); break;
        case ColumnType::Text:
            // A width of 0 or over 255 (say 300) falls to the memo branch; 1 to 255 stay alpha of
            // that width.
            if (c.width > 0 && c.width <= 255)
                out.append({n, paradox::Alpha, c.width});
            else
                out.append({n, paradox::Memo, 20});
            break;
        }
    }
    return out;
}

void writeTable(const QString& path, const SourceTable& table)
{
    paradox::ParadoxWriter w(path, table.fields);
    for (const auto& row : table.rows) {
        // Stops at whichever is shorter, so surplus values are dropped and a short row leaves its
        // last fields unset.
        for (int i = 0; i < row.size() && i < table.fields.size(); ++i) {
            const QVariant& v = row[i];
            // An unset field stays empty in the written row.
            if (v.isNull())
                continue;
            switch (v.typeId()) {
            case QMetaType::QString: w.setText(i, v.toString()); break;
            case QMetaType::QByteArray: w.setBytes(i, v.toByteArray()); break;
            case QMetaType::Double: w.setReal(i, v.toDouble()); break;
            case QMetaType::QDate: w.setDate(i, v.toDate()); break;
            case QMetaType::QTime: w.setTime(i, v.toTime()); break;
            case QMetaType::QDateTime: w.setTimestamp(i, v.toDateTime()); break;
            case QMetaType::Bool: w.setLogical(i, v.toBool()); break;
            // Types not listed, such as int and qint64, are written as whole numbers.
            default: w.setWhole(i, v.toLongLong()); break;
            }
        }
        w.addRow();
    }
    // Called once after every row has been added.
    w.finish();
}

void writeOffice(const QString& dir, const SourceOffice& office)
{
    QDir().mkpath(dir);
    // Each file takes its map key as its name; QMap visits keys in sorted order.
    for (auto it = office.begin(); it != office.end(); ++it)
        writeTable(QDir(dir).filePath(it.key() + QStringLiteral(".db")), it.value());
}

} // namespace ombx
