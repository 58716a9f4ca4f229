#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace ombx {

class Database;
struct DatabaseSettings;

enum class ColumnType { Integer, AutoNumber, Number, Money, Text, DateTime };

struct Column {
    QString name;
    ColumnType type;
    int width = 0; // Text width in GBK bytes; 0 = no limit of its own
};

struct Index {
    QStringList columns;
    bool unique = false;
};

struct Table {
    QString name;      // as the statements name it, e.g. "UsrBuy"
    QList<Column> columns;
    QList<Index> indexes;

    QString file = {}; // the file it lives in, when not a file of its own

    QString fileName() const { return file.isEmpty() ? name + QStringLiteral(".db") : file; }
    // Column by name, without regard to case; nullptr when absent.
    const Column* column(const QString& name) const;
};

// The sixteen tables of the office database.
const QList<Table>& tables();
// The program's own bookkeeping tables beside them (the card operations under
// way), kept in a file of the sixteen (see Table::file).
const QList<Table>& ownTables();
// The sixteen and our own.
QList<Table> allTables();
// A table by its name or its file name ("usrbuy", "AddCard.DB", "DelUsr",
// "CardOp"), without regard to case; nullptr when it is none of them.
const Table* findTable(const QString& nameOrFile);

// CREATE INDEX IF NOT EXISTS statements for every index of t, named by their
// place in t.indexes (T_ix1, T_ix2, ...: new indexes go at the end of the
// list); schema is the attached schema name, or empty.
QStringList indexStatements(const Table& t, const QString& schema);
// Creates t (IF NOT EXISTS) with its indexes in its file in dir, making the
// file when it is missing.
void createTableFile(const QString& dir, const Table& t);

// The value a column stores for a typed text: an empty (or, in a number
// column, blank) text is null, an Integer column takes only a whole number, a
// Number or Money column only a number, a Date-time column a moment (stored
// as yyyy-MM-dd hh:mm:ss), a Text column no more GBK bytes than its width.
// Throws ConversionError naming the text and `label` otherwise.
// A Text column takes no NUL character. The messages show at most the first
// 20 characters of the text (shownValue).
QVariant convertText(const Column& column, const QString& text, const QString& label);
// A typed value as a message shows it: its first 20 characters and "…" when
// longer, a NUL shown as ␀.
QString shownValue(const QString& text);

// One row's values as texts by column name, and the same converted.
using TextValues = QList<QPair<QString, QString>>;
struct ConvertedValue {
    const Column* column;
    QVariant value;
};
// Whether a row fits its table: every text converted by its column as
// convertText does (type, width). Used for appends and updates alike, and by
// operations that check their rows before a card is touched. Throws
// DatabaseError for an unknown table or column, ConversionError for a value
// that does not fit.
QList<ConvertedValue> convertRow(const Table& table, const TextValues& values);

// Installs the sixteen empty tables, our own tables and one administrator
// account (class 0, its password stored as a hash) into dir, creating dir
// when needed, at the current schema version. Throws DatabaseError, touching
// nothing, when dir already holds any of the table files.
void installDatabase(const QString& dir, const QString& account = QStringLiteral("admin"),
                     const QString& password = QStringLiteral("admin"));

// The first few tables a PostgreSQL database holds (none: it is empty).
QStringList tablesPresent(Database& db);

// The statements that make the same tables (and our own, the schema version
// and the functions the statements rely on) in one PostgreSQL database.
QStringList postgresStatements();
// Installs them with the first administrator into the PostgreSQL database
// the settings name, at the current schema version, in one transaction that
// also runs `more` (the trial office's rows). Throws DatabaseError, touching
// nothing, when the database already holds any table.
void installDatabase(const DatabaseSettings& settings, const QString& account, const QString& password,
                     const std::function<void(Database&)>& more = {});
// Appends the first administrator account (class 0, its password as a hash).
void addFirstAdministrator(Database& db, const QString& account, const QString& password);

} // namespace ombx
