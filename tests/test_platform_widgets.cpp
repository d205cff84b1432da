/*
 * Google Test cases for the folder and file lists, the drive selector, the error box, the folder
 * watcher and the mount table code, run on real temporary folders and, where the system allows it,
 * real mounts. One fixture makes a fresh folder the process's current directory, because the lists
 * start there, and the fixtures for a followed list and for mounts derive from it. A list first
 * reads its folder after it comes on screen or when it is given one, so tests wait for hasRead()
 * before they look at rows. Clicks, keys and drop events drive the widgets while signal spies
 * count what they emit. Changes on disk arrive through the event loop, so those tests wait with a
 * time limit. The current directory belongs to the whole process, so these tests cannot run side
 * by side in one.
 */
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/FolderWatcher.h"
#include "platform/widgets/TDirectoryListBox.h"
#include "platform/widgets/TDriveComboBox.h"
#include "platform/widgets/TFileListBox.h"
#include "platform/widgets/Paths.h"
#include "platform/widgets/Volumes.h"
#include "QtTestSupport.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QVBoxLayout>

#include <functional>
#include <tuple>

#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The last character decides, by its code against '.' (0x2E): 'd' (0x64), '1' (0x31) and 'é'
// (0xE9) lie above it and get a period, while space (0x20), '!' (0x21), ')' (0x29) and '.' itself
// leave the text alone. An empty text has no last character and stays empty.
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
    // Both suffixes go, so the name is cut at its first dot and not at its last. What is left is
    // lower-cased except for the first letter: TILE2UDIM.bin.old becomes TILE2UDIM, then
    // Tile2udim.
    EXPECT_EQ(platform::applicationTitleFor("/opt/TILE2UDIM.bin.old"), "Tile2udim");
    EXPECT_EQ(platform::applicationTitleFor("tile2udim"), "Tile2udim");
}

TEST(ErrorBox, InOutErrorsNameTheirCause)
{
    EXPECT_EQ(platform::inOutErrorText(ENOENT), "File not found");
    // ENOTDIR, ENAMETOOLONG and ELOOP share one text, as do EACCES and EPERM below, so the text
    // alone does not lead back to the errno value.
    EXPECT_EQ(platform::inOutErrorText(ENOTDIR), "Invalid filename");
    EXPECT_EQ(platform::inOutErrorText(ENAMETOOLONG), "Invalid filename");
    EXPECT_EQ(platform::inOutErrorText(ELOOP), "Invalid filename");
    EXPECT_EQ(platform::inOutErrorText(EMFILE), "Too many open files");
    EXPECT_EQ(platform::inOutErrorText(EACCES), "File access denied");
    EXPECT_EQ(platform::inOutErrorText(EPERM), "File access denied");
    // A code without a text of its own falls back to its number, and EIO is 5 on Linux.
    EXPECT_EQ(platform::inOutErrorText(EIO), "I/O error 5");
}

TEST(ErrorBox, InOutErrorsNameTheirFolderAsItIsShown)
{
    // Wrapping what() in std::string makes EXPECT_EQ compare characters; two plain char pointers
    // would be compared by address.
    EXPECT_EQ(std::string(platform::EInOutError(ENOENT, "/tex/gone").what()), "File not found: /tex/gone");
    EXPECT_EQ(std::string(platform::EInOutError(21, "/media/disc").what()), "I/O error 21: /media/disc");
    EXPECT_EQ(std::string(platform::EInOutError(EACCES).what()), "File access denied") << "no folder to name";

    // A name that is not valid text is decoded for display, as the lists show it.
    const QByteArray notText("/tex/caf\xe9");
    // The byte 0xE9 at the end of the name starts a UTF-8 sequence that nothing completes. The
    // expected text goes through the same QFile::decodeName as the display should, so the check
    // does not depend on which replacement character Qt puts there.
    std::optional<ShownBox> shown = errorBoxDuring([&] { platform::reportErrors([&] { throw platform::EInOutError(ENOENT, notText); }); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "File not found: " + QFile::decodeName(notText) + ".");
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
    // Whatever event it receives, this object throws out of event(). sendEvent delivers
    // synchronously, so the throw happens while the lambda given to errorBoxDuring is still
    // running, and the box shown has to stem from it.
    struct Throwing : QObject {
        bool event(QEvent*) override { throw platform::EInOutError(EACCES); }
    } receiver;
    QEvent event(QEvent::User);
    const std::optional<ShownBox> shown = errorBoxDuring([&] { QCoreApplication::sendEvent(&receiver, &event); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "File access denied.");
}

// Base of the tests that need a folder of their own. gtest builds a new fixture for each test, so
// no files carry over from one test to the next.
class FolderBrowser : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::chdir(folder.path().c_str()), 0); }
    // TearDown runs before the fixture's members are destroyed, so the process has left the
    // temporary folder by the time the folder member goes.
    void TearDown() override { ASSERT_EQ(::chdir("/"), 0); }
    // Gives the full path of an entry as bytes, or the temporary folder itself when the name is
    // empty. Bytes rather than QString, because several tests use names that are not valid UTF-8
    // and would not survive a conversion to text and back.
    QByteArray path(const std::string& name = {}) const
    {
        return QByteArray::fromStdString(name.empty() ? folder.path() : folder.file(name));
    }
    TempFolder folder;
};

TEST_F(FolderBrowser, FileListReadsItsFolderAsBytesAndMakesItCurrent)
{
    // A hex escape takes as many hex digits as follow it; the 't' ends this one, so the name holds
    // the single byte 0xE9 followed by "ton".
    folder.write("b\xE9ton_u1_v1.tif");
    folder.write("Alpha.tif");
    folder.write(".hidden.tif");
    const std::string other = folder.makeFolder("other");
    folder.write("other/one_u1_v1.tif");

    platform::TFileListBox list;
    QSignalSpy changes(&list, &platform::TFileListBox::change);
    ASSERT_TRUE(showAndWait(&list, [&] { return list.hasRead(); }));
    // Two rows out of four entries: the hidden file and the subfolder "other" are left out.
    ASSERT_EQ(list.count(), 2u);
    EXPECT_EQ(list.name(0), "Alpha.tif");
    EXPECT_EQ(list.name(1), "b\xE9ton_u1_v1.tif");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(list.selectedRows().empty());
    // Focus and selection are separate here. After the first read the focus is on row 0 while no
    // row is selected, and fileName() stays empty until a row is selected.
    EXPECT_EQ(list.itemIndex(), 0);
    EXPECT_TRUE(list.fileName().isEmpty());

    clickRow(&list, 1);
    EXPECT_EQ(list.fileName(), path("b\xE9ton_u1_v1.tif"));

    // setDirectory reads the new folder before it returns, so the checks below need no event loop.
    // It also changes the process's current directory and drops the old selection.
    list.setDirectory(QByteArray::fromStdString(other));
    EXPECT_EQ(platform::currentDirectory(), QByteArray::fromStdString(other));
    ASSERT_EQ(list.count(), 1u);
    EXPECT_TRUE(list.selectedRows().empty());
    EXPECT_TRUE(list.fileName().isEmpty());
    EXPECT_EQ(changes.count(), 3); // start, the click that moved the focus, the new folder
}

// The rows a list held when it was first painted.
class RowsAtFirstPaint : public QObject {
public:
    // The filter sits on the viewport because an item view receives its paint events there, not on
    // the view itself.
    explicit RowsAtFirstPaint(QAbstractItemView* list) : m_list(list) { list->viewport()->installEventFilter(this); }
    // -1 means not painted yet. Zero would not do, since an empty list at first paint is a result
    // the test looks for.
    int rows = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter sees the event before the viewport handles it, so the model holds just the
        // rows this paint will draw. Once rows is 0 or more, later paints leave it alone.
        if (event->type() == QEvent::Paint && rows < 0)
            rows = m_list->model()->rowCount();
        // Returning false passes the event on; true would swallow it and the list would never be
        // drawn.
        return false;
    }

