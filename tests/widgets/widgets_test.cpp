#include "digitedit.h"
#include "forms.h"
#include "qtprompter.h"
#include "translations.h"
#include "workprogress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace ombx;

TEST(DigitEdit, LetsOnlyDigitsInAndSaysSoWhenItRefuses)
{
    DigitEdit edit;
    edit.setRefusalHint("只收整元");
    QTest::keyClicks(&edit, "12");
    EXPECT_TRUE(edit.shownHint().isEmpty()); // digits pass without a word
    QTest::keyClicks(&edit, "a.3-4 5");
    EXPECT_EQ(edit.text(), QString("12345"));
    EXPECT_EQ(edit.shownHint(), QString("只收整元"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QString("1234"));
    EXPECT_EQ(DigitEdit().shownHint(), QString());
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
