// The sales reports: a day, a month or a range of dates of UsrBuy, for all
// operators, one operator or one unit, and the day's and month's totals.
#include "descriptions.h"
#include "query.h"

namespace ombx::queries {
namespace {

using Use = Criterion::Use;
using Totals = QueryDescription::Totals;

// The operator list of the sales reports: an empty entry, then the operator accounts.
Criterion operatorList()
{
    return listCriterion("operator", QStringLiteral("操作员："), QStringLiteral("Select id  From Adm where Class=1"),
                         {"id"}, true);
}

Criterion unitBox() { return textCriterion("unit", QStringLiteral("单位（组织）："), Use::Always); }

// "操作员：" with the operator, both left out when no operator was chosen.
QList<HeaderItem> operatorHeader(const Criteria& c)
{
    if (!c.used("operator"))
        return {};
    return {{QStringLiteral("操作员："), c.text("operator")}};
}

// Sales lists end with the totals row of the kWh and money columns.
void salesTotals(QueryDescription& d, const QString& kwh, const QString& money)
{
    d.totals = Totals::Decimal;
    d.summedFields = {kwh, money};
}

const Piece kOperatorPiece{"operator", QStringLiteral(" And B.Optr={v}")};
const Piece kDayPiece{"day", QStringLiteral(" And B.Dat_Buy>={from} And B.Dat_Buy<={to}")};
const Piece kMonthPiece{"month", QStringLiteral(" And B.Dat_buy>={monthStart} And B.Dat_Buy<={monthEnd}")};

} // namespace

QueryDescription dayReport()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmDay");
    d.caption = d.exportName = QStringLiteral("日报表查询");
    d.menuEntry = QStringLiteral("购电日报表");
    d.criteria = {calendarCriterion("day"), operatorList()};
    d.base = QStringLiteral("Select B.Usr_id,B.Usr_name,B.Buy_q,B.PMoney,B.Invoice,B.Addr,B.Optr,B.Memo From UsrBuy B Where B.Usr_id=B.Usr_id ");
    d.pieces = {kDayPiece, kOperatorPiece};
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_name"}, {"购电量", "Buy_q"}, {"金额", "PMoney"},
              {"发票", "Invoice"},  {"地址", "Addr"},       {"经办人", "Optr"},  {"备注", "Memo"}};
    salesTotals(d, "Buy_q", "PMoney");
    d.emptyMessage = QStringLiteral("此日没有售电信息！");
    d.report.title = [](const Criteria& c) { return QStringList{c.from("day") + QStringLiteral("购电信息")}; };
    d.report.header = [](const Criteria& c, const Figures&) { return operatorHeader(c); };
    d.report.printDateLabel = QStringLiteral("打印日期:");
    d.report.columns = {{"用户号", "Usr_id"},  {"用户名", "Usr_Name"}, {"购电量", "Buy_Q", true}, {"金额", "PMoney", true},
                        {"发票", "Invoice"},   {"地址", "Addr"},       {"经办人", "Optr"},        {"备注", "Memo"}};
    d.report.summaryLabel = QStringLiteral("合计:");
    d.report.journalHeadOf = QStringLiteral("day");
    return d;
}

QueryDescription monthReport()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmMonthSearch");
    d.caption = d.exportName = QStringLiteral("购电月查询");
    d.menuEntry = QStringLiteral("购电月报表");
    d.criteria = {monthCriterion("month"), operatorList()};
    // The purchase's own address is the one shown; the customer is joined
    // only to leave out purchases whose customer is gone, which the
    // customer number's index answers without reading the customer.
    d.base = QStringLiteral("Select B.Usr_id,B.Usr_Name,B.Buy_Q,B.PMoney,B.Invoice,B.Addr,B.Dat_Buy,B.Optr,B.Memo  from Usr U,UsrBuy B where U.Usr_id=B.Usr_id");
    d.pieces = {kMonthPiece, kOperatorPiece};
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_Name"}, {"购电量", "Buy_Q"},     {"金额", "PMoney"},  {"发票", "Invoice"},
              {"地址", "Addr"},     {"购电日期", "Dat_Buy"}, {"经办人", "Optr"},     {"购电备注", "Memo"}};
    salesTotals(d, "Buy_Q", "PMoney");
    d.emptyMessage = QStringLiteral("当前月没有售电信息！");
    d.report.title = [](const Criteria& c) { return QStringList{c.yearMonth("month") + QStringLiteral("售电信息")}; };
    d.report.header = [](const Criteria& c, const Figures&) { return operatorHeader(c); };
    d.report.columns = {{"用户号", "Usr_id"},  {"用户名", "Usr_Name"},   {"购电量", "Buy_Q", true},
                        {"金额", "PMoney", true}, {"发票", "Invoice"},   {"地址", "Addr"},
                        {"购电日期", "Dat_Buy"}, {"经办人", "Optr"},     {"备注", "Memo"}};
    d.report.summaryLabel = QStringLiteral("合计：");
    return d;
}

