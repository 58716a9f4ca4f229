/*
 * Keeps a hash-chained journal of writes to the covered tables and checks the tables against it.
 * On SQLite, Recorder notes rowids through the update hook, and at flush it reads each row once
 * and appends an entry with its digest through Appender. On PostgreSQL, triggers note rowids in a
 * session temp table, and flushPostgres turns them into entries through PgAppender under an
 * advisory lock. Each entry's hash includes the previous one's, so ChainWalk finds gaps, broken
 * links and altered entries. verify merges every table with the last entry of each row; checkDay
 * does this for one day's entries and dated rows.
 */
#include "rowjournal.h"

#include "database.h"
#include "datetime_collation_impl.h"
#include "dates.h"
#include "durablefile.h"
#include "errors.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <map>

namespace ombx::journal {
namespace {

// The journal as seen from a connection that has Usr.db attached as schema usr. The readers that
// open Usr.db on its own use plain Journal instead.
const char* const kJournal = "usr.Journal";
const QString kRestartMark = QStringLiteral("R");

// The columns that name a row for people, per covered table.
const QHash<QString, QStringList>& keyColumns()
{
    // Looked up by canonical name, and each key name is matched to a column case-insensitively. A
    // table missing here gives an empty key text, so its findings show the bare rowid only.
    static const QHash<QString, QStringList> keys = {
        {"Usr", {"Usr_id"}},          {"UsrBuy", {"Usr_id", "Buy_T"}}, {"Fee", {"Usr_id", "Fee_name"}},
        {"AddCard", {"Usr_id"}},      {"WasteNum", {"UsrId"}},         {"DelUsr", {"Usr_id"}},
        {"MoveUsr", {"Usr_Id"}},      {"adm", {"ID"}},                 {"PriceType", {"Price_id"}},
        {"MtrType", {"Type_id"}},     {"MtrRating", {"Rat_id"}},       {"FeeType", {"Price_id"}},
        {"Village", {"Id"}},          {"Bur", {"Bur_id"}},
    };
    return keys;
}

// The date column of the tables whose rows carry the day they were written.
const QList<QPair<QString, QString>>& datedTables()
{
    // checkDay uses these columns to find the day's rows that no entry of that day names. Covered
    // tables not listed here are checked on a day only through the day's own entries.
    static const QList<QPair<QString, QString>> dated = {
        {"UsrBuy", "Dat_Buy"}, {"Fee", "Dat"},          {"AddCard", "Dat"},  {"WasteNum", "Dat"},
        {"DelUsr", "E_Date"},  {"MoveUsr", "Move_Date"}, {"Usr", "Dat"},
    };
    return dated;
}

// The schema's spelling of a table name, or the name unchanged when findTable knows none. Entries,
// lookups and covers() therefore agree on one spelling.
QString canonical(const QString& table)
{
    const Table* t = findTable(table);
    return t ? t->name : table;
}

// ---------------------------------------------------------------- SQLite helpers

void check(sqlite3* db, int rc, const QString& what)
{
    // SQLITE_DONE and SQLITE_ROW are normal results of a step, so they pass. Any other code throws
    // with the context given (often the statement's text) and the connection's last message.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw DatabaseError(QStringLiteral("%1：%2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))));
}

// Owns one prepared statement and finalizes it on destruction; copying is deleted so that no
// statement is finalized twice. step throws on an error and returns whether a row is there. reset
// lets the same statement be bound and run again.
class Stmt {
public:
    Stmt(sqlite3* db, const QString& sql) : m_db(db)
    {
        const QByteArray u = sql.toUtf8();
        check(db, sqlite3_prepare_v2(db, u.constData(), int(u.size()), &m_s, nullptr), sql);
    }
    ~Stmt() { sqlite3_finalize(m_s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool step()
    {
        const int rc = sqlite3_step(m_s);
        check(m_db, rc, QString::fromUtf8(sqlite3_sql(m_s)));
        return rc == SQLITE_ROW;
    }
    void reset() { sqlite3_reset(m_s); }
    void bind(int i, qint64 v) { sqlite3_bind_int64(m_s, i, v); }
    // A null QString binds SQL NULL. Otherwise SQLite copies the UTF-8 bytes (SQLITE_TRANSIENT),
    // since u ends with this call.
    void bind(int i, const QString& v)
    {
        if (v.isNull()) {
            sqlite3_bind_null(m_s, i);
            return;
        }
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(m_s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int i, const QByteArray& v)
    {
        // An empty array is bound as NULL. An empty digest or hash is therefore stored as NULL,
        // and blob() reads it back as an empty array.
        if (v.isEmpty())
            sqlite3_bind_null(m_s, i);
        else
            sqlite3_bind_blob(m_s, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    void bindNull(int i) { sqlite3_bind_null(m_s, i); }
    qint64 integer(int c) const { return sqlite3_column_int64(m_s, c); }
    bool isNull(int c) const { return sqlite3_column_type(m_s, c) == SQLITE_NULL; }
    QString text(int c) const
    {
        // A NULL column gives a null QString; a text is read with its exact byte count.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_s, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_s, c)) : QString();
    }
    QByteArray blob(int c) const
    {
        const void* p = sqlite3_column_blob(m_s, c);
        return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_s, c)) : QByteArray();
    }
    sqlite3_stmt* get() const { return m_s; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_s = nullptr;
};

// A table file opened read only, with the date-time collation.
class ReadFile {
public:
    // Checks that the file exists first, since an open without SQLITE_OPEN_CREATE fails on a
    // missing file with a less direct message. The busy timeout of 1000 ms waits for another
    // connection's lock instead of failing at once.
    explicit ReadFile(const QString& path)
    {
        if (!QFileInfo(path).isFile())
            throw DatabaseError(QStringLiteral("数据库文件不存在：%1").arg(QDir::toNativeSeparators(path)));
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
            // The handle is closed even though the open failed, after its message has been taken
            // from it.
            sqlite3_close(m_db);
            throw DatabaseError(QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(path), why));
        }
        sqlite3_busy_timeout(m_db, 1000);
        // Anything declared with the DATETIME collation needs the collation registered on this
        // connection before SQLite can use it.
        sqlite3_create_collation(m_db, "DATETIME", SQLITE_UTF8, nullptr, ombx_datetime_compare);
    }
    ~ReadFile() { sqlite3_close(m_db); }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

bool hasTable(sqlite3* db, const QString& schema, const QString& table)
{
    // The schema goes into the text, since only values can be bound; the table name is bound. The
    // result is true when sqlite_master lists a table of that name.
    Stmt s(db, QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type='table' AND name=?").arg(schema));
    s.bind(1, table);
    return s.step();
}

// ---------------------------------------------------------------- digests

class Sha {
public:
    // Incremental SHA-256 through libsodium. Length prefixes keep fields apart: addText("ab")
    // followed by addText("c") hashes 00..02 'a' 'b' 00..01 'c', which differs from "a" followed
    // by "bc".
    Sha() { crypto_hash_sha256_init(&m_state); }
    void add(const void* p, size_t n) { crypto_hash_sha256_update(&m_state, static_cast<const unsigned char*>(p), n); }
    void add(char tag) { add(&tag, 1); }
    void addInt(qint64 v)
    {
        unsigned char b[8];
        // Always eight bytes, most significant first. For example, addInt(1) adds seven zero bytes
        // and then 01, and addInt(-1) adds eight FF bytes.
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<unsigned char>(quint64(v) >> (56 - 8 * i));
        add(b, 8);
    }
    void addBytes(const QByteArray& a)
    {
        addInt(a.size());
        add(a.constData(), size_t(a.size()));
    }
    void addText(const QString& t) { addBytes(t.toUtf8()); }
    Digest result()
    {
        Digest d(crypto_hash_sha256_BYTES, Qt::Uninitialized);
        crypto_hash_sha256_final(&m_state, reinterpret_cast<unsigned char*>(d.data()));
        return d;
    }
    // Writes the final digest into a caller's 32-byte buffer, so the full check makes no Digest
    // per row.
    static void finish(Sha& sha, unsigned char* out) { crypto_hash_sha256_final(&sha.m_state, out); }

private:
    crypto_hash_sha256_state m_state;
};

// The digest of a row's stored values from column `first` of a statement on:
// each value's kind and its exact bytes (a real number as its 8 bytes).
void rowDigestTo(sqlite3_stmt* s, int first, unsigned char* out)
{
    Sha sha;
    const int n = sqlite3_column_count(s);
    // With first = 1 on a "SELECT rowid, *" statement the rowid stays out, so a row's digest
    // depends only on its stored values. Each value adds a one-letter kind, so the integer 5 and
    // the text "5" differ.
    for (int c = first; c < n; ++c) {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER:
            sha.add('i');
            sha.addInt(sqlite3_column_int64(s, c));
            break;
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(s, c);
            qint64 bits;
            // The real's bit pattern, not a decimal text, so two different doubles never share a
            // digest because of rounding in a printout.
            std::memcpy(&bits, &d, sizeof bits);
            sha.add('f');
            sha.addInt(bits);
            break;
        }
        case SQLITE_TEXT: {
            const auto* p = sqlite3_column_text(s, c);
            const int len = sqlite3_column_bytes(s, c);
            sha.add('t');
            sha.addInt(len);
            sha.add(p, size_t(len));
            break;
        }
        case SQLITE_BLOB: {
            const void* p = sqlite3_column_blob(s, c);
            const int len = sqlite3_column_bytes(s, c);
            sha.add('b');
            sha.addInt(len);
            sha.add(p, size_t(len));
            break;
        }
        // A NULL adds its tag alone.
        default: sha.add('n');
        }
    }
    Sha::finish(sha, out);
}

Digest rowDigest(sqlite3_stmt* s, int first)
{
    Digest d(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    rowDigestTo(s, first, reinterpret_cast<unsigned char*>(d.data()));
    return d;
}

QString valueText(sqlite3_stmt* s, int c)
{
    // A value for a finding's text. NULL becomes a fixed word, a real is shown with 15 significant
    // digits, and a blob is shown only by its size. Integers and texts go through SQLite's text
    // form.
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_NULL: return QStringLiteral("空");
    case SQLITE_FLOAT: return QString::number(sqlite3_column_double(s, c), 'g', 15);
    case SQLITE_BLOB: return QStringLiteral("(%1 字节)").arg(sqlite3_column_bytes(s, c));
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return QString::fromUtf8(p, sqlite3_column_bytes(s, c));
    }
    }
}

using Hash32 = std::array<unsigned char, 32>;

// What the journal expects of a row: its last entry, and the digest it holds
// (none: deleted).
struct Expect {
    qint64 rowid;
    qint64 seq;
    Hash32 digest;
    // False when the entry carries no 32-byte digest, as a deletion does. The row is then expected
    // to be absent.
    bool present;
};

// rowDigest into a fixed buffer, for the full check's two million rows.
void rawRowDigest(sqlite3_stmt* s, int first, Hash32& out) { rowDigestTo(s, first, out.data()); }

// entryHash over an entry as stored (Seq,Event,Optr,Counter,Dat,Op,Tbl,RowKey,
// KeyText,Digest,Prev,Hash), without making texts of it: the same bytes.
void rawEntryHash(sqlite3_stmt* s, Hash32& out)
{
    Sha sha;
    const auto bytes = [&](int c, bool text) {
        const void* p = text ? static_cast<const void*>(sqlite3_column_text(s, c)) : sqlite3_column_blob(s, c);
        const int n = sqlite3_column_bytes(s, c);
        sha.addInt(n);
        if (n > 0)
            sha.add(p, size_t(n));
    };
    // Prev goes first, as entryHash adds it. A NULL column counts as zero bytes, the same that
    // addBytes and addText give for an empty array or text, so this and entryHash(entryFrom(row))
    // agree.
    bytes(10, false);
    sha.addInt(sqlite3_column_int64(s, 0));
    for (int c : {1, 2, 3, 4})
        bytes(c, true);
    const auto* op = sqlite3_column_text(s, 5);
    // A NULL or empty Op hashes as '?', the op that entryFrom gives such a row.
    sha.add(op && op[0] ? char(op[0]) : '?');
    bytes(6, true);
    // A NULL RowKey hashes as -1, the rowKey of entries without a row.
    sha.addInt(sqlite3_column_type(s, 7) == SQLITE_NULL ? -1 : sqlite3_column_int64(s, 7));
    bytes(8, true);
    bytes(9, false);
    Sha::finish(sha, out.data());
}

// Reads rows of one table: "SELECT rowid, * ..." with their digest, key
// values and contents as text.
class RowReader {
public:
    RowReader(sqlite3* db, const QString& schema, const QString& table, const QString& where = {})
        : m_stmt(db, QStringLiteral("SELECT rowid, * FROM %1.\"%2\" %3").arg(schema, table, where))
    {
        const QStringList keys = keyColumns().value(canonical(table));
        for (const QString& k : keys)
            for (int c = 1; c < sqlite3_column_count(m_stmt.get()); ++c)
                if (k.compare(QString::fromUtf8(sqlite3_column_name(m_stmt.get(), c)), Qt::CaseInsensitive) == 0)
                    m_keys.append(c);
    }
    Stmt& stmt() { return m_stmt; }
    bool next() { return m_stmt.step(); }
    qint64 rowid() const { return m_stmt.integer(0); }
    Digest digest() const { return rowDigest(m_stmt.get(), 1); }
    // Built from the current row. For example, it gives "Usr_id=12" for Usr, or "Usr_id=12,
    // Buy_T=3" for UsrBuy.
    QString keyText() const
    {
        QStringList parts;
        for (int c : m_keys)
            parts << QStringLiteral("%1=%2").arg(QString::fromUtf8(sqlite3_column_name(m_stmt.get(), c)),
                                                 valueText(m_stmt.get(), c));
        return parts.join(QStringLiteral(", "));
    }
    // Every stored column with its value, for a finding that must show what the table now holds.
    QString contents() const
    {
        QStringList parts;
        for (int c = 1; c < sqlite3_column_count(m_stmt.get()); ++c)
            parts << QStringLiteral("%1=%2").arg(QString::fromUtf8(sqlite3_column_name(m_stmt.get(), c)),
                                                 valueText(m_stmt.get(), c));
        return parts.join(QStringLiteral(", "));
    }

private:
    Stmt m_stmt;
    QList<int> m_keys;
};

const QString& counterName()
{
    // Read once per process. It stands for the counter in each entry that names none.
    static const QString name = QSysInfo::machineHostName();
    return name;
}

// The journal is written through SQLite's own interface; a postgres office
// keeps none yet, and says so rather than write nowhere.
sqlite3* journalHandle(sqlite3* db)
{
    if (!db)
        throw DatabaseError(QStringLiteral("核查日志目前只用于 SQLite 数据库"));
    return db;
}

// Appends entries to the journal of a connection (schema "usr"), after its
// last entry.


// Links an entry onto the chain after the tail (seq, hash): its number, the
// previous hash, this counter and the transaction's time unless given, and
// its own hash. The caller moves the tail's hash on once the entry is stored.
void chain(Entry& e, qint64& seq, const QByteArray& hash, const QString& time)
{
    // Seq counts on from the tail. An empty journal has tail 0 with an empty hash, so its first
    // entry is 1 and has an empty prev.
    e.seq = ++seq;
    e.prev = hash;
    // A null counter is filled in, but an empty one is kept as it is. An empty time takes the
    // transaction's time.
    if (e.counter.isNull())
        e.counter = counterName();
    if (e.time.isEmpty())
        e.time = time;
    // Hashed last, once every field the hash covers has been set.
    e.hash = entryHash(e);
}

class Appender {
public:
    // Reads the tail once and then keeps it in memory, so the entries of one Appender follow each
    // other without reading Journal again. One time is taken here and shared by all of them.
    explicit Appender(sqlite3* db)
        : m_db(journalHandle(db)),
          m_insert(db, QStringLiteral("INSERT INTO %1 (Seq,Event,Optr,Counter,Dat,Op,Tbl,RowKey,KeyText,Digest,Prev,Hash)"
                                      " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")
                           .arg(QLatin1String(kJournal)))
    {
        Stmt tail(db, QStringLiteral("SELECT Seq, Hash FROM %1 ORDER BY Seq DESC LIMIT 1").arg(QLatin1String(kJournal)));
        if (tail.step()) {
            m_seq = tail.integer(0);
            m_hash = tail.blob(1);
        }
        m_time = nowText();
    }
    void add(Entry& e)
    {
        chain(e, m_seq, m_hash, m_time);
        m_insert.reset();
        m_insert.bind(1, e.seq);
        // A null event or account is stored as empty text. Their hash is the same either way,
        // since both add zero bytes.
        m_insert.bind(2, e.event.isNull() ? QStringLiteral("") : e.event);
        m_insert.bind(3, e.account.isNull() ? QStringLiteral("") : e.account);
        m_insert.bind(4, e.counter);
        m_insert.bind(5, e.time);
        m_insert.bind(6, QString(QLatin1Char(e.op)));
        m_insert.bind(7, e.table);
        // Entries without a row, such as notes and restarts, keep rowKey below zero and are stored
        // with a NULL RowKey.
        if (e.rowKey >= 0)
            m_insert.bind(8, e.rowKey);
        else
            m_insert.bindNull(8);
        m_insert.bind(9, e.keyText);
        m_insert.bindBlob(10, e.digest);
        m_insert.bindBlob(11, e.prev);
        m_insert.bindBlob(12, e.hash);
        m_insert.step();
        // The tail moves only after the insert succeeded; a step that throws leaves it at the
        // previous entry.
        m_hash = e.hash;
    }

private:
    sqlite3* m_db;
    Stmt m_insert;
    qint64 m_seq = 0;
    Digest m_hash;
    QString m_time;
};

QString hex(const Digest& d, int chars = 16)
{
    // Shows the first `chars` hex characters and an ellipsis, or all of them when chars is 0. A
    // 32-byte digest has 64 hex characters and is shortened to 16.
    const QString h = QString::fromLatin1(d.toHex());
    return chars > 0 && h.size() > chars ? h.left(chars) + QStringLiteral("…") : h;
}

QString opText(char op)
{
    // A label for each operation letter: I, U and D for row writes, B for a row taken over, R for
    // a restart. E and any unknown letter get the generic event label.
    switch (op) {
    case 'I': return QStringLiteral("新增");
    case 'U': return QStringLiteral("修改");
    case 'D': return QStringLiteral("删除");
    case 'B': return QStringLiteral("建立");
    case 'R': return QStringLiteral("重建");
    default: return QStringLiteral("事件");
    }
}

Entry entryFrom(const Stmt& s)
{
    // Seq,Event,Optr,Counter,Dat,Op,Tbl,RowKey,KeyText,Digest,Prev,Hash
    Entry e;
    e.seq = s.integer(0);
    e.event = s.text(1);
    e.account = s.text(2);
    e.counter = s.text(3);
    e.time = s.text(4);
    const QString op = s.text(5);
    e.op = op.isEmpty() ? '?' : op.at(0).toLatin1();
    e.table = s.text(6);
    e.rowKey = s.isNull(7) ? -1 : s.integer(7);
    e.keyText = s.text(8);
    e.digest = s.blob(9);
    e.prev = s.blob(10);
    e.hash = s.blob(11);
    return e;
}

const QString kEntryColumns = QStringLiteral("Seq,Event,Optr,Counter,Dat,Op,Tbl,RowKey,KeyText,Digest,Prev,Hash");

// What the journal says of an entry, for a finding.
QString describe(const Entry& e)
{
    QString who = e.account.isEmpty() ? QString() : QStringLiteral("，") + e.account;
    // The event's name is shown when there is one, otherwise the operation label. The digest, if
    // any, is abbreviated by hex.
    return QStringLiteral("第 %1 条：%2%3，%4，%5，%6%7")
        .arg(e.seq)
        .arg(e.event.isEmpty() ? opText(e.op) : e.event, who, e.counter, e.time, opText(e.op),
             e.digest.isEmpty() ? QString() : QStringLiteral("，摘要 ") + hex(e.digest));
}

QString rowKeyText(qint64 rowid, const QString& keyText)
{
    // "rowid N" alone when the key text is empty, otherwise the rowid followed by the key columns.
    return keyText.isEmpty() ? QStringLiteral("rowid %1").arg(rowid)
                             : QStringLiteral("rowid %1（%2）").arg(rowid).arg(keyText);
}

// The chain walked in order: each entry follows the one before, its hash is
// its own. Reports each break once and goes on from the entry as it stands.
class ChainWalk {
public:
    explicit ChainWalk(QList<Finding>& findings) : m_findings(findings) {}
    void start(qint64 seq, const Digest& hash)
    {
        m_seq = seq;
        m_hash = hash;
    }
    void take(const Entry& e)
    {
        const QString key = QStringLiteral("第 %1 条").arg(e.seq);
        // A gap in Seq is reported in place of a link check, because the prev of an entry after a
        // gap cannot be judged. The entry's own hash is checked in either case. For example, tail
        // 5 and entry 8 report entries 6 to 7 as missing.
        if (e.seq != m_seq + 1)
            m_findings.append({QStringLiteral("日志缺少记录"), QStringLiteral("Journal"), key,
                               QStringLiteral("应接第 %1 条").arg(m_seq + 1),
                               QStringLiteral("第 %1 至 %2 条不在日志中").arg(m_seq + 1).arg(e.seq - 1)});
        else if (e.prev != m_hash)
            m_findings.append({QStringLiteral("日志链断开"), QStringLiteral("Journal"), key,
                               QStringLiteral("前一条的哈希 %1").arg(hex(m_hash)),
                               QStringLiteral("本条记下的前一条哈希 %1").arg(hex(e.prev))});
        if (entryHash(e) != e.hash)
            m_findings.append({QStringLiteral("日志记录被改动"), QStringLiteral("Journal"), key,
                               QStringLiteral("记下的哈希 %1").arg(hex(e.hash)),
                               QStringLiteral("按内容算出 %1（%2）").arg(hex(entryHash(e)), describe(e))});
        // Moving on to the entry as stored, even a faulty one, reports each break once and not
        // again at every entry after it.
        m_seq = e.seq;
        m_hash = e.hash;
    }
    qint64 seq() const { return m_seq; }
    Digest hash() const { return m_hash; }

private:
    QList<Finding>& m_findings;
    qint64 m_seq = 0;
    Digest m_hash;
};

void checkAnchor(sqlite3* journal, const Head& anchor, QList<Finding>& findings)
{
    // An anchor is a head given out earlier. If its Seq is gone, the journal was cut back; if the
    // hash differs, that entry was replaced. An invalid anchor checks nothing.
    if (!anchor.isValid())
        return;
    Stmt s(journal, QStringLiteral("SELECT Hash FROM Journal WHERE Seq=?"));
    s.bind(1, anchor.seq);
    const QString key = QStringLiteral("第 %1 条").arg(anchor.seq);
    if (!s.step())
        findings.append({QStringLiteral("日志被截短"), QStringLiteral("Journal"), key,
                         QStringLiteral("曾给出的日志头 %1").arg(anchor.text()), QStringLiteral("日志中没有这一条")});
    else if (s.blob(0) != anchor.hash)
        findings.append({QStringLiteral("日志被改写"), QStringLiteral("Journal"), key,
                         QStringLiteral("曾给出的日志头 %1").arg(anchor.text()),
                         QStringLiteral("这一条的哈希现为 %1").arg(hex(s.blob(0), 0))});
}

Entry entryAt(sqlite3* journal, qint64 seq)
{
    Stmt s(journal, QStringLiteral("SELECT %1 FROM Journal WHERE Seq=?").arg(kEntryColumns));
    s.bind(1, seq);
    // A Seq that is not found gives a default Entry.
    return s.step() ? entryFrom(s) : Entry{};
}

// A row compared: the journal's last entry for it (seq 0: none) against the
// table's row (found or not).
void compareRow(sqlite3* journal, const QString& table, qint64 rowid, qint64 seq, const Digest& expected,
                bool tableHas, const Digest& now, const RowReader* row, QList<Finding>& findings)
{
    // journalHas is true only for an entry with a digest, so a deletion entry counts like no entry
    // and the row must then be absent. If both sides agree, or both lack the row, nothing is
    // reported. Journal only means a deleted row; different digests mean a changed row; table only
    // means an extra row.
    const bool journalHas = seq > 0 && !expected.isEmpty();
    if (journalHas && tableHas && expected == now)
        return;
    if (!journalHas && !tableHas)
        return;
    const Entry e = seq > 0 ? entryAt(journal, seq) : Entry{};
    // The key text comes from the row when the table has one, and from the journal's entry
    // otherwise.
    const QString key = rowKeyText(rowid, tableHas ? row->keyText() : e.keyText);
    const QString held = seq > 0 ? describe(e) : QStringLiteral("没有这一行的记录");
    if (journalHas && !tableHas)
        findings.append({QStringLiteral("行被删除"), table, key, held, QStringLiteral("表中没有这一行")});
    else if (journalHas)
        findings.append({QStringLiteral("行被改动"), table, key, held,
                         QStringLiteral("摘要 %1：%2").arg(hex(now), row->contents())});
    else
        findings.append({QStringLiteral("多出的行"), table, key, held,
                         QStringLiteral("摘要 %1：%2").arg(hex(now), row->contents())});
}

// The remembered head lives in JournalHead.ini in the program's folder, under journal/head.
QString settingsFile(const QString& programDir) { return QDir(programDir).filePath(QStringLiteral("JournalHead.ini")); }


// ---------------------------------------------------------------- PostgreSQL

// Runs a statement of PostgreSQL's own dialect on a connection.
QSqlQuery pgRun(const QSqlDatabase& c, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(c);
    q.setForwardOnly(true);
    // Without values, run as it stands (the server cannot prepare every statement).
    bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql);
    if (ok && !values.isEmpty()) {
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        throw DatabaseError(QStringLiteral("%1：%2").arg(sql, q.lastError().databaseText().trimmed()));
    return q;
}

// A table's columns as the SQLite file holds them, read as text: date-times
// as "yyyy-MM-dd hh:mm:ss", numbers exact; after the rowid.
QString pgColumns(const Table& t)
{
    // For example, a table of Usr_id (Integer) and Dat (DateTime) gives "rowid, Usr_id::text,
    // to_char(Dat, 'YYYY-MM-DD HH24:MI:SS')". Every value arrives as text, and PgRow reads it back
    // by the column's type.
    QStringList cols{QStringLiteral("rowid")};
    for (const Column& c : t.columns)
        cols << (c.type == ColumnType::DateTime ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(c.name)
                                                 : QStringLiteral("%1::text").arg(c.name));
    return cols.join(QStringLiteral(", "));
}

// A row of a PostgreSQL table read through pgColumns, with the same digest
// and texts as the SQLite row that holds the same values: the file keeps
// numbers and money as reals (REAL affinity), integers as integers, texts
// and date-times as text.
class PgRow {
public:
    explicit PgRow(const Table& t) : m_table(t)
    {
        // The key columns of the table as indexes into t.columns, matched case-insensitively in
        // keyColumns' order.
        const QStringList keys = keyColumns().value(t.name);
        for (const QString& k : keys)
            for (int c = 0; c < t.columns.size(); ++c)
                if (k.compare(t.columns[c].name, Qt::CaseInsensitive) == 0)
                    m_keys.append(c);
    }
    void read(const QSqlQuery& q)
    {
        // Column 0 is the rowid, and the table's columns follow from 1 in the order pgColumns
        // lists them.
        m_rowid = q.value(0).toLongLong();
        m_values.resize(size_t(m_table.columns.size()));
        for (int c = 0; c < m_table.columns.size(); ++c)
            m_values[size_t(c)] = q.value(c + 1);
    }
    qint64 rowid() const { return m_rowid; }
    // Follows rowDigestTo's format. Integer and AutoNumber add 'i'; Number and Money add 'f' and
    // the bits of the double parsed from the text; every other type adds 'i'... no: every other
    // type adds 't' and its UTF-8 bytes. A PostgreSQL row and a SQLite row holding the same values
    // therefore get one digest.
    Digest digest() const
    {
        Sha sha;
        for (int c = 0; c < m_table.columns.size(); ++c) {
            const QVariant& v = m_values[size_t(c)];
            if (v.isNull()) {
                sha.add('n');
                continue;
            }
            switch (m_table.columns[c].type) {
            case ColumnType::Integer:
            case ColumnType::AutoNumber:
                sha.add('i');
                sha.addInt(v.toString().toLongLong());
                break;
            case ColumnType::Number:
            case ColumnType::Money: {
                const double d = v.toString().toDouble();
                qint64 bits;
                std::memcpy(&bits, &d, sizeof bits);
                sha.add('f');
                sha.addInt(bits);
                break;
            }
            default: {
                const QByteArray u = v.toString().toUtf8();
                sha.add('t');
                sha.addInt(u.size());
                sha.add(u.constData(), size_t(u.size()));
            }
            }
        }
        return sha.result();
    }
    QString valueText(int c) const
    {
        const QVariant& v = m_values[size_t(c)];
        if (v.isNull())
            return QStringLiteral("空");
        const ColumnType type = m_table.columns[c].type;
        // Reals are reprinted with 15 significant digits as valueText does on SQLite, so findings
        // look alike on both databases.
        if (type == ColumnType::Number || type == ColumnType::Money)
            return QString::number(v.toString().toDouble(), 'g', 15);
        return v.toString();
    }
    QString keyText() const
    {
        QStringList parts;
        for (int c : m_keys)
            parts << QStringLiteral("%1=%2").arg(m_table.columns[c].name, valueText(c));
        return parts.join(QStringLiteral(", "));
    }
    QString contents() const
    {
        QStringList parts;
        for (int c = 0; c < m_table.columns.size(); ++c)
            parts << QStringLiteral("%1=%2").arg(m_table.columns[c].name, valueText(c));
        return parts.join(QStringLiteral(", "));
    }

private:
    const Table& m_table;
    QList<int> m_keys;
    qint64 m_rowid = 0;
    std::vector<QVariant> m_values;
};

// Any number that names the journal's chain among the advisory locks.
constexpr qint64 kChainLock = 0x4f4d42584a524e4cLL;

// An empty digest is sent as a typed NULL string. The hex columns then hold NULL where SQLite
// holds a NULL blob, and pgEntry reads both back as empty.
QVariant hexOrNull(const Digest& d) { return d.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString::fromLatin1(d.toHex())); }

// Appends entries after the chain's last one, inside the connection's open
// transaction. The counters of an office append at once: each takes the
// chain's lock first (held to its commit), so the tail it reads is the last
// committed one and the chain never forks. Hashes are kept as hex text.
class PgAppender {
public:
    explicit PgAppender(const QSqlDatabase& c) : m_c(c)
    {
        // pg_advisory_xact_lock waits while another session holds the lock, and keeps it until
        // this transaction ends. The tail is read only once the lock is held.
        pgRun(c, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kChainLock));
        QSqlQuery tail = pgRun(c, QStringLiteral("SELECT Seq, Hash FROM Journal ORDER BY Seq DESC LIMIT 1"));
        if (tail.next()) {
            m_seq = tail.value(0).toLongLong();
            // Hashes are stored as hex text and turned back into bytes here.
            m_hash = QByteArray::fromHex(tail.value(1).toString().toLatin1());
        }
        m_time = nowText();
    }
    void add(Entry& e)
    {
        chain(e, m_seq, m_hash, m_time);
        // A null table or key text is sent as a typed NULL, in the same way Appender binds NULL on
        // SQLite.
        pgRun(m_c,
              QStringLiteral("INSERT INTO Journal (Seq,Event,Optr,Counter,Dat,Op,Tbl,RowKey,KeyText,Digest,Prev,Hash)"
                             " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
              {e.seq, e.event.isNull() ? QStringLiteral("") : e.event, e.account.isNull() ? QStringLiteral("") : e.account,
               e.counter, e.time, QString(QLatin1Char(e.op)), e.table.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(e.table),
               e.rowKey >= 0 ? QVariant(e.rowKey) : QVariant(QMetaType(QMetaType::LongLong)),
               e.keyText.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(e.keyText), hexOrNull(e.digest),
               hexOrNull(e.prev), hexOrNull(e.hash)});
        m_hash = e.hash;
    }

private:
    QSqlDatabase m_c;
    qint64 m_seq = 0;
    Digest m_hash;
    QString m_time;
};

} // namespace

// ---------------------------------------------------------------- public

const QStringList& coveredTables()
{
    // The tables whose writes are journaled and checked; keyColumns has an entry for each of them.
    static const QStringList t = {"Usr",       "UsrBuy",  "Fee",       "AddCard", "WasteNum", "DelUsr", "MoveUsr",
                                  "adm",       "PriceType", "MtrType", "MtrRating", "FeeType", "Village", "Bur"};
    return t;
}

// Compared by canonical name, so another spelling that findTable resolves counts as well.
bool covers(const QString& table) { return coveredTables().contains(canonical(table)); }

Digest entryHash(const Entry& e)
{
    Sha sha;
    // Prev goes in first, so each hash depends on the whole chain before it. Changing any earlier
    // entry changes its hash, and the next entry's prev no longer matches.
    sha.addBytes(e.prev);
    sha.addInt(e.seq);
    sha.addText(e.event);
    sha.addText(e.account);
    sha.addText(e.counter);
    sha.addText(e.time);
    sha.add(e.op);
    sha.addText(e.table);
    sha.addInt(e.rowKey);
    sha.addText(e.keyText);
    sha.addBytes(e.digest);
    return sha.result();
}

// "seq:hex", for example "42:" followed by the 64 hex characters of a 32-byte hash.
QString Head::text() const { return QStringLiteral("%1:%2").arg(seq).arg(QString::fromLatin1(hash.toHex())); }

Head Head::fromText(const QString& text)
{
    Head h;
    // Anything but exactly one colon, a positive number and a 32-byte hash gives a default Head.
    // For example, "42:ab" has a one-byte hash and is rejected.
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return h;
    bool ok = false;
    const qint64 seq = parts[0].toLongLong(&ok);
    const QByteArray hash = QByteArray::fromHex(parts[1].toLatin1());
    if (ok && seq > 0 && hash.size() == crypto_hash_sha256_BYTES) {
        h.seq = seq;
        h.hash = hash;
    }
    return h;
}

// ---------------------------------------------------------------- Recorder

void Recorder::hook(sqlite3* db)
{
    // unhook first, so a previous connection's hooks and pending notes go.
    unhook();
    m_db = db;
    // The hook only notes each write; the row itself is read at flush.
    sqlite3_update_hook(db, &Recorder::onUpdate, this);
    // A DELETE without WHERE would otherwise empty the table at once, without
    // telling the update hook of its rows.
    sqlite3_set_authorizer(
        db,
        [](void*, int action, const char* table, const char*, const char*, const char*) -> int {
            if (action == SQLITE_DELETE && table && covers(QString::fromUtf8(table)))
                return SQLITE_IGNORE;
            return SQLITE_OK;
        },
        nullptr);
}

void Recorder::unhook()
{
    // Also forgets a PostgreSQL connection. Pending notes are cleared in both branches, so none is
    // ever flushed on a later connection.
    m_pgConnection.clear();
    if (!m_db) {
        m_pending.clear();
        return;
    }
    sqlite3_update_hook(m_db, nullptr, nullptr);
    sqlite3_set_authorizer(m_db, nullptr, nullptr);
    m_db = nullptr;
    m_pending.clear();
}

void Recorder::onUpdate(void* self, int op, const char* db, const char* table, long long rowid)
{
    auto* r = static_cast<Recorder*>(self);
    const QString name = QString::fromUtf8(table);
    // Writes to tables outside the journal, Journal itself included, are dropped here.
    if (!covers(name))
        return;
    // The schema is the attached name, such as main or usr, and is kept so the row is read back
    // from the right file.
    r->m_pending.push_back({QByteArray(db), canonical(name), rowid, op});
}

void Recorder::flush()
{
    // A PostgreSQL recorder's notes are in the server's temp table, not in m_pending.
    if (!m_pgConnection.isEmpty()) {
        flushPostgres();
        return;
    }
    if (m_pending.empty() || !m_db)
        return;
    std::vector<Change> changes;
    // m_pending is emptied before any entry is written, so the notes taken here are not flushed a
    // second time even when appending throws.
    changes.swap(m_pending);
    // One entry per row, in the order the rows were first written; a row
    // appended in this transaction stays an append.
    std::vector<Change> rows;
    QSet<QString> seen;
    for (const Change& c : changes) {
        // For example, usr.UsrBuy.17 inserted and then updated gives one entry, op I, with the row
        // as it is now.
        const QString key = QString::fromLatin1(c.schema) + QLatin1Char('.') + c.table + QLatin1Char('.') + QString::number(c.rowid);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        rows.push_back(c);
    }
    Appender out(m_db);
    for (const Change& c : rows) {
        Entry e;
        e.event = m_event;
        e.account = m_account;
        e.table = c.table;
        e.rowKey = c.rowid;
        // Read back in the same transaction through the schema it was written in, so the digest is
        // that of the row about to be committed.
        RowReader row(m_db, QString::fromLatin1(c.schema), c.table, QStringLiteral("WHERE rowid=?"));
        row.stmt().bind(1, c.rowid);
        if (row.next()) {
            e.op = c.op == SQLITE_INSERT ? 'I' : 'U';
            e.digest = row.digest();
            e.keyText = row.keyText();
        } else {
            e.op = 'D';
            // A deleted row can no longer be read, so its key text comes from its latest entry and
            // its digest stays empty.
            Stmt before(m_db, QStringLiteral("SELECT KeyText FROM %1 WHERE Tbl=? AND RowKey=? ORDER BY Seq DESC LIMIT 1")
                                  .arg(QLatin1String(kJournal)));
            before.bind(1, c.table);
            before.bind(2, c.rowid);
            if (before.step())
                e.keyText = before.text(0);
        }
        out.add(e);
    }
}

void Recorder::hookPostgres(const QString& connectionName)
{
    unhook();
    // Set after unhook, which clears it.
    m_pgConnection = connectionName;
    // Where this session's writes to the covered tables are noted until the
    // commit; the triggers of a session without it (psql) note nothing.
    pgRun(QSqlDatabase::database(connectionName, false),
          QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS ombx_journal_pending "
                         "(n bigint GENERATED ALWAYS AS IDENTITY, tbl text NOT NULL, rk bigint NOT NULL, op text NOT NULL) "
                         "ON COMMIT DELETE ROWS"));
}

