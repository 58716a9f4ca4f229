/*
 * Imports an office's old Paradox tables into a freshly installed, empty database. Each table file
 * is read row by row, each field is converted to its column and unique keys are checked. Accepted
 * rows are written into a staged copy of the database. After every table has been read, the staged
 * copy is checked against the read row counts and column sums, the journal records the imported
 * tables, and switchIn renames the staged files into place. A refused table, or a refused row
 * unless skipRefused is set, removes the staging folder and leaves the database untouched. With
 * checkOnly nothing is staged and only the report is produced.
 */
#include "officeimport.h"

#include "importswitch.h"

#include "paradoxtable.h"

#include "database.h"
#include "datetime_collation_impl.h"
#include "errors.h"
#include "passwords.h"
#include "purchasenames.h"
#include "rowjournal.h"
#include "schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVariant>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace ombx::importer {
namespace {

using paradox::Value;


// GBK bytes to text, refusing (rather than replacing) a broken sequence: a
// replaced character would be a changed text.
class GbkDecoder {
public:
    // iconv_open returns (iconv_t)-1 on failure. The decoder is still usable then: it passes pure
    // ASCII and refuses any other text.
    GbkDecoder() : m_cd(iconv_open("UTF-8", "GBK")) {}
    ~GbkDecoder()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    GbkDecoder(const GbkDecoder&) = delete;
    GbkDecoder& operator=(const GbkDecoder&) = delete;

    bool decode(const QByteArray& in, QString& out)
    {
        // Pure ASCII skips iconv, since every byte below 0x80 is the same character in GBK and in
        // Latin-1.
        bool ascii = true;
        for (char c : in)
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) {
            out = QString::fromLatin1(in);
            return true;
        }
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            return false;
        // Resets the conversion state, so a sequence left half-read by an earlier failed call
        // cannot carry into this one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // A GBK character is one or two bytes and becomes at most three UTF-8 bytes. Twice the
        // input plus four is therefore enough: a two-byte Chinese character needs three.
        m_buf.resize(in.size() * 2 + 4);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = in.size();
        char* dst = m_buf.data();
        size_t dstLeft = m_buf.size();
        // A nonzero srcLeft catches an incomplete sequence at the end of the input. On either
        // failure, out is left unchanged.
        if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
            return false;
        out = QString::fromUtf8(m_buf.constData(), dst - m_buf.data());
        return true;
    }

private:
    iconv_t m_cd;
    QByteArray m_buf;
};

// Paradox types each column takes; a field of another type refuses its table.
bool fits(int fieldType)
{
    return paradox::isKnownType(fieldType);
}

QString label(const Table& t, const Column& c) { return QStringLiteral("字段 %1.%2").arg(t.name, c.name); }

