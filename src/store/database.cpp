/*
 * Gives the program one Qt SQL connection to the office data, either a folder of SQLite files with
 * adm.db as the main database and other table files attached on demand, or one PostgreSQL session.
 * Every statement passes through run(), which on SQLite first attaches the files the statement
 * names (detaching the least recently used past the limit) and on PostgreSQL translates the
 * statement and reconnects after a lost server. Rows holds a select's result, read in full before
 * run() returns. Transaction marks the Database as inside a transaction, attaches its tables
 * beforehand because nothing can be attached afterwards, and flushes the journal recorder just
 * before COMMIT. TableConnection opens a separate connection for one table's grid.
 */
#include "database.h"

#include "dates.h"
#include "datetime_collation.h"
#include "dialect.h"
#include "privatejournals.h"
#include "rowjournal.h"
#include "rowreader.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QUuid>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>

namespace ombx {
namespace {

// SQLite attaches at most this many files besides the main one.
constexpr int kMaxAttached = 10;

// The schema a table is attached under: its file's name, so that tables
// sharing a file share one attachment.
QString schemaName(const Table& t) { return t.fileName().chopped(3).toLower(); }

// Registers the connection under connectionName and gives back its handle. On failure the name is
// removed again, so a later open may reuse it.
QSqlDatabase openFile(const QString& path, const QString& connectionName)
{
    // Checked first because the SQLite driver creates an empty file when asked to open a path that
    // does not exist.
    if (!QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("数据库文件不存在：%1").arg(QDir::toNativeSeparators(path)));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // A file another program holds is waited for one second, not longer: a
    // sale then stops with a clear message instead of freezing the counter.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db.open()) {
        const QString text = db.lastError().text();
        // The local handle is dropped before removeDatabase, since Qt expects no QSqlDatabase copy
        // of a connection to be alive when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DatabaseError(text);
    }
    // SQLite collations belong to one connection, so each newly opened connection needs the
    // collation registered again.
    registerDateTimeCollation(db);
    return db;
}

QString engineText(const QSqlError& e)
{
    // The driver's own message where there is one; otherwise Qt's combined text, so the error is
    // never shown empty.
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

} // namespace

// ---------------------------------------------------------------- Rows

int Rows::columnIndex(const QString& name) const
{
    // Linear search over the select list; when two columns share a name the first one wins.
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Rows::nameIndex(const QString& name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DatabaseError(QStringLiteral("查询结果中没有字段 %1").arg(name));
    return i;
}

QVariant Rows::value(int row, int col) const
{
    // Any row or column out of range gives a null QVariant, so text(), integer() and number() give
    // empty text or 0 instead of failing.
    if (row < 0 || row >= count() || col < 0 || col >= int(m_rows[row].size()))
        return QVariant();
    return m_rows[row][col];
}

QVariant Rows::value(int row, const QString& name) const { return value(row, nameIndex(name)); }

QString Rows::textOf(const QVariant& v)
{
    if (v.isNull())
        return QString();
    // A double is written with up to 15 significant digits in 'g' form: 12.5 gives "12.5", 0.1+0.2
    // gives "0.3", and 1e20 gives "1e+20".
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QString Rows::text(int row, int col) const { return textOf(value(row, col)); }

QString Rows::text(int row, const QString& name) const { return text(row, nameIndex(name)); }

// A null gives 0. A double must be whole: 3.0 gives 3 and 3.5 throws. Anything else is read as
// trimmed text, so " 42 " gives 42 while "4.0" throws.
qint64 Rows::integer(int row, int col) const
{
    const QVariant v = value(row, col);
    if (v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d != qint64(d))
            throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(text(row, col)));
        return qint64(d);
    }
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(v.toString()));
    return n;
}

qint64 Rows::integer(int row, const QString& name) const { return integer(row, nameIndex(name)); }

