#include "actions/PlanQueue.h"
#include "actions/RunBatch.h"
#include "actions/UndoBatch.h"
#include "platform/fs/DurableFile.h"
#include "platform/fs/FileIdentity.h"
#include "platform/fs/Folder.h"
#include "platform/fs/RenameNoReplace.h"
#include "PrivateStateHome.h"
#include "QueueFolder.h"
#include "TempFolder.h"
#include "Volumes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <tuple>
#include <vector>

// Undo on real volumes that reuse inode numbers, come back under another device number,
// or give a renamed file another number.
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> tileNames(std::size_t count)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("t" + std::to_string(i / 10) + "_u" + std::to_string(i % 10 + 1) + "_v1.tif");
    return names;
}

// Writes each of names into folder with content of its own, and renames them in one batch
// of the test's undo history through rename.
void runBatchOf(const std::string& folder, const std::vector<std::string>& names, const actions::RunOptions& options = {})
{
    for (const std::string& name : names)
        std::ofstream(folder + "/" + name, std::ios::binary) << "tile " << name;
    batch::RenameQueue queue;
    queue.append(queueFolder(folder), platform::NameList(names));
    actions::PlannedBatch planned = actions::planQueue(queue, naming::Conversion{});
    const actions::BatchOutcome outcome =
        actions::runBatch(history::Journal(), "test", queue, planned.plan, std::move(planned.disk), options);
    ASSERT_EQ(outcome.result.renamed.size(), names.size());
    ASSERT_FALSE(outcome.endError.failed()) << outcome.endError.text();
}

// Undoes the latest batch; the problems' reasons.
std::multiset<std::string> undoLatest(std::size_t& renamedBack)
{
    const actions::UndoPreparation prepared = actions::prepareUndo(history::Journal());
    EXPECT_TRUE(prepared.ready()) << prepared.historyError.text() << prepared.journalError.text();
    const actions::UndoOutcome outcome = actions::runUndo(history::Journal(), prepared);
    std::multiset<std::string> reasons;
    for (const history::UndoProblem& problem : outcome.result.failures)
        reasons.insert(problem.name + ": " + problem.reason);
    renamedBack = outcome.result.renamedBack.size();
    return reasons;
}

// A copy of name under name, with the same size and modification time: cp -p.
void replaceByCopy(const std::string& folder, const std::string& name)
{
    const std::string path = folder + "/" + name;
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    const std::string content = readAll(path);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    std::ofstream(path, std::ios::binary) << content;
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The user deletes a renamed file and saves another one under its name, of the same size
// and time (a copy from a backup, cp -p), which ext4 gives the number just freed: with
// the run's record of its renames as it is (the kernel's rename keeps a file's number and
// times, so the run notes none after it), and with no record at all.
class UndoOnExt4 : public testing::TestWithParam<bool> {};

TEST_P(UndoOnExt4, AFileSavedUnderTheFreedInodeNumberOfARenamedOneStays)
{
    const bool recorded = GetParam();
    const TempFolder place;
    const Ext4Image ext4(place);
    if (!ext4.problem().empty())
        GTEST_SKIP() << ext4.problem();
    runBatchOf(ext4.path(), {"metal_u1_v1.tif", "wood_u1_v1.tif"});
    if (!recorded) {
        for (const auto& entry : fs::directory_iterator(stateFolder()))
            if (entry.path().extension() == ".renamed")
                fs::remove(entry.path());
    }
    const std::string wood = ext4.path() + "/wood.1001.tif";
    struct stat before;
    ASSERT_EQ(::stat(wood.c_str(), &before), 0);
    replaceByCopy(ext4.path(), "wood.1001.tif");
    struct stat after;
    ASSERT_EQ(::stat(wood.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "ext4 gives the new file the number just freed";
    std::ofstream(wood, std::ios::binary | std::ios::in | std::ios::out) << "T"; // the same size, another first byte
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, wood.c_str(), times, 0), 0);

    std::size_t back = 0;
    EXPECT_EQ(undoLatest(back), std::multiset<std::string>{
                                    "wood.1001.tif: wood.1001.tif is not the file the batch renamed: it changed since the batch"});
    EXPECT_EQ(back, 1u);
    EXPECT_EQ(namesIn(ext4.path()), (std::set<std::string>{"lost+found", "metal_u1_v1.tif", "wood.1001.tif"}));
    EXPECT_EQ(readAll(wood), "Tile wood_u1_v1.tif");
}

INSTANTIATE_TEST_SUITE_P(Ext4, UndoOnExt4, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "RenamesRecorded" : "KilledBeforeTheRecord"; });

