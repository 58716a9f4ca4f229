// After the import the office goes on: a card an imported customer carries
// sells through the unit of work, its purchase count continuing the imported
// rows, and the receipt numbers continuing the day's.
#include "officefiles.h"
#include "officeimport.h"

#include "cardchecks.h"
#include "cardop.h"
#include "database.h"
#include "prompter.h"
#include "sale.h"
#include "schema.h"
#include "virtualreader.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ombx {
namespace {

TEST(ImportedOffice, ACardOfAnImportedCustomerSells)
{
    QTemporaryDir tmp;
    const QString from = tmp.filePath("old"), dbDir = tmp.filePath("DB");
    const QDate today = QDate::currentDate();
    SourceOffice o;
    for (const char* t : {"Usr", "UsrBuy", "PriceType", "MtrType", "MtrRating", "Bur", "adm"})
        o[t].fields = fieldsFor(t);
    for (const auto& t : tables())
        if (!o.contains(t.name))
            o[t.name].fields = fieldsFor(t.name); // present, empty
    auto put = [&](const char* table, const QList<QPair<QByteArray, QVariant>>& values) {
        SourceTable& t = o[table];
        QList<QVariant> r(t.fields.size());
        for (const auto& [n, v] : values)
            r[t.field(n)] = v;
        t.rows << r;
    };
    put("Bur", {{"Bur_id", 1}, {"Bur_name", "城关供电所"}});
    put("PriceType", {{"Price_id", 1}, {"Price_type", "居民生活"}, {"Base_P", 0.535}});
    put("MtrType", {{"Type_id", 1}, {"Mtr_Type", "单相"}, {"Max_qant", 500}, {"Alam_1", 20}, {"Alam_2", 10}});
    put("MtrRating", {{"Rat_id", 1}, {"Type_id", 1}, {"rating", 5.0}, {"const", 1600}, {"V", 220.0}, {"X", 10}});
    put("adm", {{"ID", "zhang"}, {"Pwd", "old"}, {"Name", "张"}, {"Class", 0}});
    put("Usr", {{"Usr_id", 41}, {"Usr_Name", "欧阳堃"}, {"BT", "1:1"}, {"Mtr_id", 1}, {"Rat_id", 1}, {"Price_id", 1},
                {"Card_T", 2}, {"Buy_T", 5}, {"Remain", 0.0}, {"Alam_1", 20}, {"Alam_2", 10}});
    for (int i = 1; i <= 5; ++i)
        put("UsrBuy", {{"Usr_id", 41}, {"Buy_q", 100}, {"Card_T", i <= 3 ? i : i - 3}, {"Buy_T", i}, {"Price", 0.535},
                       {"PMoney", 53.5}, {"Pay", 53.5}, {"Invoice", today.toString("yyyyMMdd") + QString("000%1").arg(i)},
                       {"Dat_Buy", QDateTime(today.addDays(i - 5), QTime(9, 0))}});
    writeOffice(from, o);
    installDatabase(dbDir);
    const importer::Result imported = importer::importOffice(from, dbDir, {});
    ASSERT_TRUE(imported.written) << imported.failure.toStdString();

    Database db(dbDir);
    // The card in the customer's hand: number 41, bureau 1, its last purchase
    // (the one that raised Card_T to the imported 2) taken by the meter.
    VirtualCardReader reader(tmp.filePath("Reader"));
    ASSERT_TRUE(reader.setup(1));
    ASSERT_EQ(reader.OpenUSB(), 1);
    ASSERT_GE(reader.WriteNewUser(20, 10, 255, 41, 1), 0);
    ASSERT_GE(reader.M_SetType(2), 0);
    ASSERT_GE(reader.WriteUserKWH(100, 1, 41), 0);
    ASSERT_GE(reader.WriteValiflag(0), 0);

    RecordingPrompter prompter;
    const checks::Passed passed = checks::forBuy(reader, db, prompter);
    ASSERT_TRUE(passed.ok) << prompter.texts().join(" / ").toStdString();
    EXPECT_EQ(passed.user, 41);

    const Rows u = db.select("Select Usr_Name,Addr,Card_T,Buy_T from Usr where Usr_id='41'");
    sale::Record r;
    r.user = 41;
    r.name = u.text(0, "Usr_Name");
    r.quantity = 100;
    r.cardCount = u.integer(0, "Card_T");
    r.buyCount = u.integer(0, "Buy_T");
    r.unitPrice = 0.535;
    r.feeText = r.paidText = "53.50";
    r.newBalance = "0";
    r.account = "zhang";
    r.when = QDateTime(today, QTime(10, 0));
    const cardop::Result result = cardop::run(db, reader, sale::plan(r, cardop::readCard(reader)));
    ASSERT_EQ(result.outcome, cardop::Outcome::Done) << result.message.toStdString();
    EXPECT_EQ(result.invoice, today.toString("yyyyMMdd") + "0002"); // today's one imported row, then this one

    EXPECT_EQ(reader.GetKWH(), 100);
    const Rows after = db.select("select Card_T, Buy_T from Usr where Usr_id=41");
    EXPECT_EQ(after.integer(0, 0), 3);
    EXPECT_EQ(after.integer(0, 1), 6);
    EXPECT_EQ(db.select("select count(*) from UsrBuy where Usr_id=41 and Buy_T=6").integer(0, 0), 1);
    // Once the meter has taken it, the card buys again against the new counters.
    ASSERT_GE(reader.WriteValiflag(0), 0);
    EXPECT_TRUE(checks::forBuy(reader, db, prompter).ok) << prompter.texts().join(" / ").toStdString();
}

} // namespace
} // namespace ombx
