/*
 * Reads one card for the read window: the card type picks the branch, and customer and test cards
 * go on to `readLevels`. Each failure ends the read and returns the `Reading` filled so far, with
 * `failed` set. A customer card of another system ends with `message` instead. Only a customer
 * card read to its end runs the database lookup, and `lookedUp` tells the window to replace the
 * name and purchase count.
 */
#include "readcard.h"

#include "cardlibrary.h"
#include "database.h"
#include "sqltext.h"

namespace ombx::readcard {
namespace {

// The levels, quantity and validity of a customer or test card; false when a
// read failed (what was read so far stays). A test card must carry at least 1 kWh.
bool readLevels(CardLibrary& card, Reading& r, bool testCard)
{
    // Each level is checked as soon as it is read, so a failed read leaves the later fields of
    // `Reading` empty.
    const int alarm = card.GetWarn1();
    if (alarm <= 0)
        return false;
    // The card holds the alarm level in tens: a stored 5 shows as "50".
    r.alarm = QString::number(alarm) + QLatin1Char('0');
    const int cutOff = card.GetWarn2();
    if (cutOff <= 0)
        return false;
    r.cutOff = QString::number(cutOff);
    const int kwh = card.GetKWH();
    // A customer card may hold 0 kWh, but a test card with 0 counts as a failed read.
    if (kwh < 0 || (testCard && kwh == 0))
        return false;
    r.kwh = QString::number(kwh);
    const int flag = card.GetValiFlag();
    if (flag == -1)
        return false;
    // A flag other than 0, 255 or -1 still succeeds and leaves `validity` empty, which hides the
    // label.
    if (flag == 255)
        r.validity = QStringLiteral("电量无效！");
    else if (flag == 0)
        r.validity = QStringLiteral("电量有效！");
    return true;
}

} // namespace

Reading read(CardLibrary& card, Database& db)
{
    Reading r;
    switch (card.GetCardType()) {
    case cardkind::kCustomer: {
        // A card of another system is not a read failure: it sets only `message`, and `failed`
        // stays false.
        if (card.M_ReadType() != 2) {
            r.message = QStringLiteral("通讯失败或者不是一表一卡的卡！");
            return r;
        }
        const int user = card.GetUserNo();
        if (user <= 0) {
            r.failed = true;
            return r;
        }
        r.user = QString::number(user);
        if (!readLevels(card, r, false)) {
            r.failed = true;
            return r;
        }
        // The lookup runs only after all levels were read, so `lookedUp` means a complete customer
        // read.
        const Rows found = db.select(QStringLiteral("Select U.Buy_T,U.Usr_Name From Usr U Where U.Usr_id=") +
                                     sqlQuote(r.user));
        r.lookedUp = true;
        r.buyCount = found.text(0, 0);
        r.name = found.text(0, 1);
        return r;
    }
    case cardkind::kTest:
        r.user = QStringLiteral("测试卡");
        r.rating = QStringLiteral("容量不限");
        r.failed = !readLevels(card, r, true);
        return r;
    // Reset and blank cards show only their kind; no levels are read.
    case cardkind::kReset: r.user = QStringLiteral("复位卡"); return r;
    case cardkind::kBlank: r.user = QStringLiteral("空卡"); return r;
    default: r.failed = true; return r;
    }
}

} // namespace ombx::readcard
