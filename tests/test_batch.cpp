/*
 * Tests that drive tile renaming from queue to disk: names are queued by folder, a look at the
 * disk and the queue give a plan, and the plan's order is run through a rename function. Most work
 * on real files in a temporary folder and compare names and contents afterwards; failures and
 * cancelling come from fake rename functions and callbacks. Plans, results and the finished rows
 * refer to entries by row number, so a queue has to keep its rows from planning until the run's
 * result has been read. The last test covers syncing volumes after renames.
 */
#include "RunWords.h"
#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "naming/ModoToMariName.h"
#include "platform/fs/RenameNoReplace.h"
#include "QueueFolder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>

#include <tuple>
#include <unistd.h>

namespace {

using batch::Status;

// Takes an open folder's descriptor and two names within that folder, not full paths. Tests that
// need a refusal pass a function of the same shape and hand on to this one for the files they let
// through.
const batch::RenameFn realRename = platform::renameNoReplace;


// Copies the names into strings of their own, so a list taken before a removal still holds
// afterwards.
std::vector<std::string> queuedNames(const batch::RenameQueue& queue)
{
    std::vector<std::string> names;
    for (const batch::QueueEntry entry : queue)
        names.emplace_back(entry.name);
    return names;
}

// Looks at the disk anew at each call, so the plan shows the folders as they are now, not as they
// were when queued. A folder queued by a relative path is looked up from the working directory of
// this moment.
batch::Plan planFor(const batch::RenameQueue& queue)
{
    return batch::planBatch(queue, naming::Conversion{}, batch::lookAtDisk(queue));
}

// One status per queue row, in queue order. The order in which renames run is a separate matter,
// held in plan.order.
std::vector<Status> statuses(const batch::Plan& plan)
{
    std::vector<Status> result;
    for (const batch::PlannedEntry& entry : plan.entries)
        result.push_back(entry.status);
    return result;
}

// Plans and runs the queue, and takes the finished rows off it, as the window does.
batch::BatchResult planAndRun(batch::RenameQueue& queue, const batch::RenameFn& rename = realRename,
                              const batch::RunCallbacks& callbacks = {})
{
    // The plan has to come from this queue as it stands: its order holds row numbers, which mean
    // nothing once rows have been removed.
    const batch::Plan plan = planFor(queue);
    batch::BatchResult result = batch::renameRows(queue, plan, plan.order, rename, callbacks);
    // Has to follow the run, since removal shifts the rows that the plan and the result refer to.
    // Rows that needed no rename can leave as well, as notes.txt does in a later test; refused and
    // untried ones stay.
    queue.removeRows(batch::finishedRows(plan, result));
    return result;
}

TEST(RenameQueue, KeepsOrderAndRepeatsAndRemovesAnySetOfRowsInOnePass)
{
    TempFolder root;
    batch::RenameQueue queue;
    queue.append(queueFolder(root.path()), {{"a", "b", "c", "d", "e", "f", "a"}});
    EXPECT_EQ(queuedNames(queue), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "a"}));

    // The numbers mean rows as they were before the call. Taking out 1, 2, 4 and 6 drops b, c, e
    // and the second a. Were the rows renumbered after each removal, 2 would hit d instead of c.
    queue.removeRows({1, 2, 4, 6});
    EXPECT_EQ(queuedNames(queue), (std::vector<std::string>{"a", "d", "f"}));
    queue.removeRows({});
    EXPECT_EQ(queue.size(), 3u);
    queue.clear();
    EXPECT_TRUE(queue.empty());
}

// Folders are told apart by what they are on disk, not by spelling: a plain name, a dot path, a
// trailing slash and a symbolic link all end at one folder. Only then can the same file name,
// queued through each of them, be seen as a repeat.
TEST(RenameQueue, OneFolderWrittenFourWaysIsOneFolder)
{
    TempFolder root;
    const std::string tex = root.makeFolder("tex");
    std::filesystem::create_directory_symlink("tex", root.file("alias"));
    // The working directory belongs to the whole process. It is set to the root only while
    // relative paths must resolve, and put back to / straight after.
    ASSERT_EQ(::chdir(root.path().c_str()), 0);
    batch::RenameQueue queue;
    for (const char* path : {"tex", "./tex", "tex/", "alias"})
        queue.append(queueFolder(path), {{"wood_u1_v1.tif"}});
    ASSERT_EQ(::chdir("/"), 0);

    ASSERT_EQ(queue.folders().size(), 1u);
    EXPECT_EQ(queue.folders()[0].path, "tex") << "the first way it was written";
    root.write("tex/wood_u1_v1.tif");
    // The queue kept the path "tex" as written, so looking at the disk finds the folder only from
    // the directory it was queued from.
    ASSERT_EQ(::chdir(root.path().c_str()), 0);
    const batch::Plan plan = planFor(queue);
    ASSERT_EQ(::chdir("/"), 0);
    // The four rows are one file: the first is renamed to its tile name and the other three are
    // repeats of it.
    EXPECT_EQ(statuses(plan), (std::vector<Status>{Status::Rename, Status::Repeat, Status::Repeat, Status::Repeat}));
}

