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

namespace ombx {
namespace {

// How long a source may stay locked by a writer that is committing.
constexpr int kBusyTimeoutMs = 5000;
// About this much of a file is copied between two reports of progress.
constexpr qint64 kStepBytes = 1 << 20;
// SQLite virtual machine steps between two reports of a check.
constexpr int kCheckSteps = 100000;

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
    bool integer(const char* sql, qint64& value)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        const bool ok = sqlite3_step(stmt) == SQLITE_ROW;
        if (ok)
            value = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return ok;
    }
};

const QString kMissing = QStringLiteral("缺少文件");

// About how many virtual machine steps the integrity check of a file takes,
// to show how far it has come: it visits every row of every table and looks
// the row up in each index of its table, some 20 steps a row and 5 more an
// index (as measured on the purchase and customer tables). 0 when the file
// cannot tell; the check itself finds out why.
qint64 estimatedCheckSteps(Handle& h)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(h.db,
                           "SELECT m.name, (SELECT count(*) FROM sqlite_master i WHERE i.type = 'index' AND "
                           "i.tbl_name = m.name) FROM sqlite_master m WHERE m.type = 'table'",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return 0;
    QList<QPair<QByteArray, qint64>> tables;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        tables << qMakePair(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))), sqlite3_column_int64(stmt, 1));
    sqlite3_finalize(stmt);
    qint64 steps = 0;
    for (const auto& [name, indexes] : tables) {
        // The largest rowid: as good as the row count for tables that are
        // appended to, and found without reading them.
        qint64 rows = 0;
        const QByteArray sql = "SELECT max(rowid) FROM \"" + QByteArray(name).replace("\"", "\"\"") + '"';
        if (h.integer(sql.constData(), rows))
            steps += rows * (20 + 5 * indexes);
    }
    return steps;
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
        if (!source->handle.open(path, SQLITE_OPEN_READWRITE) || !source->handle.exec("BEGIN") ||
            !source->handle.exec("SELECT count(*) FROM sqlite_master") ||
            !source->handle.integer("PRAGMA page_size", source->pageSize) ||
            !source->handle.integer("PRAGMA page_count", source->pages)) {
            m_unreadable << FileProblem{name, source->handle.error()};
            continue;
        }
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

bool TableFileCopy::writeTo(const QString& toDir, const Progress& progress)
{
    const qint64 total = totalBytes();
    qint64 before = 0; // bytes of the files already copied
    for (auto& s : m_sources) {
        const QString path = QDir(toDir).filePath(s->name);
        if (!createPrivateFile(path))
            throw DatabaseError(QStringLiteral("%1（不能建立文件）").arg(QDir::toNativeSeparators(path)));
        Handle target;
        if (!target.open(path, SQLITE_OPEN_READWRITE))
            throw DatabaseError(QStringLiteral("%1（%2）").arg(s->name, target.error()));
        sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", s->handle.db, "main");
        if (!backup)
            throw DatabaseError(QStringLiteral("%1（%2）").arg(s->name, target.error()));
        // The source holds its read lock, so the copy never has to start over
        // and the pages still to copy only go down.
        const int stepPages = int(std::max<qint64>(1, kStepBytes / std::max<qint64>(1, s->pageSize)));
        int stepped;
        bool stopped = false;
        while ((stepped = sqlite3_backup_step(backup, stepPages)) == SQLITE_OK) {
            const qint64 copied = qint64(sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup)) * s->pageSize;
            if (progress && !progress(s->name, before + std::min(copied, s->bytes()), total)) {
                stopped = true;
                break;
            }
        }
        const int finished = sqlite3_backup_finish(backup);
        if (stopped)
            return false;
        if (stepped != SQLITE_DONE || finished != SQLITE_OK)
            throw DatabaseError(QStringLiteral("%1（%2）")
                                    .arg(s->name, QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished))));
        before += s->bytes();
        if (progress && !progress(s->name, before, total))
            return false;
    }
    return true;
}

QString checkTableFile(const QString& path, const QString& table, const CheckProgress& progress)
{
    if (!QFileInfo(path).isFile())
        return kMissing;
    Handle h;
    if (!h.open(path, SQLITE_OPEN_READONLY))
        return h.error();
    // Indexes on date-time columns are ordered by the office's collation.
    sqlite3_create_collation(h.db, "DATETIME", SQLITE_UTF8, nullptr, ombx_datetime_compare);
    // The handler is called every few steps of the check; a non-zero answer
    // interrupts it.
    struct Steps {
        const CheckProgress& progress;
        qint64 expected;
        qint64 done = 0;
    } steps{progress, progress ? estimatedCheckSteps(h) : 0};
    if (progress)
        sqlite3_progress_handler(
            h.db, kCheckSteps,
            [](void* data) {
                auto* s = static_cast<Steps*>(data);
                s->done += kCheckSteps;
                // An estimate: never shown as done before the check is.
                const double fraction = s->expected > 0 ? std::min(0.99, double(s->done) / double(s->expected)) : 0.0;
                return s->progress(fraction) ? 0 : 1;
            },
            &steps);
    QStringList found;
    bool hasTable = false;
    const auto query = [&](const char* sql, const auto& row) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(h.db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return false;
        const QByteArray name = table.toUtf8();
        if (sqlite3_bind_parameter_count(stmt) > 0)
            sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            row(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    };
    if (!query("PRAGMA integrity_check(20)",
               [&](sqlite3_stmt* s) { found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))); }))
        return h.error();
    if (found != QStringList{QStringLiteral("ok")})
        return found.join(QStringLiteral("；"));
    if (!query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
               [&](sqlite3_stmt*) { hasTable = true; }))
        return h.error();
    return hasTable ? QString() : QStringLiteral("文件中没有表 %1").arg(table);
}

} // namespace ombx
