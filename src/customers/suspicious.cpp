#include "suspicious.h"

#include "database.h"
#include "dates.h"
#include "errors.h"
#include "sqltext.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>

namespace ombx::suspicious {

namespace {

constexpr qint64 kSixtyDays = 60 * 86400;

// Seconds on the office's clock: the stored wall-clock time as it reads,
// so that a change of daylight saving cannot move a customer across the line.
qint64 clockSeconds(const QDateTime& t)
{
    return t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000;
}

QDateTime lastPurchase(const QString& text)
{
    const QDateTime t = parseDateTime(text);
    if (!t.isValid())
        throw ConversionError(QStringLiteral("“%1”不是有效的日期时间（最后购电时间）").arg(text));
    return t;
}

// Customers between two reports of checkAll's progress.
constexpr qint64 kReportEvery = 1024;
// The page cache of each file for one pass over all customers (SQLite's own
// default size).
constexpr int kOnePassCacheKiB = 2048;

// Reads a stored moment "yyyy-M-d[ h:m[:s]]" (as parseDateTime does, in its
// plain ASCII form) straight from the engine's text into clock seconds,
// without a QDateTime (whose local time asks the time zone on every row).
// nullopt when the text is of another form; the caller then reads it the
// general way.
std::optional<qint64> plainClockSeconds(const char* p, int n)
{
    int i = 0;
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // A number of `min` to `max` digits.
    const auto number = [&](int min, int max, int& value) {
        value = 0;
        int digits = 0;
        while (i < n && digits < max && isDigit(p[i]))
            value = value * 10 + (p[i++] - '0'), ++digits;
        return digits >= min;
    };
    const auto dateSeparator = [&] {
        if (i >= n || (p[i] != '-' && p[i] != '/' && p[i] != '.'))
            return false;
        ++i;
        return true;
    };
    while (i < n && isSpace(p[i]))
        ++i;
    int year, month, day, hour = 0, minute = 0, second = 0;
    if (!number(4, 4, year) || !dateSeparator() || !number(1, 2, month) || !dateSeparator() || !number(1, 2, day))
        return std::nullopt;
    if (i < n && (p[i] == ' ' || p[i] == 'T')) {
        const int mark = i;
        while (i < n && (p[i] == ' ' || p[i] == 'T'))
            ++i;
        if (i < n && isDigit(p[i])) {
            if (!number(1, 2, hour) || i >= n || p[i++] != ':' || !number(1, 2, minute))
                return std::nullopt;
            if (i < n && p[i] == ':' && !(++i, number(1, 2, second)))
                return std::nullopt;
        } else {
            i = mark; // only spaces after the date
        }
    }
    while (i < n && isSpace(p[i]))
        ++i;
    if (i != n || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    return QDate(year, month, day).toJulianDay() * 86400 + hour * 3600 + minute * 60 + second;
}

// The rows of one statement on the database's connection, stepped through
// the engine's own interface: checkAll reads a hundred thousand customers and
// keeps the few it lists, so no value becomes a QVariant or a QString unless
// it is shown.
class Statement {
public:
    Statement(Database& db, const QString& sql)
    {
        // PostgreSQL's rows come through the store, all at once.
        if (db.isPostgres()) {
            m_rows = db.select(sql);
            return;
        }
        const QVariant v = db.connection().driver()->handle();
        m_db = (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0) ? *static_cast<sqlite3* const*>(v.data()) : nullptr;
        if (!m_db)
            throw DatabaseError(QStringLiteral("数据库连接不是 SQLite 连接"));
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool step()
    {
        if (m_rows)
            return ++m_row < m_rows->count();
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return false;
    }
    // As Rows::text reads the value.
    QString text(int col) const
    {
        if (m_rows)
            return m_rows->text(m_row, col);
        switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_NULL: return QString();
        case SQLITE_FLOAT: return QString::number(sqlite3_column_double(m_stmt, col), 'g', 15);
        default:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)),
                                     sqlite3_column_bytes(m_stmt, col));
        }
    }
    // As Rows::number reads the value: null is 0, a text must be a number.
    double number(int col) const
    {
        if (m_rows)
            return m_rows->number(m_row, col);
        switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_NULL: return 0.0;
        case SQLITE_INTEGER: return double(sqlite3_column_int64(m_stmt, col));
        case SQLITE_FLOAT: return sqlite3_column_double(m_stmt, col);
        default: {
            const QString t = text(col);
            bool ok = false;
            const double d = t.trimmed().toDouble(&ok);
            if (!ok)
                throw ConversionError(QStringLiteral("“%1”不是有效的数字").arg(t));
            return d;
        }
        }
    }
    // The latest purchase in clock seconds; nullopt for none (an empty text).
    std::optional<qint64> lastPurchaseSeconds(int col) const
    {
        if (!m_rows && sqlite3_column_type(m_stmt, col) == SQLITE_TEXT) {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
            if (const auto s = plainClockSeconds(p, sqlite3_column_bytes(m_stmt, col)))
                return s;
        }
        const QString t = text(col).trimmed();
        if (t.isEmpty())
            return std::nullopt;
        return clockSeconds(lastPurchase(t));
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::optional<Rows> m_rows;
    int m_row = -1;
};

