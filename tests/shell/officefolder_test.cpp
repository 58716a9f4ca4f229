#include "aboutdialog.h"
#include "officefolder.h"
#include "officesetup.h"
#include "virtualreader.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombx;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program installed under root/usr (bin, share/ombx256 with a template)
// for a user whose data folder is root/data.
struct InstalledTree {
    QTemporaryDir root;
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    InstalledTree()
    {
        QDir(root.path()).mkpath(QStringLiteral("usr/bin"));
        writeFile(root.filePath(QStringLiteral("usr/share/ombx256/Report/收款凭据.rtpl")), "shipped receipt");
        qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
    }
    ~InstalledTree() { qputenv("XDG_DATA_HOME", savedDataHome); }
    QString bin() const { return root.filePath(QStringLiteral("usr/bin")); }
    QString office() const { return root.filePath(QStringLiteral("data/ombx256")); }
};

} // namespace

// A program in its build folder keeps its office beside itself; an installed
// one (../share/ombx256 beside its folder) in the user's data folder.
TEST(OfficeFolder, BesideABuiltProgramInTheDataFolderForAnInstalledOne)
{
    QTemporaryDir build;
    const OfficeFolder built = officeFolder(build.path());
    EXPECT_FALSE(built.installed);
    EXPECT_EQ(built.path, build.path());
    EXPECT_TRUE(built.shareDir.isEmpty());

    InstalledTree tree;
    const OfficeFolder installed = officeFolder(tree.bin());
    EXPECT_TRUE(installed.installed);
    EXPECT_EQ(installed.path, tree.office());
    EXPECT_EQ(installed.shareDir, QDir(tree.root.filePath(QStringLiteral("usr/share/ombx256"))).canonicalPath());
}

// The first start of an installed program installs the trial office with a
// reader of three blank cards and the shipped templates; a later start adds
// a template shipped since but keeps the office's database and its own
// design of a template. A program in its build folder is left alone.
TEST(OfficeFolder, FirstStartInstallsTheTrialOfficeLaterStartsKeepTheOffice)
{
    InstalledTree tree;
    const OfficeFolder office = officeFolder(tree.bin());
    ASSERT_EQ(prepareOffice(office), QString());
    const QDir folder(office.path);
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DB/adm.db"))));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("DB/UsrBuy.db"))));
    VirtualCardReader reader(folder.filePath(QStringLiteral("Reader")));
    EXPECT_EQ(reader.cards(), (QStringList{"card1", "card2", "card3"}));
    EXPECT_EQ(reader.cardOnReader(), QStringLiteral("card1"));
    const QString receipt = folder.filePath(QStringLiteral("Report/收款凭据.rtpl"));
    EXPECT_EQ(readFile(receipt), QByteArray("shipped receipt"));
    EXPECT_EQ(QFileInfo(office.path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    const QByteArray accounts = readFile(folder.filePath(QStringLiteral("DB/adm.db")));
    writeFile(receipt, "the office's own design");
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("Reader/card3.card"))));
    writeFile(tree.root.filePath(QStringLiteral("usr/share/ombx256/Report/换表信息.rtpl")), "shipped since");
    ASSERT_EQ(prepareOffice(office), QString());
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("DB/adm.db"))), accounts);
    EXPECT_EQ(readFile(receipt), QByteArray("the office's own design"));
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("Report/换表信息.rtpl"))), QByteArray("shipped since"));
    EXPECT_FALSE(reader.cards().contains(QStringLiteral("card3")));

    QTemporaryDir build;
    ASSERT_EQ(prepareOffice(officeFolder(build.path())), QString());
    EXPECT_TRUE(QDir(build.path()).isEmpty());
}

// A folder the office cannot be made in is reported, not passed over.
TEST(OfficeFolder, AFolderThatCannotBeMadeIsReported)
{
    InstalledTree tree;
    writeFile(tree.root.filePath(QStringLiteral("data")), "a file where the data folder should be");
    EXPECT_FALSE(prepareOffice(officeFolder(tree.bin())).isEmpty());
}

TEST(OfficeFolder, TheAboutBoxShowsTheOfficeFolder)
{
    AboutDialog about(QStringLiteral("/home/clerk/.local/share/ombx256"));
    auto* folder = about.findChild<QLabel*>(QStringLiteral("OfficeFolder"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text(), QStringLiteral("数据目录：/home/clerk/.local/share/ombx256"));
}