private:
    QAbstractItemView* m_list;
};

TEST_F(FolderBrowser, ListsAreOnScreenBeforeTheyReadTheirFolderAndFillJustAfter)
{
    folder.write("wood_u1_v1.tif");
    folder.write("wood_u2_v1.tif");
    folder.makeFolder("sub");
    platform::TDirectoryListBox folders;
    platform::TFileListBox files;
    // The recorders are installed before the lists are shown, otherwise the first paint would
    // already be over.
    const RowsAtFirstPaint folderRows(&folders);
    const RowsAtFirstPaint fileRows(&files);
    QSignalSpy changes(&files, &platform::TFileListBox::change);
    ASSERT_TRUE(showAndWait(&folders, [&] { return folders.hasRead(); }));
    ASSERT_TRUE(showAndWait(&files, [&] { return files.hasRead(); }));

    const int current = folders.currentRow();
    // The highlighted row after the first read is the current folder, the last one of the path.
    // The path therefore fills rows 0 to current, which makes current + 1 rows; "sub" then brings
    // the count to current + 2.
    EXPECT_EQ(folderRows.rows, current + 1) << "the path is there at once, the subfolders come after";
    ASSERT_EQ(folders.count(), current + 2);
    EXPECT_EQ(folders.item(current + 1)->text(), "sub");
    EXPECT_EQ(fileRows.rows, 0);
    EXPECT_EQ(files.count(), 2u);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(FolderBrowser, FileListOnAFolderThatCannotBeReadSaysSoOnceItIsOnScreen)
{
    const std::string gone = folder.makeFolder("gone");
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    platform::TFileListBox files;
    // The order matters: the list has to be built while the folder exists, so that it takes it as
    // its start, and the folder has to go before the list is shown and reads it. Linux lets an
    // empty folder be removed even while it is a process's current directory.
    std::filesystem::remove(gone);
    // The wait inside has to succeed, so hasRead() must turn true after a failed read as well. A
    // failing ASSERT in the lambda leaves only the lambda, hence the separate check of shown
    // afterwards.
    const std::optional<ShownBox> shown
        = errorBoxDuring([&] { ASSERT_TRUE(showAndWait(&files, [&] { return files.hasRead(); })); });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "File not found: " + QFile::decodeName(path("gone")) + ".");
    EXPECT_EQ(files.count(), 0u);
}

TEST_F(FolderBrowser, FolderListShowsThePathAndSubfoldersAndEntersOnDoubleClick)
{
    folder.makeFolder("textures");
    folder.makeFolder("Models");
    folder.makeFolder(".cache");
    platform::TDirectoryListBox list;
    ASSERT_TRUE(showAndWait(&list, [&] { return list.hasRead(); }));

    const int current = list.currentRow();
    // Rows 0 to current hold the path and two more hold Models and textures; the hidden .cache is
    // not listed.
    ASSERT_EQ(list.count(), current + 3);
    EXPECT_EQ(list.item(current + 1)->text(), "Models");
    EXPECT_EQ(list.item(current + 2)->text(), "textures");
    EXPECT_EQ(list.item(current)->text().toStdString(), std::filesystem::path(folder.path()).filename().string());
    // With a current folder /tmp/x the rows are "/" at depth 0, "tmp" at 1 and "x" at 2, so the
    // depth of the current folder equals its row. Its subfolders all lie one level deeper,
    // whatever their row.
    const int depth = list.item(current)->data(platform::TDirectoryListBox::DepthRole).toInt();
    EXPECT_EQ(depth, current) << "one level for each folder along the path";
    EXPECT_EQ(list.item(current + 1)->data(platform::TDirectoryListBox::DepthRole).toInt(), depth + 1);
    EXPECT_GT(list.visualRect(list.model()->index(current + 1, 0)).width(), 0);
    EXPECT_EQ(list.directory(), path());

    QSignalSpy events(&list, &platform::TDirectoryListBox::doubleClick);
    QSignalSpy entered(&list, &platform::TDirectoryListBox::directoryChanged);
    QSignalSpy changes(&list, &platform::TDirectoryListBox::change);
    clickRow(&list, current + 2);
    EXPECT_EQ(list.directory(), path()) << "a single click only moves the highlight";
    // A double click enters the folder: the list's directory and the process's current directory
    // move together, and directoryChanged carries the new path as bytes.
    doubleClickRow(&list, current + 2);
    EXPECT_EQ(events.count(), 1);
    EXPECT_EQ(list.directory(), path("textures"));
    EXPECT_EQ(platform::currentDirectory(), path("textures"));
    ASSERT_EQ(entered.count(), 1);
    EXPECT_EQ(entered[0][0].toByteArray(), path("textures"));
    EXPECT_EQ(changes.count(), 1);

    // With no early return for the folder already shown, change would be counted twice here.
    list.setDirectory(path("textures"));
    EXPECT_EQ(changes.count(), 1) << "entering the current folder does nothing";
}

TEST_F(FolderBrowser, FolderThatCannotBeEnteredChangesNothing)
{
    folder.makeFolder("gone");
    folder.write("plain.tif");
    platform::TDirectoryListBox list;
    QSignalSpy entered(&list, &platform::TDirectoryListBox::directoryChanged);
    // The list is never shown in this test, so this is the count before any subfolder was read. A
    // failed setDirectory must not alter it either.
    const int rows = list.count();

    // Each text names the folder it is about.
    const std::pair<QByteArray, QString> cases[] = {
        {path("gone"), "File not found: " + QFile::decodeName(path("gone")) + "."},
        {path("plain.tif"), "Invalid filename: " + QFile::decodeName(path("plain.tif")) + "."},
        {path(std::string(300, 'x')), "Invalid filename: " + QFile::decodeName(path(std::string(300, 'x'))) + "."},
    };
    // The three targets fail in three ways: a missing folder (ENOENT), a plain file (ENOTDIR) and
    // a name of 300 characters, over the usual Linux limit of 255 bytes (ENAMETOOLONG). The last
    // two share the text "Invalid filename".
    std::filesystem::remove(folder.file("gone"));
    for (const auto& [target, text] : cases) {
        const std::optional<ShownBox> shown = errorBoxDuring([&] { list.setDirectory(target); });
        ASSERT_TRUE(shown) << target.toStdString();
        EXPECT_EQ(shown->text, text);
        // List, rows and current directory are checked after each failure, so an attempt that
        // changed one of them before failing would show at once and not spoil the next case
        // unnoticed.
        EXPECT_EQ(list.directory(), path());
        EXPECT_EQ(list.count(), rows);
        EXPECT_EQ(platform::currentDirectory(), path());
    }
    EXPECT_EQ(entered.count(), 0);
}

TEST_F(FolderBrowser, DriveSelectorShowsTheStartVolume)
{
    platform::TDriveComboBox drives;
    ASSERT_GE(drives.count(), 1);
    const int start = drives.currentIndex();
    ASSERT_GE(start, 0) << "the volume of the start folder is shown";
    QSignalSpy chosen(&drives, &platform::TDriveComboBox::driveChosen);
    drives.setCurrentIndex(start);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it itself.
    emit drives.activated(start);
    EXPECT_EQ(chosen.count(), 0) << "picking the drive already shown does nothing";
}

// The volumes given, each time a drive selector reads them.
std::function<std::vector<platform::VolumeFacts>()> theseVolumes(const std::vector<platform::VolumeFacts>& volumes)
{
    // The vector is captured by value because callers pass a temporary, which is gone by the time
    // the selector calls the function.
    return [volumes] { return volumes; };
}