// One queue against one folder: the files on disk, the names queued, what the plan says.
struct PlanCase {
    const char* what;
    std::vector<std::string> onDisk;
    std::vector<std::string> queued;
    // Compared as a whole list, so it needs exactly one status for each queued name.
    std::vector<Status> expected;
    // May be shorter than the queue: only the rows given here are checked, and an empty list skips
    // the check.
    std::vector<std::string> reasons; // full words per row, empty for a rename
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlanCase. It makes a failing case print its description in place of the raw bytes of the struct.
void PrintTo(const PlanCase& row, std::ostream* out)
{
    *out << row.what;
}

class PlanTable : public testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, GivesEachEntryItsStatusAndReason)
{
    const PlanCase& row = GetParam();
    TempFolder folder;
    for (const std::string& name : row.onDisk)
        folder.write(name);
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), row.queued);

    const batch::Plan plan = planFor(queue);
    EXPECT_EQ(statuses(plan), row.expected);
    for (std::size_t i = 0; i < row.reasons.size(); ++i)
        EXPECT_EQ(batch::reasonText(queue, plan, i), row.reasons[i]) << "row " << i;
    // Goes through a set because a name listed twice is still one file on disk.
    EXPECT_EQ(folder.names().size(), std::set<std::string>(row.onDisk.begin(), row.onDisk.end()).size())
        << "planning changes nothing on disk";
}

// In a tile number u counts ones and v counts tens from 1001, so u1_v1 gives 1001, u2_v1 gives
// 1002 and u1_v2 gives 1011. That is why brick_u01_v1 and brick_u1_v1 collide: both read as u 1, v
// 1. Neither wins, and each reason names the other file. The last case shows precedence: its
// second row is a repeat even though the first was refused. Test names may hold only letters,
// digits and underscores, so cases are named by index and the description is left to PrintTo.
INSTANTIATE_TEST_SUITE_P(
    Batch, PlanTable,
    testing::Values(
        PlanCase{"tiles are renamed",
                 {"wood_u1_v1.tif", "wood_u2_v1.tif"},
                 {"wood_u1_v1.tif", "wood_u2_v1.tif"},
                 {Status::Rename, Status::Rename},
                 {"", ""}},
        PlanCase{"names that are not tiles, and repeats, are left alone",
                 {"notes.txt", "wood_u1_v1.tif", "wood-u1-v1.tif", "woodu1v1.tif"},
                 {"notes.txt", "wood_u1_v1.tif", "wood_u1_v1.tif", "wood-u1-v1.tif", "woodu1v1.tif"},
                 {Status::NotTile, Status::Rename, Status::Repeat, Status::NotTile, Status::NotTile},
                 {"not a tile name", "", "a repeat of an earlier entry", "not a tile name", "not a tile name"}},
        PlanCase{"two files that map to one name are both left alone",
                 {"brick_u01_v1.tif", "brick_u1_v1.tif", "brick_u2_v1.tif"},
                 {"brick_u01_v1.tif", "brick_u1_v1.tif", "brick_u2_v1.tif"},
                 {Status::SharedName, Status::SharedName, Status::Rename},
                 {"brick_u1_v1.tif would also be named brick.1001.tif",
                  "brick_u01_v1.tif would also be named brick.1001.tif", ""}},
        PlanCase{"a new name taken on disk, by a file or a folder's name",
                 {"wood_u1_v1.tif", "wood.1001.tif", "wood_u2_v1.tif", ".wood.hidden"},
                 {"wood_u1_v1.tif", "wood_u2_v1.tif"},
                 {Status::Taken, Status::Rename},
                 {"a file named wood.1001.tif already exists", ""}},
        PlanCase{"a file gone since it was queued",
                 {},
                 {"wood_u1_v1.tif"},
                 {Status::Missing},
                 {"the file is no longer there"}},
        PlanCase{"a repeat of a conflict is a repeat",
                 {"a_u1_v1.tif", "a.1001.tif"},
                 {"a_u1_v1.tif", "a_u1_v1.tif"},
                 {Status::Taken, Status::Repeat},
                 {}}),
    [](const testing::TestParamInfo<PlanCase>& info) { return "Case" + std::to_string(info.index); });

// The listing used for the check has to include subfolders, since a file cannot take a name that a
// folder already holds.
TEST(Plan, TakenNameOfAFolderOnDiskIsAConflict)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif");
    folder.makeFolder("wood.1001.tif");
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{"wood_u1_v1.tif"}});
    EXPECT_EQ(statuses(planFor(queue)), std::vector<Status>{Status::Taken});
}

// Repeats and shared new names are judged within one folder. The two files carry different
// contents, so a rename that landed in the wrong folder would show.
TEST(Plan, SameNameInTwoFoldersIsRenamedInBoth)
{
    TempFolder root;
    const std::string first = root.makeFolder("first");
    const std::string second = root.makeFolder("second");
    root.write("first/wood_u1_v1.tif", "first");
    root.write("second/wood_u1_v1.tif", "second");
    batch::RenameQueue queue;
    queue.append(queueFolder(first), {{"wood_u1_v1.tif"}});
    queue.append(queueFolder(second), {{"wood_u1_v1.tif"}});

    const batch::BatchResult result = planAndRun(queue);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(root.read("first/wood.1001.tif"), "first");
    EXPECT_EQ(root.read("second/wood.1001.tif"), "second");
    EXPECT_TRUE(queue.empty());
}

