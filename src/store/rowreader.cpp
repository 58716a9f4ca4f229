#include "rowreader.h"

#include "datetime_collation_impl.h"
#include "errors.h"
#include "privatejournals.h"
#include "schema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <charconv>
#include <mutex>
#include <vector>

namespace ombx {
namespace {

// A cell's text as Rows::textOf gives it through the Qt driver: integers in
// decimal, doubles as QString::number(v, 'g', 15) does (shortest of fixed and
// exponent form, 15 significant digits, "1e-05"), texts and blobs as stored.
struct CellText {
    char buffer[40];
    const char* text = nullptr;
    int length = 0;

    void read(sqlite3_stmt* stmt, int column)
    {
        switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_NULL:
            text = buffer;
            length = 0;
            return;
        case SQLITE_INTEGER: {
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_int64(stmt, column));
            text = buffer;
            length = int(r.ptr - buffer);
            return;
        }
        case SQLITE_FLOAT: {
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_double(stmt, column),
                                         std::chars_format::general, 15);
            text = buffer;
            length = int(r.ptr - buffer);
            return;
        }
        case SQLITE_BLOB:
            text = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            length = sqlite3_column_bytes(stmt, column);
            return;
        default:
            text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            length = sqlite3_column_bytes(stmt, column);
            return;
        }
    }
};

// Connections of finished readers, by folder, for the next reader; the
// windows that read are all on the GUI thread, but the lock costs nothing.
struct Kept {
    QString dir;
    sqlite3* db;
};
std::mutex g_keptLock;
std::vector<Kept> g_kept;
constexpr size_t kMostKept = 2;

sqlite3* takeKept(const QString& dir)
{
    std::lock_guard lock(g_keptLock);
    for (auto it = g_kept.begin(); it != g_kept.end(); ++it)
        if (it->dir == dir) {
            sqlite3* db = it->db;
            g_kept.erase(it);
            return db;
        }
    return nullptr;
}

void keep(const QString& dir, sqlite3* db)
{
    {
        std::lock_guard lock(g_keptLock);
        if (g_kept.size() < kMostKept) {
            g_kept.push_back({dir, db});
            return;
        }
    }
    sqlite3_close(db);
}

bool attached(sqlite3* db, const QString& schema)
{
    return sqlite3_db_filename(db, schema.toUtf8().constData()) != nullptr;
}

int attach(sqlite3* db, const QString& schema, const QString& path)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema).toUtf8();
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray file = path.toUtf8();
        sqlite3_bind_text(stmt, 1, file.constData(), int(file.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Detaches every table file but the ones named.
void detachAllBut(sqlite3* db, const QStringList& needed)
{
    QStringList names;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &list, nullptr) == SQLITE_OK)
        while (sqlite3_step(list) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(list, 1)));
    sqlite3_finalize(list);
    for (const QString& n : names)
        if (n != QLatin1String("main") && n != QLatin1String("temp") && !needed.contains(n))
            sqlite3_exec(db, QStringLiteral("DETACH DATABASE %1").arg(n).toUtf8().constData(), nullptr, nullptr, nullptr);
}

} // namespace

void closeKeptReaders(const QString& dir)
{
    std::vector<sqlite3*> closing;
    {
        std::lock_guard lock(g_keptLock);
        for (auto it = g_kept.begin(); it != g_kept.end();)
            if (it->dir == dir) {
                closing.push_back(it->db);
                it = g_kept.erase(it);
            } else {
                ++it;
            }
    }
    for (sqlite3* db : closing)
        sqlite3_close(db);
}

void attachTablesOf(sqlite3* db, const QString& dir, const QString& sql)
{
    static const QRegularExpression word(QStringLiteral(R"([A-Za-z_][A-Za-z0-9_]*)"));
    QStringList needed;
    QList<const Table*> tables;
    for (auto it = word.globalMatch(sql); it.hasNext();) {
        const Table* t = findTable(it.next().captured(0));
        if (!t)
            continue;
        const QString schema = t->fileName().chopped(3).toLower();
        if (schema == QLatin1String("adm") || needed.contains(schema))
            continue;
        needed << schema;
        tables << t;
    }
    for (const Table* t : tables) {
        const QString schema = t->fileName().chopped(3).toLower();
        if (attached(db, schema))
            continue;
        const QString path = QDir(dir).filePath(t->fileName());
        if (!QFileInfo::exists(path))
            throw DatabaseError(QStringLiteral("no such table: %1（缺少文件 %2）").arg(t->name, QDir::toNativeSeparators(path)));
        int rc = attach(db, schema, path);
        if (rc != SQLITE_OK) {
            // SQLite attaches at most ten files: the ones no longer needed go.
            detachAllBut(db, needed);
            rc = attach(db, schema, path);
        }
        if (rc != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        // The page cache the main connection gives each table file.
        sqlite3_exec(db, QStringLiteral("PRAGMA %1.cache_size=-16384").arg(schema).toUtf8().constData(), nullptr,
                     nullptr, nullptr);
    }
}

RowReader::RowReader(const QString& dir, const QString& sql) : m_dir(QDir(dir).absolutePath())
{
    const QString main = QDir(m_dir).filePath(QStringLiteral("adm.db"));
    if (!QFileInfo::exists(main))
        throw DatabaseError(QStringLiteral("数据库文件不存在：%1").arg(QDir::toNativeSeparators(main)));
    m_db = takeKept(m_dir);
    if (!m_db) {
        usePrivateSuperJournals();
        if (sqlite3_open_v2(main.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("open");
        // A file another program is committing is waited for as the main connection does.
        sqlite3_busy_timeout(m_db, 1000);
        sqlite3_create_collation(m_db, "DATETIME", SQLITE_UTF8, nullptr, ombx_datetime_compare);
    }
    try {
        attachTablesOf(m_db, dir, sql);
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
        fail("prepare");
    if (!m_stmt) { // no statement at all (only blanks or a comment)
        m_done = true;
        return;
    }
    for (int c = 0; c < sqlite3_column_count(m_stmt); ++c)
        m_columns << QString::fromUtf8(sqlite3_column_name(m_stmt, c)).remove(QLatin1Char('"'));
}

RowReader::~RowReader()
{
    sqlite3_finalize(m_stmt);
    if (m_db)
        keep(m_dir, m_db);
}

void RowReader::fail(const char*)
{
    const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    sqlite3_close(m_db);
    m_db = nullptr;
    throw DatabaseError(why);
}

bool RowReader::read(TextTable& into, qsizetype limit, QDeadlineTimer deadline)
{
    if (m_done)
        return true;
    const int n = int(m_columns.size());
    std::vector<CellText> cells(static_cast<size_t>(n));
    std::vector<const char*> texts(static_cast<size_t>(n));
    std::vector<int> lengths(static_cast<size_t>(n));
    const bool timed = !deadline.isForever();
    for (qsizetype added = 0; limit < 0 || added < limit; ++added) {
        // The clock is read every 256 rows: a slice ends within a fraction
        // of a millisecond of its deadline.
        if (timed && (added & 255) == 255 && deadline.hasExpired())
            return false;
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE) {
            m_done = true;
            return true;
        }
        if (rc != SQLITE_ROW) {
            m_done = true;
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        }
        for (int c = 0; c < n; ++c) {
            cells[c].read(m_stmt, c);
            texts[c] = cells[c].text;
            lengths[c] = cells[c].length;
        }
        into.append(texts.data(), lengths.data());
        if (onRow)
            onRow(m_stmt, into, into.rowCount() - 1);
    }
    return false;
}

} // namespace ombx
