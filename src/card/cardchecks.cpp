/*
 * Gates each card command on the card lying on the reader and, for some commands, on the office
 * database, telling the operator through the Prompter why a command cannot go ahead. Each small
 * check reads one thing from the card or runs one query and answers true or false. The for...
 * functions chain these checks with short-circuiting, so the first failing check ends the chain:
 * later card reads never run and at most one message is shown. A read that comes back -1 usually
 * fails without a message, leaving the operator to try again. forCommand picks the chain for a
 * CardCommand and returns a Passed carrying the verdict and any value a check picked up.
 */
#include "cardchecks.h"

#include "cardlibrary.h"
#include "cardpassword.h"
#include "database.h"
#include "prompter.h"
#include "sqltext.h"

namespace ombx::checks {

// Used before writing a fresh card: any positive card type means the card already holds a
// customer, test or reset card. A type of -1 is refused for opening and reissuing but let through
// when a reset or test card is to be written.
bool blankCard(CardLibrary& card, Prompter& prompter, BlankFor command)
{
    const int type = card.GetCardType();
    if (type > cardkind::kBlank) {
        prompter.info(command == BlankFor::SpecialCard ? QStringLiteral("此卡已经使用过，请先做清卡操作！")
                                                       : QStringLiteral("此卡使用过,开户前请先做清卡操作!"));
        return false;
    }
    if (type == -1 && command != BlankFor::SpecialCard) {
        prompter.info(command == BlankFor::OpenAccount ? QStringLiteral("建议开户前请先做清卡操作!")
                                                       : QStringLiteral("开户前请先做清卡操作!"));
        return false;
    }
    return true;
}

bool customerCard(CardLibrary& card, Prompter& prompter)
{
    // Only type 2 marks a customer card of this system; a failed read, a blank card and other
    // systems' cards all get this one message.
    if (card.M_ReadType() != 2) {
        prompter.info(QStringLiteral("通讯失败或者是空卡或者不是一表一卡的卡！"));
        return false;
    }
    return true;
}

bool validityFlag(CardLibrary& card, Prompter& prompter, FlagRule rule, int* carriedKwh)
{
    const int flag = card.GetValiFlag();
    // Buy wants the last purchase already taken by the meter (255), and Rewrite wants it still on
    // the card (0). In both rules -1 fails silently and any other flag value passes.
    switch (rule) {
    case FlagRule::Buy:
        if (flag == 0)
            prompter.info(QStringLiteral("电量有效,请退出！\n请客户先把卡插入电表，电表读入上次购买的电量后"
                                         "才能再次购电。"));
        return flag != 0 && flag != -1;
    case FlagRule::Rewrite:
        if (flag == 255)
            prompter.info(QStringLiteral("电量无效，不能改写电量！"));
        return flag != 255 && flag != -1;
    case FlagRule::ChangeMeter: {
        // The purchase the old meter has not taken moves to the new meter, so
        // a failed quantity read must not carry -1 kWh into the change.
        const int kwh = flag == 0 ? card.GetKWH() : 0;
        if (flag == -1 || kwh < 0) {
            prompter.info(QStringLiteral("通讯失败，请检查！"));
            return false;
        }
        // carriedKwh may be null and is written only on success: 120 when the flag is 0 and the
        // card holds 120 kWh, and 0 when the flag is 255, without reading the quantity.
        if (carriedKwh)
            *carriedKwh = kwh;
        return true;
    }
    }
    return false;
}

bool customerNumber(CardLibrary& card, Prompter& prompter, int* user)
{
    const int u = card.GetUserNo();
    // A zero user number means the card never had an account opened; a negative one fails without
    // a message.
    if (u == 0)
        prompter.info(QStringLiteral("卡没有开户！"));
    if (u <= 0) // negative: the card could not be read; the operator tries again
        return false;
    if (user)
        *user = u;
    return true;
}

bool bureauInTable(Database& db, Prompter& prompter, int cardBureau)
{
    // The card's bureau number is quoted through sqlQuote before it joins the query; any row in
    // bur for it is enough to pass.
    if (db.select(QStringLiteral("Select * from bur where Bur_id=") + sqlQuote(QString::number(cardBureau))).isEmpty()) {
        prompter.info(QStringLiteral("非本局用卡！"));
        return false;
    }
    return true;
}

bool bureauOfOffice(CardLibrary& card, Prompter& prompter, int officeBureau)
{
    const int b = card.GetBurNo();
    // A -1 read failure ends silently; 0 means the card has no bureau written yet.
    if (b == -1)
        return false;
    if (b == 0) {
        prompter.info(QStringLiteral("卡中没有局号或者是个新卡！"));
        return false;
    }
    if (b != officeBureau) {
        prompter.info(QStringLiteral("非本局卡！"));
        return false;
    }
    return true;
}

std::optional<Rows> customerRow(Database& db, Prompter& prompter, int user)
{
    // Returns every matching row, though callers read only row 0.
    Rows rows = db.select(QStringLiteral("Select Usr_Name,Phone,Addr,Buy_T,Card_T,BT,Rat_id,Price_id,Mtr_id,MtrNo "
                                         "from Usr where Usr_id=") +
                          sqlQuote(QString::number(user)));
    if (rows.isEmpty()) {
        prompter.info(QStringLiteral("系统没有此用户！"));
        return std::nullopt;
    }
    return rows;
}

bool consistency(CardLibrary& card, Prompter& prompter, const QString& cardCount, int user, ConsistencyFor use)
{
    bool isNumber = false;
    // An empty or blank Card_T counts as 0, and " 5 " trims to 5. A value such as "abc" fails
    // toLongLong and throws ConversionError instead of counting as 0.
    const qint64 n = cardCount.trimmed().isEmpty() ? 0 : cardCount.trimmed().toLongLong(&isNumber);
    if (!cardCount.trimmed().isEmpty() && !isNumber)
        throw ConversionError(QStringLiteral("“%1”不是有效的整数").arg(cardCount));
    const int k = card.GetKWH();
    if (k < 0)
        return false; // the card could not be read; the operator tries again
    // With a count of 0 the card must carry no quantity: 0 kWh passes, while 300 kWh is refused.
    if (n == 0) {
        if (k > 0) {
            prompter.info(use == ConsistencyFor::Buy ? QStringLiteral("卡中数据与系统数据不一致，请查验后再购电！")
                                                     : QStringLiteral("卡中数据与系统数据不一致，请查验后再操作！"));
            return false;
        }
        return true;
    }
    // The password is rebuilt with the same derivation WriteUserKWH uses, at index n-1. For a
    // count of 5, the card must have been written with index 4, its current kWh and this user.
    const CardPassword expected = deriveCardPassword(k, n - 1, user);
    unsigned char first = 0, second = 0;
    if (card.ReadPassword(&first, &second) <= -1)
        return true;
    // Both stored bytes must equal the rebuilt ones.
    if (first != expected.customerByte || second != expected.quantityByte) {
        prompter.info(QStringLiteral("卡中数据与系统数据不匹配，请查验后再购电！"));
        return false;
    }
    return true;
}

bool priceType(Database& db, Prompter& prompter, const QString& priceId)
{
    // The Price_id text taken from the customer row is quoted and looked up as it stands.
    if (db.select(QStringLiteral("Select Price_id from PriceType where Price_id=") + sqlQuote(priceId)).isEmpty()) {
        prompter.info(QStringLiteral("系统没有此用户类型！"));
        return false;
    }
    return true;
}

Passed forBuy(CardLibrary& card, Database& db, Prompter& prompter)
{
    Passed p;
    // The user number is read before the database steps because they need it. p.user stays set
    // even when a later step fails, so callers must look at p.ok.
    if (!customerCard(card, prompter) || !validityFlag(card, prompter, FlagRule::Buy) ||
        !customerNumber(card, prompter, &p.user))
        return p;
    // A failed bureau read stops without a message. The bureau is checked against the bur table,
    // not against one office bureau as the change-meter and rewrite chains do.
    const int bureau = card.GetBurNo();
    if (bureau == -1 || !bureauInTable(db, prompter, bureau))
        return p;
    const auto row = customerRow(db, prompter, p.user);
    // The consistency check runs before the price-type lookup, so a card that disagrees with the
    // system is reported first.
    if (!row || !consistency(card, prompter, row->text(0, "Card_T"), p.user, ConsistencyFor::Buy) ||
        !priceType(db, prompter, row->text(0, "Price_id")))
        return p;
    p.ok = true;
    return p;
}

Passed forOpenAccount(CardLibrary& card, Prompter& prompter)
{
    // Opening, reissue and special cards all reduce to blankCard; they differ only in the message
    // shown and in whether a -1 type passes.
    return {blankCard(card, prompter, BlankFor::OpenAccount)};
}

Passed forReissue(CardLibrary& card, Prompter& prompter) { return {blankCard(card, prompter, BlankFor::Reissue)}; }

Passed forSpecialCard(CardLibrary& card, Prompter& prompter)
{
    return {blankCard(card, prompter, BlankFor::SpecialCard)};
}

Passed forChangeMeter(CardLibrary& card, Prompter& prompter, int officeBureau)
{
    Passed p;
    // validityFlag runs last, so p.carriedKwh is filled only when the card type and bureau checks
    // have already passed.
    p.ok = customerCard(card, prompter) && bureauOfOffice(card, prompter, officeBureau) &&
           validityFlag(card, prompter, FlagRule::ChangeMeter, &p.carriedKwh);
    return p;
}

Passed forRewrite(CardLibrary& card, Prompter& prompter, int officeBureau)
{
    return {customerCard(card, prompter) && bureauOfOffice(card, prompter, officeBureau) &&
            validityFlag(card, prompter, FlagRule::Rewrite)};
}

Passed forRefund(CardLibrary& card, Prompter& prompter, int officeBureau)
{
    // A refund needs exactly the checks a rewrite needs.
    return forRewrite(card, prompter, officeBureau);
}

Passed forReadCard(CardLibrary& card, Database& db, Prompter& prompter)
{
    const int bureau = card.GetBurNo();
    if (bureau == -1) {
        prompter.info(QStringLiteral("通讯失败！"));
        return {};
    }
    // Bureau 0, a card without a bureau, is accepted without touching the database.
    return {bureau == 0 || bureauInTable(db, prompter, bureau)};
}

Passed forReadBack(CardLibrary& card, Database& db, Prompter& prompter)
{
    Passed p;
    if (!customerCard(card, prompter))
        return p;
    // Reads the bureau the meter wrote back, not the one the card was issued with; p.bureau keeps
    // this value even when a later step fails.
    p.bureau = card.ReadBureadNo();
    if (p.bureau == -1)
        return p;
    if (p.bureau == 0) {
        prompter.info(QStringLiteral("卡中没有局号或者是个新卡！"));
        return p;
    }
    p.ok = bureauInTable(db, prompter, p.bureau);
    return p;
}

Passed forCommand(CardCommand command, CardLibrary& card, Database& db, Prompter& prompter, int officeBureau)
{
    switch (command) {
    case CardCommand::Buy: return forBuy(card, db, prompter);
    case CardCommand::OpenAccount: return forOpenAccount(card, prompter);
    case CardCommand::Reissue: return forReissue(card, prompter);
    case CardCommand::ChangeMeter: return forChangeMeter(card, prompter, officeBureau);
    case CardCommand::Rewrite: return forRewrite(card, prompter, officeBureau);
    case CardCommand::Refund: return forRefund(card, prompter, officeBureau);
    case CardCommand::ReadCard: return forReadCard(card, db, prompter);
    case CardCommand::ReadBack: return forReadBack(card, db, prompter);
    // Reset and test cards share the special-card blank check.
    case CardCommand::ResetCard:
    case CardCommand::TestCard: return forSpecialCard(card, prompter);
    }
    // Reached only for a value outside the listed commands, answering a default Passed.
    return {};
}

} // namespace ombx::checks