// Wanted here: b to a, a to z, c to d and d to c. The first two form a chain that has an order,
// the last two a ring that has none, because each would need the other to move first.
TEST(Plan, FileWaitingForAnotherToMoveAwayRunsAfterIt)
{
    // b's new name is a's present name: a must move first; c and d wait on each other.
    TempFolder folder;
    for (const char* name : {"a", "b", "c", "d"})
        folder.write(name, name);
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{"b", "a", "c", "d"}});
    // planRenames takes the new names directly, one per queue row, so the test can ask for names
    // that no tile conversion would give.
    const batch::Plan plan = batch::planRenames(queue, {{"a", "z", "d", "c"}}, batch::lookAtDisk(queue));

    EXPECT_EQ(statuses(plan), (std::vector<Status>{Status::Rename, Status::Rename, Status::Taken, Status::Taken}));
    // Row 1 is a and row 0 is b. In queue order, b would be renamed while a still held the name.
    EXPECT_EQ(plan.order, (std::vector<std::size_t>{1, 0})) << "a to z first, then b to a";
    const batch::BatchResult result = batch::renameRows(queue, plan, plan.order, realRename);
    EXPECT_TRUE(result.failures.empty());
    // Each file was written with its own first name as contents, so reading a name tells which
    // file ended up there.
    EXPECT_EQ(folder.read("z"), "a");
    EXPECT_EQ(folder.read("a"), "b");
    EXPECT_EQ(folder.read("c"), "c");
    EXPECT_EQ(folder.read("d"), "d");
}

// A refusal travels back along the chain. x is on disk and not queued, so a stays; because a
// stays, its name is not freed and b is refused too. Treating a's name as free merely because a is
// queued would give a plan that fails halfway.
TEST(Plan, WaitForAFileThatStaysLeavesTheNameTaken)
{
    TempFolder folder;
    folder.write("a");
    folder.write("b");
    folder.write("x");
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{"b", "a"}});
    // a would move to x, which is taken, so b cannot have a's name either.
    const batch::Plan plan = batch::planRenames(queue, {{"a", "x"}}, batch::lookAtDisk(queue));
    EXPECT_EQ(statuses(plan), (std::vector<Status>{Status::Taken, Status::Taken}));
    EXPECT_TRUE(plan.order.empty());
}

TEST(Plan, NewNameThatIsAnotherNameOfTheFileIsLeftAloneUnlessABatchLeftItSo)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif", "tile");
    // A hard link gives one file two names. The wanted name wood.1001.tif exists, yet it is not
    // another file in the way, unlike stone.1001.tif, which is a separate file with its own
    // contents.
    ASSERT_EQ(::link(folder.file("wood_u1_v1.tif").c_str(), folder.file("wood.1001.tif").c_str()), 0);
    folder.write("stone_u1_v1.tif", "stone");
    folder.write("stone.1001.tif", "another file");
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{"wood_u1_v1.tif", "stone_u1_v1.tif"}});
    const batch::DiskView disk = batch::lookAtDisk(queue);
    // Built from the same look at the disk as both plans below, so the only difference between
    // those plans is the answer of the journal function.
    batch::PlanIdentity identity = batch::identityOnDisk(queue.folders(), disk);

    const batch::Plan linked = batch::planBatch(queue, naming::Conversion{}, disk, identity);
    EXPECT_EQ(statuses(linked), (std::vector<Status>{Status::AnotherName, Status::Taken}));
    EXPECT_EQ(batch::reasonText(queue, linked, 0), "wood.1001.tif is another name of this same file");
    EXPECT_EQ(batch::english(batch::shortReasonWords(queue, linked, 0)), "another name of this file");

    // A batch's journal names the pair: the rename was cut short between link and unlink.
    identity.journalled = [](std::uint32_t, std::string_view oldName, std::string_view newName) {
        // Answers for this one pair only. The stone row therefore has to stay Taken in the second
        // plan: a journal entry for one file must not free a name for another.
        return oldName == "wood_u1_v1.tif" && newName == "wood.1001.tif";
    };
    const batch::Plan cutShort = batch::planBatch(queue, naming::Conversion{}, disk, identity);
    EXPECT_EQ(statuses(cutShort), (std::vector<Status>{Status::Rename, Status::Taken}));
    // The new name already exists as a link to the file, so this row has a rename to complete
    // rather than one to begin, and finish tells the two apart.
    EXPECT_TRUE(cutShort.entries[0].finish);
    EXPECT_FALSE(cutShort.entries[0].finishByContent);
    EXPECT_FALSE(cutShort.entries[1].finish);
}

// The queue remembers which folder was listed, not just its path. After the swap the path leads to
// a folder that holds a file of the very same name, so a check by path and name alone would rename
// a file the user never queued.
TEST(Plan, FolderReplacedSinceItWasQueuedIsLeftAlone)
{
    TempFolder root;
    const std::string tex = root.makeFolder("tex");
    root.makeFolder("outside");
    root.write("tex/wood_u1_v1.tif");
    root.write("outside/wood_u1_v1.tif", "outside");
    batch::RenameQueue queue;
    queue.append(queueFolder(tex), {{"wood_u1_v1.tif"}});
    // Moving a folder keeps its identity, so the listed one now lives at "moved". The link's
    // relative target is resolved from the folder the link sits in, which is the root.
    std::filesystem::rename(tex, root.file("moved"));
    std::filesystem::create_directory_symlink("outside", tex);

    const batch::Plan plan = planFor(queue);
    EXPECT_EQ(statuses(plan), std::vector<Status>{Status::BadFolder});
    EXPECT_EQ(batch::reasonText(queue, plan, 0), "the folder was replaced since it was listed");
    EXPECT_TRUE(plan.order.empty());
}

// What happens to a queued folder between two looks at the disk, and whether the second
// look must give another fingerprint (so that the plan is made again).
struct DiskChange {
    const char* what;
    // Runs between the two looks and may alter files and folders below the root; the queue itself
    // stays the same.
    std::function<void(const TempFolder& root)> change;
    bool differs;
};

