/*
 * Exercises the file system layer on real files: renames that must not replace anything, folder
 * handles and listings, tables of names, mount points, parallel calls and positioned reads. The
 * rename tests run through a table of system calls whose members a fixture or test swaps for
 * refusing or wrapping functions; the calls made are noted in a trace, so that a test can check
 * the route taken as well as the result. A derived fixture runs its base SetUp first and then
 * alters the table, before the first rename reads it. Tests that need FUSE, /proc or the immutable
 * flag skip themselves where the system has none.
 */
#include "platform/fs/Folder.h"
#include "platform/fs/FolderNames.h"
#include "platform/fs/InParallel.h"
#include "platform/fs/NameOrder.h"
#include "platform/fs/Memory.h"
#include "platform/fs/NameList.h"
#include "platform/fs/ReadOnlyFile.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/fs/SameFile.h"
#include "platform/fs/MountTable.h"
#include "platform/fs/VolumeEntry.h"
#include "FuseMount.h"
#include "TempFolder.h"
#include "ThisSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using platform::FileSystemCalls;
using Trace = std::vector<std::string>;

// The given calls, each noted in trace by its name as it is made.
FileSystemCalls traced(const FileSystemCalls& calls, Trace& trace)
{
    // The wrapper holds trace by reference and the call by value: the trace has to outlive the
    // returned table, while a later change to the table that was passed in does not reach it. The
    // name is kept as a bare pointer, which is enough for string literals.
    const auto note = [&trace](const char* name, auto call) {
        return [&trace, name, call](auto&&... arguments) {
            // Noted before the call is made, so a call that fails is in the trace too. The failure
            // tests count on this when they look for a renameat that must not have been tried.
            trace.push_back(name);
            return call(std::forward<decltype(arguments)>(arguments)...);
        };
    };
    // C++20 takes designated initialisers in the order the members are declared, so this list has
    // to follow the order in FileSystemCalls.
    return {.renameat2 = note("renameat2", calls.renameat2),
            .linkat = note("linkat", calls.linkat),
            .unlinkat = note("unlinkat", calls.unlinkat),
            .renameat = note("renameat", calls.renameat),
            .fstatat = note("fstatat", calls.fstatat),
            .statx = note("statx", calls.statx),
            .openat = note("openat", calls.openat),
            .fstat = note("fstat", calls.fstat),
            .close = note("close", calls.close)};
}

// A call that fails with error without touching the disk.
auto refusing(int error)
{
    // Takes whatever arguments come, so one function fits calls of different signatures. The
    // answer is an errno value given back directly, with neither -1 nor errno involved, and output
    // arguments such as a status or a descriptor stay unwritten.
    return [error](auto&&...) { return error; };
}

// renameat2 as the kernel answers RENAME_NOREPLACE on a volume that does not take the
// flag: it looks the names up first, and refuses a taken new name itself.
auto refusingTheFlag()
{
    // The lookup is taken from the real calls and not from the fixture's table. A test that
    // replaces fstatat therefore leaves this answer alone, and the two lookups made here do not
    // show up in the trace.
    return [fstatat = platform::systemCalls().fstatat](int oldDirFd, const char* oldName, int newDirFd,
                                                      const char* newName, unsigned) {
        // The old name comes first, so a missing source gives ENOENT whatever the new name is.
        // Links are not followed: a dangling link under the new name still counts as a name that
        // is taken.
        struct stat status;
        if (const int error = fstatat(oldDirFd, oldName, status, AT_SYMLINK_NOFOLLOW); error != 0)
            return error;
        const int error = fstatat(newDirFd, newName, status, AT_SYMLINK_NOFOLLOW);
        // Three answers: a new name that is found gives EEXIST; one that is missing gives EINVAL,
        // the refusal of the flag that sends the rename on to a hard link; another failure passes
        // through, so that a name of 300 bytes gives ENAMETOOLONG.
        return error == 0 ? EEXIST : error == ENOENT ? EINVAL : error;
    };
}

// Sets the immutable flag on a file for as long as it lives, where the file system and
// the process allow it (root may, on ext4 and the like; no permission check stops it).
class ImmutableFile {
public:
    // Setting the flag may be refused, for instance to a process that is not root. m_set then
    // stays false, and the test is to ask isSet() and skip instead of relying on the protection.
    explicit ImmutableFile(const std::string& path) : m_path(path) { m_set = setFlag(true); }
    ~ImmutableFile()
    {
        // An immutable file can be neither unlinked nor renamed, so the flag has to be gone before
        // the folder is cleared. The object is a local of the test and the folder a member of the
        // fixture, which gives that order.
        if (m_set)
            setFlag(false);
    }
    bool isSet() const { return m_set; }

private:
    bool setFlag(bool on) const
    {
        // Opened for reading, since the kernel refuses to open an immutable file for writing and
        // clearing the flag has to work on just such a file.
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        // The present flags are read first and one bit of them is changed, so that others the file
        // system has set on the file are kept.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        // The new flags are written only if the old ones could be read. Otherwise flags would
        // still be built from 0, and writing it would clear whatever else was set.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::string m_path;
    bool m_set = false;
};

// Real files in a fresh folder, renamed through calls, which start as the real ones.
class RenameSeamTest : public testing::Test {
protected:
    void SetUp() override
    {
        // An O_PATH descriptor is enough as the starting point of the *at calls, which is its one
        // use here; it could not be read from or synced.
        dirFd = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dirFd, 0);
    }
    void TearDown() override { ::close(dirFd); }
    int rename(const std::string& from, const std::string& to)
    {
        // The table is wrapped anew at each rename, so members replaced up to this moment take
        // effect. Nothing clears trace between calls: a test that compares the whole trace makes a
        // single rename before it does.
        return platform::renameNoReplaceUsing(traced(calls, trace), dirFd, from, to).error;
    }
    // Gives 0 when the old name was dropped and EEXIST when the two names were not taken for one
    // file. Which evidence counts is chosen with by: the inode numbers shown, or the content where
    // those numbers cannot be relied on.
    int finish(const std::string& from, const std::string& to, platform::SameFileBy by = platform::SameFileBy::Inode)
    {
        return platform::finishCutShortRenameUsing(traced(calls, trace), dirFd, from, to, by);
    }

    TempFolder folder;
    int dirFd = -1;
    FileSystemCalls calls = platform::systemCalls();
    Trace trace;
};

// One way the rename can go, chosen by what the volume refuses.
struct RenamePath {
    const char* name;
    // The two refusals stand for different systems. EINVAL comes from a kernel that has renameat2
    // but a volume that does not take the flag, and it comes after the names were looked up;
    // ENOSYS means the call does not exist, so no name was looked at.
    int flagRefusal; // renameat2's answer to RENAME_NOREPLACE (EINVAL as the kernel gives it), or 0 for the real call
    int linkRefusal; // linkat's answer, or 0 for the real call
    Trace moveCalls; // the calls that a rename which succeeds makes
};
void PrintTo(const RenamePath& path, std::ostream* out) { *out << path.name; }

const Trace byKernel{"renameat2"};
// The link puts the file under its new name and fails with EEXIST if that is taken; only then does
// unlinkat drop the old name. Between the two calls the file has both names, the state that a
// process killed there leaves behind.
const Trace byLink{"renameat2", "linkat", "unlinkat"};
// openat creates the new name, fstat takes the identity of what was created, fstatat looks at the
// name once more, and renameat then replaces it. The intrusion and failure tests below hook these
// steps by name, so a change of order here means a change there.
const Trace byPlaceholder{"renameat2", "linkat", "openat", "fstat", "close", "fstatat", "renameat"};

// Shows which refusals lead on to the next way. In LinkRefusedEPERM, renameat2 answers EINVAL,
// linkat answers EPERM, and the rename goes by the placeholder; EOPNOTSUPP and ENOSYS from linkat
// lead to the same place.
const RenamePath renamePaths[] = {
    {"Kernel", 0, 0, byKernel},
    {"FlagRefused", EINVAL, 0, byLink},
    {"NoRenameat2", ENOSYS, 0, byLink},
    {"LinkRefusedEPERM", EINVAL, EPERM, byPlaceholder},
    {"LinkRefusedEOPNOTSUPP", EINVAL, EOPNOTSUPP, byPlaceholder},
    {"NoLinkat", ENOSYS, ENOSYS, byPlaceholder},
};

class RenameNoReplaceTest : public RenameSeamTest, public testing::WithParamInterface<RenamePath> {
protected:
    void SetUp() override
    {
        RenameSeamTest::SetUp();
        if (GetParam().flagRefusal == EINVAL)
            calls.renameat2 = refusingTheFlag();
        else if (GetParam().flagRefusal != 0)
            calls.renameat2 = refusing(GetParam().flagRefusal);
        if (GetParam().linkRefusal != 0)
            calls.linkat = refusing(GetParam().linkRefusal);
    }
};

TEST_P(RenameNoReplaceTest, MovesTheFileToItsNewName)
{
    folder.write("wood_u1_v1.tif", "tile");
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), 0);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(folder.read("wood.1001.tif"), "tile");
    // The whole trace is compared, not just the last call: a rename that tried an extra step or
    // skipped a check would still move the file but fails here.
    EXPECT_EQ(trace, GetParam().moveCalls);
}

TEST_P(RenameNoReplaceTest, NeverReplacesAnExistingFile)
{
    folder.write("wood_u1_v1.tif", "tile");
    folder.write("wood.1001.tif", "keep me");
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EEXIST);
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
    EXPECT_EQ(folder.read("wood.1001.tif"), "keep me");
}

TEST_P(RenameNoReplaceTest, NeverRemovesAFileRenamedToItsOwnName)
{
    // With a second link elsewhere, the name and "the other name" are two links of one file.
    folder.write("wood_u1_v1.tif", "tile");
    folder.makeFolder("backup");
    ASSERT_EQ(::link(folder.file("wood_u1_v1.tif").c_str(), folder.file("backup/wood_u1_v1.tif").c_str()), 0);
    // Both names lead to one inode with a link count of 2, just as after a rename cut short. Code
    // that went by inode and count alone would unlink the old name and with it the file's only
    // name in this folder.
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood_u1_v1.tif"), EEXIST);
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
}

TEST_P(RenameNoReplaceTest, MissingSourceFailsWithoutEffect)
{
    // In the NoLinkat row neither refusal looks at the source, so the placeholder is made first
    // and the missing file shows at renameat. The empty folder proves that the placeholder was
    // taken away again.
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), ENOENT);
    EXPECT_TRUE(folder.names().empty());
}

TEST_P(RenameNoReplaceTest, OverlongNewNameFailsWithoutEffect)
{
    folder.write("wood_u1_v1.tif");
    // 300 bytes is more than the 255 that usual Linux file systems take. The error has to come
    // through each of the routes as it is, so that the caller can tell a long name from a refused
    // permission.
    EXPECT_EQ(rename("wood_u1_v1.tif", std::string(300, 'x')), ENAMETOOLONG);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif"}));
}

