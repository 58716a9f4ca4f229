// The report designer and the print preview from the keyboard: each fits a
// 1024x768 screen, starts where the work is, and Esc closes it.
#include "designer.h"
#include "keyboardcheck.h"
#include "previewdialog.h"
#include "prompter.h"
#include "reporttemplate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ombx;

// Builds each window in turn and hands it to keys::expectKeyboardFirst. It passes the object name
// of the widget that should take focus first and a screenshot file name.
TEST(ReportWindowsKeyboard, FocusChainFollowsTheScreen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("用户购电记录.rtpl"));
    ASSERT_TRUE(QFile::copy(templatePath(QStringLiteral(OMBX_TEMPLATE_DIR), QStringLiteral("用户购电记录")), path));
    DataSet data;
    data.fields = {"Usr_id", "Usr_Name", "Buy_q", "PMoney", "Invoice", "Addr", "Phone", "MtrNo", "Per_iden", "BT",
                   "Remain", "Price_type", "Dat_Buy", "Optr"};
    RecordingPrompter prompter;

    // Sixty rows give the preview several pages to turn. Names alternate between two samples, and
    // the amount is the quantity times 0.535 to two places; row 0 is 1001, 10, 5.35.
    Report day;
    day.titleLines << QStringLiteral("2024-05-31购电信息");
    day.addHeader(QStringLiteral("操作员："), QStringLiteral("op1"));
    day.addHeader(QStringLiteral("打印日期:"), QStringLiteral("2024-06-01"));
    day.addColumn(QStringLiteral("用户号"), QStringLiteral("Usr_id"));
    day.addColumn(QStringLiteral("用户名"), QStringLiteral("Usr_Name"));
    day.addColumn(QStringLiteral("购电量"), QStringLiteral("Buy_Q"), true);
    day.addColumn(QStringLiteral("金额"), QStringLiteral("PMoney"), true);
    day.addColumn(QStringLiteral("地址"), QStringLiteral("Addr"));
    day.summaryLabel = QStringLiteral("合计:");
    for (int i = 0; i < 60; ++i)
        day.rows.append({QString::number(1001 + i), i % 2 ? QStringLiteral("王明") : QStringLiteral("李红"),
                         QStringLiteral("%1").arg(10 + i), QStringLiteral("%1").arg((10 + i) * 0.535, 0, 'f', 2),
                         QStringLiteral("城关镇建设路%1号").arg(i + 1)});

    // One entry per window; std::function lets lambdas that capture path, data and prompter by
    // reference share one array type.
    const struct {
        const char* first;
        const char* screenshot;
        std::function<QWidget*()> make;
    } windows[] = {
        {"templateEditor", "report-designer.png",
         [&] { return new ReportDesigner(path, data, {{"dateSection", "购电日期：2024-05-01 ~ 2024-05-31"}}, prompter); }},
        // The page takes the keys (arrows scroll, Page Up/Down turn); Tab
        // goes round the tool bar.
        {"pageArea", "print-preview.png", [&] { return new PagedPreviewDialog(day); }},
    };
    for (const auto& win : windows) {
        // unique_ptr deletes each window before the next one is made.
        std::unique_ptr<QWidget> w(win.make());
        keys::expectKeyboardFirst(*w, win.first, win.screenshot);
    }
    EXPECT_TRUE(prompter.entries.isEmpty()); // nothing was changed, nothing asked
}
