// ombx-bench-import [CUSTOMERS [PURCHASES [DIR]]]
//
// Writes an office of CUSTOMERS customers (100,000) with PURCHASES purchases
// (2,000,000) as the old program's Paradox files, then runs ombx-import on
// them into a newly installed database and prints the time beside the limit
// of 2 minutes, the import's peak memory and whether the sums were verified.
// The files and the database are kept in DIR when it is given.
#include "officefiles.h"
#include "paradoxtable.h"
#include "paradoxwriter.h"
#include "schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace ombx;

namespace {

constexpr double kLimitSeconds = 120;

// Narrow fields, as the old program had them, keep the files near their real size.
QList<paradox::FieldSpec> narrow(const QString& table)
{
    // Starts from the schema's fields for the table. Alpha fields longer than 60 are cut to 60
    // when named "Addr" and to 20 otherwise, so an Alpha "Name" of 100 becomes 20; every Memo
    // becomes 10.
    QList<paradox::FieldSpec> fields = fieldsFor(table);
    for (auto& f : fields) {
        if (f.type == paradox::Alpha && f.length > 60)
            f.length = f.name == "Addr" ? 60 : 20;
        if (f.type == paradox::Memo)
            f.length = 10;
    }
    return fields;
}

void writeEmpty(const QString& dir, const QString& table)
{
    // The table gets the schema's full fields, not the narrowed ones, and no rows.
    SourceTable t;
    t.fields = fieldsFor(table);
    writeTable(QDir(dir).filePath(table + ".db"), t);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int customers = args.size() > 0 ? args[0].toInt() : 100000;
    const int purchases = args.size() > 1 ? args[1].toInt() : 2000000;
    // QTemporaryDir replaces the XXXXXX with a unique name, so repeated runs under the same DIR
    // never share a folder.
    QTemporaryDir tmp(args.size() > 2 ? QDir(args[2]).filePath("bench-import-XXXXXX") : QDir::tempPath() + "/bench-import-XXXXXX");
    // The folder is removed on exit only when no DIR was given.
    tmp.setAutoRemove(args.size() <= 2); // kept in DIR when given
    const QString from = tmp.filePath("old"), db = tmp.filePath("DB");
    QDir().mkpath(from);

    QElapsedTimer clock;
    clock.start();
    // A fixed seed gives the same purchase quantities on every run.
    QRandomGenerator rng(2026);
    const QStringList surnames = {"张", "王", "李", "赵", "欧阳", "堃", "喆"};
    const QDateTime start(QDate(2016, 1, 1), QTime(8, 0));
    {
        paradox::ParadoxWriter usr(QDir(from).filePath("Usr.db"), narrow("Usr"));
        paradox::ParadoxWriter buy(QDir(from).filePath("UsrBuy.db"), narrow("UsrBuy"));
        const auto f = [](paradox::ParadoxWriter& w, const char* n) { return w.fieldIndex(n); };
        // Purchases are spread evenly and the remainder goes to the first customers: 2,000,000
        // over 100,000 gives 20 each; 10 over 3 gives 3 each, with customer 1 getting 4.
        const int perCustomer = purchases / customers, extra = purchases % customers;
        for (int c = 1; c <= customers; ++c) {
            const int n = perCustomer + (c <= extra ? 1 : 0);
            const QString name = surnames[c % surnames.size()] + QString::number(c);
            const QString addr = QStringLiteral("幸福路%1号").arg(c);
            for (int b = 1; b <= n; ++b) {
                // Purchase b of a customer falls 3·b days after the start. The c % 36000 seconds
                // keep it before 18:00 of that day.
                const QDateTime when = start.addSecs(qint64(b) * 86400 * 3 + c % 36000);
                // The quantity ranges over 50..499.
                const int q = 50 + int(rng.bounded(450));
                buy.setWhole(f(buy, "Usr_id"), c);
                buy.setText(f(buy, "Usr_Name"), name);
                buy.setWhole(f(buy, "Buy_q"), q);
                buy.setWhole(f(buy, "Card_T"), b);
                buy.setWhole(f(buy, "Buy_T"), b);
                buy.setReal(f(buy, "Price"), 0.535);
                buy.setReal(f(buy, "PMoney"), q * 0.535);
                buy.setReal(f(buy, "Pay"), q * 0.535);
                buy.setReal(f(buy, "Remain"), 0);
                // The suffix 1000 + c % 9000 always has four digits, 1000..9999.
                buy.setText(f(buy, "Invoice"), when.toString("yyyyMMdd") + QString::number(1000 + c % 9000));
                buy.setTimestamp(f(buy, "Dat_Buy"), when);
                buy.setText(f(buy, "Optr"), "op1");
                // Only one row in fifty, where c + b is a multiple of 50, gets a memo.
                if ((c + b) % 50 == 0)
                    buy.setText(f(buy, "Memo"), QStringLiteral("补卡 客户遗失旧卡，按原电量补写"));
                buy.setText(f(buy, "Addr"), addr);
                buy.setWhole(f(buy, "PrintNo"), 1);
                buy.addRow();
            }
            usr.setWhole(f(usr, "Usr_id"), c);
            usr.setText(f(usr, "Usr_Name"), name);
            usr.setText(f(usr, "Addr"), addr);
            usr.setText(f(usr, "BT"), "1:1");
            usr.setWhole(f(usr, "Mtr_id"), 1);
            usr.setWhole(f(usr, "Rat_id"), 1);
            usr.setWhole(f(usr, "Price_id"), 1);
            // Both counters equal n, the number of this customer's purchases, which were numbered
            // 1..n.
            usr.setWhole(f(usr, "Card_T"), n);
            usr.setWhole(f(usr, "Buy_T"), n);
            usr.setReal(f(usr, "Remain"), 0);
            usr.setWhole(f(usr, "Alam_1"), 20);
            usr.setWhole(f(usr, "Alam_2"), 10);
            usr.setTimestamp(f(usr, "Dat"), start);
            usr.setText(f(usr, "Optr"), "op1");
            usr.addRow();
        }
    }
    SourceOffice settings;
    settings["PriceType"].fields = fieldsFor("PriceType");
    settings["PriceType"].rows << QList<QVariant>{1, "居民生活", 0.5, 0.02, 0.01, 0.005, 0.0, QVariant()};
    settings["adm"].fields = fieldsFor("adm");
    settings["adm"].rows << QList<QVariant>{"zhang", "old", "张", 0, QVariant()};
    writeOffice(from, settings);
    // Any schema table still without a file gets an empty one, so the import finds a file for each
    // table.
    for (const auto& t : tables())
        if (!QFileInfo::exists(QDir(from).filePath(t.name + ".db")))
            writeEmpty(from, t.name);
    std::printf("wrote %d customers and %d purchases as Paradox files in %.1f s\n", customers, purchases,
                clock.elapsed() / 1000.0);
    std::fflush(stdout);

    const QString bin = QCoreApplication::applicationDirPath();
    // If the database cannot be installed, the program stops with exit code 1 before any import is
    // timed.
    if (QProcess::execute(QDir(bin).filePath("ombx-initdb"), {db}) != 0)
        return 1;
    QProcess import;
    import.setProcessChannelMode(QProcess::ForwardedChannels);
    clock.restart();
    import.start(QDir(bin).filePath("ombx-import"), {from, db});
    import.waitForFinished(-1);
    const double seconds = clock.elapsed() / 1000.0;
    rusage usage{};
    // RUSAGE_CHILDREN covers every waited-for child, ombx-initdb as well as ombx-import. Its
    // ru_maxrss is the largest child's peak, counted in kilobytes, hence the division by 1024 for
    // MB.
    getrusage(RUSAGE_CHILDREN, &usage);
    // The processor time beside the elapsed time: the machine is shared.
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("\nimport of %d customers, %d purchases: %.1f s (limit %.0f s; %.1f s of processor time), peak memory %.0f MB, %s\n",
                customers, purchases, seconds, kLimitSeconds, cpu, usage.ru_maxrss / 1024.0,
                import.exitCode() == 0 ? "sums verified" : "FAILED");
    // The exit status is the import's own, so a failed verification fails the benchmark. The
    // 2-minute limit is only printed.
    return import.exitCode();
}
