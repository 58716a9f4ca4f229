#include "buywindow.h"
#include "cardchecks.h"
#include "cardpassword.h"
#include "customerform.h"
#include "fixture.h"
#include "meter.h"
#include "openaccount.h"
#include "reissuewindow.h"
#include "specialcards.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace ombx;

namespace {

struct Reissue : CounterFixture {
    // Opens customer `user` on a new card `card` and sells `kwh` onto it (0: no sale).
    void customerWithPurchase(qint64 user, const QString& card, qint64 kwh)
    {
        ASSERT_TRUE(reader.newCard(card));
        ASSERT_TRUE(reader.insert(card));
        openaccount::Form f = customerForm(user, "李四");
        f.address = "幸福路3号";
        openOnCard(db, reader, f);
        if (kwh > 0) {
            TFmBuy buy(ctx, user);
            buy.findChild<QLineEdit*>("quantityEdit")->setText(QString::number(kwh));
            buy.onBuy();
            ASSERT_EQ(prompter.last(), QString("买电成功！"));
        }
    }
    // Puts a new blank card on the reader.
    void blank(const QString& card)
    {
        ASSERT_TRUE(reader.newCard(card));
        ASSERT_TRUE(reader.insert(card));
    }
    static QLineEdit* edit(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(name); }
    QString reissue(TFmAddCard& w, qint64 user, bool lostCardUsed, QString* validity = nullptr)
    {
        edit(w, "userEntry")->setText(QString::number(user));
        w.findChild<QRadioButton*>(lostCardUsed ? "usedRadio" : "unusedRadio")->setChecked(true);
        w.onLookup();
        if (validity)
            *validity = w.findChild<QLabel*>("validityLabel")->text();
        w.onReissue();
        return prompter.last();
    }
};

} // namespace

// The new card carries the last purchase under its index, and the meter takes
// it exactly when the lost card's purchase had not been taken.
TEST_F(Reissue, CarriesTheLastPurchaseValidOnlyWhenTheLostCardsWasNotTaken)
{
    const struct {
        bool meterTookLost;
        bool answerUsed;
        int flag;
        const char* validity;
        bool meterTakes;
    } cases[] = {
        {false, false, 0, "电量有效", true},
        {true, true, 255, "电量无效", false},
        {true, false, 0, "电量有效", false},  // a wrong answer: the meter still refuses the index
        {false, true, 255, "电量无效", false},
    };
    qint64 user = 10;
    for (const auto& c : cases) {
        const QString label = QString("case %1").arg(user);
        customerWithPurchase(user, QString("lost%1").arg(user), 120);
        Meter meter(reader);
        if (c.meterTookLost) {
            ASSERT_TRUE(meter.insertCard(QString("lost%1").arg(user)).tookPurchase);
        }
        blank(QString("new%1").arg(user));
        TFmAddCard w(ctx);
        QString validity;
        EXPECT_EQ(reissue(w, user, c.answerUsed, &validity), QString("补卡成功！")) << label.toStdString();
        EXPECT_EQ(validity, QString(c.validity)) << label.toStdString();
        EXPECT_EQ(reader.M_ReadType(), 2);
        EXPECT_EQ(reader.GetUserNo(), user);
        EXPECT_EQ(reader.GetBurNo(), 1);
        EXPECT_EQ(reader.GetWarn1(), 2);
        EXPECT_EQ(reader.GetKWH(), 120);
        EXPECT_EQ(reader.GetValiFlag(), c.flag) << label.toStdString();
        unsigned char a = 0, b = 0;
        ASSERT_EQ(reader.ReadPassword(&a, &b), 0);
        EXPECT_EQ((CardPassword{a, b}), deriveCardPassword(120, 0, user)); // the lost card's index
        const Rows usr = db.select(QString("select Card_T, Buy_T from Usr where Usr_id=%1").arg(user));
        EXPECT_EQ(usr.integer(0, "Card_T"), 1);
        EXPECT_EQ(usr.integer(0, "Buy_T"), 2);
        EXPECT_EQ(count(QString("select Buy_q from UsrBuy where Usr_id=%1 and Buy_T=2").arg(user)), 0);
        EXPECT_EQ(count(QString("select B_quant from AddCard where Usr_id=%1").arg(user)), 120);
        EXPECT_EQ(meter.insertCard(QString("new%1").arg(user)).tookPurchase, c.meterTakes) << label.toStdString();
        // Once the meter holds the purchase, the next sale passes its checks.
        if (reader.GetValiFlag() == 255) {
            EXPECT_TRUE(checks::forBuy(reader, db, prompter).ok) << prompter.last().toStdString();
        }
        ++user;
    }
}