// What a share that gives a renamed file a number of its own does (sshfs and NFS through
// FUSE with their link and unlink): the file under its new name is a copy, of the same
// bytes and modification time, and the old name goes.
platform::RenameResult renameToANewNumber(int dirFd, const std::string& oldName, const std::string& newName)
{
    struct stat status;
    if (::fstatat(dirFd, oldName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const int from = ::openat(dirFd, oldName.c_str(), O_RDONLY | O_CLOEXEC);
    const int to = ::openat(dirFd, newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (from < 0 || to < 0) {
        const int error = errno;
        ::close(from);
        ::close(to);
        return error;
    }
    char buffer[4096];
    for (ssize_t got; (got = ::read(from, buffer, sizeof buffer)) > 0;)
        EXPECT_EQ(::write(to, buffer, static_cast<std::size_t>(got)), got);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    ::futimens(to, times);
    ::close(from);
    ::close(to);
    return ::unlinkat(dirFd, oldName.c_str(), 0) == 0 ? 0 : errno;
}

// A volume, what the renames of the batch do to the files' numbers, and what comes
// between the batch and its undo.
struct VolumeCase {
    const char* name;
    enum { Ext4, Bindfs, Fat, Sshfs } volume;
    bool newNumbers;       // the batch's renames give the files new numbers, as on sshfs
    bool remount;          // the volume is mounted anew before the undo
    bool copyOne;          // one renamed file is replaced by a copy of the same size and time
    std::size_t stay;      // of 30 files, how many stay where they are
};

void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

class UndoOnVolume : public testing::TestWithParam<VolumeCase> {};

TEST_P(UndoOnVolume, PutsBackEveryFileThatIsTheBatchsOwn)
{
    const VolumeCase& c = GetParam();
    const TempFolder place;
    std::optional<Ext4Image> ext4;
    std::optional<FuseVolume> fuse;
    std::optional<SshfsVolume> share;
    if (c.volume == VolumeCase::Ext4)
        ext4.emplace(place);
    else if (c.volume == VolumeCase::Sshfs)
        share.emplace(place);
    else
        fuse.emplace(place, c.volume == VolumeCase::Fat ? FuseVolume::Kind::Fat : FuseVolume::Kind::Bindfs);
    const auto problem = [&] { return ext4 ? ext4->problem() : share ? share->problem() : fuse->problem(); };
    if (!problem().empty())
        GTEST_SKIP() << problem();
    const std::string root = ext4 ? ext4->path() : share ? share->path() : fuse->path();
    const std::string tex = root + "/tex";
    ASSERT_TRUE(fs::create_directory(tex));

    const std::vector<std::string> names = tileNames(30);
    actions::RunOptions options;
    if (c.newNumbers)
        options.rename = renameToANewNumber;
    runBatchOf(tex, names, options);
    if (c.copyOne)
        replaceByCopy(tex, "t0.1001.tif");
    struct stat before;
    ASSERT_EQ(::stat(tex.c_str(), &before), 0);
    if (c.remount) {
        ASSERT_TRUE(ext4 ? ext4->remount() : share ? share->remount() : fuse->remount()) << problem();
        struct stat after;
        ASSERT_EQ(::stat(tex.c_str(), &after), 0);
        if (after.st_dev == before.st_dev)
            GTEST_SKIP() << "the volume came back under its old device number (holding it needs root)";
    }

    std::size_t back = 0;
    const std::multiset<std::string> reasons = undoLatest(back);
    EXPECT_EQ(back, names.size() - c.stay);
    EXPECT_EQ(reasons.size(), c.stay) << testing::PrintToString(reasons);
    if (c.stay == 0) {
        EXPECT_EQ(namesIn(tex), std::set<std::string>(names.begin(), names.end()));
        for (const std::string& name : names)
            EXPECT_EQ(readAll(tex + "/" + name), "tile " + name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, UndoOnVolume,
    testing::Values(VolumeCase{"Ext4RemountedFromAnotherLoopDevice", VolumeCase::Ext4, false, true, false, 0},
                    VolumeCase{"Ext4CopyThenRemount", VolumeCase::Ext4, false, true, true, 1},
                    VolumeCase{"BindfsRightAfter", VolumeCase::Bindfs, false, false, false, 0},
                    VolumeCase{"BindfsRemounted", VolumeCase::Bindfs, false, true, false, 0},
                    VolumeCase{"BindfsCopy", VolumeCase::Bindfs, false, false, true, 1},
                    VolumeCase{"BindfsCopyThenRemount", VolumeCase::Bindfs, false, true, true, 1},
                    VolumeCase{"FatRightAfter", VolumeCase::Fat, false, false, false, 0},
                    VolumeCase{"FatRemounted", VolumeCase::Fat, false, true, false, 0},
                    VolumeCase{"FatCopy", VolumeCase::Fat, false, false, true, 1},
                    // FAT keeps no birth time and no change time of its own: once the volume
                    // is mounted anew, a copy of the same size and time cannot be told apart
                    // and goes back (the README says so).
                    VolumeCase{"FatCopyThenRemount", VolumeCase::Fat, false, true, true, 0},
                    // A real share: the tool's own link and unlink give each file another number.
                    VolumeCase{"SshfsRightAfter", VolumeCase::Sshfs, false, false, false, 0},
                    VolumeCase{"SshfsRemounted", VolumeCase::Sshfs, false, true, false, 0},
                    VolumeCase{"SshfsCopy", VolumeCase::Sshfs, false, false, true, 1},
                    VolumeCase{"NewNumbersRightAfter", VolumeCase::Bindfs, true, false, false, 0},
                    VolumeCase{"NewNumbersRemounted", VolumeCase::Bindfs, true, true, false, 0},
                    VolumeCase{"NewNumbersOnExt4", VolumeCase::Ext4, true, false, false, 0},
                    VolumeCase{"NewNumbersCopy", VolumeCase::Ext4, true, false, true, 1}),
    [](const testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

// What a batch's run notes of its renames beside its journal, by volume: nothing where
// the kernel's rename that cannot replace keeps each file (a local folder); where the
// volume refuses that rename, every file of a folder (not only the first, which met the
// refusal) is renamed the other way with what stands under its new name noted: by link
// and unlink where it has hard links (bindfs), into a reserved name where it has none (FAT).
struct NotesCase {
    const char* name;
    enum { Local, Bindfs, Fat } volume;
    bool noted; // each file's rename is noted
};

void PrintTo(const NotesCase& c, std::ostream* out) { *out << c.name; }

class RenameNotes : public testing::TestWithParam<NotesCase> {};

TEST_P(RenameNotes, AreMadeForEveryFileWhereTheVolumeRefusesTheRenameThatCannotReplace)
{
    const NotesCase& c = GetParam();
    const TempFolder place;
    std::optional<FuseVolume> fuse;
    if (c.volume != NotesCase::Local) {
        fuse.emplace(place, c.volume == NotesCase::Fat ? FuseVolume::Kind::Fat : FuseVolume::Kind::Bindfs);
        if (!fuse->problem().empty())
            GTEST_SKIP() << fuse->problem();
    }
    const std::string tex = (fuse ? fuse->path() : place.path()) + "/tex";
    ASSERT_TRUE(fs::create_directory(tex));
    const std::vector<std::string> names = tileNames(12);
    runBatchOf(tex, names);

    const std::vector<history::BatchSummary> listed = *history::Journal().list();
    ASSERT_FALSE(listed.empty());
    const platform::Result<history::RecordedBatch> batch = history::Journal().load(listed.front().id);
    ASSERT_TRUE(batch.ok()) << batch.error().text();
    ASSERT_EQ(batch->entries.size(), names.size());
    for (std::size_t i = 0; i < batch->entries.size(); ++i) {
        const std::string newName(batch->entries[i].newName);
        EXPECT_EQ(readAll(tex + "/" + newName), "tile " + std::string(batch->entries[i].oldName));
        const bool noted = i < batch->renamedAs.size() && batch->renamedAs[i].has_value();
        EXPECT_EQ(noted, c.noted) << newName;
        if (noted) {
            EXPECT_EQ(batch->renamedAs[i]->step, history::RenamedAs::Step::Renamed) << newName;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, RenameNotes,
                         testing::Values(NotesCase{"Local", NotesCase::Local, false}, NotesCase{"Bindfs", NotesCase::Bindfs, true},
                                         NotesCase{"Fat", NotesCase::Fat, true}),
                         [](const testing::TestParamInfo<NotesCase>& info) { return std::string(info.param.name); });

// The platform's rename, ended by a kill (the process exits at once) at the kill-th
// placeholder on a volume without hard links: right after its create (it is left empty),
// or at the rename over it.
batch::RenameFn killedAtPlaceholder(int kill, bool afterCreate)
{
    auto count = std::make_shared<int>(0);
    return [kill, afterCreate, count](int dirFd, const std::string& oldName, const std::string& newName) {
        platform::FileSystemCalls calls = platform::systemCalls();
        if (afterCreate) {
            calls.openat = [kill, count](int folder, const char* name, int flags, mode_t mode, int& fd) {
                const int error = platform::systemCalls().openat(folder, name, flags, mode, fd);
                if ((flags & O_EXCL) != 0 && ++*count == kill)
                    ::_exit(9);
                return error;
            };
        } else {
            calls.renameat = [kill, count](int oldDirFd, const char* from, int newDirFd, const char* to) {
                if (++*count == kill)
                    ::_exit(9);
                return platform::systemCalls().renameat(oldDirFd, from, newDirFd, to);
            };
        }
        return platform::renameNoReplaceUsing(calls, dirFd, oldName, newName);
    };
}

// Runs work in a child process; whether it ended by the kill (exit status 9).
bool killedInChild(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

// Plans and runs the batch of names in folder as the tool does, placeholders left by a
// killed batch freed first.
std::size_t renameAsTheToolDoes(const std::string& folder, const std::vector<std::string>& names, const actions::RunOptions& options)
{
    batch::RenameQueue queue;
    queue.append(queueFolder(folder), platform::NameList(names));
    actions::PlannedBatch planned = actions::planQueue(queue, naming::Conversion{}, {}, history::Journal(), {}, true);
    return actions::runBatch(history::Journal(), "test", queue, planned.plan, std::move(planned.disk), options).result.renamed.size();
}

// What comes after the kill on a FAT volume through FUSE (no RENAME_NOREPLACE, no hard
// links): the batch killed at a rename over its placeholder and then undone, or run again;
// or its undo killed so and undone again.
enum class AfterKill { BatchThenUndo, BatchThenRunAgain, UndoThenUndoAgain };

class KilledOverAPlaceholder : public testing::TestWithParam<std::tuple<AfterKill, bool>> {};

TEST_P(KilledOverAPlaceholder, LeavesNoRunBlockedAtAnyRename)
{
    const TempFolder place;
    FuseVolume fat(place, FuseVolume::Kind::Fat);
    if (!fat.problem().empty())
        GTEST_SKIP() << fat.problem();
    const std::vector<std::string> names = tileNames(4);
    std::set<std::string> oldNames(names.begin(), names.end());
    std::set<std::string> newNames;
    for (const std::string& name : names)
        newNames.insert(name.substr(0, name.find("_u")) + ".100" + name.substr(name.find("_u") + 2, 1) + ".tif");
    std::size_t blocked = 0;
    for (int kill = 1; kill <= static_cast<int>(names.size()); ++kill) {
        SCOPED_TRACE("killed at the rename over placeholder " + std::to_string(kill));
        const std::string tex = fat.path() + "/k" + std::to_string(kill);
        ASSERT_TRUE(fs::create_directory(tex));
        actions::RunOptions killing;
        killing.rename = killedAtPlaceholder(kill, std::get<1>(GetParam()));
        const AfterKill after = std::get<0>(GetParam());
        if (after == AfterKill::UndoThenUndoAgain) {
            runBatchOf(tex, names);
            ASSERT_TRUE(killedInChild([&] {
                const actions::UndoPreparation prepared = actions::prepareUndo(history::Journal());
                actions::runUndo(history::Journal(), prepared, killing);
            }));
        } else {
            for (const std::string& name : names)
                std::ofstream(tex + "/" + name, std::ios::binary) << "tile " << name;
            ASSERT_TRUE(killedInChild([&] { renameAsTheToolDoes(tex, names, killing); }));
        }
        EXPECT_EQ(namesIn(tex).size(), names.size() + 1) << "the kill left a placeholder beside the files";

        std::set<std::string> expected = oldNames;
        if (after == AfterKill::BatchThenRunAgain) {
            EXPECT_EQ(renameAsTheToolDoes(tex, names, {}), names.size() - (kill - 1));
            expected = newNames;
        } else {
            std::size_t back = 0;
            EXPECT_EQ(undoLatest(back), std::multiset<std::string>{});
            EXPECT_EQ(back, after == AfterKill::BatchThenUndo ? std::size_t(kill - 1) : names.size() - (kill - 1));
            EXPECT_TRUE(history::Journal().list()->front().undone) << "the batch is undone whole";
        }
        const std::set<std::string> left = namesIn(tex);
        blocked += left != expected;
        EXPECT_EQ(left, expected);
        for (const std::string& name : names) {
            const std::string now = expected == newNames ? *std::next(newNames.begin(), std::distance(oldNames.begin(), oldNames.find(name))) : name;
            EXPECT_EQ(readAll(tex + "/" + now), "tile " + name) << now;
        }
    }
    EXPECT_EQ(blocked, 0u) << "runs left blocked by a placeholder";
}

INSTANTIATE_TEST_SUITE_P(Fat, KilledOverAPlaceholder,
                         testing::Combine(testing::Values(AfterKill::BatchThenUndo, AfterKill::BatchThenRunAgain,
                                                          AfterKill::UndoThenUndoAgain),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<AfterKill, bool>>& info) {
                             const AfterKill after = std::get<0>(info.param);
                             return std::string(after == AfterKill::BatchThenUndo       ? "BatchThenUndo"
                                                : after == AfterKill::BatchThenRunAgain ? "BatchThenRunAgain"
                                                                                         : "UndoThenUndoAgain") +
                                    (std::get<1>(info.param) ? "KilledAfterTheCreate" : "KilledAtTheRenameOverIt");
                         });

// A batch killed between the link and the unlink of its rename on sshfs, which shows the
// link under a number of its own and every file with one link: the run noted the link
// before making it (and, in the other case, once made), so undo and the next run finish
// it; a copy under the new name that no note names stays, as it cannot be told from a
// file the user saved.
enum class CutShortOnShare { NotedBeforeTheLink, NotedAfterTheLink, CopyNotNoted };

class RenameCutShortOnAShare : public testing::TestWithParam<std::tuple<CutShortOnShare, bool>> {};

TEST_P(RenameCutShortOnAShare, IsFinishedOnlyWhereTheRunNotedItsLink)
{
    const auto [how, undo] = GetParam();
    const TempFolder place;
    SshfsVolume share(place);
    if (!share.problem().empty())
        GTEST_SKIP() << share.problem();
    const std::string tex = share.path() + "/tex";
    ASSERT_TRUE(fs::create_directory(tex));
    std::ofstream(tex + "/wood_u1_v1.tif", std::ios::binary) << "tile wood";
    batch::RenameQueue queue;
    queue.append(queueFolder(tex), {{"wood_u1_v1.tif"}});
    const actions::PlannedBatch planned = actions::planQueue(queue, naming::Conversion{});
    const history::Journal journal;
    const platform::Result<std::string> id = journal.record(queue, planned.plan, planned.disk, "test");
    ASSERT_TRUE(id.ok()) << id.error().text();

    // The kill's leftovers, made by hand: the note, then the link (or a copy).
    const std::string oldPath = tex + "/wood_u1_v1.tif";
    const std::string newPath = tex + "/wood.1001.tif";
    const platform::Result<platform::Folder> folder = platform::Folder::open(tex);
    ASSERT_TRUE(folder.ok());
    const auto note = [&](const std::string& name, history::RenamedAs::Step step) {
        const std::optional<platform::FileIdentity> identity = platform::identityOf(platform::systemCalls(), folder->fd(), name);
        ASSERT_TRUE(identity);
        platform::Result<platform::AppendFile> log = journal.renamedLog(*id);
        ASSERT_TRUE(log.ok());
        ASSERT_EQ(log->append(history::encodeRenamedRecord(
                      0, {identity->inode, {identity->size, identity->modified}, identity->changed, identity->born, step})),
                  0);
    };
    if (how == CutShortOnShare::NotedBeforeTheLink)
        note("wood_u1_v1.tif", history::RenamedAs::Step::Linking);
    if (how == CutShortOnShare::CopyNotNoted) {
        fs::copy_file(oldPath, newPath);
        struct stat old;
        ASSERT_EQ(::stat(oldPath.c_str(), &old), 0);
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, newPath.c_str(), times, 0), 0);
    } else {
        ASSERT_EQ(::link(oldPath.c_str(), newPath.c_str()), 0);
    }
    if (how == CutShortOnShare::NotedAfterTheLink)
        note("wood.1001.tif", history::RenamedAs::Step::Linked);
    struct stat oldStatus, newStatus;
    ASSERT_EQ(::stat(oldPath.c_str(), &oldStatus), 0);
    ASSERT_EQ(::stat(newPath.c_str(), &newStatus), 0);
    ASSERT_NE(oldStatus.st_ino, newStatus.st_ino) << "sshfs shows the link under a number of its own";
    ASSERT_EQ(newStatus.st_nlink, 1u) << "and one link";

    const bool finished = how != CutShortOnShare::CopyNotNoted;
    if (undo) {
        std::size_t back = 0;
        EXPECT_EQ(undoLatest(back), std::multiset<std::string>{});
        EXPECT_EQ(back, finished ? 1u : 0u);
        const std::set<std::string> expected =
            finished ? std::set<std::string>{"wood_u1_v1.tif"} : std::set<std::string>{"wood_u1_v1.tif", "wood.1001.tif"};
        EXPECT_EQ(namesIn(tex), expected);
    } else {
        EXPECT_EQ(renameAsTheToolDoes(tex, {"wood_u1_v1.tif"}, {}), finished ? 1u : 0u);
        const std::set<std::string> expected =
            finished ? std::set<std::string>{"wood.1001.tif"} : std::set<std::string>{"wood_u1_v1.tif", "wood.1001.tif"};
        EXPECT_EQ(namesIn(tex), expected);
    }
    for (const std::string& name : namesIn(tex))
        EXPECT_EQ(readAll(tex + "/" + name), "tile wood");
}

INSTANTIATE_TEST_SUITE_P(Sshfs, RenameCutShortOnAShare,
                         testing::Combine(testing::Values(CutShortOnShare::NotedBeforeTheLink, CutShortOnShare::NotedAfterTheLink,
                                                          CutShortOnShare::CopyNotNoted),
                                          testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<CutShortOnShare, bool>>& info) {
                             const CutShortOnShare how = std::get<0>(info.param);
                             return std::string(how == CutShortOnShare::NotedBeforeTheLink  ? "NotedBeforeTheLink"
                                                : how == CutShortOnShare::NotedAfterTheLink ? "NotedAfterTheLink"
                                                                                             : "CopyNotNoted") +
                                    (std::get<1>(info.param) ? "ThenUndo" : "ThenRunAgain");
                         });

} // namespace
