/*
 * Reads Paradox table files row by row through pxlib and decodes each field into a Value. The
 * table file is handed to pxlib as a cookie stream over a 1 MB in-memory window, so pxlib's seek
 * before every row costs no system call. Memo text too long for the row is read by MemoFile, which
 * parses the memo file's blocks itself. A Table checks the header, file size and field layout when
 * opened; then readRow fills the row buffer and value(i) decodes field i from that buffer, so
 * readRow must come first. Every failure is reported as a FileError naming the file.
 */
#include "paradoxtable.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ombx::paradox {
namespace {

// Unsigned 32-bit little-endian value at p: bytes 01 02 00 00 give 0x0201 = 513.
quint32 le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}
// True when all n bytes are zero; n of 0 gives true.
bool allZero(const char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

constexpr qint64 kMsecsPerDay = 86400000;
// Days are counted from 1 January of the year 1 (day 1); that day's Julian
// day number is 1721426.
constexpr qint64 kJulianDayOfDayZero = 1721425;

// The memo file beside a table file, whatever the case of its name.
QString memoPathFor(const QString& tablePath)
{
    const QFileInfo fi(tablePath);
    const QString base = fi.completeBaseName();
    const QDir dir = fi.absoluteDir();
    // Scans the table's own directory. The first entry in QDir's listing whose base name matches
    // and whose suffix is "mb", both ignoring case, is taken. No match gives an empty path, which
    // MemoFile leaves unopened.
    for (const QString& name : dir.entryList(QDir::Files))
        if (QFileInfo(name).completeBaseName().compare(base, Qt::CaseInsensitive) == 0
            && QFileInfo(name).suffix().compare(QLatin1String("mb"), Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

// The table file as pxlib reads it: a stream over a window of the file kept
// in memory. pxlib seeks before every row it reads, and a seek on a plain
// file stream costs system calls (four per row); here it costs none, and
// the file is read a megabyte at a time.
struct WindowedFile {
    // One megabyte, which is also how much each pread asks for.
    static constexpr qint64 kWindow = 1 << 20;
    int fd = -1;
    qint64 size = 0;
    qint64 pos = 0;
    // File offset of the window's first byte, rounded down to a multiple of 4096 when the window
    // is loaded; pos is the stream position and may lie outside the window.
    qint64 windowStart = 0;
    QByteArray window;
};

// Read callback for fopencookie. It copies from the window while pos lies inside it and reloads
// the window when pos leaves it. It returns 0 at the end of the file (pos at or past size), and -1
// only when pread failed before any byte was copied.
ssize_t windowRead(void* cookie, char* buf, size_t n)
{
    auto* f = static_cast<WindowedFile*>(cookie);
    size_t done = 0;
    while (done < n && f->pos < f->size) {
        if (f->pos < f->windowStart || f->pos >= f->windowStart + f->window.size()) {
            // A position of 5000 loads the window from 4096, and the copy starts 904 bytes in.
            f->windowStart = f->pos & ~qint64(4095);
            f->window.resize(WindowedFile::kWindow);
            const ssize_t got = ::pread(f->fd, f->window.data(), WindowedFile::kWindow, f->windowStart);
            f->window.resize(got > 0 ? got : 0);
            // The reload brought nothing covering pos (a short read or an error), so the call ends
            // with what it already has.
            if (f->pos >= f->windowStart + f->window.size())
                return got < 0 && done == 0 ? -1 : ssize_t(done);
        }
        const qint64 off = f->pos - f->windowStart;
        const size_t take = size_t(std::min<qint64>(qint64(n - done), f->window.size() - off));
        std::memcpy(buf + done, f->window.constData() + off, take);
        done += take;
        f->pos += take;
    }
    return ssize_t(done);
}

// Seek callback: the new position is written back through offset, as fopencookie expects. A result
// below zero is refused without moving. SEEK_END counts from the size taken at opening.
int windowSeek(void* cookie, off64_t* offset, int whence)
{
    auto* f = static_cast<WindowedFile*>(cookie);
    const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->size;
    if (base + *offset < 0)
        return -1;
    f->pos = base + *offset;
    *offset = f->pos;
    return 0;
}

// Called by fclose on the stream: it closes the descriptor and frees the cookie, so the owner only
// ever calls fclose.
int windowClose(void* cookie)
{
    auto* f = static_cast<WindowedFile*>(cookie);
    ::close(f->fd);
    delete f;
    return 0;
}

// Opens path read-only as a windowed stream; returns null when either open or fopencookie fails,
// with nothing left open.
FILE* openWindowed(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return nullptr;
    auto* f = new WindowedFile;
    f->fd = fd;
    f->size = QFileInfo(path).size();
    // No write callback is given; the stream is only ever read.
    FILE* fp = fopencookie(f, "rb", cookie_io_functions_t{windowRead, nullptr, windowSeek, windowClose});
    if (!fp) {
        ::close(fd);
        delete f;
        return nullptr;
    }
    return fp;
}

// Memory callbacks for pxlib; they ignore the document and the caller text it passes.
void* allocate(pxdoc_t*, size_t size, const char*) { return std::malloc(size); }
void* reallocate(pxdoc_t*, void* mem, size_t size, const char*) { return std::realloc(mem, size); }
void release(pxdoc_t*, void* mem) { std::free(mem); }

} // namespace

// Error callback given to PX_new3. data is the Table passed as `this`, so pxlib's latest message
// lands in m_lastError for the messages of the constructor and readRow.
void recordError(px_doc*, int, const char* msg, void* data)
{
    if (data && msg)
        static_cast<Table*>(data)->m_lastError = QString::fromLocal8Bit(msg).trimmed();
}

// Blob and any code outside FieldType give false.
bool isKnownType(int type)
{
    switch (type) {
    case Alpha: case Date: case Short: case Long: case Money: case Number: case Logical: case Memo:
    case FormattedMemo: case Time: case Timestamp: case AutoIncrement:
        return true;
    default:
        return false;
    }
}

// Days 1 with msecs 3723000 give Julian day 1721426 and 3723 seconds, so "0001-01-01 01:02:03". A
// days value of -1, the Timestamp mark for no moment, falls before year 1 and gives empty.
QString momentText(qint64 days, qint64 msecs)
{
    if (msecs < 0 || msecs >= kMsecsPerDay)
        return {};
    const QDate d = QDate::fromJulianDay(days + kJulianDayOfDayZero);
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return {};
    // Milliseconds below a whole second are dropped, not rounded.
    const qint64 s = msecs / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), int(s / 3600),
                  int(s / 60 % 60), int(s % 60));
    return QString::fromLatin1(buf);
}

// An empty path, which memoPathFor returns when no memo file exists, leaves the file closed.
MemoFile::MemoFile(const QString& path) : m_file(path)
{
    if (!path.isEmpty())
        m_file.open(QIODevice::ReadOnly);
}

// The first four pointer bytes hold the block offset with the entry index in the low byte, and the
// next four hold the memo's length. For example, 0x00001203 means block 0x1200 (4608) and index 3.
// Every check that fails throws through fail, naming the file and block.
QByteArray MemoFile::read(const char* pointer)
{
    const quint32 where = le32(pointer);
    const qint64 size = le32(pointer + 4);
    const int index = where & 0xff;
    const qint64 block = where & 0xffffff00u;
    const QString file = QFileInfo(m_file.fileName()).fileName();
    const auto fail = [&](const QString& why) {
        throw FileError(QStringLiteral("备注文件 %1 的第 %2 字节处%3").arg(file).arg(block).arg(why));
    };
    // Offset 0 is the file's own header, so no memo block can be there.
    if (block == 0 || block + 12 > m_file.size())
        fail(QStringLiteral("没有备注块"));
    m_file.seek(block);
    const QByteArray head = m_file.read(12);
    if (head.size() < 12)
        fail(QStringLiteral("没有备注块"));
    const int type = static_cast<unsigned char>(head[0]);
    // The head's first byte selects the layout; only 2 and 3 are read.
    if (type == 2) {
        // One memo in a block of its own: its length, then the memo.
        if (index != 0xff || le32(head.constData() + 3) != size)
            fail(QStringLiteral("的备注长度与记录不符"));
        if (block + 9 + size > m_file.size())
            fail(QStringLiteral("的备注被截断"));
        // The memo follows nine bytes of block head.
        m_file.seek(block + 9);
        return m_file.read(size);
    }
    if (type == 3) {
        // Up to 64 short memos in one 4 KB block, found through the block's
        // table of 5-byte entries: offset / 16, length / 16 rounded up, the
        // modification number, length modulo 16 (1 to 16).
        if (index >= 64 || block + 4096 > m_file.size())
            fail(QStringLiteral("的备注块不完整"));
        m_file.seek(block);
        m_block = m_file.read(4096);
        // The entry table starts 12 bytes into the block, so index 3 is at bytes 27 to 31. The
        // block is kept in m_block, a buffer reused across calls.
        const char* e = m_block.constData() + 12 + 5 * index;
        const int start = static_cast<unsigned char>(e[0]) * 16;
        const int chunks = static_cast<unsigned char>(e[1]);
        const int last = static_cast<unsigned char>(e[4]);
        if (start == 0 || chunks == 0 || last == 0 || last > 16)
            fail(QStringLiteral("的备注已被删除"));
        // Three 16-byte chunks with a last length of 5 make 2 * 16 + 5 = 37 bytes.
        const qint64 length = qint64(chunks - 1) * 16 + last;
        if (length != size || start + length > 4096)
            fail(QStringLiteral("的备注长度与记录不符"));
        return m_block.mid(start, int(length));
    }
    fail(QStringLiteral("不是备注块（类型 %1）").arg(type));
    return {};
}

// Opens, checks and lays out the table; after this, rowCount and fields are fixed for the object's
// life.
Table::Table(const QString& path) : m_path(path)
{
    const QString name = QFileInfo(path).fileName();
    // Checked apart from opening so that a missing file gets its own message.
    if (!QFileInfo(path).isFile())
        throw FileError(QStringLiteral("缺少文件 %1").arg(name));
    m_fp = openWindowed(path);
    if (!m_fp)
        throw FileError(QStringLiteral("无法打开文件 %1").arg(name));
    // A small buffer of its own: a stream over a cookie without one reads
    // byte by byte.
    m_ioBuffer.resize(1024);
    // m_ioBuffer is declared before m_fp, so it is freed only after the destructor body has closed
    // the stream that uses it.
    std::setvbuf(m_fp, m_ioBuffer.data(), _IOFBF, m_ioBuffer.size());
    // `this` becomes the data pointer handed to recordError.
    m_doc = PX_new3(recordError, allocate, reallocate, release, this);
    const auto damaged = [&](const QString& why) {
        throw FileError(QStringLiteral("文件 %1 已损坏：%2").arg(name, why));
    };
    // A throwing constructor runs no destructor, so the catch below is the only cleanup. It
    // deletes the document and closes the stream, which frees the cookie, before rethrowing.
    try {
        if (!m_doc || PX_open_fp(m_doc, m_fp) < 0)
            damaged(m_lastError.isEmpty() ? QStringLiteral("不是 Paradox 表") : m_lastError);
        const pxhead_t* h = m_doc->px_head;
        if (h->px_filetype != pxfFileTypIndexDB && h->px_filetype != pxfFileTypNonIndexDB)
            damaged(QStringLiteral("不是数据表文件"));
        if (h->px_encryption)
            damaged(QStringLiteral("表已加密"));
        // Every block the header counts must be in the file: a file cut
        // short would otherwise read as fewer rows.
        const qint64 expected = qint64(h->px_headersize) + qint64(h->px_fileblocks) * h->px_maxtablesize * 1024;
        // A 2048-byte header with 10 blocks of 4 KB (maxtablesize 4) needs at least 2048 + 10 * 4
        // * 1024 = 43008 bytes.
        if (QFileInfo(path).size() < expected)
            damaged(QStringLiteral("文件不完整（应有 %1 字节，只有 %2 字节）").arg(expected).arg(QFileInfo(path).size()));
        int offset = 0;
        // Fields lie back to back in the row: lengths 10, 4 and 8 give offsets 0, 10 and 14 and
        // must add up to a record size of 22.
        for (int i = 0; i < PX_get_num_fields(m_doc); ++i) {
            const pxfield_t* f = PX_get_field(m_doc, i);
            m_fields.append({QString::fromLatin1(f->px_fname), static_cast<unsigned char>(f->px_ftype), f->px_flen, offset});
            offset += f->px_flen;
        }
        if (offset != PX_get_recordsize(m_doc))
            damaged(QStringLiteral("字段长度与记录长度不符"));
        m_rows = PX_get_num_records(m_doc);
        if (m_rows < 0)
            damaged(QStringLiteral("记录数无效"));
        // Sized once to the record, so every row read reuses the same buffer.
        m_row.resize(offset);
    } catch (...) {
        if (m_doc) {
            PX_delete(m_doc);
            m_doc = nullptr;
        }
        std::fclose(m_fp);
        m_fp = nullptr;
        throw;
    }
}

// The document is closed and deleted before the stream is closed. A Table whose constructor threw
// never gets here.
Table::~Table()
{
    if (m_doc) {
        PX_close(m_doc);
        PX_delete(m_doc);
    }
    if (m_fp)
        std::fclose(m_fp);
}

// The row is numbered from 1 in the message, and pxlib's own message is appended in parentheses
// when there is one.
void Table::readRow(int i)
{
    if (!PX_get_record(m_doc, i, m_row.data()))
        throw FileError(QStringLiteral("文件 %1 已损坏：无法读出第 %2 行%3")
                            .arg(QFileInfo(m_path).fileName())
                            .arg(i + 1)
                            .arg(m_lastError.isEmpty() ? QString() : QStringLiteral("（%1）").arg(m_lastError)));
}

Value Table::value(int field)
{
    const Field& f = m_fields[field];
    char* p = m_row.data() + f.offset;
    Value v;
    // A field whose bytes are all zero is Empty whatever its type, so a stored 0 that is not all
    // zero bytes still decodes to a value.
    if (allZero(p, f.length))
        return v;
    switch (f.type) {
    case Alpha: {
        int n = f.length;
        // Alpha text is padded with zero bytes; only trailing zeros are cut, and the bytes are
        // kept undecoded.
        while (n > 0 && p[n - 1] == 0)
            --n;
        v.kind = Value::Text;
        v.text = QByteArray(p, n);
        break;
    }
    case Short: {
        short s = 0;
        PX_get_data_short(m_doc, p, 2, &s);
        v.kind = Value::Whole;
        v.whole = s;
        break;
    }
    case Long:
    case AutoIncrement:
    case Date:
    case Time: {
        long l = 0;
        PX_get_data_long(m_doc, p, 4, &l);
        // Date becomes Moment in days, Time becomes TimeOfDay in milliseconds, and Long and
        // AutoIncrement become Whole.
        v.kind = f.type == Date ? Value::Moment : f.type == Time ? Value::TimeOfDay : Value::Whole;
        (f.type == Date ? v.days : f.type == Time ? v.msecs : v.whole) = l;
        break;
    }
    case Number:
    case Money:
    case Timestamp: {
        double d = 0;
        PX_get_data_double(m_doc, p, 8, &d);
        if (f.type != Timestamp) {
            v.kind = Value::Real;
            v.real = d;
        } else {
            v.kind = Value::Moment;
            // Anything not finite, below zero or above 1e15 milliseconds is marked as no moment.
            if (!std::isfinite(d) || d < 0 || d > 1e15) {
                v.days = -1; // no moment
            } else {
                // For example, 2 * 86400000 + 5000 ms gives days 2 and msecs 5000.
                const qint64 ms = qint64(std::floor(d));
                v.days = ms / kMsecsPerDay;
                v.msecs = ms % kMsecsPerDay;
            }
        }
        break;
    }
    case Logical: {
        char b = 0;
        PX_get_data_byte(m_doc, p, 1, &b);
        v.kind = Value::Truth;
        // Any nonzero byte counts as true.
        v.whole = b ? 1 : 0;
        break;
    }
    case Memo:
    case FormattedMemo: {
        // The last 10 bytes of a memo field point into the memo file, and the bytes before them
        // hold the memo's start. With a field of 20 bytes the leader is 10, so a memo of 8 bytes
        // is read from the row alone.
        const int leader = f.length - 10;
        const qint64 size = le32(p + leader + 4);
        v.kind = Value::Text;
        if (size <= leader) {
            v.text = QByteArray(p, int(size));
        } else {
            // Opened on first need and kept for the table's life, so a table whose memos all fit
            // in their rows never needs the memo file.
            if (!m_memo)
                m_memo = std::make_unique<MemoFile>(memoPathFor(m_path));
            if (!m_memo->isOpen())
                throw FileError(QStringLiteral("缺少备注文件 %1.mb").arg(QFileInfo(m_path).completeBaseName()));
            v.text = m_memo->read(p + leader);
        }
        // Zero bytes at the end are cut, and a memo left empty is Empty, like an all-zero field.
        while (!v.text.isEmpty() && v.text.endsWith('\0'))
            v.text.chop(1);
        if (v.text.isEmpty())
            v.kind = Value::Empty;
        break;
    }
    // Blob and unknown types come back as Empty.
    default:
        break;
    }
    return v;
}

} // namespace ombx::paradox