void PrintTo(const DiskChange& change, std::ostream* out) { *out << change.what; }

class DiskFingerprint : public testing::TestWithParam<DiskChange> {};

// Both fingerprints come from the same queue, so a difference can only stem from the disk. Files
// that are not queued count too: notes.txt is on no row, yet removing or renaming it must change
// the result, because an unqueued file can take or free a name.
TEST_P(DiskFingerprint, ChangesWithWhatTheFoldersShow)
{
    TempFolder root;
    root.makeFolder("tex");
    root.makeFolder("other");
    for (const char* name : {"tex/a_u1_v1.tif", "tex/b_u1_v1.tif", "tex/notes.txt", "other/c_u1_v1.tif"})
        root.write(name);
    batch::RenameQueue queue;
    queue.append(queueFolder(root.file("tex")), {{"a_u1_v1.tif", "b_u1_v1.tif"}});
    queue.append(queueFolder(root.file("other")), {{"c_u1_v1.tif"}});
    const std::uint64_t before = batch::lookAtDisk(queue).fingerprint();
    GetParam().change(root);
    EXPECT_EQ(batch::lookAtDisk(queue).fingerprint() != before, GetParam().differs) << GetParam().what;
}

// Contents do not count, as no status depends on them here, while names and the identity of files
// and folders do. The replacement cases leave the same names behind, so a fingerprint made of
// names alone would miss them.
const DiskChange diskChanges[] = {
    {"nothing", [](const TempFolder&) {}, false},
    {"a file's contents", [](const TempFolder& root) { root.write("tex/notes.txt", "longer contents"); }, false},
    {"a file added", [](const TempFolder& root) { root.write("tex/a.1001.tif"); }, true},
    {"a file added in the second folder", [](const TempFolder& root) { root.write("other/d_u1_v1.tif"); }, true},
    {"a hidden file added", [](const TempFolder& root) { root.write("tex/.a.1001.tif"); }, true},
    {"a file removed", [](const TempFolder& root) { std::filesystem::remove(root.file("tex/notes.txt")); }, true},
    {"a file renamed", [](const TempFolder& root) {
         std::filesystem::rename(root.file("tex/notes.txt"), root.file("tex/notes2.txt"));
     }, true},
    {"a file replaced by another under its name", [](const TempFolder& root) {
         // new.txt is made while notes.txt still exists, so the two must have different inode
         // numbers. Deleting first could let the file system hand the old number out again, and
         // the change might not show.
         root.write("tex/new.txt", "new");
         std::filesystem::rename(root.file("tex/new.txt"), root.file("tex/notes.txt"));
     }, true},
    {"a folder replaced by another under its path", [](const TempFolder& root) {
         // Moved away rather than deleted, for the same reason: the old folder keeps its inode
         // number, and the new one at this path has to get another.
         std::filesystem::rename(root.file("other"), root.file("moved"));
         root.makeFolder("other");
         root.write("other/c_u1_v1.tif");
     }, true},
    {"a folder gone", [](const TempFolder& root) { std::filesystem::remove_all(root.file("other")); }, true},
};

INSTANTIATE_TEST_SUITE_P(Table, DiskFingerprint, testing::ValuesIn(diskChanges),
                         [](const testing::TestParamInfo<DiskChange>& info) { return "Case" + std::to_string(info.index); });

