#include "cardimage.h"
#include "fixture.h"
#include "setburwindow.h"
#include "specialcards.h"
#include "testcardwindow.h"

#include <QComboBox>
#include <QLineEdit>

#include <functional>

using namespace ombx;

namespace {

// Answers OK, after doing what the test says while the question is open
// (the operator swapping cards, say).
struct SwappingPrompter : RecordingPrompter {
    std::function<void()> whileAsked;
    bool question(const QString& text) override
    {
        if (whileAsked)
            whileAsked();
        return RecordingPrompter::question(text);
    }
};

// The reader of the fixture, with the operator putting another card on it
// right after the first write of a card.
struct SwapAfterFirstWrite : VirtualCardReader {
    using VirtualCardReader::VirtualCardReader;
    QString swapTo;
    int WriteBurNo(int bureau) override
    {
        const int r = VirtualCardReader::WriteBurNo(bureau);
        insert(swapTo);
        return r;
    }
};

struct SpecialCards : CounterFixture {
    SwappingPrompter asking;

    void SetUp() override
    {
        CounterFixture::SetUp();
        ctx.prompter = &asking;
    }
    CardImage card(const QString& name = "card1") { return *reader.readCard(name); }
    void put(const QString& name, const CardImage& c)
    {
        ASSERT_TRUE(reader.writeCard(name, c));
        ASSERT_TRUE(reader.insert(name));
    }
    static CardImage customerCard()
    {
        CardImage c;
        c.kind = CardImage::Customer;
        c.systemType = 2;
        c.user = 7;
        c.bureau = 1;
        c.kwh = 80;
        c.validFlag = 0;
        return c;
    }
    QString bur() { return db.select("select Bur_id, Bur_name from Bur").text(0, 0); }
    // Makes the image of `name` one the reader cannot read (a damaged card).
    void damage(const QString& name)
    {
        QFile f(QDir(readerDir.path()).filePath(name + ".card"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(CardImage::kSize, 'x'));
    }
    static QString partly(const QString& written)
    {
        return "测试卡制作失败！\n卡只写了一部分（已写入：" + written + "），不能使用，请清卡后重新操作。";
    }
};

} // namespace

TEST_F(SpecialCards, ClearCardErasesAnyKindOfCard)
{
    CardImage test = customerCard(), reset;
    test.kind = CardImage::Test;
    reset.kind = CardImage::Reset;
    for (const CardImage& c : {customerCard(), test, reset, CardImage::blank()}) {
        SCOPED_TRACE(int(c.kind));
        put("card1", c);
        specialcards::clearCard(reader, db, asking, "op1");
        EXPECT_EQ(asking.texts(), (QStringList{"确定清卡？", "清卡操作成功！"}));
        EXPECT_EQ(card().encode(), CardImage::blank().encode());
        EXPECT_EQ(count("select count(*) from CardOp"), 0);
        asking.clear();
    }

    put("card1", customerCard());
    asking.answer({false});
    specialcards::clearCard(reader, db, asking, "op1");
    EXPECT_EQ(card().user, 7u);

    ASSERT_TRUE(reader.failNext("ClearCard"));
    specialcards::clearCard(reader, db, asking, "op1");
    EXPECT_EQ(asking.last(), QString("清卡操作失败！"));
    EXPECT_EQ(card().user, 7u);
}

TEST_F(SpecialCards, ClearCardLeavesACardSwappedInDuringTheQuestion)
{
    put("card2", customerCard());
    ASSERT_TRUE(reader.insert("card1"));
    asking.whileAsked = [&] { ASSERT_TRUE(reader.insert("card2")); };
    specialcards::clearCard(reader, db, asking, "op1"); // asked about the blank card1
    EXPECT_TRUE(asking.last().contains("已更换")) << asking.last().toStdString();
    EXPECT_EQ(card("card2").kwh, 80u);

    // A card that cannot be read is cleared (clearing mends it), but not
    // when a readable card lies there by the time the question is answered.
    asking.whileAsked = nullptr;
    ASSERT_TRUE(reader.failNext("GetCardType", 1));
    specialcards::clearCard(reader, db, asking, "op1");
    EXPECT_TRUE(asking.last().contains("已更换")) << asking.last().toStdString();
    EXPECT_EQ(card("card2").kwh, 80u);
    ASSERT_TRUE(reader.failNext("GetCardType", 2));
    specialcards::clearCard(reader, db, asking, "op1");
    EXPECT_EQ(asking.last(), QString("清卡操作成功！"));
    EXPECT_EQ(card("card2").kwh, 0u);
}

TEST_F(SpecialCards, ResetCardCarriesTheBureauAndNeverClaimsAFailedWrite)
{
    const cardop::Shows blank = cardop::readCard(reader);
    specialcards::makeResetCard(reader, db, asking, blank);
    EXPECT_EQ(asking.texts(), (QStringList{"确定制作复位卡?", "复位卡制作成功！"}));
    EXPECT_EQ(card().kind, CardImage::Reset);
    EXPECT_EQ(card().bureau, 1);

    // With Bur empty the reset card carries 0; a failed write is a failure,
    // and once the bureau was written the card is said to be half written.
    db.exec("delete from Bur");
    const struct {
        const char* failing;
        QString message;
    } cases[] = {
        {"WriteBurNo", "复位卡制作失败！"},
        {"WriteReset", "复位卡制作失败！\n卡只写了一部分（已写入：局号），不能使用，请清卡后重新操作。"},
        {"", "复位卡制作成功！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        put("card1", CardImage::blank());
        if (*c.failing) {
            ASSERT_TRUE(reader.failNext(c.failing));
        }
        specialcards::makeResetCard(reader, db, asking, blank);
        EXPECT_EQ(asking.last(), c.message);
        EXPECT_EQ(card().kind, *c.failing ? CardImage::Blank : CardImage::Reset);
        EXPECT_EQ(card().bureau, 0);
    }

    // Another card put on the reader after the check is not written, also
    // when the check could not read the card it passed.
    cardop::Shows unreadable;
    for (const cardop::Shows& checked : {blank, unreadable}) {
        put("card2", customerCard());
        specialcards::makeResetCard(reader, db, asking, checked);
        EXPECT_TRUE(asking.last().startsWith("复位卡制作失败！\n读写器上的卡已更换")) << asking.last().toStdString();
        EXPECT_EQ(card("card2").encode(), customerCard().encode());
    }
    // A card that cannot be read is attempted, and fails.
    damage("card2");
    specialcards::makeResetCard(reader, db, asking, cardop::readCard(reader));
    EXPECT_EQ(asking.last(), QString("复位卡制作失败！"));
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
}

TEST_F(SpecialCards, TestCardChecksItsEntriesAndWritesInUnits)
{
    const cardop::Shows blank = cardop::readCard(reader);
    const struct {
        specialcards::TestEntries entries;
        QString message;
    } refused[] = {
        {{"", "255", "10"}, "数据输入不正确，请重新输入！"},
        {{"150", "255", ""}, "数据输入不正确，请重新输入！"},
        {{"150", "256", "10"}, "拉闸电量不能大于255！"},
        {{"150", "255", "10000"}, "电量不能大于9999！"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(specialcards::makeTestCard(reader, db, r.entries, blank), r.message);
        EXPECT_EQ(card().kind, CardImage::Blank);
    }

    EXPECT_EQ(specialcards::makeTestCard(reader, db, {" 150 ", "255", "9999"}, blank), QString("测试卡制作成功！"));
    const CardImage made = card();
    EXPECT_EQ(made.kind, CardImage::Test);
    EXPECT_EQ(made.bureau, 1);
    EXPECT_EQ(made.warn1, 15);
    EXPECT_EQ(made.warn2, 255);
    EXPECT_EQ(made.kwh, 9999u);
}

// A test card whose writing stops at any step: never the success message, the
// card's state under the failure text, nothing kept.
TEST_F(SpecialCards, TestCardStoppedAtEachStepSaysWhatTheCardHolds)
{
    const struct {
        const char* function;
        int after;   // calls of it that pass first
        QString message;
        bool written;
    } cases[] = {
        {"WriteBurNo", 0, "测试卡制作失败！", false},
        {"WriteWarn1", 0, partly("局号"), true},
        {"WriteWarn2", 0, partly("局号、报警电量"), true},
        {"WriteTestCard", 0, partly("局号、报警电量、拉闸电量"), true},
        // Written in full, but the card cannot be read back (the four
        // identity checks pass first).
        {"GetCardType", 4,
         "测试卡制作失败！\n读写器上没有卡或卡不能读，无法确认卡的内容（已写入：局号、报警电量、拉闸电量、测试电量）。"
         "请放好卡，清卡后重新操作。",
         true},
        {"GetKWH", 4, "测试卡制作失败！\n卡读回的内容与应写入的不一致，这张卡不能使用，请清卡后重新操作。", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        put("card1", CardImage::blank());
        const cardop::Shows blank = cardop::readCard(reader);
        ASSERT_TRUE(reader.failNext(c.function, 2, c.after));
        bool written = false;
        EXPECT_EQ(specialcards::makeTestCard(reader, db, {"150", "255", "9999"}, blank, &written), c.message);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(count("select count(*) from CardOp"), 0);
        reader.failNext(c.function, 0); // disarms what is left
    }
}

// The operator swaps cards after the bureau was written: the second card is
// not touched and the first one is said to be half written.
TEST_F(SpecialCards, ACardSwappedBeforeTheSecondWriteIsNotWritten)
{
    put("card2", customerCard());
    ASSERT_TRUE(reader.insert("card1"));
    SwapAfterFirstWrite swapping(readerDir.path());
    ASSERT_EQ(swapping.OpenUSB(), 1);
    swapping.swapTo = "card2";
    const cardop::Shows blank = cardop::readCard(reader);
    EXPECT_EQ(specialcards::makeTestCard(swapping, db, {"150", "255", "10"}, blank),
              QString("测试卡制作失败！\n读写器上的卡已更换（现在是用户卡（用户号 7），应为空白卡），卡未写入。"
                      "请放回原来的卡后重新操作。\n原来的卡只写了一部分（已写入：局号），不能使用，请清卡后重新操作。"));
    EXPECT_EQ(card("card2").encode(), customerCard().encode());
    EXPECT_EQ(card("card1").kind, CardImage::Blank);
    EXPECT_EQ(card("card1").bureau, 1);
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
}

// Special-card operations left behind by a killed program are settled from
// the card; one that cannot be settled waits for an administrator without
// holding up any customer's card or the next special card.
TEST_F(SpecialCards, LeftoverSpecialCardOperationsAreResolvedFromTheCard)
{
    const cardop::Plan test = specialcards::testPlan(cardop::readCard(reader), 1, 150, 255, 30, "op1");
    const QString line = "上次未完成的测试卡制作（局号 1，报警 150 kWh，拉闸 255 kWh，电量 30 kWh）：";
    const auto leftover = [&](const QString& expected) {
        cardop::commitIntent(db, test);
        const cardop::Resolution r = cardop::resolve(db, reader);
        EXPECT_EQ(r.resolved, QStringList{line + expected});
        EXPECT_TRUE(r.kept.isEmpty());
        EXPECT_EQ(count("select count(*) from CardOp"), 0);
    };
    leftover("读写器上的卡未写入，已取消。");
    ASSERT_EQ(reader.WriteBurNo(1), 0);
    ASSERT_EQ(reader.WriteWarn1(15), 0);
    ASSERT_EQ(reader.WriteWarn2(255), 0);
    ASSERT_EQ(reader.WriteTestCard(30), 0);
    leftover("卡上已完成，无需记录。");

    // Half written (the bureau only), then customer 7's card on the reader:
    // kept, but neither the customer's card nor the next special card waits.
    put("card1", CardImage::blank());
    cardop::commitIntent(db, test);
    ASSERT_EQ(reader.WriteBurNo(1), 0);
    put("card2", customerCard());
    const cardop::Resolution r = cardop::resolve(db, reader);
    EXPECT_EQ(r.kept.size(), 1);
    EXPECT_FALSE(r.keptForCard);
    EXPECT_TRUE(cardop::resolveAndTell(db, reader, asking, false));
    EXPECT_TRUE(asking.texts().isEmpty());
    EXPECT_FALSE(cardop::hasOpenIntent(db, 7));
    EXPECT_EQ(cardop::largestIntentCustomer(db), 0);
    specialcards::clearCard(reader, db, asking, "op1");
    EXPECT_EQ(asking.last(), QString("清卡操作成功！"));

    // A clear of a card that could not be read proves nothing while the card
    // still cannot be read.
    cardop::commitIntent(db, specialcards::clearPlan(cardop::Shows{}, "op1"));
    damage("card2");
    EXPECT_EQ(cardop::resolve(db, reader).kept.size(), 2);

    // An administrator is asked once for each, as a card to mend.
    asking.clear();
    asking.answer({true, true});
    EXPECT_TRUE(cardop::resolveAndTell(db, reader, asking, true));
    ASSERT_EQ(asking.texts().size(), 2);
    EXPECT_TRUE(asking.texts()[0].contains("没有要记入数据库的内容")) << asking.texts()[0].toStdString();
    EXPECT_EQ(count("select count(*) from CardOp"), 0);
}

TEST_F(SpecialCards, TestCardWindowChecksEachFurtherCard)
{
    TFmtestcard w(ctx);
    EXPECT_EQ(w.windowTitle(), QString("测  试  卡"));
    auto* alarm = w.findChild<QComboBox*>("alarmBox");
    auto* cutOff = w.findChild<QComboBox*>("cutOffBox");
    EXPECT_EQ(alarm->count(), 99);
    EXPECT_EQ(cutOff->count(), 35);
    EXPECT_EQ(alarm->currentIndex(), -1);
    w.onMake();
    EXPECT_EQ(asking.last(), QString("数据输入不正确，请重新输入！"));

    alarm->setCurrentText("20");
    cutOff->setCurrentText("5");
    w.findChild<QLineEdit*>("quantityEdit")->setText("30");
    w.onMake();
    EXPECT_EQ(asking.last(), QString("测试卡制作成功！"));
    // The test card just made is no blank card: the next one is checked again.
    w.onMake();
    EXPECT_EQ(asking.last(), QString("此卡已经使用过，请先做清卡操作！"));
    ASSERT_TRUE(reader.insert("card2"));
    w.onMake();
    EXPECT_EQ(asking.last(), QString("测试卡制作成功！"));
    EXPECT_EQ(card("card2").warn1, 2);
}

TEST_F(SpecialCards, BureauNumberIsCheckedAndReplacedAsAWhole)
{
    const struct {
        const char* number;
        QString message;
    } cases[] = {
        {"  ", "新局号不能为空！"},
        {"12a", "新局号不是整形数据！"},
        {"0", "局号不能大于65535,也不能为0！"},
        {"65536", "局号不能大于65535,也不能为0！"},
        {"-3", "局号不能大于65535,也不能为0！"},
        {"65535", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(specialcards::setBureau(db, c.number, "新所"), c.message);
    }
    EXPECT_EQ(count("select count(*) from Bur"), 1);
    EXPECT_EQ(bur(), QString("65535"));

    // A name the column cannot take, and a failed insert: the bureau stays.
    EXPECT_THROW(specialcards::setBureau(db, "2", QString(61, 'x')), ConversionError);
    failWrites(db, "Bur", "INSERT");
    EXPECT_THROW(specialcards::setBureau(*ctx.db, "2", "新所"), DatabaseError);
    EXPECT_EQ(count("select count(*) from Bur"), 1);
    EXPECT_EQ(ctx.db->select("select Bur_id from Bur").text(0, 0), QString("65535"));
}

TEST_F(SpecialCards, BureauWindowShowsTheCurrentBureauAndClosesOnOk)
{
    TFmSetBur w(ctx);
    EXPECT_EQ(w.findChild<QLineEdit*>("oldNumberEdit")->text(), QString("1"));
    EXPECT_EQ(w.findChild<QLineEdit*>("oldNameEdit")->text(), QString("城关供电所"));
    auto* number = w.findChild<QLineEdit*>("newNumberEdit");
    number->setText("1234567");
    EXPECT_EQ(number->text(), QString("12345"));
    w.findChild<QLineEdit*>("newNameEdit")->setText("东关供电所");
    w.show();
    w.onOk();
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_TRUE(asking.texts().isEmpty());
    EXPECT_EQ(db.select("select Bur_id, Bur_name from Bur").text(0, 1), QString("东关供电所"));
}
