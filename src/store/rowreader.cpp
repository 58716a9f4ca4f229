#include "rowreader.h"

#include "database.h"
#include "datetime_collation_impl.h"
#include "dialect.h"
#include "errors.h"
#include "privatejournals.h"
#include "schema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cstring>
#include <utility>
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

// ---------------------------------------------------------------- PostgreSQL

// A reader's connection to a PostgreSQL database, with what it learnt of
// the database's columns.
struct PgConnection {
    PGconn* conn = nullptr;
    dialect::ColumnNames names;
    bool learnt = false;
    ~PgConnection() { PQfinish(conn); }
};

struct KeptPg {
    QString key;
    std::unique_ptr<PgConnection> connection;
};
std::vector<KeptPg> g_keptPg;

QString pgKey(const DatabaseSettings& s)
{
    return QStringList{s.host, QString::number(s.port), s.name, s.user, s.service}.join(QChar(0x1f));
}

std::unique_ptr<PgConnection> takeKept(const DatabaseSettings& settings)
{
    const QString key = pgKey(settings);
    std::lock_guard lock(g_keptLock);
    for (auto it = g_keptPg.begin(); it != g_keptPg.end(); ++it)
        if (it->key == key) {
            auto c = std::move(it->connection);
            g_keptPg.erase(it);
            return c;
        }
    return nullptr;
}

void keep(const DatabaseSettings& settings, std::unique_ptr<PgConnection> c)
{
    std::lock_guard lock(g_keptLock);
    if (g_keptPg.size() >= kMostKept)
        g_keptPg.erase(g_keptPg.begin()); // the oldest goes
    g_keptPg.push_back({pgKey(settings), std::move(c)});
}

QString pgText(const char* text) { return QString::fromUtf8(text).trimmed(); }

QString resultError(const PGresult* r, PGconn* conn)
{
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return pgText(primary ? primary : PQerrorMessage(conn));
}

// Runs a statement that returns no rows; false with the reason when it fails.
bool command(PGconn* conn, const char* sql, QString* why)
{
    PGresult* r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok && why)
        *why = resultError(r, conn);
    PQclear(r);
    return ok;
}

std::unique_ptr<PgConnection> connectTo(const DatabaseSettings& s)
{
    // Only what the settings name, as Database does; libpq fills the rest.
    QList<QByteArray> keys{"connect_timeout", "application_name", "client_encoding"};
    QList<QByteArray> values{"10", "OMBX256", "UTF8"};
    const auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty()) {
            keys << key;
            values << value.toUtf8();
        }
    };
    add("host", s.host);
    add("port", s.port > 0 ? QString::number(s.port) : QString());
    add("dbname", s.name);
    add("user", s.user);
    add("service", s.service);
    std::vector<const char*> k, v;
    for (int i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    auto c = std::make_unique<PgConnection>();
    c->conn = PQconnectdbParams(k.data(), v.data(), 0);
    QString why;
    if (PQstatus(c->conn) != CONNECTION_OK)
        why = pgText(PQerrorMessage(c->conn));
    else if (command(c->conn, "SET DateStyle = 'ISO, YMD'", &why) && command(c->conn, dialect::searchPath().toUtf8().constData(), &why))
        // A cursor's statement planned as the statement alone is, for all
        // of its rows.
        command(c->conn, "SET cursor_tuple_fraction = 1", &why);
    if (!why.isEmpty())
        throw DatabaseError(QStringLiteral("无法连接%1：%2").arg(s.description(), why));
    return c;
}

// Reads the catalogue's columns into the connection's names.
void learn(PgConnection& c)
{
    PGresult* r = PQexec(c.conn, dialect::ColumnNames::catalogStatement().toUtf8().constData());
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        c.names.clear();
        for (int i = 0; i < PQntuples(r); ++i)
            c.names.add(quint32(QByteArray(PQgetvalue(r, i, 0)).toULongLong()), QString::fromUtf8(PQgetvalue(r, i, 1)),
                        QByteArray(PQgetvalue(r, i, 2)).toInt(), QString::fromUtf8(PQgetvalue(r, i, 3)));
        c.learnt = true;
    }
    PQclear(r);
}

