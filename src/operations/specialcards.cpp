#include "specialcards.h"

#include "cardlibrary.h"
#include "database.h"
#include "prompter.h"

namespace ombx::specialcards {

int bureauNumber(Database& db) { return int(db.select(QStringLiteral("Select Bur_id from Bur")).integer(0, 0)); }

void clearCard(CardLibrary& card, Prompter& prompter)
{
    const cardop::Shows asked = cardop::readCard(card);
    if (!prompter.question(QStringLiteral("确定清卡？")))
        return;
    // A card swapped in after the question (a customer's card with a purchase
    // the meter has not taken) must not be erased by mistake.
    QString changed;
    if (asked.type >= 0) {
        changed = cardop::sameCard(card, asked);
    } else {
        // An unreadable card is still cleared (clearing mends it), unless a
        // readable card now lies there instead.
        const cardop::Shows now = cardop::readCard(card);
        if (now.type >= 0)
            changed = QStringLiteral("读写器上的卡已更换（现在是%1），卡未清除。请放回原来的卡后重新操作。")
                          .arg(cardop::describe(now));
    }
    if (!changed.isEmpty()) {
        prompter.info(changed);
        return;
    }
    prompter.info(card.ClearCard() < 0 ? QStringLiteral("清卡操作失败！") : QStringLiteral("清卡操作成功！"));
}

void makeResetCard(CardLibrary& card, Database& db, Prompter& prompter, const cardop::Shows& checked)
{
    if (!prompter.question(QStringLiteral("确定制作复位卡?")))
        return;
    const int bureau = bureauNumber(db);
    const QString changed = cardop::sameCard(card, checked);
    if (!changed.isEmpty()) {
        prompter.info(changed);
        return;
    }
    const bool ok = card.WriteBurNo(bureau) >= 0 && card.WriteReset() >= 0;
    prompter.info(ok ? QStringLiteral("复位卡制作成功！") : QStringLiteral("复位卡制作失败！"));
}

QString makeTestCard(CardLibrary& card, Database& db, const TestEntries& e, const cardop::Shows& checked, bool* written)
{
    const int bureau = bureauNumber(db);
    bool okA = false, okC = false, okQ = false;
    const int alarm = e.alarm.trimmed().toInt(&okA);
    const int cutOff = e.cutOff.trimmed().toInt(&okC);
    const int quantity = e.quantity.trimmed().toInt(&okQ);
    // Levels and quantities below 0 (not offered by the lists or the entry)
    // would not fit the card either.
    if (!okA || !okC || !okQ || alarm < 0 || cutOff < 0 || quantity < 0)
        return QStringLiteral("数据输入不正确，请重新输入！");
    if (cutOff > 255)
        return QStringLiteral("拉闸电量不能大于255！");
    if (quantity > 9999)
        return QStringLiteral("电量不能大于9999！");
    const QString changed = cardop::sameCard(card, checked);
    if (!changed.isEmpty())
        return changed;
    if (written)
        *written = true;
    const QString failed = QStringLiteral("测试卡制作失败！");
    if (card.WriteBurNo(bureau) < 0 || card.WriteWarn1(alarm / 10) < 0 || card.WriteWarn2(cutOff) < 0 ||
        card.WriteTestCard(quantity) < 0)
        return failed;
    return QString::fromUtf8(kTestCardMade);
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
    Transaction t(db, {QStringLiteral("Bur")});
    db.exec(QStringLiteral("delete from bur"));
    db.append(QStringLiteral("Bur"), {{"Bur_id", QString::number(n)}, {"Bur_name", name}});
    t.commit();
    return {};
}

} // namespace ombx::specialcards
