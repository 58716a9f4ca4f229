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
        specialcards::clearCard(reader, asking);
        EXPECT_EQ(asking.texts(), (QStringList{"确定清卡？", "清卡操作成功！"}));
        EXPECT_EQ(card().encode(), CardImage::blank().encode());
        asking.clear();
    }

    put("card1", customerCard());
    asking.answer({false});
    specialcards::clearCard(reader, asking);
    EXPECT_EQ(card().user, 7u);

    ASSERT_TRUE(reader.failNext("ClearCard"));
    specialcards::clearCard(reader, asking);
    EXPECT_EQ(asking.last(), QString("清卡操作失败！"));
    EXPECT_EQ(card().user, 7u);
}

TEST_F(SpecialCards, ClearCardLeavesACardSwappedInDuringTheQuestion)
{
    put("card2", customerCard());
    ASSERT_TRUE(reader.insert("card1"));
    asking.whileAsked = [&] { ASSERT_TRUE(reader.insert("card2")); };
    specialcards::clearCard(reader, asking); // asked about the blank card1
    EXPECT_TRUE(asking.last().contains("已更换")) << asking.last().toStdString();
    EXPECT_EQ(card("card2").kwh, 80u);

    // A card that cannot be read is cleared (clearing mends it), but not
    // when a readable card lies there by the time the question is answered.
    asking.whileAsked = nullptr;
    ASSERT_TRUE(reader.failNext("GetCardType", 1));
    specialcards::clearCard(reader, asking);
    EXPECT_TRUE(asking.last().contains("已更换")) << asking.last().toStdString();
    EXPECT_EQ(card("card2").kwh, 80u);
    ASSERT_TRUE(reader.failNext("GetCardType", 2));
    specialcards::clearCard(reader, asking);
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

    // With Bur empty the reset card carries 0; a failed write is a failure.
    db.exec("delete from Bur");
    for (const char* failing : {"WriteBurNo", "WriteReset", ""}) {
        SCOPED_TRACE(failing);
        put("card1", CardImage::blank());
        if (*failing) {
            ASSERT_TRUE(reader.failNext(failing));
        }
        specialcards::makeResetCard(reader, db, asking, blank);
        EXPECT_EQ(asking.last(), QString(*failing ? "复位卡制作失败！" : "复位卡制作成功！"));
        EXPECT_EQ(card().kind, *failing ? CardImage::Blank : CardImage::Reset);
        EXPECT_EQ(card().bureau, 0);
    }

    // Another card put on the reader after the check is not written.
    put("card2", customerCard());
    specialcards::makeResetCard(reader, db, asking, blank);
    EXPECT_TRUE(asking.last().contains("已更换"));
    EXPECT_EQ(card("card2").kind, CardImage::Customer);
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

    ASSERT_TRUE(reader.failNext("WriteWarn2"));
    bool written = false;
    EXPECT_EQ(specialcards::makeTestCard(reader, db, {"150", "255", "9999"}, blank, &written), QString("测试卡制作失败！"));
    EXPECT_TRUE(written);

    put("card1", CardImage::blank());
    EXPECT_EQ(specialcards::makeTestCard(reader, db, {" 150 ", "255", "9999"}, blank), QString("测试卡制作成功！"));
    const CardImage made = card();
    EXPECT_EQ(made.kind, CardImage::Test);
    EXPECT_EQ(made.bureau, 1);
    EXPECT_EQ(made.warn1, 15);
    EXPECT_EQ(made.warn2, 255);
    EXPECT_EQ(made.kwh, 9999u);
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
    breakAppendsTo("Bur");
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