// The value a column stores for a field's value; false with the reason when
// it cannot take it.
bool convert(const Table& t, const Column& c, const Value& v, GbkDecoder& gbk, QVariant& out, QString& why)
{
    // out is cleared first, so an Empty value stores NULL and a refused value leaves no stale
    // value in the caller's slot.
    out = QVariant();
    if (v.kind == Value::Empty)
        return true;
    // The usual cases, without making a text of the value.
    const bool whole = c.type == ColumnType::Integer || c.type == ColumnType::AutoNumber;
    const bool real = c.type == ColumnType::Number || c.type == ColumnType::Money;
    // Fast path: Whole and Truth values (Truth is held in v.whole) go into integer or real columns
    // directly, and finite reals go into real columns.
    if ((whole || real) && (v.kind == Value::Whole || v.kind == Value::Truth)) {
        out = whole ? QVariant(v.whole) : QVariant(double(v.whole));
        return true;
    }
    if (real && v.kind == Value::Real && std::isfinite(v.real)) {
        out = v.real;
        return true;
    }
    // text is the value's text form. It is used in messages and is what text columns store.
    QString text;
    switch (v.kind) {
    case Value::Empty: return true;
    case Value::Whole:
    case Value::Truth: text = QString::number(v.whole); break;
    case Value::Real:
        if (!std::isfinite(v.real)) {
            why = QStringLiteral("%1 不是有效的数字").arg(label(t, c));
            return false;
        }
        text = QString::number(v.real, 'g', 15);
        break;
    case Value::Moment:
        text = paradox::momentText(v.days, v.msecs);
        if (text.isEmpty()) {
            why = QStringLiteral("%1 的日期不是有效的日期时间").arg(label(t, c));
            return false;
        }
        break;
    case Value::TimeOfDay:
        // The time-of-day is formatted with day 1 and the first 11 characters are dropped. An
        // invalid time gives an empty text, which is refused below.
        text = paradox::momentText(1, v.msecs).mid(11);
        if (text.isEmpty()) {
            why = QStringLiteral("%1 的时刻无效").arg(label(t, c));
            return false;
        }
        break;
    case Value::Text:
        if (!gbk.decode(v.text, text)) {
            why = QStringLiteral("%1 的文字不是有效的 GBK 编码").arg(label(t, c));
            return false;
        }
        // Width is counted in the field's raw GBK bytes, not in decoded characters: a width-10
        // column takes five Chinese characters at two bytes each.
        if (c.type == ColumnType::Text && c.width > 0 && v.text.size() > c.width) {
            why = QStringLiteral("“%1”太长，%2最多 %3 个字节（一个汉字占两个字节），这里有 %4 个字节")
                      .arg(text, label(t, c))
                      .arg(c.width)
                      .arg(v.text.size());
            return false;
        }
        break;
    }
    // Picks the stored value by column type. Any case that breaks goes on to the typed-text
    // conversion below.
    switch (c.type) {
    case ColumnType::Integer:
    case ColumnType::AutoNumber:
        if (v.kind == Value::Whole || v.kind == Value::Truth) {
            out = v.whole;
            return true;
        }
        if (v.kind == Value::Real) {
            // Only whole reals within ±9e15, below 2^53 where a double holds every integer
            // exactly, become integers: 3.0 becomes 3, 3.5 is refused.
            if (v.real != std::floor(v.real) || std::fabs(v.real) > 9.0e15) {
                why = QStringLiteral("“%1”不是有效的整数（%2）").arg(text, label(t, c));
                return false;
            }
            out = qint64(v.real);
            return true;
        }
        break;
    case ColumnType::Number:
    case ColumnType::Money:
        if (v.kind == Value::Whole || v.kind == Value::Truth) {
            out = double(v.whole);
            return true;
        }
        if (v.kind == Value::Real) {
            out = v.real;
            return true;
        }
        break;
    case ColumnType::DateTime:
        if (v.kind == Value::Moment) {
            out = text;
            return true;
        }
        if (v.kind == Value::TimeOfDay) {
            why = QStringLiteral("%1 只有时刻，没有日期").arg(label(t, c));
            return false;
        }
        break;
    case ColumnType::Text:
        // Non-text values are measured in characters of their text form, so 123456 is refused by a
        // width-5 column. Text values were measured in bytes above.
        if (c.width > 0 && v.kind != Value::Text && text.size() > c.width) {
            why = QStringLiteral("“%1”太长，%2最多 %3 个字节").arg(text, label(t, c)).arg(c.width);
            return false;
        }
        out = text;
        return true;
    }
    // A text in a number or date-time column, or a number in a date-time
    // column: converted as a typed text would be.
    if (c.type == ColumnType::DateTime && v.kind != Value::Text) {
        why = QStringLiteral("“%1”不是有效的日期时间（%2）").arg(text, label(t, c));
        return false;
    }
    try {
        // An AutoNumber column is passed as Integer, so its text is parsed as a plain integer.
        const Column asTyped{c.name, c.type == ColumnType::AutoNumber ? ColumnType::Integer : c.type, c.width};
        out = convertText(asTyped, text, label(t, c));
        return true;
    } catch (const ConversionError& e) {
        why = e.text();
        return false;
    }
}

