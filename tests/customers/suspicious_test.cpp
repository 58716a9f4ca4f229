#include "doubtsearchwindow.h"
#include "fixture.h"
#include "suspicious.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>

namespace ombx::suspicious {
// Failures show the grid line as text.
void PrintTo(const Finding& f, std::ostream* os)
{
    *os << QStringList{f.number, f.name, f.phone, f.address, f.reason}.join('|').toStdString();
}
} // namespace ombx::suspicious

using namespace ombx;
using suspicious::Finding;

namespace {

// An office with every reason, the 60-day line to the minute, and a closed
// customer whose purchases and read-backs remain.
struct Suspicious : CounterFixture {
    QDateTime now;

    void SetUp() override
    {
        CounterFixture::SetUp();
        const QDateTime t = QDateTime::currentDateTime();
        now = QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
        // Entered out of number order: the list follows the numbers.
        for (int n : {7, 1, 2, 3, 4, 5, 6, 8})
            db.append("Usr", {{"Usr_id", QString::number(n)}, {"Usr_Name", "用户" + QString::number(n)},
                              {"Phone", "138" + QString::number(n)}, {"Addr", "路" + QString::number(n)}});
        buy(1, 100, now.addDays(-60));                 // exactly 60 days ago: listed
        buy(2, 100, now.addDays(-60).addSecs(60));     // one minute less: not
        readBack(3, 5);                                // never bought, yet used energy
        buy(5, 40, now.addDays(-100));                 // the latest purchase counts, not the first
        buy(5, 60, now.addDays(-1));
        readBack(5, 80);
        readBack(5, 150);                              // the most used energy counts
        buy(6, 100, now.addDays(-1));                  // no read-back: never over
        buy(7, 50, now.addDays(-90));
        readBack(7, 60);
        buy(8, 100, now.addDays(-1));
        readBack(8, 100);                              // used equal to bought: not over
        buy(99, 10, now.addDays(-61));                 // closed: only its history is left
        readBack(99, 30);
    }
    void buy(int n, int kwh, const QDateTime& when)
    {
        db.append("UsrBuy", {{"Usr_id", QString::number(n)}, {"Buy_q", QString::number(kwh)},
                             {"Dat_Buy", when.toString("yyyy-MM-dd hh:mm:ss")}});
    }
    void readBack(int n, double used)
    {
        db.append("Retu", {{"Usr_id", QString::number(n)}, {"Used_Eng", QString::number(used)}});
    }
    static Finding row(int n, const QString& reason)
    {
        const QString s = QString::number(n);
        return {s, "用户" + s, "138" + s, "路" + s, reason};
    }
};

const QList<Finding>& expectedForAll()
{
    using namespace suspicious;
    static const QList<Finding> all = {
        Suspicious::row(1, kNoPurchaseFor60Days), Suspicious::row(3, kNeverBought),
        Suspicious::row(3, kUsedMoreThanBought),  Suspicious::row(4, kNeverBought),
        Suspicious::row(5, kUsedMoreThanBought),  Suspicious::row(7, kNoPurchaseFor60Days),
        Suspicious::row(7, kUsedMoreThanBought),
    };
    return all;
}

TEST_F(Suspicious, GroupedStatementsFindWhatTheCustomerByCustomerChecksFind)
{
    EXPECT_EQ(suspicious::checkAllOneByOne(db, now), expectedForAll());
    EXPECT_EQ(suspicious::checkAll(db, now), expectedForAll());
    // A minute later the second customer crosses the line too.
    const QList<Finding> later = *suspicious::checkAll(db, now.addSecs(60));
    EXPECT_EQ(later, suspicious::checkAllOneByOne(db, now.addSecs(60)));
    EXPECT_EQ(later.count(row(2, suspicious::kNoPurchaseFor60Days)), 1);
}

// Dates stored in the other forms the program reads (older offices, other
// tools) are judged as the customer-by-customer check judges them, to the
// second; a text that is no date stops the query.
TEST_F(Suspicious, StoredDatesInEveryReadableFormAreJudgedAlike)
{
    const QDateTime line = now.addDays(-60);
    const QString d = line.toString("yyyy-MM-dd"), t = line.toString("hh:mm:ss");
    const QString hm = line.toString("h:m");
    const QStringList forms = {
        d + " " + t,                       // exactly on the line
        line.addSecs(1).toString("yyyy/M/d h:m:s"),
        " " + line.toString("yyyy.MM.dd") + "T" + t + " \t",
        d + "  " + hm,                     // no seconds: on or before the line
        d,                                 // the day alone: its midnight
        line.addDays(1).toString("yyyy-M-d"),
        "\u3000" + d + " " + t,            // a wide space the general reading trims
        "  ",                              // blank: never bought
    };
    // PostgreSQL's timestamps refuse some of these forms: those customers keep
    // no purchase there, and only the forms it stores are judged.
    QStringList stored;
    int n = 100;
    for (const QString& form : forms) {
        const QString number = QString::number(n++);
        db.append("Usr", {{"Usr_id", number}, {"Usr_Name", "用户" + number}});
        try {
            db.exec(QString("insert into UsrBuy (Usr_id, Buy_q, Dat_Buy) values (%1, 1, '%2')").arg(number, form));
            stored << number;
        } catch (const DatabaseError&) {
            EXPECT_TRUE(testOnPostgres()) << form.toStdString();
        }
    }
    for (const QDateTime& at : {now, now.addSecs(-1), now.addSecs(1), now.addDays(1)})
        EXPECT_EQ(suspicious::checkAll(db, at), suspicious::checkAllOneByOne(db, at)) << at.toString().toStdString();
    const auto listed = [&](const QDateTime& at) {
        QStringList numbers;
        const auto found = suspicious::checkAll(db, at);
        for (const Finding& f : *found)
            if (f.reason == suspicious::kNoPurchaseFor60Days && f.number.toInt() >= 100)
                numbers << f.number;
        return numbers;
    };
    const auto ofStored = [&](const QStringList& numbers) {
        QStringList out;
        for (const QString& number : numbers)
            if (stored.contains(number))
                out << number;
        return out;
    };
    EXPECT_EQ(listed(now), ofStored({"100", "102", "103", "104", "106"}));
    EXPECT_EQ(listed(now.addSecs(1)), ofStored({"100", "101", "102", "103", "104", "106"}));

    // Customer 3 never bought; its only purchase date is no date (which
    // PostgreSQL does not store at all).
    const QString noDate = "insert into UsrBuy (Usr_id, Buy_q, Dat_Buy) values (3, 1, '2024-02-30 10:00:00')";
    if (testOnPostgres()) {
        EXPECT_THROW(db.exec(noDate), DatabaseError);
        return;
    }
    db.exec(noDate);
    EXPECT_THROW(suspicious::checkAll(db, now), ConversionError);
}

// The query tells how far it is, from none to every customer, and stops when
// told to, with no list.
TEST_F(Suspicious, TheQueryReportsProgressAndStopsWhenAsked)
{
    QList<QPair<qint64, qint64>> heard;
    const auto all = suspicious::checkAll(db, now, [&](qint64 done, qint64 total) {
        heard.append({done, total});
        return true;
    });
    EXPECT_EQ(all, expectedForAll());
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.first(), (QPair<qint64, qint64>{0, 8}));
    EXPECT_EQ(heard.last(), (QPair<qint64, qint64>{8, 8}));