TEST(Plan, ALongQueueHasEachEntryPlannedAsAShortOneWould)
{
    // Enough groups of entries that the plan's lookups fill their tables many times over. Each
    // group: a tile to rename, a tile whose new name another file has, a tile gone, a
    // name that is no tile. Behind the groups, entries that share a new name with an
    // early group's tile or repeat it, so that the first and last parts meet.
    constexpr std::size_t groups = 20000;
    std::vector<std::string> queued;
    // The view of the disk is filled in by hand, with no files created, which keeps 20000 groups
    // cheap. Its entry 0 stands for the queue's only folder.
    batch::DiskView disk;
    disk.folders.resize(1);
    platform::FolderNames& listed = disk.folders[0].names;
    disk.folders[0].looked = true;
    std::uint64_t inode = 100;
    // Every listed name gets an inode number of its own, so no name counts as a second name of
    // another file.
    const auto list = [&](const std::string& name) { listed.add(name, inode++); };
    std::vector<Status> expected;
    for (std::size_t group = 0; group < groups; ++group) {
        const std::string stem = std::string("t").append(std::to_string(group));
        // What is listed decides the statuses below: the name with 1002 blocks the u2 tile, and
        // the u3 tile, queued but not listed here, is the one that is gone.
        for (const std::string& name : {stem + "_u1_v1.tif", stem + "_u2_v1.tif", stem + ".1002.tif", stem + ".txt"})
            list(name);
        for (const std::string& name : {stem + "_u1_v1.tif", stem + "_u2_v1.tif", stem + "_u3_v1.tif", stem + ".txt"})
            queued.push_back(name);
        // True for groups 0, 1000, 2000 and so on, 20 in all. Their first tile gets a rival at the
        // end of the queue and so changes from Rename to SharedName.
        const bool shared = group % 1000 == 0;
        expected.insert(expected.end(), {shared ? Status::SharedName : Status::Rename, Status::Taken, Status::Missing, Status::NotTile});
    }
    std::vector<std::pair<std::size_t, std::size_t>> sharing; // a tile's row and the later row sharing its new name
    // Adds 40 rows behind the 80000 of the groups, in turn a rival and a repeat. Group 0 gets
    // t0_u01_v1.tif in row 80000, which also maps to t0.1001.tif; group 500 gets its own u1 name
    // again in row 80001.
    for (std::size_t group = 0; group < groups; group += 500) {
        const std::string stem = std::string("t").append(std::to_string(group));
        if (group % 1000 == 0) {
            list(stem + "_u01_v1.tif");
            // Each group fills four rows with its u1 tile first, so that tile is in row 4 * group.
            // The size is read before the push, which makes it the row the rival is about to get.
            sharing.emplace_back(4 * group, queued.size());
            queued.push_back(stem + "_u01_v1.tif");
            expected.push_back(Status::SharedName);
        } else {
            queued.push_back(stem + "_u1_v1.tif");
            expected.push_back(Status::Repeat);
        }
    }
    batch::RenameQueue queue;
    queue.append(batch::QueueFolder{"tex", {}}, queued);

    const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
    ASSERT_EQ(plan.entries.size(), expected.size());
    // ASSERT stops at the first wrong row; EXPECT could print up to 80040 failures for one
    // mistake.
    for (std::size_t row = 0; row < expected.size(); ++row)
        ASSERT_EQ(plan.entries[row].status, expected[row]) << "row " << row << ", " << queued[row];
    for (const auto& [tile, later] : sharing) {
        // The link goes both ways, so the reason for either row can name the other file.
        EXPECT_EQ(plan.entries[tile].other, later);
        EXPECT_EQ(plan.entries[later].other, tile);
    }
    // No rename here waits for another, so the plan's order has to be simply the rows to rename,
    // ascending.
    std::vector<std::size_t> renamed;
    for (std::size_t row = 0; row < expected.size(); ++row) {
        if (expected[row] == Status::Rename)
            renamed.push_back(row);
    }
    EXPECT_EQ(plan.order, renamed);
    // Row 4 is the first row of group 1.
    EXPECT_EQ(plan.newName(4), "t1.1001.tif");
    // Each group has one taken name, which makes 20000. The 20 shared names involve two rows each,
    // which adds 40, for 20040. Repeats, missing files and names that are no tiles are not counted
    // as conflicts.
    EXPECT_EQ(plan.counts.conflicts, groups + groups / 1000 * 2);
}

TEST(BatchRun, RenamesInPlanOrderKeepsContentsAndTheFinishedRowsLeave)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif", "one");
    folder.write("wood_u2_v1.tif", "two");
    folder.write("notes.txt", "notes");
    // The byte E9 alone is not valid UTF-8. File names are plain bytes on Linux, so the byte has
    // to come through the conversion and the rename unchanged.
    folder.write("b\xE9ton_u1_v2.tif", "concrete");
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{"wood_u1_v1.tif", "notes.txt", "wood_u2_v1.tif", "b\xE9ton_u1_v2.tif"}});
    std::vector<std::string> seen;
    batch::RunCallbacks callbacks;
    // The row can still be looked up here because planAndRun takes rows off the queue only after
    // the run has returned. Converting the old name again gives the new name to compare.
    callbacks.renamed = [&](const batch::RenamedFile& file) { seen.push_back(ModoToMariName(queue[file.row].name)); };

    const batch::BatchResult result = planAndRun(queue, realRename, callbacks);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(seen, (std::vector<std::string>{"wood.1001.tif", "wood.1002.tif", "b\xE9ton.1011.tif"}));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"notes.txt", "wood.1001.tif", "wood.1002.tif", "b\xE9ton.1011.tif"}));
    EXPECT_EQ(folder.read("wood.1001.tif"), "one");
    EXPECT_EQ(folder.read("b\xE9ton.1011.tif"), "concrete");
    EXPECT_TRUE(queue.empty());
}

TEST(BatchRun, RefusedRenameChangesNothingKeepsItsEntryAndTheRunGoesOn)
{
    TempFolder folder;
    for (const char* name : {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"})
        folder.write(name);
    // The return type is written out because the two returns differ in type: EACCES is a plain
    // int, and the other is the result of the real rename.
    const auto refuseAandC = [](int dirFd, const std::string& oldName, const std::string& newName) -> platform::RenameResult {
        if (oldName[0] == 'a' || oldName[0] == 'c')
            return EACCES;
        return realRename(dirFd, oldName, newName);
    };
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), {{"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"}});
    const batch::BatchResult result = planAndRun(queue, refuseAandC);

    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b.1001.tif", "c_u1_v1.tif", "d.1001.tif"}));
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].reason, "permission denied");
    // Only the refused rows are left, in their old order, so planning the queue again would retry
    // just those two.
    EXPECT_EQ(queuedNames(queue), (std::vector<std::string>{"a_u1_v1.tif", "c_u1_v1.tif"}));
}

TEST(BatchRun, ErrorThatEveryFileWouldMeetStopsTheBatchAndKeepsTheRestQueued)
{
    TempFolder folder;
    const std::vector<std::string> names{"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"};
    for (const std::string& name : names)
        folder.write(name);
    int calls = 0;
    // A read-only disk would refuse the other files as well, unlike the permission error above, so
    // the run is expected to give up after one call.
    const auto readOnly = [&](int, const std::string&, const std::string&) {
        ++calls;
        return EROFS;
    };
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), names);
    const batch::BatchResult result = planAndRun(queue, readOnly);

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(stopsText(result.stops), "the disk is read-only; 3 files were not tried in " + folder.path());
    // The file that met the error counts as a failure and not as untried: 1 failed and 3 not tried
    // make the 4 rows still queued.
    EXPECT_EQ(result.notTried, 3u);
    EXPECT_EQ(queue.size(), 4u);
}