// A table file in the folder, whatever the case of its name; empty when absent.
QString findFile(const QDir& dir, const QString& fileName, const QStringList& entries)
{
    // Matches case-insensitively. When names differ only in case, the first listed entry wins.
    for (const QString& e : entries)
        if (e.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return {};
}

// switchIn removes the last entry as adm.db, so this order must end with it.
QStringList tableFiles() { return importFileOrder(); }

// Sums of one number column, as read and as stored.
struct ColumnSum {
    const Column* column;
    qint64 whole = 0;
    // Kahan summation: carry keeps the low-order part lost in each addition. magnitude, the sum of
    // absolute values, scales the tolerance when the stored sum is compared.
    double real = 0, carry = 0, magnitude = 0; // compensated sum
    void add(const QVariant& v)
    {
        // NULL adds nothing, matching SQL sum, which skips NULLs.
        if (v.isNull())
            return;
        if (column->type == ColumnType::Integer || column->type == ColumnType::AutoNumber) {
            whole += v.toLongLong();
            return;
        }
        const double x = v.toDouble();
        const double y = x - carry;
        const double t = real + y;
        carry = (t - real) - y;
        real = t;
        magnitude += std::fabs(x);
    }
};

void check(sqlite3* db, int rc, const QString& what)
{
    // SQLITE_DONE and SQLITE_ROW are the success results of sqlite3_step, so one check serves
    // exec, prepare and step.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw DatabaseError(QStringLiteral("%1：%2").arg(what, QString::fromUtf8(sqlite3_errmsg(db))));
}

// Writes one table's rows into its staged file in one transaction, its
// indexes made again after the rows are in.
class TableWriter {
public:
    TableWriter(const QString& file, const Table& t, const QList<const Column*>& columns) : m_table(t)
    {
        // The file is opened without SQLITE_OPEN_CREATE, so the staged copy must already exist.
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw DatabaseError(QStringLiteral("无法打开 %1").arg(file));
        // Registers the DATETIME collation on this connection, so columns and indexes naming it
        // can be filled and rebuilt here.
        sqlite3_create_collation(m_db, "DATETIME", SQLITE_UTF8, nullptr, ombx_datetime_compare);
        // The staged copy is thrown away on any failure; it is flushed to
        // disk as a whole before it is switched in.
        exec("PRAGMA journal_mode=OFF");
        exec("PRAGMA synchronous=OFF");
        // All rows of the table go in one transaction, which only finish commits.
        exec("BEGIN");
        // Indexes are dropped before loading and rebuilt by finish. Their names follow
        // <table>_ix<n>, one per index of the table.
        for (int i = 1; i <= t.indexes.size(); ++i)
            exec(QStringLiteral("DROP INDEX IF EXISTS %1_ix%2").arg(t.name).arg(i));
        // For UsrBuy, the purchasenames suspend statements run before its rows and the resume
        // statements run in finish.
        if (t.name == QLatin1String("UsrBuy"))
            for (const QString& s : purchasenames::suspendStatements())
                exec(s);
        QStringList names, marks;
        for (const Column* c : columns) {
            names << c->name;
            marks << QStringLiteral("?");
        }
        // One prepared insert with a placeholder per planned column, in plan order. write binds
        // its values by the same positions.
        const QByteArray sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name, names.join(", "), marks.join(", ")).toUtf8();
        check(m_db, sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_insert, nullptr), t.name);
    }
    ~TableWriter()
    {
        if (m_insert)
            sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
    }
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    void exec(const QString& sql) { check(m_db, sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), m_table.name); }
    sqlite3* handle() const { return m_db; }

    void write(const QList<QVariant>& values)
    {
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values[i];
            // Binds by QVariant type: null, 64-bit integer, double, and everything else as UTF-8
            // text. SQLITE_TRANSIENT makes SQLite copy u, which dies at the end of the block.
            if (v.isNull())
                sqlite3_bind_null(m_insert, i + 1);
            else if (v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(m_insert, i + 1, v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(m_insert, i + 1, v.toDouble());
            else {
                const QByteArray u = v.toString().toUtf8();
                sqlite3_bind_text(m_insert, i + 1, u.constData(), u.size(), SQLITE_TRANSIENT);
            }
        }
        check(m_db, sqlite3_step(m_insert), m_table.name);
        // The reset lets the statement run again. Every position is rebound on each call, so no
        // value carries over to the next row.
        sqlite3_reset(m_insert);
    }

    // Called once, after the last write: rebuild the indexes, resume UsrBuy's statements, then
    // commit.
    void finish()
    {
        for (const QString& s : indexStatements(m_table, QString()))
            exec(s);
        if (m_table.name == QLatin1String("UsrBuy"))
            for (const QString& s : purchasenames::resumeStatements())
                exec(s);
        exec("COMMIT");
    }

private:
    const Table& m_table;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

void syncFile(const QString& path)
{
    // Opens the path read-only just to fsync it. A failure to open or sync is ignored. switchIn
    // also passes the folder itself, which flushes the renames.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool renameFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The database folder must be installed and hold nothing but the installed
// accounts.
void checkTarget(const QString& dbDir)
{
    // Requires every installed file to exist, no staging folder to be left over, and every table
    // except adm and Journal to be empty.
    const QDir d(dbDir);
    for (const QString& f : tableFiles())
        if (!QFileInfo::exists(d.filePath(f)))
            throw DatabaseError(QStringLiteral("%1 不是安装好的数据库（缺少 %2），请先用 ombx-initdb 安装")
                                    .arg(QDir::toNativeSeparators(dbDir), f));
    // A leftover staging folder is not removed here; its presence refuses the import.
    if (QFileInfo::exists(importStagingDir(dbDir)))
        throw DatabaseError(QStringLiteral("%1 里有上次导入留下的 %2，请确认后删除它再导入")
                                .arg(QDir::toNativeSeparators(dbDir), QFileInfo(importStagingDir(dbDir)).fileName()));
    Database db(dbDir);
    for (const auto& t : allTables()) {
        if (t.name == QLatin1String("adm") || t.name == QLatin1String("Journal"))
            continue;
        const qint64 n = db.select(QStringLiteral("select count(*) from %1").arg(t.name)).integer(0, 0);
        if (n > 0)
            throw DatabaseError(QStringLiteral("数据库 %1 的表 %2 已有 %3 行，只能导入到新安装的空数据库")
                                    .arg(QDir::toNativeSeparators(dbDir), t.name)
                                    .arg(n));
    }
}

// Moves the staged files into the database folder. adm.db, by which the
// program recognises a database, goes out first and comes in last, so the
// folder is an installed database only before the switch (empty) or after it
// (every table imported). A failed rename puts every file back.
void switchIn(const QString& staging, const QString& dbDir)
{
    const QDir target(dbDir), stage(staging);
    // The installed files replaced by the import are moved into old.
    const QString old = importReplacedDir(dbDir);
    QDir().mkpath(old);
    QStringList files = tableFiles();
    files.removeLast(); // adm.db
    QStringList movedOut, movedIn;
    // Files moved in go back to staging first, then moved-out files return from old. Both lists
    // are kept newest first.
    const auto undo = [&] {
        for (const QString& f : movedIn)
            renameFile(target.filePath(f), stage.filePath(f));
        for (const QString& f : movedOut)
            renameFile(QDir(old).filePath(f), target.filePath(f));
    };
    const auto move = [&](const QString& f, bool out, bool in) {
        if (out) {
            if (!renameFile(target.filePath(f), QDir(old).filePath(f))) {
                undo();
                throw DatabaseError(QStringLiteral("无法移走 %1：%2").arg(target.filePath(f), qt_error_string(errno)));
            }
            // Prepending keeps newest first, so undo reverses the latest move before earlier ones.
            movedOut.prepend(f);
        }
        if (in) {
            if (!renameFile(stage.filePath(f), target.filePath(f))) {
                undo();
                throw DatabaseError(QStringLiteral("无法放入 %1：%2").arg(target.filePath(f), qt_error_string(errno)));
            }
            movedIn.prepend(f);
        }
    };
    // With files A, B, adm.db the order is: adm.db out, A out, A in, B out, B in, adm.db in. A
    // failure on B undoes A and brings the old adm.db back.
    move(QStringLiteral("adm.db"), true, false);
    for (const QString& f : files)
        move(f, true, true);
    move(QStringLiteral("adm.db"), false, true);
    // Syncing the folder makes the renames last.
    syncFile(dbDir);
}

struct TablePlan {
    // fields[i] is the Paradox field read for columns[i].
    QList<int> fields;               // Paradox field of each column written
    QList<const Column*> columns;    // in the order of the insert
    QList<ColumnSum> sums;           // number columns: sums of what was read
};

} // namespace

int Result::refusedRows() const
{
    // Row 0 marks a whole-table refusal, so only refusals with row > 0 are counted.
    int n = 0;
    for (const auto& t : tables)
        for (const auto& r : t.refusals)
            if (r.row > 0)
                ++n;
    return n;
}

bool Result::anyTableRefused() const
{
    for (const auto& t : tables)
        if (t.tableRefused())
            return true;
    return false;
}

QStringList refusalLines(const Result& result)
{
    QStringList lines;
    for (const auto& t : result.tables)
        for (const auto& r : t.refusals)
            lines << (r.row > 0 ? QStringLiteral("%1\t%2\t%3").arg(r.table).arg(r.row).arg(r.reason)
                                : QStringLiteral("%1\t整个表\t%2").arg(r.table, r.reason));
    return lines;
}

Result importOffice(const QString& from, const QString& dbDir, const Options& options)
{
    Result result;
    const QDir source(from);
    if (!source.exists())
        throw DatabaseError(QStringLiteral("找不到目录 %1").arg(QDir::toNativeSeparators(from)));
    // The folder is listed once; each table file is then looked up case-insensitively in this
    // list.
    const QStringList entries = source.entryList(QDir::Files);

    QString staging;
    if (!options.checkOnly) {
        // An earlier import stopped while renaming is finished first (the
        // target then holds that office and is refused as not empty).
        finishInterruptedImport(dbDir);
        checkTarget(dbDir);
        staging = importStagingDir(dbDir);
        if (!QDir().mkpath(staging))
            throw DatabaseError(QStringLiteral("无法建立目录 %1").arg(staging));
        // The staged copy starts as a copy of every installed file. A failed copy removes the
        // staging folder before throwing.
        for (const QString& f : tableFiles())
            if (!QFile::copy(QDir(dbDir).filePath(f), QDir(staging).filePath(f))) {
                QDir(staging).removeRecursively();
                throw DatabaseError(QStringLiteral("无法复制 %1").arg(QDir(dbDir).filePath(f)));
            }
    }
    // Records the reason, removes any staging folder and returns the result, with written still
    // false.
    const auto giveUp = [&](const QString& why) {
        result.failure = why;
        if (!staging.isEmpty())
            QDir(staging).removeRecursively();
        return result;
    };

    QList<TablePlan> plans;
    GbkDecoder gbk;
    // writing stays true only while every table so far is accepted. Once it is false, later tables
    // are still read for the report but are not written.
    bool writing = !options.checkOnly;
    try {
        for (const Table& t : tables()) {
            TableReport rep;
            rep.table = t.name;
            TablePlan plan;
            const QString path = findFile(source, t.fileName(), entries);
            rep.file = path.isEmpty() ? t.fileName() : QFileInfo(path).fileName();
            const auto refuseTable = [&](const QString& why) { rep.refusals.append({t.name, 0, why}); };
            std::unique_ptr<paradox::Table> px;
            try {
                // A missing file is opened under its expected name, so the FileError gives the
                // table's refusal reason.
                px = std::make_unique<paradox::Table>(path.isEmpty() ? source.filePath(t.fileName()) : path);
            } catch (const paradox::FileError& e) {
                refuseTable(e.text());
            }
            if (px) {
                rep.rowsFound = px->rowCount();
                // Each field must match a column, have a known type and appear only once. A bad
                // field refuses the table, but checking goes on so every reason is reported.
                for (int i = 0; i < px->fields().size(); ++i) {
                    const auto& f = px->fields()[i];
                    const Column* c = t.column(f.name);
                    if (!c)
                        refuseTable(QStringLiteral("文件 %1 有表 %2 没有的字段 %3").arg(rep.file, t.name, f.name));
                    else if (!fits(f.type))
                        refuseTable(QStringLiteral("字段 %1 的类型（0x%2）无法导入").arg(f.name).arg(f.type, 2, 16, QLatin1Char('0')));
                    else if (plan.columns.contains(c))
                        refuseTable(QStringLiteral("字段 %1 出现了两次").arg(f.name));
                    else {
                        plan.fields << i;
                        plan.columns << c;
                        if (c->type == ColumnType::Integer || c->type == ColumnType::AutoNumber
                            || c->type == ColumnType::Number || c->type == ColumnType::Money)
                            plan.sums.append({c});
                    }
                }
                for (const auto& c : t.columns)
                    if (!plan.columns.contains(&c))
                        rep.notes << QStringLiteral("文件 %1 没有字段 %2，导入后为空").arg(rep.file, c.name);
            }
            // A refused table is still appended to both result.tables and plans, so their indices
            // keep matching tables() in the verification below.
            if (rep.tableRefused()) {
                rep.rowsImported = 0;
                result.tables << rep;
                plans << plan;
                writing = false;
                continue;
            }

            // Keys that must not repeat: unique indexes and auto-numbers.
            QList<QList<int>> keys; // positions in plan.columns
            QList<QString> keyNames;
            for (const auto& ix : t.indexes)
                if (ix.unique) {
                    QList<int> k;
                    for (const auto& name : ix.columns)
                        k << int(plan.columns.indexOf(t.column(name)));
                    keys << k;
                    keyNames << ix.columns.join(QLatin1Char('+'));
                }
            for (int i = 0; i < plan.columns.size(); ++i)
                if (plan.columns[i]->type == ColumnType::AutoNumber) {
                    keys << QList<int>{i};
                    keyNames << plan.columns[i]->name;
                }
            // For each key, maps the joined value to the 1-based row that first held it.
            QList<QHash<QString, int>> seen(keys.size());

            const bool isAdm = t.name == QLatin1String("adm");
            const int pwd = isAdm ? int(plan.columns.indexOf(t.column(QStringLiteral("Pwd")))) : -1;
            const int cls = isAdm ? int(plan.columns.indexOf(t.column(QStringLiteral("Class")))) : -1;
            const int id = isAdm ? int(plan.columns.indexOf(t.column(QStringLiteral("ID")))) : -1;
            bool officeHasAdministrator = false;
            QSet<QString> officeAccounts;

            std::unique_ptr<TableWriter> writer;
            // The installed accounts are read before the staged adm is cleared, so installation
            // accounts can be kept below.
            Rows installedAccounts;
            if (writing) {
                if (isAdm) {
                    Database installed(dbDir);
                    installedAccounts = installed.select(QStringLiteral("select ID, Pwd, Name, Class, Memo from adm"));
                }
                writer = std::make_unique<TableWriter>(QDir(staging).filePath(t.fileName()), t, plan.columns);
                if (isAdm)
                    writer->exec(QStringLiteral("DELETE FROM adm"));
            }

            QElapsedTimer clock;
            clock.start();
            QList<QVariant> values(plan.columns.size());
            // The rate is rows per second. The elapsed time is floored at 1 ms so the first report
            // cannot divide by zero.
            const auto report = [&](int done) {
                if (options.progress)
                    options.progress(t.name, done, rep.rowsFound,
                                     done / std::max(0.001, clock.elapsed() / 1000.0));
            };
            for (int row = 0; row < rep.rowsFound; ++row) {
                if (row % 50000 == 0 && row > 0)
                    report(row);
                try {
                    // A read error refuses the whole table and stops reading it.
                    px->readRow(row);
                } catch (const paradox::FileError& e) {
                    refuseTable(e.text());
                    break;
                }
                QString why;
                // Conversion stops at the first refused column, and why keeps that column's
                // reason.
                for (int i = 0; i < plan.columns.size() && why.isEmpty(); ++i) {
                    try {
                        convert(t, *plan.columns[i], px->value(plan.fields[i]), gbk, values[i], why);
                    } catch (const paradox::FileError& e) {
                        why = QStringLiteral("%1：%2").arg(label(t, *plan.columns[i]), e.text());
                    }
                }
                for (int k = 0; k < keys.size() && why.isEmpty(); ++k) {
                    QStringList parts;
                    bool missing = false;
                    for (int i : keys[k]) {
                        if (i < 0 || values[i].isNull())
                            missing = true;
                        else
                            parts << values[i].toString();
                    }
                    if (missing) {
                        why = QStringLiteral("%1 为空").arg(QStringLiteral("字段 %1.%2").arg(t.name, keyNames[k]));
                        break;
                    }
                    // Parts are joined with character 0x1f, so keys such as 1+23 and 12+3 stay
                    // different.
                    const QString key = parts.join(QChar(0x1f));
                    const auto it = seen[k].constFind(key);
                    if (it != seen[k].constEnd())
                        why = QStringLiteral("字段 %1.%2 的值 %3 与第 %4 行重复")
                                  .arg(t.name, keyNames[k], parts.join(QLatin1Char('+')))
                                  .arg(it.value());
                    else
                        seen[k].insert(key, row + 1);
                }
                if (!why.isEmpty()) {
                    rep.refusals.append({t.name, row + 1, why});
                    // Without skipRefused, dropping the writer means no further row of any table
                    // is written. The staging folder is removed later by giveUp.
                    if (!options.skipRefused && writer) {
                        // The import will be refused; reading goes on for the report.
                        writer.reset();
                        writing = false;
                    }
                    continue;
                }
                if (isAdm) {
                    // A row with Class 0 counts as an administrator account of the office.
                    if (cls >= 0 && !values[cls].isNull() && values[cls].toLongLong() == 0)
                        officeHasAdministrator = true;
                    if (id >= 0)
                        officeAccounts.insert(values[id].toString());
                    // Old passwords were kept as typed; they come in as hashes.
                    if (writer && pwd >= 0 && !values[pwd].isNull() && !passwords::isHash(values[pwd].toString()))
                        values[pwd] = passwords::hash(values[pwd].toString());
                }
                // Sums cover only accepted rows, the same rows that are written.
                for (auto& s : plan.sums)
                    s.add(values[plan.columns.indexOf(s.column)]);
                ++rep.rowsImported;
                if (writer)
                    writer->write(values);
            }
            // A table refused during reading loses its writer before finish, so it is never
            // committed.
            if (rep.tableRefused()) {
                writer.reset();
                writing = false;
            }
            report(rep.rowsFound);
            // Each installed account whose ID the office lacks is noted and written. Its columns
            // are matched by name, with NULL for a planned column the installed table does not
            // have.
            if (isAdm && !officeHasAdministrator && !rep.tableRefused()) {
                // An office without an administrator account keeps the one
                // made at installation, so that somebody can manage accounts.
                for (int i = 0; i < installedAccounts.count(); ++i) {
                    if (officeAccounts.contains(installedAccounts.text(i, 0)))
                        continue;
                    rep.notes << QStringLiteral("旧系统没有管理员账户，保留安装时的管理员账户 %1").arg(installedAccounts.text(i, 0));
                    if (writer) {
                        QList<QVariant> kept;
                        for (const Column* c : plan.columns) {
                            const int col = installedAccounts.columnIndex(c->name);
                            kept << (col < 0 ? QVariant() : installedAccounts.value(i, col));
                        }
                        writer->write(kept);
                    }
                }
            }
            // Only a table that was accepted and still has its writer is committed.
            if (writer)
                writer->finish();
            result.tables << rep;
            plans << plan;
        }
    } catch (...) {
        if (!staging.isEmpty())
            QDir(staging).removeRecursively();
        throw;
    }

    // checkOnly returns the report without verifying anything.
    if (options.checkOnly)
        return result;
    if (result.anyTableRefused())
        return giveUp(QStringLiteral("有表无法导入，没有写入任何数据"));
    // With skipRefused, refused rows are left out and the remaining rows go on to be verified and
    // switched in.
    if (result.refusedRows() > 0 && !options.skipRefused)
        return giveUp(QStringLiteral("有 %1 行无法导入，没有写入任何数据（列出它们用 --report，跳过它们用 --skip-refused）")
                          .arg(result.refusedRows()));

    // Compare what was written with what was read, table by table.
    try {
        Database staged(staging);
        for (int i = 0; i < plans.size(); ++i) {
            // tables()[i], plans[i] and result.tables[i] describe the same table, because each
            // pass of the read loop appended exactly one plan and one report.
            const Table& t = tables()[i];
            const TableReport& rep = result.tables[i];
            QStringList exprs{QStringLiteral("count(*)")};
            for (const auto& s : plans[i].sums)
                exprs << QStringLiteral("sum(%1)").arg(s.column->name);
            const Rows got = staged.select(QStringLiteral("select %1 from %2").arg(exprs.join(", "), t.name));
            qint64 expectedRows = rep.rowsImported;
            if (t.name == QLatin1String("adm"))
                expectedRows += rep.notes.filter(QStringLiteral("保留安装时")).size();
            QStringList line{QStringLiteral("%1: %2 rows").arg(t.name).arg(got.integer(0, 0))};
            QString mismatch;
            if (got.integer(0, 0) != expectedRows)
                mismatch = QStringLiteral("表 %1 读出 %2 行，写入后有 %3 行").arg(t.name).arg(expectedRows).arg(got.integer(0, 0));
            for (int k = 0; k < plans[i].sums.size() && mismatch.isEmpty(); ++k) {
                const ColumnSum& s = plans[i].sums[k];
                if (t.name == QLatin1String("adm"))
                    continue; // kept installation accounts are not in the sums
                if (s.column->type == ColumnType::Integer || s.column->type == ColumnType::AutoNumber) {
                    // sum over only NULLs is NULL, which is read as 0, the same as an empty read
                    // sum.
                    const qint64 v = got.isNull(0, k + 1) ? 0 : got.integer(0, k + 1);
                    line << QStringLiteral("%1 %2").arg(s.column->name).arg(v);
                    if (v != s.whole)
                        mismatch = QStringLiteral("表 %1 字段 %2 之和读出为 %3，写入后为 %4")
                                       .arg(t.name, s.column->name)
                                       .arg(s.whole)
                                       .arg(v);
                } else {
                    const double v = got.isNull(0, k + 1) ? 0 : got.number(0, k + 1);
                    line << QStringLiteral("%1 %2").arg(s.column->name).arg(v, 0, 'f', 2);
                    // The tolerance is 1e-9 of the summed magnitude plus 1e-6: a column whose
                    // absolute values total 1e6 may differ by 0.001001.
                    if (std::fabs(v - s.real) > 1e-9 * s.magnitude + 1e-6)
                        mismatch = QStringLiteral("表 %1 字段 %2 之和读出为 %3，写入后为 %4")
                                       .arg(t.name, s.column->name)
                                       .arg(s.real, 0, 'f', 6)
                                       .arg(v, 0, 'f', 6);
                }
            }
            if (!mismatch.isEmpty())
                return giveUp(QStringLiteral("核对不符：%1，没有写入任何数据").arg(mismatch));
            result.verified << line.join(QStringLiteral(", "));
        }
    } catch (const DatabaseError& e) {
        return giveUp(QStringLiteral("核对失败：%1，没有写入任何数据").arg(e.text()));
    }

    // The journal takes the imported tables over as they now stand.
    try {
        Database staged(staging);
        if (staged.hasJournal()) {
            // The journal records go in one transaction on Journal, committed only after every
            // table is recorded. A DatabaseError gives up before anything is switched in.
            Transaction tx(staged, {QStringLiteral("Journal")});
            QElapsedTimer clock;
            clock.start();
            journal::recordTables(staged, QStringLiteral("导入"), QString(), true,
                                  [&](const QString& table, qint64 done, qint64 total) {
                                      if (options.progress)
                                          options.progress(QStringLiteral("核查日志 ") + table, int(done), int(total),
                                                           done / std::max(0.001, clock.elapsed() / 1000.0));
                                      return true;
                                  });
            tx.commit();
        }
    } catch (const DatabaseError& e) {
        return giveUp(QStringLiteral("核查日志写入失败：%1，没有写入任何数据").arg(e.text()));
    }

    // Each staged file is flushed to disk before any rename.
    for (const QString& f : tableFiles())
        syncFile(QDir(staging).filePath(f));
    try {
        // On failure, switchIn has already moved every file back, and giveUp then removes the
        // staging folder.
        switchIn(staging, dbDir);
    } catch (const DatabaseError& e) {
        return giveUp(e.text());
    }
    QDir(staging).removeRecursively();
    // written becomes true only here, after the switch.
    result.written = true;
    return result;
}

} // namespace ombx::importer
