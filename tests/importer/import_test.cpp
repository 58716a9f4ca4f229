// Bringing an office's Paradox tables in: every field type read as stored,
// every table's rows equal after the import, and each kind of fault refused
// by table, row and reason with nothing written.
#include "officefiles.h"
#include "officeimport.h"
#include "paradoxtable.h"

#include "database.h"
#include "gbk.h"
#include "importswitch.h"
#include "passwords.h"
#include "purchasenames.h"
#include "schema.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace ombx {
namespace {

using importer::Options;
using importer::Result;

// Texts with characters an office's names really have: rare ones GBK holds
// (堃 喆 犇 赟 镕 旻 珺 淼), a full-width sign and a middle dot.
const QString kRareName = QStringLiteral("欧阳堃喆·犇赟");
const QString kRareAddr = QStringLiteral("镕旻珺淼村１组（东）");

// Repeats a nine-character unit that mixes Chinese and Latin letters, so GBK byte counts differ
// from character counts. It then cuts the result to the exact length: for 20 it builds 27
// characters and keeps the first 20.
QString longMemo(int chars)
{
    QString s;
    while (s.size() < chars)
        s += QStringLiteral("备注甲乙丙丁abc");
    return s.left(chars);
}

// A row of a table by field name; fields not named stay empty.
QList<QVariant> row(const SourceTable& t, const QList<QPair<QByteArray, QVariant>>& values)
{
    // The list starts with one null QVariant per field, so unnamed fields are empty. A misspelled
    // name fails the test but the row is still built without it.
    QList<QVariant> r(t.fields.size());
    for (const auto& [name, v] : values) {
        const int i = t.field(name);
        EXPECT_GE(i, 0) << name.constData();
        if (i >= 0)
            r[i] = v;
    }
    return r;
}

// A small office with rows in every table: rare characters, empty fields,
// the earliest and latest moments the format holds, memos in the row, in a
// shared memo block and past it.
SourceOffice office()
{
    // Every known table gets its fields from fieldsFor, even ones with no rows here, so the office
    // written out has a file for each table.
    SourceOffice o;
    for (const auto& t : tables())
        o[t.name].fields = fieldsFor(t.name);
    auto add = [&](const QString& table, const QList<QPair<QByteArray, QVariant>>& values) {
        o[table].rows << row(o[table], values);
    };
    // One moment, reused by most dated fields, so that any shift in reading dates shows up in many
    // tables at once.
    const QDateTime t1(QDate(2019, 3, 1), QTime(8, 5, 9));
    add("Usr", {{"Usr_id", 1}, {"Usr_Name", kRareName}, {"Phone", "13800000000"}, {"Addr", kRareAddr}, {"Per_iden", "420101199001011234"},
                {"BT", "1:1"}, {"MtrNo", "M-001"}, {"Mtr_id", 1}, {"Rat_id", 1}, {"Price_id", 1}, {"Card_T", 3}, {"Buy_T", 3},
                {"Remain", 0.25}, {"Alam_1", 20}, {"Alam_2", 10}, {"Dat", t1}, {"Optr", "zhang"}, {"Memo", longMemo(300)}});
    add("Usr", {{"Usr_id", 2}, {"Usr_Name", "李四"}, {"Card_T", 0}, {"Buy_T", 0}, {"Remain", 0.0}, {"Dat", t1},
                {"Memo", "短备注"}}); // Phone, Addr, Vlage_id empty; a balance of 0, not empty
    add("Usr", {{"Usr_id", 7}, {"Usr_Name", "王五"}, {"Card_T", 1}, {"Buy_T", 1}, {"Dat", t1}, {"Memo", longMemo(500)}});
    // Three purchases of customer 1 with 100, 200 and 300 kWh, each at 23:59:59 of 1 to 3 March.
    // Invoices are built as "2019030" + i + "000" + i, e.g. "201903010001" for i = 1.
    for (int i = 1; i <= 3; ++i)
        add("UsrBuy", {{"Usr_id", 1}, {"Usr_Name", kRareName}, {"Buy_q", 100 * i}, {"Card_T", i}, {"Buy_T", i}, {"Price", 0.535},
                       {"PMoney", 53.5 * i}, {"Pay", 53.5 * i}, {"Remain", 0.25}, {"Invoice", QString("2019030%1").arg(i) + QString("000%1").arg(i)},
                       {"Dat_Buy", QDateTime(QDate(2019, 3, i), QTime(23, 59, 59))}, {"Optr", "zhang"}, {"Addr", kRareAddr},
                       {"PrintNo", 1}});
    // A zero purchase with zero money, so zero amounts are carried as values and not as empty
    // fields.
    add("UsrBuy", {{"Usr_id", 7}, {"Usr_Name", "王五"}, {"Buy_q", 0}, {"Card_T", 1}, {"Buy_T", 1}, {"Price", 0.535}, {"PMoney", 0.0},
                   {"Pay", 0.0}, {"Dat_Buy", t1}, {"Memo", "补卡"}});
    add("PriceType", {{"Price_id", 1}, {"Price_type", "居民生活"}, {"Base_P", 0.5}, {"Addon_p", 0.02}, {"Plus_p", 0.01},
                      {"City_p", 0.005}, {"Sanxia_p", 0.0}});
    // Price_id 4 after 1 leaves a gap. The import test expects the next auto-number to be 5, which
    // follows the highest id and not the row count.
    add("PriceType", {{"Price_id", 4}, {"Price_type", "商业"}, {"Base_P", 0.8}}); // auto-numbers with a gap
    add("MtrType", {{"Type_id", 1}, {"Mtr_Type", "单相"}, {"Mtr_spec", "5(20)A"}, {"Max_qant", 500}, {"Alam_1", 20}, {"Alam_2", 10}});
    add("MtrRating", {{"Rat_id", 1}, {"Type_id", 1}, {"rating", 5.0}, {"const", 1600}, {"V", 220.0}, {"X", 10}});
    add("FeeType", {{"ID", 1}, {"Price_id", 1}, {"Price_Type", "居民生活"}, {"NewUser", 50.0}, {"Buka", 10.0}});
    add("Fee", {{"Usr_id", 1}, {"Usr_Name", kRareName}, {"Fee_name", "开户费"}, {"fee", 50.0}, {"Dat", t1}});
    // The earliest and latest moments the test uses, year 100 and 31 December 9999 at 23:59:59,
    // check that both ends survive the import.
    add("DelUsr", {{"Usr_id", 3}, {"Usr_Name", "赵六"}, {"B_Date", QDateTime(QDate(100, 1, 1), QTime(0, 0, 0))},
                   {"E_Date", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))}, {"Buy_Qant", 1200}});
    add("MoveUsr", {{"Usr_Id", 1}, {"Usr_Name", "欧阳旧"}, {"Move_Date", t1}, {"Memo", "过户"}});
    add("AddCard", {{"Usr_id", 7}, {"Usr_Name", "王五"}, {"B_quant", 0}, {"Add_Quant", 0}, {"Dat", t1}, {"Memo", "补卡"}});
    add("Retu", {{"Usr_id", 1}, {"Active_Eng", 12.5}, {"Used_Eng", 87.5}, {"Ret_Date", t1}, {"Card_T", 3}, {"BurNo", 1}});
    add("WasteNum", {{"UsrId", 1}, {"UsrName", kRareName}, {"ENum", -20}, {"Memo", "退补电量"}, {"Dat", t1}});
    add("Village", {{"Id", 1}, {"Village", "镕旻村"}, {"Createtime", t1}, {"Opert", "zhang"}});
    add("Bur", {{"Bur_id", 1}, {"Bur_name", "城关供电所"}});
    // Two office accounts with plain passwords. After the import they must be stored as hashes
    // that still match these texts.
    add("adm", {{"ID", "zhang"}, {"Pwd", "旧密码1"}, {"Name", "张管理"}, {"Class", 0}});
    add("adm", {{"ID", "op1"}, {"Pwd", "123"}, {"Name", "操作员"}, {"Class", 1}});
    add("Admrec", {{"ID", "zhang"}, {"Name", "张管理"}, {"Class", "管理员"}, {"BeginDat", t1}, {"Memo", "非正常退出！"}});
    return o;
}

