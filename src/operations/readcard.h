#pragma once
#include <QString>

namespace ombx {

class CardLibrary;
class Database;

// 读卡: what the card on the reader holds, read in the office's order, without
// writing anything to the card or the database.
namespace readcard {

struct Reading {
    QString user;        // customer number, or "测试卡", "复位卡", "空卡"
    QString rating;      // "容量不限" for a test card
    QString alarm;       // kWh: the stored tens followed by "0"
    QString cutOff;
    QString kwh;
    QString validity;    // "电量有效！", "电量无效！" or empty
    bool failed = false; // a read failed: the status line asks for a retry
    QString message;     // a customer card of another system: shown in a box
    // The customer lookup ran (a customer card read to its end): name and
    // purchase count replace the ones shown before.
    bool lookedUp = false;
    QString name;
    QString buyCount;
};

inline constexpr const char* kFailed = "通讯出错，请重试！";

Reading read(CardLibrary& card, Database& db);

} // namespace readcard
} // namespace ombx
