#include "tablefiles.h"

#include "datetime_collation_impl.h"
#include "errors.h"
#include "privatefiles.h"
#include "privatejournals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombx {
namespace {

// How long a source may stay locked by a writer that is committing.
constexpr int kBusyTimeoutMs = 5000;
// About this much of a file is copied between two reports of progress.
constexpr qint64 kStepBytes = 1 << 20;
// SQLite virtual machine steps between two reports of a check.
constexpr int kCheckSteps = 100000;
// quick_check takes about this many virtual machine steps a row, and a row
// of it about as long as reading this many rows of a table or an index.
constexpr double kQuickStepsPerRow = 20;
constexpr double kQuickRowWeight = 3;

// One sqlite3 connection, closed when it goes.
struct Handle {
    sqlite3* db = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { sqlite3_close_v2(db); }
    QString error() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"); }

    // Opens an existing file (never creates one).
    bool open(const QString& path, int flags)
    {
        usePrivateSuperJournals();
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK)
            return false;
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        return true;
    }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The first column of the first row of a statement without parameters.
    bool text(const char* sql, QByteArray& value)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        const bool ok = sqlite3_step(stmt) == SQLITE_ROW;
        if (ok)
            value = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return ok;
    }
    // The first column of the first row of a statement without parameters.
    bool integer(const QByteArray& sql, qint64& value)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK)
            return false;
        const bool ok = sqlite3_step(stmt) == SQLITE_ROW;
        if (ok)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return ok;
    }
};

const QString kMissing = QStringLiteral("缺少文件");
const QString kUnlike = QStringLiteral("副本与原文件不一致");

// A query's rows, stepped by the caller; finalized when it goes.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const QByteArray& sql) { sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
    Statement& bind(const QByteArray& text)
    {
        sqlite3_bind_text(stmt, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    QByteArray text(int column) const { return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column))); }
};

QByteArray quoted(const QByteArray& name) { return '"' + QByteArray(name).replace("\"", "\"\"") + '"'; }

// An order-free sum of 64-bit hashes tells whether two passes met the same
// entries: one changed byte changes the sum but for a chance of 2^-64.
quint64 mixed(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

quint64 hashBytes(const void* data, int size, quint64 h)
{
    const auto* p = static_cast<const unsigned char*>(data);
    int i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        memcpy(&word, p + i, 8);
        h = mixed(h ^ word);
    }
    quint64 rest = quint64(size) << 56;
    for (int k = 0; i + k < size; ++k)
        rest |= quint64(p[i + k]) << (8 * k);
    return mixed(h ^ rest);
}

// A value's hash, by its type and its bytes as stored.
quint64 valueHash(sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    switch (type) {
    case SQLITE_INTEGER:
        return mixed(quint64(sqlite3_value_int64(value)) ^ 0x1000);
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(value);
        quint64 bits;
        memcpy(&bits, &d, 8);
        return mixed(bits ^ 0x2000);
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* data =
            type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
        return hashBytes(data, sqlite3_value_bytes(value), quint64(type));
    }
    default:
        return 0x5000;
    }
}

// The lines a pragma answers, but for "ok" alone, or why it failed.
QStringList pragmaLines(Handle& h, const QByteArray& sql)
{
    Statement pragma(h.db, sql);
    QStringList lines;
    int rc;
    while ((rc = sqlite3_step(pragma.stmt)) == SQLITE_ROW)
        lines << QString::fromUtf8(pragma.text(0));
    if (!pragma.stmt || rc != SQLITE_DONE)
        return {h.error()};
    lines.removeAll(QStringLiteral("ok"));
    return lines;
}

// One index of a table, summed from the table's rows and from its entries.
struct IndexSum {
    QByteArray name;
    QList<QByteArray> columns;
    QList<int> at; // where each column is in the table's pass (after the rowid)
    bool unique = false;
    quint64 fromTable = 0;
    quint64 fromIndex = 0;
    // The entry of one row: its indexed values in order, then its rowid.
    static quint64 entry(const quint64* values, const QList<int>& at, qint64 rowid)
    {
        quint64 h = 0x9e3779b97f4a7c15ULL;
        for (const int i : at)
            h = mixed(h ^ values[i]);
        return mixed(h ^ quint64(rowid));
    }
};

