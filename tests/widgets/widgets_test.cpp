#include "digitedit.h"
#include "folderdialog.h"
#include "forms.h"
#include "keyboardcheck.h"
#include "prompter.h"
#include "qtprompter.h"
#include "translations.h"
#include "workprogress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace ombx;

// Nothing typed into a whole-number field is dropped: "12.5" stays "12.5"
// (never 125), the refusal stands beside the field and the button it guards
// stays disabled until the entry is a whole number again.
TEST(DigitEdit, KeepsWhatWasTypedAndHoldsItsButtonUntilCorrected)
{
    QWidget window;
    window.resize(400, 120);
    auto* edit = new DigitEdit(&window);
    edit->setObjectName("quantityEdit");
    edit->setRefusalHint("只收整千瓦时");
    edit->setGeometry(10, 10, 100, 24);
    auto* buy = new QPushButton("购电", &window);
    buy->setGeometry(10, 60, 80, 28);
    edit->guard(buy);
    window.show();
    const struct {
        const char* typed;
        bool refused;
    } cases[] = {
        {"125", false}, {"12.5", true}, {"12,5", true}, {"-5", true}, {"1e3", true}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed)); // not a character dropped
        EXPECT_EQ(edit->refuses(), c.refused);
        EXPECT_EQ(buy->isEnabled(), !c.refused);
        auto* hint = window.findChild<QLabel*>("quantityEditRefusal");
        EXPECT_EQ(hint && hint->isVisible(), c.refused);
        EXPECT_EQ(edit->shownHint(), c.refused ? QString("只收整千瓦时") : QString());
        if (c.refused) {
            // Beside the field, not over it.
            EXPECT_GE(hint->x(), edit->geometry().right());
            EXPECT_EQ(hint->text(), QString("只收整千瓦时"));
        }
    }
    // Corrected by deleting the decimal point: the button comes back.
    edit->setText("12.5");
    edit->setCursorPosition(3);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString("125"));
    EXPECT_TRUE(buy->isEnabled());
    // What the window itself decides about the button still counts: disabled
    // by the window (a sale made), it stays disabled after a refusal and its
    // correction; enabled by the window meanwhile, it waits for the correction.
    buy->setEnabled(false);
    edit->setText("1.5");
    edit->setText("15");
    EXPECT_FALSE(buy->isEnabled());
    edit->setText("1.5");
    buy->setEnabled(true);
    EXPECT_FALSE(buy->isEnabled());
    edit->setText("15");
    EXPECT_TRUE(buy->isEnabled());
    // Two fields guarding one button: both must be whole numbers.
    auto* other = new DigitEdit(&window);
    other->guard(buy);
    other->setText("3.0");
    EXPECT_FALSE(buy->isEnabled());
    edit->setText("2.5");
    other->setText("3");
    EXPECT_FALSE(buy->isEnabled());
    edit->setText("25");
    EXPECT_TRUE(buy->isEnabled());
}

TEST(Forms, TheCaptionIsTheBuddyOfItsField)
{
    QWidget w;
    auto* form = new QFormLayout(&w);
    auto* field = new DigitEdit(&w);
    QLabel* label = addRow(form, "购电量：", field, "kWh");
    EXPECT_EQ(label->buddy(), field);
    EXPECT_EQ(field->accessibleName(), QString("购电量"));
    EXPECT_EQ(makeButton("购电", "BitBtn1", {}, &w)->accessibleName(), QString("购电"));
}

// A field table lays caption, field and unit in three grid columns, the
// given number of fields to a row; a hidden field takes its caption and unit.
TEST(Forms, AFieldTableFillsTheGridRowByRow)
{
    QWidget w;
    auto* grid = new QGridLayout(&w);
    QLineEdit *user = nullptr, *name = nullptr, *balance = nullptr;
    const QList<PlacedField> placed = addFieldGrid(
        grid, {{&user, "userEdit", "用户号："}, {&name, "nameEdit", "用户名："}, {&balance, "balanceEdit", "余额：", "元"}},
        2, [&w](const QString& objectName) { return makeLineEdit(objectName, true, &w); });
    ASSERT_EQ(placed.size(), 3);
    ASSERT_TRUE(user && name && balance);
    EXPECT_EQ(balance->objectName(), QString("balanceEdit"));
    const auto cell = [grid](QWidget* x) {
        int row, column, rows, columns;
        grid->getItemPosition(grid->indexOf(x), &row, &column, &rows, &columns);
        return QPoint(column, row);
    };
    EXPECT_EQ(cell(placed[0].caption), QPoint(0, 0));
    EXPECT_EQ(cell(name), QPoint(4, 0));
    EXPECT_EQ(cell(balance), QPoint(1, 1));
    EXPECT_EQ(cell(placed[2].unit), QPoint(2, 1));
    EXPECT_EQ(placed[1].unit, nullptr); // no unit, no label
    EXPECT_EQ(placed[1].caption->buddy(), name);
    EXPECT_EQ(name->accessibleName(), QString("用户名"));

    w.show();
    placed[2].setVisible(false);
    EXPECT_FALSE(placed[2].caption->isVisible() || balance->isVisible() || placed[2].unit->isVisible());
    EXPECT_TRUE(placed[0].caption->isVisible() && user->isVisible());
}