TEST_F(FolderBrowser, DriveSelectorAsksForTheLastFolderEnteredOnEachVolume)
{
    // Two volumes: "/", which holds the start folder, and one mounted inside it.
    const QByteArray other = QByteArray::fromStdString(folder.makeFolder("volume"));
    const QByteArray deep = QByteArray::fromStdString(folder.makeFolder("volume/deep"));
    const QByteArray elsewhere = QByteArray::fromStdString(folder.makeFolder("elsewhere"));
    // The volumes are handed in rather than read from the system, which fixes their indexes: "/"
    // is 0 and the inner volume is 1. The inner one is an ordinary folder on disk; only this list
    // makes it a volume.
    platform::TDriveComboBox drives(theseVolumes({{"/", "ext4", "/dev/sda1", "system", false},
                                                  {other.toStdString(), "ext4", "/dev/sdb1", "textures", false}}));
    ASSERT_EQ(drives.count(), 2);
    // The start folder lies on "/" only, since the other volume's root is below it and does not
    // contain it.
    ASSERT_EQ(drives.currentIndex(), 0);
    QSignalSpy chosen(&drives, &platform::TDriveComboBox::driveChosen);
    const auto pick = [&](int index) { // as the user's choice in the drop-down list does
        drives.setCurrentIndex(index);
        emit drives.activated(index);
    };

    pick(0);
    EXPECT_EQ(chosen.count(), 0) << "picking the drive already shown does nothing";
    pick(1);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toByteArray(), other) << "a volume not entered yet: its root";
    EXPECT_EQ(drives.currentIndex(), 1) << "the drive picked stays shown until a folder is entered";
    pick(1);
    EXPECT_EQ(chosen.count(), 1) << "picking it again does nothing, whether or not it could be entered";

    // Although the box showed volume 1 meanwhile, no folder was entered there, so going back to
    // "/" asks for the folder the selector started with.
    pick(0);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[1][0].toByteArray(), path()) << "not entered since the start: the start folder";

    drives.noteDirectory(elsewhere);
    EXPECT_EQ(drives.currentIndex(), 0);
    // This folder lies below both "/" and the inner volume's root; the longer root wins, so the
    // box moves to index 1 and the folder is remembered for that volume alone.
    drives.noteDirectory(deep);
    EXPECT_EQ(drives.currentIndex(), 1) << "the deepest volume that holds the folder";
    // Moves the box back to index 0 without emitting driveChosen, so that pick(1) below is a real
    // change. The two picks bring the count from 2 to 4, with the folder remembered for each
    // volume in chosen[2] and chosen[3].
    drives.noteDirectory(elsewhere);
    pick(1);
    pick(0);
    ASSERT_EQ(chosen.count(), 4);
    EXPECT_EQ(chosen[2][0].toByteArray(), deep) << "the last folder entered on that volume";
    EXPECT_EQ(chosen[3][0].toByteArray(), elsewhere) << "the last folder entered on that volume, not the start folder";
}

TEST_F(FolderBrowser, DriveSelectorListsTheVolumesOfAMountTableAUserCanBrowse)
{
    // A desktop's table: the system's own mounts, a container, a snap package, network
    // namespaces, and beside them the disks, a share and a stick a user works on.
    const char* table =
        "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "23 22 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
        "24 22 0:23 / /proc rw,nosuid shared:13 - proc proc rw\n"
        "25 22 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw\n"
        "26 25 0:24 / /dev/pts rw shared:3 - devpts devpts rw\n"
        "27 25 0:25 / /dev/shm rw shared:4 - tmpfs tmpfs rw\n"
        "28 22 0:26 / /run rw shared:5 - tmpfs tmpfs rw\n"
        "29 28 0:27 / /run/lock rw shared:6 - tmpfs tmpfs rw\n"
        "30 23 0:28 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw\n"
        "31 24 0:29 / /proc/sys/fs/binfmt_misc rw shared:12 - autofs systemd-1 rw\n"
        "32 28 0:26 /netns /run/netns rw shared:5 - tmpfs tmpfs rw\n"
        "33 32 0:4 net:[4026532] /run/netns/blue rw shared:50 - nsfs nsfs rw\n"
        "34 28 0:40 / /run/user/1000 rw shared:60 - tmpfs tmpfs rw\n"
        "35 34 0:41 / /run/user/1000/doc rw shared:61 - fuse.portal portal rw\n"
        "36 34 0:42 / /run/user/1000/gvfs rw shared:62 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "37 22 0:43 / /var/lib/docker/overlay2/ab12/merged rw shared:70 - overlay overlay rw\n"
        "38 22 7:3 / /snap/core22/1122 ro shared:80 - squashfs /dev/loop3 ro\n"
        "39 22 8:17 / /mnt/data rw shared:90 - ext4 /dev/sdb1 rw\n"
        "40 22 0:44 / /mnt/tex rw shared:91 - cifs //server/tex rw\n"
        "41 22 8:33 / /media/me/CARD rw shared:92 - vfat /dev/sdc1 rw\n"
        "42 22 0:45 / /tmp rw shared:93 - tmpfs tmpfs rw\n"
        "43 39 8:49 / /mnt/data rw shared:94 - xfs /dev/sdd1 rw\n";
    // Six of the 22 mounts belong to volumes to show, and two of those share /mnt/data, which
    // leaves five entries. The type alone does not decide: /tmp is a tmpfs and is kept, while /run
    // and /dev/shm are tmpfs too and are dropped.
    platform::TDriveComboBox drives(theseVolumes(platform::volumesOf(platform::parseMountTable(table))));
    std::vector<std::string> entries;
    for (int i = 0; i < drives.count(); ++i)
        entries.push_back(drives.itemText(i).toStdString());
    // The entries come in order of path, not in the order of the table, where /mnt/data precedes
    // /media/me/CARD. The network share has its source added after the path.
    EXPECT_EQ(entries, (std::vector<std::string>{"/", "/media/me/CARD", "/mnt/data", "/mnt/tex //server/tex", "/tmp"}));
    const std::vector<platform::VolumeFacts> volumes = platform::volumesOf(platform::parseMountTable(table));
    // Mount 43 names mount 39 as its parent, so the xfs volume is stacked on the ext4 one and
    // hides it. Keeping the first match by path would describe a disk the user cannot reach.
    const auto data = std::find_if(volumes.begin(), volumes.end(), [](const auto& v) { return v.rootPath == "/mnt/data"; });
    ASSERT_NE(data, volumes.end());
    EXPECT_EQ(data->fileSystemType, "xfs") << "of two mounts on one folder, the later one is seen";
    EXPECT_EQ(data->device, "/dev/sdd1");
}

TEST(VolumeRoot, IsTheDeepestMountPointThatHoldsThePath)
{
    // The mount points are deliberately out of order and one is a prefix of another, so neither
    // the first match nor the last one gives the right answer by luck.
    const std::vector<QByteArray> mounts{"/", "/home", "/media/me/USB stick", "/media/me/USB", "/srv/a\xE9", "/home/me/net"};
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"/", "/"},
        {"/etc/ssl", "/"},
        {"/home", "/home"},
        {"/home/", "/home"},
        {"/home/me/textures", "/home"},
        {"/home/me/net", "/home/me/net"},
        {"/home/me/network", "/home"},
        {"/home/me/net/wood", "/home/me/net"},
        {"/homework", "/"},
        {"/media/me/USB/tex", "/media/me/USB"},
        {"/media/me/USB stick/tex", "/media/me/USB stick"},
        {"/srv/a\xE9/b", "/srv/a\xE9"},
    };
    // A match has to end at a slash or at the end of the path: /home/me/network starts with the
    // letters of /home/me/net but belongs to /home, and /homework belongs to "/". A trailing slash
    // does not matter, as /home/ shows.
    for (const auto& [path, root] : cases)
        EXPECT_EQ(platform::volumeRoot(path, mounts), root) << path.toStdString();
    // With no mount points to choose from, the answer is still "/" and not an empty path.
    EXPECT_EQ(platform::volumeRoot("/home/me", {}), "/");
}