// A table and what is known of its indexes.
struct TableSums {
    QByteArray name;
    qint64 rows = 0; // the largest rowid: about the row count, found at once
    QList<IndexSum> indexes;
    bool byEngine = false; // an index the sums do not reach: left to integrity_check
};

QList<TableSums> tablesWithIndexes(Handle& h)
{
    QList<TableSums> tables;
    Statement names(h.db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    while (sqlite3_step(names.stmt) == SQLITE_ROW) {
        TableSums t;
        t.name = names.text(0);
        Statement list(h.db, "SELECT name, \"unique\", partial FROM pragma_index_list(?1)");
        list.bind(t.name);
        while (sqlite3_step(list.stmt) == SQLITE_ROW) {
            IndexSum ix;
            ix.name = list.text(0);
            ix.unique = sqlite3_column_int(list.stmt, 1) != 0;
            t.byEngine = t.byEngine || sqlite3_column_int(list.stmt, 2) != 0;
            Statement info(h.db, "SELECT cid, name FROM pragma_index_info(?1) ORDER BY seqno");
            info.bind(ix.name);
            while (sqlite3_step(info.stmt) == SQLITE_ROW) {
                // A column of an expression has no number.
                t.byEngine = t.byEngine || sqlite3_column_int(info.stmt, 0) < 0;
                ix.columns << info.text(1);
            }
            t.indexes << ix;
        }
        if (t.indexes.isEmpty())
            continue;
        // A table without rowids has none to compare by.
        if (!h.integer("SELECT max(_rowid_) FROM " + quoted(t.name), t.rows))
            t.byEngine = true;
        tables << t;
    }
    return tables;
}

} // namespace

QString describeProblems(const FileProblems& problems)
{
    QStringList parts;
    for (const auto& [file, why] : problems)
        parts << QStringLiteral("%1（%2）").arg(file, why);
    return parts.join(QStringLiteral("、"));
}

struct TableFileCopy::Source {
    QString name;
    Handle handle;
    qint64 pageSize = 0;
    qint64 pages = 0;
    bool wal = false; // its committed pages may lie in a log beside it
    qint64 bytes() const { return pageSize * pages; }
};

TableFileCopy::TableFileCopy(const QString& fromDir, const QStringList& fileNames)
{
    for (const QString& name : fileNames) {
        const QString path = QDir(fromDir).filePath(name);
        if (!QFileInfo(path).isFile()) {
            m_unreadable << FileProblem{name, kMissing};
            continue;
        }
        auto source = std::make_unique<Source>();
        source->name = name;
        // Opened for writing so that a journal of an interrupted write is
        // rolled back here; the read below then takes the file's read lock,
        // which stays until the copy is done.
        QByteArray mode;
        if (!source->handle.open(path, SQLITE_OPEN_READWRITE) || !source->handle.exec("BEGIN") ||
            !source->handle.exec("SELECT count(*) FROM sqlite_master") ||
            !source->handle.integer("PRAGMA page_size", source->pageSize) ||
            !source->handle.integer("PRAGMA page_count", source->pages) ||
            !source->handle.text("PRAGMA journal_mode", mode)) {
            m_unreadable << FileProblem{name, source->handle.error()};
            continue;
        }
        source->wal = mode.compare("wal", Qt::CaseInsensitive) == 0;
        m_sources.push_back(std::move(source));
    }
}

TableFileCopy::~TableFileCopy()
{
    for (auto& s : m_sources)
        s->handle.exec("ROLLBACK");
}

qint64 TableFileCopy::totalBytes() const
{
    qint64 total = 0;
    for (const auto& s : m_sources)
        total += s->bytes();
    return total;
}

qint64 TableFileCopy::bytes(const QString& fileName) const
{
    for (const auto& s : m_sources)
        if (s->name == fileName)
            return s->bytes();
    return 0;
}