TEST_P(RenameNoReplaceTest, ImmutableFileFailsAsPermissionDenied)
{
    folder.write("wood_u1_v1.tif", "tile");
    const ImmutableFile immutable(folder.file("wood_u1_v1.tif"));
    if (!immutable.isSet())
        GTEST_SKIP() << "this file system or process cannot make a file immutable";
    // EPERM from linkat is also how a volume without hard links answers. Where the flag is
    // refused, the rename therefore goes on to the placeholder, meets EPERM again at renameat, and
    // must then remove the placeholder and report that error.
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EPERM);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif"}));
}

// The row's name becomes the end of the test's name, so it has to be unique in the table and made
// of letters, digits and underscores. GoogleTest rejects spaces and punctuation there.
INSTANTIATE_TEST_SUITE_P(EveryPath, RenameNoReplaceTest, testing::ValuesIn(renamePaths),
                         [](const testing::TestParamInfo<RenamePath>& info) { return info.param.name; });

// Where an unfinished rename shows: renameat2 refuses the taken name itself wherever
// the kernel has it, linkat refuses it where renameat2 is missing.
struct RepairPoint {
    const char* name;
    bool hasRenameat2;
};
void PrintTo(const RepairPoint& point, std::ostream* out) { *out << point.name; }

class RenameRepairTest : public RenameSeamTest, public testing::WithParamInterface<RepairPoint> {
protected:
    void SetUp() override
    {
        RenameSeamTest::SetUp();
        if (!GetParam().hasRenameat2)
            calls.renameat2 = refusing(ENOSYS);
    }
    // Makes the call that meets the new name refuse it as taken.
    void refuseNewNameAsTaken()
    {
        // The test folder may well tell upper from lower case, and then nothing would refuse the
        // second spelling. The refusal is put in by hand, at whichever call would be the first to
        // meet the new name.
        if (GetParam().hasRenameat2)
            calls.renameat2 = refusing(EEXIST);
        else
            calls.linkat = refusing(EEXIST);
    }
};

TEST_P(RenameRepairTest, LeavesARenameStoppedBetweenLinkAndUnlinkToTheFinishingStep)
{
    folder.write("wood_u1_v1.tif", "tile");
    // Gives exactly what a rename killed between linkat and unlinkat leaves: two names, one inode
    // and a link count of 2.
    ASSERT_EQ(::link(folder.file("wood_u1_v1.tif").c_str(), folder.file("wood.1001.tif").c_str()), 0);
    // The rename itself never drops a name: only the plan knows whether the pair is a
    // rename cut short or two names the user gave the file.
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EEXIST);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif", "wood.1001.tif"}));
    // Finishing is a separate step that drops the old name and keeps the new one. The caller
    // decides to take it; here the test plays that part.
    EXPECT_EQ(finish("wood_u1_v1.tif", "wood.1001.tif"), 0);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(folder.read("wood.1001.tif"), "tile");
}

TEST_P(RenameRepairTest, FinishesItAlsoWhenTheOldNameShowsTheCountFromBeforeTheLink)
{
    // Through FUSE, the kernel may answer for the old name with the attributes it cached
    // before the link was made.
    folder.write("wood_u1_v1.tif", "tile");
    ASSERT_EQ(::link(folder.file("wood_u1_v1.tif").c_str(), folder.file("wood.1001.tif").c_str()), 0);
    // The real call is copied into the lambda before the member is replaced. Reading calls.fstatat
    // inside the lambda would make the wrapper call itself without end.
    calls.fstatat = [real = calls.fstatat](int dirFd, const char* name, struct stat& status, int flags) {
        const int error = real(dirFd, name, status, flags);
        // Only the old name shows the stale count of 1, while the new name shows the true 2. The
        // pair must still be finished, so a count of 1 under the old name alone cannot be a reason
        // to refuse.
        if (error == 0 && std::string(name) == "wood_u1_v1.tif")
            status.st_nlink = 1;
        return error;
    };
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EEXIST);
    EXPECT_EQ(finish("wood_u1_v1.tif", "wood.1001.tif"), 0);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(folder.read("wood.1001.tif"), "tile");
}

TEST_P(RenameRepairTest, NeverTakesTwoSpellingsOfOneNameForTwoLinks)
{
    // A volume that ignores case: the new name is taken by the file itself.
    folder.write("Wood_u1_v1.tif", "tile");
    refuseNewNameAsTaken();
    // Whatever name is asked for, the status is that of the one file, as on a volume that ignores
    // case. Inode, size, time and bytes all agree; the link count of 1 is what tells two spellings
    // from two links.
    calls.fstatat = [real = calls.fstatat](int dirFd, const char*, struct stat& status, int flags) {
        return real(dirFd, "Wood_u1_v1.tif", status, flags);
    };
    EXPECT_EQ(rename("Wood_u1_v1.tif", "wood_u1_v1.tif"), EEXIST);
    // Tried with either kind of evidence, as both agree that it is the same file. Dropping the
    // "old name" here would delete the file itself, since the two spellings are its one name.
    for (const platform::SameFileBy by : {platform::SameFileBy::Inode, platform::SameFileBy::Content})
        EXPECT_EQ(finish("Wood_u1_v1.tif", "wood_u1_v1.tif", by), EEXIST);
    EXPECT_EQ(folder.read("Wood_u1_v1.tif"), "tile");
}

INSTANTIATE_TEST_SUITE_P(BothPoints, RenameRepairTest,
                         testing::Values(RepairPoint{"RenameRefusesTheName", true},
                                         RepairPoint{"LinkRefusesTheName", false}),
                         [](const testing::TestParamInfo<RepairPoint>& info) { return info.param.name; });

TEST_F(RenameSeamTest, FinishNeverTakesTwoFilesWithASecondLinkEachForOne)
{
    // Two files of one size, time and content, each with another name of its own.
    for (const char* name : {"a", "b"}) {
        // Each file gets a second link of its own, so that both show a count of 2. With size, time
        // and content equal as well, the inode numbers are the one thing left that tells the two
        // apart.
        folder.write(name, "same");
        ASSERT_EQ(::link(folder.file(name).c_str(), folder.file(std::string(name) + "2").c_str()), 0);
        // The time is set after the write, which would stamp the file anew. Entry 0 is the access
        // time and entry 1 the modification time.
        const struct timespec times[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.file(name).c_str(), times, 0), 0);
    }
    EXPECT_EQ(finish("a", "b"), EEXIST);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a", "a2", "b", "b2"}));
}

TEST_F(RenameSeamTest, FinishByContentDropsTheOldNameOfOneFileOnlyWhateverNumbersItShows)
{
    // As sshfs shows them: the two links of one file under two inode numbers.
    calls.fstatat = [real = calls.fstatat](int dirFd, const char* name, struct stat& status, int flags) {
        // The number is shifted for names ending in ".1001.tif" alone, so the two links of one
        // file seem to be two files. The ".bak" links made below do not match that ending and keep
        // their real numbers.
        const int error = real(dirFd, name, status, flags);
        if (error == 0 && std::string_view(name).ends_with(".1001.tif"))
            status.st_ino += 1000003;
        return error;
    };
    folder.write("other_u1_v1.tif", "tile");
    // Four bytes like "tile", with a difference in the last one. Size, time and link count are
    // made equal, so a comparison that stopped short of reading the bytes would take these two for
    // one file and drop a name.
    folder.write("other.1001.tif", "tilf"); // its size and time, not its bytes
    const struct timespec times[2] = {{1000, 0}, {1000, 0}};
    for (const char* name : {"other_u1_v1.tif", "other.1001.tif"}) {
        ASSERT_EQ(::link(folder.file(name).c_str(), folder.file(std::string(name) + ".bak").c_str()), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.file(name).c_str(), times, 0), 0);
    }
    EXPECT_EQ(finish("other_u1_v1.tif", "other.1001.tif", platform::SameFileBy::Content), EEXIST);
    EXPECT_TRUE(folder.exists("other_u1_v1.tif"));

    folder.write("wood_u1_v1.tif", "tile");
    ASSERT_EQ(::link(folder.file("wood_u1_v1.tif").c_str(), folder.file("wood.1001.tif").c_str()), 0);
    // Inode evidence has to be tried first, while both names are there: it sees two numbers and
    // refuses. The content then settles it, and that call removes the old name, so the two cannot
    // change places.
    EXPECT_EQ(finish("wood_u1_v1.tif", "wood.1001.tif", platform::SameFileBy::Inode), EEXIST);
    EXPECT_TRUE(folder.exists("wood_u1_v1.tif"));
    EXPECT_EQ(finish("wood_u1_v1.tif", "wood.1001.tif", platform::SameFileBy::Content), 0);
    EXPECT_FALSE(folder.exists("wood_u1_v1.tif"));
    EXPECT_EQ(folder.read("wood.1001.tif"), "tile");
}

// The volume refuses RENAME_NOREPLACE, so the rename goes by a hard link.
class RenameByLinkTest : public RenameSeamTest {
protected:
    void SetUp() override
    {
        RenameSeamTest::SetUp();
        // linkat stays the real call, so these tests need a test folder on a file system with hard
        // links.
        calls.renameat2 = refusingTheFlag();
    }
    // Makes unlinkat run then before it fails with error, for the name oldName alone.
    void failUnlinkOf(const std::string& oldName, int error, std::function<void()> then = [] {})
    {
        // The arguments are captured by copy because the lambda runs later, inside the rename,
        // when this function has long returned.
        calls.unlinkat = [=, real = calls.unlinkat](int dirFd, const char* name, int flags) {
            // Other names still go to the real unlinkat. That matters for the way back: after the
            // failure the rename has to be able to take the new name away.
            if (name != oldName)
                return real(dirFd, name, flags);
            then();
            return error;
        };
    }
};

TEST_F(RenameByLinkTest, TakesTheNewNameAwayWhenTheOldOneCannotBeRemoved)
{
    folder.write("wood_u1_v1.tif", "tile");
    failUnlinkOf("wood_u1_v1.tif", EBUSY);
    // The link had already given the file its new name when the unlink failed. Leaving it there
    // would turn a failed rename into a file with two names, so the new name is removed and the
    // error of the unlink is what gets reported.
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EBUSY);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif"}));
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
}

TEST_F(RenameByLinkTest, LeavesAnotherProgramsFileUnderTheNewName)
{
    folder.write("wood_u1_v1.tif", "tile");
    // Runs after the link was made and before the unlink reports its failure. At that moment the
    // new name stops being the file just linked, so undoing the rename by removing the name
    // blindly would delete another program's file.
    failUnlinkOf("wood_u1_v1.tif", EBUSY, [this] {
        folder.write("theirs.tmp", "theirs");
        ::rename(folder.file("theirs.tmp").c_str(), folder.file("wood.1001.tif").c_str());
    });
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EBUSY);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif", "wood.1001.tif"}));
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
    EXPECT_EQ(folder.read("wood.1001.tif"), "theirs");
}

TEST_F(RenameByLinkTest, ProtectedFileFailsAsPermissionDenied)
{
    // An immutable file on a volume without hard links: link and rename both refuse it.
    folder.write("wood_u1_v1.tif", "tile");
    // EPERM from linkat is not taken as final, since a volume without hard links says the same.
    // The placeholder is made, renameat refuses as well, and the folder must be left with the old
    // name and no placeholder.
    calls.linkat = refusing(EPERM);
    calls.renameat = refusing(EPERM);
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EPERM);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif"}));
}