// Fetches the next rows of the reader's cursor: few first, so that the
// first rows show at once, then more at a time.
PGresult* fetch(PGconn* conn, int rows)
{
    return PQexec(conn, QByteArray("FETCH FORWARD " + QByteArray::number(rows) + " FROM ombx_rows").constData());
}

constexpr int kFirstFetch = 200;
constexpr int kFetch = 4000;

// How a column's text is given: as the server writes it, or as Rows::text
// gives the value Qt's driver makes of it (a double from a number, true or
// false).
enum class CellKind { AsWritten, Number, Truth };

CellKind cellKind(Oid type)
{
    switch (type) {
    case 700:  // float4
    case 701:  // float8
    case 1700: // numeric
        return CellKind::Number;
    case 16: // bool
        return CellKind::Truth;
    default:
        return CellKind::AsWritten;
    }
}

} // namespace

struct RowReader::Postgres {
    DatabaseSettings settings;
    std::unique_ptr<PgConnection> connection;
    PGresult* batch = nullptr; // the rows fetched and not yet read
    int next = 0;              // the next of them to read
    bool last = false;         // the batch is the cursor's last
    std::vector<CellKind> kinds;
    ~Postgres() { PQclear(batch); }
};

void closeKeptReaders(const DatabaseSettings& settings)
{
    const QString key = pgKey(settings);
    std::vector<std::unique_ptr<PgConnection>> closing;
    std::lock_guard lock(g_keptLock);
    for (auto it = g_keptPg.begin(); it != g_keptPg.end();)
        if (it->key == key) {
            closing.push_back(std::move(it->connection));
            it = g_keptPg.erase(it);
        } else {
            ++it;
        }
}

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

RowReader::RowReader(const QString& dir, const QString& sql) : m_dir(QDir(dir).absolutePath()) { openSqlite(sql); }

RowReader::RowReader(const Database& db, const QString& sql)
{
    if (db.isPostgres()) {
        openPostgres(db.settings(), sql);
        return;
    }
    m_dir = QDir(db.dir()).absolutePath();
    openSqlite(sql);
}

void RowReader::openSqlite(const QString& sql)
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
        attachTablesOf(m_db, m_dir, sql);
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

void RowReader::openPostgres(const DatabaseSettings& settings, const QString& sql)
{
    m_pg = std::make_unique<Postgres>();
    m_pg->settings = settings;
    const QByteArray declare = "DECLARE ombx_rows NO SCROLL CURSOR FOR " + dialect::toPostgres(sql).toUtf8();
    // The rows come through a cursor, a batch at a time, in a read-only
    // transaction of the reader's connection. A kept connection may have
    // been closed by the server since; a fresh one is tried then.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool fresh = false;
        m_pg->connection = takeKept(settings);
        if (!m_pg->connection) {
            m_pg->connection = connectTo(settings);
            fresh = true;
        }
        PgConnection& c = *m_pg->connection;
        QString why;
        if (!command(c.conn, "BEGIN READ ONLY", &why)) {
            m_pg->connection.reset();
            if (fresh)
                throw DatabaseError(why);
            continue;
        }
        PGresult* first = nullptr;
        if (command(c.conn, declare.constData(), &why)) {
            first = fetch(c.conn, kFirstFetch);
            if (PQresultStatus(first) != PGRES_TUPLES_OK) {
                why = resultError(first, c.conn);
                PQclear(first);
                first = nullptr;
            }
        }
        if (!first) {
            command(c.conn, "ROLLBACK", nullptr);
            if (PQstatus(c.conn) != CONNECTION_OK) {
                m_pg->connection.reset();
                if (!fresh)
                    continue;
            } else {
                // The constructor ends here, so the connection is kept now.
                keep(settings, std::move(m_pg->connection));
            }
            m_done = true;
            throw DatabaseError(why);
        }
        // Tables the connection has not learnt yet (new, or made anew since)
        // are learnt now, between two fetches.
        const QList<dialect::ColumnNames::Column> described = dialect::ColumnNames::describe(first);
        if (!c.learnt || !c.names.knows(described)) {
            learn(c);
            c.names.markLearnt(described);
        }
        m_columns = c.names.names(described, sql);
        for (int i = 0; i < PQnfields(first); ++i)
            m_pg->kinds.push_back(cellKind(PQftype(first, i)));
        m_pg->batch = first;
        m_pg->last = PQntuples(first) < kFirstFetch;
        return;
    }
    throw DatabaseError(QStringLiteral("无法连接%1").arg(settings.description()));
}

