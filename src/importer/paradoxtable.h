#pragma once
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>
#include <stdexcept>

struct px_doc;

namespace ombx::paradox {

// Field types of a Paradox table, as its header codes them.
enum FieldType {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Time = 0x14,
    Timestamp = 0x15,
    AutoIncrement = 0x16,
};

// A table file that cannot be read as a whole (missing, not a Paradox table,
// cut short): the reason, naming the file.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

struct Field {
    QString name;
    int type = 0;
    int length = 0; // bytes in the row
    int offset = 0; // from the start of the row
};

// One field's value as stored. Empty is decided from the field's own bytes
// (every byte zero), never from a decoded 0.
struct Value {
    enum Kind { Empty, Whole, Real, Text, Moment, TimeOfDay, Truth } kind = Empty;
    qint64 whole = 0;   // Whole; Truth as 0/1
    double real = 0;    // Real
    QByteArray text;    // Text: the stored (GBK) bytes, trailing zeros removed
    qint64 days = 0;    // Moment: days since 1 January of the year 1 (that day is 1)
    qint64 msecs = 0;   // Moment and TimeOfDay: milliseconds into the day
};

// The memo file (.mb) beside a table. Read with our own reader of the
// documented block layout, never through the library, whose Debian build
// (0.6.8) overflows its stack on opening such files.
class MemoFile {
public:
    // Opens the file read-only; isOpen() tells whether it could.
    explicit MemoFile(const QString& path);
    bool isOpen() const { return m_file.isOpen(); }
    // The whole memo a field points to: pointer is the 10 bytes after the
    // in-row part. Throws FileError naming the reason when the block is not
    // where the pointer says or does not hold the memo's length.
    QByteArray read(const char* pointer);

private:
    QFile m_file;
    QByteArray m_block;
};

// A Paradox table (.db) opened read-only through pxlib, read row by row.
class Table {
public:
    // Throws FileError when the file is missing or is no readable table.
    explicit Table(const QString& path);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    QString path() const { return m_path; }
    const QList<Field>& fields() const { return m_fields; }
    int rowCount() const { return m_rows; }
    // Reads row i (0 first). Throws FileError when it cannot be read.
    void readRow(int i);
    // A field of the row last read. A memo's remainder comes from the memo
    // file; throws FileError when it cannot be read from there.
    Value value(int field);

private:
    QString m_path;
    px_doc* m_doc = nullptr;
    QByteArray m_ioBuffer; // the stream's buffer, freed after the destructor closes it
    FILE* m_fp = nullptr;
    QList<Field> m_fields;
    int m_rows = 0;
    QByteArray m_row;
    std::unique_ptr<MemoFile> m_memo;
    QString m_lastError;
    friend void recordError(px_doc*, int, const char*, void*);
};

// Whether pxlib reads a field of this type at all.
bool isKnownType(int type);
// "yyyy-MM-dd hh:mm:ss" of a moment; empty when it is none (outside the
// years 1 to 9999 or a time past the day's end).
QString momentText(qint64 days, qint64 msecs);

} // namespace ombx::paradox
