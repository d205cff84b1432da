#include "batch/BatchRun.h"
#include "batch/FailureReason.h"
#include "batch/Plan.h"
#include "history/Journal.h"
#include "history/Undo.h"
#include "platform/fs/RenameNoReplace.h"
#include "FuseMount.h"
#include "QueueFolder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct stat statusOf(const std::string& path)
{
    struct stat status{};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

history::FileStamp stampOf(const std::string& path)
{
    const struct stat status = statusOf(path);
    return {static_cast<std::uint64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// statx as a volume without birth times answers it (FAT, most FUSE volumes).
int statxWithoutBirth(int dirFd, const char* name, int flags, unsigned mask, struct statx& status)
{
    const int error = platform::systemCalls().statx(dirFd, name, flags, mask, status);
    status.stx_mask &= ~unsigned(STATX_BTIME);
    status.stx_btime = {};
    return error;
}

// The disk as undo sees it on a volume whose listed inodes mean nothing (FAT and exFAT
// through FUSE): every listed name with the inode 2^32 - 1, the volume marked so, and no
// birth times.
history::UndoDisk untrustedListings()
{
    history::UndoDisk disk;
    disk.calls.statx = statxWithoutBirth;
    disk.look = [](const std::vector<batch::QueueFolder>& folders, const std::vector<bool>& used) {
        batch::DiskView view = batch::lookAtFolders(folders, used);
        for (std::size_t folder = 0; folder < folders.size(); ++folder) {
            if (!used[folder])
                continue;
            platform::FolderNames names;
            for (const auto& entry : fs::directory_iterator(folders[folder].path))
                names.add(entry.path().filename().string(), 0xFFFFFFFF);
            view.folders[folder].names = std::move(names);
            view.folders[folder].volume.listedInodesTrusted = false;
        }
        return view;
    };
    return disk;
}

// The same, and fstatat showing name under an inode number of its own, as sshfs and NFS
// through FUSE show the second link of a file.
history::UndoDisk untrustedWithOwnNumber(const std::string& name)
{
    history::UndoDisk disk = untrustedListings();
    disk.calls.fstatat = [name](int dirFd, const char* path, struct stat& status, int flags) {
        const int error = platform::systemCalls().fstatat(dirFd, path, status, flags);
        if (error == 0 && name == path)
            status.st_ino += 1'000'000;
        return error;
    };
    return disk;
}

std::multiset<std::string> reasons(const std::vector<history::UndoProblem>& problems)
{
    std::multiset<std::string> result;
    for (const history::UndoProblem& problem : problems)
        result.insert(problem.reason);
    return result;
}

// A batch of tile files renamed to UDIM names in one real folder, recorded in a journal
// of a fresh state folder, each entry with the stamp of its file as it was planned.
class UndoIdentity : public testing::Test {
protected:
    // Plans the conversion of names, records it, and runs it unless told not to, as a
    // kill before the first rename leaves a batch; the journal as undo reads it back.
    history::RecordedBatch renameAndLoad(const std::vector<std::string>& names, bool run = true)
    {
        return renameAndLoadIn(files.path(), names, run);
    }
    history::RecordedBatch renameAndLoadIn(const std::string& folder, const std::vector<std::string>& names, bool run)
    {
        batch::RenameQueue queue;
        queue.append(queueFolder(folder), platform::NameList(names));
        const batch::DiskView disk = batch::lookAtDisk(queue);
        const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
        const platform::Result<std::string> id = journal.record(queue, plan, disk, "tile2udim-test");
        EXPECT_EQ(id.error().text(), "");
        std::vector<history::FileStamp> stamps;
        for (const std::size_t row : plan.order)
            stamps.push_back(stampOf(folder + "/" + std::string(queue[row].name)));
        if (run) {
            EXPECT_EQ(batch::renameRows(queue, plan, plan.order, platform::renameNoReplace).failures.size(), 0u);
        }
        platform::Result<history::RecordedBatch> recorded = journal.load(*id);
        EXPECT_TRUE(recorded.ok()) << recorded.error().text();
        history::JournalEntries stamped;
        for (std::size_t i = 0; i < recorded->entries.size(); ++i) {
            history::JournalEntry entry = recorded->entries[i];
            if (i < stamps.size())
                entry.stamp = stamps[i];
            stamped.push_back(entry);
        }
        recorded->entries = std::move(stamped);
        return std::move(*recorded);
    }

    // Runs the undo's renames as any batch's run does; how many went back.
    std::size_t runUndo(const history::UndoPlan& plan)
    {
        const batch::BatchResult result = batch::renameRows(plan.queue, plan.plan, plan.plan.order, platform::renameNoReplace);
        EXPECT_EQ(result.failures.size(), 0u);
        return result.renamed.size();
    }

    TempFolder state;
    TempFolder files;
    history::Journal journal{state.file("tile2udim")};
};

// What the user did to the renamed files before undoing, on a volume whose listed
// inodes are trusted or not, and what undo must leave.
struct Change {
    const char* name;
    bool trusted;
    std::function<void(const TempFolder&)> change;
    std::set<std::string> namesAfter;
    std::multiset<std::string> reasons;
    std::string woodAfter; // the content of the wood file, under whichever name it has then
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class UndoAfterChange : public UndoIdentity, public testing::WithParamInterface<Change> {};

const std::string woodChanged = "wood.1001.tif is not the file the batch renamed: it changed since the batch";
const std::string metalChanged = "metal.1001.tif is not the file the batch renamed: it changed since the batch";

// An editor's save: a new file written beside the old one, then renamed over it.
void saveAnew(const TempFolder& folder, const std::string& name, const std::string& content)
{
    folder.write(name + ".saving", content);
    fs::rename(folder.file(name + ".saving"), folder.file(name));
}

void swap(const TempFolder& folder, const std::string& a, const std::string& b)
{
    fs::rename(folder.file(a), folder.file("swapping"));
    fs::rename(folder.file(b), folder.file(a));
    fs::rename(folder.file("swapping"), folder.file(b));
}

TEST_P(UndoAfterChange, RenamesBackOnlyTheFilesTheBatchRenamed)
{
    const Change& change = GetParam();
    files.write("metal_u1_v1.tif", "metal");
    files.write("wood_u1_v1.tif", "wood");
    history::RecordedBatch recorded = renameAndLoad({"metal_u1_v1.tif", "wood_u1_v1.tif"});
    ASSERT_EQ(files.names(), (std::set<std::string>{"metal.1001.tif", "wood.1001.tif"}));
    change.change(files);

    const history::UndoPlan plan =
        history::planUndo(std::move(recorded), change.trusted ? history::UndoDisk{} : untrustedListings());
    EXPECT_EQ(reasons(plan.problems), change.reasons);
    EXPECT_EQ(runUndo(plan), 2 - change.reasons.size());
    EXPECT_EQ(files.names(), change.namesAfter);
    const std::string woodName = files.exists("wood_u1_v1.tif") ? "wood_u1_v1.tif" : "wood.1001.tif";
    EXPECT_EQ(files.read(woodName), change.woodAfter);
}

INSTANTIATE_TEST_SUITE_P(
    UndoIdentity, UndoAfterChange,
    testing::Values(
        Change{"UntouchedTrusted", true, [](const TempFolder&) {}, {"metal_u1_v1.tif", "wood_u1_v1.tif"}, {}, "wood"},
        Change{"UntouchedUntrusted", false, [](const TempFolder&) {}, {"metal_u1_v1.tif", "wood_u1_v1.tif"}, {}, "wood"},
        Change{"NewEmptyFileUnderARenamedNameTrusted", true,
               [](const TempFolder& f) { saveAnew(f, "wood.1001.tif", ""); }, {"metal_u1_v1.tif", "wood.1001.tif"},
               {woodChanged}, ""},
        Change{"NewEmptyFileUnderARenamedNameUntrusted", false,
               [](const TempFolder& f) { saveAnew(f, "wood.1001.tif", ""); }, {"metal_u1_v1.tif", "wood.1001.tif"},
               {woodChanged}, ""},
        Change{"SwappedTrusted", true, [](const TempFolder& f) { swap(f, "metal.1001.tif", "wood.1001.tif"); },
               {"metal.1001.tif", "wood.1001.tif"}, {woodChanged, metalChanged}, "metal"},
        Change{"SwappedUntrusted", false, [](const TempFolder& f) { swap(f, "metal.1001.tif", "wood.1001.tif"); },
               {"metal.1001.tif", "wood.1001.tif"}, {woodChanged, metalChanged}, "metal"},
        // The same file, written over in place: where inodes are trusted it is the batch's
        // file still; elsewhere only its size and modification time can say, and they changed.
        Change{"ContentChangedTrusted", true, [](const TempFolder& f) { f.write("wood.1001.tif", "wood, painted"); },
               {"metal_u1_v1.tif", "wood_u1_v1.tif"}, {}, "wood, painted"},
        Change{"ContentChangedUntrusted", false, [](const TempFolder& f) { f.write("wood.1001.tif", "wood, painted"); },
               {"metal_u1_v1.tif", "wood.1001.tif"}, {woodChanged}, "wood, painted"}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST_F(UndoIdentity, AFileAnotherBatchRenamedIsNotRenamedBack)
{
    // The window's batch planned both files, but another tool's batch on the same folder
    // renamed wood before the window's run came to it.
    files.write("metal_u1_v1.tif", "metal");
    files.write("wood_u1_v1.tif", "wood");
    history::RecordedBatch recorded = renameAndLoad({"metal_u1_v1.tif", "wood_u1_v1.tif"});
    ASSERT_EQ(recorded.entries[1].oldName, "wood_u1_v1.tif");
    recorded.renamedByRun = {true, false};

    const history::UndoPlan plan = history::planUndo(std::move(recorded));
    EXPECT_EQ(reasons(plan.problems), std::multiset<std::string>{});
    EXPECT_EQ(plan.notRenamed, 1u);
    EXPECT_EQ(runUndo(plan), 1u);
    EXPECT_EQ(files.names(), (std::set<std::string>{"metal_u1_v1.tif", "wood.1001.tif"}));
}

TEST_F(UndoIdentity, AHardLinkPairFromBeforeTheBatchKeepsBothNames)
{
    files.write("wood_u1_v1.tif", "wood");
    files.write("metal_u1_v1.tif", "metal");
    // A batch that lists the pair's rename, and was killed before it ran: on disk the
    // same as a rename cut short, but the two names were one file before the batch was
    // recorded, a minute after the link was made.
    history::RecordedBatch recorded = renameAndLoad({"wood_u1_v1.tif", "metal_u1_v1.tif"}, false);
    ASSERT_EQ(::link(files.file("wood_u1_v1.tif").c_str(), files.file("wood.1001.tif").c_str()), 0);
    recorded.summary.time = statusOf(files.file("wood.1001.tif")).st_ctim.tv_sec + 60;

    const history::UndoPlan plan = history::planUndo(std::move(recorded));
    EXPECT_EQ(reasons(plan.problems), std::multiset<std::string>{});
    EXPECT_EQ(plan.notRenamed, 2u);
    EXPECT_EQ(runUndo(plan), 0u);
    EXPECT_EQ(files.names(), (std::set<std::string>{"metal_u1_v1.tif", "wood.1001.tif", "wood_u1_v1.tif"}));
    EXPECT_EQ(statusOf(files.file("wood.1001.tif")).st_ino, statusOf(files.file("wood_u1_v1.tif")).st_ino);
}

TEST_F(UndoIdentity, ALinkMadeJustBeforeTheRecordOnAClockBehindIsARenameCutShort)
{
    // The file's change time comes from the volume's clock, the record's time from this
    // machine's: a share's clock a second behind still shows the link made after the record.
    files.write("wood_u1_v1.tif", "wood");
    history::RecordedBatch recorded = renameAndLoad({"wood_u1_v1.tif"}, false);
    ASSERT_EQ(::link(files.file("wood_u1_v1.tif").c_str(), files.file("wood.1001.tif").c_str()), 0);
    recorded.summary.time = statusOf(files.file("wood.1001.tif")).st_ctim.tv_sec + 1;

    const history::UndoPlan plan = history::planUndo(std::move(recorded));
    ASSERT_EQ(plan.queue.size(), 1u) << "a rename to finish";
    EXPECT_TRUE(plan.plan.entries[0].finish);
    EXPECT_EQ(runUndo(plan), 1u);
    EXPECT_EQ(files.names(), std::set<std::string>{"wood_u1_v1.tif"});
}

// Files the listing shows that are gone by the time undo looks at them by their names,
// one removed, one renamed away: the look by name says what is there, and neither is
// taken for there.
TEST_F(UndoIdentity, WhatIsThereIsWhatTheLookByNameFindsNotWhatTheListingShowed)
{
    files.write("wood_u1_v1.tif", "wood");
    files.write("metal_u1_v1.tif", "metal");
    history::RecordedBatch recorded = renameAndLoad({"wood_u1_v1.tif", "metal_u1_v1.tif"});
    history::UndoDisk disk;
    disk.look = [&](const std::vector<batch::QueueFolder>& folders, const std::vector<bool>& used) {
        batch::DiskView view = batch::lookAtFolders(folders, used);
        fs::remove(files.file("wood.1001.tif")); // gone after the listing
        fs::rename(files.file("metal.1001.tif"), files.file("elsewhere"));
        return view;
    };
    const history::UndoPlan plan = history::planUndo(std::move(recorded), disk);
    EXPECT_EQ(reasons(plan.problems), (std::multiset<std::string>{"metal.1001.tif is no longer there", "wood.1001.tif is no longer there"}));
    EXPECT_TRUE(plan.plan.order.empty());
    EXPECT_EQ(files.names(), (std::set<std::string>{"elsewhere"}));
}

TEST_F(UndoIdentity, AJournalWithoutIdentitiesIsUndoneByNames)
{
    // Journals of old versions: no inode, no stamp. A file under a renamed name goes back,
    // whatever file it is, so that such a batch can still be undone.
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "untrusted");
        const TempFolder folder;
        folder.write("wood_u1_v1.tif", "wood");
        history::RecordedBatch recorded = renameAndLoadIn(folder.path(), {"wood_u1_v1.tif"}, true);
        history::JournalEntry entry = recorded.entries[0];
        entry.inode = 0;
        entry.stamp.reset();
        entry.born.reset();
        history::JournalEntries entries;
        entries.push_back(entry);
        recorded.entries = std::move(entries);
        saveAnew(folder, "wood.1001.tif", "saved anew");

        const history::UndoPlan plan = history::planUndo(std::move(recorded), trusted ? history::UndoDisk{} : untrustedListings());
        EXPECT_EQ(reasons(plan.problems), std::multiset<std::string>{});
        EXPECT_EQ(runUndo(plan), 1u);
        EXPECT_EQ(folder.read("wood_u1_v1.tif"), "saved anew");
    }
}

// A rename killed between its link and its unlink, on a volume whose inodes are trusted,
// on one whose listings mean nothing, and on one that shows the second link under a
// number of its own.
struct CutShort {
    const char* name;
    std::function<history::UndoDisk()> disk;
};

void PrintTo(const CutShort& cutShort, std::ostream* out) { *out << cutShort.name; }

class UndoOfCutShort : public UndoIdentity, public testing::WithParamInterface<CutShort> {};

TEST_P(UndoOfCutShort, KeepsTheFileUnderItsOldNameAlone)
{
    files.write("wood_u1_v1.tif", "wood");
    history::RecordedBatch recorded = renameAndLoad({"wood_u1_v1.tif"}, false);
    ASSERT_EQ(::link(files.file("wood_u1_v1.tif").c_str(), files.file("wood.1001.tif").c_str()), 0);

    const history::UndoPlan plan = history::planUndo(std::move(recorded), GetParam().disk());
    EXPECT_EQ(reasons(plan.problems), std::multiset<std::string>{});
    ASSERT_EQ(plan.queue.size(), 1u);
    EXPECT_EQ(plan.queue[0].name, "wood.1001.tif");
    EXPECT_EQ(runUndo(plan), 1u);
    EXPECT_EQ(files.names(), std::set<std::string>{"wood_u1_v1.tif"});
    EXPECT_EQ(files.read("wood_u1_v1.tif"), "wood");
}

// The undo's row is one to finish (drop the batch's new name while both are one file),
// not a rename onto a taken name: the plan is told so for that row alone. This holds
// once the planner takes the identity it is given.
TEST_P(UndoOfCutShort, PlansItsRowAsARenameToFinish)
{
    files.write("wood_u1_v1.tif", "wood");
    files.write("metal_u1_v1.tif", "metal");
    history::RecordedBatch recorded = renameAndLoad({"wood_u1_v1.tif", "metal_u1_v1.tif"}, false);
    ASSERT_EQ(::rename(files.file("metal_u1_v1.tif").c_str(), files.file("metal.1001.tif").c_str()), 0);
    ASSERT_EQ(::link(files.file("wood_u1_v1.tif").c_str(), files.file("wood.1001.tif").c_str()), 0);

    const history::UndoPlan plan = history::planUndo(std::move(recorded), GetParam().disk());
    ASSERT_EQ(plan.queue.size(), 2u);
    EXPECT_EQ(plan.queue[0].name, "metal.1001.tif");
    EXPECT_EQ(plan.queue[1].name, "wood.1001.tif");
    EXPECT_EQ(plan.plan.entries[0].status, batch::Status::Rename);
    EXPECT_FALSE(plan.plan.entries[0].finish);
    EXPECT_EQ(plan.plan.entries[1].status, batch::Status::Rename);
    EXPECT_TRUE(plan.plan.entries[1].finish);
}

// Two different files that look alike, each with a second link elsewhere: on a volume
// whose numbers cannot be trusted only their bytes tell them apart, and both names stay.
TEST_P(UndoOfCutShort, NeverTakesTwoFilesThatLookAlikeForOne)
{
    files.write("wood_u1_v1.tif", "wood");
    history::RecordedBatch recorded = renameAndLoad({"wood_u1_v1.tif"}, false);
    files.write("wood.1001.tif", "WOOD");
    const struct stat old = statusOf(files.file("wood_u1_v1.tif"));
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, files.file("wood.1001.tif").c_str(), times, 0), 0);
    files.makeFolder("elsewhere");
    ASSERT_EQ(::link(files.file("wood_u1_v1.tif").c_str(), files.file("elsewhere/a").c_str()), 0);
    ASSERT_EQ(::link(files.file("wood.1001.tif").c_str(), files.file("elsewhere/b").c_str()), 0);

    const history::UndoPlan plan = history::planUndo(std::move(recorded), GetParam().disk());
    EXPECT_EQ(plan.queue.size(), 0u);
    EXPECT_EQ(plan.notRenamed, 1u) << "the batch's file is under its old name still";
    EXPECT_EQ(runUndo(plan), 0u);
    EXPECT_EQ(files.read("wood_u1_v1.tif"), "wood");
    EXPECT_EQ(files.read("wood.1001.tif"), "WOOD");
}

// A share whose listing is taken for the files' own numbers, but that lists and shows a
// file's second link, name, under a number of its own (sshfs, NFS through FUSE).
history::UndoDisk shareWithOwnNumber(const std::string& name)
{
    history::UndoDisk disk;
    disk.look = [name](const std::vector<batch::QueueFolder>& folders, const std::vector<bool>& used) {
        batch::DiskView view = batch::lookAtFolders(folders, used);
        for (std::size_t folder = 0; folder < folders.size(); ++folder) {
            if (!used[folder])
                continue;
            const platform::FolderNames& listed = view.folders[folder].names;
            platform::FolderNames names;
            for (std::uint32_t index = 0; index < listed.size(); ++index)
                names.add(listed.nameAt(index), listed.inodeAt(index) + (listed.nameAt(index) == name ? 1'000'000 : 0));
            view.folders[folder].names = std::move(names);
        }
        return view;
    };
    disk.calls.fstatat = [name](int dirFd, const char* path, struct stat& status, int flags) {
        const int error = platform::systemCalls().fstatat(dirFd, path, status, flags);
        if (error == 0 && name == path)
            status.st_ino += 1'000'000;
        return error;
    };
    disk.calls.statx = [name](int dirFd, const char* path, int flags, unsigned mask, struct statx& status) {
        const int error = platform::systemCalls().statx(dirFd, path, flags, mask, status);
        if (error == 0 && name == path)
            status.stx_ino += 1'000'000;
        return error;
    };
    return disk;
}

INSTANTIATE_TEST_SUITE_P(UndoIdentity, UndoOfCutShort,
                         testing::Values(CutShort{"Trusted", [] { return history::UndoDisk{}; }},
                                         CutShort{"UntrustedListing", untrustedListings},
                                         CutShort{"SecondLinkNumberedApart",
                                                  [] { return untrustedWithOwnNumber("wood.1001.tif"); }},
                                         CutShort{"ShareListingTheSecondLinkApart",
                                                  [] { return shareWithOwnNumber("wood.1001.tif"); }}),
                         [](const testing::TestParamInfo<CutShort>& info) { return std::string(info.param.name); });

TEST_F(UndoIdentity, OnAFatVolumeOnlyUnchangedFilesGoBack)
{
    const TempFolder place;
    const FatVolume fat(place);
    if (!fat.problem().empty())
        GTEST_SKIP() << fat.problem();
    const auto file = [&](const std::string& name) { return fat.path() + "/" + name; };
    std::ofstream(file("metal_u1_v1.tif")) << "metal";
    std::ofstream(file("stone_u1_v1.tif")) << "stone";
    std::ofstream(file("wood_u1_v1.tif")) << "wood";
    history::RecordedBatch recorded = renameAndLoadIn(fat.path(), {"metal_u1_v1.tif", "stone_u1_v1.tif", "wood_u1_v1.tif"}, true);
    // stone saved anew under its new name, wood written over in place.
    std::ofstream(file("stone.saving")) << "";
    fs::rename(file("stone.saving"), file("stone.1001.tif"));
    std::ofstream(file("wood.1001.tif")) << "wood, painted";

    // The listing shows every inode as 2^32 - 1: the look at the volume tells it apart as
    // one whose listed inodes cannot be trusted.
    const history::UndoPlan plan = history::planUndo(std::move(recorded));
    EXPECT_EQ(reasons(plan.problems),
              (std::multiset<std::string>{woodChanged,
                                          "stone.1001.tif is not the file the batch renamed: it changed since the batch"}));
    EXPECT_EQ(runUndo(plan), 1u);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fat.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"metal_u1_v1.tif", "stone.1001.tif", "wood.1001.tif"}));
}