double Rows::number(int row, int col) const
{
    const QVariant v = value(row, col);
    if (v.isNull())
        return 0.0;
    bool ok = false;
    // Text is trimmed before it is parsed, so " 1.5" gives 1.5; other types go to QVariant's own
    // conversion, and a failure there throws as well.
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("“%1”不是有效的数字").arg(v.toString()));
    return d;
}

double Rows::number(int row, const QString& name) const { return number(row, nameIndex(name)); }

// The value is passed to parseDateTime as text, the same way text() gives it, so a null arrives
// there as empty text.
QDateTime Rows::dateTime(int row, int col) const { return parseDateTime(text(row, col)); }
QDateTime Rows::dateTime(int row, const QString& name) const { return dateTime(row, nameIndex(name)); }

// ---------------------------------------------------------------- Database

Database::Database(const QString& dir) : m_dir(QDir(dir).absolutePath()), m_journal(std::make_unique<journal::Recorder>())
{
    // One counter is shared by every Database made through this constructor, so each one gets its
    // own Qt connection name: ombx-db-0, ombx-db-1, and so on. Only uniqueness matters, which is
    // why a relaxed increment is enough.
    static QAtomicInt counter;
    m_connectionName = QStringLiteral("ombx-db-%1").arg(counter.fetchAndAddRelaxed(1));
    open();
}

Database::Database(const DatabaseSettings& settings, const QString& dir, Open open)
    : m_dir(dir.isEmpty() ? QString() : QDir(dir).absolutePath()), m_settings(settings), m_open(open),
      m_journal(std::make_unique<journal::Recorder>())
{
    // This counter is separate from the SQLite one; the ombx-pg- prefix keeps its names from ever
    // clashing with theirs.
    static QAtomicInt counter;
    m_connectionName = QStringLiteral("ombx-pg-%1").arg(counter.fetchAndAddRelaxed(1));
    // The parameter named open hides the member function here, so the call has to go through
    // this->.
    this->open();
}

namespace {

// A session on the PostgreSQL database the settings name, set up as every
// connection of the program is: dates as the statements write them, the
// database's functions first.
QSqlDatabase connectPostgres(const DatabaseSettings& settings, const QString& connectionName)
{
    // Each key is set only when the settings give it, so an empty host, a zero port or an empty
    // name leaves that key to libpq.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    // Only what the settings name: QPSQL hands PQconnectdb the keys given,
    // and libpq fills the others from the PG* variables and the service file.
    if (!settings.host.isEmpty())
        db.setHostName(settings.host);
    if (settings.port > 0)
        db.setPort(settings.port);
    if (!settings.name.isEmpty())
        db.setDatabaseName(settings.name);
    if (!settings.user.isEmpty())
        db.setUserName(settings.user);
    // A server that cannot be reached fails after ten seconds. The options are joined with ';',
    // the separator QPSQL expects.
    QStringList options{QStringLiteral("connect_timeout=10"), QStringLiteral("application_name=OMBX256")};
    if (!settings.service.isEmpty())
        options << QStringLiteral("service=") + settings.service;
    db.setConnectOptions(options.join(QLatin1Char(';')));
    // Closes the connection, drops the handle, frees the connection name and throws. Nothing after
    // a call to it runs.
    const auto fail = [&](const QString& text) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        throw DatabaseError(QStringLiteral("无法连接%1：%2").arg(settings.description(), text.trimmed()));
    };
    if (!db.open())
        fail(engineText(db.lastError()));
    QSqlQuery q(db);
    // Dates as the statements write them (year first), whatever the server's default.
    if (!q.exec(QStringLiteral("SET DateStyle = 'ISO, YMD'")) || !q.exec(dialect::searchPath()))
        fail(engineText(q.lastError()));
    return db;
}

} // namespace

