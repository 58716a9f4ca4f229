/*
 * Copies every table of a SQLite office folder into an empty PostgreSQL database and commits only
 * when the copy reads back the same. toPostgres first checks the source through short-lived
 * SourceFile connections: its schema version, that every table exists, and that no index
 * PostgreSQL treats as unique holds a value twice. It then creates the schema inside one
 * Transaction and streams each table through copyTable, which batches rows into large prepared
 * INSERTs and sums the number and money columns with ExactDecimal as the texts go out. After every
 * identity sequence is moved past the copied rows, check compares row counts and sums read back
 * from PostgreSQL before the commit.
 */
#include "migrate.h"

#include "database.h"
#include "datetime_collation.h"
#include "databasesettings.h"
#include "errors.h"
#include "postgresunique.h"
#include "schema.h"
#include "upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <map>
#include <vector>

namespace ombx::migrate {

namespace {

// About this many values go in one INSERT (rows of the table times its
// columns); PostgreSQL parses one long statement far faster than many short.
constexpr int kValuesPerInsert = 20000;
// A table with more rows than this tells its progress every tenth.
constexpr qint64 kLargeTable = 100000;

// One read-only connection to a table file of the source folder.
class SourceFile {
public:
    // Each instance takes a connection name from a fresh UUID, because Qt keys connections by name
    // and adding a second one under the same name replaces the first.
    SourceFile(const QString& dir, const QString& file)
        : m_name(QStringLiteral("ombx_migrate_") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        const QString path = QDir(dir).filePath(file);
        // Checked before opening so that a folder lacking a table file is reported as no office
        // folder, naming the file.
        if (!QFileInfo(path).isFile())
            throw DatabaseError(QStringLiteral("%1 不是办公室的数据库目录：没有 %2。").arg(QDir::toNativeSeparators(dir), file));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Read-only, so the folder is never written. The busy timeout waits up to 5000 ms for
        // locks that another process holds on the file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw DatabaseError(QStringLiteral("无法打开 %1：%2").arg(QDir::toNativeSeparators(path), db.lastError().text()));
        // Registered before any query, since SQLite refuses any statement that uses a collation it
        // does not know.
        registerDateTimeCollation(db);
    }
    // Queries made through query() should be gone before this runs. In toPostgres and copyTable
    // they are locals whose scope ends before the SourceFile's does.
    ~SourceFile()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would close and remove the same named connection a second time.
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    QSqlQuery query(const QString& sql) const
    {
        // Forward-only: each result is read once, in order, so the driver need not keep rows
        // already passed.
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw DatabaseError(QStringLiteral("读取源数据库失败：%1\n%2").arg(q.lastError().text(), sql));
        return q;
    }
    bool hasTable(const QString& table) const
    {
        // NOCASE matches the table name however its case is written, as SQLite itself does.
        QSqlQuery q = query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '%1' COLLATE NOCASE").arg(table));
        return q.next();
    }

private:
    QString m_name;
};

bool isNumeric(ColumnType t) { return t == ColumnType::Number || t == ColumnType::Money; }

// The first auto-number column, or null. This decides whether the rowid is copied as a column of
// its own and which column's sequence moveSequence moves.
const Column* autoNumberOf(const Table& t)
{
    for (const auto& c : t.columns)
        if (c.type == ColumnType::AutoNumber)
            return &c;
    return nullptr;
}

// The select list reading a column as the text PostgreSQL is given: a whole
// number stored as a real (5.0) as a whole number, an empty text in a
// column that is no text column as null, bytes as hexadecimal digits.
QString sourceExpression(const Column& c)
{
    switch (c.type) {
    // Bytes (the journal's digests) as hexadecimal text: PostgreSQL's text
    // takes no bytes that are no characters.
    case ColumnType::Text: return QStringLiteral("CASE WHEN typeof(%1) = 'blob' THEN hex(%1) ELSE CAST(%1 AS TEXT) END").arg(c.name);
    // A real with no fraction becomes whole-number text: 5.0 gives "5", while 5.5 falls to the
    // ELSE branch as "5.5". An empty text becomes null.
    case ColumnType::Integer:
    case ColumnType::AutoNumber:
        return QStringLiteral("CASE WHEN typeof(%1) = 'real' AND %1 = CAST(%1 AS INTEGER) THEN CAST(CAST(%1 AS INTEGER) AS TEXT) "
                              "ELSE CAST(NULLIF(%1, '') AS TEXT) END")
            .arg(c.name);
    // Number, money and the other types: an empty text becomes null, and any other value is sent
    // as its text.
    default: return QStringLiteral("CAST(NULLIF(%1, '') AS TEXT)").arg(c.name);
    }
}

// Values that PostgreSQL's unique indexes would refuse, listed.
QStringList duplicates(const SourceFile& src, const Table& t)
{
    QStringList found;
    for (const auto& i : t.indexes) {
        // Only indexes that are unique on PostgreSQL can make the copy fail.
        if (!postgresUnique(t, i))
            continue;
        QStringList notNull;
        // Rows with a null in any key column are left out, since PostgreSQL's unique indexes do
        // not count nulls as equal.
        for (const auto& c : i.columns)
            notNull << c + QStringLiteral(" IS NOT NULL");
        // LIMIT 21 fetches one group more than is listed. A 21st group adds a single "……" line
        // instead of its values.
        QSqlQuery q = src.query(QStringLiteral("SELECT %1, count(*) FROM %2 WHERE %3 GROUP BY %1 HAVING count(*) > 1 ORDER BY %1 LIMIT 21")
                                    .arg(i.columns.join(QStringLiteral(", ")), t.name, notNull.join(QStringLiteral(" AND "))));
        int n = 0;
        while (q.next()) {
            if (++n > 20) {
                found << QStringLiteral("%1.%2：……").arg(t.name, i.columns.join(QStringLiteral("+")));
                break;
            }
            QStringList key;
            for (int c = 0; c < i.columns.size(); ++c)
                key << q.value(c).toString();
            found << QStringLiteral("%1.%2 = %3（%4 行）")
                         .arg(t.name, i.columns.join(QStringLiteral("+")), key.join(QStringLiteral(", ")))
                         .arg(q.value(i.columns.size()).toLongLong());
        }
    }
    return found;
}

// What copyTable sent for one table: the row count, plus exact sums keyed by column name, built
// from the same texts that were bound.
struct Copied {
    qint64 rows = 0;
    std::map<QString, ExactDecimal> sums; // by number or money column
};

// Builds one INSERT with `rows` tuples of placeholders, for example "(?,?,?),(?,?,?)" for three
// columns and two rows. Values bind by position, row × columns + column. OVERRIDING SYSTEM VALUE
// lets the source's auto-numbers go into identity columns.
QSqlQuery prepareInsert(QSqlDatabase& pg, const Table& t, const QStringList& columns, bool overriding, int rows)
{
    const QString one = QStringLiteral("(") + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QStringLiteral(")");
    QString sql = QStringLiteral("INSERT INTO %1 (%2) %3VALUES ").arg(t.name, columns.join(QStringLiteral(", ")),
                                                                      overriding ? QStringLiteral("OVERRIDING SYSTEM VALUE ") : QString());
    sql.reserve(sql.size() + rows * (one.size() + 1));
    for (int r = 0; r < rows; ++r) {
        if (r)
            sql += QLatin1Char(',');
        sql += one;
    }
    QSqlQuery q(pg);
    if (!q.prepare(sql))
        throw DatabaseError(QStringLiteral("%1：%2").arg(t.name, q.lastError().text()));
    return q;
}

Copied copyTable(const SourceFile& src, QSqlDatabase& pg, const Table& t, const Say& say)
{
    Copied out;
    // Counted first only to report the row count and to turn rows read into tenths of progress.
    QSqlQuery counted = src.query(QStringLiteral("SELECT count(*) FROM %1").arg(t.name));
    counted.next();
    const qint64 rows = counted.value(0).toLongLong();
    if (say)
        say(QStringLiteral("copying %1: %2 rows").arg(t.name).arg(rows));

    // The table's columns, and the rowid where no auto-number carries it.
    const Column* autoNumber = autoNumberOf(t);
    QStringList names, select;
    for (const auto& c : t.columns) {
        names << c.name;
        select << sourceExpression(c);
    }
    // A table with no auto-number carries its rowid as an extra last column, which PostgreSQL
    // receives as a column named rowid.
    if (!autoNumber) {
        names << QStringLiteral("rowid");
        select << QStringLiteral("CAST(rowid AS TEXT)");
    }
    QSqlQuery read = src.query(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(select.join(QStringLiteral(", ")), t.name));

    // For example, 8 columns give 2500 rows per statement. More than 20000 columns still give one
    // row.
    const int perInsert = std::max(1, kValuesPerInsert / int(names.size()));
    QSqlQuery full = prepareInsert(pg, t, names, true, perInsert);
    std::vector<QVariant> batch;
    batch.reserve(size_t(perInsert) * names.size());
    // The null is typed as text, so the driver binds a typed null rather than an untyped one.
    const QVariant null{QMetaType::fromType<QString>()};
    int shownTenth = 0;

    // Full batches reuse the statement prepared once. Only a shorter last batch prepares a
    // statement with exactly n tuples, since the placeholder count must equal the bound values.
    auto flush = [&](int n) {
        if (n == 0)
            return;
        QSqlQuery partial;
        QSqlQuery* q = &full;
        if (n != perInsert) {
            partial = prepareInsert(pg, t, names, true, n);
            q = &partial;
        }
        for (size_t i = 0; i < batch.size(); ++i)
            q->bindValue(int(i), batch[i]);
        if (!q->exec())
            throw DatabaseError(QStringLiteral("复制 %1 失败：%2").arg(t.name, q->lastError().databaseText()));
        batch.clear();
    };

    int inBatch = 0;
    while (read.next()) {
        for (int c = 0; c < names.size(); ++c) {
            const QVariant v = read.value(c);
            if (v.isNull()) {
                batch.push_back(null);
                continue;
            }
            const QString text = v.toString();
            // `c < t.columns.size()` keeps the extra rowid column out of the sums. A text
            // ExactDecimal cannot read stops the copy and names its 1-based row.
            if (c < t.columns.size() && isNumeric(t.columns[c].type) && !out.sums[t.columns[c].name].add(text))
                throw DatabaseError(QStringLiteral("%1 的 %2 列有不是数的值“%3”（第 %4 行），PostgreSQL 不收。请先在办公室里改正。")
                                        .arg(t.name, t.columns[c].name, shownValue(text))
                                        .arg(out.rows + 1));
            batch.push_back(text);
        }
        ++out.rows;
        if (++inBatch == perInsert) {
            flush(inBatch);
            inBatch = 0;
        }
        // Example: with 250000 rows, reaching row 25000 makes tenth 1 and prints "10%". Reaching
        // 100% prints nothing here.
        if (say && rows > kLargeTable) {
            const int tenth = int(out.rows * 10 / rows);
            if (tenth > shownTenth && tenth < 10) {
                shownTenth = tenth;
                say(QStringLiteral("  %1 %2%").arg(t.name).arg(tenth * 10));
            }
        }
    }
    // A read that ends early makes next() return false, exactly like the end of the rows, so the
    // error is checked here.
    if (read.lastError().isValid())
        throw DatabaseError(QStringLiteral("读取 %1 失败：%2").arg(t.name, read.lastError().text()));
    // Sends the last, shorter batch. flush(0) does nothing.
    flush(inBatch);
    return out;
}

QSqlQuery pgQuery(QSqlDatabase& pg, const QString& sql)
{
    QSqlQuery q(pg);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw DatabaseError(QStringLiteral("%1\n%2").arg(q.lastError().databaseText(), sql));
    return q;
}

// Moves the identity sequence of `column` past the rows copied in.
void moveSequence(QSqlDatabase& pg, const Table& t, const QString& column)
{
    // Both names are lower-cased because pg_get_serial_sequence keeps the column name's case,
    // while PostgreSQL stores unquoted names in lower case. An empty table gives no row, so setval
    // is not called.
    pgQuery(pg, QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', '%2'), m) FROM (SELECT max(%2) AS m FROM %1) x WHERE m IS NOT NULL")
                    .arg(t.name.toLower(), column.toLower()));
}

// The row count and the sums of the number and money columns on PostgreSQL
// against those of the source; the differences, described.
QStringList check(QSqlDatabase& pg, const Table& t, const Copied& copied)
{
    QStringList select{QStringLiteral("count(*)")};
    QStringList columns;
    for (const auto& c : t.columns)
        if (isNumeric(c.type)) {
            // Sums are read back as text so they reach ExactDecimal with no floating-point
            // rounding.
            select << QStringLiteral("sum(%1)::text").arg(c.name);
            columns << c.name;
        }
    QSqlQuery q = pgQuery(pg, QStringLiteral("SELECT %1 FROM %2").arg(select.join(QStringLiteral(", ")), t.name));
    q.next();
    QStringList wrong;
    if (q.value(0).toLongLong() != copied.rows)
        wrong << QStringLiteral("%1：源有 %2 行，PostgreSQL 有 %3 行").arg(t.name).arg(copied.rows).arg(q.value(0).toLongLong());
    for (int i = 0; i < columns.size(); ++i) {
        ExactDecimal there;
        // sum() over no rows or only nulls is null, which leaves `there` at 0.
        if (!q.value(i + 1).isNull())
            there.add(q.value(i + 1).toString());
        const auto it = copied.sums.find(columns[i]);
        // Both sides are compared after normalising through text(), so "60.50" and "60.5" match. A
        // column that never had a value counts as "0".
        const QString here = it == copied.sums.end() ? ExactDecimal().text() : it->second.text();
        if (there.text() != here)
            wrong << QStringLiteral("%1.%2 的合计：源 %3，PostgreSQL %4").arg(t.name, columns[i], here, there.text());
    }
    return wrong;
}

} // namespace

// Example: "1.25e1" gives units 125 and scale 2, and the exponent lowers the scale to 1, which is
// 12.5. "3e2" gives scale -2, which becomes units 300 at scale 0. Every rejection returns before
// the running sum is touched.
bool ExactDecimal::add(const QString& input)
{
    const QString s = input.trimmed();
    int i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        negative = s[i++] == QLatin1Char('-');
    __int128 units = 0;
    int scale = 0, digits = 0;
    bool point = false, sawDigit = false;
    for (; i < s.size(); ++i) {
        const QChar ch = s[i];
        // The ASCII check rejects digits of other scripts that isDigit accepts.
        if (ch.isDigit() && ch.unicode() < 128) {
            sawDigit = true;
            units = units * 10 + (ch.unicode() - '0');
            if (point)
                ++scale;
            // Leading zeros do not count, so 36 significant digits is the limit.
            if (units != 0 && ++digits > 36)
                return false;
        } else if (ch == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!sawDigit)
        return false;
    if (i < s.size()) {
        if (s[i] != QLatin1Char('e') && s[i] != QLatin1Char('E'))
            return false;
        bool ok = false;
        const int exponent = s.mid(i + 1).toInt(&ok);
        if (!ok || exponent > 36 || exponent < -36)
            return false;
        scale -= exponent;
    }
    for (; scale < 0; ++scale)
        units *= 10;
    if (scale > 36)
        return false;
    if (negative)
        units = -units;
    // The smaller scale of the two is raised, so adding 12.5 (scale 1) to 3 gives 30 + 125 = 155
    // at scale 1.
    while (m_scale < scale) {
        m_units *= 10;
        ++m_scale;
    }
    while (scale < m_scale) {
        units *= 10;
        ++scale;
    }
    m_units += units;
    return true;
}

QString ExactDecimal::text() const
{
    __int128 u = m_units;
    int scale = m_scale;
    // Trailing zeros are dropped first: 6050 at scale 2 becomes 605 at scale 1, shown as "60.5".
    while (scale > 0 && u % 10 == 0) {
        u /= 10;
        --scale;
    }
    const bool negative = u < 0;
    unsigned __int128 a = negative ? (unsigned __int128)(-u) : (unsigned __int128)u;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(a % 10)));
        a /= 10;
    } while (a);
    // Zeros are padded so a point can go in front: 5 at scale 2 becomes "005", shown as "0.05".
    while (int(digits.size()) <= scale)
        digits.insert(digits.begin(), '0');
    if (scale)
        digits.insert(digits.end() - scale, '.');
    return QString::fromLatin1((negative ? "-" : "") + digits);
}