TEST(BatchRun, ErrorThatEveryFileWouldMeetStopsTheLaterFoldersOfItsVolumeOnly)
{
    // One run over three folders: "ro" and "late" on one volume, "other" on another.
    TempFolder root;
    const std::vector<std::string> names{"a_u1_v1.tif", "b_u1_v1.tif"};
    batch::RenameQueue queue;
    for (const char* folder : {"ro", "other", "late"}) {
        root.makeFolder(folder);
        for (const std::string& name : names)
            root.write(std::string(folder) + "/" + name);
        queue.append(queueFolder(root.file(folder)), names);
    }
    // A rename function is given a descriptor, not a path, so the folder is recognised by its
    // inode number.
    const auto inodeOf = [](int fd) {
        struct stat status;
        ::fstat(fd, &status);
        return status.st_ino;
    };
    struct stat other;
    ASSERT_EQ(::stat(root.file("other").c_str(), &other), 0);
    batch::RunCallbacks callbacks;
    // All three folders really lie under one temporary root; this answer makes them look like two
    // volumes, 2 for "other" and 1 for the rest.
    callbacks.volumeOf = [&](int fd) { return platform::VolumeId{inodeOf(fd) == other.st_ino ? 2u : 1u, 0}; };
    const ino_t ro = queue.folder(0).id.inode;
    const auto readOnly = [&](int dirFd, const std::string& oldName, const std::string& newName) {
        // Refuses only in "ro". Renames in "late" would succeed if tried, so its unchanged names
        // show that the run skipped it because of its volume.
        return inodeOf(dirFd) == ro ? EROFS : realRename(dirFd, oldName, newName);
    };
    const batch::BatchResult result = planAndRun(queue, readOnly, callbacks);

    EXPECT_EQ(root.names("other"), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));
    EXPECT_EQ(root.names("late"), (std::set<std::string>(names.begin(), names.end())));
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].row, 0u);
    // Row 0 fails, row 1 is skipped in the same folder, rows 2 and 3 are renamed in "other", and
    // rows 4 and 5 are skipped in "late": three untried, and with the failure four still queued.
    EXPECT_EQ(result.notTried, 3u);
    EXPECT_EQ(stopsText(result.stops), "the disk is read-only; 3 files were not tried in " + root.file("ro") + ", " + root.file("late"));
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(queue.size(), 4u) << "what was not tried stays queued";
}

TEST(BatchRun, CancelStopsBeforeTheNextRenameAndKeepsTheRestQueued)
{
    TempFolder folder;
    const std::vector<std::string> names{"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"};
    for (const std::string& name : names)
        folder.write(name);
    batch::RenameQueue queue;
    queue.append(queueFolder(folder.path()), names);
    std::vector<std::size_t> reported;
    batch::RunCallbacks callbacks;
    callbacks.progress = [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 4u);
        reported.push_back(done);
        // Returning false cancels. The function is called with 0 before anything is renamed and
        // again after each file, so with done at 2 the answer is false, two files are renamed and
        // two are left.
        return done < 2;
    };
    const batch::BatchResult result = planAndRun(queue, realRename, callbacks);

    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.notTried, 2u);
    EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif", "c_u1_v1.tif", "d_u1_v1.tif"}));
    EXPECT_EQ(queuedNames(queue), (std::vector<std::string>{"c_u1_v1.tif", "d_u1_v1.tif"}));
}

// Here the plan is sound when made and the swap comes after it, so the run itself has to compare
// the folder with the one that was queued. Checking only while planning would rename the file in
// "outside".
TEST(BatchRun, FolderReplacedBetweenPlanAndRunIsNotTouched)
{
    TempFolder root;
    const std::string tex = root.makeFolder("tex");
    root.makeFolder("outside");
    root.write("tex/wood_u1_v1.tif");
    root.write("outside/wood_u1_v1.tif", "outside");
    batch::RenameQueue queue;
    queue.append(queueFolder(tex), {{"wood_u1_v1.tif"}});
    const batch::Plan plan = planFor(queue);
    ASSERT_EQ(plan.order.size(), 1u);
    std::filesystem::rename(tex, root.file("moved"));
    std::filesystem::create_directory_symlink("outside", tex);

    const batch::BatchResult result = batch::renameRows(queue, plan, plan.order, realRename);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].reason, "the folder was replaced since it was listed");
    EXPECT_EQ(root.names("outside"), std::set<std::string>{"wood_u1_v1.tif"});
    // The listed folder, now at "moved", is left alone too: the run does not go looking for it
    // under its new path.
    EXPECT_EQ(root.names("moved"), std::set<std::string>{"wood_u1_v1.tif"});
}

// A folder tex with a subfolder sub, queued as a recursive listing queues them (the
// subfolder by its path through tex), planned, and then one of them moved away and
// replaced by a link to a folder outside that holds files of the same names.
struct Swap {
    const char* what;
    const char* swapped;                                            // moved to "moved", a link put in its place
    std::vector<std::pair<std::string, std::set<std::string>>> after; // folders of the listed files, afterwards
    std::vector<std::string> failedNames;                           // the entries reported, in order
};