namespace {

using StepDone = std::function<bool(qint64 copied)>;

// A file descriptor, closed when it goes.
struct Fd {
    int fd;
    Fd(const QString& path, int flags) : fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool writeAll(int fd, const char* data, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

// Reads through the source connection's own open file: a descriptor of our
// own on it, once closed, would take the connection's locks with it.
bool readSource(sqlite3_file* file, char* into, qint64 size, qint64 at)
{
    const int rc = file->pMethods->xRead(file, into, int(size), at);
    // Past a file shorter than its header says, SQLite reads zeros, as here.
    return rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ;
}

// Copies the source's pages byte for byte under its read lock, which keeps
// every writer out of the file in its rollback-journal mode; then has the copy
// reach the disk and compares its size and a sample of its pages, read back,
// with the source's.
void copyBytes(sqlite3* source, qint64 pageSize, qint64 pages, const QString& name, const QString& path,
               const StepDone& stepDone, bool& stopped)
{
    const auto fail = [&](const QString& why) { return DatabaseError(QStringLiteral("%1（%2）").arg(name, why)); };
    sqlite3_file* in = nullptr;
    if (sqlite3_file_control(source, "main", SQLITE_FCNTL_FILE_POINTER, &in) != SQLITE_OK || !in || !in->pMethods)
        throw fail(QStringLiteral("不能读出"));
    Fd out(path, O_RDWR);
    if (out.fd < 0)
        throw fail(QString::fromLocal8Bit(strerror(errno)));
    const qint64 bytes = pageSize * pages;
    const qint64 step = std::max(pageSize, kStepBytes / pageSize * pageSize);
    std::vector<char> buffer(size_t(std::min(step, std::max<qint64>(bytes, 1))));
    for (qint64 at = 0; at < bytes; at += step) {
        const qint64 n = std::min(step, bytes - at);
        if (!readSource(in, buffer.data(), n, at))
            throw fail(QStringLiteral("不能读出"));
        if (!writeAll(out.fd, buffer.data(), n, at))
            throw fail(QString::fromLocal8Bit(strerror(errno)));
        if (stepDone && !stepDone(at + n)) {
            stopped = true;
            return;
        }
    }
    if (::fdatasync(out.fd) != 0)
        throw fail(QString::fromLocal8Bit(strerror(errno)));
    struct stat st {};
    if (::fstat(out.fd, &st) != 0 || st.st_size != bytes)
        throw fail(kUnlike);
    // The sample: every 256th part of the file, and its last page.
    std::vector<char> mine(static_cast<size_t>(pageSize)), theirs(static_cast<size_t>(pageSize));
    const auto same = [&](qint64 page) {
        return readSource(in, theirs.data(), pageSize, page * pageSize) &&
               ::pread(out.fd, mine.data(), size_t(pageSize), off_t(page * pageSize)) == pageSize && mine == theirs;
    };
    const qint64 stride = std::max<qint64>(1, pages / 256);
    for (qint64 page = 0; page < pages; page += stride)
        if (!same(page))
            throw fail(kUnlike);
    if (pages > 0 && !same(pages - 1))
        throw fail(kUnlike);
}

// Copies the source's pages through SQLite's online backup, which also takes
// the committed pages a write-ahead log holds.
void copyPages(sqlite3* source, qint64 pageSize, qint64 bytes, const QString& name, const QString& path,
               const StepDone& stepDone, bool& stopped)
{
    Handle target;
    if (!target.open(path, SQLITE_OPEN_READWRITE))
        throw DatabaseError(QStringLiteral("%1（%2）").arg(name, target.error()));
    sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source, "main");
    if (!backup)
        throw DatabaseError(QStringLiteral("%1（%2）").arg(name, target.error()));
    // The source holds its read lock, so the copy never has to start over
    // and the pages still to copy only go down.
    const int stepPages = int(std::max<qint64>(1, kStepBytes / std::max<qint64>(1, pageSize)));
    int stepped;
    while ((stepped = sqlite3_backup_step(backup, stepPages)) == SQLITE_OK) {
        const qint64 copied = qint64(sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup)) * pageSize;
        if (stepDone && !stepDone(std::min(copied, bytes))) {
            stopped = true;
            break;
        }
    }
    const int finished = sqlite3_backup_finish(backup);
    if (stopped)
        return;
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        throw DatabaseError(
            QStringLiteral("%1（%2）").arg(name, QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished))));
}

} // namespace

