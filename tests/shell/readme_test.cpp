// The README's first sale, walked on the trial office as a newcomer would:
// the captions, buttons, keys and figures it names are the ones the windows
// show. Draws the README's pictures of the walk.
#include "appcontext.h"
#include "buywindow.h"
#include "database.h"
#include "keyboardcheck.h"
#include "loginwindow.h"
#include "newusrwindow.h"
#include "printing.h"
#include "pgcluster.h"
#include "prompter.h"
#include "testsupport.h"
#include "trialoffice.h"
#include "virtualreader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ombx;

namespace {

// The trial office in a program folder, on this run's backend: the folder DB
// on SQLite, a database of its own on the tests' PostgreSQL cluster.
struct TrialOffice {
    QTemporaryDir program;
    QString pgName;
    std::unique_ptr<Database> db;
    QString dbDir() const { return QDir(program.path()).filePath("DB"); }
    TrialOffice()
    {
        if (!testOnPostgres()) {
            installTrialOffice(dbDir());
            db = std::make_unique<Database>(dbDir());
            return;
        }
        PgCluster* cluster = testCluster();
        if (!cluster)
            throw DatabaseError(QStringLiteral("no PostgreSQL test cluster"));
        pgName = cluster->createDatabase();
        if (pgName.isEmpty())
            throw DatabaseError(cluster->error());
        installTrialOffice(cluster->settings(pgName));
        db = std::make_unique<Database>(cluster->settings(pgName), dbDir());
    }
    ~TrialOffice()
    {
        db.reset();
        if (!pgName.isEmpty())
            testCluster()->dropDatabase(pgName);
    }
};

// The README's section on the first sale, its numbered steps one by one.
QStringList readmeSteps()
{
    QFile f(QStringLiteral(OMBX_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype from = text.indexOf(QStringLiteral("## Your first sale, on the trial office"));
    const qsizetype to = text.indexOf(QStringLiteral("\n## "), from + 1);
    const QString section = text.mid(from, to - from);
    QStringList steps;
    const QRegularExpression step(QStringLiteral("\\n(\\d)\\. ((?:.|\\n(?!\\d\\. ))*)"));
    for (auto m = step.globalMatch(section); m.hasNext();)
        steps << m.next().captured(2).simplified();
    return steps;
}

// The texts a step sets in bold: **操作员**, **clerk**, ...
QStringList bold(const QString& step)
{
    QStringList out;
    for (auto m = QRegularExpression(QStringLiteral("\\*\\*([^*]+)\\*\\*")).globalMatch(step); m.hasNext();)
        out << m.next().captured(1);
    return out;
}

QWidget* focus() { return QApplication::focusWidget(); }
QString focusCaption(QWidget& window)
{
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->buddy() && l->buddy() == focus())
            return l->text();
    auto* b = qobject_cast<QAbstractButton*>(focus());
    return b ? b->text() : QString();
}
void press(Qt::Key key)
{
    QTest::keyClick(focus(), key);
    QApplication::processEvents();
}
// Tab until the focus is on the field captioned `caption` (its caption
// without the colon) or the button of that text.
bool tabTo(QWidget& window, const QString& caption)
{
    for (int n = 0; n < 30; ++n) {
        if (focusCaption(window).remove(QStringLiteral("：")) == caption)
            return true;
        press(Qt::Key_Tab);
    }
    return false;
}

} // namespace

TEST(Readme, TheFirstSaleWalksOnTheTrialOffice)
{
    const QStringList steps = readmeSteps();
    ASSERT_GE(steps.size(), 3) << "README.md has no numbered first-sale steps";

    TrialOffice office;
    const QTemporaryDir& program = office.program;
    Database& db = *office.db;
    VirtualCardReader reader(QDir(program.path()).filePath("Reader"));
    ASSERT_TRUE(reader.setup(3)); // scripts/run's three blank cards, card1 on the reader
    RecordingPrompter prompter;
    RecordingPrinting printing;
    AppContext ctx;
    ctx.programDir = program.path();
    ctx.db = &db;
    ctx.card = &reader;
    ctx.prompter = &prompter;
    ctx.printing = &printing;

    // 1. The login: every "caption： **value**" of the step goes into the
    // field of that caption, then the button the step names is pressed.
    {
        SCOPED_TRACE(steps[0].toStdString());
        TFmlogin login(ctx);
        keys::showActive(login);
        const QRegularExpression pair(QStringLiteral("(\\S+：)\\s*\\*\\*([^*]+)\\*\\*"));
        int filled = 0;
        for (auto m = pair.globalMatch(steps[0]); m.hasNext();) {
            const auto match = m.next();
            QWidget* field = nullptr;
            for (QLabel* l : login.findChildren<QLabel*>())
                if (l->text() == match.captured(1))
                    field = l->buddy();
            ASSERT_NE(field, nullptr) << "the login window has no field " << match.captured(1).toStdString();
            if (auto* combo = qobject_cast<QComboBox*>(field)) {
                if (combo->isEditable())
                    combo->setEditText(match.captured(2));
                else {
                    ASSERT_GE(combo->findText(match.captured(2)), 0) << match.captured(2).toStdString();
                    combo->setCurrentIndex(combo->findText(match.captured(2)));
                }
            } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                edit->setText(match.captured(2));
            }
            ++filled;
        }
        EXPECT_EQ(filled, 3) << "class, account and password";
        const QRegularExpression pressButton(QStringLiteral("press \\*\\*([^*]+)\\*\\*"));
        const QString button = pressButton.match(steps[0]).captured(1);
        QAbstractButton* b = nullptr;
        for (QAbstractButton* candidate : login.findChildren<QAbstractButton*>())
            if (candidate->text() == button)
                b = candidate;
        ASSERT_NE(b, nullptr) << "the login window has no button " << button.toStdString();
        b->click();
        ASSERT_TRUE(login.succeeded()) << prompter.texts().join(" / ").toStdString();
        EXPECT_EQ(ctx.loginClass, 1);
    }