// The grid line for customer `number` with `reason`; empty texts when the
// customer is not in Usr (a single customer's purchases outlive a close).
Finding findingFor(Database& db, const QString& number, const QString& reason)
{
    const Rows rows = db.select(QStringLiteral("Select Usr_id,Usr_Name,phone,addr from Usr where Usr_id=") + sqlQuote(number));
    return {rows.text(0, 0), rows.text(0, 1), rows.text(0, 2), rows.text(0, 3), reason};
}

// The check of one customer with the single customer's statements. Without
// a purchase it stops there unless `goOnWithoutPurchase` (all customers).
Check check(Database& db, const QString& number, const QDateTime& now, bool goOnWithoutPurchase)
{
    Check c;
    const QString key = sqlQuote(number);
    const QString last = db.select(QStringLiteral("Select Max(Dat_Buy) from UsrBuy Where Usr_id=") + key).text(0, 0).trimmed();
    if (last.isEmpty()) {
        c.bought = false;
        if (!goOnWithoutPurchase)
            return c;
        c.findings << findingFor(db, number, kNeverBought);
    } else if (sixtyDaysOrMore(lastPurchase(last), now)) {
        c.findings << findingFor(db, number, kNoPurchaseFor60Days);
    }
    const double used = db.select(QStringLiteral("Select Max(Used_Eng) from Retu Where Usr_id=") + key).number(0, 0);
    const double bought = db.select(QStringLiteral("Select Sum(Buy_Q) from UsrBuy Where Usr_id=") + key).number(0, 0);
    if (used > bought)
        c.findings << findingFor(db, number, kUsedMoreThanBought);
    return c;
}

} // namespace

bool sixtyDaysOrMore(const QDateTime& last, const QDateTime& now)
{
    return clockSeconds(now) - clockSeconds(last) >= kSixtyDays;
}

Check checkOne(Database& db, const QString& number, const QDateTime& now) { return check(db, number, now, false); }

QList<Finding> checkAllOneByOne(Database& db, const QDateTime& now)
{
    QList<Finding> out;
    const Rows customers = db.select(QStringLiteral("Select Usr_id From Usr Order by Usr_id"));
    for (int r = 0; r < customers.count(); ++r)
        out << check(db, customers.text(r, 0), now, true).findings;
    return out;
}

QString allCustomersStatement()
{
    // One row a customer in the order of the numbers, each with its latest
    // purchase (the last entry of its part of the purchase index on
    // (Usr_id, Dat_Buy, Buy_q)), its total bought (the entries of that part)
    // and its most used energy (the read-backs' customer index): the rows
    // come while the engine goes, so the work can tell how far it is.
    return QStringLiteral(
        "Select U.Usr_id,U.Usr_Name,U.Phone,U.Addr,"
        "(Select Max(Dat_Buy) From UsrBuy L Where L.Usr_id=U.Usr_id),"
        "(Select Sum(Buy_Q) From UsrBuy B Where B.Usr_id=U.Usr_id),"
        "(Select Max(Used_Eng) From Retu R Where R.Usr_id=U.Usr_id)"
        " From Usr U Order by U.Usr_id");
}

std::optional<QList<Finding>> checkAll(Database& db, const QDateTime& now, const Progress& progress)
{
    const qint64 total = db.select(QStringLiteral("Select count(*) From Usr")).integer(0, 0);
    if (progress && !progress(0, total))
        return std::nullopt;
    if (!db.isPostgres())
        for (const char* table : {"Usr", "UsrBuy", "Retu"})
            db.attach(QString::fromLatin1(table));
    Statement rows(db, allCustomersStatement());
    const qint64 nowSeconds = clockSeconds(now);
    QList<Finding> out;
    // Room for a line a customer from the start: most offices list many of
    // theirs, and the list is not copied over as it grows.
    out.reserve(total);
    qint64 done = 0;
    while (rows.step()) {
        // The customer's texts are read once, for a first line.
        std::optional<Finding> line;
        const auto add = [&](const QString& reason) {
            if (!line)
                line = Finding{rows.text(0), rows.text(1), rows.text(2), rows.text(3), {}};
            line->reason = reason;
            out.append(*line);
        };
        const std::optional<qint64> last = rows.lastPurchaseSeconds(4);
        if (!last)
            add(kNeverBought);
        else if (nowSeconds - *last >= kSixtyDays)
            add(kNoPurchaseFor60Days);
        if (rows.number(6) > rows.number(5))
            add(kUsedMoreThanBought);
        if (++done % kReportEvery == 0 && progress && !progress(std::min(done, total), total))
            return std::nullopt;
    }
    if (progress && !progress(total, total))
        return std::nullopt;
    return out;
}

std::optional<QList<Finding>> checkAllOnOwnConnection(const DatabaseSettings& settings, const QString& dir,
                                                      const QDateTime& now, const Progress& progress)
{
    Database db(settings, dir);
    if (db.isPostgres())
        return checkAll(db, now, progress);
    for (const char* table : {"Usr", "UsrBuy", "Retu"}) {
        db.attach(QString::fromLatin1(table));
        db.exec(QStringLiteral("PRAGMA %1.cache_size=-%2").arg(QString::fromLatin1(table).toLower()).arg(kOnePassCacheKiB));
    }
    return checkAll(db, now, progress);
}

} // namespace ombx::suspicious
