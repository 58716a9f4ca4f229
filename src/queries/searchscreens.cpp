// The query screens: customers, purchases, purchase details, closed
// accounts, transfers, card reissues, meter read-backs and quantity refunds.
#include "descriptions.h"
#include "designer.h"
#include "query.h"
#include "report.h"

namespace ombx::queries {
namespace {

using Use = Criterion::Use;
using Totals = QueryDescription::Totals;

// Fills the operator list of the purchase details. Only accounts of class 1 are offered, and only
// the id column is shown.
const QString kOperators = QStringLiteral("Select id  From Adm where Class=1");

// The customer's purchases joined to the customer and the price type; a
// purchase whose customer or price type is gone is still listed.
const QString kPurchaseJoins = QStringLiteral(" from Usrbuy B") + QStringLiteral(" left outer join Usr U on U.Usr_id=B.Usr_id")
                               + QStringLiteral(" left outer join  PriceType p on U.Price_id=P.Price_id ");

// The report header pair of a date range: "从<from>至<to>", or empty when off.
HeaderItem rangeHeader(const QString& label, const Criteria& c, const QString& key)
{
    // The label is always kept. Only the value depends on fromTo, so an unused range still prints
    // its label, followed by whatever fromTo returns.
    return {label, c.fromTo(key)};
}

// Gives the criterion's text only when it is used, otherwise an empty string. A header entry for
// an unused criterion then shows its label with nothing after it.
QString usedText(const Criteria& c, const QString& key) { return c.used(key) ? c.text(key) : QString(); }
// Gives the first day of a day or range criterion when it is used, otherwise an empty string.
QString usedDay(const Criteria& c, const QString& key) { return c.used(key) ? c.from(key) : QString(); }

} // namespace

// Each piece carries the key of the criterion it belongs to. The same keys name the criteria, the
// pieces and the header's values.
QueryDescription customerSearch()
{
    QueryDescription d;
    // Also the object name of the QueryWindow that shows this description.
    d.windowName = QStringLiteral("TFmUserSearch");
    // The chained assignment gives the caption, the menu entry and the export name one text.
    d.caption = d.menuEntry = d.exportName = QStringLiteral("用户查询");
    d.criteria = {
        digitsCriterion("number", QStringLiteral("用户号：")),
        textCriterion("name", QStringLiteral("用户名：")),
        listCriterion("type", QStringLiteral("用户类型："), QStringLiteral("Select Price_id,Price_Type From PriceType"),
                      {"Price_Type"}, false, Use::AsTyped),
        rangeCriterion("date", QStringLiteral("开户日期：从"), QStringLiteral("至"), QStringLiteral("开户日期不符合要求！")),
    };
    // The price type is joined in the Where clause. A customer whose price type is missing is
    // therefore not listed. Every piece starts with " and", so the base must end inside that
    // Where.
    d.base = QStringLiteral("Select U.Usr_id,U.Usr_Name,U.Phone,U.addr,U.Per_iden,U.BT,P.Price_type,U.Dat,U.Optr from Usr U,PriceType P Where P.Price_id=U.Price_id");
    // Placeholder forms: {v} is compared with =. {%v%} with Like matches text containing what was
    // typed. {from}/{to} bound a date range.
    d.pieces = {
        {"number", QStringLiteral(" and U.Usr_id={v}")},
        {"name", QStringLiteral(" And U.Usr_Name Like {%v%}")},
        {"type", QStringLiteral(" And P.Price_Type={v}")},
        {"date", QStringLiteral(" And U.Dat>={from} and U.Dat<={to}")},
    };
    // The grid and the printed columns are separate lists in their own order. On paper the type
    // comes before BT.
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_Name"}, {"BT", "BT"},          {"用户类型", "Price_type"}, {"电话", "Phone"},
              {"地址", "addr"},     {"身份证", "Per_iden"}, {"开户日期", "Dat"}, {"经办人", "Optr"}};
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("用户信息")}; };
    // The header ignores the figures. Both halves of the opening date are empty when no date range
    // is used, so their labels print alone.
    d.report.header = [](const Criteria& c, const Figures&) {
        return QList<HeaderItem>{{QStringLiteral("用户号："), c.trimmed("number")},
                                 {QStringLiteral("用户名："), c.trimmed("name")},
                                 {QStringLiteral("用户类型："), c.trimmed("type")},
                                 {QStringLiteral("开户日期： 从"), usedDay(c, "date")},
                                 {QStringLiteral("至"), c.used("date") ? c.to("date") : QString()}};
    };
    d.report.columns = {{"用户号", "Usr_id"}, {"用户名", "Usr_Name"}, {"用户类型", "Price_Type"},
                        {"BT", "BT"},         {"电话", "Phone"},      {"身份证", "Per_iden"},
                        {"地址", "Addr"},     {"开户日期", "Dat"},    {"经办人", "Optr"}};
    return d;
}