// The queue's folders open as a listing keeps them (batch::FolderState::open), by folder.
std::vector<std::shared_ptr<const platform::Folder>> keptOpen(const batch::RenameQueue& queue)
{
    std::vector<std::shared_ptr<const platform::Folder>> open;
    for (const batch::QueueFolder& folder : queue.folders()) {
        platform::Result<platform::Folder> opened = platform::Folder::open(folder.path);
        EXPECT_TRUE(opened.ok()) << folder.path;
        open.push_back(std::make_shared<const platform::Folder>(std::move(*opened)));
    }
    return open;
}

// The swaps below, with the folders opened anew for the renames, or kept open since they
// were listed (which still lead to the folders listed, wherever they are now).
void expectSwappedFoldersLeftAlone(bool kept)
{
    // When only the subfolder is swapped, the tile in tex is still renamed; "sub" stays in its
    // names because the link now stands there. When tex is swapped, both entries fail, since the
    // path to sub runs through tex.
    const Swap swaps[] = {
        {"the subfolder", "tex/sub", {{"tex", {"sub", "wood.1001.tif"}}, {"moved", {"stone_u1_v1.tif"}}}, {"stone_u1_v1.tif"}},
        {"the top folder", "tex", {{"moved", {"sub", "wood_u1_v1.tif"}}, {"moved/sub", {"stone_u1_v1.tif"}}},
         {"wood_u1_v1.tif", "stone_u1_v1.tif"}},
    };
    for (const Swap& swap : swaps) {
        TempFolder root;
        root.makeFolder("tex/sub");
        root.makeFolder("outside/sub");
        for (const char* name : {"tex/wood_u1_v1.tif", "tex/sub/stone_u1_v1.tif"})
            root.write(name, "listed");
        // Each path has to lead to a file of the queued name after the swap, or the rename would
        // fail for the wrong reason. With tex/sub swapped, the stone file is found in outside;
        // with tex swapped, in outside/sub. Hence two copies of it.
        for (const char* name : {"outside/wood_u1_v1.tif", "outside/stone_u1_v1.tif", "outside/sub/stone_u1_v1.tif"})
            root.write(name, "outside");
        batch::RenameQueue queue;
        queue.append(queueFolder(root.file("tex/")), {{"wood_u1_v1.tif"}});
        queue.append(queueFolder(root.file("tex/sub/")), {{"stone_u1_v1.tif"}});
        const batch::Plan plan = planFor(queue);
        ASSERT_EQ(plan.order.size(), 2u) << swap.what;
        batch::RunCallbacks callbacks;
        // Has to be opened before the swap, while the paths still lead to the listed folders. The
        // other branch is an empty list of the same type, with which the folders are opened by
        // path during the run.
        const std::vector<std::shared_ptr<const platform::Folder>> open = kept ? keptOpen(queue) : decltype(open)();
        callbacks.open = open;

        std::filesystem::rename(root.file(swap.swapped), root.file("moved"));
        // The target is a full path because the link may sit inside tex, where a relative
        // "outside" would be looked for in tex and not in the root.
        std::filesystem::create_directory_symlink(root.file("outside"), root.file(swap.swapped));
        const batch::BatchResult result = batch::renameRows(queue, plan, plan.order, realRename, callbacks);

        std::vector<std::string> failedNames;
        for (const batch::Failure& failure : result.failures) {
            failedNames.emplace_back(queue[failure.row].name);
            EXPECT_EQ(failure.reason, "the folder was replaced since it was listed") << swap.what;
        }
        EXPECT_EQ(failedNames, swap.failedNames) << swap.what;
        EXPECT_EQ(root.names("outside"), (std::set<std::string>{"stone_u1_v1.tif", "sub", "wood_u1_v1.tif"})) << swap.what;
        EXPECT_EQ(root.names("outside/sub"), std::set<std::string>{"stone_u1_v1.tif"}) << swap.what;
        for (const auto& [folder, names] : swap.after)
            EXPECT_EQ(root.names(folder), names) << swap.what << ": " << folder;
    }
}

TEST(BatchRun, FolderOrSubfolderSwappedForALinkAfterThePlanIsNotTouchedNorWhatItLeadsTo)
{
    expectSwappedFoldersLeftAlone(false);
}

TEST(BatchRun, FolderKeptOpenSinceItsListingIsNotTouchedOnceItsPathLeadsElsewhere)
{
    expectSwappedFoldersLeftAlone(true);
}

// The counterpart of the swap tests: with the paths unchanged, renames go through the descriptor
// that is already open. The rename function records the descriptor of each call to show which one
// was used.
TEST(BatchRun, FolderKeptOpenSinceItsListingIsRenamedInThroughItsListingsDescriptor)
{
    TempFolder root;
    root.makeFolder("tex");
    root.makeFolder("stone");
    root.write("tex/wood_u1_v1.tif");
    root.write("tex/wood_u2_v1.tif");
    root.write("stone/stone_u1_v1.tif");
    batch::RenameQueue queue;
    queue.append(queueFolder(root.file("tex/")), {{"wood_u1_v1.tif", "wood_u2_v1.tif"}});
    queue.append(queueFolder(root.file("stone/")), {{"stone_u1_v1.tif"}});
    const batch::Plan plan = planFor(queue);
    std::vector<std::shared_ptr<const platform::Folder>> open = keptOpen(queue);
    // An empty pointer keeps the position, so folder 1 still has its place in the list, and the
    // run falls back to the folder's path.
    open[1] = nullptr; // one not kept, opened by its path
    batch::RunCallbacks callbacks;
    callbacks.open = open;
    std::vector<int> renamedIn;
    const batch::BatchResult result = batch::renameRows(
        queue, plan, plan.order,
        [&](int dirFd, const std::string& oldName, const std::string& newName) {
            renamedIn.push_back(dirFd);
            return platform::renameNoReplace(dirFd, oldName, newName);
        },
        callbacks);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(result.renamed.size(), 3u);
    ASSERT_EQ(renamedIn.size(), 3u);
    EXPECT_EQ(renamedIn[0], open[0]->fd());
    EXPECT_EQ(renamedIn[1], open[0]->fd());
    // The list still holds the first folder open, so its descriptor number cannot be given to the
    // folder opened during the run, and a different number proves a different descriptor.
    EXPECT_NE(renamedIn[2], open[0]->fd());
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"wood.1001.tif", "wood.1002.tif"}));
    EXPECT_EQ(root.names("stone"), std::set<std::string>{"stone.1001.tif"});
}

