#pragma once
#include "paradoxwriter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

namespace ombx {

// An office's tables as the old program kept them, described as values: the
// tests and the benchmark write them as Paradox files.
struct SourceTable {
    QList<paradox::FieldSpec> fields;
    QList<QList<QVariant>> rows; // by field; QVariant() stays empty
    // QString: a text (GBK); QByteArray: stored bytes as they are; qint64 /
    // int: a whole number; double; QDate, QTime, QDateTime; bool.
    int field(const QByteArray& name) const;
};
using SourceOffice = QMap<QString, SourceTable>; // by table name

// The Paradox fields the old program used for a table of the schema:
// Integer as long integer, auto-number as auto-increment, Number, Money,
// Date-time as timestamp, Text as alpha of its width (wider texts as memos
// with a 20-byte in-row part).
QList<paradox::FieldSpec> fieldsFor(const QString& table);
// Writes every table of the office into dir as "<Table>.db" (and .mb).
void writeOffice(const QString& dir, const SourceOffice& office);
void writeTable(const QString& path, const SourceTable& table);

} // namespace ombx