// Printing goes through the template named in report.templateName, filled from report.variables.
// For that reason no printed columns are listed here.
QueryDescription purchaseRecords()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmUserBuy");
    d.caption = QStringLiteral("用户购电记录");
    d.menuEntry = QStringLiteral("用户购电");
    d.exportName = QStringLiteral("用户购电查询");
    d.criteria = {
        digitsCriterion("number", QStringLiteral("用户号：")),
        textCriterion("name", QStringLiteral("用户名：")),
        rangeCriterion("date", QStringLiteral("购电日期：从"), QStringLiteral("至")),
    };
    // The left outer joins keep a purchase whose customer or price type is gone; its customer
    // fields come back empty. " Where 1=1 " lets every piece begin with " and".
    d.base = QStringLiteral("Select B.Usr_id,B.Usr_Name,B.Buy_T,B.Buy_q,B.PMoney,B.Invoice,B.Dat_Buy,B.Optr,B.Memo,U.Addr,U.Phone,U.MtrNo,U.Per_iden,U.BT,P.Price_type ")
             + QStringLiteral(" from Usrbuy B ") + QStringLiteral(" left outer join Usr U on U.Usr_id=B.Usr_id")
             + QStringLiteral(" left outer join  PriceType p on U.Price_id=P.Price_id ") + QStringLiteral(" Where 1=1 ");
    // The two "name" pieces share one key. The third member of the later one lists the criteria
    // whose use leaves it out.
    d.pieces = {
        {"number", QStringLiteral(" and  B.Usr_id ={v}")},
        {"name", QStringLiteral(" and  B.Usr_name like {%v%}")},
        // A name alone: the names that contain the text are found first
        // (among the distinct names, through their trigram index), then
        // their purchases through the name index, instead of walking every
        // purchase; the like condition above still decides, so the rows are
        // the same.
        {"name", QStringLiteral(" and B.Usr_name in ({names%v%})"), {"number", "date"}},
        {"date", QStringLiteral("  And B.Dat_Buy>={from}  and B.Dat_Buy<={to}")},
    };
    // Appended after the pieces. Each customer's purchases come together, in date order.
    d.ordering = QStringLiteral(" Order by B.Usr_id,B.Dat_Buy");
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_Name"}, {"购电次数", "Buy_T"}, {"购电量", "Buy_q"}, {"金额", "PMoney"},
              {"发票", "Invoice"},  {"购电日期", "Dat_Buy"}, {"经办人", "Optr"},   {"备注", "Memo"}};
    // The totals row sums the kWh and money columns as decimals. quantityRefunds uses Whole
    // instead.
    d.totals = Totals::Decimal;
    d.summedFields = {"Buy_q", "PMoney"};
    // Shown when the query returns no rows.
    d.emptyMessage = QStringLiteral("此用户没有购电信息！");
    d.failureMessage = QStringLiteral("数据库打开失败！");
    d.report.templateName = QStringLiteral("用户购电记录");
    // dateSection is empty when no date range is used, so the template prints nothing there. With
    // a range it reads "购电日期：<from> ~ <to>".
    d.report.variables = [](const Criteria& c) {
        const QString section = c.used("date")
                                    ? QStringLiteral("购电日期：") + c.from("date") + QStringLiteral(" ~ ") + c.to("date")
                                    : QString();
        return QMap<QString, QString>{{QStringLiteral("dateSection"), textVariable(section)}};
    };
    return d;
}

// The template name must match purchaseRecords' report.templateName. The Where 1=0 query returns
// no rows, only the field list, and the designer fills dateSection from the sample value.
DesignedTemplate designedPurchaseRecords()
{
    return {QStringLiteral("用户购电记录"),
            QStringLiteral("Select B.Usr_id,B.Usr_Name,B.Buy_q,B.PMoney,B.Invoice,U.Addr,U.Phone,U.MtrNo,U.Per_iden,U.BT,"
                           "U.Remain,P.Price_type,B.Dat_Buy,B.Optr from Usrbuy B,Usr U,PriceType p Where 1=0 "),
            {{QStringLiteral("dateSection"), QStringLiteral("购电日期：2024-05-01 ~ 2024-05-31")}}};
}