QueryDescription dateRangeReport()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmDateSearch");
    d.caption = d.exportName = QStringLiteral("段日期查询");
    d.menuEntry = QStringLiteral("段日期报表");
    d.criteria = {
        datesCriterion("date", QStringLiteral("售电日期  从："), QStringLiteral("至："), QStringLiteral("日期选择不正确！")),
        operatorList(),
    };
    // The customer's name from the customer table, not the sale's.
    d.base = QStringLiteral("Select B.Usr_id,U.Usr_name,B.Buy_q,B.PMoney,B.Invoice,B.Addr,B.Optr,B.Memo,B.Dat_Buy From Usr U,UsrBuy B Where U.Usr_id=B.Usr_id ");
    d.pieces = {{"date", QStringLiteral(" And B.Dat_Buy>={from} And B.Dat_Buy<={to}")}, kOperatorPiece};
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_name"}, {"购电量", "Buy_q"}, {"金额", "PMoney"}, {"发票", "Invoice"},
              {"地址", "Addr"},     {"经办人", "Optr"},     {"日期", "Dat_Buy"}, {"备注", "Memo"}};
    salesTotals(d, "Buy_q", "PMoney");
    d.emptyMessage = QStringLiteral("此日没有售电信息！");
    d.report.title = [](const Criteria& c) {
        return QStringList{QStringLiteral("从") + c.from("date") + QStringLiteral("至") + c.to("date")
                           + QStringLiteral("售电信息")};
    };
    d.report.header = [](const Criteria& c, const Figures&) { return operatorHeader(c); };
    d.report.columns = {{"用户号", "Usr_id"},  {"用户名", "Usr_Name"},   {"购电量", "Buy_Q", true},
                        {"金额", "PMoney", true}, {"发票", "Invoice"},   {"地址", "Addr"},
                        {"购电日期", "Dat_Buy"}, {"经办人", "Optr"},     {"备注", "Memo"}};
    d.report.summaryLabel = QStringLiteral("合计：");
    return d;
}

QueryDescription unitDayReport()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmOrganizeday");
    d.caption = QStringLiteral("单位（组织）日报表");
    d.menuEntry = QStringLiteral("单位日报表");
    d.criteria = {calendarCriterion("day"), unitBox()};
    d.base = QStringLiteral("Select B.Usr_id,B.Usr_name,B.Buy_q,B.PMoney,B.Invoice,B.Optr,B.Memo From UsrBuy B Where B.Usr_id=B.Usr_id ");
    // The unit, even empty, is looked for in the purchase's address: a sale
    // without an address is never in a unit report.
    d.pieces = {{"unit", QStringLiteral(" And B.Addr Like {%v%}")}, kDayPiece};
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_name"}, {"购电量", "Buy_q"}, {"金额", "PMoney"},
              {"发票", "Invoice"},  {"经办人", "Optr"},     {"备注", "Memo"}};
    salesTotals(d, "Buy_q", "PMoney");
    d.emptyMessage = QStringLiteral("此日没有售电信息！");
    d.report.title = [](const Criteria& c) { return QStringList{c.text("unit") + c.from("day") + QStringLiteral("购电信息")}; };
    d.report.printDateLabel = QStringLiteral("打印日期:");
    d.report.columns = {{"用户号", "Usr_id"},  {"用户名", "Usr_Name"}, {"购电量", "Buy_Q", true}, {"金额", "PMoney", true},
                        {"发票", "Invoice"},   {"经办人", "Optr"},     {"备注", "Memo"}};
    d.report.summaryLabel = QStringLiteral("合计:");
    return d;
}

