#include "schema.h"
#include "postgresunique.h"

#include "rowjournal.h"

#include "database.h"
#include "upgrade.h"

#include "databasesettings.h"
#include "datetime_collation.h"
#include "dates.h"
#include "dialect.h"
#include "errors.h"
#include "gbk.h"
#include "passwords.h"
#include "privatefiles.h"
#include "purchasenames.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>

namespace ombx {
namespace {

using T = ColumnType;

Column I(const char* n) { return {QString::fromLatin1(n), T::Integer}; }
Column A(const char* n) { return {QString::fromLatin1(n), T::AutoNumber}; }
Column N(const char* n) { return {QString::fromLatin1(n), T::Number}; }
Column M(const char* n) { return {QString::fromLatin1(n), T::Money}; }
Column S(const char* n, int w = 0) { return {QString::fromLatin1(n), T::Text, w}; }
Column D(const char* n) { return {QString::fromLatin1(n), T::DateTime}; }
Index ix(std::initializer_list<const char*> cols, bool unique = false)
{
    Index i;
    for (auto c : cols)
        i.columns << QString::fromLatin1(c);
    i.unique = unique;
    return i;
}

// Text widths, counted in GBK bytes (a Chinese character takes two): names 80,
// addresses 200, remarks 1024 (a remark of 500 characters with a short prefix
// such as "过户" or "补卡" still fits), receipt numbers 12. SQLite stores a
// text of any length whatever its declared width, so these widths are the
// program's own: widening one needs no change to an office's files.
constexpr int kName = 80;
constexpr int kAddress = 200;
constexpr int kRemark = 1024;

QList<Table> makeTables()
{
    return {
        {"Usr",
         {I("Usr_id"), S("Usr_Name", kName), S("Phone", 30), S("Addr", kAddress), S("Per_iden", 30), S("BT", 20),
          S("MtrNo", 30), I("Mtr_id"), I("Rat_id"), I("Price_id"), I("Vlage_id"), I("Card_T"), I("Buy_T"),
          M("Remain"), I("Alam_1"), I("Alam_2"), D("Dat"), S("Optr", 20), S("Memo", kRemark)},
         {ix({"Usr_id"}, true), ix({"Usr_Name"})}},
        {"UsrBuy",
         {I("Usr_id"), S("Usr_Name", kName), I("Buy_q"), I("Card_T"), I("Buy_T"), N("Price"), M("PMoney"), M("Pay"),
          M("Remain"), S("Invoice", 12), D("Dat_Buy"), S("Optr", 20), S("Memo", kRemark), S("Addr", kAddress),
          I("PrintNo")},
         // The fourth index serves the suspicious-customer query: each customer's
         // latest purchase is one seek, the totals bought one pass over the index.
         // The name index reads the purchases of the names that the search by
         // a part of the name found (see purchasenames.h).
         {ix({"Usr_id", "Buy_T"}), ix({"Dat_Buy"}), ix({"Invoice"}), ix({"Usr_id", "Dat_Buy", "Buy_q"}),
          ix({"Usr_Name"})}},
        {"PriceType",
         {A("Price_id"), S("Price_type", 30), M("Base_P"), M("Addon_p"), M("Plus_p"), M("City_p"), M("Sanxia_p"),
          S("Memo", 50)},
         {}},
        {"MtrType",
         {I("Type_id"), S("Mtr_Type", 40), S("Mtr_spec", 40), I("Max_qant"), I("Alam_1"), I("Alam_2"),
          S("Memo", kRemark)},
         {ix({"Type_id"})}},
        {"MtrRating", {A("Rat_id"), I("Type_id"), N("rating"), I("const"), N("V"), I("X"), S("Memo", kRemark)},
         {ix({"Type_id"})}},
        {"FeeType",
         {A("ID"), I("Price_id"), S("Price_Type", 30), M("NewUser"), M("ChangeMtr"), M("Convey"), M("Move"),
          M("Fresh"), M("DelUsr"), M("Buka"), S("Memo", kRemark)},
         {ix({"Price_id"})}},
        {"Fee",
         {I("Usr_id"), S("Usr_Name", kName), S("Price_Type", 30), S("Fee_name", 20), M("fee"), D("Dat"),
          S("Memo", kRemark)},
         {ix({"Usr_id"}), ix({"Dat"})}},
        {"DelUsr",
         {I("Usr_id"), S("Usr_Name", kName), S("Mtr_Type", 90), S("Mtr_Price", 30), S("Rate", 40), I("Buy_T"),
          I("Card_T"), S("Per_iden", 30), S("Phone", 30), S("Addr", kAddress), D("B_Date"), D("E_Date"), I("Buy_Qant"),
          S("Optr", 20), S("Memo", kRemark)},
         {ix({"Usr_id"}), ix({"E_Date"})}},
        {"MoveUsr",
         {I("Usr_Id"), S("Usr_Name", kName), S("Usr_iden", 30), S("Usr_Addr", kAddress), S("Usr_Phone", 30), D("Move_Date"),
          S("Optr", 20), S("Memo", kRemark)},
         {ix({"Usr_Id"}), ix({"Move_Date"})}},
        {"AddCard",
         {I("Usr_id"), S("Usr_Name", kName), I("B_quant"), I("Add_Quant"), D("Dat"), S("Optr", 20), S("Memo", kRemark)},
         {ix({"Usr_id"}), ix({"Dat"})}},
        {"Retu",
         {I("Usr_id"), S("Usr_name", kName), N("Active_Eng"), N("Used_Eng"), D("Ret_Date"), I("Card_T"), S("Rate", 40),
          I("Alarm1"), I("Alarm2"), I("BurNo"), S("MtrStatus", 40), S("Memo", kRemark)},
         {ix({"Usr_id"}), ix({"Ret_Date"})}},
        {"WasteNum",
         {I("UsrId"), S("UsrName", kName), S("Addr", kAddress), I("ENum"), S("Phone", 30), S("Memo", kRemark), D("Dat")},
         {ix({"UsrId"}), ix({"Dat"})}},
        {"Village", {A("Id"), S("Village", 40), D("Createtime"), S("Opert", 20), S("Memo", kRemark)}, {}},
        {"Bur", {I("Bur_id"), S("Bur_name", 60)}, {}},
        // Pwd holds a password hash (about 100 characters), no longer the
        // password as typed; 128 is the program's own width, so an office's
        // older adm.db needs no upgrade step for it.
        {"adm", {S("ID", 20), S("Pwd", 128), S("Name", 40), I("Class"), S("Memo", kRemark)}, {ix({"ID"}, true)}},
        {"Admrec",
         {S("ID", 20), S("Name", 40), S("Class", 10), D("BeginDat"), D("EndDat"), S("Memo", kRemark)},
         {ix({"BeginDat"}), ix({"ID"})}},
    };
}

// Tables of the program's own bookkeeping, beside the sixteen.
QList<Table> makeOwnTables()
{
    return {
        // Card operations under way: committed before a card is written,
        // turned into the operation's rows once the card is verified.
        // They live in Usr.db, which every card operation but a refund writes
        // anyway: the commit that turns an intent into a sale's rows then
        // spans the sale's two files, not three. Counter: the counter that
        // holds the card ("host/reader"); empty for intents from before the
        // column, which any counter of the office settles.
        {"CardOp",
         {A("Op_id"), S("Kind", 20), I("Usr_id"), S("State", 20), S("Plan"), S("Optr", 20), D("Dat"),
          S("Memo", kRemark), S("Counter")},
         {ix({"Usr_id"})},
         "Usr.db"},
        // The journal of every change to the money and account tables, a hash
        // chain (rowjournal.h). Beside the intents, so that the commit of a
        // sale's rows and its entries spans the sale's two files. Digest, Prev
        // and Hash hold the 32 bytes of a SHA-256 as a blob.
        {"Journal",
         {A("Seq"), S("Event"), S("Optr"), S("Counter"), S("Dat"), S("Op"), S("Tbl"), I("RowKey"), S("KeyText"),
          S("Digest"), S("Prev"), S("Hash")},
         {ix({"Dat"}), ix({"Tbl", "RowKey"})},
         "Usr.db"},
    };
}

QString columnSql(const Column& c)
{
    switch (c.type) {
    case T::Integer: return c.name + " INTEGER";
    case T::AutoNumber: return c.name + " INTEGER PRIMARY KEY AUTOINCREMENT";
    case T::Number: return c.name + " REAL";
    case T::Money: return c.name + " REAL";
    case T::Text: return c.width > 0 ? QStringLiteral("%1 VARCHAR(%2)").arg(c.name).arg(c.width) : c.name + " TEXT";
    case T::DateTime: return c.name + " DATETIME COLLATE DATETIME";
    }
    return c.name;
}

// The same columns on PostgreSQL: integers as bigint (SQLite's integers are
// 64 bits), numbers and money as numeric (exact; a price has up to four
// decimals, a quantity may have decimals), date-times as timestamp(0), texts
// as text (the GBK width is the program's own, checked by convertText).
QString postgresColumnSql(const Column& c)
{
    switch (c.type) {
    case T::Integer: return c.name + " bigint";
    case T::AutoNumber: return c.name + " bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    case T::Number:
    case T::Money: return c.name + " numeric";
    case T::Text: return c.name + " text";
    case T::DateTime: return c.name + " timestamp(0)";
    }
    return c.name;
}

} // namespace

bool postgresUnique(const Table& t, const Index& i)
{
    return i.unique || (t.name == QLatin1String("UsrBuy") && i.columns == QStringList{QStringLiteral("Invoice")});
}

const Column* Table::column(const QString& n) const
{
    for (const auto& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString shownValue(const QString& text)
{
    constexpr int kShown = 20;
    QString v = text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text;
    v.replace(QChar(0), QChar(0x2400)); // ␀: the NUL made visible
    return v;
}

QVariant convertText(const Column& column, const QString& text, const QString& label)
{
    static const QRegularExpression integerRe(QStringLiteral(R"(^[-+]?\d+$)"));
    static const QRegularExpression numberRe(QStringLiteral(R"(^[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?$)"));
    const QString v = text.trimmed();
    if (text.isEmpty() || (column.type != ColumnType::Text && v.isEmpty()))
        return QVariant();
    switch (column.type) {
    case ColumnType::Integer:
    case ColumnType::AutoNumber: {
        bool ok = false;
        const qint64 n = integerRe.match(v).hasMatch() ? v.toLongLong(&ok) : 0;
        if (!ok)
            throw ConversionError(QStringLiteral("“%1”不是有效的整数（%2）").arg(shownValue(text), label));
        return n;
    }
    case ColumnType::Number:
    case ColumnType::Money: {
        bool ok = false;
        const double d = numberRe.match(v).hasMatch() ? v.toDouble(&ok) : 0.0;
        if (!ok || !std::isfinite(d))
            throw ConversionError(QStringLiteral("“%1”不是有效的数字（%2）").arg(shownValue(text), label));
        return d;
    }
    case ColumnType::DateTime: {
        const QDateTime t = parseDateTime(v);
        if (!t.isValid())
            throw ConversionError(QStringLiteral("“%1”不是有效的日期时间（%2）").arg(shownValue(text), label));
        return dateTimeText(t);
    }
    case ColumnType::Text:
        // A NUL would end the text where the database reads it back: refused
        // rather than stored cut short.
        if (text.contains(QChar(0)))
            throw ConversionError(QStringLiteral("“%1”中有空字符（NUL），%2不能含有空字符，请删去后再输入")
                                      .arg(shownValue(text), label));
        if (column.width > 0 && gbkLength(text) > column.width)
            throw ConversionError(QStringLiteral("“%1”太长，%2最多 %3 个字节（一个汉字占两个字节）")
                                      .arg(shownValue(text), label)
                                      .arg(column.width));
        return text;
    }
    return text;
}

QList<ConvertedValue> convertRow(const Table& t, const TextValues& values)
{
    QList<ConvertedValue> out;
    for (const auto& [name, text] : values) {
        const Column* c = t.column(name);
        if (!c)
            throw DatabaseError(QStringLiteral("表 %1 没有字段 %2").arg(t.name, name));
        if (c->type == ColumnType::AutoNumber)
            throw DatabaseError(QStringLiteral("字段 %1.%2 由表自动编号，不能赋值").arg(t.name, c->name));
        out.append({c, convertText(*c, text, QStringLiteral("字段 %1.%2").arg(t.name, c->name))});
    }
    return out;
}

const QList<Table>& tables()
{
    static const QList<Table> all = makeTables();
    return all;
}

const QList<Table>& ownTables()
{
    static const QList<Table> own = makeOwnTables();
    return own;
}

QList<Table> allTables() { return tables() + ownTables(); }

const Table* findTable(const QString& nameOrFile)
{
    QString n = nameOrFile.trimmed();
    if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        n.chop(3);
    for (const auto* list : {&tables(), &ownTables()})
        for (const auto& t : *list)
            if (t.name.compare(n, Qt::CaseInsensitive) == 0)
                return &t;
    return nullptr;
}

QStringList indexStatements(const Table& t, const QString& schema)
{
    QStringList out;
    const QString prefix = schema.isEmpty() ? QString() : schema + QLatin1Char('.');
    int n = 0;
    for (const auto& i : t.indexes)
        out << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2%3_ix%4 ON %3 (%5)")
                   .arg(i.unique ? "UNIQUE " : "", prefix, t.name)
                   .arg(++n)
                   .arg(i.columns.join(", "));
    return out;
}

QStringList createStatements(const Table& t)
{
    QStringList cols;
    for (const auto& c : t.columns)
        cols << columnSql(c);
    QStringList out = QStringList{QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(t.name, cols.join(", "))}
        + indexStatements(t, QString());
    // The purchases' names for the search by a part of the name, beside them.
    if (t.name == QLatin1String("UsrBuy"))
        out += purchasenames::createStatements(QString());
    return out;
}

void createTableFile(const QString& dir, const Table& t)
{
    // A missing file is made first, its owner's only; SQLite takes an empty
    // file as an empty database, and its journals take the file's mode.
    const QString path = QDir(dir).filePath(t.fileName());
    if (!QFileInfo::exists(path) && !createPrivateFile(path))
        throw DatabaseError(QStringLiteral("无法建立文件 %1").arg(QDir::toNativeSeparators(path)));
    const QString conn = QStringLiteral("ombx-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(path);
        const auto fail = [&](const QString& text) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conn);
            throw DatabaseError(text);
        };
        if (!db.open())
            fail(db.lastError().text());
        registerDateTimeCollation(db);
        QSqlQuery q(db);
        for (const auto& s : createStatements(t))
            if (!q.exec(s))
                fail(q.lastError().databaseText());
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

QStringList postgresStatements()
{
    QStringList out;
    for (const auto& t : allTables()) {
        QStringList cols;
        const Column* autoNumber = nullptr;
        for (const auto& c : t.columns) {
            cols << postgresColumnSql(c);
            if (c.type == T::AutoNumber)
                autoNumber = &c;
        }
        // The rowid the statements read, last so that the table's own
        // columns keep their places: the auto-number where the table has
        // one (as in SQLite), else a number of its own.
        cols << (autoNumber ? QStringLiteral("rowid bigint GENERATED ALWAYS AS (%1) STORED UNIQUE").arg(autoNumber->name)
                            : QStringLiteral("rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"));
        out << QStringLiteral("CREATE TABLE %1 (%2)").arg(t.name, cols.join(", "));
        int n = 0;
        for (const auto& i : t.indexes)
            out << QStringLiteral("CREATE %1INDEX %2_ix%3 ON %2 (%4)")
                       .arg(postgresUnique(t, i) ? "UNIQUE " : "", t.name)
                       .arg(++n)
                       .arg(i.columns.join(", "));
    }
    out << QStringLiteral("CREATE TABLE ombx_version (version integer NOT NULL)")
        << QStringLiteral("INSERT INTO ombx_version VALUES (0)");
    return out + dialect::postgresFunctions() + journal::postgresStatements();
}

void addFirstAdministrator(Database& db, const QString& account, const QString& password)
{
    db.append(QStringLiteral("adm"), {{"ID", account}, {"Pwd", passwords::hash(password)}, {"Name", QStringLiteral("系统管理员")},
                                      {"Class", "0"}, {"Memo", QString()}});
}

QStringList tablesPresent(Database& db)
{
    // A connection's own temporary tables (the journal's pending rows) are
    // not the database's.
    const Rows present = db.select(QStringLiteral(
        "SELECT table_name FROM information_schema.tables WHERE table_schema NOT IN ('pg_catalog', 'information_schema') AND table_type <> 'LOCAL TEMPORARY' "
        "ORDER BY table_name LIMIT 5"));
    QStringList names;
    for (int r = 0; r < present.count(); ++r)
        names << present.text(r, 0);
    return names;
}

void installDatabase(const DatabaseSettings& settings, const QString& account, const QString& password,
                     const std::function<void(Database&)>& more)
{
    Database db(settings, QString(), Database::Open::Empty);
    const QStringList names = tablesPresent(db);
    if (!names.isEmpty()) {
        throw DatabaseError(QStringLiteral("%1 已经有表（%2），不会覆盖。").arg(settings.description(), names.join(QStringLiteral("、"))));
    }
    // All in one transaction: PostgreSQL creates tables transactionally, so
    // a failure leaves the database as empty as it was.
    const journal::Event event(db, QStringLiteral("安装"));
    Transaction tx(db, {});
    for (const auto& s : postgresStatements())
        db.exec(s);
    addFirstAdministrator(db, account, password);
    db.exec(QStringLiteral("PRAGMA main.user_version = %1").arg(upgrade::currentVersion()));
    if (more)
        more(db);
    // The journal's table came with this transaction, after it began.
    db.journal().flush();
    tx.commit();
    // The purchases' name index, where the server has the extension: the
    // name search reads every purchase without it, but finds the same names.
    try {
        for (const auto& s : purchasenames::postgresIndexStatements())
            db.exec(s);
    } catch (const DatabaseError& e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
    }
}

void installDatabase(const QString& dir, const QString& account, const QString& password)
{
    QDir d(dir);
    for (const auto& t : tables())
        if (QFileInfo::exists(d.filePath(t.fileName())))
            throw DatabaseError(QStringLiteral("%1 已经有数据库表（%2），不会覆盖。").arg(QDir::toNativeSeparators(dir), t.fileName()));
    if (!makePrivateFolder(dir))
        throw DatabaseError(QStringLiteral("无法建立目录 %1").arg(QDir::toNativeSeparators(dir)));

    QStringList written;
    try {
        for (const auto& t : allTables()) {
            written << d.filePath(t.fileName());
            createTableFile(dir, t);
        }
        Database db(dir);
        const journal::Event event(db, QStringLiteral("安装"));
        Transaction tx(db, {QStringLiteral("adm")});
        addFirstAdministrator(db, account, password);
        db.exec(QStringLiteral("PRAGMA main.user_version = %1").arg(upgrade::currentVersion()));
        tx.commit();
    } catch (...) {
        for (const auto& f : written)
            QFile::remove(f);
        throw;
    }
}

} // namespace ombx