TEST(VolumeRoot, ComesFromThisSystemsMountTable)
{
    const std::vector<QByteArray> mounts = platform::mountPoints();
    if (mounts.empty())
        GTEST_SKIP() << "no mount table to read: /proc is not mounted here";
    // /proc is where the table itself comes from, so it is mounted.
    ASSERT_NE(std::find(mounts.begin(), mounts.end(), QByteArray("/proc")), mounts.end());
    EXPECT_EQ(platform::volumeRoot("/proc/self"), "/proc");
    // The table holds "/" only where the root is a mount point; the root of a chroot
    // into a plain folder (as package builders make) is none, and is still the volume
    // of what lies on no mount of the table.
    struct statx root;
    // The word struct is needed here because the function statx has the same name as the type.
    ASSERT_EQ(::statx(AT_FDCWD, "/", 0, STATX_BASIC_STATS, &root), 0) << std::strerror(errno);
    // The mask says which attribute bits the system fills in. Without this check a cleared bit
    // could mean either "not a mount root" or "not known", and the comparison below would prove
    // nothing.
    ASSERT_TRUE(root.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) << "the kernel does not tell mount roots";
    const bool rootIsMounted = (root.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Compares both ways: the table must hold "/" when the root is a mount and must not hold it
    // when it is none.
    EXPECT_EQ(std::find(mounts.begin(), mounts.end(), QByteArray("/")) != mounts.end(), rootIsMounted);
    EXPECT_EQ(platform::volumeRoot("/"), "/");
    // The path does not exist, yet it gets a volume: the answer comes from comparing the path with
    // the mount points, not from looking the folder up.
    EXPECT_EQ(platform::volumeRoot("/no such folder/below"), "/");
}

// A folder of the temporary volume bound onto another one: a volume of its own in the
// mount table although it lies on the same device as its parent.
class BoundFolder : public FolderBrowser {
protected:
    void SetUp() override
    {
        FolderBrowser::SetUp();
        folder.makeFolder("source/textures");
        folder.makeFolder("bound");
        // A bind mount needs privileges that an ordinary user lacks, so the tests are skipped
        // without them. gtest still calls TearDown after a skip in SetUp, which is why m_mounted
        // is set only once the mount stands.
        if (::mount(folder.file("source").c_str(), folder.file("bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
        m_mounted = true;
    }
    void TearDown() override
    {
        // MNT_DETACH takes the mount out of the tree even while it is in use, and the process may
        // still have its current directory inside. It has to happen before the temporary folder is
        // removed, because a mount point cannot be removed like a plain folder.
        if (m_mounted)
            ::umount2(folder.file("bound").c_str(), MNT_DETACH);
        FolderBrowser::TearDown();
    }
    bool m_mounted = false;
};

TEST_F(BoundFolder, FolderListGoesUpAcrossTheMountPointToSlash)
{
    // First makes sure that the bound folder counts as a volume of its own; otherwise the steps up
    // below would cross no boundary and prove nothing.
    EXPECT_EQ(platform::volumeRoot(path("bound/textures")), path("bound"));
    platform::TDirectoryListBox list;
    // The list is not shown in this test; setDirectory fills in the path without that.
    list.setDirectory(path("bound/textures"));
    ASSERT_EQ(list.directory(), path("bound/textures"));
    ASSERT_GE(list.count(), 3);
    EXPECT_EQ(list.item(0)->text(), "/") << "a mount point is no root of the list";
    EXPECT_EQ(list.item(list.currentRow())->text(), "textures");
    EXPECT_EQ(list.item(list.currentRow() - 1)->text(), "bound");

    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(list.directory(), path("bound"));
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(list.directory(), path()) << "Backspace goes up across the mount point";
    // Climbs to the top one folder at a time. The ASSERT ends the test when Backspace leaves the
    // folder unchanged, so the loop cannot run for ever.
    while (list.directory() != "/") {
        const QByteArray before = list.directory();
        QTest::keyClick(&list, Qt::Key_Backspace);
        ASSERT_NE(list.directory(), before) << "stuck at " << before.toStdString();
    }
    list.setDirectory(path("bound/textures"));
    ASSERT_EQ(list.directory(), path("bound/textures"));
    // Moving the highlight does not enter a folder; Return does. Row 0 is "/" although the list
    // came from inside another volume.
    list.setCurrentRow(0);
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(list.directory(), "/") << "the list's first entry is /";
}

// The file list under the event loop while other programs change its folder.
class FollowedFolder : public FolderBrowser {
protected:
    // The names in row order, so comparing with a vector checks the sorting too. selectedNames()
    // returns a set instead, because the order of the selection does not matter.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> names;
        for (std::size_t row = 0; row < list.count(); ++row)
            names.emplace_back(list.name(row));
        return names;
    }
    std::set<std::string> selectedNames() const
    {
        std::set<std::string> names;
        for (std::size_t row : list.selectedRows())
            names.emplace(list.name(row));
        return names;
    }
    // Needs a focused row: in an empty list the current index is invalid and its row is -1, which
    // the cast would turn into a huge number.
    std::string focusedName() const { return std::string(list.name(static_cast<std::size_t>(list.currentIndex().row()))); }
    // Takes the row under a point just inside the top left corner of the viewport, which is the
    // first row in sight however far the list is scrolled.
    std::string topName() const { return list.indexAt(QPoint(1, 1)).data().toString().toStdString(); }
    bool shows(const std::string& name) const
    {
        const std::vector<std::string> names = shown();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    void showList()
    {
        list.setSelectionMode(QAbstractItemView::ExtendedSelection); // as the window has it
        // A height of 200 pixels is too small for 200 rows, so the list has something to scroll.
        list.resize(200, 200);
        ASSERT_TRUE(showAndWait(&list, [&] { return list.hasRead(); }));
    }

    // The list starts on the current directory: the folder is made current before it.
    bool m_inFolder = ::chdir(folder.path().c_str()) == 0;
    // Has to stay declared after m_inFolder: members are built in order of declaration. SetUp
    // enters the folder as well, but it runs only after the whole fixture has been built, too late
    // for this list.
    platform::TFileListBox list;
};

TEST_F(FollowedFolder, FilesMadeRemovedOrRenamedElsewhereShowAndSelectionFocusAndScrollStay)
{
    char name[16];
    for (int i = 0; i < 200; ++i) {
        // The zero padding makes the order of names equal to the order of numbers, so at first
        // file i is in row i.
        std::snprintf(name, sizeof name, "f%03d.tif", i);
        folder.write(name);
    }
    showList();
    ASSERT_EQ(list.count(), 200u);
    list.scrollTo(list.model()->index(50, 0), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(topName(), "f050.tif");
    clickRow(&list, 50);
    clickRow(&list, 52, Qt::ControlModifier);
    // The last row clicked takes the focus, so f054.tif is both selected and focused when it is
    // renamed below.
    clickRow(&list, 54, Qt::ControlModifier);
    ASSERT_EQ(selectedNames(), (std::set<std::string>{"f050.tif", "f052.tif", "f054.tif"}));
    ASSERT_EQ(focusedName(), "f054.tif");
    QSignalSpy changes(&list, &platform::TFileListBox::change);
    QSignalSpy refreshes(&list, &platform::TFileListBox::refreshed);
    // Steps out of the folder so that a refresh which wrongly made it current again would be
    // noticed; the check against "/" further down relies on this.
    ASSERT_EQ(::chdir("/"), 0);

    // Two new names above the shown ones move every row down by two; others go or are renamed.
    folder.write("a_new.tif");
    folder.write("B_new.tif");
    std::filesystem::remove(folder.file("f051.tif"));
    std::filesystem::rename(folder.file("f054.tif"), folder.file("z054.tif"));
    std::filesystem::rename(folder.file("f100.tif"), folder.file("f100b.tif"));
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("z054.tif") && !shows("f051.tif") && shows("B_new.tif"); }, Patience))
        << "within a second";
    // The changes may be picked up in one read or spread over several, so only a lower bound
    // holds.
    EXPECT_GE(refreshes.count(), 1);

    // 200 files, plus two new ones, minus the one removed; the two renames each take a name away
    // and add one, which leaves 201.
    EXPECT_EQ(list.count(), 201u);
    EXPECT_EQ(list.name(0), "a_new.tif");
    // In plain byte order 'B' (0x42) would come before 'a' (0x61), so these two rows show that
    // sorting ignores case.
    EXPECT_EQ(list.name(1), "B_new.tif");
    EXPECT_TRUE(shows("f100b.tif"));
    EXPECT_FALSE(shows("f054.tif"));
    EXPECT_EQ(selectedNames(), (std::set<std::string>{"f050.tif", "f052.tif"})) << "the names still there stay selected";
    // To the list a rename is one name gone and another one new, so neither focus nor selection
    // follows f054.tif to z054.tif. The focus goes to the next name still there, and that row is
    // not selected by it.
    EXPECT_EQ(focusedName(), "f055.tif") << "the focused file went: the focus is on the one that followed it";
    EXPECT_EQ(changes.count(), 1) << "the focused file went away";
    // f050.tif moved from row 50 to row 52, so a scroll position kept as a row number would now
    // show f048.tif on top.
    EXPECT_EQ(topName(), "f050.tif") << "the same names stay in sight";
    EXPECT_EQ(platform::currentDirectory(), "/") << "a refresh is not the user entering the folder";

    // The focused file stays: nothing changes for the preview.
    clickRow(&list, static_cast<int>(list.currentIndex().row()) - 3);
    // The focus was on f055.tif in row 55: two new names come first, and f051 and f054 are missing
    // before it. Three rows up is row 52, f050.tif.
    const std::string focused = focusedName();
    changes.clear();
    refreshes.clear();
    folder.write("0first.tif");
    ASSERT_TRUE(refreshes.wait(1000));
    EXPECT_TRUE(shows("0first.tif"));
    EXPECT_EQ(focusedName(), focused);
    EXPECT_EQ(selectedNames(), std::set<std::string>{focused});
    // The new file sorts before the others and pushes the focused one down a row. The list has to
    // find it again by name, and must not emit change, because the file itself is the same.
    EXPECT_EQ(list.fileName(), path(focused));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(FollowedFolder, ChangesThatKeepComingAreReadAFewTimesASecond)
{
    showList();
    QSignalSpy refreshes(&list, &platform::TFileListBox::refreshed);
    refreshes.clear();
    // A steady stream of new files for 1.5 s, the event loop running between them.
    QElapsedTimer streaming;
    streaming.start();
    int made = 0;
    while (streaming.elapsed() < 1500) {
        folder.write("stream" + std::to_string(made++) + ".tif");
        // Runs the event loop between two files, so that the watcher gets the chance to report
        // while the stream is going on.
        QTest::qWait(2);
    }
    // Taken before the wait below, so it counts only the refreshes that came while files were
    // still being made.
    const int whileStreaming = static_cast<int>(refreshes.count());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.count() == static_cast<std::size_t>(made); }, Patience));

    EXPECT_GT(made, 100) << "the stream was steady enough to tell";
    // A watcher that started its delay afresh on each change would never get to report during the
    // stream and would leave this at 0.
    EXPECT_GE(whileStreaming, 1) << "a stream that goes on still shows within a second";
    // At most one refresh per interval, plus two for the edges: the remainder of the division and
    // the last read after the stream ends. If the interval were 300 ms, 1500 / 300 + 2 would allow
    // 7 refreshes, however many files were made.
    EXPECT_LE(static_cast<int>(refreshes.count()), 1500 / platform::FolderWatcher::Interval + 2)
        << made << " changes";
}

