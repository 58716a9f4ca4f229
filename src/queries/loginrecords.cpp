// The login records: every login's Admrec row, by account, class and day.
#include "descriptions.h"
#include "query.h"

namespace ombx::queries {

QueryDescription loginRecords()
{
    QueryDescription d;
    d.windowName = QStringLiteral("TFmAdmRec");
    d.caption = QStringLiteral("查询软件操作记录");
    d.menuEntry = QStringLiteral("操作记录");
    Criterion klass;
    klass.kind = Criterion::Kind::List;
    klass.key = QStringLiteral("class");
    klass.caption = QStringLiteral("类别：");
    klass.use = Criterion::Use::AsTyped;
    klass.fixedItems = {QString(), QStringLiteral("管理员"), QStringLiteral("操作员")};
    Criterion day = dayCriterion("day", QStringLiteral("操作日期："));
    day.use = Criterion::Use::Checked; // the check box switches the day on
    d.criteria = {textCriterion("account", QStringLiteral("帐号：")), klass, day};
    d.base = QStringLiteral("Select ID,Name,Class,BeginDat,EndDat,Memo from AdmRec where 1=1");
    // A normal exit completes its login's EndDat, so the day finds the
    // sessions that began and ended on it; one that ended abnormally keeps an
    // empty EndDat and is found by the other criteria.
    d.pieces = {
        {"account", QStringLiteral("  And ID={v}")},
        {"class", QStringLiteral("  And Class={v}")},
        {"day", QStringLiteral("  And BeginDat>={from} And EndDat<={to}")},
    };
    d.grid = {{"帐号", "ID"},           {"姓名", "Name"},         {"级别", "Class"},
              {"开始时间", "BeginDat"}, {"结束时间", "EndDat"}, {"备注", "Memo"}};
    d.emptyMessage = QStringLiteral("没有查询到记录！");
    d.report.title = [](const Criteria&) { return QStringList{QStringLiteral("操作软件记录")}; };
    d.report.header = [](const Criteria& c, const Figures&) {
        return QList<HeaderItem>{{QStringLiteral("级别："), c.text("class")},
                                 {QStringLiteral("帐号："), c.text("account")},
                                 {QStringLiteral("日期："), c.from("day")}};
    };
    for (const GridColumn& g : d.grid)
        d.report.columns.append({g.title, g.field});
    return d; // no export
}

} // namespace ombx::queries