void Recorder::flushPostgres()
{
    // With false, the named connection is only looked up, not opened.
    const QSqlDatabase c = QSqlDatabase::database(m_pgConnection, false);
    // One entry per row, in the order the rows were first written, with the
    // operation it was first written by.
    struct Change {
        qint64 n;
        QString table;
        qint64 rowid;
        bool inserted;
    };
    std::vector<Change> rows;
    {
        // DISTINCT ON with ORDER BY tbl, rk, n keeps the first note of each row. The sort below
        // restores the order in which the rows were first written.
        QSqlQuery q = pgRun(c, QStringLiteral("SELECT DISTINCT ON (tbl, rk) n, tbl, rk, op FROM pg_temp.ombx_journal_pending "
                                              "ORDER BY tbl, rk, n"));
        while (q.next())
            rows.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toLongLong(),
                            q.value(3).toString() == QLatin1String("I")});
    }
    if (rows.empty())
        return;
    // Emptied now, so a second flush in the same transaction does not log these rows again.
    pgRun(c, QStringLiteral("DELETE FROM pg_temp.ombx_journal_pending"));
    std::sort(rows.begin(), rows.end(), [](const Change& a, const Change& b) { return a.n < b.n; });
    PgAppender out(c);
    for (const Change& ch : rows) {
        const Table* t = findTable(ch.table);
        // A note naming a table the schema does not know is skipped without an entry.
        if (!t)
            continue;
        Entry e;
        e.event = m_event;
        e.account = m_account;
        e.table = t->name;
        e.rowKey = ch.rowid;
        QSqlQuery q = pgRun(c, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(pgColumns(*t), t->name), {ch.rowid});
        if (q.next()) {
            PgRow row(*t);
            row.read(q);
            // The op of the first note counts, so a row inserted and then updated in one
            // transaction is logged as I.
            e.op = ch.inserted ? 'I' : 'U';
            e.digest = row.digest();
            e.keyText = row.keyText();
        } else {
            e.op = 'D';
            QSqlQuery before = pgRun(c, QStringLiteral("SELECT KeyText FROM Journal WHERE Tbl=? AND RowKey=? ORDER BY Seq DESC LIMIT 1"),
                                     {t->name, ch.rowid});
            if (before.next())
                e.keyText = before.value(0).toString();
        }
        out.add(e);
    }
}