// What a column shows after the import for a value written into a field.
QString shown(const QVariant& v)
{
    // Null gives the empty text that a NULL column reads as. Dates-only gain a midnight time, e.g.
    // QDate(100,1,1) shows as "0100-01-01 00:00:00". Doubles go through Rows::textOf so both sides
    // format numbers the same way.
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime: return v.toDateTime().toString("yyyy-MM-dd hh:mm:ss");
    case QMetaType::QDate: return v.toDate().toString("yyyy-MM-dd") + " 00:00:00";
    case QMetaType::Double: return Rows::textOf(v);
    default: return v.toString();
    }
}

// Hashes each file's path and contents in sorted order, so the digest does not depend on listing
// order and changes if any file is renamed, added or altered.
QByteArray folderDigest(const QString& dir)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QDirIterator it(dir, QDir::Files);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const auto& f : files) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        h.addData(f.toUtf8());
        h.addData(file.readAll());
    }
    return h.result();
}

// Each test gets a fresh temporary folder, with the source office under "old" and an installed,
// empty target database under "DB".
struct ImportTest : ::testing::Test {
    QTemporaryDir tmp;
    QString from = tmp.filePath("old");
    QString db = tmp.filePath("DB");

    void SetUp() override { installDatabase(db); }
    Result run(bool check = false, bool skip = false)
    {
        Options o;
        o.checkOnly = check;
        o.skipRefused = skip;
        return importer::importOffice(from, db, o);
    }
    // Opens its own connection on each call, so it sees what the import has committed.
    qint64 count(const QString& table)
    {
        Database d(db);
        return d.select("select count(*) from " + table).integer(0, 0);
    }
};