QueryDescription unitMonthReport()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmOrganize");
    d.caption = QStringLiteral("单位(组织)月查询");
    d.menuEntry = QStringLiteral("单位月报表");
    d.criteria = {monthCriterion("month"), unitBox()};
    d.base = QStringLiteral("Select B.Usr_id,B.Usr_Name,B.Buy_Q,B.PMoney,B.Invoice,B.Dat_Buy,B.Optr,B.Memo  from UsrBuy B where B.Usr_id =B.Usr_id");
    d.pieces = {{"unit", QStringLiteral(" And B.Addr Like {%v%}")}, kMonthPiece};
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_Name"}, {"购电量", "Buy_Q"},     {"金额", "PMoney"},
              {"发票", "Invoice"},  {"购电日期", "Dat_Buy"}, {"经办人", "Optr"},     {"购电备注", "Memo"}};
    salesTotals(d, "Buy_Q", "PMoney");
    d.totalsWhenEmpty = true;
    d.emptyMessage = QStringLiteral("没有查询到购电信息");
    d.report.title = [](const Criteria& c) {
        return QStringList{c.text("unit") + c.yearMonth("month") + QStringLiteral("售电信息")};
    };
    d.report.columns = {{"用户号", "Usr_id"},  {"用户名", "Usr_Name"}, {"购电量", "Buy_Q", true}, {"金额", "PMoney", true},
                        {"发票", "Invoice"},   {"购电日期", "Dat_Buy"}, {"经办人", "Optr"},       {"备注", "Memo"}};
    d.report.summaryLabel = QStringLiteral("合计：");
    return d;
}

namespace {

// The two totals windows: "统计" sums the kWh and the money of the period's
// sales into two boxes, which the single-block report prints as they stand.
// The sums are taken exactly over the rows (as the lists' totals are), not
// as the database's floating-point Sum, which shows a month's money as
// 3012345.67000012.
QueryDescription totalsWindow()
{
    QueryDescription d;
    d.resultBoxes = {QStringLiteral("售电量："), QStringLiteral("金额：")};
    d.resultHeading = QStringLiteral("统计结果：");
    d.runCaption = QStringLiteral("统计");
    d.report.pageNumbers = false;
    return d;
}

QList<HeaderItem> totalsHeader(const HeaderItem& period, const Figures& boxes)
{
    return {period, {QStringLiteral("电量："), boxes.value(0)}, {QStringLiteral("金额："), boxes.value(1)}};
}

} // namespace

QueryDescription dayTotal()
{
    QueryDescription d = totalsWindow();
    d.windowName = QStringLiteral("TFmDayTotal");
    d.caption = d.menuEntry = QStringLiteral("购电日统计");
    d.criteria = {calendarCriterion("day")};
    d.base = QStringLiteral("Select Buy_Q E,PMoney M from usrbuy where ");
    d.pieces = {{"day", QStringLiteral("Dat_Buy>={from} And Dat_Buy<={to}")}};
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("日售电统计")}; };
    d.report.header = [](const Criteria& c, const Figures& boxes) {
        return totalsHeader({QStringLiteral("日期："), c.from("day")}, boxes);
    };
    return d;
}

QueryDescription monthTotal()
{
    QueryDescription d = totalsWindow();
    d.windowName = QStringLiteral("TFmMonthTotal");
    d.caption = d.menuEntry = QStringLiteral("购电月统计");
    d.criteria = {monthCriterion("month")};
    d.base = QStringLiteral("Select Buy_Q E,PMoney M from usrbuy where 1=1");
    d.pieces = {{"month", QStringLiteral(" And Dat_buy>={monthStart} And Dat_Buy<={monthEnd}")}};
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("月售电统计")}; };
    d.report.header = [](const Criteria& c, const Figures& boxes) {
        return totalsHeader({QStringLiteral("月份："), c.yearMonth("month")}, boxes);
    };
    return d;
}

} // namespace ombx::queries