QStringList postgresStatements()
{
    // Notes each row written, by its rowid (the old and the new one where an
    // update moved it), while the session has its pending table.
    QStringList out{QStringLiteral(R"(CREATE FUNCTION ombx_journal_note() RETURNS trigger LANGUAGE plpgsql AS $f$
BEGIN
  IF to_regclass('pg_temp.ombx_journal_pending') IS NOT NULL THEN
    IF TG_OP = 'DELETE' THEN
      INSERT INTO pg_temp.ombx_journal_pending (tbl, rk, op) VALUES (TG_ARGV[0], OLD.rowid, 'D');
    ELSIF TG_OP = 'INSERT' THEN
      INSERT INTO pg_temp.ombx_journal_pending (tbl, rk, op) VALUES (TG_ARGV[0], NEW.rowid, 'I');
    ELSE
      IF OLD.rowid IS DISTINCT FROM NEW.rowid THEN
        INSERT INTO pg_temp.ombx_journal_pending (tbl, rk, op) VALUES (TG_ARGV[0], OLD.rowid, 'D');
        INSERT INTO pg_temp.ombx_journal_pending (tbl, rk, op) VALUES (TG_ARGV[0], NEW.rowid, 'I');
      ELSE
        INSERT INTO pg_temp.ombx_journal_pending (tbl, rk, op) VALUES (TG_ARGV[0], NEW.rowid, 'U');
      END IF;
    END IF;
  END IF;
  RETURN NULL;
END
$f$)")};
    // One AFTER row trigger per covered table. Each passes the table's name as TG_ARGV[0], which
    // becomes the noted tbl; the function's RETURN NULL has no effect on AFTER triggers.
    for (const QString& t : coveredTables())
        out << QStringLiteral("CREATE TRIGGER ombx_journal AFTER INSERT OR UPDATE OR DELETE ON %1 "
                              "FOR EACH ROW EXECUTE FUNCTION ombx_journal_note('%1')")
                   .arg(t);
    return out;
}

Event::Event(Recorder& recorder, const QString& event, const QString& account)
    : m_recorder(recorder), m_event(recorder.event()), m_account(recorder.account())
{
    // The account is replaced only when one is given, so a nested event keeps the outer account.
    recorder.setEvent(event);
    if (!account.isEmpty())
        recorder.setAccount(account);
}

Event::Event(Database& db, const QString& event, const QString& account) : Event(db.journal(), event, account) {}

Event::~Event()
{
    // Puts back the event and account that were current when this Event began, so nested Events
    // unwind in order.
    m_recorder.setEvent(m_event);
    m_recorder.setAccount(m_account);
}

// ---------------------------------------------------------------- taking tables over

void recordTables(Database& db, const QString& event, const QString& account, bool restart, const Progress& progress)
{
    // Throws when the database has no SQLite handle. total adds up each table's max(rowid) and
    // serves only the progress; an empty table's NULL reads as 0.
    sqlite3* h = journalHandle(db.handle());
    qint64 total = 0, done = 0;
    QList<std::pair<QString, qint64>> sizes;
    for (const QString& t : coveredTables()) {
        ReadFile f(QDir(db.dir()).filePath(findTable(t)->fileName()));
        Stmt s(f.get(), QStringLiteral("SELECT max(rowid) FROM \"%1\"").arg(t));
        s.step();
        sizes.append({t, s.integer(0)});
        total += s.integer(0);
    }
    Appender out(h);
    for (const auto& [t, size] : sizes) {
        // An R entry before a table's rows makes both checks forget every earlier entry of that
        // table.
        if (restart) {
            Entry r;
            r.event = event;
            r.account = account;
            r.op = 'R';
            r.table = t;
            out.add(r);
        }
        // Tables in the files this connection writes are read through it (a
        // second connection would hold their files' read lock against the
        // commit); the others through a file of their own.
        const Table* table = findTable(t);
        const QString file = table->fileName();
        std::unique_ptr<ReadFile> own;
        sqlite3* from = h;
        QString schema;
        if (file.compare(QLatin1String("Usr.db"), Qt::CaseInsensitive) == 0)
            schema = QStringLiteral("usr");
        else if (file.compare(QLatin1String("adm.db"), Qt::CaseInsensitive) == 0)
            schema = QStringLiteral("main");
        else {
            own = std::make_unique<ReadFile>(QDir(db.dir()).filePath(file));
            from = own->get();
            schema = QStringLiteral("main");
        }
        RowReader rows(from, schema, t, QStringLiteral("ORDER BY rowid"));
        while (rows.next()) {
            Entry e;
            e.event = event;
            e.account = account;
            // B entries record each row's key text and digest as it is now, so the checks expect
            // exactly these rows from here on.
            e.op = 'B';
            e.table = t;
            e.rowKey = rows.rowid();
            e.keyText = rows.keyText();
            e.digest = rows.digest();
            out.add(e);
            // Progress is reported every 20000 rows and once at the end with done equal to total.
            if (progress && ++done % 20000 == 0)
                progress(t, done, total);
        }
    }
    if (progress)
        progress(QString(), total, total);
}

void recordNote(Database& db, const QString& event, const QString& account, const QString& what)
{
    // An E entry names no table or row; the note's text goes into KeyText. On PostgreSQL,
    // PgAppender takes the chain lock inside the connection's transaction.
    Entry e;
    e.event = event;
    e.account = account;
    e.op = 'E';
    e.keyText = what;
    if (db.isPostgres()) {
        PgAppender out(db.connection());
        out.add(e);
        return;
    }
    Appender out(db.handle());
    out.add(e);
}

// ---------------------------------------------------------------- checking

bool present(const QString& dbDir)
{
    const QString path = QDir(dbDir).filePath(QStringLiteral("Usr.db"));
    // False without Usr.db; otherwise true only when the file holds a Journal table.
    if (!QFileInfo(path).isFile())
        return false;
    ReadFile f(path);
    return hasTable(f.get(), QStringLiteral("main"), QStringLiteral("Journal"));
}

Report verify(const QString& dbDir, const QList<Head>& anchors, const Progress& progress)
{
    Report rep;
    // Usr.db and each covered table's file are opened read only, each through its own connection.
    // total is max(Seq) plus each table's max(rowid), and serves only the progress.
    ReadFile journal(QDir(dbDir).filePath(QStringLiteral("Usr.db")));
    if (!hasTable(journal.get(), QStringLiteral("main"), QStringLiteral("Journal")))
        throw DatabaseError(QStringLiteral("数据库中没有核查日志（Usr.db 中没有 Journal 表）"));

    // How much there is to do, for the progress.
    qint64 total = 0;
    {
        Stmt s(journal.get(), QStringLiteral("SELECT max(Seq) FROM Journal"));
        s.step();
        total += s.integer(0);
    }
    const QStringList& names = coveredTables();
    std::vector<std::unique_ptr<ReadFile>> files;
    for (const QString& t : names) {
        files.push_back(std::make_unique<ReadFile>(QDir(dbDir).filePath(findTable(t)->fileName())));
        Stmt s(files.back()->get(), QStringLiteral("SELECT max(rowid) FROM \"%1\"").arg(t));
        s.step();
        total += s.integer(0);
    }
    qint64 done = 0;
    const auto tell = [&](const QString& what) {
        // A progress that returns false stops the check: rep.stopped is set, and the caller
        // returns the report as far as it got.
        if (progress && !progress(what, done, total))
            rep.stopped = true;
        return !rep.stopped;
    };

    // The chain, and what it expects of each row: its last entry. Read as the
    // stored bytes; an entry is turned into texts only for a finding.
    std::vector<QByteArray> utf8Names;
    for (const QString& t : names)
        utf8Names.push_back(t.toUtf8());
    std::vector<std::vector<Expect>> expected(names.size());
    ChainWalk chain(rep.findings);
    Hash32 lastHash{};
    qint64 lastSeq = 0;
    bool haveLast = false;
    {
        Stmt s(journal.get(), QStringLiteral("SELECT %1 FROM Journal ORDER BY Seq").arg(kEntryColumns));
        sqlite3_stmt* st = s.get();
        while (s.step()) {
            const qint64 seq = sqlite3_column_int64(st, 0);
            Hash32 computed;
            rawEntryHash(st, computed);
            const void* prev = sqlite3_column_blob(st, 10);
            const int prevBytes = sqlite3_column_bytes(st, 10);
            const void* hash = sqlite3_column_blob(st, 11);
            const int hashBytes = sqlite3_column_bytes(st, 11);
            // The first entry must have no prev. Every later one must carry the previous stored
            // hash, byte for byte.
            const bool linked = haveLast ? prevBytes == 32 && std::memcmp(prev, lastHash.data(), 32) == 0 : prevBytes == 0;
            const bool own = hashBytes == 32 && std::memcmp(hash, computed.data(), 32) == 0;
            // Only an entry that breaks the chain is turned into an Entry. ChainWalk is placed at
            // the last tail and reports it just as a full walk would.
            if (seq != lastSeq + 1 || !linked || !own) {
                chain.start(lastSeq, haveLast ? QByteArray(reinterpret_cast<const char*>(lastHash.data()), 32) : QByteArray());
                chain.take(entryFrom(s));
            }
            lastSeq = seq;
            // A stored hash of any other length leaves the tail all zero, so the next entry is
            // reported as not linked.
            lastHash.fill(0);
            if (hashBytes == 32)
                std::memcpy(lastHash.data(), hash, 32);
            haveLast = true;
            ++rep.entries;

            // Tbl is compared with each covered name as stored bytes, exactly. Notes, and entries
            // of any other table, expect nothing of a row.
            const auto* tbl = static_cast<const char*>(sqlite3_column_blob(st, 6));
            const int tblBytes = sqlite3_column_bytes(st, 6);
            for (size_t i = 0; i < utf8Names.size(); ++i) {
                if (utf8Names[i].size() != tblBytes || std::memcmp(utf8Names[i].constData(), tbl, size_t(tblBytes)) != 0)
                    continue;
                const auto* op = sqlite3_column_text(st, 5);
                // An R entry drops everything expected of its table so far; the B entries after it
                // set it again.
                if (op && op[0] == 'R')
                    expected[i].clear();
                else if (sqlite3_column_type(st, 7) != SQLITE_NULL) {
                    Expect e{sqlite3_column_int64(st, 7), seq, {}, false};
                    if (sqlite3_column_bytes(st, 9) == 32) {
                        std::memcpy(e.digest.data(), sqlite3_column_blob(st, 9), 32);
                        e.present = true;
                    }
                    expected[i].push_back(e);
                }
                break;
            }
            // Every 50000 entries the progress is told, and a stop returns the report at once,
            // before any table is read.
            if (++done % 50000 == 0 && !tell(QStringLiteral("日志")))
                return rep;
        }
        // The head is the last entry as stored, even if it was reported, so it can be remembered
        // and later given back as an anchor.
        rep.head = {lastSeq, haveLast ? QByteArray(reinterpret_cast<const char*>(lastHash.data()), 32) : QByteArray(), {}};
    }
    for (const Head& a : anchors)
        checkAnchor(journal.get(), a, rep.findings);

    // Each table against the last entry of each of its rows, both in rowid order.
    for (size_t ti = 0; ti < size_t(names.size()); ++ti) {
        const QString& t = names[qsizetype(ti)];
        std::vector<Expect>& ex = expected[ti];
        // stable_sort keeps the entries of one rowid in Seq order, so the last of each run is the
        // latest. For example, rowid 5 at Seq 3 and Seq 9 keeps Seq 9.
        std::stable_sort(ex.begin(), ex.end(), [](const Expect& a, const Expect& b) { return a.rowid < b.rowid; });
        std::vector<Expect> last;
        last.reserve(ex.size());
        for (size_t i = 0; i < ex.size(); ++i)
            if (i + 1 == ex.size() || ex[i + 1].rowid != ex[i].rowid)
                last.push_back(ex[i]);
        // The full list is freed before the table is read; only the last entries stay.
        std::vector<Expect>().swap(ex);

        RowReader rows(files[ti]->get(), QStringLiteral("main"), t, QStringLiteral("ORDER BY rowid"));
        size_t j = 0;
        bool more = rows.next();
        const auto asDigest = [](const Expect& e) {
            return e.present ? QByteArray(reinterpret_cast<const char*>(e.digest.data()), 32) : QByteArray();
        };
        // Merges two lists in rowid order. A list that has run out counts as the largest rowid, so
        // the other one finishes.
        while (more || j < last.size()) {
            const qint64 tableRow = more ? rows.rowid() : std::numeric_limits<qint64>::max();
            const qint64 journalRow = j < last.size() ? last[j].rowid : std::numeric_limits<qint64>::max();
            // A journal rowid below the next table row is not in the table.
            if (journalRow < tableRow) {
                compareRow(journal.get(), t, journalRow, last[j].seq, asDigest(last[j]), false, {}, nullptr, rep.findings);
                ++j;
                continue;
            }
            Hash32 now;
            rawRowDigest(rows.stmt().get(), 1, now);
            if (journalRow == tableRow) {
                // The usual case, a present row with its expected digest, is settled on raw bytes
                // without building any text.
                if (!last[j].present || now != last[j].digest)
                    compareRow(journal.get(), t, tableRow, last[j].seq, asDigest(last[j]), true,
                               QByteArray(reinterpret_cast<const char*>(now.data()), 32), &rows, rep.findings);
                ++j;
            } else {
                // A table row that no entry names at all.
                compareRow(journal.get(), t, tableRow, 0, {}, true, QByteArray(reinterpret_cast<const char*>(now.data()), 32),
                           &rows, rep.findings);
            }
            ++rep.rows;
            more = rows.next();
            if (++done % 50000 == 0 && !tell(t))
                return rep;
        }
    }
    // The final progress call shows completion; its answer can still mark the report stopped.
    done = total;
    tell(QString());
    return rep;
}

// ---------------------------------------------------------------- checking on PostgreSQL

namespace {

Entry pgEntry(const QSqlQuery& q)
{
    Entry e;
    e.seq = q.value(0).toLongLong();
    e.event = q.value(1).toString();
    e.account = q.value(2).toString();
    e.counter = q.value(3).toString();
    e.time = q.value(4).toString();
    const QString op = q.value(5).toString();
    e.op = op.isEmpty() ? '?' : op.at(0).toLatin1();
    e.table = q.value(6).toString();
    e.rowKey = q.value(7).isNull() ? -1 : q.value(7).toLongLong();
    e.keyText = q.value(8).toString();
    e.digest = QByteArray::fromHex(q.value(9).toString().toLatin1());
    e.prev = QByteArray::fromHex(q.value(10).toString().toLatin1());
    e.hash = QByteArray::fromHex(q.value(11).toString().toLatin1());
    return e;
}

QSqlDatabase pgConnection(Database& db)
{
    if (!db.isPostgres())
        throw DatabaseError(QStringLiteral("不是 PostgreSQL 数据库"));
    return db.connection();
}

bool pgHasJournal(const QSqlDatabase& c)
{
    // to_regclass gives NULL when no relation of that name is visible on the search path.
    QSqlQuery q = pgRun(c, QStringLiteral("SELECT to_regclass('journal') IS NOT NULL"));
    return q.next() && q.value(0).toBool();
}

void pgCheckAnchor(const QSqlDatabase& c, const Head& anchor, QList<Finding>& findings)
{
    if (!anchor.isValid())
        return;
    QSqlQuery q = pgRun(c, QStringLiteral("SELECT Hash FROM Journal WHERE Seq=?"), {anchor.seq});
    const QString key = QStringLiteral("第 %1 条").arg(anchor.seq);
    if (!q.next())
        findings.append({QStringLiteral("日志被截短"), QStringLiteral("Journal"), key,
                         QStringLiteral("曾给出的日志头 %1").arg(anchor.text()), QStringLiteral("日志中没有这一条")});
    else if (QByteArray::fromHex(q.value(0).toString().toLatin1()) != anchor.hash)
        findings.append({QStringLiteral("日志被改写"), QStringLiteral("Journal"), key,
                         QStringLiteral("曾给出的日志头 %1").arg(anchor.text()),
                         QStringLiteral("这一条的哈希现为 %1").arg(q.value(0).toString())});
}

// A row compared as compareRow does, on PostgreSQL.
void pgCompareRow(const QSqlDatabase& c, const QString& table, qint64 rowid, qint64 seq, const Digest& expected,
                  const PgRow* row, QList<Finding>& findings)
{
    // The same four cases as compareRow. The table's side is present when row is non-null, and its
    // digest is computed here.
    const bool journalHas = seq > 0 && !expected.isEmpty();
    const Digest now = row ? row->digest() : Digest();
    if (journalHas && row && expected == now)
        return;
    if (!journalHas && !row)
        return;
    Entry e;
    if (seq > 0) {
        QSqlQuery q = pgRun(c, QStringLiteral("SELECT %1 FROM Journal WHERE Seq=?").arg(kEntryColumns), {seq});
        if (q.next())
            e = pgEntry(q);
    }
    const QString key = rowKeyText(rowid, row ? row->keyText() : e.keyText);
    const QString held = seq > 0 ? describe(e) : QStringLiteral("没有这一行的记录");
    if (journalHas && !row)
        findings.append({QStringLiteral("行被删除"), table, key, held, QStringLiteral("表中没有这一行")});
    else if (journalHas)
        findings.append({QStringLiteral("行被改动"), table, key, held,
                         QStringLiteral("摘要 %1：%2").arg(hex(now), row->contents())});
    else
        findings.append({QStringLiteral("多出的行"), table, key, held,
                         QStringLiteral("摘要 %1：%2").arg(hex(now), row->contents())});
}

} // namespace

Report verify(Database& db, const QList<Head>& anchors, const Progress& progress)
{
    if (!db.isPostgres())
        return verify(db.dir(), anchors, progress);
    Report rep;
    const QSqlDatabase c = pgConnection(db);
    if (!pgHasJournal(c))
        throw DatabaseError(QStringLiteral("数据库中没有核查日志（没有 Journal 表）"));
    // One snapshot for the chain and every table.
    pgRun(c, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    struct End {
        QSqlDatabase c;
        // The guard rolls the read-only transaction back on every way out, including an early stop
        // and a throw.
        ~End() { QSqlQuery(c).exec(QStringLiteral("ROLLBACK")); }
    } end{c};
    qint64 total = 0, done = 0;
    {
        // coalesce makes an empty journal count as 0. Only the journal is counted here, so done
        // can pass total while the tables are read.
        QSqlQuery q = pgRun(c, QStringLiteral("SELECT coalesce(max(Seq), 0) FROM Journal"));
        q.next();
        total += q.value(0).toLongLong();
    }
    const auto tell = [&](const QString& what) {
        if (progress && !progress(what, done, total))
            rep.stopped = true;
        return !rep.stopped;
    };
    // What the chain expects of each row: its last entry.
    QHash<QString, std::map<qint64, std::pair<qint64, Digest>>> expected;
    ChainWalk chain(rep.findings);
    {
        QSqlQuery q = pgRun(c, QStringLiteral("SELECT %1 FROM Journal ORDER BY Seq").arg(kEntryColumns));
        while (q.next()) {
            const Entry e = pgEntry(q);
            // Every entry goes through ChainWalk; there is no raw fast path as on SQLite.
            chain.take(e);
            ++rep.entries;
            const QString t = canonical(e.table);
            if (covers(t)) {
                // Later Seqs overwrite earlier ones, so the map holds each row's latest entry in
                // rowid order; an R entry empties the table's map.
                if (e.op == 'R')
                    expected[t].clear();
                else if (e.rowKey >= 0)
                    expected[t][e.rowKey] = {e.seq, e.digest};
            }
            if (++done % 50000 == 0 && !tell(QStringLiteral("日志")))
                return rep;
        }
    }
    // The head is the last entry taken, as the walk left it.
    rep.head = {chain.seq(), chain.hash(), {}};
    for (const Head& a : anchors)
        pgCheckAnchor(c, a, rep.findings);

    for (const QString& t : coveredTables()) {
        const Table* table = findTable(t);
        auto& ex = expected[t];
        QSqlQuery q = pgRun(c, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(pgColumns(*table), t));
        PgRow row(*table);
        auto j = ex.begin();
        bool more = q.next();
        if (more)
            row.read(q);
        // The same merge as on SQLite, walking the std::map's rowids in order against the table
        // read ordered by rowid.
        while (more || j != ex.end()) {
            const qint64 tableRow = more ? row.rowid() : std::numeric_limits<qint64>::max();
            const qint64 journalRow = j != ex.end() ? j->first : std::numeric_limits<qint64>::max();
            if (journalRow < tableRow) {
                pgCompareRow(c, t, journalRow, j->second.first, j->second.second, nullptr, rep.findings);
                ++j;
                continue;
            }
            if (journalRow == tableRow) {
                pgCompareRow(c, t, tableRow, j->second.first, j->second.second, &row, rep.findings);
                ++j;
            } else {
                pgCompareRow(c, t, tableRow, 0, {}, &row, rep.findings);
            }
            ++rep.rows;
            more = q.next();
            if (more)
                row.read(q);
            if (++done % 50000 == 0 && !tell(t))
                return rep;
        }
    }
    done = total;
    tell(QString());
    return rep;
}

Head headOf(Database& db, const QDate& day)
{
    if (!db.isPostgres())
        return headOf(db.dir(), day);
    Head h;
    const QSqlDatabase c = pgConnection(db);
    if (!pgHasJournal(c))
        return h;
    // With a valid day, the entry with the latest Dat not after dayEnd(day), ties broken by Seq;
    // otherwise the last entry. Without a Journal, the result is a default Head.
    QSqlQuery q = day.isValid()
                      ? pgRun(c, QStringLiteral("SELECT Seq, Hash, Dat FROM Journal WHERE Dat <= ? ORDER BY Dat DESC, Seq DESC LIMIT 1"),
                              {dayEnd(day)})
                      : pgRun(c, QStringLiteral("SELECT Seq, Hash, Dat FROM Journal ORDER BY Seq DESC LIMIT 1"));
    if (q.next())
        h = {q.value(0).toLongLong(), QByteArray::fromHex(q.value(1).toString().toLatin1()), q.value(2).toString()};
    return h;
}

bool present(Database& db)
{
    return db.isPostgres() ? pgHasJournal(pgConnection(db)) : present(db.dir());
}

// The quick check as checkDay(dbDir) makes it, on PostgreSQL (in one snapshot).
Report checkDay(Database& db, const QDate& day, const Head& remembered)
{
    // On SQLite this goes to the file-based check. Without a Journal the report is empty, and the
    // remembered head is checked before the chain is walked.
    if (!db.isPostgres())
        return checkDay(db.dir(), day, remembered);
    Report rep;
    const QSqlDatabase c = pgConnection(db);
    if (!pgHasJournal(c))
        return rep;
    pgRun(c, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    struct End {
        QSqlDatabase c;
        ~End() { QSqlQuery(c).exec(QStringLiteral("ROLLBACK")); }
    } end{c};
    pgCheckAnchor(c, remembered, rep.findings);

    // The chain from the day's first entry on, linked to the entry before it;
    // entries that took whole tables over end the walk back.
    ChainWalk chain(rep.findings);
    qint64 first = 1;
    {
        // The newest entry before the day's start, or the newest B or R entry, becomes the chain's
        // starting tail. If there is none, the walk starts at 1 from an empty tail.
        QSqlQuery q = pgRun(c, QStringLiteral("SELECT Seq, Hash FROM Journal WHERE Dat < ? OR Op IN ('B', 'R') "
                                              "ORDER BY Seq DESC LIMIT 1"),
                            {dayStart(day)});
        if (q.next()) {
            chain.start(q.value(0).toLongLong(), QByteArray::fromHex(q.value(1).toString().toLatin1()));
            first = q.value(0).toLongLong() + 1;
        }
    }
    struct Last {
        qint64 seq;
        Digest digest;
    };
    QHash<QString, QHash<qint64, Last>> named; // table → rowid → the day's last entry
    {
        QSqlQuery q = pgRun(c, QStringLiteral("SELECT %1 FROM Journal WHERE Seq >= ? ORDER BY Seq").arg(kEntryColumns), {first});
        while (q.next()) {
            const Entry e = pgEntry(q);
            chain.take(e);
            ++rep.entries;
            // Each covered row named on the day keeps its latest entry of the day.
            if (covers(e.table) && e.rowKey >= 0)
                named[canonical(e.table)][e.rowKey] = {e.seq, e.digest};
        }
    }
    rep.head = {chain.seq(), chain.hash(), {}};

    QHash<QString, QString> dated;
    for (const auto& [t, col] : datedTables())
        dated[t] = col;
    for (const QString& t : coveredTables()) {
        const auto rowsNamed = named.value(t);
        // A table with no named rows and no date column has nothing to check for the day.
        if (rowsNamed.isEmpty() && !dated.contains(t))
            continue;
        const Table* table = findTable(t);
        for (auto it = rowsNamed.cbegin(); it != rowsNamed.cend(); ++it) {
            PgRow row(*table);
            QSqlQuery q = pgRun(c, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(pgColumns(*table), t), {it.key()});
            const bool has = q.next();
            if (has)
                row.read(q);
            pgCompareRow(c, t, it.key(), it->seq, it->digest, has ? &row : nullptr, rep.findings);
            ++rep.rows;
        }
        if (!dated.contains(t))
            continue;
        // The day's rows the day's entries do not name: their last entry is
        // older. Read whole before the journal is asked about each.
        std::vector<PgRow> rows;
        {
            QSqlQuery q = pgRun(c, QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ? AND %3 <= ? ORDER BY rowid")
                                       .arg(pgColumns(*table), t, dated.value(t)),
                                {dayStart(day), dayEnd(day)});
            while (q.next()) {
                rows.emplace_back(*table);
                rows.back().read(q);
            }
        }
        for (const PgRow& row : rows) {
            if (rowsNamed.contains(row.rowid()))
                continue;
            QSqlQuery last = pgRun(c, QStringLiteral("SELECT Seq, Digest FROM Journal WHERE Tbl=? AND RowKey=? "
                                                     "ORDER BY Seq DESC LIMIT 1"),
                                   {t, row.rowid()});
            const bool found = last.next();
            pgCompareRow(c, t, row.rowid(), found ? last.value(0).toLongLong() : 0,
                         found ? QByteArray::fromHex(last.value(1).toString().toLatin1()) : Digest(), &row, rep.findings);
            ++rep.rows;
        }
    }
    return rep;
}

Report checkDay(const QString& dbDir, const QDate& day, const Head& remembered)
{
    Report rep;
    ReadFile journal(QDir(dbDir).filePath(QStringLiteral("Usr.db")));
    if (!hasTable(journal.get(), QStringLiteral("main"), QStringLiteral("Journal")))
        return rep;
    checkAnchor(journal.get(), remembered, rep.findings);

    // The chain from the day's first entry on, linked to the entry before it.
    // Entries that took whole tables over (the upgrade, an import) end the
    // walk back: those rows are the full check's, not the start's.
    ChainWalk chain(rep.findings);
    qint64 first = 1;
    {
        // Walks back from the newest entry, comparing Dat with the day's start as text. For
        // example, with entries 81 to 100 on the day, the walk stops at 80 and checks 81 on
        // against 80's hash. A B entry at 90 stops it there, so only 91 on is walked.
        Stmt s(journal.get(), QStringLiteral("SELECT Seq, Hash, Dat, Op FROM Journal ORDER BY Seq DESC"));
        const QString start = dayStart(day);
        while (s.step()) {
            const QString op = s.text(3);
            if (s.text(2) < start || op == QLatin1String("B") || op == QLatin1String("R")) {
                chain.start(s.integer(0), s.blob(1));
                first = s.integer(0) + 1;
                break;
            }
        }
    }
    struct Last {
        qint64 seq;
        Digest digest;
    };
    QHash<QString, QHash<qint64, Last>> named; // table → rowid → the day's last entry
    {
        Stmt s(journal.get(), QStringLiteral("SELECT %1 FROM Journal WHERE Seq >= ? ORDER BY Seq").arg(kEntryColumns));
        s.bind(1, first);
        while (s.step()) {
            const Entry e = entryFrom(s);
            chain.take(e);
            ++rep.entries;
            // Each covered row named on the day keeps its latest entry of the day, by canonical
            // table name.
            if (covers(e.table) && e.rowKey >= 0)
                named[canonical(e.table)][e.rowKey] = {e.seq, e.digest};
        }
    }
    rep.head = {chain.seq(), chain.hash(), {}};

    QHash<QString, QString> dated;
    for (const auto& [t, c] : datedTables())
        dated[t] = c;
    for (const QString& t : coveredTables()) {
        const auto rowsNamed = named.value(t);
        if (rowsNamed.isEmpty() && !dated.contains(t))
            continue;
        // Each table's file gets its own read-only connection; one statement serves every named
        // rowid.
        ReadFile f(QDir(dbDir).filePath(findTable(t)->fileName()));
        RowReader row(f.get(), QStringLiteral("main"), t, QStringLiteral("WHERE rowid=?"));
        for (auto it = rowsNamed.cbegin(); it != rowsNamed.cend(); ++it) {
            // The statement is reset and rebound for each named rowid.
            row.stmt().reset();
            row.stmt().bind(1, it.key());
            const bool has = row.next();
            compareRow(journal.get(), t, it.key(), it->seq, it->digest, has, has ? row.digest() : Digest(), &row,
                       rep.findings);
            ++rep.rows;
        }
        if (!dated.contains(t))
            continue;
        // The day's rows the day's entries do not name: their last entry is older.
        RowReader rows(f.get(), QStringLiteral("main"), t,
                       QStringLiteral("WHERE %1 >= ? AND %1 <= ?").arg(dated.value(t)));
        rows.stmt().bind(1, dayStart(day));
        rows.stmt().bind(2, dayEnd(day));
        Stmt last(journal.get(),
                  QStringLiteral("SELECT Seq, Digest FROM Journal WHERE Tbl=? AND RowKey=? ORDER BY Seq DESC LIMIT 1"));
        while (rows.next()) {
            if (rowsNamed.contains(rows.rowid()))
                continue;
            last.reset();
            last.bind(1, t);
            last.bind(2, rows.rowid());
            const bool found = last.step();
            // The row is held to its latest entry from any day. Without one the row counts as
            // extra.
            compareRow(journal.get(), t, rows.rowid(), found ? last.integer(0) : 0, found ? last.blob(1) : Digest(),
                       true, rows.digest(), &rows, rep.findings);
            ++rep.rows;
        }
    }
    return rep;
}

Head headOf(const QString& dbDir, const QDate& day)
{
    Head h;
    // A journal that is missing or empty gives a default Head. With a valid day, the head is the
    // latest entry written up to the end of that day.
    ReadFile journal(QDir(dbDir).filePath(QStringLiteral("Usr.db")));
    if (!hasTable(journal.get(), QStringLiteral("main"), QStringLiteral("Journal")))
        return h;
    Stmt s(journal.get(), day.isValid()
                              ? QStringLiteral("SELECT Seq, Hash, Dat FROM Journal WHERE Dat <= ? ORDER BY Dat DESC, Seq DESC LIMIT 1")
                              : QStringLiteral("SELECT Seq, Hash, Dat FROM Journal ORDER BY Seq DESC LIMIT 1"));
    if (day.isValid())
        s.bind(1, dayEnd(day));
    if (s.step())
        h = {s.integer(0), s.blob(1), s.text(2)};
    return h;
}

Head rememberedHead(const QString& programDir)
{
    // A missing ini file, or a missing or malformed value, gives a default Head.
    if (!QFileInfo::exists(settingsFile(programDir)))
        return {};
    QSettings ini(settingsFile(programDir), QSettings::IniFormat);
    return Head::fromText(ini.value(QStringLiteral("journal/head")).toString());
}

void rememberHead(const QString& programDir, const Head& head)
{
    // An invalid head is never written, so a remembered head stays in place.
    if (!head.isValid())
        return;
    updateSettings(settingsFile(programDir),
                   [&](QSettings& ini) { ini.setValue(QStringLiteral("journal/head"), head.text()); });
}

} // namespace ombx::journal