// The volume has neither RENAME_NOREPLACE nor hard links, so the new name is reserved
// with a placeholder first.
class RenameByPlaceholderTest : public RenameSeamTest {
protected:
    void SetUp() override
    {
        RenameSeamTest::SetUp();
        // Both changes are needed to reach the placeholder: with the flag refused alone, the
        // rename would go by a hard link.
        calls.renameat2 = refusingTheFlag();
        calls.linkat = refusing(EPERM);
    }
    // Gives the whole result where the fixture's rename() gives just the error, for the tests that
    // look at reservedNewName.
    platform::RenameResult renameTelling(const std::string& from, const std::string& to)
    {
        return platform::renameNoReplaceUsing(traced(calls, trace), dirFd, from, to);
    }
    // Another program's file, put under name in place of whatever is there.
    void theirFileAt(const std::string& name) const
    {
        // The file is written under another name and moved over, so the name passes to a new inode
        // in one step. Writing straight into the name would keep the placeholder's inode and be a
        // different case.
        folder.write("theirs.tmp", "theirs");
        ASSERT_EQ(::rename(folder.file("theirs.tmp").c_str(), folder.file(name).c_str()), 0);
    }
};

TEST_F(RenameByPlaceholderTest, TheNewNameHoldsThePlaceholderUntilTheRenameAndOnlyTheFileAfter)
{
    folder.write("wood_u1_v1.tif", "tile");
    std::string seen;
    // This hook is the last moment at which the new name still holds the placeholder: the content
    // is read and checked, and then the real rename replaces it.
    calls.renameat = [&, real = calls.renameat](int oldDirFd, const char* oldName, int newDirFd, const char* newName) {
        seen = folder.read("wood.1001.tif");
        // A placeholder belongs to one rename: the same file is recognised for the old name it was
        // made for and for no other, here stone_u1_v1.tif.
        EXPECT_TRUE(platform::isPlaceholder(calls, dirFd, "wood.1001.tif", "wood_u1_v1.tif"));
        EXPECT_FALSE(platform::isPlaceholder(calls, dirFd, "wood.1001.tif", "stone_u1_v1.tif"));
        return real(oldDirFd, oldName, newDirFd, newName);
    };
    EXPECT_EQ(renameTelling("wood_u1_v1.tif", "wood.1001.tif").error, 0);
    // The text is compared with a literal and with placeholderContent(). The second alone would
    // still pass if the function and the writing of the file were changed together.
    EXPECT_EQ(seen, "tile2udim placeholder for wood_u1_v1.tif\n");
    EXPECT_EQ(seen, platform::placeholderContent("wood_u1_v1.tif"));
    EXPECT_EQ(folder.read("wood.1001.tif"), "tile");
    // Once the rename is done the name holds the user's file. Asking to remove a placeholder there
    // must refuse with EEXIST and delete nothing.
    EXPECT_EQ(platform::removePlaceholder(calls, dirFd, "wood.1001.tif", "wood_u1_v1.tif"), EEXIST) << "the file is no placeholder";
}

TEST_F(RenameByPlaceholderTest, SaysThatItReservedTheNewName)
{
    folder.write("wood_u1_v1.tif", "tile");
    const platform::RenameResult result = renameTelling("wood_u1_v1.tif", "wood.1001.tif");
    EXPECT_EQ(result.error, 0);
    // The flag is set beside an error of 0: it tells which way the rename went, not whether it
    // failed.
    EXPECT_TRUE(result.reservedNewName);
    EXPECT_EQ(folder.read("wood.1001.tif"), "tile");
}

TEST_F(RenameSeamTest, RenamesThatCannotReplaceSayNothingOfReservedNames)
{
    folder.write("a_u1_v1.tif");
    folder.write("b_u1_v1.tif");
    const platform::RenameResult byKernelCall = platform::renameNoReplaceUsing(calls, dirFd, "a_u1_v1.tif", "a.1001.tif");
    // Changed between the two renames, so the first goes by the kernel as far as the volume allows
    // and the second by a hard link. Neither puts a placeholder under the new name, so neither may
    // report one.
    calls.renameat2 = refusingTheFlag();
    const platform::RenameResult byLinkCall = platform::renameNoReplaceUsing(calls, dirFd, "b_u1_v1.tif", "b.1001.tif");
    EXPECT_EQ(byKernelCall.error, 0);
    EXPECT_FALSE(byKernelCall.reservedNewName);
    EXPECT_EQ(byLinkCall.error, 0);
    EXPECT_FALSE(byLinkCall.reservedNewName);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));
}

// The step after which another program puts its own file under the new name, before the
// check that the name is still the placeholder.
struct Intrusion {
    const char* name;
    // Any string other than the first three is taken as "close" by the chain of comparisons in the
    // test, so a misspelt step would not be noticed there.
    const char* afterCall; // "linkat" (before the placeholder), "openat", "fstat" or "close"
    bool writesIntoPlaceholder; // it opens the name and writes, instead of renaming its own file over it
    const char* content;        // what it writes
};
void PrintTo(const Intrusion& intrusion, std::ostream* out) { *out << intrusion.name; }

class PlaceholderIntrusionTest : public RenameByPlaceholderTest, public testing::WithParamInterface<Intrusion> {};

TEST_P(PlaceholderIntrusionTest, NeverReplacesAFileAnotherProgramPutUnderTheNewName)
{
    folder.write("wood_u1_v1.tif", "tile");
    const Intrusion& intrusion = GetParam();
    const auto intrude = [this, intrusion] {
        // The two ways leave different traces. Writing into the name keeps the placeholder's inode
        // and changes its content; renaming over it brings in a new inode, and possibly no content
        // at all. A check of one of them alone would miss the other.
        if (intrusion.writesIntoPlaceholder) {
            folder.write("wood.1001.tif", intrusion.content);
        } else {
            folder.write("theirs.tmp", intrusion.content);
            ::rename(folder.file("theirs.tmp").c_str(), folder.file("wood.1001.tif").c_str());
        }
    };
    const std::string step = intrusion.afterCall;
    if (step == "linkat")
        calls.linkat = [intrude](int, const char*, int, const char*, int) {
            // Here the other file arrives before the placeholder exists. EPERM then sends the
            // rename on to create it, and that creation must fail on a name that is there already,
            // even though the file under it is empty.
            intrude();
            return EPERM;
        };
    else if (step == "openat")
        calls.openat = [real = calls.openat, intrude](int dirFd, const char* name, int flags, mode_t mode, int& fd) {
            // The real call goes first, so the placeholder exists and its descriptor is open when
            // the name is taken over. The fstat that follows still describes the placeholder
            // through that descriptor, while the name already leads elsewhere.
            const int error = real(dirFd, name, flags, mode, fd);
            intrude();
            return error;
        };
    else if (step == "fstat")
        calls.fstat = [real = calls.fstat, intrude](int fd, struct stat& status) {
            // By now the identity has been taken, so the mismatch can show only when the name is
            // looked at again before the rename.
            const int error = real(fd, status);
            intrude();
            return error;
        };
    else
        calls.close = [real = calls.close, intrude](int fd) {
            // The latest of the moments tried: the placeholder is complete and closed, and what
            // stands between the other program's file and the rename is the check of the name.
            const int error = real(fd);
            intrude();
            return error;
        };
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EEXIST);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif", "wood.1001.tif"}));
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
    EXPECT_EQ(folder.read("wood.1001.tif"), intrusion.content);
    // renameat replaces without asking, so a single call would have destroyed the other file. The
    // names are compared whole, so the renameat2 at the start of the trace is not counted.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "renameat"), 0);
}

// The last row writes 41 bytes, and the placeholder for wood_u1_v1.tif is 41 bytes long too: 26
// before the name, 14 for the name and the newline. Inode and size therefore both agree, and only
// the bytes differ.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, PlaceholderIntrusionTest,
    testing::Values(Intrusion{"EmptyFileCreatedBeforeThePlaceholder", "linkat", false, ""},
                    Intrusion{"RenamedOverAfterCreate", "openat", false, "theirs"},
                    Intrusion{"EmptyFileRenamedOverAfterCreate", "openat", false, ""},
                    Intrusion{"RenamedOverAfterIdentity", "fstat", false, "theirs"},
                    Intrusion{"RenamedOverAfterClose", "close", false, "theirs"},
                    Intrusion{"WrittenIntoAfterClose", "close", true, "theirs"},
                    // A client on a volume whose O_EXCL is not exclusive creates the name too
                    // and writes as many bytes as the placeholder holds: only reading it back
                    // tells it is no longer ours.
                    Intrusion{"WrittenIntoWithThePlaceholdersSize", "close", true, "a client's own file, bytes: 0123456789AB\n"}),
    [](const testing::TestParamInfo<Intrusion>& info) { return info.param.name; });

// A step of the placeholder path that fails, and what the rename then leaves.
struct PlaceholderFailure {
    const char* name;
    const char* call; // the call that fails: "openat", "fstat", "close", "fstatat" or "renameat"
    int error;
    // Removal depends on still knowing the file: the placeholder goes if its identity was taken
    // and can be checked again, as after a failed close or renameat.
    bool placeholderStays; // a check that cannot be made leaves it, not knowing whose it is
};
void PrintTo(const PlaceholderFailure& failure, std::ostream* out) { *out << failure.name; }

class PlaceholderFailureTest : public RenameByPlaceholderTest, public testing::WithParamInterface<PlaceholderFailure> {};

TEST_P(PlaceholderFailureTest, FailsWithTheErrorAndNeverRenamesPlainly)
{
    folder.write("wood_u1_v1.tif", "tile");
    const PlaceholderFailure& failure = GetParam();
    const std::string call = failure.call;
    if (call == "openat")
        calls.openat = refusing(failure.error);
    else if (call == "fstat")
        calls.fstat = [error = failure.error](int, struct stat&) { return error; };
    else if (call == "close")
        calls.close = [real = calls.close, error = failure.error](int fd) {
            // The real close runs although an error is reported, as Linux gives the descriptor up
            // even then. Leaving it out would leak one descriptor per run of this row.
            real(fd);
            return error;
        };
    else if (call == "fstatat")
        calls.fstatat = refusing(failure.error);
    else
        calls.renameat = refusing(failure.error);
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), failure.error);
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
    // The old name is in both sets: whichever step fails, the user's file stays where it was.
    const std::set<std::string> left = failure.placeholderStays ? std::set<std::string>{"wood_u1_v1.tif", "wood.1001.tif"}
                                                                : std::set<std::string>{"wood_u1_v1.tif"};
    EXPECT_EQ(folder.names(), left);
    // In the renameat rows the failing call is itself in the trace, so the count would be at least
    // 1 there.
    if (call != "renameat") {
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "renameat"), 0) << "no plain rename after a failed step";
    }
}

