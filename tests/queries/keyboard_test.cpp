// Every query and report window from the keyboard: the focus starts in its
// first criterion, Tab follows the screen to the buttons, Esc closes it.
#include "keyboardcheck.h"
#include "queryfixture.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <iterator>

namespace ombx::queries {

TEST_F(QueryFixture, FocusChainFollowsTheScreen)
{
    // The field each window starts in (a calendar's is its day grid). A
    // window with a screenshot first runs its query on the reference office,
    // so that the picture shows rows.
    const struct Window {
        const char* name;
        const char* first;
        const char* screenshot = "";
        QList<std::pair<const char*, const char*>> criteria = {};
    } windows[] = {
        {"TFmUserSearch", "numberEdit", "query-customers.png"},
        {"TFmUserBuy", "numberEdit"},
        {"TFmdetail", "dateFrom", "query-purchase-details.png", {{"date", "2024-05-31..2024-06-01"}}},
        {"TFmMonthSearch", "monthYear"},
        {"TFmDay", "qt_calendar_calendarview", "report-day.png", {{"day", "2024-05-31"}}},
        {"TFmDayTotal", "qt_calendar_calendarview"},
        {"TFmMonthTotal", "monthYear", "report-month-total.png", {{"month", "2024 05"}}},
        {"TFmDelSearch", "modelList"},
        {"TFmMoveSearch", "operatorEdit"},
        {"TFmAddSearch", "operatorEdit"},
        {"TFmRetuSearch", "numberEdit"},
        {"TFmOrganize", "monthYear"},
        {"TFmOrganizeday", "qt_calendar_calendarview"},
        {"TFmDateSearch", "dateFrom"},
        {"TFmWasteNumSearch", "numberEdit"},
        {"TFmFeerpt", "numberEdit"},
        {"TFmAdmRec", "accountEdit"},
    };
    for (const QueryDescription& d : queryDescriptions()) {
        const Window* win = std::find_if(std::begin(windows), std::end(windows),
                                         [&d](const Window& w) { return d.windowName == w.name; });
        ASSERT_NE(win, std::end(windows)) << "no first field given for " << d.windowName.toStdString();
        QueryWindow w(d, ctx);
        for (const auto& [key, value] : win->criteria)
            set(w, key, value);
        if (*win->screenshot)
            w.onQuery();
        keys::expectKeyboardFirst(w, win->first, win->screenshot);
    }
}

// 用户购电's grid shows every column, 备注 the last, without scrolling
// sideways on a 1024-pixel screen.
TEST_F(QueryFixture, TheUserBuyGridShowsEveryColumnAt1024)
{
    // A long remark, as a meter change or a reissue leaves one.
    ctx.db->exec("update UsrBuy set Memo = '换表：原表读数12345千瓦时，新表读数0，客户已签字确认' where Memo = '换表'");
    const auto w = open("TFmUserBuy");
    ASSERT_TRUE(w);
    w->onQuery();
    keys::showActive(*w);
    auto* grid = w->findChild<QTableView*>("grid");
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->model()->rowCount(), 1);
    const int last = grid->model()->columnCount() - 1;
    EXPECT_EQ(grid->model()->headerData(last, Qt::Horizontal).toString(), QString("备注"));
    EXPECT_LE(w->frameGeometry().width(), 1024);
    const QHeaderView* header = grid->horizontalHeader();
    EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last), grid->viewport()->width());
    EXPECT_GE(header->sectionSize(last), grid->fontMetrics().horizontalAdvance("备注"));
    keys::saveScreenshot(*w, "query-user-buy.png");
}

} // namespace ombx::queries