void toPostgres(const QString& sourceDir, const DatabaseSettings& target, const Say& say)
{
    // The source first: an office at this program's schema version, with
    // nothing PostgreSQL would refuse.
    int version = 0;
    {
        // The schema version is the user_version of the adm table's file. The block closes that
        // connection at once.
        const SourceFile adm(sourceDir, findTable(QStringLiteral("adm"))->fileName());
        QSqlQuery q = adm.query(QStringLiteral("PRAGMA user_version"));
        q.next();
        version = q.value(0).toInt();
    }
    const QString shownDir = QDir::toNativeSeparators(sourceDir);
    if (version < upgrade::currentVersion())
        throw DatabaseError(QStringLiteral("%1 的数据库是第 %2 版，本程序是第 %3 版。请先用 ombx-initdb --upgrade %1 升级（升级前先备份），再迁移。")
                                .arg(shownDir)
                                .arg(version)
                                .arg(upgrade::currentVersion()));
    if (version > upgrade::currentVersion())
        throw DatabaseError(QStringLiteral("%1 的数据库是第 %2 版，比本程序（第 %3 版）新。请用新版的 ombx-migrate 迁移。")
                                .arg(shownDir)
                                .arg(version)
                                .arg(upgrade::currentVersion()));
    // Every table is checked before anything is written to PostgreSQL, so a single error lists all
    // duplicates at once.
    QStringList twice;
    for (const auto& t : allTables()) {
        const SourceFile src(sourceDir, t.fileName());
        if (!src.hasTable(t.name))
            throw DatabaseError(QStringLiteral("%1 不是完整的办公室数据库：%2 里没有表 %3。").arg(shownDir, t.fileName(), t.name));
        twice << duplicates(src, t);
    }
    if (!twice.isEmpty())
        throw DatabaseError(QStringLiteral("%1 里有重复的值，PostgreSQL 只收一次（每个发票号、用户号、操作员账号只能有一行）：\n%2\n"
                                           "请在办公室里改正这些重复（例如给重复的发票改用新的发票号，或删去多余的行），再迁移。")
                                .arg(shownDir, twice.join(QLatin1Char('\n'))));

    Database db(target, QString(), Database::Open::Empty);
    // Checked before the transaction begins, so a target holding tables is never written to.
    const QStringList names = tablesPresent(db);
    if (!names.isEmpty()) {
        throw DatabaseError(QStringLiteral("%1 已经有表（%2），不会覆盖。请迁移到一个空的数据库。").arg(target.description(), names.join(QStringLiteral("、"))));
    }

    // Everything in one transaction: tables, rows and sequences, so a
    // failure (or a kill) anywhere leaves the database empty.
    QSqlDatabase pg = db.connection();
    Transaction tx(db, {});
    for (const auto& s : postgresStatements())
        db.exec(s);
    db.exec(QStringLiteral("PRAGMA main.user_version = %1").arg(version));
    std::vector<std::pair<const Table*, Copied>> copied;
    for (const auto& t : allTables()) {
        const SourceFile src(sourceDir, t.fileName());
        // Each table's counts and sums are kept, so all checks run after every table is in, still
        // inside the transaction.
        copied.emplace_back(findTable(t.name), copyTable(src, pg, t, say));
        const Column* autoNumber = autoNumberOf(t);
        // Moved straight after each copy, to that table's largest copied value.
        moveSequence(pg, t, autoNumber ? autoNumber->name : QStringLiteral("rowid"));
    }
    if (say)
        say(QStringLiteral("checking row counts and sums"));
    QStringList wrong;
    // The read-back sees the uncommitted rows because it runs on the same connection as the
    // transaction.
    for (const auto& [t, c] : copied)
        wrong << check(pg, *t, c);
    if (!wrong.isEmpty())
        throw DatabaseError(QStringLiteral("复制后的核对不符，没有提交：\n%1").arg(wrong.join(QLatin1Char('\n'))));
    tx.commit();
}

} // namespace ombx::migrate
