#include "purchasenames.h"

#include "database.h"
#include "sqltext.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ombx::purchasenames {

namespace {
// The trigram tokenizer indexes every run of three characters; a shorter
// text has none to look up.
constexpr int kTrigram = 3;
// Names between two reports of the build's progress.
constexpr int kReportEvery = 1024;
} // namespace

QStringList createStatements(const QString& schema)
{
    const QString p = schema.isEmpty() ? QString() : schema + QLatin1Char('.');
    // A purchase brings its name in when no purchase had it yet (an insert,
    // or a name written over an existing purchase's).
    const QString newName = QStringLiteral(
        "WHEN new.Usr_Name IS NOT NULL AND NOT EXISTS (SELECT 1 FROM UsrBuyName WHERE Usr_Name = new.Usr_Name) "
        "BEGIN INSERT INTO UsrBuyName (Usr_Name) VALUES (new.Usr_Name); END");
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1UsrBuyName (Name_id INTEGER PRIMARY KEY, Usr_Name VARCHAR(80))").arg(p),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1UsrBuyName_ix1 ON UsrBuyName (Usr_Name)").arg(p),
        // The index keeps no copy of the names: it reads them from UsrBuyName.
        QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1UsrBuyName_fts USING fts5(Usr_Name, content='UsrBuyName', "
                       "content_rowid='Name_id', tokenize='trigram')")
            .arg(p),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1UsrBuyName_fts_ai AFTER INSERT ON UsrBuyName "
                       "BEGIN INSERT INTO UsrBuyName_fts (rowid, Usr_Name) VALUES (new.Name_id, new.Usr_Name); END")
            .arg(p),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1UsrBuy_name_ai AFTER INSERT ON UsrBuy ").arg(p) + newName,
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1UsrBuy_name_au AFTER UPDATE OF Usr_Name ON UsrBuy ").arg(p) + newName,
    };
}

QStringList suspendStatements()
{
    return {QStringLiteral("DROP TRIGGER IF EXISTS UsrBuy_name_ai"), QStringLiteral("DROP TRIGGER IF EXISTS UsrBuy_name_au")};
}

QStringList resumeStatements()
{
    return createStatements(QString())
        << QStringLiteral("INSERT OR IGNORE INTO UsrBuyName (Usr_Name) SELECT DISTINCT Usr_Name FROM UsrBuy "
                          "WHERE Usr_Name IS NOT NULL");
}

void build(Database& db, const std::function<void(qint64, qint64)>& progress)
{
    for (const QString& s : createStatements(QStringLiteral("usrbuy")))
        db.exec(s);
    // The full-text index made again from the names already there (none,
    // unless this runs a second time).
    db.exec(QStringLiteral("INSERT INTO usrbuy.UsrBuyName_fts (UsrBuyName_fts) VALUES ('rebuild')"));
    const qint64 total = db.select(QStringLiteral("SELECT count(Usr_Name) FROM UsrBuy")).integer(0, 0);
    if (progress)
        progress(0, total);

    // The distinct names in the order of UsrBuy's name index, each with its
    // number of purchases for the progress; the names go in as read, whatever
    // their type, so that they equal the purchases' names.
    const auto fail = [](const QSqlQuery& q) { throw DatabaseError(q.lastError().databaseText()); };
    QSqlQuery names(db.connection());
    names.setForwardOnly(true);
    if (!names.exec(QStringLiteral("SELECT Usr_Name, count(*) FROM usrbuy.UsrBuy WHERE Usr_Name IS NOT NULL GROUP BY Usr_Name")))
        fail(names);
    QSqlQuery insert(db.connection());
    if (!insert.prepare(QStringLiteral("INSERT OR IGNORE INTO usrbuy.UsrBuyName (Usr_Name) VALUES (?)")))
        fail(insert);
    qint64 done = 0;
    for (int n = 1; names.next(); ++n) {
        insert.bindValue(0, names.value(0));
        if (!insert.exec())
            fail(insert);
        done += names.value(1).toLongLong();
        if (progress && n % kReportEvery == 0)
            progress(done, total);
    }
    if (names.lastError().isValid())
        fail(names);
    if (progress)
        progress(total, total);
}

QString namesContaining(const QString& text)
{
    if (text.toUcs4().size() < kTrigram)
        return QStringLiteral("SELECT Usr_Name FROM UsrBuyName WHERE Usr_Name LIKE ") + sqlContains(text);
    // One phrase of the text's trigrams, in double quotes (doubled inside):
    // the names holding the text with every letter's case folded.
    QString phrase = text;
    phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QStringLiteral("SELECT Usr_Name FROM UsrBuyName WHERE Name_id IN "
                          "(SELECT rowid FROM UsrBuyName_fts WHERE UsrBuyName_fts MATCH ")
        + sqlQuote(QLatin1Char('"') + phrase + QLatin1Char('"')) + QLatin1Char(')');
}

QString namesContainingOnPostgres(const QString& text)
{
    return QStringLiteral("SELECT Usr_Name FROM UsrBuy WHERE Usr_Name LIKE ") + sqlContains(text);
}

QStringList postgresIndexStatements()
{
    return {QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS UsrBuy_name_trgm ON UsrBuy USING gin (Usr_Name gin_trgm_ops)")};
}

} // namespace ombx::purchasenames
