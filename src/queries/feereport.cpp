/*
 * Describes the other-fees query window. It sets the criteria, the statement pieces each used
 * criterion adds to a select over Fee, the grid columns, and the printed report with its summed
 * fee column.
 */
#include "descriptions.h"
#include "query.h"

namespace ombx::queries {

// 其他费用查询报表: the service fees recorded by the fee windows.
QueryDescription otherFees()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmFeerpt");
    d.caption = QStringLiteral("其他费用查询报表");
    d.menuEntry = QStringLiteral("其他收费报表");
    Criterion fee = listCriterion("fee", QStringLiteral("费用类型："), {}, {}, false);
    // There is no statement and there are no item fields, so the list holds only these choices;
    // the leading empty item lets no fee type be chosen.
    fee.fixedItems = {QString(), QStringLiteral("开户费"), QStringLiteral("换表费"), QStringLiteral("搬迁费"),
                      QStringLiteral("过户费"), QStringLiteral("增容费"), QStringLiteral("销户费"), QStringLiteral("补卡费")};
    d.criteria = {
        digitsCriterion("number", QStringLiteral("用户号：")),
        textCriterion("name", QStringLiteral("用户名：")),
        listCriterion("type", QStringLiteral("用户类型："), QStringLiteral("Select Price_Type From feeType"),
                      {"Price_Type"}, true),
        fee,
        dayCriterion("date", QStringLiteral("日期：")),
    };
    // 1=1 lets every piece begin with And, whichever criteria are used.
    d.base = QStringLiteral("Select * from Fee where 1=1 ");
    // {v} is quoted and {%v%} becomes a contains match; a day criterion has no end, so both bounds
    // come from its one day, from its start to its end.
    d.pieces = {
        {"number", QStringLiteral(" And Usr_id={v}")},
        {"name", QStringLiteral(" And Usr_Name like {%v%}")},
        {"type", QStringLiteral(" And Price_Type = {v}")},
        {"fee", QStringLiteral(" And fee_Name= {v}")},
        {"date", QStringLiteral(" And Dat>={from} And Dat<={to}")},
    };
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_Name"}, {"用户类型", "Price_type"},
              {"费用名称", "fee_name"}, {"费用", "fee"},        {"日期", "dat"}};
    d.emptyMessage = QStringLiteral("没有查询符合条件的记录！");
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("其他收费报表")}; };
    // The date heading stays empty unless the date box is checked.
    d.report.header = [](const Criteria& c, const Figures&) {
        return QList<HeaderItem>{{QStringLiteral("用户号："), c.text("number")},
                                 {QStringLiteral("用户名："), c.text("name")},
                                 {QStringLiteral("用户类型："), c.text("type")},
                                 {QStringLiteral("费用名称："), c.text("fee")},
                                 {QStringLiteral("交费日期："), c.used("date") ? c.from("date") : QString()}};
    };
    // The true flag marks 费用 as the summed column, totalled under 合计.
    d.report.columns = {{"用户号", "Usr_id"}, {"用户名", "Usr_Name"}, {"用户类型", "Price_Type"},
                        {"费用名称", "Fee_Name"}, {"费用", "Fee", true}, {"日期", "Dat"}};
    d.report.summaryLabel = QStringLiteral("合计：");
    return d;
}

} // namespace ombx::queries