// Writes a table with one field of every type and four rows, then reads it back with
// paradox::Table. The rows are: extremes, zeros, all empty, and a memo alone.
TEST(ParadoxTable, ReadsEveryFieldTypeAndTellsEmptyFromZero)
{
    QTemporaryDir tmp;
    SourceTable t;
    t.fields = {{"A", paradox::Alpha, 20}, {"S", paradox::Short}, {"L", paradox::Long}, {"N", paradox::Number},
                {"M", paradox::Money}, {"D", paradox::Date}, {"T", paradox::Time}, {"TS", paradox::Timestamp},
                {"AI", paradox::AutoIncrement}, {"B", paradox::Logical}, {"Memo", paradox::Memo, 10}};
    // Three memo lengths: one kept in the row, one read from a shared block of the memo file and
    // one from a block of its own, as the checks below state.
    const QString inRow = QStringLiteral("短"), shared = longMemo(700), own = longMemo(3000);
    t.rows << QList<QVariant>{QStringLiteral("堃喆"), -5, -70000, -1.5, 1234.56, QDate(100, 1, 1), QTime(23, 59, 59),
                              QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)), 1, true, inRow};
    t.rows << QList<QVariant>{"", 0, 0, 0.0, 0.0, QDate(1, 1, 1), QTime(0, 0, 0), QDateTime(QDate(1, 1, 1), QTime(0, 0, 0)), 2,
                              false, shared};
    t.rows << QList<QVariant>(t.fields.size()); // every field empty
    t.rows << QList<QVariant>{QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                              QVariant(), QVariant(), own};
    const QString path = tmp.filePath("T.db");
    writeTable(path, t);

    paradox::Table px(path);
    ASSERT_EQ(px.rowCount(), 4);
    ASSERT_EQ(px.fields().size(), 11);
    using V = paradox::Value;
    px.readRow(0);
    EXPECT_EQ(px.value(0).text, toGbk(QStringLiteral("堃喆")));
    // Integer types are read into whole and floating ones into real.
    EXPECT_EQ(px.value(1).whole, -5);
    EXPECT_EQ(px.value(2).whole, -70000);
    EXPECT_EQ(px.value(3).real, -1.5);
    EXPECT_EQ(px.value(4).real, 1234.56);
    EXPECT_EQ(paradox::momentText(px.value(5).days, 0), "0100-01-01 00:00:00");
    // Time of day is held in milliseconds since midnight: 23:59:59 gives 86,399,000.
    EXPECT_EQ(px.value(6).msecs, (23 * 3600 + 59 * 60 + 59) * 1000);
    EXPECT_EQ(paradox::momentText(px.value(7).days, px.value(7).msecs), "9999-12-31 23:59:59");
    EXPECT_EQ(px.value(8).whole, 1);
    EXPECT_EQ(px.value(9).kind, V::Truth);
    EXPECT_EQ(px.value(9).whole, 1);
    EXPECT_EQ(px.value(10).text, toGbk(inRow));
    px.readRow(1);
    // Zero is a value, not emptiness, in every numeric type.
    for (int f : {1, 2, 3, 4}) {
        EXPECT_NE(px.value(f).kind, V::Empty) << f;
        // Only one of whole and real is set for a field, so their sum being 0 checks zero for
        // integer and floating types alike.
        EXPECT_EQ(px.value(f).whole + px.value(f).real, 0) << f;
    }
    EXPECT_EQ(paradox::momentText(px.value(5).days, 0), "0001-01-01 00:00:00");
    // Midnight is still a time value, not an empty field.
    EXPECT_EQ(px.value(6).kind, V::TimeOfDay);
    EXPECT_EQ(paradox::momentText(px.value(7).days, px.value(7).msecs), "0001-01-01 00:00:00");
    EXPECT_EQ(px.value(9).whole, 0);
    EXPECT_EQ(px.value(10).text, toGbk(shared)); // from a shared block of the memo file
    px.readRow(2);
    for (int f = 0; f < 11; ++f)
        EXPECT_EQ(px.value(f).kind, V::Empty) << f;
    px.readRow(3);
    EXPECT_EQ(px.value(10).text, toGbk(own)); // from a block of its own
}