    // 2. 开户 by the keys the step names: the cursor starts in the field it
    // names, and after "开户成功！" waits on the button it names.
    qint64 user = 0;
    {
        SCOPED_TRACE(steps[1].toStdString());
        const QStringList named = bold(steps[1]);
        ASSERT_GE(named.size(), 2) << "the field the cursor starts in and the button it ends on";
        TFmNewUsr open(ctx);
        keys::showActive(open);
        EXPECT_EQ(focusCaption(open).remove("："), named.first());
        QInputMethodEvent name; // a Chinese name comes from the input method
        name.setCommitString(QStringLiteral("王五"));
        QApplication::sendEvent(focus(), &name);
        ASSERT_TRUE(tabTo(open, QStringLiteral("电表类型")));
        press(Qt::Key_Down);
        ASSERT_TRUE(tabTo(open, QStringLiteral("用户类型")));
        press(Qt::Key_Down);
        ASSERT_TRUE(tabTo(open, QStringLiteral("开户")));
        press(Qt::Key_Space);
        ASSERT_TRUE(prompter.texts().contains("开户成功！")) << prompter.texts().join(" / ").toStdString();
        EXPECT_EQ(focusCaption(open), named.last());
        keys::saveScreenshot(open, "open-account.png");
        user = db.select("select Usr_id from Usr").integer(0, 0);
        press(Qt::Key_Space); // 转购电
        EXPECT_TRUE(open.buyNext());
    }

    // 3. The sale: the quantity the step types, the amount due it states,
    // and the button the cursor moves to after the sale.
    {
        SCOPED_TRACE(steps[2].toStdString());
        const QString quantity = QRegularExpression(QStringLiteral("Type `(\\d+)`")).match(steps[2]).captured(1);
        const QString due = QRegularExpression(QStringLiteral("应缴[^*]*\\*\\*([\\d.]+)\\*\\*")).match(steps[2]).captured(1);
        ASSERT_FALSE(quantity.isEmpty());
        ASSERT_FALSE(due.isEmpty()) << "the step states the amount due";
        const QStringList named = bold(steps[2]);
        TFmBuy buy(ctx, user);
        keys::showActive(buy);
        EXPECT_EQ(focusCaption(buy).remove("："), named.first());
        QTest::keyClicks(focus(), quantity);
        press(Qt::Key_Tab);
        EXPECT_EQ(buy.findChild<QLineEdit*>("dueEdit")->text(), due);
        EXPECT_EQ(focusCaption(buy), QString("购电"));
        press(Qt::Key_Space);
        EXPECT_TRUE(prompter.texts().contains("买电成功！")) << prompter.texts().join(" / ").toStdString();
        EXPECT_EQ(db.select("select PMoney from UsrBuy").text(0, 0).toDouble(), due.toDouble());
        EXPECT_EQ(focusCaption(buy), named.last());
        keys::saveScreenshot(buy, "buy-window.png");
    }
}