bool TableFileCopy::writeTo(const QString& toDir, const Progress& progress)
{
    const qint64 total = totalBytes();
    qint64 before = 0; // bytes of the files already copied
    for (auto& s : m_sources) {
        const QString path = QDir(toDir).filePath(s->name);
        if (!createPrivateFile(path))
            throw DatabaseError(QStringLiteral("%1（不能建立文件）").arg(QDir::toNativeSeparators(path)));
        const StepDone stepDone = [&](qint64 copied) {
            return !progress || progress(s->name, before + copied, total);
        };
        bool stopped = false;
        if (s->wal)
            copyPages(s->handle.db, s->pageSize, s->bytes(), s->name, path, stepDone, stopped);
        else
            copyBytes(s->handle.db, s->pageSize, s->pages, s->name, path, stepDone, stopped);
        if (stopped)
            return false;
        before += s->bytes();
        if (progress && !progress(s->name, before, total))
            return false;
    }
    return true;
}

namespace {

// What integrity_check adds to quick_check, its lookup of every row in every
// index, in one pass over each table and one over each index: the sums of
// their entries must agree. Counts the rows it reads into `read` and stops
// early when `stop` is set (the answer is then SQLite's "interrupted").
QStringList indexSums(Handle& h, QList<TableSums>& tables, std::atomic<qint64>& read, const std::atomic<bool>& stop)
{
    constexpr int kRowsPerCount = 8192;
    const QString interrupted = QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT));
    QStringList problems;
    for (TableSums& t : tables) {
        if (t.byEngine) {
            problems << pragmaLines(h, "PRAGMA integrity_check(" + quoted(t.name) + ")");
            read += t.rows * (1 + t.indexes.size());
            continue;
        }
        QList<QByteArray> columns;
        for (IndexSum& ix : t.indexes)
            for (const QByteArray& c : ix.columns) {
                if (!columns.contains(c))
                    columns << c;
                ix.at << int(columns.indexOf(c));
            }
        const auto select = [](const QList<QByteArray>& columns) {
            QByteArray sql = "SELECT _rowid_";
            for (const QByteArray& c : columns)
                sql += ", " + quoted(c);
            return sql;
        };
        std::vector<quint64> values(size_t(columns.size()));
        // Steps through the rows, hashing their values; empty when done,
        // else why not.
        const auto pass = [&](const QByteArray& sql, const auto& entry) {
            Statement rows(h.db, sql);
            if (!rows.stmt)
                return h.error();
            const int count = sqlite3_column_count(rows.stmt) - 1;
            int rc;
            qint64 n = 0;
            while ((rc = sqlite3_step(rows.stmt)) == SQLITE_ROW) {
                bool null = false;
                for (int i = 0; i < count; ++i) {
                    sqlite3_value* value = sqlite3_column_value(rows.stmt, i + 1);
                    values[size_t(i)] = valueHash(value);
                    null = null || sqlite3_value_type(value) == SQLITE_NULL;
                }
                entry(sqlite3_column_int64(rows.stmt, 0), null);
                if (++n % kRowsPerCount == 0) {
                    read += kRowsPerCount;
                    if (stop)
                        return interrupted;
                }
            }
            return rc == SQLITE_DONE ? QString() : h.error();
        };
        QString error = pass(select(columns) + " FROM " + quoted(t.name) + " NOT INDEXED", [&](qint64 rowid, bool) {
            for (IndexSum& ix : t.indexes)
                ix.fromTable += IndexSum::entry(values.data(), ix.at, rowid);
        });
        if (!error.isEmpty())
            return {error};
        for (IndexSum& ix : t.indexes) {
            QList<int> inOrder;
            for (int i = 0; i < ix.columns.size(); ++i)
                inOrder << i;
            // A unique index holds each key once (keys with a NULL apart):
            // equal keys follow each other.
            quint64 lastKey = 0;
            bool lastComplete = false, duplicate = false;
            error = pass(select(ix.columns) + " FROM " + quoted(t.name) + " INDEXED BY " + quoted(ix.name),
                         [&](qint64 rowid, bool null) {
                             ix.fromIndex += IndexSum::entry(values.data(), inOrder, rowid);
                             if (!ix.unique)
                                 return;
                             const quint64 key = IndexSum::entry(values.data(), inOrder, 0);
                             duplicate = duplicate || (!null && lastComplete && key == lastKey);
                             lastKey = key;
                             lastComplete = !null;
                         });
            if (!error.isEmpty())
                return {error};
            if (ix.fromIndex != ix.fromTable)
                problems << QStringLiteral("索引 %1 与表 %2 的数据不一致")
                                .arg(QString::fromUtf8(ix.name), QString::fromUtf8(t.name));
            if (duplicate)
                problems << QStringLiteral("唯一索引 %1 有重复的值").arg(QString::fromUtf8(ix.name));
        }
    }
    return problems;
}

} // namespace