// A question is a box titled "提示" whose buttons read 确定 and 取消 on any
// machine; OK answers true, Cancel false.
TEST(QtPrompter, QuestionsAreChineseOkCancelBoxes)
{
    ASSERT_TRUE(installChineseTranslations(*QCoreApplication::instance()));
    // Qt's own dialogs speak Chinese too (the backup folder dialog).
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Look in:"));
    QtPrompter prompter;
    for (bool ok : {true, false}) {
        QString title;
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            box->button(ok ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        EXPECT_EQ(prompter.question("是否进行数据备份？"), ok);
        EXPECT_EQ(title, QString("提示"));
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"取消", "确定"}));
    }
}

// Box titles follow one rule: a message and the default error box carry the
// program's name, a question and a notice "提示".
TEST(QtPrompter, TitlesFollowOneRule)
{
    const QString name = "预付费卡表售电管理系统（通用）";
    QApplication::setApplicationDisplayName(name);
    QtPrompter prompter;
    const struct {
        std::function<void()> show;
        QString title;
    } cases[] = {
        {[&] { prompter.info("买电成功！"); }, name},
        {[&] { prompter.error("数据库错误"); }, name},
        {[&] { prompter.question("确定清卡？"); }, "提示"},
        {[&] { prompter.notice("请先安装打印机！"); }, "提示"},
    };
    for (const auto& c : cases) {
        QString title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        c.show();
        EXPECT_EQ(title, c.title);
    }
    QApplication::setApplicationDisplayName(QString());
}

// Every standard button of Qt's button boxes and message boxes reads Chinese.
TEST(Translations, EveryStandardButtonIsChinese)
{
    ASSERT_TRUE(installChineseTranslations(*QCoreApplication::instance()));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Open | QDialogButtonBox::Save | QDialogButtonBox::Cancel |
                         QDialogButtonBox::Close | QDialogButtonBox::Discard | QDialogButtonBox::Apply |
                         QDialogButtonBox::Reset | QDialogButtonBox::RestoreDefaults | QDialogButtonBox::Help |
                         QDialogButtonBox::SaveAll | QDialogButtonBox::Yes | QDialogButtonBox::YesToAll |
                         QDialogButtonBox::No | QDialogButtonBox::NoToAll | QDialogButtonBox::Abort |
                         QDialogButtonBox::Retry | QDialogButtonBox::Ignore);
    for (QAbstractButton* b : box.buttons()) {
        const QString text = b->text();
        EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4e00; }))
            << text.toStdString();
    }
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QString("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
}