TEST(BatchRun, EmptyQueueRenamesNothing)
{
    batch::RenameQueue queue;
    // The failure is raised inside the function, so even one call that leaves no trace in the
    // result is caught.
    const batch::BatchResult result = planAndRun(queue, [](int, const std::string&, const std::string&) {
        ADD_FAILURE() << "nothing to rename";
        return 0;
    });
    EXPECT_TRUE(result.renamed.empty());
    EXPECT_TRUE(result.failures.empty());
}

// An undo is just another plan, with given names as the queue and old names as the targets. It
// therefore meets the same checks: a name taken since, or a file gone since, is refused alone
// while the rest goes back.
TEST(BatchRun, RenamesBackWithThePlanOfTheNamesItGave)
{
    TempFolder folder;
    for (const char* name : {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"})
        folder.write(name, name);
    batch::RenameQueue queue;
    const batch::QueueFolder shown = queueFolder(folder.path());
    queue.append(shown, {{"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"}});
    const batch::Plan first = planFor(queue);
    // Calls renameRows directly, not planAndRun, because the old names are read from this queue
    // below and its rows must still be there.
    const batch::BatchResult done = batch::renameRows(queue, first, first.order, realRename);
    ASSERT_EQ(done.renamed.size(), 3u);

    folder.write("b_u1_v1.tif", "new b");               // the old name is taken again
    std::filesystem::remove(folder.file("c.1001.tif")); // the new name is gone
    batch::RenameQueue back;
    std::vector<std::string> oldNames;
    // Backwards, so that a chain of renames would be undone from its last step. Rows of the new
    // queue and oldNames grow together, as planRenames matches them by position; the rows become
    // c, b, a.
    for (auto file = done.renamed.rbegin(); file != done.renamed.rend(); ++file) {
        back.append(shown, {{std::string(first.newName(file->row))}});
        oldNames.emplace_back(queue[file->row].name);
    }
    const batch::Plan plan = batch::planRenames(back, oldNames, batch::lookAtDisk(back));
    // In the reversed order: c's new name was deleted, b's old name is in use by the new file, and
    // only a can go back.
    EXPECT_EQ(statuses(plan), (std::vector<Status>{Status::Missing, Status::Taken, Status::Rename}));
    batch::renameRows(back, plan, plan.order, realRename);
    EXPECT_EQ(folder.read("a_u1_v1.tif"), "a_u1_v1.tif");
    EXPECT_EQ(folder.read("b_u1_v1.tif"), "new b");
    // Holds the contents b was first written with, so the refused undo neither lost that file nor
    // overwrote the new one.
    EXPECT_EQ(folder.read("b.1001.tif"), "b_u1_v1.tif");
}

} // namespace

TEST(SyncVolumes, GoesThroughAnotherChangedFolderOfTheVolumeWhenOneWasReplaced)
{
    TempFolder root;
    batch::RenameQueue queue;
    for (const char* name : {"a", "b"}) {
        const std::string path = root.makeFolder(name);
        // Records the identity of the folder now at this path, which is what later shows that the
        // path leads elsewhere. No names are queued, as syncing needs only the folders.
        queue.append({path, platform::Folder::open(path)->id()}, {});
    }
    // Each item gives a volume and then a folder's number in the queue. Both name the same volume,
    // so one sync through either folder is enough.
    const std::vector<batch::ChangedFolder> changed{{{1, 0}, 0}, {{1, 0}, 1}};
    std::vector<ino_t> synced;
    // Records the inode behind the descriptor, because the number of a descriptor does not tell
    // which folder it leads to. Returning 0 reports success.
    const batch::SyncFn sync = [&](int fd) {
        struct stat info {};
        ::fstat(fd, &info);
        synced.push_back(info.st_ino);
        return 0;
    };
    // a now leads to another folder: the volume is synced through b.
    std::filesystem::rename(root.file("a"), root.file("a-old"));
    root.makeFolder("a");
    EXPECT_EQ(syncText(batch::syncVolumes(queue, changed, sync)), "");
    // Exactly one sync, through b. An entry for the new folder at a would mean that a path had
    // been followed without checking where it leads.
    EXPECT_EQ(synced, (std::vector<ino_t>{queue.folder(1).id.inode}));
    // b gone too: nothing is synced, and that is told.
    synced.clear();
    std::filesystem::rename(root.file("b"), root.file("b-old"));
    // No folder is left to reach the volume through, so the text has to name the folder whose
    // renames may be lost. Only its beginning is compared; the cause that follows the colon is
    // left open.
    EXPECT_TRUE(syncText(batch::syncVolumes(queue, changed, sync)).starts_with("the renames in " + root.file("b") +
                                                                       " may not survive a crash: "));
    EXPECT_TRUE(synced.empty());
}
