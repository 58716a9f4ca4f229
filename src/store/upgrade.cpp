/*
 * Keeps an ordered list of numbered schema steps and runs those above the version stored in
 * user_version. run first checks the stored version against the newest step and refuses a
 * PostgreSQL database below version 5. It then takes each pending step in turn: prepare outside
 * any transaction, then a Transaction over the step's tables, apply, writing the step's number to
 * user_version, and commit. The version therefore advances one committed step at a time.
 * createIndexes and addTextColumn are the helpers steps call.
 */
#include "upgrade.h"

#include "database.h"
#include "purchasenames.h"
#include "rowjournal.h"
#include "schema.h"

#include <functional>

namespace ombx::upgrade {
namespace {

// The first version a PostgreSQL office is installed at.
constexpr int kFirstPostgresVersion = 5;

// Adds a text column of the table's definition, unless it is there (a table
// the upgrade made from today's definition has it already).
void addTextColumn(Database& db, const QString& table, const QString& column)
{
    // The table and the column must both be in the schema definition, because the pointers are
    // used directly.
    const Table& t = *findTable(table);
    const Column& c = *t.column(column);
    // PostgreSQL keeps unquoted names in lower case in information_schema, so both names are
    // lowered before the count.
    if (db.isPostgres()) {
        const QString present = QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = "
                                               "current_schema() AND table_name = '%1' AND column_name = '%2'")
                                    .arg(t.name.toLower(), c.name.toLower());
        if (db.select(present).integer(0, 0) == 0)
            db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 text").arg(t.name, c.name));
        return;
    }
    // Under SQLite each table sits in its own file, and the schema name is that file name without
    // its three-character extension, lowered: "X.db" gives "x".
    const QString schema = t.fileName().chopped(3).toLower();
    const QString present =
        QStringLiteral("SELECT count(*) FROM pragma_table_info('%1', '%2') WHERE name = '%3' COLLATE NOCASE").arg(t.name, schema, c.name);
    if (db.select(present).integer(0, 0) == 0)
        db.exec(QStringLiteral("ALTER TABLE %1.%2 ADD COLUMN %3 TEXT").arg(schema, t.name, c.name));
}

// One entry per version. run calls prepare if it is set, then apply inside a transaction over
// tables.
struct Step {
    int version;
    QString what;
    QStringList tables;                          // the tables the step writes
    std::function<void(const QString& dir)> prepare; // before the transaction (new files)
    std::function<void(Database&, const Progress&)> apply; // inside it
};

const QList<Step>& steps()
{
    // Static so that step 5's progress reports reuse the exact text run announces when the step
    // starts.
    static const QString names = QStringLiteral("purchase search by any part of the name (trigram index of the purchases' names)");
    // Versions must rise in list order: run compares each one with the stored version, and
    // currentVersion takes the last one.
    static const QList<Step> all = {
        {1, QStringLiteral("card-operation intents (CardOp)"), {QStringLiteral("CardOp")},
         [](const QString& dir) { createTableFile(dir, *findTable(QStringLiteral("CardOp"))); },
         [](Database&, const Progress&) {}},
        {2, QStringLiteral("purchases indexed by customer, date and quantity (suspicious-customer query)"),
         {QStringLiteral("UsrBuy")}, {}, [](Database& db, const Progress&) { createIndexes(db, QStringLiteral("UsrBuy")); }},
        {3, QStringLiteral("purchase search by name (UsrBuy name index)"), {QStringLiteral("UsrBuy")}, {},
         [](Database& db, const Progress&) { createIndexes(db, QStringLiteral("UsrBuy")); }},
        // The journal starts with an entry for every row the office has.
        {4, QStringLiteral("journal of money and account changes, with the rows as they stand (Journal)"),
         {QStringLiteral("Journal")},
         [](const QString& dir) { createTableFile(dir, *findTable(QStringLiteral("Journal"))); },
         [](Database& db, const Progress& progress) {
             // Fills the new Journal with an entry for each existing row, relaying per-table
             // counts under the table's name; the callback always returns true.
             journal::recordTables(db, QStringLiteral("建立核查日志"), QString(), false,
                                   [&](const QString& table, qint64 done, qint64 total) {
                                       if (progress)
                                           progress(QStringLiteral("核查日志：%1").arg(table), done, total);
                                       return true;
                                   });
         }},
        {5, names,
         {QStringLiteral("UsrBuy")}, {},
         [](Database& db, const Progress& progress) {
             // Forwards the name-index build's own counts under the step's description.
             purchasenames::build(db, [&](qint64 done, qint64 total) {
                 if (progress)
                     progress(names, done, total);
             });
         }},
        // Each intent belongs to the counter that holds its card; the open
        // ones from before stay the office's, for whichever counter starts first.
        {6, QStringLiteral("card-operation intents owned by their counter (CardOp.Counter)"), {QStringLiteral("CardOp")}, {},
         [](Database& db, const Progress&) { addTextColumn(db, QStringLiteral("CardOp"), QStringLiteral("Counter")); }},
    };
    // Built once on the first call and shared by every later one.
    return all;
}

} // namespace

// 0 for an empty list, otherwise the last step's version (6 here).
int currentVersion() { return steps().isEmpty() ? 0 : steps().last().version; }

int storedVersion(Database& db)
{
    return int(db.select(QStringLiteral("PRAGMA main.user_version")).integer(0, 0));
}

void createIndexes(Database& db, const QString& table)
{
    const Table* t = findTable(table);
    if (!t)
        throw DatabaseError(QStringLiteral("no such table: %1").arg(table));
    // adm's indexes go into main; every other table uses its lowered name as the schema, e.g.
    // UsrBuy gives "usrbuy".
    const QString schema = t->name.compare(QLatin1String("adm"), Qt::CaseInsensitive) == 0 ? QStringLiteral("main")
                                                                                           : t->name.toLower();
    for (const auto& s : indexStatements(*t, schema))
        db.exec(s);
}

bool pending(Database& db) { return storedVersion(db) < currentVersion(); }

QStringList run(Database& db, const Progress& progress)
{
    const int stored = storedVersion(db);
    if (stored > currentVersion())
        throw DatabaseError(QStringLiteral("数据库版本（%1）比本程序（%2）新，请使用新版本的程序。").arg(stored).arg(currentVersion()));
    // A PostgreSQL office starts at the version that brought it (5): the
    // steps below it build SQLite files and have no PostgreSQL form.
    if (db.isPostgres() && stored < currentVersion() && stored < kFirstPostgresVersion)
        throw DatabaseError(QStringLiteral("PostgreSQL 数据库的版本（%1）不是本程序安装的，无法升级。").arg(stored));
    QStringList done;
    for (const auto& step : steps()) {
        if (step.version <= stored)
            continue;
        // prepare gets the database directory and runs before the transaction opens, since it
        // makes new files.
        if (step.prepare)
            step.prepare(db.dir());
        if (progress)
            progress(step.what, 0, 1);
        Transaction tx(db, step.tables);
        step.apply(db, progress);
        // Written before commit, so the new version is committed together with the step's changes.
        db.exec(QStringLiteral("PRAGMA main.user_version = %1").arg(step.version));
        tx.commit();
        // A step's description is added only after its commit; if a later step throws, the steps
        // already committed stay done but no list is returned.
        done << step.what;
    }
    return done;
}

} // namespace ombx::upgrade