// The date piece supplies the Where that kPurchaseJoins lacks. That is why it is listed first,
// with the operator piece's And after it.
QueryDescription purchaseDetails()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmdetail");
    d.caption = d.menuEntry = QStringLiteral("购电详细信息");
    d.exportName = QStringLiteral("用户用电详细查询");
    // Replaces the default group title, here with an ASCII colon.
    d.groupTitle = QStringLiteral("查询条件:");
    d.criteria = {
        datesCriterion("date", QStringLiteral("售电日期 从："), QStringLiteral("至："), QStringLiteral("日期选择不正确！")),
        listCriterion("operator", QStringLiteral("操作员"), kOperators, {"id"}, false, Use::Checked),
    };
    d.base = QStringLiteral("Select B.Usr_id,B.Usr_Name,B.Buy_q,B.PMoney,B.Invoice,U.Addr,U.Phone,U.MtrNo,U.Per_iden,U.BT,P.Price_type,B.Dat_Buy,B.Memo,B.Optr ")
             + kPurchaseJoins;
    d.pieces = {
        {"date", QStringLiteral("Where B.Dat_Buy>={from} And B.Dat_Buy<={to}")},
        // Ticked with an empty list text, it still asks for the empty operator.
        {"operator", QStringLiteral(" And B.Optr={v}")},
    };
    d.ordering = QStringLiteral("  Order by B.Dat_Buy");
    // The customers: "Select distinct(B.Usr_id) " with the same joins and
    // conditions, counted in the rows already read.
    d.counters = {{QStringLiteral("购电总次数："), QString()}, {QStringLiteral("购电总户数："), QStringLiteral("Usr_id")}};
    d.grid = {{"用户号", "Usr_id"},    {"用户名", "Usr_Name"},  {"购电量", "Buy_q"},      {"金  额", "PMoney"},
              {"发  票", "Invoice"},   {"地  址", "Addr"},      {"电  话", "Phone"},      {"表  号", "MtrNo"},
              {"身份证", "Per_iden"},  {"倍  率", "BT"},        {"用户类型", "Price_type"}, {"购电日期", "Dat_Buy"},
              {"购电备注", "Memo"},    {"操作员", "Optr"}};
    d.totals = Totals::Decimal;
    d.summedFields = {"Buy_q", "PMoney"};
    d.emptyMessage = QStringLiteral("此日没有售电信息！");
    // Landscape, to give room to the fourteen printed columns.
    d.report.landscape = true;
    d.report.title = [](const Criteria& c) {
        return QStringList{QStringLiteral("从") + c.from("date") + QStringLiteral("至") + c.to("date")
                           + QStringLiteral("售电信息")};
    };
    // When fewer counters arrive than expected, Figures::value falls back to "0". An unused
    // operator prints as "所有操作员".
    d.report.header = [](const Criteria& c, const Figures& counters) {
        return QList<HeaderItem>{
            {QStringLiteral("售电操作员："), c.used("operator") ? c.text("operator") : QStringLiteral("所有操作员")},
            {QStringLiteral("购电总次数："), counters.value(0, QStringLiteral("0"))},
            {QStringLiteral("购电总户数："), counters.value(1, QStringLiteral("0"))}};
    };
    // The true marks the printed columns that are summed, matching the kWh and money fields in
    // summedFields.
    d.report.columns = {{"用户号", "Usr_id"},  {"用户名", "Usr_Name"},       {"购电量", "Buy_Q", true},
                        {"金额", "PMoney", true}, {"发票", "Invoice"},     {"地址", "addr"},
                        {"电话", "phone"},     {"表号", "MtrNo"},          {"身份证", "Per_iden"},
                        {"倍率", "BT"},        {"用户类型", "Price_type"}, {"购电日期", "Dat_Buy"},
                        {"购电备注", "Memo"},  {"经办人", "Optr"}};
    d.report.summaryLabel = QStringLiteral("合计：");
    return d;
}