// The window of a long piece of work keeps the program's event loop running:
// the work below only ends once a timer of the window's thread has seen the
// window show what the work reported.
TEST(WorkProgress, TheEventLoopRunsWhileTheWorkDoes)
{
    WorkProgress window("正在备份数据…", true);
    std::atomic<bool> seen{false};
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() == &window && window.labelText() == "正在备份数据…\n复制 UsrBuy.db" &&
            window.findChild<QProgressBar*>()->text() == "50%")
            seen = true;
    });
    timer.start(10);
    window.run([&] {
        window.report("复制 UsrBuy.db", 50, 100);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!seen && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_TRUE(seen);
    EXPECT_FALSE(window.isVisible());
}

// 取消 asks the work to stop; the window stays, saying so, until it has.
// An exception of the work arrives at the caller.
TEST(WorkProgress, CancelWaitsForTheWorkAndErrorsReachTheCaller)
{
    WorkProgress window("正在备份数据…", true);
    QStringList afterCancel;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != &window)
            return;
        if (auto* cancel = window.findChild<QPushButton*>("CancelButton"); cancel->isEnabled())
            cancel->click();
        else
            afterCancel << window.labelText();
    });
    timer.start(10);
    window.run([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (window.report("复制 Usr.db", 1, 2) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Winding down takes a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    EXPECT_TRUE(window.cancelRequested());
    ASSERT_FALSE(afterCancel.isEmpty());
    EXPECT_TRUE(afterCancel.last().endsWith("正在取消…")) << afterCancel.last().toStdString();

    WorkProgress failing("正在恢复数据…", false);
    EXPECT_EQ(failing.findChild<QPushButton*>(), nullptr);
    EXPECT_THROW(failing.run([] { throw std::runtime_error("disk gone"); }), std::runtime_error);
}

namespace {

// Lets a file dialog list its folder (Qt reads it on a thread of its own).
QModelIndex listed(QFileDialog& dialog, int atLeast)
{
    auto* view = dialog.findChild<QTreeView*>("treeView");
    for (int i = 0; i < 500 && view && view->model()->rowCount(view->rootIndex()) < atLeast; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    return view ? view->rootIndex() : QModelIndex();
}

// Every text a file dialog shows of its own: captions, buttons and their
// hints, lists, column titles, and the type, size and date of each entry.
QStringList ownTexts(QFileDialog& dialog)
{
    QStringList texts;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    for (QAbstractButton* b : dialog.findChildren<QAbstractButton*>())
        texts << b->text() << b->toolTip();
    for (QComboBox* c : dialog.findChildren<QComboBox*>())
        if (c->objectName() != "lookInCombo") // folder names
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
    auto* view = dialog.findChild<QTreeView*>("treeView");
    const QAbstractItemModel* model = view->model();
    for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
        texts << model->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
        for (int c = 1; c < model->columnCount(view->rootIndex()); ++c)
            texts << model->index(r, c, view->rootIndex()).data().toString();
    return texts;
}

} // namespace

// Qt's folder and file dialogs show no English: folder types, dates (as
// yyyy-MM-dd hh:mm), column titles, buttons and their hints.
TEST(Translations, FileAndFolderDialogsAreChineseThroughout)
{
    ASSERT_TRUE(installChineseTranslations(*QCoreApplication::instance()));
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("二月"));
    QFile file(root.filePath("售电.xls"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    RecordingPrompter prompter;
    FolderDialog folders(prompter, nullptr, "备份数据", root.path());
    QFileDialog files(nullptr, "导出", root.path()); // as the static functions make them
    files.setOption(QFileDialog::DontUseNativeDialog);
    for (QFileDialog* dialog : {static_cast<QFileDialog*>(&folders), &files}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->setViewMode(QFileDialog::Detail);
        dialog->show();
        const QModelIndex at = listed(*dialog, dialog == &files ? 2 : 1);
        const QAbstractItemModel* model = dialog->findChild<QTreeView*>("treeView")->model();
        ASSERT_GE(model->rowCount(at), 1);
        for (int r = 0; r < model->rowCount(at); ++r) {
            const QString name = model->index(r, 0, at).data().toString();
            EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")
                            .match(model->index(r, 3, at).data().toString())
                            .hasMatch())
                << model->index(r, 3, at).data().toString().toStdString();
            if (name == "二月") {
                EXPECT_EQ(model->index(r, 2, at).data().toString(), QString("文件夹"));
            }
        }
        // No English text: Latin words only beside Chinese ("Excel 电子表格")
        // or as a size's unit (KB, MB).
        const QRegularExpression latin("[A-Za-z]{2,}"), chinese("[\\x{4e00}-\\x{9fff}]");
        for (const QString& text : ownTexts(*dialog)) {
            const QString words = QString(text).remove(QRegularExpression("\\b[KMGT]B\\b"));
            EXPECT_FALSE(latin.match(words).hasMatch() && !chinese.match(words).hasMatch()) << text.toStdString();
        }
        if (dialog == &folders)
            keys::saveScreenshot(folders, "backup-folder-dialog.png");
        dialog->hide();
    }
}

// The backup folder dialog opens at the folder it is given and makes a typed
// folder that does not exist yet, after asking; Cancel to the question keeps
// the dialog open and makes nothing.
TEST(FolderDialog, MakesATypedFolderAfterAsking)
{
    ASSERT_TRUE(installChineseTranslations(*QCoreApplication::instance()));
    QTemporaryDir root;
    RecordingPrompter prompter;
    FolderDialog dialog(prompter, nullptr, "备份数据", root.path());
    dialog.show();
    listed(dialog, 0);
    EXPECT_EQ(QDir(dialog.directory().absolutePath()).canonicalPath(), QDir(root.path()).canonicalPath());
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    const QString wanted = QDir(root.path()).filePath("备份/二月");
    name->setText(wanted);
    prompter.answer({false});
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(QFileInfo::exists(wanted));
    prompter.answer({true});
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(QFileInfo(wanted).isDir());
    EXPECT_EQ(dialog.chosen(), wanted);
    ASSERT_EQ(prompter.entries.size(), 2);
    EXPECT_EQ(prompter.entries[0].kind, RecordingPrompter::Entry::Question);
    EXPECT_TRUE(prompter.texts()[1].contains("二月")) << prompter.texts()[1].toStdString();
}
