#include "platform/ErrorBox.h"
#include "platform/TDirectoryListBox.h"
#include "platform/TDriveComboBox.h"
#include "platform/TFileListBox.h"
#include "platform/Paths.h"
#include "QtTestSupport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace {

TEST(ErrorBox, PeriodIsAddedOnlyAfterCharactersAboveTheDot)
{
    const std::pair<QString, QString> cases[] = {
        {"File not found", "File not found."},
        {"I/O error 21", "I/O error 21."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"(see above)", "(see above)"},
        {"trailing space ", "trailing space "},
        {"", ""},
        {QString::fromUtf8("déjà vu é"), QString::fromUtf8("déjà vu é.")},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(platform::withPeriod(message), shown) << message.toStdString();
}

TEST(ErrorBox, TitleComesFromTheExecutableName)
{
    EXPECT_EQ(platform::applicationTitleFor("/usr/bin/tile2udim"), "Tile2udim");
    EXPECT_EQ(platform::applicationTitleFor("/opt/TILE2UDIM.bin.old"), "Tile2udim");
    EXPECT_EQ(platform::applicationTitleFor("tile2udim"), "Tile2udim");
}

TEST(ErrorBox, InOutErrorsNameTheirCause)
{
    EXPECT_EQ(platform::inOutErrorText(ENOENT), "File not found");
    EXPECT_EQ(platform::inOutErrorText(ENOTDIR), "Invalid filename");
    EXPECT_EQ(platform::inOutErrorText(ENAMETOOLONG), "Invalid filename");
    EXPECT_EQ(platform::inOutErrorText(ELOOP), "Invalid filename");
    EXPECT_EQ(platform::inOutErrorText(EMFILE), "Too many open files");
    EXPECT_EQ(platform::inOutErrorText(EACCES), "File access denied");
    EXPECT_EQ(platform::inOutErrorText(EPERM), "File access denied");
    EXPECT_EQ(platform::inOutErrorText(EIO), "I/O error 5");
}

TEST(ErrorBox, ShowsTheMessageWithTheTitleAndAStopIcon)
{
    const std::optional<ShownBox> shown = errorBoxDuring([] { platform::showErrorBox("I/O error 21"); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "I/O error 21.");
    EXPECT_EQ(shown->caption, platform::applicationTitle());
    EXPECT_EQ(shown->icon, QMessageBox::Critical);
}

TEST(ErrorBox, ErrorEscapingAnEventHandlerIsShownAndTheProgramGoesOn)
{
    struct Throwing : QObject {
        bool event(QEvent*) override { throw platform::EInOutError(EACCES); }
    } receiver;
    QEvent event(QEvent::User);
    const std::optional<ShownBox> shown = errorBoxDuring([&] { QCoreApplication::sendEvent(&receiver, &event); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "File access denied.");
}

class FolderBrowser : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::chdir(folder.path().c_str()), 0); }
    void TearDown() override { ASSERT_EQ(::chdir("/"), 0); }
    QByteArray path(const std::string& name = {}) const
    {
        return QByteArray::fromStdString(name.empty() ? folder.path() : folder.file(name));
    }
    TempFolder folder;
};

TEST_F(FolderBrowser, FileListReadsItsFolderAsBytesAndMakesItCurrent)
{
    folder.write("b\xE9ton_u1_v1.tif");
    folder.write("Alpha.tif");
    folder.write(".hidden.tif");
    const std::string other = folder.makeFolder("other");
    folder.write("other/one_u1_v1.tif");

    platform::TFileListBox list;
    QSignalSpy changes(&list, &platform::TFileListBox::change);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.name(0), "Alpha.tif");
    EXPECT_EQ(list.name(1), "b\xE9ton_u1_v1.tif");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(list.selectedRows().empty());
    EXPECT_EQ(list.itemIndex(), 0);
    EXPECT_TRUE(list.fileName().isEmpty());

    clickRow(&list, 1);
    EXPECT_EQ(list.fileName(), path("b\xE9ton_u1_v1.tif"));

    list.setDirectory(QByteArray::fromStdString(other));
    EXPECT_EQ(platform::currentDirectory(), QByteArray::fromStdString(other));
    ASSERT_EQ(list.count(), 1u);
    EXPECT_TRUE(list.selectedRows().empty());
    EXPECT_TRUE(list.fileName().isEmpty());
    EXPECT_EQ(changes.count(), 3); // start, the click that moved the focus, the new folder
}