QueryDescription closedAccounts()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmDelSearch");
    d.caption = d.menuEntry = d.exportName = QStringLiteral("销户查询");
    // The model list shows two fields per entry, and the true adds an empty first entry. Its piece
    // matches Mtr_Type with Like against the chosen text.
    d.criteria = {
        listCriterion("model", QStringLiteral("电表型号："), QStringLiteral("Select Mtr_Type,Mtr_Spec from MtrType"),
                      {"Mtr_Type", "Mtr_Spec"}, true),
        listCriterion("type", QStringLiteral("用户类型："), QStringLiteral("Select Price_Type from PriceType"),
                      {"Price_Type"}, true),
        dayCriterion("date", QStringLiteral("销户日期：")),
    };
    d.base = QStringLiteral("Select Usr_id,Usr_Name,Mtr_Type,Rate,Mtr_Price,Phone,E_Date,Addr,Buy_T,B_Date from DelUsr Where 1=1");
    // The chosen price type is matched, as contained text, against the Mtr_Price column of DelUsr.
    d.pieces = {
        {"model", QStringLiteral("  And Mtr_Type Like {%v%}")},
        {"type", QStringLiteral("  And Mtr_Price Like {%v%}")},
        {"date", QStringLiteral(" And E_Date>={from} And E_Date<={to}")},
    };
    // Buy_T and B_Date are selected but left out of the grid. They appear only on paper, through
    // report.columns.
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_Name"}, {"电表型号", "Mtr_Type"}, {"容量", "Rate"},
              {"用户类型", "Mtr_Price"}, {"电话", "Phone"}, {"销户日期", "E_Date"},   {"地址", "Addr"}};
    d.report.landscape = true;
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("销户信息")}; };
    // The model and type pass c.text as it stands. The date goes through usedDay, so only an
    // unused date prints empty.
    d.report.header = [](const Criteria& c, const Figures&) {
        return QList<HeaderItem>{{QStringLiteral("电表类型："), c.text("model")},
                                 {QStringLiteral("用户类型："), c.text("type")},
                                 {QStringLiteral("销户日期："), usedDay(c, "date")}};
    };
    d.report.columns = {{"用户号", "Usr_id"},    {"用户名", "Usr_Name"}, {"电表型号", "Mtr_Type"}, {"用户类型", "Mtr_Price"},
                        {"容量", "Rate"},        {"购电次数", "Buy_T"},  {"电话", "Phone"},        {"开户日期", "B_Date"},
                        {"销户日期", "E_Date"},  {"地址", "Addr"}};
    return d;
}

// The operator is a free text box compared with = against Optr, so only an exact name matches.
QueryDescription transfers()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmMoveSearch");
    d.caption = d.menuEntry = d.exportName = QStringLiteral("过户查询");
    d.criteria = {
        textCriterion("operator", QStringLiteral("经办人：")),
        rangeCriterion("date", QStringLiteral("过户日期： 从"), QStringLiteral("至")),
    };
    d.base = QStringLiteral("Select Usr_id,Usr_name,Usr_iden,Usr_addr,Usr_phone,Move_date,Optr,Memo From MoveUsr where 1=1 ");
    d.pieces = {
        {"operator", QStringLiteral(" And Optr={v}")},
        {"date", QStringLiteral(" And Move_Date>={from} And Move_Date<={to}")},
    };
    d.grid = {{"用户号", "Usr_id"},    {"用户名", "Usr_name"},   {"身份证", "Usr_iden"}, {"地址", "Usr_addr"},
              {"电话", "Usr_phone"},   {"过户日期", "Move_date"}, {"经办人", "Optr"},    {"备注", "Memo"}};
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("过户信息")}; };
    d.report.header = [](const Criteria& c, const Figures&) {
        return QList<HeaderItem>{rangeHeader(QStringLiteral("过户日期："), c, "date"),
                                 {QStringLiteral("经办人："), usedText(c, "operator")}};
    };
    d.report.columns = {{"用户号", "Usr_id"},   {"用户名", "Usr_Name"},    {"电话", "Usr_Phone"}, {"身份证", "Usr_iden"},
                        {"地址", "Usr_addr"},   {"过户日期", "Move_Date"}, {"经办人", "Optr"}};
    return d;
}