// Used only for an opened PostgreSQL connection. When Open::Installed is asked for, it also
// requires that the tables adm and ombx_version both exist.
void Database::openPostgres()
{
    QSqlDatabase db = connectPostgres(m_settings, m_connectionName);
    const auto fail = [&](const QString& text) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw DatabaseError(QStringLiteral("无法连接%1：%2").arg(m_settings.description(), text.trimmed()));
    };
    if (m_open == Open::Installed) {
        QSqlQuery q(db);
        // to_regclass yields NULL for a relation that does not exist, so this reads true only when
        // both tables are present.
        if (!q.exec(QStringLiteral("SELECT to_regclass('adm') IS NOT NULL AND to_regclass('ombx_version') IS NOT NULL")) ||
            !q.next())
            fail(engineText(q.lastError()));
        if (!q.value(0).toBool())
            fail(QStringLiteral("数据库中没有安装的营业数据（缺少表 adm）"));
    }
}

Database::~Database() { close(); }

// Every cache that belongs to a connection is reset here, since a new connection has nothing
// attached and the journal table and column names have to be learnt again.
void Database::open()
{
    // The account table is the main file: every install has it, and a file
    // (not memory) as the main database makes commits over several attached
    // table files atomic.
    m_mainTable = QStringLiteral("adm");
    m_attached.clear();
    m_hasJournal = -1;
    m_columnNames.clear();
    if (isPostgres()) {
        openPostgres();
        // On PostgreSQL the recorder is hooked by the Qt connection name; on SQLite it is hooked
        // by the raw handle.
        m_journal->hookPostgres(m_connectionName);
        return;
    }
    usePrivateSuperJournals();
    // The returned handle is discarded; the connection stays registered under m_connectionName,
    // which is where connection() finds it.
    openFile(QDir(m_dir).filePath(QStringLiteral("adm.db")), m_connectionName);
    m_attached.clear();
    m_hasJournal = -1;
    // Must come after openFile, because handle() reads the driver of the connection that was just
    // opened.
    m_journal->hook(handle());
}

// Gives null on PostgreSQL. Otherwise it throws unless Qt's driver reports its handle under the
// type name "sqlite3*", and then it unwraps that pointer.
sqlite3* Database::handle() const
{
    if (isPostgres())
        return nullptr;
    const QVariant h = connection().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("数据库驱动不是 SQLite"));
    return *static_cast<sqlite3* const*>(h.constData());
}

// m_hasJournal is -1 while unknown and 1 once found. A "no" is never stored, so each later call
// asks again.
bool Database::hasJournal()
{
    if (isPostgres()) {
        // Only a yes is kept, as below.
        if (m_hasJournal < 0 && select(QStringLiteral("SELECT CASE WHEN to_regclass('journal') IS NULL THEN 0 ELSE 1 END")).integer(0, 0) > 0)
            m_hasJournal = 1;
        return m_hasJournal > 0;
    }
    if (m_hasJournal < 0) {
        // Nothing can be attached inside a transaction, so unless the usr schema is already
        // attached the answer is no for now and is not stored.
        if (m_inTransaction && !m_attached.contains(QStringLiteral("usr")))
            return false;
        attach(QStringLiteral("Journal"));
        // Only a yes is kept: the upgrade makes the journal while the database is open.
        if (select(QStringLiteral("SELECT count(*) FROM usr.sqlite_master WHERE type='table' AND name='Journal'")).integer(0, 0) > 0)
            m_hasJournal = 1;
    }
    return m_hasJournal > 0;
}

// Every identifier that matches a known table counts, including words in string literals and
// column names. Each table is listed once, under its own name, in the order it first appears.
QStringList Database::tablesNamedIn(const QString& sql) const
{
    static const QRegularExpression word(QStringLiteral(R"([A-Za-z_][A-Za-z0-9_]*)"));
    QStringList out;
    for (auto it = word.globalMatch(sql); it.hasNext();) {
        const Table* t = findTable(it.next().captured(0));
        if (t && !out.contains(t->name))
            out << t->name;
    }
    return out;
}