// With openat nothing was created, so nothing can stay. When fstat fails the file exists but its
// identity is unknown, and when fstatat fails the name cannot be checked; in both cases the
// placeholder is left. After close and renameat it can be checked, and is removed.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, PlaceholderFailureTest,
    testing::Values(PlaceholderFailure{"CreateTaken", "openat", EEXIST, false},
                    PlaceholderFailure{"CreateFailsEIO", "openat", EIO, false},
                    PlaceholderFailure{"CreateRefusedEACCES", "openat", EACCES, false},
                    PlaceholderFailure{"IdentityFailsEIO", "fstat", EIO, true},
                    PlaceholderFailure{"CloseFailsEIO", "close", EIO, false},
                    PlaceholderFailure{"CheckFailsEIO", "fstatat", EIO, true},
                    PlaceholderFailure{"CheckRefusedEACCES", "fstatat", EACCES, true},
                    PlaceholderFailure{"RenameFailsEBUSY", "renameat", EBUSY, false},
                    PlaceholderFailure{"RenameFailsEIO", "renameat", EIO, false}),
    [](const testing::TestParamInfo<PlaceholderFailure>& info) { return info.param.name; });

TEST_F(RenameByPlaceholderTest, AFailedRenameLeavesAnotherProgramsFileUnderTheNewName)
{
    folder.write("wood_u1_v1.tif", "tile");
    calls.renameat = [this](int, const char*, int, const char*) {
        // The file arrives after the last check and the rename then fails. The cleaning up must
        // look at the name once more, or it would delete this file in place of the placeholder.
        theirFileAt("wood.1001.tif");
        return EBUSY;
    };
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EBUSY);
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
    EXPECT_EQ(folder.read("wood.1001.tif"), "theirs");
}

} // namespace

namespace {

// A kind of FUSE volume, mounted on a fresh folder for each test.
struct FuseVolume {
    const char* name;
    // The order counts: SetUp mounts with the first program and, for fusefat, makes the disk image
    // with the second.
    std::vector<std::pair<const char*, const char*>> tools; // program, Debian package
    Trace moveCalls;
};
void PrintTo(const FuseVolume& volume, std::ostream* out) { *out << volume.name; }

// bindfs passes hard links through but not RENAME_NOREPLACE; fusefat has no hard links,
// and its plain rename replaces.
const FuseVolume bindfs{"bindfs", {{"bindfs", "bindfs"}}, byLink};
const FuseVolume fusefat{"fusefat", {{"fusefat", "fusefat"}, {"mkfs.vfat", "dosfstools"}}, byPlaceholder};

class FuseVolumeTest : public testing::TestWithParam<FuseVolume> {
protected:
    void SetUp() override
    {
        // A missing device or program means a skip, not a failure. GTEST_SKIP leaves SetUp at that
        // point but TearDown still runs, which is why dirFd and mounted start with values that
        // tell it to do nothing.
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "no usable /dev/fuse here, so no FUSE volume can be mounted";
        std::vector<std::string> programs;
        for (const auto& [program, package] : GetParam().tools) {
            programs.push_back(findProgram(program));
            if (programs.back().empty())
                GTEST_SKIP() << program << " is not installed (Debian package " << package << ")";
        }
        unmounter = findProgram("fusermount");
        if (unmounter.empty())
            GTEST_SKIP() << "fusermount is not installed (Debian package fuse)";
        mountPoint = folder.makeFolder("volume");
        const std::string log = folder.file("mount.log");
        const std::string name = GetParam().name;
        if (name == "bindfs") {
            // bindfs shows the folder "backing" again at the mount point. What the tests write
            // through the volume ends up in that folder.
            mounted = runProgram({programs[0], folder.makeFolder("backing"), mountPoint}, log);
        } else {
            const std::string image = folder.file("fat.img");
            // mkfs.vfat -C makes the image file itself, of 1024 blocks of 1024 bytes, that is 1
            // MiB. The mount is tried only if that worked, and rw+ asks fusefat for a volume that
            // can be written to.
            mounted = runProgram({programs[1], "-C", image, "1024"}, log)
                      && runProgram({programs[0], "-o", "rw+", image, mountPoint}, log);
        }
        if (!mounted)
            GTEST_SKIP() << name << " could not mount a volume here: " << folder.read("mount.log");
        struct stat volume;
        struct stat parent;
        ASSERT_EQ(::stat(mountPoint.c_str(), &volume), 0);
        ASSERT_EQ(::stat(folder.path().c_str(), &parent), 0);
        // A mounted volume has a device number of its own. If the two were equal, the tests would
        // run on the plain folder below the mount point and pass or fail for the wrong reasons.
        ASSERT_NE(volume.st_dev, parent.st_dev) << name << " said it mounted, but no volume is there";
        // Opened after the mount: a descriptor taken earlier would go on referring to the folder
        // that the volume now covers.
        dirFd = ::open(mountPoint.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dirFd, 0);
    }
    void TearDown() override
    {
        // An open descriptor keeps the volume busy, so it goes before the unmount.
        if (dirFd >= 0)
            ::close(dirFd);
        // If the plain unmount fails, -z detaches the volume now and lets it finish once it is no
        // longer in use. It has to be gone before the fixture's folder, which holds the mount
        // point, is cleared away.
        if (mounted && !runProgram({unmounter, "-u", mountPoint}, folder.file("mount.log")))
            runProgram({unmounter, "-uz", mountPoint}, folder.file("mount.log"));
    }
    int rename(const std::string& from, const std::string& to)
    {
        // The system calls are the real ones, wrapped for the trace alone. The refusals that
        // choose the route come from the volume and the kernel.
        return platform::renameNoReplaceUsing(traced(platform::systemCalls(), trace), dirFd, from, to).error;
    }
    int finish(const std::string& from, const std::string& to)
    {
        return platform::finishCutShortRenameUsing(platform::systemCalls(), dirFd, from, to);
    }

    std::string unmounter;
    TempFolder folder;
    std::string mountPoint;
    bool mounted = false;
    int dirFd = -1;
    Trace trace;
};

TEST_P(FuseVolumeTest, MovesTheFileTheWayTheVolumeAllows)
{
    folder.write("volume/wood_u1_v1.tif", "tile");
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), 0);
    EXPECT_EQ(folder.names("volume"), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(folder.read("volume/wood.1001.tif"), "tile");
    EXPECT_EQ(trace, GetParam().moveCalls);
}

TEST_P(FuseVolumeTest, NeverReplacesAnExistingFile)
{
    folder.write("volume/wood_u1_v1.tif", "tile");
    folder.write("volume/wood.1001.tif", "keep me");
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EEXIST);
    EXPECT_EQ(folder.read("volume/wood_u1_v1.tif"), "tile");
    EXPECT_EQ(folder.read("volume/wood.1001.tif"), "keep me");
}

TEST_P(FuseVolumeTest, MissingSourceFailsWithoutEffect)
{
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), ENOENT);
    EXPECT_TRUE(folder.names("volume").empty());
}

INSTANTIATE_TEST_SUITE_P(RealVolumes, FuseVolumeTest, testing::Values(bindfs, fusefat),
                         [](const testing::TestParamInfo<FuseVolume>& info) { return info.param.name; });

using FuseLinkVolumeTest = FuseVolumeTest;

// The suite has a name of its own for the same fixture, so that it can be given other volumes: a
// rename stopped after its link can exist only where the volume has hard links.
TEST_P(FuseLinkVolumeTest, FinishesARenameStoppedBetweenLinkAndUnlink)
{
    folder.write("volume/wood_u1_v1.tif", "tile");
    ASSERT_EQ(::link(folder.file("volume/wood_u1_v1.tif").c_str(), folder.file("volume/wood.1001.tif").c_str()), 0);
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EEXIST);
    EXPECT_EQ(finish("wood_u1_v1.tif", "wood.1001.tif"), 0);
    EXPECT_EQ(folder.names("volume"), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(folder.read("volume/wood.1001.tif"), "tile");
}

TEST_P(FuseLinkVolumeTest, FinishesItWhileTheKernelKeepsTheOldNamesCountFromBeforeTheLink)
{
    // The old name's attributes, cached anew once the ones from its creation are out of
    // date; the link through the volume leaves them as they are.
    folder.write("volume/wood_u1_v1.tif", "tile");
    // libfuse lets the kernel keep attributes for one second by default. After 1.2 seconds those
    // from the file's creation have run out, and the lstat below fetches fresh ones with a link
    // count of 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    struct stat status;
    // This has to come before the link and close to the finish: the count of 1 that it puts in the
    // cache is what the finishing step is meant to meet under the old name.
    ASSERT_EQ(::lstat(folder.file("volume/wood_u1_v1.tif").c_str(), &status), 0);
    ASSERT_EQ(::link(folder.file("volume/wood_u1_v1.tif").c_str(), folder.file("volume/wood.1001.tif").c_str()), 0);
    EXPECT_EQ(finish("wood_u1_v1.tif", "wood.1001.tif"), 0);
    EXPECT_EQ(folder.names("volume"), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(folder.read("volume/wood.1001.tif"), "tile");
}

INSTANTIATE_TEST_SUITE_P(RealVolumes, FuseLinkVolumeTest, testing::Values(bindfs),
                         [](const testing::TestParamInfo<FuseVolume>& info) { return info.param.name; });

} // namespace

namespace {

using platform::Folder;
using platform::FolderId;

FolderId idOf(const std::string& path)
{
    // stat follows links, so the identity of a link to a folder is that of the folder.
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {status.st_dev, status.st_ino};
}

// F_GETFD reads the descriptor's flags without changing anything, and fails for a number that is
// not open.
bool isOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Folder, OpensAFolderByItsPathAndKnowsWhichItIs)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif");
    const platform::Result<Folder> opened = Folder::open(folder.path());
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(opened->isOpen());
    EXPECT_EQ(opened->id(), idOf(folder.path()));
    // Close-on-exec keeps the descriptor out of the programs that this process starts.
    EXPECT_TRUE(::fcntl(opened->fd(), F_GETFD) & FD_CLOEXEC);
    struct stat status;
    EXPECT_EQ(::fstatat(opened->fd(), "wood_u1_v1.tif", &status, 0), 0);
}

TEST(Folder, FollowsALinkToAFolderUnlessToldNotTo)
{
    TempFolder folder;
    const std::string real = folder.makeFolder("real");
    ASSERT_EQ(::symlink("real", folder.file("linked").c_str()), 0);
    EXPECT_EQ(Folder::open(folder.file("linked"))->id(), idOf(real));
    const platform::Result<Folder> refused = Folder::open(folder.file("linked"), Folder::Links::NoFollow);
    EXPECT_FALSE(refused.ok());
    // Which of the two errors the kernel gives for a link depends on the flags of the open call,
    // so either will do.
    EXPECT_TRUE(refused.error().code() == ELOOP || refused.error().code() == ENOTDIR) << refused.error().code();
    EXPECT_TRUE(Folder::open(real, Folder::Links::NoFollow).ok());
}

TEST(Folder, TellsWhyAPathCouldNotBeOpened)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif");
    const platform::Result<Folder> missing = Folder::open(folder.file("gone"));
    EXPECT_FALSE(missing.ok());
    // The value of a failed result can still be looked at: it is a folder open on nothing, with
    // descriptor -1.
    EXPECT_EQ(missing->fd(), -1);
    EXPECT_EQ(missing.error().code(), ENOENT);
    EXPECT_EQ(missing.error().text(), "no such file or directory");
    EXPECT_EQ(Folder::open(folder.file("wood_u1_v1.tif")).error().code(), ENOTDIR);
}

