#pragma once
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

#include <cstdio>

struct px_doc;

namespace ombx::paradox {

struct FieldSpec {
    QByteArray name;
    int type;       // a paradox::FieldType
    int length = 0; // Alpha: its bytes; Memo: the in-row part (the row holds 10 bytes more)
};

// Writes a Paradox table as the office's old program left it: pxlib makes
// the header and encodes every value (memos going into the .mb file beside
// the table through pxlib's own writer); the rows go into data blocks of the
// documented layout, written here, since pxlib's record writer takes
// quadratic time and an office has millions of rows.
class ParadoxWriter {
public:
    ParadoxWriter(const QString& dbPath, const QList<FieldSpec>& fields);
    ~ParadoxWriter();
    ParadoxWriter(const ParadoxWriter&) = delete;
    ParadoxWriter& operator=(const ParadoxWriter&) = delete;

    // Values of the row being made, by field; unset fields stay empty.
    void setWhole(int field, qint64 v);
    void setReal(int field, double v);
    void setText(int field, const QString& text); // stored as GBK
    void setBytes(int field, const QByteArray& bytes);
    void setDate(int field, const QDate& d);
    void setTime(int field, const QTime& t);
    void setTimestamp(int field, const QDateTime& t);
    void setLogical(int field, bool v);
    // Stores the row and starts the next, empty one.
    void addRow();
    // Writes the blocks and the header's counts; the file is complete.
    void finish();

    int fieldIndex(const QByteArray& name) const;

private:
    void flushBlock();
    char* at(int field);

    QString m_path;
    px_doc* m_doc = nullptr;
    QList<FieldSpec> m_fields;
    QList<int> m_offsets;
    int m_recordSize = 0;
    int m_blockSize = 0;
    QByteArray m_row, m_block;
    int m_inBlock = 0;
    int m_rows = 0;
    int m_blocks = 0;
    FILE* m_body = nullptr;
    bool m_finished = false;
};

} // namespace ombx::paradox
