// The office switches in OMBX256.ini and their settings window.
#include "officeswitches.h"
#include "officewindow.h"
#include "readerchoice.h"
#include "settingsfixture.h"

#include <QCheckBox>
#include <QFile>
#include <QSettings>

using namespace ombx;

namespace {

// Fixture for the office switches: ini() is OMBX256.ini in the program directory, and write()
// opens it write-only, so it replaces whatever the file held before.
struct OfficeTest : SettingsFixture {
    QString ini() const { return program.filePath("OMBX256.ini"); }
    void write(const QByteArray& text)
    {
        QFile f(ini());
        // ASSERT_TRUE in a void helper returns only from write(), not from the calling test, so a
        // failed open leaves the test running with no file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

} // namespace

TEST_F(OfficeTest, SwitchesAreOffUnlessTheFileSaysOn)
{
    // Each case gives the file's text and the two switch values load() must produce from it; the
    // last case feeds bytes that are not a valid ini at all.
    struct Case {
        const char* file; // null: no file at all
        bool fees, villages;
    } cases[] = {
        {nullptr, false, false},
        {"[Reader]\nType=virtual\n", false, false},
        {"[Office]\nServiceFees=true\nVillageSupport=false\n", true, false},
        {"[Office]\nServiceFees=1\nVillageSupport=YES\n", true, true},
        {"[Office]\nServiceFees=maybe\nVillageSupport=\n", false, false},
        {"\xff\xfe garbage [[[\n", false, false},
    };
    for (const Case& c : cases) {
        // The file is removed first so that one case's file never carries over into the next; when
        // file is null the case is read with no file present.
        QFile::remove(ini());
        if (c.file)
            write(c.file);
        const OfficeSwitches s = OfficeSwitches::load(program.path());
        EXPECT_EQ(s.serviceFees, c.fees) << (c.file ? c.file : "no file");
        EXPECT_EQ(s.villageSupport, c.villages) << (c.file ? c.file : "no file");
    }
}

TEST_F(OfficeTest, TheWindowWritesTheSwitchesAndKeepsTheReaderSettings)
{
    // With a umask of 022 a plainly created file would get mode 0644, so the 0600 expected below
    // must be set by the window itself.
    ScopedUmask lenient(022);
    {
        TFmOfficeSwitches w(ctx);
        EXPECT_EQ(w.windowTitle(), QString("功能开关"));
        auto* fees = w.findChild<QCheckBox*>("serviceFeesBox");
        auto* villages = w.findChild<QCheckBox*>("villageSupportBox");
        EXPECT_FALSE(fees->isChecked());
        EXPECT_FALSE(villages->isChecked());
        fees->setChecked(true);
        // onOk() is called directly here; the second window below goes through the 确定 button
        // instead.
        w.onOk();
    }
    EXPECT_EQ(fileMode(ini()), 0600); // it will hold the office's card code too
    EXPECT_EQ(prompter.last(), QString("设置已保存，下次启动本软件时生效。"));
    OfficeSwitches s = OfficeSwitches::load(program.path());
    EXPECT_TRUE(s.serviceFees);
    EXPECT_FALSE(s.villageSupport);

    // The reader's group written beside it is kept when the switches change again.
    {
        // The QSettings object sits in its own block so that its destructor writes the reader
        // group to disk before the next window reads the file.
        QSettings reader(ini(), QSettings::IniFormat);
        reader.setValue("Reader/Type", "pcsc");
        reader.setValue("Reader/CardCode", "A1B2C3");
    }
    {
        TFmOfficeSwitches w(ctx);
        EXPECT_TRUE(w.findChild<QCheckBox*>("serviceFeesBox")->isChecked()); // shows the file's values
        w.findChild<QCheckBox*>("serviceFeesBox")->setChecked(false);
        w.findChild<QCheckBox*>("villageSupportBox")->setChecked(true);
        click(w, "确定");
    }
    s = OfficeSwitches::load(program.path());
    EXPECT_FALSE(s.serviceFees);
    EXPECT_TRUE(s.villageSupport);
    QString problem;
    const ReaderSettings r = ReaderSettings::load(program.path(), &problem);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    EXPECT_EQ(r.type, ReaderSettings::Type::Pcsc);
    EXPECT_EQ(r.cardCode, QString("A1B2C3"));
    // The switches of this run stay as they were read at start-up.
    EXPECT_FALSE(ctx.office.villageSupport);
}