TEST(Folder, OpensASubfolderButNoLinkInsideItsParent)
{
    TempFolder folder;
    const std::string sub = folder.makeFolder("Sub");
    folder.write("wood_u1_v1.tif");
    ASSERT_EQ(::symlink("Sub", folder.file("subLink").c_str()), 0);
    const platform::Result<Folder> parent = Folder::open(folder.path());
    ASSERT_TRUE(parent.ok());

    const platform::Result<Folder> child = parent->openSubfolder("Sub");
    ASSERT_TRUE(child.ok());
    EXPECT_EQ(child->id(), idOf(sub));
    EXPECT_TRUE(::fcntl(child->fd(), F_GETFD) & FD_CLOEXEC);
    // Unlike open(), which follows links unless told otherwise, openSubfolder refuses one without
    // being asked, even when it leads to a real subfolder beside it.
    const platform::Result<Folder> link = parent->openSubfolder("subLink");
    EXPECT_FALSE(link.ok());
    EXPECT_TRUE(link.error().code() == ELOOP || link.error().code() == ENOTDIR) << link.error().code();
    EXPECT_EQ(parent->openSubfolder("gone").error().code(), ENOENT);
    EXPECT_EQ(parent->openSubfolder("wood_u1_v1.tif").error().code(), ENOTDIR);
}

TEST(Folder, ClosesItsFolderOnceWhenItGoes)
{
    TempFolder folder;
    int fd = -1;
    {
        Folder first = std::move(*Folder::open(folder.path()));
        fd = first.fd();
        // A single descriptor passes from first to second to third. When the block ends, all three
        // objects are destroyed, but only third still holds it; the others must not close it too.
        Folder second = std::move(first);
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(second.fd(), fd);
        EXPECT_EQ(second.id(), idOf(folder.path()));
        Folder third;
        third = std::move(second);
        EXPECT_TRUE(isOpenDescriptor(fd));
    }
    // Checked before anything else is opened, because the system hands out the lowest free number
    // and a new file could get this one.
    EXPECT_FALSE(isOpenDescriptor(fd));

    platform::Result<Folder> reused = Folder::open(folder.path());
    const int firstFd = reused->fd();
    reused = Folder::open(folder.makeFolder("Sub"));
    // The old descriptor has to be closed when the result is assigned over. If its number is open,
    // that is fine only where it is the very descriptor reused now holds, the number having been
    // given out again.
    EXPECT_FALSE(isOpenDescriptor(firstFd) && firstFd != reused->fd());
}

TEST(Folder, IdentitiesTellFoldersApartWhateverPathReachedThem)
{
    TempFolder folder;
    folder.makeFolder("a");
    folder.makeFolder("b");
    ASSERT_EQ(::symlink("a", folder.file("toA").c_str()), 0);
    std::unordered_set<FolderId> seen;
    // Four paths but two folders: "toA" is a link to "a", and "a/." is "a" spelt another way, so
    // both add nothing to the set.
    for (const char* name : {"a", "toA", "a/.", "b"})
        seen.insert(Folder::open(folder.file(name))->id());
    EXPECT_EQ(seen, (std::unordered_set<FolderId>{idOf(folder.file("a")), idOf(folder.file("b"))}));
}

TEST(Folder, ListsFromTheStartEachTimeAndEntersItself)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif");
    const platform::Result<Folder> opened = Folder::open(folder.path());
    for (int time = 0; time < 2; ++time)
        EXPECT_EQ(opened->list({.files = true}).files, (std::vector<std::string>{"wood_u1_v1.tif"})) << time;
    // enter() changes the working directory of the whole process. The test goes back at the end,
    // or later tests would run from inside a folder that has been cleared away.
    char before[4096];
    ASSERT_TRUE(::getcwd(before, sizeof before));
    EXPECT_FALSE(opened->enter().failed());
    EXPECT_EQ(idOf("."), opened->id());
    ASSERT_EQ(::chdir(before), 0);
}

TEST(Folder, SyncsItselfAndReportsABadDescriptor)
{
    TempFolder folder;
    EXPECT_FALSE(Folder::open(folder.path())->sync().failed());
    // A default Folder has no descriptor, and fsync answers EBADF for that. This failure is
    // reported, unlike the EINVAL in the next test.
    EXPECT_EQ(Folder().sync().code(), EBADF) << "a folder open on nothing";
}

TEST(Folder, AFolderThatCannotBeSyncedAtAllIsNoFailure)
{
    // The kernel's own folders answer fsync with EINVAL, as folders of some network and
    // FUSE volumes do.
    if (const std::string why = whyNoProc(); !why.empty())
        GTEST_SKIP() << why;
    const platform::Result<Folder> proc = Folder::open("/proc");
    ASSERT_TRUE(proc.ok());
    // The premise is tested first: if this system could sync /proc, the last expectation would
    // prove nothing. errno is read straight after, before another call can change it.
    ASSERT_EQ(::fsync(proc->fd()), -1);
    ASSERT_EQ(errno, EINVAL);
    EXPECT_FALSE(proc->sync().failed());
}

// A listing handed to Folder::behaviour for a folder of wood.tif and Stone.tif.
struct BehaviourCase {
    const char* name;
    // The listing, each name with its inode: the real one, or a number of its own.
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> listed;
    bool foldsCase;
    bool listedInodesTrusted;
};

TEST(Folder, LooksAtHowItsVolumeBehavesFromAListingAndAFewProbes)
{
    // WOOD.TIF alone in the listing shows how folding is found: the other spelling, wood.tif, is
    // not listed yet leads to a file, so case is folded. Where wood.tif is listed as well, its
    // being there proves nothing, and "1001" has no other spelling to try.
    const BehaviourCase cases[] = {
        {"TheRealListing", {{"wood.tif", {}}, {"Stone.tif", {}}}, false, true},
        // Of four names the first, the second and the last are probed; the third (gone
        // since the listing) shows only in the listing.
        {"PlaceholderOf32Bits", {{"wood.tif", {}}, {"Stone.tif", {}}, {"gone.tif", 0xFFFFFFFFULL}, {"gone2.tif", 7}}, false, false},
        {"PlaceholderOf64Bits", {{"wood.tif", {}}, {"Stone.tif", {}}, {"gone.tif", ~std::uint64_t(0)}, {"gone2.tif", 7}}, false, false},
        {"NoInode", {{"wood.tif", {}}, {"Stone.tif", {}}, {"gone.tif", 0}, {"gone2.tif", 7}}, false, false},
        {"NamesGoneSinceTheListingSayNothing", {{"wood.tif", {}}, {"Stone.tif", {}}, {"gone.tif", 6}, {"gone2.tif", 7}}, false, true},
        {"AnotherInodeThanTheFileHas", {{"wood.tif", 12345}, {"Stone.tif", {}}}, false, false},
        {"AnotherSpellingLeadsToTheFile", {{"WOOD.TIF", 12345}}, true, true},
        {"BothSpellingsListedSayNothing", {{"WOOD.TIF", 12345}, {"wood.tif", {}}}, false, true},
        {"NoLetters", {{"1001", 12345}}, false, true},
    };
    TempFolder folder;
    folder.write("wood.tif");
    folder.write("Stone.tif");
    const platform::Result<Folder> opened = Folder::open(folder.path());
    ASSERT_TRUE(opened.ok());
    for (const BehaviourCase& c : cases) {
        platform::FolderNames listing;
        for (const auto& [name, inode] : c.listed) {
            struct stat status;
            // Only names without a number of their own are looked up on the disk. "gone.tif" and
            // "WOOD.TIF" do not exist there, which is why their rows have to give one.
            ASSERT_TRUE(inode || ::stat(folder.file(name).c_str(), &status) == 0) << c.name;
            listing.add(name, inode ? *inode : status.st_ino);
        }
        const platform::VolumeBehaviour volume = opened->behaviour(listing);
        // The expected length is asked of the system rather than written as 255, since the test
        // folder may be on a volume with another limit.
        EXPECT_EQ(volume.nameMax, static_cast<std::size_t>(::pathconf(folder.path().c_str(), _PC_NAME_MAX))) << c.name;
        EXPECT_EQ(volume.foldsCase, c.foldsCase) << c.name;
        EXPECT_EQ(volume.listedInodesTrusted, c.listedInodesTrusted) << c.name;
    }
}

TEST(KindOfPath, TellsFoldersFromFilesAndSaysWhyAPathIsNeither)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif");
    folder.makeFolder("sub");
    ASSERT_EQ(::symlink("sub", folder.file("toSub").c_str()), 0);
    // Neither a file nor a folder. Opening a pipe without a writer would normally block, so the
    // answer also has to come without waiting on it.
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    EXPECT_EQ(*platform::kindOfPath(folder.file("wood_u1_v1.tif")), platform::PathKind::File);
    EXPECT_EQ(*platform::kindOfPath(folder.file("sub")), platform::PathKind::Folder);
    EXPECT_EQ(*platform::kindOfPath(folder.file("toSub")), platform::PathKind::Folder);
    EXPECT_EQ(*platform::kindOfPath(folder.file("pipe")), platform::PathKind::Other);
    EXPECT_EQ(platform::kindOfPath(folder.file("gone")).error().code(), ENOENT);
}

} // namespace

namespace {

using platform::VolumeFacts;

struct VolumeCase {
    const char* what;
    // The rows give the mount point, file system type, source, label and, last, whether the volume
    // is removable.
    VolumeFacts facts;
    // Nothing here means that the volume is not offered at all, which is different from an empty
    // text.
    std::optional<std::string> entry;
};
void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.what; }

// Rows come in pairs that mark a border. Folders under /run are hidden but not those under
// /run/media, and "/runs" shows that the prefix has to end at a slash. A source is added for
// network types alone, with the label in its place when there is none.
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
    {"a disk under /run/media whatever its type", {"/run/media/me/USB", "exfat", "/dev/sdc1", "USB", true}, "/run/media/me/USB"},
    {"the network namespaces' folder", {"/run/netns", "tmpfs", "tmpfs", "", false}, std::nullopt},
    {"a network namespace", {"/run/netns/blue", "nsfs", "nsfs", "", false}, std::nullopt},
    {"a cgroup v1 controller", {"/sys/fs/cgroup/cpu", "cgroup", "cgroup", "", false}, std::nullopt},
    {"binfmt_misc under /proc", {"/proc/sys/fs/binfmt_misc", "binfmt_misc", "binfmt_misc", "", false}, std::nullopt},
    {"a disk type mounted under /sys", {"/sys/fs/bpf/x", "ext4", "/dev/sdd1", "", false}, std::nullopt},
    {"the lock folder", {"/run/lock", "tmpfs", "tmpfs", "", false}, std::nullopt},
    {"the document portal", {"/run/user/1000/doc", "fuse.portal", "portal", "", false}, std::nullopt},
    {"a container's layer", {"/var/lib/docker/overlay2/ab12/merged", "overlay", "overlay", "", false}, std::nullopt},
    {"a snap package", {"/snap/core22/1122", "squashfs", "/dev/loop3", "", false}, std::nullopt},
    {"a squashfs a user mounted", {"/mnt/archive", "squashfs", "/dev/loop4", "", false}, "/mnt/archive"},
    {"the mount table's own root", {"/", "rootfs", "rootfs", "", false}, std::nullopt},
    {"a user's overlay of two folders", {"/mnt/merged", "overlay", "overlay", "", false}, "/mnt/merged"},
    {"a folder whose name starts like /runs", {"/runs", "ext4", "/dev/sde1", "", false}, "/runs"},
};

