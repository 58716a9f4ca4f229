// Opening an account and selling through pcscd onto the emulated memory card,
// with the windows and modules the counter uses, on a reader of each way of
// answering a presented code.
#include "buywindow.h"
#include "cardchecks.h"
#include "cardop.h"
#include "customerform.h"
#include "fixture.h"
#include "openaccount.h"
#include "pcscreader.h"
#include "pcscstack.h"

#include <QLineEdit>
#include <QProcess>

using namespace ombx;

namespace {

struct PcscSale : CounterFixture, ::testing::WithParamInterface<PcscStack::CodeAnswer> {
    static void SetUpTestSuite() { PcscStack::shared(); }
    static void TearDownTestSuite() { PcscStack::stopShared(); }

    PcscStack& stack = PcscStack::shared();
    PcscCardReader card{PcscStack::readerName(), {0x5A, 0x17, 0xC3}};
    QTemporaryDir meters;
    // The test's own card, e.g. "ACardPulled..._status".
    QString cardName =
        QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()).section('/', 0, 0) + '_' +
        codeAnswerName(GetParam());

    void SetUp() override
    {
        if (!stack.running())
            GTEST_SKIP() << stack.skipReason().toStdString();
        CounterFixture::SetUp();
        stack.setCodeAnswer(GetParam());
        ASSERT_TRUE(stack.insert(cardName)); // a new card from the maker
        ASSERT_EQ(card.OpenUSB(), 1) << card.lastError().toStdString();
        ctx.card = &card;
    }

    void openCustomer()
    {
        ASSERT_TRUE(checks::forOpenAccount(card, prompter).ok) << prompter.last().toStdString();
        const openaccount::Form f = customerForm(1);
        const openaccount::Result r = openaccount::open(db, card, cardop::readCard(card), f, "op1");
        ASSERT_TRUE(r.opened) << r.message.toStdString() << " " << card.lastError().toStdString();
    }

    // The buy command: its checks, then the window selling `kwh`; the last message.
    QString buy(const QString& kwh)
    {
        prompter.clear();
        const checks::Passed passed = checks::forBuy(card, db, prompter);
        if (!passed.ok)
            return prompter.last();
        TFmBuy w(ctx, passed.user);
        w.findChild<QLineEdit*>("quantityEdit")->setText(kwh);
        w.onBuy();
        return prompter.last();
    }

    // ombx-card on the card in the reader; its output, or empty when it failed.
    QString tool(const QStringList& args)
    {
        QProcess p;
        p.start(QDir(qEnvironmentVariable("OMBX_BUILD_BIN")).filePath("ombx-card"),
                QStringList{"--reader", meters.path(), "--pcsc-reader", PcscStack::readerName(), "--code", "5a17c3"} +
                    args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            ADD_FAILURE() << p.readAllStandardError().toStdString();
            return {};
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    Rows customer() { return db.select("select Card_T, Buy_T from Usr where Usr_id=1"); }
};

} // namespace

TEST_P(PcscSale, BlankCardToAccountToSaleToMeterToSecondSale)
{
    openCustomer();
    EXPECT_EQ(buy("100"), QString("买电成功！"));
    // The meter has not taken it yet: no second sale.
    EXPECT_TRUE(buy("50").startsWith("电量有效,请退出！\n请客户先把卡插入电表"));

    EXPECT_TRUE(tool({"meter", "--use", "30"}).contains("took 100 kWh (index 0)"));
    EXPECT_EQ(card.GetValiFlag(), 255);
    EXPECT_EQ(buy("50"), QString("买电成功！"));

    EXPECT_EQ(customer().integer(0, "Card_T"), 2);
    EXPECT_EQ(customer().integer(0, "Buy_T"), 2);
    EXPECT_EQ(count("select count(*) from UsrBuy"), 2);
    const QString shown = tool({"show"});
    for (const char* line : {"user: 1\n", "kwh: 50\n", "index: 1\n", "valid: 0\n", "code tries left: 3\n"})
        EXPECT_TRUE(shown.contains(line)) << line << " in\n" << shown.toStdString();
    EXPECT_TRUE(tool({"meter"}).contains("took 50 kWh (index 1)"));
    EXPECT_DOUBLE_EQ(card.SanReadAckkwh(), 120);
    EXPECT_DOUBLE_EQ(card.SanReadAUkwh(), 30);
}

TEST_P(PcscSale, ACardPulledDuringTheSaleLeavesCardAndDatabaseAsTheyWere)
{
    openCustomer();
    const auto before = card.readCard();
    ASSERT_TRUE(before);
    // Pulled in the middle of writing the purchase: gone from the reader, the
    // card cannot be judged, so the sale stays an open intent.
    ASSERT_TRUE(stack.insert(cardName, {"--pull-after-bytes", "30"}));
    EXPECT_NE(buy("100"), QString("买电成功！"));
    EXPECT_EQ(customer().integer(0, "Card_T"), 0);
    EXPECT_EQ(count("select count(*) from UsrBuy"), 0);
    EXPECT_TRUE(cardop::hasOpenIntent(db, 1));

    // Put back, the card holds exactly what it held before the sale, so
    // presenting it settles the intent as not sold, and the sale can be made.
    ASSERT_TRUE(stack.insert(cardName));
    const auto after = card.readCard();
    ASSERT_TRUE(after) << card.lastError().toStdString();
    EXPECT_EQ(after->encode(), before->encode());
    EXPECT_TRUE(cardop::resolveAndTell(db, card, prompter, false)) << prompter.last().toStdString();
    EXPECT_FALSE(cardop::hasOpenIntent(db, 1));
    EXPECT_EQ(count("select count(*) from UsrBuy"), 0);
    EXPECT_EQ(buy("100"), QString("买电成功！"));
    EXPECT_EQ(customer().integer(0, "Card_T"), 1);
    EXPECT_EQ(card.GetKWH(), 100);
}

INSTANTIATE_TEST_SUITE_P(EitherCodeAnswer, PcscSale,
                         ::testing::Values(PcscStack::CodeAnswer::Counter, PcscStack::CodeAnswer::Status),
                         [](const auto& info) { return std::string(codeAnswerName(info.param)); });