// The undo looks up with statx only the names its listing of the folder shows: a
// batch's old names are mostly gone, and each lookup of a missing name in a large folder
// is a search of it. A name taken since the batch is listed, looked up and left alone.
struct Looked {
    const char* name;
    std::function<void(const TempFolder&)> change;
    std::set<std::string> lookedUp;
    std::multiset<std::string> reasons;
};

void PrintTo(const Looked& looked, std::ostream* out) { *out << looked.name; }

class UndoLookups : public UndoIdentity, public testing::WithParamInterface<Looked> {};

TEST_P(UndoLookups, AreOfTheListedNamesOnly)
{
    files.write("metal_u1_v1.tif", "metal");
    files.write("wood_u1_v1.tif", "wood");
    history::RecordedBatch recorded = renameAndLoad({"metal_u1_v1.tif", "wood_u1_v1.tif"});
    GetParam().change(files);
    std::set<std::string> lookedUp;
    history::UndoDisk disk;
    disk.calls.statx = [&lookedUp](int dirFd, const char* name, int flags, unsigned mask, struct statx& status) {
        lookedUp.insert(name);
        return platform::systemCalls().statx(dirFd, name, flags, mask, status);
    };
    const history::UndoPlan plan = history::planUndo(std::move(recorded), disk);
    EXPECT_EQ(lookedUp, GetParam().lookedUp);
    EXPECT_EQ(reasons(plan.problems), GetParam().reasons);
}