TEST_F(ImportTest, EveryTableComesInEqualAndTheSourceStaysUnchanged)
{
    const SourceOffice o = office();
    writeOffice(from, o);
    // Renaming one file to a different case checks that table files are found whatever their case.
    QFile::rename(QDir(from).filePath("PriceType.db"), QDir(from).filePath("pricetype.DB")); // names in any case
    const QByteArray before = folderDigest(from);

    const Result check = run(true);
    EXPECT_EQ(check.refusedRows(), 0);
    EXPECT_FALSE(check.anyTableRefused());
    EXPECT_EQ(count("Usr"), 0); // a check writes nothing

    // The real run must write, report 16 verified entries, leave the source digest unchanged and
    // remove its ".ombx-import" working folder.
    const Result r = run();
    ASSERT_TRUE(r.written) << r.failure.toStdString();
    EXPECT_EQ(r.verified.size(), 16);
    EXPECT_EQ(folderDigest(from), before);
    EXPECT_FALSE(QFileInfo::exists(QDir(db).filePath(".ombx-import")));

    Database d(db);
    for (auto it = o.begin(); it != o.end(); ++it) {
        const SourceTable& t = it.value();
        QStringList names;
        for (const auto& f : t.fields)
            names << QString::fromLatin1(f.name);
        // Ordering by rowid compares rows in the order they were written in the source.
        const Rows got = d.select(QString("select %1 from %2 order by rowid").arg(names.join(", "), it.key()));
        ASSERT_EQ(got.count(), t.rows.size()) << it.key().toStdString();
        for (int i = 0; i < t.rows.size(); ++i)
            for (int c = 0; c < names.size(); ++c) {
                if (it.key() == "adm" && names[c] == "Pwd") {
                    // Old passwords come in as hashes of themselves.
                    EXPECT_TRUE(passwords::isHash(got.text(i, c)));
                    EXPECT_TRUE(passwords::matches(got.text(i, c), t.rows[i][c].toString()));
                    continue;
                }
                EXPECT_EQ(got.text(i, c), shown(t.rows[i][c]))
                    << it.key().toStdString() << " row " << i + 1 << " " << names[c].toStdString();
                // Null-ness is checked apart from text, because shown gives the same empty text
                // for NULL and for an empty string.
                EXPECT_EQ(got.isNull(i, c), t.rows[i][c].isNull()) << it.key().toStdString() << "." << names[c].toStdString();
            }
    }
    // The office goes on: the next customer and the next auto-number follow its own.
    EXPECT_EQ(d.select("select max(Usr_id) from Usr").integer(0, 0), 7);
    // The new PriceType row gets 5, one past the imported 4, not 3.
    EXPECT_EQ(d.append("PriceType", {{"Price_type", "新"}}), 5);
    EXPECT_EQ(d.select("select count(*) from adm where ID='admin'").integer(0, 0), 0); // the office's accounts replace it
    // The purchases' names are gathered for the search by name, and the
    // next purchase's joins them.
    d.append("UsrBuy", {{"Usr_id", "8"}, {"Usr_Name", "新来的"}});
    const Rows names = d.select("select Usr_Name from UsrBuyName order by Name_id");
    // Source purchases carry two distinct names, customer 1's and 王五, and the new purchase adds a
    // third, which is last by Name_id.
    EXPECT_EQ(names.count(), 3);
    EXPECT_EQ(names.text(2, 0), QString("新来的"));
    EXPECT_EQ(d.select("select count(*) from UsrBuy where Usr_Name in (" + purchasenames::namesContaining("堃喆·犇") + ")")
                  .integer(0, 0),
              3);
    // A second import into the now full database is refused.
    EXPECT_THROW(run(), DatabaseError);
}

