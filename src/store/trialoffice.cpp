/*
 * Fills a newly installed office with starter rows: an operator account, a bureau, two price
 * types, two meter types and three meter ratings. The directory form installs the database,
 * reopens it, writes the rows in one transaction over the five tables they touch, and on any
 * exception removes every schema table file from the directory before rethrowing. The PostgreSQL
 * form passes the same rows to installDatabase as a callback. Both forms record the rows under one
 * journal event.
 */
#include "trialoffice.h"

#include "rowjournal.h"

#include "passwords.h"

#include "database.h"
#include "databasesettings.h"
#include "errors.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ombx {
namespace {

// The trial office's rows beside the first administrator.
void addTrialRows(Database& db)
{
    // The operator account goes in exactly as installDatabase stores the
    // first administrator's, only with class 1.
    db.append(QStringLiteral("adm"), {{"ID", QString::fromLatin1(kTrialOperator)},
                                      {"Pwd", passwords::hash(QString::fromLatin1(kTrialOperatorPassword))},
                                      {"Name", QStringLiteral("试用操作员")},
                                      {"Class", "1"},
                                      {"Memo", QStringLiteral("试用局的操作员")}});
    // Bureau id 1 is the only bureau the trial office gets.
    db.append(QStringLiteral("Bur"), {{"Bur_id", "1"}, {"Bur_name", QStringLiteral("试用供电所")}});
    // Each price type fills the same six columns, with the rate parts stored as decimal text.
    db.append(QStringLiteral("PriceType"), {{"Price_type", QStringLiteral("居民生活")}, {"Base_P", "0.46"},
                                            {"Addon_p", "0.02"}, {"Plus_p", "0.01"}, {"City_p", "0.01"},
                                            {"Sanxia_p", "0.0083"}});
    db.append(QStringLiteral("PriceType"), {{"Price_type", QStringLiteral("一般工商业")}, {"Base_P", "0.75"},
                                            {"Addon_p", "0.03"}, {"Plus_p", "0.02"}, {"City_p", "0.01"},
                                            {"Sanxia_p", "0.0083"}});
    // Alarm levels as the meter-type window offers them: the alarm in
    // tens of kWh from its list, the cut-off in kWh.
    db.append(QStringLiteral("MtrType"), {{"Type_id", "1"}, {"Mtr_Type", QStringLiteral("单相电子式")},
                                          {"Mtr_spec", "5(20)A"}, {"Max_qant", "999"}, {"Alam_1", "20"},
                                          {"Alam_2", "10"}});
    db.append(QStringLiteral("MtrType"), {{"Type_id", "2"}, {"Mtr_Type", QStringLiteral("三相电子式")},
                                          {"Mtr_spec", "3x1.5(6)A"}, {"Max_qant", "9999"}, {"Alam_1", "50"},
                                          {"Alam_2", "20"}});
    // Ratings point at their meter type by Type_id, so these values must match the MtrType rows
    // above: two ratings for type 1 and one for type 2.
    db.append(QStringLiteral("MtrRating"), {{"Type_id", "1"}, {"rating", "5"}, {"const", "1600"}, {"V", "220"},
                                            {"X", "10"}});
    db.append(QStringLiteral("MtrRating"), {{"Type_id", "1"}, {"rating", "10"}, {"const", "800"}, {"V", "220"},
                                            {"X", "40"}});
    db.append(QStringLiteral("MtrRating"), {{"Type_id", "2"}, {"rating", "1.5"}, {"const", "6400"},
                                            {"V", "380"}, {"X", "6"}});
}

} // namespace

void installTrialOffice(const QString& dir, const QString& account, const QString& password)
{
    // This runs outside the try, so a failure here never reaches the file removal below.
    installDatabase(dir, account, password);
    try {
        // Opening inside the try means a failure to open also triggers the cleanup.
        Database db(dir);
        // Declared before the transaction, so it is destroyed after it.
        const journal::Event event(db, QStringLiteral("安装试用"));
        // The list must name every table addTrialRows writes, so a row added for a new table needs
        // that table added here too.
        Transaction tx(db, {QStringLiteral("adm"), QStringLiteral("Bur"), QStringLiteral("PriceType"),
                            QStringLiteral("MtrType"), QStringLiteral("MtrRating")});
        addTrialRows(db);
        tx.commit();
    } catch (...) {
        // Removes the file of each table allTables lists, whether or not it was written, then
        // rethrows the original exception unchanged.
        const QDir d(dir);
        for (const auto& t : allTables())
            QFile::remove(d.filePath(t.fileName()));
        throw;
    }
}

void installTrialOffice(const DatabaseSettings& settings, const QString& account, const QString& password)
{
    // This form has no Transaction of its own: the rows and the event are written inside whatever
    // installDatabase runs the callback in.
    installDatabase(settings, account, password, [](Database& db) {
        const journal::Event event(db, QStringLiteral("安装试用"));
        addTrialRows(db);
    });
}

} // namespace ombx
