/*
 * Checks the report designer window and the data it is handed. designerData runs a template's
 * statement against a test database and returns its column names with no rows, and
 * openReportDesigner reports a failing statement through the prompter instead of opening. The
 * Designer fixture copies the shipped receipt template into a fresh temporary folder for each
 * test. The tests drive ReportDesigner through its editor text, refresh(), save(), the save button
 * and reject(). They then check the file on disk, the preview report, the trailing '*' in the
 * window title and what the RecordingPrompter recorded.
 */
#include "appcontext.h"
#include "descriptions.h"
#include "designer.h"
#include "prompter.h"
#include "receipt.h"
#include "report.h"
#include "reporttemplate.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

// Folder of the shipped templates, taken from the OMBX_TEMPLATE_DIR macro given at build time;
// every fixture copies from here.
const QString kTemplates = QStringLiteral(OMBX_TEMPLATE_DIR);

// Decodes the whole file as UTF-8, or returns an empty string when it cannot be opened, so a
// missing file reads as an empty text.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(DesignerData, TheStatementsGiveTheTemplatesColumnsAndNoRows)
{
    TestProgramDir dir;
    RecordingPrompter prompter;
    const auto receipt = designerData(receipt::designedTemplate(), dir.db(), prompter);
    ASSERT_TRUE(receipt);
    // QStringList equality compares position by position, so the statement's column order matters
    // as well as its names.
    EXPECT_EQ(receipt->fields, (QStringList{"Usr_id", "Usr_Name", "Buy_q", "PMoney", "Invoice", "Addr", "Phone",
                                            "MtrNo", "Per_iden", "BT", "Remain", "Price_type", "Dat_Buy", "Optr",
                                            "Base_P", "Addon_p", "Plus_p", "City_p", "Sanxia_p", "Price"}));
    EXPECT_TRUE(receipt->rows.isEmpty());
    const auto purchases = designerData(queries::designedPurchaseRecords(), dir.db(), prompter);
    ASSERT_TRUE(purchases);
    // The purchase records statement yields 14 columns; an empty prompter afterwards means neither
    // statement raised a message.
    EXPECT_EQ(purchases->fields.size(), 14);
    EXPECT_TRUE(prompter.entries.isEmpty());
}

TEST(DesignerData, ADatabaseErrorSaysSoAndTheCommandEnds)
{
    // The price types are gone.
    TestProgramDir dir;
    dir.db().exec("ALTER TABLE PriceType RENAME TO PriceGone"); // the receipt's statement reads the price types
    RecordingPrompter prompter;
    // openReportDesigner takes everything it needs from the context: program folder, database and
    // prompter.
    AppContext ctx;
    ctx.programDir = dir.path();
    ctx.db = &dir.db();
    ctx.prompter = &prompter;
    // The command returns false, and the only prompt recorded is the database error text.
    EXPECT_FALSE(openReportDesigner(receipt::designedTemplate(), ctx));
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("数据库打开失败！")});
}

// Fixture: a temporary folder with Report/ holding a copy of the shipped receipt template, and a
// DataSet with ten fields and no rows, so the designer has to fall back to sample values.
class Designer : public ::testing::Test {
protected:
    Designer()
    {
        m_path = m_dir.filePath(QStringLiteral("Report/收款凭据.rtpl"));
        // The folder is made first because QFile::copy does not create missing folders and would
        // fail silently here.
        QDir().mkpath(m_dir.filePath(QStringLiteral("Report")));
        QFile::copy(templatePath(kTemplates, QStringLiteral("收款凭据")), m_path);
        m_data.fields = {"Usr_id", "Usr_Name", "Buy_q", "PMoney", "Invoice", "Addr", "Price_type", "MtrNo",
                         "Price", "Optr"};
    }
    QTemporaryDir m_dir;
    QString m_path;
    DataSet m_data;
    RecordingPrompter m_prompter;
};

TEST_F(Designer, OpensEditsAndSavesTheReceipt)
{
    // The map hands the template a BigNum variable alongside the fields.
    ReportDesigner designer(m_path, m_data, {{"BigNum", "伍拾叁元伍角"}}, m_prompter);
    const QString original = readText(m_path);
    EXPECT_EQ(designer.editor()->toPlainText(), original);
    EXPECT_TRUE(designer.errorText().isEmpty());
    // The shipped receipt previews as a single page on its own 100x58 mm custom paper.
    EXPECT_EQ(designer.previewPages(), 1);
    EXPECT_EQ(designer.previewReport().page.customSize, QSizeF(100, 58));
    // Sample values while the statement gives no rows.
    EXPECT_TRUE(designer.sampleBox()->isChecked());
    // Column 1 is Usr_Name in m_data.fields, so the first sample row shows a sample name there.
    EXPECT_EQ(designer.previewReport().rows.value(0).value(1), QStringLiteral("王明"));

    QString edited = original;
    edited.replace(QStringLiteral("| 购电凭据"), QStringLiteral("| 购电收款凭据"));
    edited.replace(QStringLiteral("page 100x58 margins=2"), QStringLiteral("page A5 margins=10"));
    // Selecting all and inserting replaces the text as an edit, which marks the document modified.
    designer.editor()->selectAll();
    designer.editor()->insertPlainText(edited);
    // refresh() parses the editor text again; the preview then uses A5, and the '*' marks unsaved
    // changes.
    designer.refresh();
    EXPECT_EQ(designer.previewReport().page.paper, Paper::A5);
    EXPECT_TRUE(designer.windowTitle().endsWith('*'));

    // Clicking the button saves: the file matches the edited text, the '*' goes and nothing is
    // prompted.
    designer.saveButton()->click();
    EXPECT_EQ(readText(m_path), edited);
    EXPECT_FALSE(designer.windowTitle().endsWith('*'));
    EXPECT_TRUE(m_prompter.entries.isEmpty());
}