// One fault in an otherwise good office: the refusal names table, row and
// reason, in a check and in a real run, and the real run writes nothing.
struct Fault {
    const char* name;
    // For file faults the office is written first, so make receives the source folder and changes
    // the files on disk.
    std::function<void(SourceOffice&, const QString& from)> make; // `from` after writing, for file faults
    bool afterWriting;
    const char* table;
    // Otherwise the row counts from 1: a fault put in rows[1] is reported as row 2.
    int row; // 0: the whole table
    QString reason;
};

TEST_F(ImportTest, EachFaultIsRefusedByTableRowAndReasonWithNothingWritten)
{
    const QList<Fault> faults = {
        {"text longer than its column in GBK bytes",
         [](SourceOffice& o, const QString&) {
             auto& u = o["Usr"];
             // The field is declared with 100 characters, but the target column holds at most 80
             // bytes. 41 characters that take 2 GBK bytes each make 82 bytes, so the byte limit
             // refuses it although the character count fits.
             u.fields[u.field("Usr_Name")].length = 100;
             u.rows[1][u.field("Usr_Name")] = QString(41, QChar(0x5807)); // 82 GBK bytes, 41 characters
         },
         false, "Usr", 2, "最多 80 个字节"},
        {"a date that is no moment",
         [](SourceOffice& o, const QString&) {
             auto& f = o["Fee"];
             f.fields[f.field("Dat")].type = paradox::Date;
             f.rows[0][f.field("Dat")] = qint64(5000000); // days: past the year 9999
         },
         false, "Fee", 1, "不是有效的日期时间"},
        {"a duplicate customer number",
         [](SourceOffice& o, const QString&) { o["Usr"].rows[2][o["Usr"].field("Usr_id")] = 1; }, false, "Usr", 3, "重复"},
        {"a text that is no GBK",
         [](SourceOffice& o, const QString&) { o["MoveUsr"].rows[0][o["MoveUsr"].field("Usr_Name")] = QByteArray("\x81\x20\xff"); },
         false, "MoveUsr", 1, "GBK"},
        {"a column more than the table has",
         [](SourceOffice& o, const QString&) {
             auto& v = o["Village"];
             // A field the target table lacks refuses the whole table, and the reason names the
             // column.
             v.fields.append({"Extra", paradox::Alpha, 10});
             v.rows[0].append(QStringLiteral("x"));
         },
         false, "Village", 0, "Extra"},
        {"a table file missing",
         [](SourceOffice&, const QString& from) { QFile::remove(QDir(from).filePath("Fee.db")); }, true, "Fee", 0,
         "缺少文件 Fee.db"},
        {"a damaged table file",
         [](SourceOffice&, const QString& from) {
             QFile f(QDir(from).filePath("UsrBuy.db"));
             f.open(QIODevice::ReadWrite);
             // Cutting the last 1000 bytes leaves a file shorter than its own header describes.
             f.resize(f.size() - 1000);
         },
         true, "UsrBuy", 0, "已损坏"},
        {"a file that is no table",
         [](SourceOffice&, const QString& from) {
             QFile f(QDir(from).filePath("Bur.db"));
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             f.write(QByteArray(4096, '\x7f'));
         },
         true, "Bur", 0, "已损坏"},
        {"a memo file missing",
         [](SourceOffice&, const QString& from) { QFile::remove(QDir(from).filePath("Usr.mb")); }, true, "Usr", 1,
         "缺少备注文件"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        // Each fault starts from a freshly written office, so no earlier fault carries over.
        QDir(from).removeRecursively();
        SourceOffice o = office();
        if (!f.afterWriting)
            f.make(o, from);
        writeOffice(from, o);
        if (f.afterWriting)
            f.make(o, from);

        // The check and the real run must give the same refusal, and neither may write.
        for (bool check : {true, false}) {
            const Result r = run(check);
            EXPECT_FALSE(r.written);
            const importer::TableReport* rep = nullptr;
            // Finds the report of the faulted table; the assertion below stops the case if that
            // table has none.
            for (const auto& t : r.tables)
                if (t.table == f.table)
                    rep = &t;
            ASSERT_NE(rep, nullptr);
            ASSERT_FALSE(rep->refusals.isEmpty());
            EXPECT_EQ(rep->refusals.first().row, f.row);
            EXPECT_TRUE(rep->refusals.first().reason.contains(f.reason)) << rep->refusals.first().reason.toStdString();
            // Only the faulted table may report refusals; the rest of the office is good.
            for (const auto& t : r.tables) // nothing else refused
                for (const auto& refusal : t.refusals)
                    EXPECT_EQ(refusal.table, QString(f.table)) << refusal.reason.toStdString();
        }
        // After both runs every table is still empty except adm, which keeps the single account of
        // the installed database.
        for (const auto& t : tables())
            EXPECT_EQ(count(t.name), t.name == "adm" ? 1 : 0) << t.name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QDir(db).filePath(".ombx-import")));
    }
}