TEST_F(FollowedFolder, HeldListIsNotReadUntilReleased)
{
    folder.write("one.tif");
    showList();
    QSignalSpy refreshes(&list, &platform::TFileListBox::refreshed);
    refreshes.clear();
    list.holdRefresh(true);
    folder.write("two.tif");
    // Two intervals and a little more is long enough for a notice to have come if the list were
    // still following.
    QTest::qWait(2 * platform::FolderWatcher::Interval + 100);
    EXPECT_EQ(shown(), std::vector<std::string>{"one.tif"}) << "a batch reads the folder once it is done";
    EXPECT_EQ(refreshes.count(), 0);

    list.holdRefresh(false);
    folder.write("three.tif");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("three.tif"); }, Patience)) << "followed again once released";
    // two.tif, written during the hold, appears along with three.tif because a refresh reads the
    // folder as a whole rather than adding the one file reported.
    EXPECT_EQ(shown(), (std::vector<std::string>{"one.tif", "three.tif", "two.tif"}));
}

TEST_F(FollowedFolder, FolderWhoseNameIsNotTextIsFollowedToo)
{
    const QByteArray odd = QByteArray::fromStdString(folder.makeFolder("b\xE9ton"));
    folder.write("b\xE9ton/one.tif");
    showList();
    list.setDirectory(odd);
    ASSERT_EQ(list.count(), 1u);
    // Only the watcher can bring this file in, as setDirectory has read the folder already; it has
    // to watch the folder by its raw bytes for that.
    folder.write("b\xE9ton/two.tif");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("two.tif"); }, Patience));
}

TEST_F(FollowedFolder, FolderThatGoesAwayLeavesTheListAsItWas)
{
    folder.makeFolder("gone");
    folder.write("gone/one.tif");
    showList();
    list.setDirectory(path("gone"));
    ASSERT_EQ(list.count(), 1u);
    QSignalSpy refreshes(&list, &platform::TFileListBox::refreshed);
    // setDirectory made the folder current, so the process steps out of it before it is removed.
    ASSERT_EQ(::chdir("/"), 0);
    std::filesystem::remove_all(folder.file("gone"));
    QTest::qWait(2 * platform::FolderWatcher::Interval + 100);
    EXPECT_EQ(shown(), std::vector<std::string>{"one.tif"});
    // With the folder gone there is nothing to read: the old rows stay and refreshed is not
    // emitted, so a listener is not told of a read that did not happen.
    EXPECT_EQ(refreshes.count(), 0);

    list.setDirectory(path());
    folder.write("back.tif");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("back.tif"); }, Patience)) << "a new folder is followed again";
}

// The watcher alone under the event loop, on a set of real folders.
class WatchedFolders : public testing::Test {
protected:
    QByteArray path(const std::string& name) const { return QByteArray::fromStdString(folder.file(name)); }
    // Whether changed() comes while the event loop runs.
    bool noticed() { return QTest::qWaitFor([&] { return notices.count() > 0; }, Patience); }
    // Runs the event loop long enough for a notice due to come, then forgets the notices.
    void settle()
    {
        // A notice comes some time after the change, one interval being the delay between reports,
        // so two of them and 100 ms leave room for a late one.
        QTest::qWait(2 * platform::FolderWatcher::Interval + 100);
        notices.clear();
    }
    // Runs the event loop long enough for a notice due to come; the notices it saw.
    qsizetype noticesAfterAWhile()
    {
        QTest::qWait(2 * platform::FolderWatcher::Interval + 100);
        return notices.count();
    }