INSTANTIATE_TEST_SUITE_P(
    UndoIdentity, UndoLookups,
    testing::Values(Looked{"Untouched", [](const TempFolder&) {}, {"metal.1001.tif", "wood.1001.tif"}, {}},
                    Looked{"AnOldNameTakenSince", [](const TempFolder& f) { f.write("metal_u1_v1.tif", "another metal"); },
                           {"metal.1001.tif", "metal_u1_v1.tif", "wood.1001.tif"},
                           {"the name metal_u1_v1.tif is taken"}}),
    [](const testing::TestParamInfo<Looked>& info) { return std::string(info.param.name); });

// An old name taken after the undo listed the folder is not looked up, and the rename
// back, which never replaces, finds it taken: both files stay, each under its name.
TEST_F(UndoIdentity, AnOldNameTakenAfterTheListingIsNeverWrittenOver)
{
    files.write("wood_u1_v1.tif", "wood");
    history::RecordedBatch recorded = renameAndLoad({"wood_u1_v1.tif"});
    history::UndoDisk disk;
    disk.look = [this](const std::vector<batch::QueueFolder>& folders, const std::vector<bool>& used) {
        batch::DiskView view = batch::lookAtFolders(folders, used);
        files.write("wood_u1_v1.tif", "another wood");
        return view;
    };
    const history::UndoPlan plan = history::planUndo(std::move(recorded), disk);
    const batch::BatchResult result = batch::renameRows(plan.queue, plan.plan, plan.plan.order, platform::renameNoReplace);
    EXPECT_EQ(result.renamed.size(), 0u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].code, batch::renameFailureCode(EEXIST));
    EXPECT_EQ(files.names(), (std::set<std::string>{"wood.1001.tif", "wood_u1_v1.tif"}));
    EXPECT_EQ(files.read("wood.1001.tif"), "wood");
    EXPECT_EQ(files.read("wood_u1_v1.tif"), "another wood");
}

} // namespace