void Database::close()
{
    if (isPostgres())
        closeKeptReaders(m_settings);
    else
        closeKeptReaders(m_dir);
    // Returns early when the connection was never opened or is already closed, so calling close()
    // twice does no harm.
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    // The recorder is unhooked before the connection it watches is closed.
    m_journal->unhook();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_attached.clear();
    // Once this is false, a Transaction that is still alive skips its rollback in its destructor.
    m_inTransaction = false;
}

void Database::reopen()
{
    close();
    open();
}

bool Database::isOpen() const
{
    // Passing false keeps Qt from opening the connection as a side effect of asking.
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

namespace {
// Connection lost (class 08) or the server shutting the session (57P0x):
// what libpq reports when the server went away, or no code at all.
bool connectionGone(const QSqlError& e)
{
    // Five-character SQLSTATE codes: for example 08006 is a connection failure and 57P01 is an
    // administrator shutdown.
    const QString code = e.nativeErrorCode();
    return code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0"));
}
} // namespace

// Only on PostgreSQL, and only while no loss has been noted yet. An error that carries its own
// code decides the matter; for instance 23505 is a unique-key violation and is not treated as a
// loss. An error with no code is checked with a trial SELECT 1, and if that also fails with no
// code or with a loss code, the connection is marked lost.
DatabaseError Database::failure(const QSqlError& error)
{
    if (isPostgres() && !m_connectionLost && QSqlDatabase::contains(m_connectionName)) {
        bool gone = connectionGone(error);
        if (!gone && error.nativeErrorCode().isEmpty()) {
            QSqlQuery probe(connection());
            gone = !probe.exec(QStringLiteral("SELECT 1")) &&
                   (probe.lastError().nativeErrorCode().isEmpty() || connectionGone(probe.lastError()));
        }
        m_connectionLost = gone;
    }
    return DatabaseError(engineText(error));
}

void Database::reconnectIfLost()
{
    // Never inside a transaction: its work is gone with the connection and
    // must fail as a whole; the next statement or transaction reconnects.
    if (!m_connectionLost || m_inTransaction)
        return;
    // m_connectionLost is cleared only after open() has succeeded. If the server is still away,
    // open() throws and the next statement tries again.
    close();
    open(); // throws with the server's reason while it is still away
    m_connectionLost = false;
}

QSqlDatabase Database::connection() const
{
    // Throws after close(); it never reopens the connection.
    if (!QSqlDatabase::contains(m_connectionName))
        throw DatabaseError(QStringLiteral("数据库没有打开"));
    return QSqlDatabase::database(m_connectionName, false);
}

QStringList Database::attachedTables() const { return m_attached; }

void Database::attach(const QString& table) { ensureAttached(table, {table}); }

// Keeps m_attached in order of use: with [a,b,c], touching a gives [b,c,a]. A schema that is not
// attached is left alone.
void Database::touch(const QString& schema)
{
    const int i = m_attached.indexOf(schema);
    if (i >= 0 && i != m_attached.size() - 1)
        m_attached.move(i, m_attached.size() - 1);
}

// Tables stored in one file share a schema, so attaching one of them makes the others available
// too. The main table's file is always present and is never attached.
void Database::ensureAttached(const QString& tableName, const QStringList& keep)
{
    const Table* t = findTable(tableName);
    if (!t)
        throw DatabaseError(QStringLiteral("no such table: %1").arg(tableName));
    if (isPostgres())
        return; // one database holds every table
    if (t->name.compare(m_mainTable, Qt::CaseInsensitive) == 0)
        return;
    const QString schema = schemaName(*t);
    if (m_attached.contains(schema)) {
        touch(schema);
        return;
    }
    const QString path = QDir(m_dir).filePath(t->fileName());
    if (!QFileInfo::exists(path))
        throw DatabaseError(QStringLiteral("no such table: %1（缺少文件 %2）").arg(t->name, QDir::toNativeSeparators(path)));
    // SQLite refuses ATTACH inside an open transaction, so the refusal is raised here with the
    // table's name in it.
    if (m_inTransaction)
        throw DatabaseError(QStringLiteral("表 %1 不在当前事务中").arg(t->name));

    QSqlDatabase db = connection();
    QSqlQuery q(db);
    // Make room: detach the table used longest ago that this statement does not need.
    while (m_attached.size() >= kMaxAttached) {
        QString victim;
        for (const auto& s : m_attached) {
            bool needed = false;
            for (const auto& k : keep) {
                const Table* kept = findTable(k);
                needed |= (kept ? schemaName(*kept) : k).compare(s, Qt::CaseInsensitive) == 0;
            }
            if (!needed) {
                victim = s;
                break;
            }
        }
        if (victim.isEmpty())
            throw DatabaseError(QStringLiteral("一条语句不能同时使用超过 %1 个表").arg(kMaxAttached + 1));
        if (!q.exec(QStringLiteral("DETACH DATABASE ") + victim))
            throw DatabaseError(engineText(q.lastError()));
        m_attached.removeAll(victim);
    }
    // A schema name cannot be a bound parameter, so it is written into the statement text; the
    // path is bound.
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + schema);
    q.addBindValue(path);
    if (!q.exec())
        throw DatabaseError(engineText(q.lastError()));
    m_attached.append(schema);
    // A larger page cache per table file keeps the index pages of the big
    // tables (purchases) in memory between sales.
    q.exec(QStringLiteral("PRAGMA %1.cache_size=-16384").arg(schema));
}