TEST_F(ImportTest, RefusedRowsListedInTheReportAreSkippedOnlyWhenAsked)
{
    SourceOffice o = office();
    o["Usr"].rows[2][o["Usr"].field("Usr_id")] = 1; // a duplicate customer
    writeOffice(from, o);
    const QString report = tmp.filePath("refused.txt");

    QProcess tool;
    // The built command-line tool is found through the OMBX_BUILD_BIN environment variable.
    const QString exe = QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath("ombx-import");
    tool.start(exe, {from, db});
    ASSERT_TRUE(tool.waitForFinished(60000));
    // Without --skip-refused the duplicate refuses the import: exit code 1 and nothing written.
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_EQ(count("Usr"), 0);
    tool.start(exe, {"--skip-refused", from, db});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 2); // skipping needs the report of what is skipped

    // With both options the import proceeds: the refused Usr row 3 goes into the tab-separated
    // report, and the remaining two customers and four purchases are written.
    tool.start(exe, {"--report", report, "--skip-refused", from, db});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    EXPECT_TRUE(out.contains("UsrBuy: 4 of 4 rows")) << out.toStdString();
    EXPECT_TRUE(out.contains("verified Usr: 2 rows")) << out.toStdString();
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString listed = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(listed.contains("Usr\t3\t")) << listed.toStdString();
    EXPECT_EQ(count("Usr"), 2);
    EXPECT_EQ(count("UsrBuy"), 4);
}

// An import stopped while its verified files were being renamed into place
// (a kill, the power gone) is finished at the next start: the files still
// staged go in, adm.db last. One stopped before the renaming began leaves
// the installed database alone.
TEST(ImportSwitch, AnImportStoppedWhileRenamingIsFinishedAtStart)
{
    QTemporaryDir tmp;
    const QString db = tmp.filePath("DB");
    installDatabase(db);
    // Builds a staging folder as a complete copy of the installed files, then changes it so that
    // finished and unfinished states can be told apart.
    const QString staging = importStagingDir(db);
    ASSERT_TRUE(QDir().mkpath(staging));
    for (const QString& f : importFileOrder())
        ASSERT_TRUE(QFile::copy(QDir(db).filePath(f), QDir(staging).filePath(f)));
    {
        Database imported(staging);
        imported.exec("insert into Bur (Bur_id, Bur_name) values (3, '老城所')");
        imported.append("adm", {{"ID", "old"}, {"Pwd", "x"}, {"Class", "0"}});
    }
    // Not yet renaming: nothing happens.
    finishInterruptedImport(db);
    EXPECT_TRUE(QFileInfo::exists(staging));
    EXPECT_EQ(Database(db).select("select count(*) from Bur").integer(0, 0), 0);

    // Stopped after adm.db went out and the first file came in.
    ASSERT_TRUE(QDir().mkpath(importReplacedDir(db)));
    const QString first = importFileOrder().first();
    ASSERT_TRUE(QFile::rename(QDir(db).filePath("adm.db"), QDir(importReplacedDir(db)).filePath("adm.db")));
    ASSERT_TRUE(QFile::rename(QDir(db).filePath(first), QDir(importReplacedDir(db)).filePath(first)));
    ASSERT_TRUE(QFile::rename(QDir(staging).filePath(first), QDir(db).filePath(first)));
    // The next start moves in the remaining staged files, removes the staging folder, and the
    // staged Bur and adm rows become the live ones.
    finishInterruptedImport(db);
    EXPECT_FALSE(QFileInfo::exists(staging));
    Database finished(db);
    EXPECT_EQ(finished.select("select Bur_id from Bur").integer(0, 0), 3);
    EXPECT_EQ(finished.select("select count(*) from adm where ID='old'").integer(0, 0), 1);
}

} // namespace
} // namespace ombx