class VolumeEntryTest : public testing::TestWithParam<VolumeCase> {};

TEST_P(VolumeEntryTest, TurnsFactsIntoAnEntry)
{
    EXPECT_EQ(platform::volumeEntryText(GetParam().facts), GetParam().entry) << GetParam().what;
}

// No naming function is given because the descriptions hold spaces and apostrophes, which a test
// name may not. The tests are numbered, and PrintTo shows the description beside the number.
INSTANTIATE_TEST_SUITE_P(Table, VolumeEntryTest, testing::ValuesIn(volumeCases));

TEST(MountTable, ReadsMountPointTypeAndSourceOfEachLine)
{
    // Optional fields before the "-", none at all, an escaped space, tab and backslash,
    // a line cut short, an empty line and a line that is no mount.
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
        "40 22 8:17 / /mnt/my\\040disk\\011tab\\134x rw shared:5 master:2 - ext4 /dev/sdb1 rw\n"
        "41 22 0:44 / /mnt/tex rw - cifs //server/tex\\040share rw\n"
        "42 22 0:45 / /mnt/cut rw - ext4\n"
        "\n"
        "43 22 0:46 / relative rw - ext4 /dev/sdc1 rw\n"
        "44 22 0:47 / /last rw - tmpfs tmpfs rw";
    // Eight lines give five mounts. The one cut short after its type, the empty one and the one
    // whose mount point does not start with "/" are left out, while the last counts although no
    // newline ends it.
    const std::vector<platform::Mount> mounts = platform::parseMountTable(table);
    ASSERT_EQ(mounts.size(), 5u);
    // The table writes some bytes as a backslash and three octal digits: \040 is a space, \011 a
    // tab and \134 a backslash. "\134x" therefore becomes a backslash followed by a plain x, and
    // is not to be decoded a second time.
    const std::vector<std::array<std::string, 3>> expected{
        {"/", "ext4", "/dev/sda1"},
        {"/proc", "proc", "proc"},
        {"/mnt/my disk\ttab\\x", "ext4", "/dev/sdb1"},
        {"/mnt/tex", "cifs", "//server/tex share"},
        {"/last", "tmpfs", "tmpfs"},
    };
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        EXPECT_EQ(mounts[i].mountPoint, expected[i][0]) << i;
        EXPECT_EQ(mounts[i].fileSystemType, expected[i][1]) << i;
        EXPECT_EQ(mounts[i].source, expected[i][2]) << i;
    }
}

TEST(MountTable, ThisSystemsTableHoldsTheRootAndProc)
{
    if (const std::string why = whyNoProc(); !why.empty())
        GTEST_SKIP() << why << ", and the table comes from there";
    const std::vector<platform::Mount> mounts = platform::readMountTable();
    const auto has = [&](const char* path, const char* type) {
        // A null type matches whatever is mounted there, for the root, whose type differs between
        // systems. The whole table is searched, as one path can be listed more than once when a
        // volume is mounted over another.
        return std::any_of(mounts.begin(), mounts.end(), [&](const platform::Mount& mount) {
            return mount.mountPoint == path && (!type || mount.fileSystemType == type);
        });
    };
    EXPECT_TRUE(has("/proc", "proc"));
    if (const std::string why = whyRootIsNoMount(); !why.empty())
        GTEST_SKIP() << why << ", so the table need not hold it";
    EXPECT_TRUE(has("/", nullptr));
}

TEST(FolderListing, ListsVisibleFilesAndFoldersSortedWithoutRegardToCase)
{
    TempFolder folder;
    // The last name holds the byte E9 alone, which is not valid UTF-8. A file name on Linux is a
    // row of bytes, and the listing has to give it back unchanged.
    for (const char* name : {"b_u1_v1.tif", "A_u1_v1.tif", "a_u2_v1.tif", ".hidden.tif", "C\xE9.tif"})
        folder.write(name);
    folder.makeFolder("Sub");
    folder.makeFolder("another");
    folder.makeFolder(".git");
    // A link counts as what it leads to: link.tif is among the files, subLink among the
    // subfolders, and dangling.tif, which leads nowhere, is in neither list.
    ASSERT_EQ(::symlink("b_u1_v1.tif", folder.file("link.tif").c_str()), 0);
    ASSERT_EQ(::symlink("missing.tif", folder.file("dangling.tif").c_str()), 0);
    ASSERT_EQ(::symlink("Sub", folder.file("subLink").c_str()), 0);

    const auto list = [&](platform::ListingRequest request) {
        return platform::Folder::open(folder.path())->list(request);
    };
    const std::vector<std::string> files{"A_u1_v1.tif", "a_u2_v1.tif", "b_u1_v1.tif", "C\xE9.tif", "link.tif"};
    // subLink is expected here although folderLinks is not mentioned, so links to folders are in
    // by default and have to be turned off, as the last request does.
    const platform::FolderEntries everything = list({.files = true, .subfolders = true});
    EXPECT_EQ(everything.files, files);
    EXPECT_EQ(everything.subfolders, (std::vector<std::string>{"another", "Sub", "subLink"}));
    EXPECT_FALSE(everything.error.failed());

    EXPECT_TRUE(list({.files = true}).subfolders.empty());
    EXPECT_TRUE(list({.subfolders = true}).files.empty());
    EXPECT_EQ(list({.subfolders = true, .folderLinks = false}).subfolders, (std::vector<std::string>{"another", "Sub"}));
}

TEST(Folder, ListedAgainGivesTheWholeListingEachTime)
{
    TempFolder folder;
    for (const char* name : {"wood_u1_v1.tif", "wood_u2_v1.tif"})
        folder.write(name);
    platform::Result<platform::Folder> opened = platform::Folder::open(folder.path());
    ASSERT_TRUE(opened.ok());
    const std::vector<std::string> listed{"wood_u1_v1.tif", "wood_u2_v1.tif"};
    EXPECT_EQ(opened->list({.files = true}).files, listed);
    // The position in a folder belongs to the open descriptor and stays at the end after a full
    // reading. Without going back to the start, the second listing would be empty.
    EXPECT_EQ(opened->list({.files = true}).files, listed) << "the same descriptor again";
    EXPECT_EQ(opened->names()->size(), 2u) << "all names, after two listings";
    platform::Folder moved(std::move(*opened));
    EXPECT_EQ(moved.list({.files = true}).files, listed) << "moved to another Folder";
    platform::Folder assigned;
    assigned = std::move(moved);
    // Added after the first listings, so the expected third name also shows that the folder is
    // read again and no earlier listing is handed out.
    folder.write("wood_u3_v1.tif");
    EXPECT_EQ(assigned.list({.files = true}).files, (std::vector<std::string>{"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u3_v1.tif"}))
        << "moved by assignment, with a file added";
}

// The inode listed for name, or 0 when the name is not there.
std::uint64_t inodeOf(const platform::FolderNames& names, std::string_view name)
{
    // 0 stands for "not there", so the tests that use this helper give their names numbers from 1
    // up.
    const std::uint32_t index = names.indexOf(name);
    return index == platform::FolderNames::NotListed ? 0 : names.inodeAt(index);
}

TEST(FolderNames, HoldsEveryNameOfTheFolderWithItsInode)
{
    TempFolder folder;
    const std::vector<std::string> names{"wood_u1_v1.tif", ".hidden", "C\xE9.tif", "wood.1001.tif"};
    for (const std::string& name : names)
        folder.write(name);
    folder.makeFolder("sub");
    const platform::Result<platform::FolderNames> read = platform::Folder::open(folder.path())->names();
    ASSERT_TRUE(read.ok());
    const platform::FolderNames& listed = *read;
    // One more than the files written, for the folder "sub". Unlike list(), names() keeps hidden
    // names and folders, since a new name can collide with those too; "." and ".." are left out.
    EXPECT_EQ(listed.size(), names.size() + 1);
    for (const std::string& name : {names[0], names[1], names[2], names[3], std::string("sub")}) {
        struct stat status;
        ASSERT_EQ(::stat(folder.file(name).c_str(), &status), 0);
        EXPECT_EQ(inodeOf(listed, name), status.st_ino) << name;
        EXPECT_EQ(listed.inodeAt(listed.indexOf(name)), status.st_ino) << name;
    }
    // Near misses: one byte short, one byte long, another case, the empty name and a trailing
    // slash. A lookup that compared a hash or a shared beginning alone could accept one of them.
    for (const char* absent : {".", "..", "wood_u1_v1.ti", "wood_u1_v1.tiff", "Wood_u1_v1.tif", "", "sub/"}) {
        EXPECT_FALSE(listed.contains(absent)) << absent;
        EXPECT_EQ(inodeOf(listed, absent), 0u) << absent;
        EXPECT_EQ(listed.indexOf(absent), platform::FolderNames::NotListed) << absent;
    }
}

TEST(FolderNames, KeepsOneIndexPerNameAsItGrows)
{
    platform::FolderNames names;
    constexpr std::uint32_t count = 5000;
    for (std::uint32_t i = 0; i < count; ++i)
        names.add("name" + std::to_string(i), 1000 + i);
    // The second adding must change nothing: name7 keeps the 1007 of its first adding, which the
    // loop below checks along with the others.
    names.add("name7", 1);
    ASSERT_EQ(names.size(), count) << "a name listed twice is kept once";
    std::vector<bool> seen(count, false);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t index = names.indexOf("name" + std::to_string(i));
        ASSERT_LT(index, count) << i;
        EXPECT_FALSE(seen[index]) << i;
        // 5000 names with 5000 different indexes below 5000 use each index exactly once, so the
        // indexes can serve as positions in a table beside this one.
        seen[index] = true;
        EXPECT_EQ(names.inodeAt(index), 1000u + i);
    }
    EXPECT_FALSE(names.contains("name" + std::to_string(count)));
}

// Tables of a few names and of ones that grew past their first size, up to one that
// doubled many times: every name is found with its inode, and no other.
TEST(FolderNames, FindsEveryNameAtEverySize)
{
    // The counts lie on and around powers of two, where a table that doubles would grow, and go on
    // to one that has grown many times over. Growing moves entries, and a name lost then would
    // show here.
    for (const std::uint32_t count : {1u, 7u, 8u, 9u, 16u, 17u, 33u, 1000u, 70000u}) {
        platform::FolderNames names;
        for (std::uint32_t i = 0; i < count; ++i)
            names.add("wood_u" + std::to_string(i) + "_v1.tif", 7 + i);
        ASSERT_EQ(names.size(), count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string name = "wood_u" + std::to_string(i) + "_v1.tif";
            ASSERT_EQ(inodeOf(names, name), 7u + i) << name << " of " << count;
            ASSERT_EQ(names.nameAt(names.indexOf(name)), name) << count;
        }
        EXPECT_FALSE(names.contains("wood_u" + std::to_string(count) + "_v1.tif")) << count;
        EXPECT_FALSE(names.contains("wood_u0_v1.tiff")) << count;
    }
}