// Every needed schema is passed as the keep list, so attaching one of the statement's tables never
// detaches another of them.
void Database::prepareTables(const QString& sql)
{
    // Attach every table the statement names before it is prepared. Words that
    // happen to be table names (a column called DelUsr) only cost an attach.
    static const QRegularExpression word(QStringLiteral(R"([A-Za-z_][A-Za-z0-9_]*)"));
    QStringList needed;
    for (auto it = word.globalMatch(sql); it.hasNext();) {
        const QString w = it.next().captured(0);
        if (const Table* t = findTable(w); t && !needed.contains(schemaName(*t)))
            needed << schemaName(*t);
    }
    for (const auto& s : needed) {
        // Inside a transaction nothing can be attached, because the Transaction attached its
        // tables before it began, so only the order of use is updated. The main table's file is
        // never attached.
        if (m_inTransaction || s == m_mainTable.toLower())
            touch(s);
        else
            ensureAttached(s, needed);
    }
}

// On PostgreSQL the statement is translated, and any failure goes through failure() so that a lost
// server is noted. On SQLite, a "no such table" error for a known table outside a transaction
// leads to attaching that table and trying again, at most three times in all. For example, "no
// such table: usr.Journal" attaches Journal.
template <typename F> auto Database::run(const QString& sql, F&& body)
{
    if (isPostgres()) {
        reconnectIfLost();
        QSqlQuery q(connection());
        q.setForwardOnly(true);
        if (!q.exec(dialect::toPostgres(sql)))
            throw failure(q.lastError());
        return body(q);
    }
    prepareTables(sql);
    static const QRegularExpression noTable(QStringLiteral(R"(no such table: (?:\w+\.)?(\w+))"));
    for (int attempt = 0;; ++attempt) {
        QSqlQuery q(connection());
        q.setForwardOnly(true);
        if (q.exec(sql))
            return body(q);
        const QString err = engineText(q.lastError());
        const auto m = noTable.match(err);
        if (attempt < 3 && m.hasMatch() && findTable(m.captured(1)) && !m_inTransaction) {
            ensureAttached(m.captured(1), {m.captured(1)});
            continue;
        }
        throw DatabaseError(err);
    }
}

