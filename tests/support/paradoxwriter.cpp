/*
 * Writes a Paradox table for tests in two stages. The constructor has pxlib create the header and
 * any .mb memo file, computes each field's offset in a fixed-size row, and opens a temporary file
 * for data blocks. The set* calls encode values into the current row through pxlib; addRow copies
 * it into a 32 KB block, and a full block is flushed to the temporary file. finish(), or failing
 * that the destructor, truncates the table to its header, patches the header's counts and appends
 * the blocks, linking each to the next.
 */
#include "paradoxwriter.h"

#include "gbk.h"

#include <QFile>

extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace ombx::paradox {
namespace {

// Blocks of 32 KB, the largest the format has: the header counts blocks in
// 16 bits, and an office's two million purchases need more than 65535 small ones.
constexpr int kBlockSizeCode = 32;
// The Julian day treated as day zero: a date whose Julian day is one higher is stored as 1.
constexpr qint64 kJulianDayOfDayZero = 1721425;

// Writes the lowest `bytes` bytes of v, least significant first.
void putLe(char* p, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = char(v >> (8 * i));
}

} // namespace

ParadoxWriter::ParadoxWriter(const QString& dbPath, const QList<FieldSpec>& fields) : m_path(dbPath), m_fields(fields)
{
    m_doc = PX_new();
    auto* pf = static_cast<pxfield_t*>(m_doc->malloc(m_doc, sizeof(pxfield_t) * fields.size(), "fields"));
    bool memo = false;
    for (int i = 0; i < fields.size(); ++i) {
        const FieldSpec& f = fields[i];
        int len = f.length;
        switch (f.type) {
        // Fixed-size types ignore the given length; Alpha and other types keep FieldSpec::length.
        case pxfShort: len = 2; break;
        case pxfLong: case pxfDate: case pxfTime: case pxfAutoInc: len = 4; break;
        case pxfNumber: case pxfCurrency: case pxfTimestamp: len = 8; break;
        case pxfLogical: len = 1; break;
        // A memo keeps its in-row part plus 10 bytes that pxlib uses to refer into the .mb file.
        case pxfMemoBLOb: len = f.length + 10; memo = true; break;
        default: break;
        }
        pf[i].px_fname = PX_strdup(m_doc, f.name.constData());
        pf[i].px_ftype = char(f.type);
        pf[i].px_flen = len;
        pf[i].px_fdc = 0;
        // Offsets accumulate in field order: fields of 4, 20 and 8 bytes start at 0, 4 and 24, and
        // a row is 32 bytes.
        m_offsets << m_recordSize;
        m_recordSize += len;
    }
    QFile::remove(dbPath);
    if (PX_create_file(m_doc, pf, fields.size(), QFile::encodeName(dbPath).constData(), pxfFileTypNonIndexDB) < 0)
        throw std::runtime_error("cannot create " + dbPath.toStdString());
    if (memo) {
        QString mb = dbPath;
        // The last two characters are replaced, so t.db becomes t.mb.
        mb.replace(mb.size() - 2, 2, QStringLiteral("mb"));
        QFile::remove(mb);
        if (PX_set_blob_file(m_doc, QFile::encodeName(mb).constData()) < 0)
            throw std::runtime_error("cannot create " + mb.toStdString());
    }
    m_blockSize = kBlockSizeCode * 1024;
    m_row = QByteArray(m_recordSize, 0);
    m_block = QByteArray(m_blockSize, 0);
    // Blocks wait in the temporary file until finish() knows how many there are.
    m_body = std::tmpfile();
}

ParadoxWriter::~ParadoxWriter()
{
    if (!m_finished)
        finish();
}

// Matches names case-insensitively; -1 when no field has the name.
int ParadoxWriter::fieldIndex(const QByteArray& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

char* ParadoxWriter::at(int field) { return m_row.data() + m_offsets[field]; }

// Short fields take 2 bytes and Number or Currency an 8-byte double; every other type is written
// as a 4-byte long.
void ParadoxWriter::setWhole(int field, qint64 v)
{
    if (m_fields[field].type == pxfShort)
        PX_put_data_short(m_doc, at(field), 2, short(v));
    else if (m_fields[field].type == pxfNumber || m_fields[field].type == pxfCurrency)
        PX_put_data_double(m_doc, at(field), 8, double(v));
    else
        PX_put_data_long(m_doc, at(field), 4, int(v));
}

void ParadoxWriter::setReal(int field, double v) { PX_put_data_double(m_doc, at(field), 8, v); }

void ParadoxWriter::setText(int field, const QString& text) { setBytes(field, toGbk(text)); }

// An Alpha value is zero-padded or cut to the field's length. A memo is handed to pxlib from a
// writable copy, because bytes is const.
void ParadoxWriter::setBytes(int field, const QByteArray& bytes)
{
    const FieldSpec& f = m_fields[field];
    if (f.type == pxfMemoBLOb) {
        QByteArray copy = bytes;
        PX_put_data_blob(m_doc, at(field), f.length + 10, copy.data(), copy.size());
    } else {
        std::memset(at(field), 0, f.length);
        std::memcpy(at(field), bytes.constData(), std::min<int>(bytes.size(), f.length));
    }
}

void ParadoxWriter::setDate(int field, const QDate& d)
{
    PX_put_data_long(m_doc, at(field), 4, int(d.toJulianDay() - kJulianDayOfDayZero));
}

void ParadoxWriter::setTime(int field, const QTime& t) { PX_put_data_long(m_doc, at(field), 4, t.msecsSinceStartOfDay()); }

void ParadoxWriter::setTimestamp(int field, const QDateTime& t)
{
    // Whole days since day zero in milliseconds plus the time of day: Julian day 1721426 at
    // 00:00:01 gives 86400000+1000 = 86401000.
    const double ms = double(t.date().toJulianDay() - kJulianDayOfDayZero) * 86400000.0 + t.time().msecsSinceStartOfDay();
    PX_put_data_double(m_doc, at(field), 8, ms);
}

void ParadoxWriter::setLogical(int field, bool v) { PX_put_data_byte(m_doc, at(field), 1, v ? 1 : 0); }

void ParadoxWriter::addRow()
{
    // A block holds a 6-byte header plus whole rows: with 100-byte rows, 6+327*100 fits 32768, so
    // the 328th row starts a new block.
    if (6 + (m_inBlock + 1) * m_recordSize > m_blockSize)
        flushBlock();
    std::memcpy(m_block.data() + 6 + m_inBlock * m_recordSize, m_row.constData(), m_recordSize);
    ++m_inBlock;
    ++m_rows;
    // Clearing the row makes every field the next row does not set stay zero.
    m_row.fill(0);
}

void ParadoxWriter::flushBlock()
{
    // An empty block is never written, so finish() on a table without rows adds no block.
    if (m_inBlock == 0)
        return;
    // Next block, previous block, offset of the last row after these 6 bytes.
    ++m_blocks;
    putLe(m_block.data(), 0, 2);
    // The previous block is the count before this one, so the first block points back to 0; the
    // next-block field is left 0 until finish() fills it in.
    putLe(m_block.data() + 2, quint32(m_blocks - 1), 2);
    // The offset of the last row: 327 rows of 100 bytes give 32600.
    putLe(m_block.data() + 4, quint32((m_inBlock - 1) * m_recordSize), 2);
    std::fwrite(m_block.constData(), 1, m_blockSize, m_body);
    m_block.fill(0);
    m_inBlock = 0;
}

void ParadoxWriter::finish()
{
    m_finished = true;
    flushBlock();
    PX_close(m_doc);
    PX_delete(m_doc);
    m_doc = nullptr;
    QFile db(m_path);
    if (!db.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot reopen " + m_path.toStdString());
    QByteArray head = db.read(0x80);
    // The header size is read little-endian from bytes 2 and 3; the file is truncated there, so
    // only the blocks written below follow the header.
    const int headerSize = quint8(head[2]) | quint8(head[3]) << 8;
    db.resize(headerSize);
    head[5] = char(kBlockSizeCode);
    putLe(head.data() + 0x06, quint32(m_rows), 4);
    putLe(head.data() + 0x0A, quint32(m_blocks), 2);
    putLe(head.data() + 0x0C, quint32(m_blocks), 2);
    putLe(head.data() + 0x0E, m_blocks ? 1 : 0, 2);
    putLe(head.data() + 0x10, quint32(m_blocks), 2);
    db.seek(0);
    db.write(head);
    // Each block but the last points to the one after it.
    std::rewind(m_body);
    QByteArray block(m_blockSize, 0);
    db.seek(headerSize);
    for (int b = 1; b <= m_blocks; ++b) {
        if (std::fread(block.data(), 1, m_blockSize, m_body) != size_t(m_blockSize))
            throw std::runtime_error("short body");
        // Block b gets b+1 as its successor, and the last block gets 0.
        putLe(block.data(), b < m_blocks ? quint32(b + 1) : 0, 2);
        db.write(block);
    }
    std::fclose(m_body);
    m_body = nullptr;
}

} // namespace ombx::paradox