QString checkTableFile(const QString& path, const QString& table, const CheckProgress& progress)
{
    if (!QFileInfo(path).isFile())
        return kMissing;
    // Each connection is used on one thread at a time: no locking of its
    // own is needed. Indexes on date-time columns are ordered by the
    // office's collation.
    const auto open = [&](Handle& h) {
        if (!h.open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX))
            return false;
        sqlite3_create_collation(h.db, "DATETIME", SQLITE_UTF8, nullptr, ombx_datetime_compare);
        return true;
    };
    Handle q, h;
    if (!open(q))
        return q.error();
    if (!open(h))
        return h.error();

    // The tables are learnt before the check, so a damaged file has none or
    // fewer: quick_check then says what is wrong.
    QList<TableSums> tables = tablesWithIndexes(h);
    double quickRows = 0;
    {
        Statement names(q.db, "SELECT name FROM sqlite_master WHERE type = 'table'");
        while (sqlite3_step(names.stmt) == SQLITE_ROW) {
            qint64 rows = 0;
            if (q.integer("SELECT max(_rowid_) FROM " + quoted(names.text(0)), rows))
                quickRows += double(rows);
        }
    }

    // The comparison of indexes with their tables runs on a thread of its
    // own beside quick_check; any way out stops it and waits for it.
    std::atomic<qint64> read{0};
    std::atomic<bool> stop{false};
    std::future<QStringList> sums = std::async(std::launch::async, [&] { return indexSums(h, tables, read, stop); });
    struct Join {
        std::atomic<bool>& stop;
        std::future<QStringList>& f;
        ~Join()
        {
            stop = true;
            if (f.valid())
                f.wait();
        }
    } join{stop, sums};

    // How far the check has come, in rows read by the comparison; a row of
    // quick_check weighs kQuickRowWeight of them.
    struct Work {
        const CheckProgress& progress;
        const std::atomic<qint64>& read;
        double expected = 0;
        double quickSteps = 0;
        double shown = 0;
        bool stopped = false;
        bool tell()
        {
            const double done = double(read.load()) + quickSteps / kQuickStepsPerRow * kQuickRowWeight;
            // An estimate: never shown as done before the check is.
            shown = std::max(shown, expected > 0 ? std::min(0.99, done / expected) : 0.0);
            stopped = stopped || (progress && !progress(shown));
            return !stopped;
        }
    } work{progress, read};
    work.expected = quickRows * kQuickRowWeight;
    for (const TableSums& t : tables)
        work.expected += double(t.rows) * double(1 + t.indexes.size());

    // The structure of every page, as integrity_check sees it without
    // looking each row up in its indexes.
    if (progress)
        sqlite3_progress_handler(
            q.db, kCheckSteps,
            [](void* data) {
                auto* w = static_cast<Work*>(data);
                w->quickSteps += kCheckSteps;
                return w->tell() ? 0 : 1;
            },
            &work);
    QStringList problems = pragmaLines(q, "PRAGMA quick_check(20)");
    sqlite3_progress_handler(q.db, 0, nullptr, nullptr);
    if (problems.isEmpty()) {
        work.quickSteps = std::max(work.quickSteps, quickRows * kQuickStepsPerRow);
        while (sums.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if (!work.tell())
                return QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT));
        problems = sums.get();
    }
    if (!problems.isEmpty())
        return problems.join(QStringLiteral("；"));

    Statement named(q.db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    named.bind(table.toUtf8());
    if (sqlite3_step(named.stmt) != SQLITE_ROW)
        return q.error();
    return sqlite3_column_int64(named.stmt, 0) > 0 ? QString() : QStringLiteral("文件中没有表 %1").arg(table);
}

} // namespace ombx