    for (int stopAt : {0, 1}) {
        int calls = 0;
        EXPECT_FALSE(suspicious::checkAll(db, now, [&](qint64, qint64) { return calls++ < stopAt; }).has_value());
    }
}

TEST_F(Suspicious, TheWindowListsOneOrAllCustomers)
{
    TFmDoubtSearch w(ctx);
    w.clock = [this] { return now; };
    auto* number = w.findChild<QLineEdit*>("numberEdit");
    const auto query = [&](const QString& n) {
        prompter.clear();
        w.findChild<QRadioButton*>("singleRadio")->setChecked(true);
        number->setText(n);
        w.onQuery();
        return w.grid().findings();
    };
    EXPECT_TRUE(w.findChild<QRadioButton*>("allRadio")->isChecked());
    EXPECT_EQ(w.grid().rowCount(), 1); // the title row and one empty line
    w.onQuery();
    EXPECT_EQ(w.grid().findings(), expectedForAll());

    EXPECT_TRUE(query("").isEmpty());
    EXPECT_EQ(prompter.texts(), QStringList{"单个用户查询需要填写用户号！"});
    EXPECT_TRUE(query("3").isEmpty()); // never bought: a message, not a line
    EXPECT_EQ(prompter.texts(), QStringList{"此用户号没有购电！"});
    EXPECT_EQ(w.grid().rowCount(), 1);
    EXPECT_EQ(w.grid().data(w.grid().index(0, 0), Qt::DisplayRole).toString(), QString());
    EXPECT_TRUE(query("6").isEmpty());
    EXPECT_TRUE(prompter.texts().isEmpty());
    EXPECT_EQ(w.grid().rowCount(), 1);
    EXPECT_EQ(query("7"), (QList<Finding>{row(7, suspicious::kNoPurchaseFor60Days), row(7, suspicious::kUsedMoreThanBought)}));
    // A closed customer's history: both lines, with no details to show.
    EXPECT_EQ(query("99"), (QList<Finding>{{"", "", "", "", suspicious::kNoPurchaseFor60Days},
                                           {"", "", "", "", suspicious::kUsedMoreThanBought}}));

    // The entry takes digits only: what else is typed stays, refused, and
    // 查询 waits until it is corrected; backspace is among the keys it drops.
    auto* run = w.findChild<QPushButton*>("queryButton");
    number->clear();
    QTest::keyClicks(number, "1a2'");
    QTest::keyClick(number, Qt::Key_Backspace);
    EXPECT_EQ(number->text(), QString("1a2'"));
    EXPECT_FALSE(run->isEnabled());
    number->setText("12");
    EXPECT_TRUE(run->isEnabled());
}

} // namespace