TEST_F(FolderBrowser, FolderListShowsThePathAndSubfoldersAndEntersOnDoubleClick)
{
    folder.makeFolder("textures");
    folder.makeFolder("Models");
    folder.makeFolder(".cache");
    platform::TDirectoryListBox list;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    const int current = list.currentRow();
    ASSERT_EQ(list.count(), current + 3);
    EXPECT_EQ(list.item(current + 1)->text().trimmed(), "Models");
    EXPECT_EQ(list.item(current + 2)->text().trimmed(), "textures");
    EXPECT_EQ(list.directory(), path());

    QSignalSpy events(&list, &platform::TDirectoryListBox::doubleClick);
    QSignalSpy entered(&list, &platform::TDirectoryListBox::directoryChanged);
    QSignalSpy changes(&list, &platform::TDirectoryListBox::change);
    clickRow(&list, current + 2);
    EXPECT_EQ(list.directory(), path()) << "a single click only moves the highlight";
    doubleClickRow(&list, current + 2);
    EXPECT_EQ(events.count(), 1);
    EXPECT_EQ(list.directory(), path("textures"));
    EXPECT_EQ(platform::currentDirectory(), path("textures"));
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered[0][0].toByteArray(), path("textures"));
    EXPECT_EQ(changes.count(), 1);

    list.setDirectory(path("textures"));
    EXPECT_EQ(changes.count(), 1) << "entering the current folder does nothing";
}

TEST_F(FolderBrowser, FolderThatCannotBeEnteredChangesNothing)
{
    folder.makeFolder("gone");
    folder.write("plain.tif");
    platform::TDirectoryListBox list;
    QSignalSpy entered(&list, &platform::TDirectoryListBox::directoryChanged);
    const int rows = list.count();

    const std::pair<QByteArray, QString> cases[] = {
        {path("gone"), "File not found."},
        {path("plain.tif"), "Invalid filename."},
        {path(std::string(300, 'x')), "Invalid filename."},
    };
    std::filesystem::remove(folder.file("gone"));
    for (const auto& [target, text] : cases) {
        const std::optional<ShownBox> shown = errorBoxDuring([&] { list.setDirectory(target); });
        ASSERT_TRUE(shown) << target.toStdString();
        EXPECT_EQ(shown->text, text);
        EXPECT_EQ(list.directory(), path());
        EXPECT_EQ(list.count(), rows);
        EXPECT_EQ(platform::currentDirectory(), path());
    }
    EXPECT_EQ(entered.count(), 0);
}

TEST_F(FolderBrowser, DriveSelectorShowsTheStartVolumeAndAsksForEachVolumesCurrentFolder)
{
    platform::TDriveComboBox drives;
    ASSERT_GE(drives.count(), 1);
    const int start = drives.currentIndex();
    ASSERT_GE(start, 0) << "the volume of the start folder is shown";
    QSignalSpy chosen(&drives, &platform::TDriveComboBox::driveChosen);
    const auto pick = [&](int index) { // as the user's choice in the drop-down list does
        drives.setCurrentIndex(index);
        emit drives.activated(index);
    };

    pick(start);
    EXPECT_EQ(chosen.count(), 0) << "picking the drive already shown does nothing";
    if (drives.count() < 2)
        GTEST_SKIP() << "one volume only: no other drive to pick";

    const int other = start == 0 ? 1 : 0;
    drives.noteDirectory(path());
    pick(other);
    ASSERT_EQ(chosen.count(), 1);
    const QByteArray otherFolder = chosen[0][0].toByteArray();
    EXPECT_EQ(drives.currentIndex(), other) << "the drive picked stays shown until a folder is entered";
    pick(other);
    EXPECT_EQ(chosen.count(), 1) << "picking it again does nothing, whether or not it could be entered";

    pick(start);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[1][0].toByteArray(), path()) << "the last folder entered on that volume";
    EXPECT_NE(otherFolder, path());
}

TEST(VolumeRoot, IsTheTopmostFolderOnTheSameDevice)
{
    EXPECT_EQ(platform::volumeRoot("/"), "/");
    const QByteArray root = platform::volumeRoot(QByteArray::fromStdString(std::filesystem::temp_directory_path().string()));
    EXPECT_TRUE(root.startsWith('/'));
    EXPECT_EQ(platform::volumeRoot(root), root);
}

} // namespace