RowReader::~RowReader()
{
    if (m_pg) {
        if (m_pg->connection) {
            PGconn* conn = m_pg->connection->conn;
            // The transaction ends with its cursor, read to its end or not.
            command(conn, m_done ? "COMMIT" : "ROLLBACK", nullptr);
            if (PQstatus(conn) == CONNECTION_OK && PQtransactionStatus(conn) == PQTRANS_IDLE)
                keep(m_pg->settings, std::move(m_pg->connection));
        }
        return;
    }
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
    if (m_pg)
        return readPostgres(into, limit, deadline);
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

bool RowReader::readPostgres(TextTable& into, qsizetype limit, QDeadlineTimer deadline)
{
    PGconn* conn = m_pg->connection->conn;
    const int n = int(m_columns.size());
    std::vector<const char*> texts(static_cast<size_t>(n));
    std::vector<int> lengths(static_cast<size_t>(n));
    std::vector<std::array<char, 32>> numbers(static_cast<size_t>(n));
    const bool timed = !deadline.isForever();
    for (qsizetype added = 0; limit < 0 || added < limit; ++added) {
        if (timed && (added & 255) == 255 && deadline.hasExpired())
            return false;
        PGresult* r = m_pg->batch;
        if (m_pg->next >= PQntuples(r)) {
            if (m_pg->last) {
                m_done = true;
                return true;
            }
            PQclear(m_pg->batch);
            m_pg->batch = r = fetch(conn, kFetch);
            m_pg->next = 0;
            if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                m_done = true;
                throw DatabaseError(resultError(r, conn));
            }
            m_pg->last = PQntuples(r) < kFetch;
            if (PQntuples(r) == 0) {
                m_done = true;
                return true;
            }
        }
        const int row = m_pg->next++;
        for (int c = 0; c < n; ++c) {
            if (PQgetisnull(r, row, c)) {
                texts[c] = "";
                lengths[c] = 0;
                continue;
            }
            const char* text = PQgetvalue(r, row, c);
            const int length = PQgetlength(r, row, c);
            texts[c] = text;
            lengths[c] = length;
            switch (m_pg->kinds[c]) {
            case CellKind::AsWritten:
                break;
            case CellKind::Number: {
                // As the double Qt's driver reads, in general form with 15 digits.
                double d = 0;
                if (std::from_chars(text, text + length, d).ec == std::errc()) {
                    char* buffer = numbers[c].data();
                    const auto out = std::to_chars(buffer, buffer + numbers[c].size(), d, std::chars_format::general, 15);
                    texts[c] = buffer;
                    lengths[c] = int(out.ptr - buffer);
                }
                break;
            }
            case CellKind::Truth:
                texts[c] = text[0] == 't' ? "true" : "false";
                lengths[c] = int(std::strlen(texts[c]));
                break;
            }
        }
        into.append(texts.data(), lengths.data());
        if (onRow)
            onRow(nullptr, into, into.rowCount() - 1);
    }
    return false;
}

} // namespace ombx