TEST_F(Reissue, AccountOnlyForANewCustomerAndTiedToTheLookedUpCustomer)
{
    customerWithPurchase(5, "lost5", 0);
    customerWithPurchase(6, "lost6", 80);
    blank("new5");
    TFmAddCard w(ctx);
    edit(w, "userEntry")->setText("5");
    w.onLookup();
    EXPECT_EQ(edit(w, "nameEdit")->text(), QString("李四"));
    edit(w, "userEntry")->setText("6"); // edited after the lookup
    w.onReissue();
    EXPECT_EQ(prompter.last(), QString("补卡成功！"));
    EXPECT_EQ(reader.GetUserNo(), 5);
    EXPECT_EQ(reader.GetKWH(), 0);
    EXPECT_EQ(reader.GetValiFlag(), 255);
    EXPECT_EQ(count("select B_quant from AddCard where Usr_id=5"), 0);
    EXPECT_EQ(count("select count(*) from AddCard where Usr_id=6"), 0);
    EXPECT_FALSE(w.findChild<QPushButton*>("reissueButton")->isEnabled());

    // The window becoming active again selects "    是".
    w.findChild<QRadioButton*>("unusedRadio")->setChecked(true);
    w.activated();
    EXPECT_TRUE(w.findChild<QRadioButton*>("usedRadio")->isChecked());

    // A second reissue from the same window needs a blank card again.
    edit(w, "userEntry")->setText("6");
    w.onLookup();
    w.onReissue();
    EXPECT_EQ(prompter.last(), QString("此卡使用过,开户前请先做清卡操作!"));
    blank("new6");
    w.onReissue();
    EXPECT_EQ(prompter.last(), QString("补卡成功！"));
    EXPECT_EQ(reader.GetUserNo(), 6);
    EXPECT_EQ(reader.GetKWH(), 80);
}

TEST_F(Reissue, RefusedOrFailedStepsLeaveCardAndDatabaseConsistent)
{
    customerWithPurchase(7, "lost7", 120);
    // Above the type's largest purchase: refused before the card is touched.
    db.exec("update MtrType set Max_qant=100 where Type_id=1");
    blank("big");
    {
        TFmAddCard w(ctx);
        EXPECT_EQ(reissue(w, 7, true), QString("最大购电量为100,请修改新购电量！"));
        EXPECT_EQ(reader.GetCardType(), 0);
    }
    db.exec("update MtrType set Max_qant=500 where Type_id=1");

    // Only the account write failing is the reissue failing. A card given the
    // account but no purchase yet is cleared by the operator, which settles
    // its intent, and the reissue is done again on it; a card that got the
    // purchase waits for an administrator.
    const struct {
        const char* step;
        const char* said;
        bool clearable;
    } cases[] = {
        {"WriteNewUser", "补卡失败，请检查电能卡！", false},
        {"M_SetType", "写卡失败！", true},
        {"WriteUserKWH", "写卡失败！", true},
        {"WriteValiflag", "写卡失败！", false},
    };
    for (const auto& c : cases) {
        blank(QString("fail-%1").arg(c.step));
        reader.failNext(c.step);
        TFmAddCard w(ctx);
        const QString said = reissue(w, 7, true);
        EXPECT_TRUE(said.startsWith(c.said)) << c.step << said.toStdString();
        // Nothing recorded; a card written in part is held by its intent.
        EXPECT_EQ(count("select count(*) from AddCard"), 0) << c.step;
        EXPECT_EQ(count("select Buy_T from Usr where Usr_id=7"), 1) << c.step;
        const bool untouched = QString(c.step) == "WriteNewUser";
        EXPECT_EQ(reader.GetCardType(), untouched ? 0 : 1) << c.step;
        EXPECT_EQ(count("select count(*) from CardOp"), untouched ? 0 : 1) << c.step;
        const QList<cardop::Open> settles = cardop::settledByClearing(db, cardop::readCard(reader), cardop::counterOf(reader));
        EXPECT_EQ(settles.size(), c.clearable ? 1 : 0) << c.step;
        if (!c.clearable) {
            db.exec("delete from CardOp");
            continue;
        }
        prompter.answer({true});
        specialcards::clearCard(reader, db, prompter, "op1", settles);
        EXPECT_EQ(prompter.last(), QString("清卡操作成功！")) << c.step;
        EXPECT_EQ(reader.GetCardType(), 0) << c.step;
        EXPECT_EQ(count("select count(*) from CardOp"), 0) << c.step;
        EXPECT_EQ(reissue(w, 7, true), QString("补卡成功！")) << c.step;
        EXPECT_EQ(count("select count(*) from AddCard"), 1) << c.step;
        db.exec("delete from AddCard");
        db.exec("delete from UsrBuy where Memo like '补卡%'");
        db.exec("update Usr set Buy_T=1 where Usr_id=7");
    }
}

TEST_F(Reissue, WithServiceFeesTheReissueFeeIsChargedToTheCustomer)
{
    db.exec("insert into FeeType (Price_id, Price_Type, Buka) values (1, '居民生活', 5)");
    customerWithPurchase(7, "lost7", 0);
    blank("new7");
    {
        TFmAddCard off(ctx);
        EXPECT_FALSE(off.findChild<QPushButton*>("feeButton")->isVisibleTo(&off));
    }
    ctx.office.serviceFees = true;
    TFmAddCard w(ctx);
    auto* fee = w.findChild<QPushButton*>("feeButton");
    EXPECT_TRUE(fee->isVisibleTo(&w));
    EXPECT_FALSE(fee->isEnabled());
    EXPECT_EQ(reissue(w, 7, true), QString("补卡成功！"));
    ASSERT_TRUE(fee->isEnabled());
    EXPECT_EQ(chargeFee(fee), (QStringList{"7", "李四", "居民生活", "补卡费", "5", "TFmAddOtherdfee"}));
    EXPECT_EQ(prompter.last(), QString("补卡费信息保存成功！"));
    EXPECT_EQ(count("select count(*) from Fee where Usr_id=7 and Fee_name='补卡费'"), 1);
}