// Reads all rows before returning, so the query is finished once run() gives back the result.
Rows Database::select(const QString& sql)
{
    const bool postgres = isPostgres();
    return run(sql, [&](QSqlQuery& q) {
        Rows rows;
        const QSqlRecord rec = q.record();
        QStringList names;
        for (int i = 0; i < rec.count(); ++i)
            names << rec.fieldName(i);
        // PostgreSQL's description of the columns, taken while the result
        // is at hand; their names are settled once the rows are read.
        QList<dialect::ColumnNames::Column> described;
        if (postgres) {
            const QVariant h = q.result()->handle();
            // Qt's driver gives its PGresult* under the struct's own name.
            if (h.isValid() && (qstrcmp(h.typeName(), "pg_result*") == 0 || qstrcmp(h.typeName(), "PGresult*") == 0))
                if (const PGresult* res = *static_cast<PGresult* const*>(h.constData()))
                    described = dialect::ColumnNames::describe(res);
        }
        while (q.next()) {
            std::vector<QVariant> row;
            row.reserve(names.size());
            for (int i = 0; i < names.size(); ++i)
                row.push_back(postgres ? dialect::fromPostgres(q.value(i)) : q.value(i));
            rows.addRow(std::move(row));
        }
        // Checked after the loop because an error can also appear while the rows are being stepped
        // through, not only when the statement runs.
        if (q.lastError().isValid())
            throw DatabaseError(engineText(q.lastError()));
        // The names from the catalog are used only when the described columns match the select
        // list one for one; otherwise the driver's names are kept.
        if (described.size() == names.size() && !names.isEmpty())
            names = postgresColumnNames(described, sql);
        rows.setColumns(names);
        return rows;
    });
}

// The catalog is read again only for columns that are not known yet, and that replaces the whole
// cache. The columns are marked as learnt even when the catalog query fails, so it is not repeated
// for them.
QStringList Database::postgresColumnNames(const QList<dialect::ColumnNames::Column>& columns, const QString& sql)
{
    if (!m_columnNames.knows(columns)) {
        QSqlQuery q(connection());
        q.setForwardOnly(true);
        if (q.exec(dialect::ColumnNames::catalogStatement())) {
            m_columnNames.clear();
            while (q.next())
                m_columnNames.add(q.value(0).toUInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toString());
        }
        m_columnNames.markLearnt(columns);
    }
    return m_columnNames.names(columns, sql);
}

// Only a statement that begins with one of the four write verbs is considered for wrapping. Its
// transaction names every known table the statement mentions.
int Database::exec(const QString& sql)
{
    // A write to a journalled table outside a transaction gets one of its
    // own, so that its entries commit with it.
    static const QRegularExpression write(QStringLiteral(R"(^\s*(insert|update|delete|replace)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!m_inTransaction && write.match(sql).hasMatch()) {
        const QStringList named = tablesNamedIn(sql);
        if (std::any_of(named.cbegin(), named.cend(), [](const QString& t) { return journal::covers(t); })) {
            Transaction tx(*this, named);
            const int n = run(sql, [](QSqlQuery& q) { return q.numRowsAffected(); });
            tx.commit();
            return n;
        }
    }
    return run(sql, [](QSqlQuery& q) { return q.numRowsAffected(); });
}

// Outside a transaction the table is attached; inside one it is only marked as used, since the
// Transaction attached it beforehand.
const Table& Database::tableForWrite(const QString& tableName)
{
    const Table* t = findTable(tableName);
    if (!t)
        throw DatabaseError(QStringLiteral("no such table: %1").arg(tableName));
    if (!m_inTransaction)
        ensureAttached(t->name, {t->name});
    else
        touch(schemaName(*t));
    return *t;
}

// For example, "12.30" is bound as the text "12.30" and not as the double 12.3.
QVariant Database::boundValue(const ConvertedValue& v, const QString& text) const
{
    // A numeric column on PostgreSQL takes the number as typed, exactly,
    // not the double it converted to.
    if (isPostgres() && !v.value.isNull() && (v.column->type == ColumnType::Number || v.column->type == ColumnType::Money))
        return text.trimmed();
    return v.value;
}

// The values are bound by position, in the order given. Failures go through failure(), so a lost
// server is noted here as well.
QSqlQuery Database::bound(const QString& sql, const QVariantList& values)
{
    reconnectIfLost();
    QSqlQuery q(connection());
    if (!q.prepare(sql))
        throw failure(q.lastError());
    for (const auto& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw failure(q.lastError());
    return q;
}

qint64 Database::append(const QString& tableName, const Values& values)
{
    const Table* t = findTable(tableName);
    if (!t)
        throw DatabaseError(QStringLiteral("no such table: %1").arg(tableName));
    // The conversion comes first, so a value that does not fit throws before any transaction
    // starts or any row is written.
    const auto row = convertRow(*t, values);
    // The nested call runs with the transaction open, so it takes the direct path below; the
    // values are converted a second time there.
    if (!m_inTransaction && journal::covers(t->name)) {
        Transaction tx(*this, {t->name});
        const qint64 id = append(tableName, values);
        tx.commit();
        return id;
    }
    tableForWrite(t->name);
    QStringList cols, marks;
    QVariantList bind;
    for (int i = 0; i < row.size(); ++i) {
        cols << row[i].column->name;
        marks << QStringLiteral("?");
        // The i-th converted value is paired with the i-th given text, because boundValue may bind
        // that text itself.
        bind << boundValue(row[i], values[i].second);
    }
    // When no column is given, the row is inserted with every column's default value.
    QString sql = cols.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t->name)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t->name, cols.join(','), marks.join(','));
    if (isPostgres()) {
        QSqlQuery q = bound(sql + QStringLiteral(" RETURNING rowid"), bind);
        // Gives 0 if RETURNING produced no row.
        return q.next() ? q.value(0).toLongLong() : 0;
    }
    return bound(sql, bind).lastInsertId().toLongLong();
}

