#include "specialcards.h"

#include "rowjournal.h"

#include "cardlibrary.h"
#include "database.h"
#include "prompter.h"

namespace ombx::specialcards {

namespace {

// The office's bureau as a card value: out of the card's range it is refused
// by the plan's check rather than cut to fit.
qint64 bureauValue(Database& db) { return db.select(QStringLiteral("Select Bur_id from Bur")).integer(0, 0); }

// The card a special card starts from: the card as checked, or, when it could
// not be read, a card that still cannot be read (a readable card swapped in
// is refused).
cardop::Shows startingFrom(const cardop::Shows& checked)
{
    if (checked.type >= 0)
        return checked;
    cardop::Shows unreadable;
    unreadable.type = cardop::Shows::kUnreadable;
    return unreadable;
}

// The card once its bureau is written, before its kind is.
cardop::Shows withBureau(const cardop::Shows& checked, qint64 bureau)
{
    cardop::Shows s = startingFrom(checked);
    if (s.type != cardop::Shows::kUnreadable)
        s.bureau = int(bureau);
    return s;
}

// The card once made: as checked, with the fields the writes change.
cardop::Shows made(const cardop::Shows& checked, int type, qint64 bureau)
{
    cardop::Shows s = checked.type >= 0 ? checked : cardop::Shows{};
    s.type = type;
    s.bureau = int(bureau);
    return s;
}

cardop::Plan specialPlan(const QString& kind, const QString& summary, const cardop::Shows& checked,
                         const QString& account, const QString& failed)
{
    cardop::Plan p;
    p.kind = kind;
    p.user = 0;
    p.account = account;
    p.when = QDateTime::currentDateTime();
    p.summary = summary;
    p.before = startingFrom(checked);
    p.writeFailedText = failed;
    p.notVerifiedText = failed;
    return p;
}

} // namespace

int bureauNumber(Database& db) { return int(bureauValue(db)); }

cardop::Plan clearPlan(const cardop::Shows& checked, const QString& account)
{
    cardop::Plan p = specialPlan(QStringLiteral("清卡"), cardop::describe(startingFrom(checked)), checked, account,
                                 QStringLiteral("清卡操作失败！"));
    p.writes = {{QStringLiteral("ClearCard"), {}, p.before, QStringLiteral("清除")}};
    // Clearing leaves the blank card of a new card.
    cardop::Shows blank;
    blank.type = cardkind::kBlank;
    blank.system = 0;
    blank.user = 0;
    blank.bureau = 0;
    blank.kwh = 0;
    blank.flag = 255;
    blank.password1 = 0;
    blank.password2 = 0;
    p.after = blank;
    return p;
}

cardop::Plan resetPlan(const cardop::Shows& checked, qint64 bureau, const QString& account)
{
    cardop::Plan p = specialPlan(QStringLiteral("复位卡制作"), QStringLiteral("局号 %1").arg(bureau), checked, account,
                                 QStringLiteral("复位卡制作失败！"));
    p.writes = {{QStringLiteral("WriteBurNo"), {bureau}, p.before, QStringLiteral("局号")},
                {QStringLiteral("WriteReset"), {}, withBureau(checked, bureau), QStringLiteral("复位卡标记")}};
    p.after = made(checked, cardkind::kReset, bureau);
    return p;
}

cardop::Plan testPlan(const cardop::Shows& checked, qint64 bureau, qint64 alarm, qint64 cutOff, qint64 quantity,
                      const QString& account)
{
    cardop::Plan p = specialPlan(QStringLiteral("测试卡制作"),
                                 QStringLiteral("局号 %1，报警 %2 kWh，拉闸 %3 kWh，电量 %4 kWh")
                                     .arg(bureau)
                                     .arg(alarm)
                                     .arg(cutOff)
                                     .arg(quantity),
                                 checked, account, QStringLiteral("测试卡制作失败！"));
    const cardop::Shows levels = withBureau(checked, bureau);
    // The card holds the alarm level in tens of kWh, as customer cards do.
    p.writes = {{QStringLiteral("WriteBurNo"), {bureau}, p.before, QStringLiteral("局号")},
                {QStringLiteral("WriteWarn1"), {alarm / 10}, levels, QStringLiteral("报警电量")},
                {QStringLiteral("WriteWarn2"), {cutOff}, levels, QStringLiteral("拉闸电量")},
                {QStringLiteral("WriteTestCard"), {quantity}, levels, QStringLiteral("测试电量")}};
    // The test quantity is the card's purchase, valid until a meter takes it.
    p.after = made(checked, cardkind::kTest, bureau);
    p.after.kwh = quantity;
    p.after.flag = 0;
    return p;
}

void clearCard(CardLibrary& card, Database& db, Prompter& prompter, const QString& account,
               const QList<cardop::Open>& settles)
{
    // A card swapped in after the question (a customer's card with a purchase
    // the meter has not taken) must not be erased by mistake; a card that
    // cannot be read is cleared (clearing mends it) while it still cannot be.
    const cardop::Shows asked = cardop::readCard(card);
    QStringList lines;
    for (const cardop::Open& o : settles)
        lines << o.line;
    const QString unfinished =
        settles.isEmpty() ? QString()
                          : QStringLiteral("\n这张卡上的操作没有完成，卡上还没有电量，清卡后作废，可以重新操作：\n") +
                                lines.join(QLatin1Char('\n'));
    if (!prompter.question(QStringLiteral("确定清卡？") + unfinished))
        return;
    // Dropped before the card is cleared: a run stopped in between leaves a
    // card with an account and no purchase, which is simply cleared again.
    try {
        for (const cardop::Open& o : settles)
            cardop::settle(db, o.id, false);
    } catch (const DatabaseError& e) {
        prompter.info(QStringLiteral("清卡操作失败！\n") + e.text());
        return;
    }
    const cardop::Result r = cardop::run(db, card, clearPlan(asked, account));
    // The success text only for a card made; else the failure text, and under
    // it why and what state the card is in.
    prompter.info(cardop::told(r, QStringLiteral("清卡操作成功！"), QStringLiteral("清卡操作失败！")));
}

void clearCardCommand(CardLibrary& card, Database& db, Prompter& prompter, const QString& account, bool administrator)
{
    const QList<cardop::Open> settles = cardop::settledByClearing(db, cardop::readCard(card), cardop::counterOf(card));
    if (settles.isEmpty() && !cardop::resolveAndTell(db, card, prompter, administrator))
        return;
    clearCard(card, db, prompter, account, settles);
}

void makeResetCard(CardLibrary& card, Database& db, Prompter& prompter, const cardop::Shows& checked,
                   const QString& account)
{
    if (!prompter.question(QStringLiteral("确定制作复位卡?")))
        return;
    const cardop::Result r = cardop::run(db, card, resetPlan(checked, bureauValue(db), account));
    prompter.info(cardop::told(r, QStringLiteral("复位卡制作成功！"), QStringLiteral("复位卡制作失败！")));
}

QString makeTestCard(CardLibrary& card, Database& db, const TestEntries& e, const cardop::Shows& checked, bool* written,
                     const QString& account)
{
    const qint64 bureau = bureauValue(db);
    bool okA = false, okC = false, okQ = false;
    const qint64 alarm = e.alarm.trimmed().toLongLong(&okA);
    const qint64 cutOff = e.cutOff.trimmed().toLongLong(&okC);
    const qint64 quantity = e.quantity.trimmed().toLongLong(&okQ);
    // Levels and quantities below 0 (not offered by the lists or the entry)
    // would not fit the card either.
    if (!okA || !okC || !okQ || alarm < 0 || cutOff < 0 || quantity < 0)
        return QStringLiteral("数据输入不正确，请重新输入！");
    if (cutOff > 255)
        return QStringLiteral("拉闸电量不能大于255！");
    if (quantity > 9999)
        return QStringLiteral("电量不能大于9999！");
    const QString failed = QStringLiteral("测试卡制作失败！");
    const cardop::Result r = cardop::run(db, card, testPlan(checked, bureau, alarm, cutOff, quantity, account));
    if (written)
        *written = r.cardTouched();
    return cardop::told(r, QString::fromUtf8(kTestCardMade), failed);
}

std::optional<Bureau> currentBureau(Database& db)
{
    const Rows bur = db.select(QStringLiteral("Select bur_id,bur_name from bur"));
    if (bur.isEmpty())
        return std::nullopt;
    return Bureau{bur.text(0, 0), bur.text(0, 1)};
}

QString setBureau(Database& db, const QString& number, const QString& name)
{
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("新局号不能为空！");
    bool ok = false;
    const qint64 n = trimmed.toLongLong(&ok);
    if (!ok)
        return QStringLiteral("新局号不是整形数据！");
    if (n > 65535 || n <= 0)
        return QStringLiteral("局号不能大于65535,也不能为0！");
    // The old row goes only together with the new one: a refused name (too
    // long) or a failed write leaves the office's bureau as it was.
    const journal::Event event(db, QStringLiteral("局号局名"));
    Transaction t(db, {QStringLiteral("Bur")});
    db.exec(QStringLiteral("delete from bur"));
    db.append(QStringLiteral("Bur"), {{"Bur_id", QString::number(n)}, {"Bur_name", name}});
    t.commit();
    return {};
}

} // namespace ombx::specialcards
