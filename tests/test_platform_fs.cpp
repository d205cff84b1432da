#include "platform/FolderListing.h"
#include "platform/RenameNoReplace.h"
#include "platform/VolumeEntry.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

struct RenamePath {
    const char* name;
    int (*call)(int, const std::string&, const std::string&);
};
void PrintTo(const RenamePath& path, std::ostream* out) { *out << path.name; }

class RenameNoReplaceTest : public testing::TestWithParam<RenamePath> {
protected:
    void SetUp() override { dirFd = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }
    void TearDown() override { ::close(dirFd); }
    int rename(const std::string& from, const std::string& to) { return GetParam().call(dirFd, from, to); }

    TempFolder folder;
    int dirFd = -1;
};

TEST_P(RenameNoReplaceTest, MovesTheFileToItsNewName)
{
    folder.write("wood_u1_v1.tif", "tile");
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), 0);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(folder.read("wood.1001.tif"), "tile");
}

TEST_P(RenameNoReplaceTest, NeverReplacesAnExistingFile)
{
    folder.write("wood_u1_v1.tif", "tile");
    folder.write("wood.1001.tif", "keep me");
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EEXIST);
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
    EXPECT_EQ(folder.read("wood.1001.tif"), "keep me");
}

TEST_P(RenameNoReplaceTest, MissingSourceFailsWithoutEffect)
{
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), ENOENT);
    EXPECT_TRUE(folder.names().empty());
}

TEST_P(RenameNoReplaceTest, OverlongNewNameFailsWithoutEffect)
{
    folder.write("wood_u1_v1.tif");
    EXPECT_EQ(rename("wood_u1_v1.tif", std::string(300, 'x')), ENAMETOOLONG);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif"}));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, RenameNoReplaceTest,
                         testing::Values(RenamePath{"Kernel", &platform::renameNoReplace},
                                         RenamePath{"HardLink", &platform::renameByLink}),
                         [](const testing::TestParamInfo<RenamePath>& info) { return info.param.name; });

} // namespace

namespace {

using platform::VolumeFacts;

struct VolumeCase {
    const char* what;
    VolumeFacts facts;
    std::optional<std::string> entry;
};
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.what; }

const VolumeCase volumeCases[] = {
    {"root without a label", {"/", "ext4", "/dev/vda1", "", false}, "/"},
    {"local volume with a label", {"/mnt/data", "ext4", "/dev/sdb1", "DATA", false}, "/mnt/data [DATA]"},
    {"removable volume shows its path alone", {"/media/me/USB", "vfat", "/dev/sdc1", "USB", true}, "/media/me/USB"},
    {"samba share", {"/mnt/tex", "cifs", "//server/tex", "", false}, "/mnt/tex //server/tex"},
    {"nfs export", {"/net/tex", "nfs4", "server:/export/tex", "", false}, "/net/tex server:/export/tex"},
    {"sshfs mount", {"/home/me/remote", "fuse.sshfs", "me@host:/tex", "", false}, "/home/me/remote me@host:/tex"},
    {"network volume without a share name", {"/mnt/tex", "cifs", "", "TEX", false}, "/mnt/tex [TEX]"},
    {"container overlay root", {"/", "overlay", "overlay", "", false}, "/"},
    {"tmpfs a user mounted", {"/tmp", "tmpfs", "tmpfs", "", false}, "/tmp"},
    {"proc", {"/proc", "proc", "proc", "", false}, std::nullopt},
    {"sysfs", {"/sys", "sysfs", "sysfs", "", false}, std::nullopt},
    {"cgroup", {"/sys/fs/cgroup", "cgroup2", "cgroup2", "", false}, std::nullopt},
    {"devpts", {"/dev/pts", "devpts", "devpts", "", false}, std::nullopt},
    {"shared memory", {"/dev/shm", "tmpfs", "tmpfs", "", false}, std::nullopt},
    {"a user's runtime folder", {"/run/user/1000", "tmpfs", "tmpfs", "", false}, std::nullopt},
    {"a disk the desktop mounted under /run/media", {"/run/media/me/DISK", "tmpfs", "tmpfs", "", false}, "/run/media/me/DISK"},
};

class VolumeEntryTest : public testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeEntryTest, TurnsFactsIntoAnEntry)
{
    EXPECT_EQ(platform::volumeEntryText(GetParam().facts), GetParam().entry) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Table, VolumeEntryTest, testing::ValuesIn(volumeCases));

TEST(FolderListing, ListsVisibleFilesAndFoldersSortedWithoutRegardToCase)
{
    TempFolder folder;
    for (const char* name : {"b_u1_v1.tif", "A_u1_v1.tif", "a_u2_v1.tif", ".hidden.tif", "C\xE9.tif"})
        folder.write(name);
    folder.makeFolder("Sub");
    folder.makeFolder("another");
    folder.makeFolder(".git");
    ASSERT_EQ(::symlink("b_u1_v1.tif", folder.file("link.tif").c_str()), 0);
    ASSERT_EQ(::symlink("missing.tif", folder.file("dangling.tif").c_str()), 0);
    ASSERT_EQ(::symlink("Sub", folder.file("subLink").c_str()), 0);

    const auto list = [&](platform::ListingRequest request) {
        const platform::Folder listing = platform::openFolder(folder.path().c_str());
        return platform::listFolder(listing.get(), request);
    };
    const std::vector<std::string> files{"A_u1_v1.tif", "a_u2_v1.tif", "b_u1_v1.tif", "C\xE9.tif", "link.tif"};
    const platform::FolderEntries everything = list({.files = true, .subfolders = true});
    EXPECT_EQ(everything.files, files);
    EXPECT_EQ(everything.subfolders, (std::vector<std::string>{"another", "Sub", "subLink"}));
    EXPECT_EQ(everything.error, 0);

    EXPECT_TRUE(list({.files = true}).subfolders.empty());
    EXPECT_TRUE(list({.subfolders = true}).files.empty());
    EXPECT_EQ(list({.subfolders = true, .folderLinks = false}).subfolders, (std::vector<std::string>{"another", "Sub"}));
}

TEST(FolderListing, SortsAsLessIgnoringCaseDoes)
{
    // Runs of shared bytes shorter than, as long as and longer than sixteen, names equal
    // but for case, punctuation between the upper- and lower-case letters, bytes above ASCII.
    const std::vector<std::string> sorted{
        "[x", "_x", "A", "a", "abcdefghijklmno", "ABCDEFGHIJKLMNOP", "abcdefghijklmnop", "abcdefghijklmnoP.tif",
        "abcdefghijklmnopq", "abcdefghijklmnoq", "B", "Wood_u1_v1.tif", "wood_u1_v1.tif", "wood_u1_v10.tif",
        "wood_U1_v2.tif", "zz", "\xC9t\xE9.tif", "\xE9t\xE9.tif"};
    TempFolder folder;
    for (const std::string& name : sorted)
        folder.write(name);

    const platform::Folder listing = platform::openFolder(folder.path().c_str());
    const std::vector<std::string> files = platform::listFolder(listing.get(), {.files = true}).files;
    EXPECT_EQ(files, sorted);
    std::vector<std::string> byFunction = sorted;
    std::reverse(byFunction.begin(), byFunction.end());
    std::sort(byFunction.begin(), byFunction.end(), platform::lessIgnoringCase);
    EXPECT_EQ(byFunction, sorted);
}

} // namespace