    TempFolder folder;
    platform::FolderWatcher watcher;
    // Declared after the watcher because it connects to it while it is being built.
    QSignalSpy notices{&watcher, &platform::FolderWatcher::changed};
};

// Folder names of the set: plain text, and bytes that are not valid text.
const std::vector<std::string> watchedNames{"plain", "b\xE9ton", "\xFF"};

TEST_F(WatchedFolders, EachFolderOfTheSetIsWatchedWhateverBytesItsNameHas)
{
    std::vector<QByteArray> paths;
    for (const std::string& name : watchedNames)
        paths.push_back(QByteArray::fromStdString(folder.makeFolder(name)));
    watcher.watch(paths);
    for (const std::string& name : watchedNames) {
        // Clears what the folder before this one caused, so each notice can be put down to the
        // write that follows it.
        settle();
        folder.write(name + "/new.tif");
        EXPECT_TRUE(noticed()) << QByteArray::fromStdString(name).toHex().toStdString();
    }
}

TEST_F(WatchedFolders, ManyChangesInSeveralFoldersAreOneNotice)
{
    watcher.watch({QByteArray::fromStdString(folder.makeFolder("plain")), QByteArray::fromStdString(folder.makeFolder("\xFF"))});
    // The loop does not run the event loop, so all 100 new files are waiting by the time noticed()
    // starts it. They have to be gathered into one notice, across both folders.
    for (int i = 0; i < 50; ++i) {
        folder.write("plain/f" + std::to_string(i) + ".tif");
        folder.write("\xFF/f" + std::to_string(i) + ".tif");
    }
    ASSERT_TRUE(noticed());
    EXPECT_EQ(noticesAfterAWhile(), 1);
}

TEST_F(WatchedFolders, AFolderLeftOutOfTheSetOrUnwatchedIsNotReported)
{
    folder.makeFolder("left");
    folder.makeFolder("\xFF");
    watcher.watch({path("left"), path("\xFF")});
    // A call replaces the set given before instead of adding to it, so "left" is no longer watched
    // from here on.
    watcher.watch({path("\xFF")});
    folder.write("left/new.tif");
    EXPECT_EQ(noticesAfterAWhile(), 0) << "left out of the set";
    folder.write("\xFF/new.tif");
    EXPECT_TRUE(noticed()) << "still in the set";

    settle();
    // The type is spelled out because a bare {} would fit both the call that takes a set and the
    // one that takes a single path.
    watcher.watch(std::vector<QByteArray>());
    folder.write("\xFF/after.tif");
    EXPECT_EQ(noticesAfterAWhile(), 0) << "unwatched";
    watcher.watch(path("left"));
    folder.write("left/again.tif");
    EXPECT_TRUE(noticed()) << "watched again";
}

TEST_F(WatchedFolders, AFolderThatWentAwayAndCameBackIsWatchedAnewOnTheNextCall)
{
    for (const std::string& name : watchedNames) {
        SCOPED_TRACE(QByteArray::fromStdString(name).toHex().toStdString());
        folder.makeFolder(name);
        // "other" is never created in this test: a path that does not exist may be part of the set
        // and must not keep its neighbour from being watched.
        watcher.watch({path(name), path("other")});
        std::filesystem::remove_all(folder.file(name));
        EXPECT_TRUE(noticed()) << "the folder went away";
        settle();

        folder.makeFolder(name);
        // The paths are the same as before, yet the call has to set up a new watch. The folder
        // made again is a different one on disk, and a watch on the removed one does not carry
        // over to it.
        watcher.watch({path(name), path("other")}); // as a caller does when it has read the folders again
        folder.write(name + "/new.tif");
        EXPECT_TRUE(noticed()) << "the folder made again in its place";
        settle();
    }
}

TEST_F(WatchedFolders, HeldWatcherReportsNothingAndWatchesTheSetGivenMeanwhileOnceReleased)
{
    folder.makeFolder("first");
    folder.makeFolder("\xFF");
    watcher.watch(path("first"));
    folder.write("first/before.tif");
    // A quarter of an interval lets the event loop pick up the change but normally ends before the
    // delay runs out, so the hold begins with a notice pending.
    QTest::qWait(platform::FolderWatcher::Interval / 4); // the notice is due, not reported yet
    // (unless this machine is so slow that it came already)
    const qsizetype beforeTheHold = notices.count();
    watcher.hold(true);
    EXPECT_EQ(noticesAfterAWhile(), beforeTheHold) << "a notice due when the hold began is dropped";

    // The set may be changed during a hold. The second folder is new in it, so its notice after
    // the release shows that this call was not lost.
    watcher.watch({path("first"), path("\xFF")});
    folder.write("first/held.tif");
    folder.write("\xFF/held.tif");
    EXPECT_EQ(noticesAfterAWhile(), 0) << "nothing while held";

    watcher.hold(false);
    // Both folders are tried one after the other with settle() between them, so a notice for the
    // one cannot stand in for the other.
    for (const char* name : {"\xFF/released.tif", "first/released.tif"}) {
        folder.write(name);
        EXPECT_TRUE(noticed()) << name << ": the set given while held is watched once released";
        settle();
    }
}

TEST_F(WatchedFolders, APostponedNoticeComesAgainAnIntervalLater)
{
    folder.makeFolder("tex");
    watcher.watch(path("tex"));
    QElapsedTimer sinceFirst;
    QObject::connect(&watcher, &platform::FolderWatcher::changed, [&] {
        // The timer is invalid until it is started, so only the first notice is postponed. Without
        // this condition each notice would ask for another and they would never end.
        if (!sinceFirst.isValid()) {
            sinceFirst.start();
            watcher.postpone();
        }
    });
    folder.write("tex/new.tif");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.count() == 2; }, Patience)) << notices.count() << " notices";
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(sinceFirst.elapsed(), platform::FolderWatcher::Interval * 95 / 100);
    EXPECT_EQ(noticesAfterAWhile(), 2) << "once postponed, once again";
}

TEST_F(FolderBrowser, FolderListFindsAFolderByItsFirstLettersAndBackspaceGoesUp)
{
    folder.makeFolder("textures");
    folder.makeFolder("Models");
    folder.makeFolder("tiles/inner");
    platform::TDirectoryListBox list;
    ASSERT_TRUE(showAndWait(&list, [&] { return list.hasRead(); }));
    list.setFocus();
    QSignalSpy clicks(&list, &platform::TDirectoryListBox::click);
    QSignalSpy entered(&list, &platform::TDirectoryListBox::directoryChanged);

    const auto typed = [&](const char* letters) {
        // Item views join letters typed within this interval into one search. Waiting it out makes
        // "TE" a new search instead of the continuation "moTE", which matches no folder.
        QTest::qWait(QApplication::keyboardInputInterval() + 50); // a fresh search
        QTest::keyClicks(&list, letters);
        return list.currentItem()->text();
    };
    EXPECT_EQ(typed("mo"), "Models");
    EXPECT_EQ(typed("TE"), "textures") << "without regard to case";
    // One 't' would match textures as well; the further letters are what single out tiles.
    EXPECT_EQ(typed("til"), "tiles");
    // A highlight moved from the keyboard emits click too, at least once for each of the three
    // searches.
    EXPECT_GE(clicks.count(), 3);
    EXPECT_EQ(list.directory(), path()) << "typing only moves the highlight";
    EXPECT_EQ(entered.count(), 0);

    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(list.directory(), path("tiles"));
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(list.directory(), path());
    EXPECT_EQ(platform::currentDirectory(), path());
    // One signal for entering tiles with Return and one for going back up with Backspace.
    ASSERT_EQ(entered.count(), 2);
    EXPECT_EQ(entered[1][0].toByteArray(), path());

    const QByteArray root = "/";
    list.setDirectory(root);
    ASSERT_EQ(list.directory(), root);
    // Entering "/" has emitted directoryChanged itself, so the spy is emptied before the key that
    // should do nothing.
    entered.clear();
    QTest::keyClick(&list, Qt::Key_Backspace);
    EXPECT_EQ(list.directory(), root) << "nothing above /";
    EXPECT_EQ(entered.count(), 0);
}