// The printed columns are copied from the grid below, so paper and screen always show the same
// columns in the same order, with no summed column.
QueryDescription cardReissues()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmAddSearch");
    d.caption = d.menuEntry = d.exportName = QStringLiteral("补卡查询");
    d.criteria = {
        textCriterion("operator", QStringLiteral("经办人：")),
        rangeCriterion("date", QStringLiteral("补卡日期： 从"), QStringLiteral("至")),
    };
    d.base = QStringLiteral("Select Usr_id,Usr_name,B_quant,Add_Quant,Dat,Optr,Memo From AddCard where 1=1 ");
    d.pieces = {
        {"operator", QStringLiteral(" And Optr={v}")},
        {"date", QStringLiteral(" And Dat>={from} And Dat<={to}")},
    };
    d.grid = {{"用户号", "Usr_id"}, {"用户名", "Usr_name"}, {"原电量", "B_quant"}, {"补购电量", "Add_Quant"},
              {"补卡日期", "Dat"},  {"经办人", "Optr"},     {"备注", "Memo"}};
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("补卡信息")}; };
    d.report.header = [](const Criteria& c, const Figures&) {
        return QList<HeaderItem>{rangeHeader(QStringLiteral("补卡日期："), c, "date"),
                                 {QStringLiteral("经办人："), usedText(c, "operator")}};
    };
    // Copies only the title and field, so the printed copy's third member is left at its default.
    for (const GridColumn& g : d.grid)
        d.report.columns.append({g.title, g.field});
    return d;
}

// The customer number here is a plain text box, compared with = against Usr_id.
QueryDescription meterReadBacks()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmRetuSearch");
    d.caption = d.menuEntry = d.exportName = QStringLiteral("回抄查询");
    d.criteria = {
        textCriterion("number", QStringLiteral("用户号：")),
        rangeCriterion("date", QStringLiteral("回抄日期： 从"), QStringLiteral("至")),
    };
    d.base = QStringLiteral("Select Usr_id,Usr_name,Active_Eng,Used_Eng,Alarm1,Alarm2,Card_T,Ret_Date From Retu where 1=1 ");
    d.pieces = {
        {"number", QStringLiteral(" And Usr_id={v}")},
        {"date", QStringLiteral(" And Ret_Date>={from} And Ret_Date<={to}")},
    };
    d.grid = {{"用户号", "Usr_id"},     {"用户名", "Usr_name"}, {"剩余电量", "Active_Eng"}, {"已用电量", "Used_Eng"},
              {"报警电量", "Alarm1"},   {"拉闸电量", "Alarm2"}, {"用卡次数", "Card_T"},     {"回抄日期", "Ret_Date"}};
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("回抄信息")}; };
    d.report.header = [](const Criteria& c, const Figures&) {
        return QList<HeaderItem>{rangeHeader(QStringLiteral("回抄日期："), c, "date"),
                                 {QStringLiteral("用户号："), usedText(c, "number")}};
    };
    for (const GridColumn& g : d.grid)
        d.report.columns.append({g.title, g.field});
    return d;
}

// Select * brings every column of WasteNum. The grid and print pick theirs by name (Usrid,
// UsrName, ENum and the rest).
QueryDescription quantityRefunds()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmWasteNumSearch");
    d.caption = d.menuEntry = d.exportName = QStringLiteral("退补电量查询");
    d.criteria = {
        textCriterion("number", QStringLiteral("用户号：")),
        textCriterion("name", QStringLiteral("用户名：")),
        dayCriterion("date", QStringLiteral("退补日期：")),
    };
    d.base = QStringLiteral("Select * from WasteNum where 1=1 ");
    d.pieces = {
        // The number goes in bare: it must be a number.
        {"number", QStringLiteral(" And UsrId={#v}")},
        {"name", QStringLiteral(" And UsrName Like {%v%}")},
        {"date", QStringLiteral(" And Dat>={from} And Dat<={to}")},
    };
    d.grid = {{"用 户 号", "Usrid"}, {"用 户 名", "UsrName"}, {"退补电量", "ENum"}, {"地    址", "Addr"},
              {"电    话", "Phone"}, {"退补日期", "Dat"},      {"备    注", "Memo"}};
    // Whole, not Decimal, for the single refunded quantity column ENum. It is also the printed
    // column marked to be summed.
    d.totals = Totals::Whole;
    d.summedFields = {"ENum"};
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("退补电量信息")}; };
    d.report.header = [](const Criteria& c, const Figures&) {
        // The number and name print as c.text gives them. Only the date goes through usedDay.
        return QList<HeaderItem>{{QStringLiteral("用户号："), c.text("number")},
                                 {QStringLiteral("用户名："), c.text("name")},
                                 {QStringLiteral("退补日期："), usedDay(c, "date")}};
    };
    d.report.printDateLabel = QStringLiteral("打印日期:");
    d.report.columns = {{"用户号", "Usrid"}, {"用户名", "UsrName"}, {"退补购电量", "ENum", true}, {"地址", "Addr"},
                        {"电话", "Phone"},   {"退补日期", "Dat"},   {"备注", "Memo"}};
    d.report.summaryLabel = QStringLiteral("合计:");
    return d;
}

} // namespace ombx::queries