TEST_F(Designer, ShowsTheLinesItCannotReadAndStillPreviewsTheRest)
{
    ReportDesigner designer(m_path, m_data, {}, m_prompter);
    // The last line misspells its keyword; the error must name that line while the good text line
    // still reaches the title band.
    designer.editor()->setPlainText(QStringLiteral("page 100x58\n\ntext 0 0 96 7 | 购电凭据\ntxet 0 8 9 9 | 错\n"));
    designer.refresh();
    EXPECT_TRUE(designer.errorText().startsWith(QStringLiteral("第4行："))) << designer.errorText().toStdString();
    EXPECT_EQ(designer.previewReport().layout->band(ReportTemplate::Title).items.size(), 1);
    EXPECT_EQ(designer.previewPages(), 1);
}

TEST_F(Designer, AMissingTemplateStartsEmptyAndSavingCreatesIt)
{
    // The folders New/Report do not exist yet, so saving must create them.
    const QString path = m_dir.filePath(QStringLiteral("New/Report/用户购电记录.rtpl"));
    ReportDesigner designer(path, m_data, {}, m_prompter);
    // A missing file gives an empty editor, yet the preview still shows one page.
    EXPECT_TRUE(designer.editor()->toPlainText().isEmpty());
    EXPECT_EQ(designer.previewPages(), 1);
    designer.editor()->setPlainText(QStringLiteral("page A4\ntext 0 0 50 8 | 用户购电记录\n"));
    ASSERT_TRUE(designer.save());
    EXPECT_EQ(readText(path), QStringLiteral("page A4\ntext 0 0 50 8 | 用户购电记录\n"));
}

TEST_F(Designer, ClosingWithChangesAsksAndKeepsTheFileOnCancel)
{
    const QString original = readText(m_path);
    {
        ReportDesigner designer(m_path, m_data, {}, m_prompter);
        designer.editor()->appendPlainText(QStringLiteral("text 0 50 10 4 | 新的"));
        // The queued false answers the save question with no, so reject() leaves the file as it
        // was; the second block answers yes and the appended line is saved.
        m_prompter.answer({false});
        designer.reject();
        EXPECT_EQ(m_prompter.texts(), QStringList{QStringLiteral("模板已修改，是否保存？")});
        EXPECT_EQ(readText(m_path), original);
    }
    {
        ReportDesigner designer(m_path, m_data, {}, m_prompter);
        designer.editor()->appendPlainText(QStringLiteral("text 0 50 10 4 | 新的"));
        m_prompter.answer({true});
        designer.reject();
        EXPECT_TRUE(readText(m_path).endsWith(QStringLiteral("| 新的")));
    }
}

TEST_F(Designer, ASaveThatFailsSaysSoAndKeepsTheEdits)
{
    // A folder cannot be written as a file: save() fails, one error prompt is recorded, and the
    // editor stays modified so the edits are not lost.
    ReportDesigner designer(m_dir.filePath(QStringLiteral("Report")), m_data, {}, m_prompter); // a folder
    designer.editor()->insertPlainText(QStringLiteral("page A4\n"));
    EXPECT_FALSE(designer.save());
    ASSERT_EQ(m_prompter.entries.size(), 1);
    EXPECT_EQ(m_prompter.entries[0].kind, RecordingPrompter::Entry::Error);
    EXPECT_TRUE(m_prompter.entries[0].text.startsWith(QStringLiteral("模板保存失败")));
    EXPECT_TRUE(designer.editor()->document()->isModified());
}

} // namespace

// The purchase report's designer: the names list gives each field's caption,
// every field of the template has a sample value (Buy_T and Memo are not in
// the statement), and the window opens within the screen.
TEST_F(Designer, ThePurchaseReportShowsCaptionsAndSamplesForEveryField)
{
    const QString path = m_dir.filePath(QStringLiteral("Report/用户购电记录.rtpl"));
    ASSERT_TRUE(QFile::copy(templatePath(kTemplates, QStringLiteral("用户购电记录")), path));
    DataSet data;
    data.fields = {"Usr_id", "Usr_Name", "Buy_q", "PMoney", "Invoice", "Addr", "Phone", "MtrNo", "Per_iden", "BT",
                   "Remain", "Price_type", "Dat_Buy", "Optr"};
    ReportDesigner designer(path, data, {{"dateSection", "购电日期：2024-05-01 ~ 2024-05-31"}}, m_prompter);
    // Each entry of the names list shows the field and its caption, while Qt::UserRole keeps the
    // bare field name.
    auto* names = designer.findChild<QListWidget*>("templateNames");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->item(0)->text(), QString("Usr_id  用户号"));
    EXPECT_EQ(names->item(0)->data(Qt::UserRole).toString(), QString("Usr_id"));
    const Report& r = designer.previewReport();
    ASSERT_FALSE(r.rows.isEmpty());
    // A cell starting with '[' would be a placeholder left unexpanded, so every field must have a
    // sample value.
    for (const QString& cell : r.rows.first())
        EXPECT_FALSE(cell.startsWith('[')) << cell.toStdString();
    // The designer's size must fit the primary screen's available area, which excludes task bars.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_LE(designer.width(), screen.width());
    EXPECT_LE(designer.height(), screen.height());
}