TEST_F(FolderBrowser, FolderListReadsItsFolderAgainKeepingTheHighlight)
{
    folder.makeFolder("b");
    platform::TDirectoryListBox list;
    ASSERT_TRUE(showAndWait(&list, [&] { return list.hasRead(); }));
    const int current = list.currentRow();
    list.setCurrentRow(current + 1);
    folder.makeFolder("a");
    folder.makeFolder("c");
    QSignalSpy changes(&list, &platform::TDirectoryListBox::change);

    list.reread();
    // The path takes current + 1 rows, and a, b and c follow.
    ASSERT_EQ(list.count(), current + 4);
    EXPECT_EQ(list.item(current + 1)->text(), "a");
    EXPECT_EQ(list.item(current + 3)->text(), "c");
    // b moved from row current + 1 to current + 2, so the highlight is kept by name and not by row
    // number.
    EXPECT_EQ(list.currentItem()->text(), "b");
    EXPECT_EQ(list.directory(), path());
    EXPECT_EQ(changes.count(), 0) << "the same folder: nothing entered";

    std::filesystem::remove(folder.file("b"));
    list.reread();
    EXPECT_EQ(list.currentRow(), current) << "the highlighted folder went: back on the current one";

    list.setDirectory(path("a"));
    std::filesystem::remove(folder.file("a"));
    try {
        // Called directly, reread() lets the error out as an exception and shows no box, so the
        // caller has to catch it. The list keeps the folder it had.
        list.reread();
        ADD_FAILURE() << "a folder that went away cannot be read";
    } catch (const platform::EInOutError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    EXPECT_EQ(list.directory(), path("a"));
}

TEST_F(FolderBrowser, FolderListFollowsTheDiskKeepingTheHighlight)
{
    folder.makeFolder("b");
    platform::TDirectoryListBox list;
    ASSERT_TRUE(showAndWait(&list, [&] { return list.hasRead(); }));
    const int current = list.currentRow();
    list.setCurrentRow(current + 1);
    QSignalSpy changes(&list, &platform::TDirectoryListBox::change);
    // Leaves out the rows of the path, whose number does not change while the same folder is
    // shown.
    const auto subfolders = [&] {
        std::vector<QString> names;
        for (int row = current + 1; row < list.count(); ++row)
            names.push_back(list.item(row)->text());
        return names;
    };

    const std::vector<std::tuple<const char*, std::function<void()>, std::vector<QString>>> steps{
        {"a folder made", [&] { folder.makeFolder("a"); }, {"a", "b"}},
        {"a folder renamed", [&] { std::filesystem::rename(folder.file("a"), folder.file("c")); }, {"b", "c"}},
        {"a folder removed", [&] { std::filesystem::remove(folder.file("c")); }, {"b"}},
        {"a folder made in a subfolder", [&] { folder.makeFolder("b/inner"); }, {"b"}},
    };
    // The steps run in this order on the same folder and each starts from what the last one left:
    // "a" is made, becomes "c", and "c" is removed. They cannot be reordered.
    for (const auto& [what, change, expected] : steps) {
        SCOPED_TRACE(what);
        change();
        // No reread() is called here; the rows have to change by themselves while the event loop
        // runs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return subfolders() == expected; }, Patience));
        EXPECT_EQ(list.currentItem()->text(), "b") << "the highlight stays on its folder";
        EXPECT_EQ(list.directory(), path());
    }
    EXPECT_EQ(changes.count(), 0) << "the same folder: nothing entered";
}

TEST_F(FolderBrowser, FolderListLeavesACurrentFolderThatWentAwayForTheNearestAbove)
{
    folder.makeFolder("tex/wood/old");
    folder.makeFolder("stone");
    platform::TDirectoryListBox list;
    ASSERT_TRUE(showAndWait(&list, [&] { return list.hasRead(); }));
    QSignalSpy gone(&list, &platform::TDirectoryListBox::directoryGone);
    QSignalSpy entered(&list, &platform::TDirectoryListBox::directoryChanged);

    const std::vector<std::tuple<const char*, std::string, std::function<void()>, std::string>> cases{
        {"removed with the folder above it", "tex/wood/old", [&] { std::filesystem::remove_all(folder.file("tex")); }, ""},
        {"renamed", "stone", [&] { std::filesystem::rename(folder.file("stone"), folder.file("rock")); }, ""},
        {"replaced by a file", "rock", [&] {
             std::filesystem::remove(folder.file("rock"));
             folder.write("rock", "a file now");
         }, ""},
    };
    // The cases depend on their order: the second one leaves the folder "rock" that the third
    // replaces by a file. An empty last entry stands for the temporary folder itself, as path()
    // turns an empty name into that.
    for (const auto& [what, shown, change, above] : cases) {
        SCOPED_TRACE(what);
        list.setDirectory(path(shown));
        ASSERT_EQ(list.directory(), path(shown));
        gone.clear();
        entered.clear();
        change();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gone.count() > 0; }, Patience)) << "the list stays on the dead folder";
        EXPECT_EQ(gone.count(), 1);
        EXPECT_EQ(gone[0][0].toByteArray(), path(shown));
        // In the first case tex/wood and tex are gone together with the folder shown, so the list
        // has to climb three levels until it finds one that still exists, the temporary folder.
        EXPECT_EQ(gone[0][1].toByteArray(), path(above));
        EXPECT_EQ(list.directory(), path(above));
        EXPECT_EQ(platform::currentDirectory(), path(above));
        ASSERT_EQ(entered.count(), 1) << "the file list is handed the folder above";
        EXPECT_EQ(entered[0][0].toByteArray(), path(above));
    }
}

// Drag-and-drop events as a file manager sends them, with the given URLs.
struct Dropped {
    // The events hold only a pointer to the mime data, so it is kept as a member and this object
    // has to outlive them.
    explicit Dropped(const QList<QUrl>& urls) { data.setUrls(urls); }
    bool enter(QWidget* on)
    {
        // Sent straight to the widget given, without a real drag. All three actions are on offer,
        // and the result says whether the widget accepted the event.
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &event);
        return event.isAccepted();
    }
    bool drop(QWidget* on)
    {
        QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(on, &event);
        return event.isAccepted();
    }
    QMimeData data;
};

