#pragma once
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

struct sqlite3;

namespace ombx {

class Database;

// The journal of every change to the money and account tables: one entry per
// row written, appended in the transaction that writes the row, each entry's
// hash covering the entry before it. An entry holds the event ("买电",
// "修改用户信息" ...), the operator, the counter (host name), the time, the
// table, the row's rowid and its key values as text, and the SHA-256 digest of
// the row's contents as the table holds them after the write (none for a
// deleted row).
//
// The journal lives in Usr.db beside the card-operation intents (table
// Journal, schema "usr" on every connection that writes it).
namespace journal {

// The tables the journal covers (Usr, UsrBuy, Fee, the settings tables, adm ...).
const QStringList& coveredTables();
bool covers(const QString& table);

using Digest = QByteArray; // 32 bytes

// What an entry records about one row: 'I' appended, 'U' changed, 'D' deleted,
// 'B' the row as it stood when the journal took the table over; 'R' (no row)
// starts the table afresh (an import replaced it); 'E' (no table) an event
// that wrote no row of its own (a restore).
struct Entry {
    qint64 seq = 0;
    QString event;
    QString account;
    QString counter;
    QString time;       // yyyy-MM-dd hh:mm:ss
    char op = 'U';
    QString table;
    qint64 rowKey = -1; // the rowid; -1: none
    QString keyText;    // "Usr_id=5, Buy_T=3"
    Digest digest;      // empty: no row
    Digest prev;
    Digest hash;
};
// The hash of an entry: SHA-256 over the previous hash and every field.
Digest entryHash(const Entry& e);

// Collects the rows a connection changes (SQLite's update hook) in the
// covered tables, and appends them to the journal before the transaction
// commits. A DELETE without a WHERE clause is made to delete row by row, so
// that every row it removes is seen.
class Recorder {
public:
    Recorder() = default;
    explicit Recorder(sqlite3* db) { hook(db); }
    ~Recorder() { unhook(); }
    // Starts collecting the changes of a connection; unhook before it closes.
    void hook(sqlite3* db);
    void unhook();
    // The same on a PostgreSQL connection (by its Qt connection name): the
    // covered tables' triggers note the rows a transaction writes in a
    // table of the session, and flush() appends their entries.
    void hookPostgres(const QString& connectionName);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void setAccount(const QString& account) { m_account = account; }
    QString account() const { return m_account; }
    QString event() const { return m_event; }
    void setEvent(const QString& event) { m_event = event; }

    bool hasPending() const { return !m_pending.empty(); }
    // Appends an entry for every row changed since the last flush, as the
    // rows stand now. Inside the transaction, right before COMMIT.
    void flush();
    // Forgets the changes (the transaction rolled back).
    void discard() { m_pending.clear(); }

private:
    struct Change {
        QByteArray schema;
        QString table;
        qint64 rowid;
        int op;
    };
    static void onUpdate(void* self, int op, const char* db, const char* table, long long rowid);
    void flushPostgres();
    sqlite3* m_db = nullptr;
    QString m_pgConnection;
    QString m_account;
    QString m_event;
    std::vector<Change> m_pending;
};

// Names the event of the writes made while it lives (and, when given, the
// operator), on a recorder; the event before comes back when it ends.
class Event {
public:
    Event(Recorder& recorder, const QString& event, const QString& account = {});
    Event(Database& db, const QString& event, const QString& account = {});
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

private:
    Recorder& m_recorder;
    QString m_event, m_account;
};

// The statements that give a PostgreSQL database's covered tables the
// triggers the recorder reads (part of the install).
QStringList postgresStatements();

// Appends entries on a connection where the journal is schema "usr": the
// rows of every covered table as they stand now ('B'), each table started
// afresh ('R') first when `restart`. `tableHandle` gives the connection to
// read a table through (the writing connection where the table is attached
// there, or another). Progress: rows done of all.
using Progress = std::function<bool(const QString& what, qint64 done, qint64 total)>;
void recordTables(Database& db, const QString& event, const QString& account, bool restart,
                  const Progress& progress = {});
// Appends one entry of kind 'E' (no row): an event that wrote no row of its own.
void recordNote(Database& db, const QString& event, const QString& account, const QString& what);

// One disagreement between the journal and the tables, or within the journal.
struct Finding {
    QString kind;      // "行被删除", "行被改动", "多出的行", "日志链断开", ...
    QString table;
    QString key;       // "rowid 12（Usr_id=5, Buy_T=3）", "序号 812"
    QString journal;   // what the journal holds
    QString now;       // what the table (or the journal entry) holds now
};

// A point of the chain given out (printed on a day report, exported): the
// entry's number and its hash.
struct Head {
    qint64 seq = 0;
    Digest hash;
    QString time;
    bool isValid() const { return seq > 0; }
    // "812:3fa4…" (the whole hash in hex)
    QString text() const;
    static Head fromText(const QString& text);
};

struct Report {
    QList<Finding> findings;
    qint64 entries = 0;
    qint64 rows = 0;
    Head head;               // the last entry
    bool stopped = false;    // progress asked to stop
};

// Walks the whole chain and compares it with every covered table of the
// database folder (read only). `anchors` are heads given out earlier: each
// must still be in the chain. Throws DatabaseError when a file cannot be read.
Report verify(const QString& dbDir, const QList<Head>& anchors = {}, const Progress& progress = {});

// The same on an office's database: a PostgreSQL one in one snapshot, a
// SQLite one as its folder (not through the connection).
Report verify(Database& db, const QList<Head>& anchors = {}, const Progress& progress = {});

// The quick check at start: the chain from the last entry before `day` to its
// end, the rows the day's entries name, and the day's rows of the dated
// tables; `remembered` (a head this counter saw before) must still be there.
Report checkDay(const QString& dbDir, const QDate& day, const Head& remembered = {});
Report checkDay(Database& db, const QDate& day, const Head& remembered = {});

// The chain's last entry made on or before the end of `day` (invalid when
// none); without a day, the last entry.
Head headOf(const QString& dbDir, const QDate& day = {});

// The same of an office's database (either backend).
Head headOf(Database& db, const QDate& day = {});

// Whether the database folder's Usr.db has the journal table.
bool present(const QString& dbDir);
// Whether an office's database has it (either backend).
bool present(Database& db);

// The head this program remembers for a database folder, and setting it
// (kept beside the program, outside the database folder).
Head rememberedHead(const QString& programDir);
void rememberHead(const QString& programDir, const Head& head);

} // namespace journal
} // namespace ombx