TEST(FolderNames, LooksUpManyNamesAtOnceAsOneAtATime)
{
    // Two listings and an empty one; lookups that alternate between them, names that are
    // not there, and counts on both sides of the batches the lookups go in.
    const auto named = [](char prefix, std::uint32_t number) { return std::string(1, prefix).append(std::to_string(number)); };
    platform::FolderNames first, second;
    for (std::uint32_t i = 0; i < 3000; ++i)
        first.add(named('a', i), i + 1);
    for (std::uint32_t i = 0; i < 40; ++i)
        second.add(named('b', i), i + 1);
    const platform::FolderNames empty;
    std::vector<std::pair<const platform::FolderNames*, std::string>> lookups;
    for (std::uint32_t i = 0; i < 3100; ++i) {
        // Number 3 asks the second listing for b3, which is there; 5 asks the empty one for a5; 50
        // asks the first for a5050, which is not there; 87 asks the second for b42, beyond its 40
        // names.
        const platform::FolderNames* listing = i % 7 == 3 ? &second : i % 11 == 5 ? &empty : &first;
        // Every 50th name and a few of the second listing's are not there.
        const std::string name = listing == &second ? named('b', i % 45) : named('a', i % 50 == 0 ? i + 5000 : i % 3000);
        lookups.emplace_back(listing, name);
    }
    // None, one, and one less than, equal to and one more than sixteen, then all 3100. The last
    // group of a run may be partly filled, and the results have to be right and complete then too.
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17), lookups.size()}) {
        std::vector<std::uint32_t> found;
        platform::FolderNames::indexesOf(
            count, [&](std::size_t i) { return std::pair(lookups[i].first, std::string_view(lookups[i].second)); },
            [&](std::size_t i, std::uint32_t index) {
                // Results have to arrive in the order of the questions, so that a caller may
                // simply append them.
                EXPECT_EQ(i, found.size()) << "results in order";
                found.push_back(index);
            });
        ASSERT_EQ(found.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(found[i], lookups[i].first->indexOf(lookups[i].second)) << count << " lookups, " << i << ": " << lookups[i].second;
    }
}

// A lookup in a listing of "Stone.1001.tif" and "caf\xC3\xA9.tif", with case folded or not.
struct FoldedLookup {
    const char* name;
    std::string lookedUp;
    bool foundExact;
    bool foundFolded;
};

TEST(FolderNames, FoldedCaseMakesNamesThatDifferInASCIICaseOneName)
{
    // Only the letters A to Z fold. The two bytes of é and É differ in the second, A9 against 89,
    // and stay different; so "CAF" with the bytes of é finds the name, and with those of É it does
    // not.
    const FoldedLookup lookups[] = {
        {"SameBytes", "Stone.1001.tif", true, true},
        {"LowerCase", "stone.1001.tif", false, true},
        {"UpperCase", "STONE.1001.TIF", false, true},
        {"LongerName", "stone.1001.tiff", false, false},
        {"ShorterName", "stone.1001.ti", false, false},
        {"OtherLetter", "stone.1002.tif", false, false},
        {"NonASCIIByteKeepsItsCase", "CAF\xC3\x89.TIF", false, false},
        {"NonASCIIByteItself", "CAF\xC3\xA9.TIF", false, true},
        {"AtAndBacktickAreNoLetters", "@tone.1001.tif", false, false},
    };
    platform::FolderNames exact;
    platform::FolderNames folded(platform::FolderNames::Case::Folded);
    for (platform::FolderNames* names : {&exact, &folded}) {
        names->add("Stone.1001.tif", 7);
        names->add("caf\xC3\xA9.tif", 8);
        // A third name in the exact listing, where it differs by its bytes. In the folded one it
        // is "Stone.1001.tif" again and is dropped, so looking it up gives 7 and not 9.
        names->add("STONE.1001.tif", 9); // one name where case folds: the first stays
    }
    EXPECT_EQ(exact.size(), 3u);
    EXPECT_EQ(folded.size(), 2u);
    EXPECT_EQ(inodeOf(folded, "stone.1001.TIF"), 7u);
    // Changing an exact listing to folded case merges names as well, from three to two. Indexes
    // from before the change therefore need not fit the new listing.
    EXPECT_EQ(exact.withCase(platform::FolderNames::Case::Folded).size(), 2u);
    for (const FoldedLookup& lookup : lookups) {
        EXPECT_EQ(exact.contains(lookup.lookedUp), lookup.foundExact) << lookup.name;
        EXPECT_EQ(folded.contains(lookup.lookedUp), lookup.foundFolded) << lookup.name;
        // Many at once find what one at a time does, in a listing of either kind.
        std::vector<std::uint32_t> found;
        platform::FolderNames::indexesOf(
            2, [&](std::size_t i) { return std::pair(i == 0 ? &exact : &folded, std::string_view(lookup.lookedUp)); },
            [&](std::size_t, std::uint32_t index) { found.push_back(index); });
        EXPECT_EQ(found, (std::vector<std::uint32_t>{exact.indexOf(lookup.lookedUp), folded.indexOf(lookup.lookedUp)}))
            << lookup.name;
    }
}

// Each name of list, read back through the list's views and its C strings.
std::vector<std::string> namesOf(const platform::NameList& list)
{
    std::vector<std::string> names;
    for (std::size_t row = 0; row < list.size(); ++row) {
        // strlen stops at the first zero byte, so equal lengths show that each name is ended by a
        // zero right after its last byte and that none runs on into the next.
        EXPECT_EQ(std::strlen(list.c_str(row)), list[row].size()) << row;
        // The same address, so c_str() points into the list's own bytes and is no copy that would
        // have to be kept alive.
        EXPECT_EQ(static_cast<const void*>(list.c_str(row)), static_cast<const void*>(list[row].data())) << row;
        names.emplace_back(list[row]);
    }
    return names;
}

TEST(NameList, RemovingAnySetOfRowsKeepsTheRestWholeAndInOrder)
{
    const std::vector<std::string> names{"a_u1_v1.tif", "", "byte\xFF.tif", "b", "a much longer name than the others.exr", "c"};
    // Nothing, the first row, the last, the empty name, every other row from either start, two
    // neighbours, and the whole list. The rows of each set are in ascending order. Removing {2,
    // 3}, for example, leaves rows 0, 1, 4 and 5.
    const std::vector<std::vector<std::size_t>> removals{{}, {0}, {5}, {1}, {0, 2, 4}, {1, 3, 5}, {2, 3}, {0, 1, 2, 3, 4, 5}};
    for (const std::vector<std::size_t>& rows : removals) {
        platform::NameList list(names);
        ASSERT_EQ(namesOf(list), names);
        list.removeRows(rows);
        std::vector<std::string> kept;
        for (std::size_t row = 0; row < names.size(); ++row) {
            if (std::find(rows.begin(), rows.end(), row) == rows.end())
                kept.push_back(names[row]);
        }
        EXPECT_EQ(namesOf(list), kept) << testing::PrintToString(rows);
        // Adding a name after the removal shows that the list's ends were moved along with its
        // bytes. A stale end would give "after" the wrong beginning or damage the name before it.
        list.push_back("after");
        kept.push_back("after");
        EXPECT_EQ(namesOf(list), kept) << testing::PrintToString(rows);
    }
}

TEST(InParallel, MakesEachCallOnceAndThrowsWhatACallThrewOnTheCallingThread)
{
    for (const unsigned jobs : {1u, 2u, 8u}) {
        // Counters and not flags, so that a call made twice shows as well as one left out. They
        // are atomic because several threads may be adding at once.
        std::vector<std::atomic<int>> calls(100);
        platform::inParallel(calls.size(), jobs, [&](std::size_t i) { ++calls[i]; });
        EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [](const std::atomic<int>& made) { return made == 1; })) << jobs;

        // A list too long for its tables, met by one of the threads.
        std::atomic<std::size_t> made = 0;
        try {
            platform::inParallel(100, jobs, [&](std::size_t i) {
                ++made;
                // An exception that leaves a thread's own function ends the program, so it has to
                // be caught there, carried over and thrown again where the caller can catch it.
                if (i == 37)
                    throw std::length_error("too many names in one folder");
            });
            ADD_FAILURE() << "nothing thrown with " << jobs << " jobs";
        } catch (const std::length_error& error) {
            EXPECT_STREQ(error.what(), "too many names in one folder") << jobs;
        }
        // Calls 0 to 37 make 38. More are allowed, as other threads may already have taken later
        // numbers when the exception is thrown.
        EXPECT_GE(made, 38u) << "the calls before the one that threw were made";
    }
}

TEST(NameList, AppendsAnotherListBehindItsOwnNames)
{
    platform::NameList list({"one", "two"});
    const platform::NameList more({"three", "", "four"});
    list.append(more);
    list.append(platform::NameList());
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"one", "two", "three", "", "four"}));
    platform::NameList twice({"a name long enough to live outside any small buffer"});
    // Appending a list to itself doubles it: 1, 2, 4, 8 and then 16 names. The source grows while
    // it is being read, so a pointer into its old storage, taken before the growth, would lead to
    // freed memory.
    for (int i = 0; i < 4; ++i)
        twice.append(twice);
    EXPECT_EQ(namesOf(twice), std::vector<std::string>(16, "a name long enough to live outside any small buffer"));
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), namesOf(list));
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list, platform::NameList());
}