TEST_F(FolderBrowser, FolderDroppedOnTheFolderListIsOpenedAndTheFileListFollows)
{
    folder.makeFolder("dropped");
    folder.write("dropped/wood_u1_v1.tif");
    folder.makeFolder("b\xE9ton");
    folder.write("b\xE9ton/brick_u1_v1.tif");
    folder.write("plain.tif");
    platform::TDirectoryListBox folders;
    platform::TFileListBox files;
    // Connects the two lists directly, so a folder entered in the first is read by the second
    // before the drop event returns.
    QObject::connect(&folders, &platform::TDirectoryListBox::directoryChanged, &files, &platform::TFileListBox::setDirectory);
    ASSERT_TRUE(showAndWait(&folders, [&] { return folders.hasRead(); }));
    ASSERT_TRUE(showAndWait(&files, [&] { return files.hasRead(); }));
    QSignalSpy changes(&folders, &platform::TDirectoryListBox::change);

    // A plain file and a web address: neither names a local folder, so both the entering drag and
    // the drop have to be refused.
    Dropped file({QUrl::fromLocalFile(QString::fromStdString(folder.file("plain.tif"))), QUrl("https://example.org/tex/")});
    EXPECT_FALSE(file.enter(folders.viewport())) << "no folder among them";
    EXPECT_FALSE(file.drop(folders.viewport()));
    EXPECT_EQ(folders.directory(), path());

    Dropped one({QUrl::fromLocalFile(QString::fromStdString(folder.file("plain.tif"))),
                 QUrl::fromLocalFile(QString::fromStdString(folder.file("dropped") + "/"))});
    // The folder is found although a file comes before it in the list, and its trailing slash is
    // dropped: directory() gives the path without it.
    EXPECT_TRUE(one.enter(folders.viewport()));
    EXPECT_TRUE(one.drop(folders.viewport()));
    EXPECT_EQ(folders.directory(), path("dropped"));
    EXPECT_EQ(files.directory(), path("dropped"));
    ASSERT_EQ(files.count(), 1u);
    EXPECT_EQ(files.name(0), "wood_u1_v1.tif");
    EXPECT_EQ(changes.count(), 1);

    // A file manager writes a name that is not text as percent-encoded bytes.
    Dropped odd({QUrl::fromEncoded("file://" + QByteArray::fromStdString(folder.path()) + "/b%E9ton")});
    // %E9 stands for the single byte 0xE9, which must reach the file system unchanged. Decoding
    // the URL to text on the way would replace it and the folder would not be found.
    EXPECT_TRUE(odd.enter(folders.viewport()));
    EXPECT_TRUE(odd.drop(folders.viewport()));
    EXPECT_EQ(folders.directory(), path("b\xE9ton"));
    ASSERT_EQ(files.count(), 1u);
    EXPECT_EQ(files.name(0), "brick_u1_v1.tif");
}

} // namespace

namespace {

// A tmpfs mounted on the folder vol below a temporary folder, for as long as the test runs.
class MountedVolume : public FolderBrowser {
protected:
    void SetUp() override
    {
        FolderBrowser::SetUp();
        folder.makeFolder("vol");
        // Mounting needs privileges as well, so without them the tests of this fixture are
        // skipped.
        if (::mount("tile2udim-test", folder.file("vol").c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        m_mounted = true;
        // Made after the mount, so it lies on the volume. Made before, it would be hidden
        // underneath it.
        ASSERT_EQ(::mkdir(folder.file("vol/textures").c_str(), 0755), 0);
    }
    void TearDown() override
    {
        // Leaves the volume first, so that the current directory does not keep it alive after it
        // has been detached.
        ASSERT_EQ(::chdir("/"), 0);
        if (m_mounted)
            ::umount2(folder.file("vol").c_str(), MNT_DETACH);
        FolderBrowser::TearDown();
    }
    QStringList driveItems(const platform::TDriveComboBox& box) const
    {
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        return items;
    }
    bool m_mounted = false;
};

TEST_F(MountedVolume, TheFolderListLeavesTheVolumeForAnotherDrivePickedAndALazilyUnmountedOneIsNotOffered)
{
    QWidget window;
    // Layout, selector and list belong to the window, which deletes its children; the window
    // itself lives on the stack. The references below are there only for shorter use.
    auto* layout = new QVBoxLayout(&window);
    auto* drivesMade = new platform::TDriveComboBox(&window);
    auto* listMade = new platform::TDirectoryListBox(&window);
    platform::TDriveComboBox& drives = *drivesMade;
    platform::TDirectoryListBox& list = *listMade;
    // The two widgets are connected both ways: a drive picked makes the list enter a folder, and
    // the folder entered goes back to the selector. This does not go round in circles, because
    // noteDirectory moves the box without emitting driveChosen.
    QObject::connect(&drives, &platform::TDriveComboBox::driveChosen, &list, &platform::TDirectoryListBox::setDirectory);
    QObject::connect(&list, &platform::TDirectoryListBox::directoryChanged, &drives, &platform::TDriveComboBox::noteDirectory);
    layout->addWidget(&drives);
    layout->addWidget(&list);
    ASSERT_TRUE(showAndWait(&window, [&] { return list.hasRead(); }));
    const QString volume = QString::fromStdString(folder.file("vol"));
    ASSERT_TRUE(driveItems(drives).contains(volume)) << driveItems(drives).join(" | ").toStdString();

    list.setDirectory(path("vol/textures"));
    ASSERT_EQ(list.directory(), path("vol/textures"));
    EXPECT_EQ(drives.currentText(), volume) << "the drive box shows the volume entered";
    EXPECT_EQ(list.item(0)->text(), "/");

    // Another drive picked: the list goes there.
    const int slash = static_cast<int>(driveItems(drives).indexOf(QRegularExpression("^/( |$).*")));
    // The pattern takes "/" alone or "/" followed by a space and more text, so that an entry such
    // as /tmp is not mistaken for the root.
    ASSERT_GE(slash, 0) << driveItems(drives).join(" | ").toStdString();
    drives.setCurrentIndex(slash);
    emit drives.activated(slash);
    // Which folder the list goes to depends on the machine: the temporary folder may lie on "/" or
    // on a mount of its own such as /tmp. Only leaving the volume is certain.
    EXPECT_FALSE(list.directory().startsWith(path("vol"))) << list.directory().toStdString();
    // And back: the folder last entered on it.
    const int onVolume = static_cast<int>(driveItems(drives).indexOf(volume));
    drives.setCurrentIndex(onVolume);
    emit drives.activated(onVolume);
    EXPECT_EQ(list.directory(), path("vol/textures"));

    // Unmounted lazily, the volume is no longer offered when the box opens.
    list.setDirectory(path());
    ASSERT_EQ(::umount2(folder.file("vol").c_str(), MNT_DETACH), 0);
    m_mounted = false;
    // Opening the drop-down list makes the selector read the volumes again; the unmounted one was
    // still among its entries until then.
    drives.showPopup();
    EXPECT_FALSE(driveItems(drives).contains(volume)) << driveItems(drives).join(" | ").toStdString();
    drives.hidePopup();
    EXPECT_FALSE(drives.currentText().isEmpty()) << "the box still shows the current folder's volume";
}

TEST_F(MountedVolume, TheFolderListMovesOffAVolumeUnmountedLazilyUnderIt)
{
    platform::TDirectoryListBox list;
    QSignalSpy gone(&list, &platform::TDirectoryListBox::directoryGone);
    ASSERT_TRUE(showAndWait(&list, [&] { return list.hasRead(); }));
    list.setDirectory(path("vol"));
    ASSERT_EQ(list.directory(), path("vol"));
    ASSERT_EQ(list.count(), list.currentRow() + 2) << "textures, on the volume, is listed";
    // Asking while the folder is still in place returns false, moves nothing and emits nothing.
    ASSERT_FALSE(list.leaveIfGone());
    ASSERT_EQ(gone.count(), 0);

    ASSERT_EQ(::umount2(folder.file("vol").c_str(), MNT_DETACH), 0);
    m_mounted = false;
    // The path is a folder still, the empty one below the volume: the list leaves it as it
    // leaves a folder removed when it looks (F5 and the Add buttons do). No notice comes
    // from the volume, which lives on detached while the process is in it.
    EXPECT_TRUE(list.leaveIfGone());
    // The signal carries the folder that was left, and the list is then on the nearest folder
    // above it, which here is the temporary folder that held the mount point.
    ASSERT_EQ(gone.count(), 1);
    EXPECT_EQ(gone[0][0].toByteArray(), path("vol"));
    EXPECT_EQ(list.directory(), path());
    EXPECT_EQ(platform::currentDirectory(), path()) << "the process left the detached volume too";
}

} // namespace