int Database::update(const QString& tableName, const Values& values, const Values& where)
{
    const Table* t = findTable(tableName);
    if (!t)
        throw DatabaseError(QStringLiteral("no such table: %1").arg(tableName));
    // Example: values {Qty:"5"} with where {Id:"7", Note:""} gives UPDATE T SET Qty=? WHERE Id=?
    // AND Note IS NULL, bound to 5 and 7. An empty where changes every row.
    const auto set = convertRow(*t, values);
    const auto match = convertRow(*t, where);
    // With nothing to set, no statement runs and no transaction is opened.
    if (set.isEmpty())
        return 0;
    if (!m_inTransaction && journal::covers(t->name)) {
        Transaction tx(*this, {t->name});
        const int n = update(tableName, values, where);
        tx.commit();
        return n;
    }
    tableForWrite(t->name);
    QStringList sets, conds;
    QVariantList bind;
    for (int i = 0; i < set.size(); ++i) {
        sets << set[i].column->name + QStringLiteral("=?");
        bind << boundValue(set[i], values[i].second);
    }
    for (int i = 0; i < match.size(); ++i) {
        const auto& v = match[i];
        // A null is matched with IS NULL, because =NULL is never true in SQL; it also takes no
        // bound value, which keeps the bound values in line with the ? marks.
        conds << (v.value.isNull() ? v.column->name + QStringLiteral(" IS NULL") : v.column->name + QStringLiteral("=?"));
        if (!v.value.isNull())
            bind << boundValue(v, where[i].second);
    }
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(t->name, sets.join(','));
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
    return bound(sql, bind).numRowsAffected();
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db, const QStringList& tables, Begin begin) : m_db(db)
{
    // Writes made through this Database reach its one connection, which cannot hold two
    // transactions at once.
    if (db.m_inTransaction)
        throw DatabaseError(QStringLiteral("事务不能嵌套"));
    // Reconnecting is skipped once a transaction is open, so a lost connection is reopened here
    // before BEGIN.
    db.reconnectIfLost();
    // A transaction that may write a journalled table holds the journal too.
    QStringList all = tables;
    m_journaled = std::any_of(tables.cbegin(), tables.cend(), [](const QString& t) { return journal::covers(t); }) &&
                  db.hasJournal();
    // Journal is added to the list so that it is attached now; it could not be attached once the
    // transaction has begun.
    if (m_journaled && !all.contains(QStringLiteral("Journal"), Qt::CaseInsensitive))
        all << QStringLiteral("Journal");
    // All of the transaction's tables form the keep list, so none of them detaches another. More
    // than ten attached files fails here.
    for (const auto& t : all)
        db.ensureAttached(t, all);
    // Drops whatever the recorder still holds, so that commit() flushes only what this transaction
    // wrote.
    db.m_journal->discard();
    QSqlQuery q(db.connection());
    // PostgreSQL locks rows as they are written; there is no file lock to take at once.
    if (!q.exec(begin == Begin::Immediate && !db.isPostgres() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN")))
        throw db.failure(q.lastError());
    // Set only after BEGIN succeeds, so a failed BEGIN leaves the Database outside any
    // transaction.
    db.m_inTransaction = true;
}

// Rolls back whatever was not committed, including after a failed COMMIT. The result of the
// ROLLBACK is not checked.
Transaction::~Transaction()
{
    if (m_done || !m_db.m_inTransaction)
        return;
    m_db.m_journal->discard();
    {
        QSqlQuery q(m_db.connection());
        q.exec(QStringLiteral("ROLLBACK"));
    }
    m_db.m_inTransaction = false;
}

void Transaction::commit()
{
    // The entries are written inside the transaction before COMMIT, so the journal and the rows it
    // describes commit together or not at all.
    if (m_journaled)
        m_db.m_journal->flush();
    else
        m_db.m_journal->discard();
    QSqlQuery q(m_db.connection());
    // When COMMIT fails this throws and m_done stays false, so the destructor rolls back.
    if (!q.exec(QStringLiteral("COMMIT")))
        throw m_db.failure(q.lastError());
    m_done = true;
    m_db.m_inTransaction = false;
}

// ---------------------------------------------------------------- TableConnection

TableConnection::TableConnection(Database& db, const QString& table)
    : m_name(QStringLiteral("ombx-table-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_journal(std::make_unique<journal::Recorder>())
{
    // The UUID gives each connection a name that no other connection shares.
    const Table* t = findTable(table);
    if (!t)
        throw DatabaseError(QStringLiteral("no such table: %1").arg(table));
    const bool journaled = journal::covers(t->name) && db.hasJournal();
    if (db.isPostgres()) {
        // Unquoted names are folded to lower case there, and the table model
        // quotes the name it is given.
        m_table = t->name.toLower();
        // The returned handle is discarded; the session stays registered under m_name.
        connectPostgres(db.settings(), m_name);
    } else {
        m_table = t->name;
        openFile(QDir(db.dir()).filePath(t->fileName()), m_name);
    }
    if (!journaled)
        return;
    try {
        if (db.isPostgres()) {
            m_journal->hookPostgres(m_name);
        } else {
            QSqlQuery q(connection());
            q.prepare(QStringLiteral("ATTACH DATABASE ? AS usr"));
            // Attached as usr, the schema the recorder's journal table is read under in
            // Database::hasJournal().
            q.addBindValue(QDir(db.dir()).filePath(QStringLiteral("Usr.db")));
            if (!q.exec())
                throw DatabaseError(engineText(q.lastError()));
            const QVariant h = connection().driver()->handle();
            m_journal->hook(*static_cast<sqlite3* const*>(h.constData()));
        }
    } catch (...) {
        // A destructor does not run when a constructor throws, so the connection opened above is
        // closed here.
        close();
        throw;
    }
    // Set only after every step has succeeded.
    m_journaled = true;
}

TableConnection::~TableConnection() { close(); }

// Unhooks the recorder first, then returns early when no connection was ever registered under
// m_name.
void TableConnection::close()
{
    m_journal->unhook();
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase TableConnection::connection() const { return QSqlDatabase::database(m_name, false); }

} // namespace ombx