// The resident bytes of this process, from /proc/self/statm.
std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    // The second number of statm is the resident size, counted in pages, so it is multiplied by
    // the page size.
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(Memory, LargeBlocksGoBackToTheSystemOnceFreed)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer brings an allocator of its own, which holds freed blocks for a while";
#endif
    if (const std::string why = whyNoProc(); !why.empty())
        GTEST_SKIP() << why << ", so the resident bytes cannot be read";
    // In a child process, so that the blocks this suite has freed so far play no part:
    // a large block freed first would raise glibc's own threshold, so that the next one,
    // of tens of megabytes, would come from the heap and stay there once freed.
    const pid_t child = ::fork();
    if (child == 0) {
        platform::giveLargeBlocksBack();
        // Each block is written and its address escapes, so that neither is optimised away.
        const auto use = [](std::size_t size) {
            std::vector<char> block(size, 'x');
            asm volatile("" : : "r"(block.data()) : "memory");
            // Measured while the block is still alive: the value to return is worked out before
            // the block is destroyed, so the figure includes it.
            return residentBytes();
        };
        constexpr std::size_t second = 16 << 20;
        // Freeing a block of 24 MiB is what would raise glibc's threshold if it were still free to
        // move. The 16 MiB block that follows would then lie below it and come from the heap.
        use(24 << 20);
        const std::size_t before = residentBytes();
        // Half the block, 8 MiB, is the margin either way: more than that must appear while the
        // block is alive, and less than that may remain once it is freed. Small changes elsewhere
        // in the process do not upset it.
        if (use(second) < before + second / 2)
            ::_exit(2); // the block was never resident: what follows would prove nothing
        ::_exit(residentBytes() < before + second / 2 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the freed block stayed in the process; 2: it was never resident";
}

TEST(FolderListing, ManyFilesGoInTheOrderOfTheirInodes)
{
    // The files are named in the reverse of their inodes' order, whatever inodes the
    // volume hands out; two names of one file (a hard link) go by their bytes.
    TempFolder folder;
    std::vector<std::pair<ino_t, std::string>> made;
    for (const char* name : {"new0", "new1", "new2", "new3"}) {
        folder.write(name);
        struct stat status;
        ASSERT_EQ(::stat(folder.file(name).c_str(), &status), 0);
        made.emplace_back(status.st_ino, name);
    }
    // Sorted by inode, the files then get falling names: the lowest number becomes d_u1_v1.tif and
    // the highest A_u1_v1.tif. Order by inode and order by name are thus opposed on whatever
    // volume this runs.
    std::sort(made.begin(), made.end());
    const char* const reversed[] = {"d_u1_v1.tif", "c_u1_v1.tif", "b_u1_v1.tif", "A_u1_v1.tif"};
    for (std::size_t i = 0; i < made.size(); ++i)
        ASSERT_EQ(::rename(folder.file(made[i].second).c_str(), folder.file(reversed[i]).c_str()), 0);
    // A fifth name with the number of b_u1_v1.tif. The tie is settled by bytes, so the inode order
    // is d, c, a, b, A.
    ASSERT_EQ(::link(folder.file("b_u1_v1.tif").c_str(), folder.file("a_u1_v1.tif").c_str()), 0);
    std::vector<std::pair<ino_t, std::string>> byInode;
    for (const char* name : {"c_u1_v1.tif", "A_u1_v1.tif", "b_u1_v1.tif", "d_u1_v1.tif", "a_u1_v1.tif"}) {
        struct stat status;
        ASSERT_EQ(::stat(folder.file(name).c_str(), &status), 0);
        byInode.emplace_back(status.st_ino, name);
    }
    std::sort(byInode.begin(), byInode.end());
    std::vector<std::string> inodeOrder;
    for (const auto& [inode, name] : byInode)
        inodeOrder.push_back(name);
    const std::vector<std::string> nameOrder{"A_u1_v1.tif", "a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"};
    ASSERT_NE(inodeOrder, nameOrder) << "the files were made so that the two orders differ";

    const auto files = [&](std::size_t byNameUpTo) {
        return namesOf(platform::Folder::open(folder.path())->list({.files = true, .filesByNameUpTo = byNameUpTo}).files);
    };
    // Five files against a limit of 4 are left in inode order; with a limit of 5 they are sorted
    // by name. The limit itself still counts as few enough.
    EXPECT_EQ(files(4), inodeOrder);
    EXPECT_EQ(files(5), nameOrder);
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

    const platform::NameList files = platform::Folder::open(folder.path())->list({.files = true}).files;
    EXPECT_EQ(namesOf(files), sorted);
    std::vector<std::string> byFunction = sorted;
    // Reversed first, so that the sort has work to do; a list that is already in order would pass
    // even if the comparison said nothing.
    std::reverse(byFunction.begin(), byFunction.end());
    std::sort(byFunction.begin(), byFunction.end(), platform::lessIgnoringCase);
    EXPECT_EQ(byFunction, sorted);
}

TEST(FolderListing, SortsALongListAsLessIgnoringCaseDoes)
{
    // Shuffled tile names with long shared heads, names equal but for case, and a few
    // short ones.
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < 150000; ++i) {
        // Number 12345 becomes "Texture12_u6_v35.tif": it divides by 3, 12345 / 1000 is 12, the
        // last digit 5 gives u6, and 1234 % 100 is 34, which gives v35.
        std::string name = (i % 3 == 0 ? "Texture" : "texture") + std::to_string(i / 1000);
        name.append("_u").append(std::to_string(i % 10 + 1)).append("_v").append(std::to_string(i / 10 % 100 + 1));
        // One name in a thousand is short: 2007 gives "Tex2007". It ends or differs inside the
        // part that the long names share.
        names.push_back(i % 1000 == 7 ? name.substr(0, 3) + std::to_string(i) : name + ".tif");
    }
    // A fixed seed, so that a failure comes back with the same order when the test is run again.
    std::mt19937 random(1);
    std::shuffle(names.begin(), names.end(), random);
    platform::NameList list(names);
    platform::sortIgnoringCase(list);
    std::sort(names.begin(), names.end(), platform::lessIgnoringCase);
    EXPECT_TRUE(namesOf(list) == names) << "sorted as lessIgnoringCase orders them";
}

// Two names in one folder, and whether their bytes alone (with their size, time and
// links) may call them one file, as on a share that shows a file's two links under two
// numbers.
struct ContentCase {
    const char* name;
    std::function<void(const TempFolder&)> make; // makes a and b
    bool same;
};

void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }

class SameFileByContent : public testing::TestWithParam<ContentCase> {};

TEST_P(SameFileByContent, TakesOnlyFilesOfMoreThanOneLinkEachAndTheSameBytesForOne)
{
    const TempFolder folder;
    GetParam().make(folder);
    const platform::Result<platform::Folder> open = platform::Folder::open(folder.path());
    ASSERT_TRUE(open.ok());
    // The real calls are used here, so the inode numbers are true ones. Two different files must
    // be refused on links, time and bytes, and the cases below break one of these at a time.
    EXPECT_EQ(platform::sameFileByContent(platform::systemCalls(), open->fd(), "a", "b"), GetParam().same);
}

// Sets the modification time of each name to one and the same.
void sameTime(const TempFolder& folder, std::initializer_list<const char*> names)
{
    // Both the seconds and the nanoseconds are set, so that the times agree to the last digit and
    // cannot be what tells two files apart.
    const struct timespec times[2] = {{1000, 5}, {1000, 5}};
    for (const char* name : names)
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.file(name).c_str(), times, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameFileByContent,
    testing::Values(ContentCase{"TwoLinksOfOneFile",
                                [](const TempFolder& f) {
                                    f.write("a", "tile");
                                    ASSERT_EQ(::link(f.file("a").c_str(), f.file("b").c_str()), 0);
                                },
                                true},
                    // cp -p: a copy with one link, of the same bytes and time, is another file.
                    ContentCase{"TwoCopiesOfOneLinkEach",
                                [](const TempFolder& f) {
                                    f.write("a", "tile");
                                    f.write("b", "tile");
                                    // Bytes, size and time agree. What speaks against one file is
                                    // the link count of 1: a file with two names in this folder
                                    // would show at least 2.
                                    sameTime(f, {"a", "b"});
                                },
                                false},
                    ContentCase{"OneLinkAndTwoLinks",
                                [](const TempFolder& f) {
                                    f.write("a", "tile");
                                    f.write("b", "tile");
                                    // b now has two links and a still has one. One file seen under
                                    // two names would show the same count under both, so a second
                                    // link on one side is not enough.
                                    ASSERT_EQ(::link(f.file("b").c_str(), f.file("c").c_str()), 0);
                                    sameTime(f, {"a", "b"});
                                },
                                false},
                    ContentCase{"TwoLinksEachOtherBytes",
                                [](const TempFolder& f) {
                                    f.write("a", "tile");
                                    // As long as "tile", with the last byte changed. The extra
                                    // links c and d give both files a count of 2, so the content
                                    // is left as the one difference.
                                    f.write("b", "tilf");
                                    ASSERT_EQ(::link(f.file("a").c_str(), f.file("c").c_str()), 0);
                                    ASSERT_EQ(::link(f.file("b").c_str(), f.file("d").c_str()), 0);
                                    sameTime(f, {"a", "b"});
                                },
                                false},
                    ContentCase{"TwoLinksEachOtherTimes",
                                [](const TempFolder& f) {
                                    f.write("a", "tile");
                                    f.write("b", "tile");
                                    ASSERT_EQ(::link(f.file("a").c_str(), f.file("c").c_str()), 0);
                                    ASSERT_EQ(::link(f.file("b").c_str(), f.file("d").c_str()), 0);
                                    // Only a gets the fixed time; b keeps that of its writing.
                                    // Bytes, size and link counts agree, so it is the time that
                                    // has to refuse the pair.
                                    sameTime(f, {"a"});
                                },
                                false}),
    [](const testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

} // namespace

TEST(ReadOnlyFile, ReadsTheBytesAtAnyOffsetAndNoneBeyondItsEnd)
{
    TempFolder folder;
    folder.write("wood_u1_v1.exr", "0123456789");
    const platform::Result<Folder> parent = Folder::open(folder.path());
    ASSERT_TRUE(parent.ok());
    struct Case {
        std::uint64_t offset;
        std::size_t count;
        bool read;
        std::string bytes;
    };
    // The file has 10 bytes. Reading 0 bytes at offset 10 succeeds, as nothing beyond the end is
    // asked for. 4 bytes at offset 8 would need bytes up to 12, and the whole read fails instead
    // of giving the two that exist.
    const Case cases[] = {{0, 10, true, "0123456789"}, {3, 4, true, "3456"}, {10, 0, true, ""},
                          {8, 4, false, ""},           {11, 1, false, ""},  {0, 11, false, ""}};
    // With a folder's descriptor the name is looked up inside that folder; with -1 it is the full
    // path. Both have to give the same file and the same answers.
    for (const int folderFd : {parent->fd(), -1}) {
        const std::string name = folderFd < 0 ? folder.file("wood_u1_v1.exr") : std::string("wood_u1_v1.exr");
        const platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(folderFd, name.c_str());
        ASSERT_TRUE(file.ok()) << name;
        EXPECT_EQ(file->size(), 10u);
        for (const Case& c : cases) {
            std::string bytes(c.count, '\0');
            EXPECT_EQ(file->readAt(c.offset, bytes.data(), c.count), c.read) << name << " at " << c.offset << ", " << c.count;
            // After a refused read the buffer's content is left unchecked, so callers have no
            // promise about it and must go by the returned value.
            if (c.read) {
                EXPECT_EQ(bytes, c.bytes) << name << " at " << c.offset;
            }
        }
    }
}

TEST(ReadOnlyFile, KeepsItsSizeAsOpenedAndTellsWhyItCannotOpen)
{
    TempFolder folder;
    folder.write("wood_u1_v1.exr", "0123");
    const platform::Result<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(-1, folder.file("wood_u1_v1.exr").c_str());
    ASSERT_TRUE(file.ok());
    // The file grows to 10 bytes while it is open, but size() goes on saying 4. Whoever works out
    // offsets from the size has one fixed limit for as long as the file is open.
    folder.write("wood_u1_v1.exr", "0123456789");
    EXPECT_EQ(file->size(), 4u);

    EXPECT_EQ(platform::ReadOnlyFile::open(-1, folder.file("gone.exr").c_str()).error().code(), ENOENT);
    const platform::Result<Folder> parent = Folder::open(folder.path());
    ASSERT_TRUE(parent.ok());
    EXPECT_EQ(platform::ReadOnlyFile::open(parent->fd(), "gone.exr").error().code(), ENOENT);
    // wood_u1_v1.exr is a file and cannot be walked through as a folder, hence ENOTDIR and not
    // ENOENT: the reason tells a wrong path from a file that has gone.
    EXPECT_EQ(platform::ReadOnlyFile::open(parent->fd(), "wood_u1_v1.exr/x").error().code(), ENOTDIR);
}
