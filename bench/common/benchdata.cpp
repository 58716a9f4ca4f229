/*
 * Builds the benchmark office from fixed-seed random generators, so a given size gives the same
 * rows. Size arguments are checked before anything is generated. Customers, purchases and
 * read-backs each go into their table through one prepared statement inside one transaction,
 * committed after the last row. ensureOffice installs and fills a folder only when it has no
 * adm.db yet, so a kept folder is measured again as it stands.
 */
#include "benchdata.h"

#include "database.h"
#include "dates.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <cstdio>
#include <cstdlib>

using namespace ombx;

namespace benchdata {

int sizeArgument(const QStringList& args, int i, int fallback, const char* usage)
{
    if (args.size() <= i)
        return fallback;
    bool ok = false;
    const int n = args[i].toInt(&ok);
    // toInt fails on "--help" or "abc", and the n < 1 test catches "0" and negatives; both end the
    // program with exit code 2 after the usage line.
    if (!ok || n < 1) {
        std::fprintf(stderr, "usage: %s %s\n", qPrintable(QFileInfo(args[0]).fileName()), usage);
        std::exit(2);
    }
    return n;
}

QString nameOf(int i) { return QStringLiteral("用户%1").arg(i); }

void generate(Database& db, int customers, int purchases)
{
    QRandomGenerator rnd(42);
    {
        Transaction tx(db, {"Usr"});
        QSqlQuery q(db.connection());
        q.prepare("INSERT INTO Usr (Usr_id, Usr_Name, Phone, Addr, BT, MtrNo, Mtr_id, Rat_id, Price_id, Card_T, Buy_T, "
                  "Remain, Alam_1, Alam_2, Dat, Optr) VALUES (?,?,?,?,'1:1',?,1,1,1,?,?,0,20,10,?,'admin')");
        for (int i = 1; i <= customers; ++i) {
            // Integer division: 2,000,000 purchases over 100,000 customers gives 20. It is stored
            // as both the card count and the buy count of every customer.
            const int n = purchases / customers;
            q.addBindValue(i);
            q.addBindValue(nameOf(i));
            q.addBindValue(QStringLiteral("1380000%1").arg(i, 4, 10, QChar('0')));
            q.addBindValue(QStringLiteral("幸福路%1号").arg(i));
            q.addBindValue(QString::number(900000 + i));
            q.addBindValue(n);
            q.addBindValue(n);
            q.addBindValue(dateTimeText(QDateTime(kFirstDay, QTime(8, 0))));
            q.exec();
        }
        tx.commit();
    }
    {
        Transaction tx(db, {"UsrBuy"});
        QSqlQuery q(db.connection());
        q.prepare("INSERT INTO UsrBuy (Usr_id, Usr_Name, Buy_q, Card_T, Buy_T, Price, PMoney, Pay, Remain, Invoice, "
                  "Dat_Buy, Optr, Addr, PrintNo) VALUES (?,?,?,?,?,0.535,?,?,0,?,?,'admin',?,1)");
        // Purchases in time order, as the counter makes them.
        const qint64 span = qint64(kDays) * 86400;
        for (int k = 0; k < purchases; ++k) {
            // The buyer is drawn at random for each purchase, so customers end up with different
            // numbers of purchases.
            const int user = 1 + int(rnd.bounded(customers));
            // Multiplying before dividing spreads the purchases evenly over the 94,608,000 seconds
            // of kDays. With 2,000,000 purchases, k = 1,000,000 lands at 47,304,000 s, halfway
            // through.
            const qint64 at = span * k / purchases;
            const QDateTime when = QDateTime(kFirstDay, QTime(0, 0)).addSecs(at);
            const int kwh = 10 + int(rnd.bounded(300));
            q.addBindValue(user);
            q.addBindValue(nameOf(user));
            q.addBindValue(kwh);
            // Counts go up by rounds of the customer total. With 100,000 customers, purchases 0 to
            // 99,999 get 1 and the next 100,000 get 2, whoever the buyer is.
            q.addBindValue(k / customers + 1);
            q.addBindValue(k / customers + 1);
            q.addBindValue(kwh * 0.535);
            q.addBindValue(kwh * 0.535);
            // Invoice is the day as yyyyMMdd followed by k modulo 10000 in four digits; k = 12345
            // gives the suffix 2345.
            q.addBindValue(when.toString("yyyyMMdd") + QStringLiteral("%1").arg(k % 10000, 4, 10, QChar('0')));
            q.addBindValue(dateTimeText(when));
            q.addBindValue(QStringLiteral("幸福路%1号").arg(user));
            q.exec();
        }
        tx.commit();
    }
}

void ensureOffice(const QString& dir, int customers, int purchases)
{
    if (QFileInfo::exists(QDir(dir).filePath("adm.db")))
        return;
    installDatabase(dir);
    QElapsedTimer gen;
    gen.start();
    Database db(dir);
    generate(db, customers, purchases);
    std::printf("generated %d customers, %d purchases in %.1f s\n", customers, purchases, gen.elapsed() / 1000.0);
}

void generateReadBacks(Database& db, int customers, int purchases, int perCustomer)
{
    QRandomGenerator rnd(43);
    // An average purchase is about 160 kWh.
    const int average = std::max(1, int(qint64(purchases) * 160 / customers));
    Transaction tx(db, {"Retu"});
    QSqlQuery q(db.connection());
    q.prepare("INSERT INTO Retu (Usr_id, Usr_name, Active_Eng, Used_Eng, Ret_Date, Card_T, Rate, Alarm1, Alarm2, BurNo) "
              "VALUES (?,?,?,?,?,1,'5',20,10,1)");
    for (int r = 0; r < perCustomer; ++r) {
        for (int i = 1; i <= customers; ++i) {
            q.addBindValue(i);
            q.addBindValue(nameOf(i));
            q.addBindValue(int(rnd.bounded(200)));
            // The bound is the average plus a tenth, 3200 + 320 = 3520, so some used values are
            // above the average.
            q.addBindValue(double(rnd.bounded(average + average / 10)));
            q.addBindValue(dateTimeText(QDateTime(kFirstDay.addDays(int(rnd.bounded(kDays))), QTime(9, 0))));
            q.exec();
        }
    }
    tx.commit();
}

} // namespace benchdata
