/*
 * Exercises the batch layer from planning to undo: renaming several folders on parallel jobs,
 * recording a run in the undo history, and taking it back. Tests build real folders of tile files
 * and queue them, plan the queue, then hand the plan to renameFolders or runBatch with callbacks
 * in RunOptions that count, delay, fail or cancel renames. Some renames are faked and leave the
 * disk alone, so one plan can be run again with other job counts; where files really move, the
 * fixture is built anew for each run. The undo tests go through prepareUndo before runUndo, and
 * read the journal's list to see which batches are left to undo. Callbacks may come from several
 * job threads, so the state they share is kept under a mutex or in atomics.
 */
#include "RunWords.h"
#include "actions/PlanQueue.h"
#include "actions/RenameFolders.h"
#include "actions/RunBatch.h"
#include "actions/UndoBatch.h"
#include "batch/BatchRun.h"
#include "batch/FailureReason.h"
#include "batch/Plan.h"
#include "platform/fs/Folder.h"
#include "PrivateStateHome.h"
#include "ReadOnlyBind.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using platform::Folder;

// text followed by number, written out.
std::string numbered(std::string text, std::size_t number)
{
    // The parameter is the function's own copy, so calls can be nested: numbered(numbered("t", 3)
    // + "_u", 4) gives "t3_u4".
    text += std::to_string(number);
    return text;
}

// Folders f0 to f5 of tile files, queued and planned as the tool does.
struct Library {
    // Declared first and so destroyed last: the files outlive the queue and plan made from them.
    TempFolder root;
    batch::RenameQueue queue;
    batch::Plan plan;
    // The plan's rows, grouped by folder. The callbacks' part numbers are indexes into this list,
    // and a folder without files has no entry, so part and folder numbers agree only while no
    // folder is empty.
    std::vector<std::vector<std::size_t>> parts;

    // sizes[i] is the number of files in folder f<i>. A size of 0 still makes and queues the
    // folder, with no names.
    explicit Library(const std::vector<int>& sizes)
    {
        for (std::size_t folder = 0; folder < sizes.size(); ++folder) {
            const std::string folderName = numbered("f", folder);
            const std::string path = root.makeFolder(folderName) + "/";
            std::vector<std::string> names;
            for (int i = 0; i < sizes[folder]; ++i) {
                // The tile number runs from 1 to 10 and starts again, while the number after t
                // keeps the names distinct: i = 0 gives t0_u1_v1.tif and i = 12 gives
                // t12_u3_v1.tif.
                names.push_back(numbered(numbered("t", i) + "_u", i % 10 + 1) + "_v1.tif");
                root.write(folderName + "/" + names.back());
            }
            // The id is read from the opened folder, so the folder has to exist before it is
            // queued. The path ends in a slash, which the expected messages repeat.
            queue.append({path, platform::Folder::open(path)->id()}, names);
        }
        // Planning looks at the disk, so it comes after the last file is written.
        plan = batch::planBatch(queue, naming::Conversion{}, batch::lookAtDisk(queue));
        parts = batch::renamesByFolder(queue, plan);
    }
};

// A rename that changes nothing on disk: it notes each call (old name by folder, in
// the order made), may wait a little, and fails as told.
struct FakeRename {
    // Guards the records and counters below. It is held while failure runs, so a failure callback
    // may read them without locking, and would deadlock if it locked this mutex itself.
    std::mutex mutex;
    // The key is the folder's inode number, read through the descriptor. Descriptors differ from
    // run to run; the inode stays the same, so the maps of two runs can be compared.
    std::map<int, std::vector<std::string>> callsByFolder; // by the folder's descriptor
    std::vector<std::string> calls;
    // running counts the calls between the two locked blocks of fn, and mostAtOnce is the highest
    // value it reached.
    int running = 0, mostAtOnce = 0;
    int lastFolder = -1; // of the call that failure is asked about
    // Gets the old name and returns an errno value, with 0 for success.
    std::function<int(const std::string&)> failure = [](const std::string&) { return 0; };
    bool slow = false;

    // The returned function holds a pointer to this object, which therefore has to outlive the run
    // that uses it.
    batch::RenameFn fn()
    {
        return [this](int dirFd, const std::string& oldName, const std::string&) {
            struct stat status;
            ::fstat(dirFd, &status);
            {
                // Released before the wait below. Held across it, the lock would let one call
                // through at a time and mostAtOnce could not pass 1.
                const std::lock_guard lock(mutex);
                callsByFolder[static_cast<int>(status.st_ino)].push_back(oldName);
                calls.push_back(oldName);
                mostAtOnce = std::max(mostAtOnce, ++running);
            }
            if (slow)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            // lastFolder is set and failure asked under the same lock, so failure sees the folder
            // of its own call even when other jobs are renaming.
            const std::lock_guard lock(mutex);
            --running;
            lastFolder = static_cast<int>(status.st_ino);
            return failure(oldName);
        };
    }
};

// Keeps the order of the result, so comparing two of these lists compares the order of the renames
// as well as the rows.
std::vector<std::size_t> rowsOf(const std::vector<batch::RenamedFile>& files)
{
    std::vector<std::size_t> rows;
    for (const batch::RenamedFile& file : files)
        rows.push_back(file.row);
    return rows;
}

// Row and reason in the result's order; comparing two lists shows that failures are reported alike
// whatever the number of jobs.
std::vector<std::pair<std::size_t, std::string>> failuresOf(const batch::BatchResult& result)
{
    std::vector<std::pair<std::size_t, std::string>> failures;
    for (const batch::Failure& failure : result.failures)
        failures.emplace_back(failure.row, failure.reason);
    return failures;
}

TEST(RenameFolders, PartsAreTheFoldersInPlanOrder)
{
    // The empty f1 gives no part, so four folders make three parts.
    Library library({3, 0, 2, 4});
    ASSERT_EQ(library.parts.size(), 3u);
    std::vector<std::size_t> joined;
    for (const std::vector<std::size_t>& part : library.parts) {
        for (std::size_t row : part)
            EXPECT_EQ(library.queue[row].folder, library.queue[part.front()].folder);
        // Putting the parts end to end has to give back the whole plan, which rules out a lost,
        // doubled or reordered row.
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, library.plan.order);
}

// The plan run in one go by renameRows is the reference. Each job count then has to give the same
// rows, the same failures and the same order within each folder.
TEST(RenameFolders, AnyNumberOfJobsRenamesEachFolderInPlanOrderAndReportsAsOneRun)
{
    Library library({40, 7, 90, 1, 25, 60});
    // Matches t1 and t10 to t19, so a folder of 40 loses 11 files and the folder with the single
    // file t0 loses none. EACCES concerns one file and does not stop the volume, which is why
    // notTried is expected to be 0 below.
    const auto refuseSome = [](const std::string& name) { return name.starts_with("t1") ? EACCES : 0; };
    FakeRename whole;
    whole.failure = refuseSome;
    const batch::BatchResult expected = batch::renameRows(library.queue, library.plan, library.plan.order, whole.fn());
    ASSERT_FALSE(expected.failures.empty());

    // Covers fewer jobs than the six folders, just as many, and more.
    for (const unsigned jobs : {1u, 2u, 3u, 6u, 8u}) {
        FakeRename fake;
        fake.failure = refuseSome;
        // The wait in each call makes renames of different folders overlap, which the check that
        // mostAtOnce passes 1 depends on.
        fake.slow = true;
        std::mutex reportedMutex;
        std::vector<std::size_t> finished;
        std::map<std::size_t, std::vector<std::size_t>> reportedByPart;
        actions::RunOptions run{.rename = fake.fn(), .jobs = jobs};
        std::size_t partsTold = 0;
        run.starting = [&](std::size_t parts) { partsTold = parts; };
        run.renamed = [&](std::size_t part, std::size_t row) {
            // With several jobs, renames of different folders can be reported at the same time, so
            // the shared map is locked here, as the list is in finished.
            const std::lock_guard lock(reportedMutex);
            reportedByPart[part].push_back(row);
        };
        run.finished = [&](std::size_t part) {
            const std::lock_guard lock(reportedMutex);
            finished.push_back(part);
        };
        const batch::BatchResult result = actions::renameFolders(library.queue, library.plan, run);
        EXPECT_EQ(partsTold, library.parts.size()) << jobs;

        EXPECT_EQ(rowsOf(result.renamed), rowsOf(expected.renamed)) << jobs;
        EXPECT_EQ(failuresOf(result), failuresOf(expected)) << jobs;
        EXPECT_EQ(result.notTried, 0u) << jobs;
        EXPECT_FALSE(result.cancelled) << jobs;
        // Compares the calls folder by folder. The order across folders depends on the threads and
        // is left out.
        EXPECT_EQ(fake.callsByFolder, whole.callsByFolder) << jobs << ": each folder's renames in plan order";
        EXPECT_LE(fake.mostAtOnce, static_cast<int>(jobs)) << jobs;
        if (jobs > 1) {
            EXPECT_GT(fake.mostAtOnce, 1) << jobs << ": folders side by side";
        }
        // Folders can finish in any order when jobs run side by side. Sorted, the list still shows
        // a part that was finished twice or not at all.
        std::sort(finished.begin(), finished.end());
        EXPECT_EQ(finished, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << jobs;
        for (std::size_t part = 0; part < library.parts.size(); ++part) {
            std::vector<std::size_t> renamedRows;
            // The rows reported as renamed are this part's rows in plan order, without those
            // refuseSome turns down.
            for (std::size_t row : library.parts[part]) {
                if (!library.queue[row].name.starts_with("t1"))
                    renamedRows.push_back(row);
            }
            EXPECT_EQ(reportedByPart[part], renamedRows) << jobs << ", part " << part;
        }
    }
}

// The inode of a folder open as fd, as FakeRename tells folders apart.
int inodeOf(int fd)
{
    // Narrows the inode to int just as FakeRename does, so the values match its keys.
    struct stat status;
    ::fstat(fd, &status);
    return static_cast<int>(status.st_ino);
}

// Volumes for the library's folders: those named in onSecond on volume 2, the rest on 1.
batch::VolumeFn twoVolumes(const Library& library, const std::vector<std::string>& onSecond)
{
    // Folders are told apart by inode, since the function returned here is given a descriptor and
    // no path.
    std::set<int> second;
    for (const std::string& folder : onSecond) {
        struct stat status;
        ::stat(library.root.file(folder).c_str(), &status);
        second.insert(static_cast<int>(status.st_ino));
    }
    // Captures the set by value, because the local one is gone by the time the run asks for a
    // volume.
    return [second](int fd) { return platform::VolumeId{second.count(inodeOf(fd)) ? 2u : 1u, 0}; };
}

// Runs with one job first, where the outcome can be counted exactly, then with several, where only
// what holds for every timing is checked.
TEST(RenameFolders, FailureEveryFileWouldMeetStopsItsVolumeOnly)
{
    // f0, f2 and f4 are on one volume, f1 and f3 on another; f2's volume fails at its
    // fifth rename.
    Library library({30, 30, 30, 30, 30});
    const batch::VolumeFn volumes = twoVolumes(library, {"f1", "f3"});
    const int f2 = Folder::open(library.root.file("f2"))->id().inode;
    const auto makeFake = [&](FakeRename& fake) {
        fake.failure = [&fake, f2](const std::string&) {
            // FakeRename notes a call before it asks for its failure, so a size of 5 means that
            // the fifth call is being made. The test on lastFolder comes first, so calls for other
            // folders go through.
            return fake.lastFolder == f2 && fake.callsByFolder[f2].size() == 5 ? EIO : 0;
        };
    };
    // The folders with files left untried: f2 itself and f4, which comes later on its volume. With
    // one job f0 is complete by then, and f1 and f3 are on the other volume.
    const std::string where = " in " + library.queue.folder(2).path + ", " + library.queue.folder(4).path;

    FakeRename one;
    makeFake(one);
    const batch::BatchResult sequential =
        actions::renameFolders(library.queue, library.plan, {.rename = one.fn(), .volumeOf = volumes, .jobs = 1});
    std::vector<std::size_t> expectedRenamed;
    for (const std::size_t part : {0, 1, 3})
        expectedRenamed.insert(expectedRenamed.end(), library.parts[part].begin(), library.parts[part].end());
    // f2's first four files were renamed before its fifth failed.
    expectedRenamed.insert(expectedRenamed.end(), library.parts[2].begin(), library.parts[2].begin() + 4);
    std::vector<std::size_t> actualRenamed = rowsOf(sequential.renamed);
    // Both lists are sorted because the expected one is put together part by part, with f2's rows
    // at the end.
    std::sort(expectedRenamed.begin(), expectedRenamed.end());
    std::sort(actualRenamed.begin(), actualRenamed.end());
    EXPECT_EQ(actualRenamed, expectedRenamed);
    ASSERT_EQ(sequential.failures.size(), 1u);
    EXPECT_EQ(sequential.failures[0].row, library.parts[2][4]);
    // 25 files are left in f2 after the five tried, and 30 in f4.
    EXPECT_EQ(sequential.notTried, 55u);
    EXPECT_EQ(stopsText(sequential.stops), "the disk could not be read or written; 55 files were not tried" + where);
    ASSERT_EQ(sequential.stopped.size(), 1u);
    EXPECT_EQ(sequential.stopped[0].volume, (platform::VolumeId{1, 0}));
    EXPECT_FALSE(sequential.cancelled);

    // How far f0 and f4 get before the stop reaches them depends on timing, so the exact counts of
    // the single job are not repeated here.
    for (const unsigned jobs : {4u, 8u}) {
        FakeRename many;
        makeFake(many);
        many.slow = true;
        const batch::BatchResult parallel =
            actions::renameFolders(library.queue, library.plan, {.rename = many.fn(), .volumeOf = volumes, .jobs = jobs});
        // The other volume's folders are renamed whole, whatever runs beside them.
        std::set<std::size_t> renamed;
        for (const batch::RenamedFile& file : parallel.renamed)
            renamed.insert(file.row);
        for (const std::size_t part : {1, 3}) {
            for (const std::size_t row : library.parts[part])
                EXPECT_TRUE(renamed.count(row)) << jobs << ": row " << row << " of part " << part;
        }
        // Each of the 5 × 30 rows has to end up as renamed, failed or not tried, and in just one
        // of these.
        EXPECT_EQ(parallel.renamed.size() + parallel.failures.size() + parallel.notTried, 150u) << jobs;
        // The 25 files after the failed one in f2 are left in any case.
        EXPECT_GT(parallel.notTried, 0u) << jobs;
        ASSERT_EQ(parallel.stopped.size(), 1u) << jobs;
        EXPECT_EQ(parallel.stopped[0].volume, (platform::VolumeId{1, 0})) << jobs;
        // One volume stopped, so its count has to be the whole count.
        EXPECT_EQ(parallel.stopped[0].notTried, parallel.notTried) << jobs;
        EXPECT_TRUE(stopsText(parallel.stops).starts_with("the disk could not be read or written; ")) << stopsText(parallel.stops);
        EXPECT_FALSE(parallel.cancelled) << jobs;
    }
}

// Where a volume fails for every further file, and whether that stops anything.
struct LastFileCase {
    const char* name;
    const char* failing;               // the folder whose last file meets a read-only disk
    std::vector<std::string> onSecond; // folders on the second volume
    std::size_t notTried;
    std::string stopped; // the stop's words, "" for no stop; "@4" stands for f4's path
};
// GoogleTest finds this by the parameter's type and prints the case's name instead of its bytes.
void PrintTo(const LastFileCase& c, std::ostream* out) { *out << c.name; }

class RenameFoldersLastFile : public testing::TestWithParam<LastFileCase> {};

// A stop is reported only if it leaves files untried. When the failing file was the last one on
// its volume, the result holds a plain failure.
TEST_P(RenameFoldersLastFile, AFailureWithNothingLeftOnItsVolumeIsAFailureNotAStop)
{
    Library library({3, 3, 3, 3, 3});
    const LastFileCase& c = GetParam();
    const int failing = Folder::open(library.root.file(c.failing))->id().inode;
    // Takes the digit from the name: "f2" gives 2. It serves as the part number because no folder
    // here is empty.
    const std::size_t failingPart = c.failing[1] - '0';
    FakeRename fake;
    fake.failure = [&fake, failing](const std::string&) {
        // Three calls noted for the folder means that its last file is being renamed.
        return fake.lastFolder == failing && fake.callsByFolder[failing].size() == 3 ? EROFS : 0;
    };
    for (const unsigned jobs : {1u, 3u}) {
        // The counts have to start from nothing for each run. Left at 3, the next run would count
        // from 4 and the failure would not come.
        fake.callsByFolder.clear();
        const batch::BatchResult result = actions::renameFolders(
            library.queue, library.plan, {.rename = fake.fn(), .volumeOf = twoVolumes(library, c.onSecond), .jobs = jobs});
        ASSERT_EQ(result.failures.size(), 1u) << jobs;
        EXPECT_EQ(result.failures[0].row, library.parts[failingPart].back()) << jobs;
        EXPECT_EQ(result.failures[0].reason, "the disk is read-only") << jobs;
        EXPECT_EQ(result.notTried, c.notTried) << jobs;
        std::string stopped = c.stopped;
        // The path of the temporary folder is known only at run time, so the table holds a
        // placeholder for it.
        if (const std::size_t at = stopped.find("@4"); at != std::string::npos)
            stopped.replace(at, 2, library.queue.folder(4).path);
        EXPECT_EQ(stopsText(result.stops), stopped) << jobs;
        EXPECT_TRUE(result.stopped.empty() == stopped.empty()) << jobs;
        EXPECT_FALSE(result.cancelled) << jobs;
        // With jobs, another folder on the volume may still be running when the failure
        // comes, and stop; alone on its volume, the failing folder stops nothing.
        if (c.onSecond != std::vector<std::string>{c.failing})
            break;
    }
}

// In the third case f0, f1 and f3 are on the second volume, which leaves f2 and f4 together on the
// first: f2's last file fails and the 3 files of f4 are not tried.
INSTANTIATE_TEST_SUITE_P(
    RenameFolders, RenameFoldersLastFile,
    testing::Values(LastFileCase{"LastFileOfTheBatch", "f4", {}, 0, ""},
                    LastFileCase{"LastFileOfItsVolume", "f2", {"f2"}, 0, ""},
                    LastFileCase{"LaterFolderOnTheSameVolume", "f2", {"f0", "f1", "f3"}, 3,
                                 "the disk is read-only; 3 files were not tried in @4"}),
    [](const testing::TestParamInfo<LastFileCase>& info) { return info.param.name; });

// Several folders on one volume give one entry, which names the volume's first folder in the
// queue.
TEST(RenameFolders, SaysOncePerVolumeThatNewNamesWereReservedFirst)
{
    // Every rename reserves its new name; f0 and f2 share a volume, f1 has its own.
    Library library({4, 4, 4});
    FakeRename fake;
    const batch::RenameFn reserving = [inner = fake.fn()](int dirFd, const std::string& oldName, const std::string& newName) {
        // Takes the error from the fake and sets the flag that says the new name was reserved
        // first.
        return platform::RenameResult(inner(dirFd, oldName, newName).error, true);
    };
    for (const unsigned jobs : {1u, 3u}) {
        const batch::BatchResult result = actions::renameFolders(
            library.queue, library.plan, {.rename = reserving, .volumeOf = twoVolumes(library, {"f1"}), .jobs = jobs});
        // Three folders on two volumes: f2 adds nothing because f0 already stands for volume 1.
        ASSERT_EQ(result.reservingVolumes.size(), 2u) << jobs;
        EXPECT_EQ(result.reservingVolumes[0].volume, (platform::VolumeId{1, 0})) << jobs;
        EXPECT_EQ(result.reservingVolumes[0].folder, 0u) << jobs;
        EXPECT_EQ(result.reservingVolumes[1].volume, (platform::VolumeId{2, 0})) << jobs;
        EXPECT_EQ(result.reservingVolumes[1].folder, 1u) << jobs;
        EXPECT_EQ(result.renamed.size(), 12u) << jobs;
    }
    // The fake returns a bare errno value, which carries no reservation, so no volume is listed.
    const batch::BatchResult plain = actions::renameFolders(library.queue, library.plan, {.rename = fake.fn()});
    EXPECT_TRUE(plain.reservingVolumes.empty());
}

// A sync error and whether it is a problem worth telling.
struct SyncCase {
    const char* name;
    // The errno value that each sync returns, with 0 for success.
    int error;
    // EROFS and EINVAL are expected to pass in silence, as from a volume that cannot sync a
    // folder; EIO and ENOSPC are told.
    bool told;
};
void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

class RenameFoldersSync : public testing::TestWithParam<SyncCase> {};

// One list takes both renames and syncs, so their order can be checked across threads.
TEST_P(RenameFoldersSync, SyncsEachChangedVolumeOnceAfterTheLastRename)
{
    // Volumes as the fake tells them: f0 and f3 on 1, f1 on 2, f2 on 3. f1's renames all
    // fail, so its volume is not synced; volume 1 is synced once, through f0.
    Library library({3, 2, 4, 2});
    std::mutex mutex;
    std::vector<std::string> events; // "rename FOLDER" and "sync FOLDER", as they come
    // Filled in full before the run. The volume function reads it with at() and without the lock,
    // which holds up because no later call adds a key.
    std::map<int, std::string> nameOf;
    for (const char* folder : {"f0", "f1", "f2", "f3"})
        nameOf[Folder::open(library.root.file(folder))->id().inode] = folder;
    const std::map<std::string, unsigned> volumeOfName{{"f0", 1}, {"f1", 2}, {"f2", 3}, {"f3", 1}};
    const batch::VolumeFn volumes = [&](int dirFd) {
        return platform::VolumeId{static_cast<dev_t>(volumeOfName.at(nameOf.at(inodeOf(dirFd)))), 0};
    };
    const batch::RenameFn rename = [&](int dirFd, const std::string&, const std::string&) -> platform::RenameResult {
        const std::lock_guard lock(mutex);
        events.push_back("rename " + nameOf[inodeOf(dirFd)]);
        // EACCES fails the file and not its volume, so both files of f1 are tried and give two
        // rename events.
        return nameOf[inodeOf(dirFd)] == "f1" ? EACCES : 0;
    };
    const SyncCase& c = GetParam();
    for (const unsigned jobs : {1u, 3u}) {
        events.clear();
        actions::RunOptions run{.rename = rename, .volumeOf = volumes, .jobs = jobs};
        run.syncFolder = {}; // each volume synced whole, however few of its folders changed
        run.sync = [&](int dirFd) {
            const std::lock_guard lock(mutex);
            events.push_back("sync " + nameOf[inodeOf(dirFd)]);
            return c.error;
        };
        const batch::BatchResult result = actions::renameFolders(library.queue, library.plan, run);
        // 3 + 2 + 4 + 2 renames tried, and one sync for each of the two volumes that changed.
        ASSERT_EQ(events.size(), 13u) << jobs;
        // A sync among the first eleven events would have run before the last rename and could
        // have missed it.
        for (std::size_t i = 0; i < 11; ++i)
            EXPECT_TRUE(events[i].starts_with("rename ")) << jobs << " " << i << " " << events[i];
        std::vector<std::string> syncs(events.begin() + 11, events.end());
        // The order in which the two volumes are synced is left open.
        std::sort(syncs.begin(), syncs.end());
        EXPECT_EQ(syncs, (std::vector<std::string>{"sync f0", "sync f2"})) << jobs;
        EXPECT_EQ(result.renamed.size(), 9u) << jobs;
        EXPECT_EQ(result.failures.size(), 2u) << jobs;
        // Both syncs return the error, yet the text tells of one problem and names f0.
        if (c.told) {
            EXPECT_EQ(syncText(result.syncProblem), "the renames in " + library.root.file("f0") +
                                              "/ may not survive a crash: " + batch::renameFailureReason(c.error, {}))
                << jobs;
        } else {
            EXPECT_EQ(syncText(result.syncProblem), "") << jobs;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RenameFolders, RenameFoldersSync,
                         testing::Values(SyncCase{"Synced", 0, false}, SyncCase{"VolumeCannotSyncFoldersEROFS", EROFS, false},
                                         SyncCase{"VolumeCannotSyncFoldersEINVAL", EINVAL, false},
                                         SyncCase{"DiskFailsEIO", EIO, true}, SyncCase{"DiskFullENOSPC", ENOSPC, true}),
                         [](const testing::TestParamInfo<SyncCase>& info) { return info.param.name; });

// A cancelled run has still changed the disk, so what it renamed is synced before the result comes
// back.
TEST(RenameFoldersSyncCancelled, SyncsWhatWasRenamedBeforeReturning)
{
    for (const unsigned jobs : {1u, 3u}) {
        // Built inside the loop because these renames really happen, and a second run would find
        // the files under their new names.
        Library library({4, 4, 4});
        std::mutex mutex;
        std::vector<std::string> events;
        std::size_t renames = 0;
        actions::RunOptions run{.jobs = jobs};
        run.rename = [&](int dirFd, const std::string& oldName, const std::string& newName) -> platform::RenameResult {
            const std::lock_guard lock(mutex);
            ++renames;
            events.push_back("rename");
            return platform::renameNoReplaceDetailed(dirFd, oldName, newName);
        };
        // Asks for a stop after two renames. With three jobs, others already under way may still
        // finish, so the checks below compare with the result's own count and not with 2.
        run.cancelled = [&] {
            const std::lock_guard lock(mutex);
            return renames >= 2;
        };
        run.sync = [&](int) {
            const std::lock_guard lock(mutex);
            events.push_back("sync");
            return 0;
        };
        run.syncFolder = {}; // each volume synced whole, however few of its folders changed
        const batch::BatchResult result = actions::renameFolders(library.queue, library.plan, run);
        EXPECT_TRUE(result.cancelled) << jobs;
        ASSERT_FALSE(result.renamed.empty()) << jobs;
        ASSERT_FALSE(events.empty()) << jobs;
        EXPECT_EQ(events.back(), "sync") << jobs;
        // The three folders lie in one temporary folder, so a single volume is to be synced.
        EXPECT_EQ(std::count(events.begin(), events.end(), "sync"), 1) << jobs;
        EXPECT_EQ(std::count(events.begin(), events.end(), "rename"), static_cast<long>(result.renamed.size())) << jobs;
    }
}

// Up to foldersSyncedOneByOne changed folders are synced one at a time; one more than that, and
// their volume is synced once instead.
TEST(RenameFoldersSyncChoice, FewChangedFoldersAreFsyncedEachAndManyHaveTheirVolumeSynced)
{
    struct Case {
        std::vector<int> files; // per folder
        int syncError;          // of every sync
        // The expected number of calls to syncFolder and to sync.
        std::size_t folderSyncs, volumeSyncs;
    };
    const std::size_t few = batch::foldersSyncedOneByOne;
    // One folder with two files needs one sync, exactly few folders need few, and few + 1 folders
    // need a single volume sync. In the last case both folders are tried although the first sync
    // fails.
    for (const Case& c : {Case{{2}, 0, 1, 0}, Case{std::vector<int>(few, 1), 0, few, 0},
                          Case{std::vector<int>(few + 1, 1), 0, 0, 1}, Case{{2, 2}, EIO, 2, 0}}) {
        Library library(c.files);
        std::mutex mutex;
        // Holds the distinct folders. Together with the count of calls it shows that no folder was
        // synced twice while another was missed.
        std::set<ino_t> folderSynced;
        std::size_t folderSyncs = 0, volumeSyncs = 0;
        // No rename is set, so the files are really renamed, and the library is built anew for
        // each case.
        actions::RunOptions run;
        run.syncFolder = [&](int dirFd) {
            const std::lock_guard lock(mutex);
            ++folderSyncs;
            folderSynced.insert(inodeOf(dirFd));
            return c.syncError;
        };
        run.sync = [&](int) {
            const std::lock_guard lock(mutex);
            ++volumeSyncs;
            return c.syncError;
        };
        const batch::BatchResult result = actions::renameFolders(library.queue, library.plan, run);
        const std::string what = std::to_string(c.files.size()) + " folders";
        EXPECT_EQ(result.renamed.size(), library.plan.order.size()) << what;
        EXPECT_EQ(folderSyncs, c.folderSyncs) << what;
        EXPECT_EQ(volumeSyncs, c.volumeSyncs) << what;
        if (c.folderSyncs > 0) {
            EXPECT_EQ(folderSynced.size(), c.files.size()) << what << ": each changed folder once";
        }
        if (c.syncError != 0) {
            EXPECT_EQ(syncText(result.syncProblem), "the renames in " + library.root.file("f0") + "/ may not survive a crash: "
                                              + batch::renameFailureReason(c.syncError, {}));
        } else {
            EXPECT_EQ(syncText(result.syncProblem), "") << what;
        }
    }
}

// Four writable folders and two on a read-only bind mount of the same file system,
// queued among them: w0, ro/r0, w1, w2, ro/r1, w3.
struct ReadOnlyAmongWritable {
    TempFolder root;
    std::unique_ptr<ReadOnlyBind> bind;
    batch::RenameQueue queue;
    batch::Plan plan;
    // The files run from t0_u1_v1.tif to t9_u10_v1.tif. Six folders make 60 files: 40 that can be
    // renamed and 20 on the read-only mount.
    static constexpr int perFolder = 10;

    ReadOnlyAmongWritable()
    {
        // r0 and r1 are filled through store, which stays writable; the queue reaches them through
        // ro.
        for (const char* folder : {"w0", "w1", "w2", "w3", "store/r0", "store/r1"}) {
            root.makeFolder(folder);
            for (int i = 0; i < perFolder; ++i)
                root.write(std::string(folder) + "/" + numbered("t", i) + numbered("_u", i + 1) + "_v1.tif", folder);
        }
        // The mount point has to exist before the bind mount is made.
        root.makeFolder("ro");
        bind = std::make_unique<ReadOnlyBind>(root.file("store"), root.file("ro"));
        // Without the mount the queue and plan stay empty. A test has to look at bind->problem()
        // first and skip.
        if (!bind->problem().empty())
            return;
        // The read-only folders stand between writable ones, so a stop that spread too far would
        // show in w1, w2 or w3.
        for (const char* folder : {"w0", "ro/r0", "w1", "w2", "ro/r1", "w3"}) {
            const std::string path = root.file(folder);
            platform::NameList names;
            for (const std::string& name : root.names(folder))
                names.push_back(name);
            queue.append({path, Folder::open(path)->id()}, names);
        }
        plan = batch::planBatch(queue, naming::Conversion{}, batch::lookAtDisk(queue));
    }
    ~ReadOnlyAmongWritable() { bind.reset(); } // before the folders go
};

// The mount and the writable folders share a file system, so the 40 writable files go through only
// if the stop is kept to the mount.
TEST(RenameFolders, AReadOnlyBindMountStopsItselfOnlyWhateverTheJobs)
{
    // The files found in the writable folders after each run, by number of jobs, to compare the
    // two end states.
    std::map<unsigned, std::set<std::string>> renamedByJobs;
    for (const unsigned jobs : {1u, 8u}) {
        ReadOnlyAmongWritable library;
        if (!library.bind->problem().empty())
            GTEST_SKIP() << library.bind->problem();
        const batch::BatchResult result = actions::renameFolders(library.queue, library.plan, {.jobs = jobs});
        for (const char* folder : {"w0", "w1", "w2", "w3"}) {
            for (const std::string& name : library.root.names(folder))
                renamedByJobs[jobs].insert(std::string(folder) + "/" + name);
        }
        // Looked up through store, where the same files are seen without the mount: the old names
        // with _u must still be there.
        for (const char* folder : {"store/r0", "store/r1"}) {
            for (const std::string& name : library.root.names(folder))
                EXPECT_TRUE(name.find("_u") != std::string::npos) << jobs << ": " << folder << "/" << name;
        }
        EXPECT_EQ(result.renamed.size(), 40u) << jobs;
        EXPECT_FALSE(result.cancelled) << jobs;
        // Every file on the read-only mount is reported, as failed or not tried.
        EXPECT_EQ(result.failures.size() + result.notTried, 20u) << jobs;
        for (const batch::Failure& failure : result.failures) {
            EXPECT_EQ(failure.reason, "the disk is read-only") << jobs;
            EXPECT_TRUE(library.queue.folder(library.queue[failure.row].folder).path.find("/ro/") != std::string::npos);
        }
        ASSERT_EQ(result.stopped.size(), 1u) << jobs;
        // One job fails on the first file of ro/r0 and leaves its other 9 and the 10 of ro/r1,
        // which makes 19. With eight jobs both folders may fail a file before the stop is known,
        // so the split is not fixed.
        if (jobs == 1) {
            EXPECT_EQ(result.failures.size(), 1u);
            EXPECT_EQ(stopsText(result.stops), "the disk is read-only; 19 files were not tried in " + library.root.file("ro/r0") +
                                             ", " + library.root.file("ro/r1"));
        } else {
            EXPECT_TRUE(stopsText(result.stops).starts_with("the disk is read-only; ")) << stopsText(result.stops);
        }
    }
    EXPECT_EQ(renamedByJobs[1], renamedByJobs[8]);
    EXPECT_EQ(renamedByJobs[1].size(), 40u);
    // Tile 10 becomes UDIM 1010, counted from 1001 for tile 1: t9_u10_v1.tif turns into
    // t9.1010.tif.
    EXPECT_TRUE(renamedByJobs[1].count("w3/t9.1010.tif"));
}

TEST(RenameFolders, CancelStopsEveryFolderBeforeItsNextRename)
{
    // Shared by both runs, since the fake rename leaves the files as they are.
    Library library({50, 50, 50, 50});
    for (const unsigned jobs : {1u, 4u}) {
        FakeRename fake;
        fake.slow = true;
        std::atomic<bool> cancel = false;
        std::atomic<std::size_t> callsWhenCancelled = 0;
        fake.failure = [&](const std::string&) { // called with fake's lock held
            // Other threads may have started renames in between: the first call to see
            // 30 or more cancels.
            if (fake.calls.size() >= 30 && !cancel) {
                // Stored before cancel is set, so whoever sees the cancel also sees the count. The
                // fake's lock lets one call at a time in here, so the pair is set once.
                callsWhenCancelled = fake.calls.size();
                cancel = true;
            }
            return 0;
        };
        actions::RunOptions run{.rename = fake.fn(), .jobs = jobs};
        std::vector<std::pair<std::size_t, std::size_t>> progress;
        std::mutex progressMutex;
        run.progress = [&](std::size_t done, std::size_t total) {
            const std::lock_guard lock(progressMutex);
            progress.emplace_back(done, total);
            // Returning false from progress is what cancels this run.
            return !cancel.load();
        };
        const batch::BatchResult result = actions::renameFolders(library.queue, library.plan, run);

        EXPECT_TRUE(result.cancelled) << jobs;
        EXPECT_TRUE(stopsText(result.stops).empty()) << jobs;
        // The fake refuses nothing, so every call made has to be in the result as renamed.
        EXPECT_EQ(result.renamed.size(), fake.calls.size()) << jobs;
        EXPECT_EQ(result.renamed.size() + result.notTried, 200u) << jobs;
        // Renames already under way when the cancel came finish; no other starts.
        EXPECT_LE(fake.calls.size(), callsWhenCancelled + jobs - 1) << jobs;
        // Progress counts the renames of every folder against all of them, up to the cancel.
        ASSERT_FALSE(progress.empty());
        // Progress is told once before the first rename is done, with the total already known.
        EXPECT_EQ(progress.front(), (std::pair<std::size_t, std::size_t>(0, 200))) << jobs;
        // Reports from several jobs may arrive out of order, so the highest is looked for. Pairs
        // compare by their first value, the number done.
        const std::size_t mostDone = std::max_element(progress.begin(), progress.end())->first;
        EXPECT_LE(mostDone, result.renamed.size()) << jobs;
        // A call is noted before its rename is counted as done, so the count may lag by one call
        // for each job.
        EXPECT_GE(mostDone + jobs, callsWhenCancelled.load()) << jobs;
    }
}

// Also cancels through run.cancelled, where the test before this one uses the return value of
// progress.
TEST(RenameFolders, EveryFolderIsFinishedOnceAlsoWhenACancelCameBeforeItStarted)
{
    // Six folders on two jobs, cancelled in the second: the last ones never start, and
    // are finished all the same, so that a caller waiting for a folder to finish before
    // it shows a later one's renames is never held back.
    Library library({40, 40, 40, 40, 40, 40});
    for (const unsigned jobs : {1u, 2u}) {
        FakeRename fake;
        std::atomic<bool> cancel = false;
        fake.failure = [&](const std::string&) { // called with fake's lock held
            // With one job the fiftieth call is the tenth in f1: 40 in f0 and 10 more.
            if (fake.calls.size() >= 50)
                cancel = true;
            return 0;
        };
        actions::RunOptions run{.rename = fake.fn(), .jobs = jobs};
        run.cancelled = [&] { return cancel.load(); };
        std::mutex finishedMutex;
        std::vector<std::size_t> finished;
        run.finished = [&](std::size_t part) {
            const std::lock_guard lock(finishedMutex);
            finished.push_back(part);
        };
        const batch::BatchResult result = actions::renameFolders(library.queue, library.plan, run);
        ASSERT_TRUE(result.cancelled) << jobs;
        // Of 240 files about 50 are tried, so about 190 are left, far more than the 80 of two
        // whole folders.
        EXPECT_GT(result.notTried, 2u * 40) << jobs << ": some folders never started";
        std::sort(finished.begin(), finished.end());
        EXPECT_EQ(finished, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << jobs;
    }
}

// A folder of tile files queued whole, and the undo history of the test.
struct Batch {
    TempFolder root;
    history::Journal journal{stateFolder()};
    batch::RenameQueue queue;

    explicit Batch(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            root.write(name);
        queue.append({root.path(), platform::Folder::open(root.path())->id()}, platform::NameList(names));
    }
    // Looks at the disk as it is now, so a plan made before a run does not fit the folder after
    // it.
    actions::PlannedBatch plan() const { return actions::planQueue(queue, naming::Conversion{}); }
    // The number of batches in the history, undone ones included. Reading through the result takes
    // for granted that the history could be listed.
    std::size_t recorded() const { return journal.list()->size(); }
};

// If the run broke off after a rename, the record would already be there to undo it from. So the
// history is counted inside the rename callback, before the file moves.
TEST(RunBatch, RecordsThePlanBeforeTheFirstRenameAndKeepsItWhenAFileWasRenamed)
{
    Batch batch({"a_u1_v1.tif", "a_u2_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    std::vector<std::size_t> recordedAtEachRename;
    actions::RunOptions run;
    run.rename = [&](int dirFd, const std::string& oldName, const std::string& newName) {
        recordedAtEachRename.push_back(batch.recorded());
        return platform::renameNoReplace(dirFd, oldName, newName);
    };
    // The plan is lent and the picture of the disk is moved in, so planned.disk is not to be used
    // after this.
    const actions::BatchOutcome outcome =
        actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk), run);

    // One batch is on record at the first rename already, and the second rename adds none.
    EXPECT_EQ(recordedAtEachRename, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(outcome.result.renamed.size(), 2u);
    EXPECT_FALSE(outcome.historyError.failed());
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a.1001.tif", "a.1002.tif"}));
    EXPECT_EQ(batch.recorded(), 1u);
}

// The record is written ahead of the renames, so a run in which each one fails has to remove it
// again.
TEST(RunBatch, ABatchThatRenamedNothingIsTakenOutOfTheHistory)
{
    Batch batch({"a_u1_v1.tif", "a_u2_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    actions::RunOptions run;
    run.rename = [](int, const std::string&, const std::string&) { return EACCES; };
    const actions::BatchOutcome outcome =
        actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk), run);

    EXPECT_EQ(outcome.result.failures.size(), 2u);
    EXPECT_EQ(batch.recorded(), 0u) << "an undo would find nothing of it to undo";
    EXPECT_FALSE(actions::prepareUndo(batch.journal).batch);
}

// An undo history that cannot be written: how its folder is made so, and the words of
// the error that say why.
struct Unwritable {
    // Also the name of the generated test, so it has to be letters and digits and unique in the
    // table.
    const char* name;
    // Called with a path that does not exist yet; it puts there what the history is to refuse.
    std::function<void(const std::string& folder)> make;
    std::string why; // with FOLDER for the folder's path
    bool needsRoot = false;
};

void PrintTo(const Unwritable& row, std::ostream* out) { *out << row.name; }

// How the caller answers the question whether to run without undo.
enum class Answer { NotAsked, No, Yes };

class UnwritableHistory : public testing::TestWithParam<Unwritable> {};

// Runs each kind of folder with the three answers. Yes alone lets the rename happen; in each case
// the reason is kept in historyError.
TEST_P(UnwritableHistory, RenamesNothingUnlessTheCallerSaysToGoOnWithoutUndo)
{
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    for (const Answer answer : {Answer::NotAsked, Answer::No, Answer::Yes}) {
        Batch batch({"a_u1_v1.tif"});
        // A fresh place for each answer, since make expects nothing at the folder's path.
        const TempFolder home;
        const std::string folder = home.file("tile2udim");
        GetParam().make(folder);
        std::string why = GetParam().why;
        // Each row's text has to hold FOLDER: otherwise find gives npos and replace throws. The
        // first occurrence alone is replaced.
        why.replace(why.find("FOLDER"), 6, folder);
        const history::Journal unwritable(folder);
        actions::PlannedBatch planned = batch.plan();
        std::vector<std::string> events;
        actions::RunOptions run;
        if (answer != Answer::NotAsked) {
            run.cannotRecord = [&](const platform::Error& error) {
                events.push_back("asked: " + error.text());
                return answer == Answer::Yes;
            };
        }
        run.rename = [&](int dirFd, const std::string& oldName, const std::string& newName) {
            events.push_back("rename " + oldName);
            return platform::renameNoReplace(dirFd, oldName, newName);
        };
        // Taken after make, so it holds what make created, such as tile2udim and tile2udim.real
        // for the linked folder.
        const std::set<std::string> before = home.names();
        const actions::BatchOutcome outcome =
            actions::runBatch(unwritable, "test", batch.queue, planned.plan, std::move(planned.disk), run);

        const int said = static_cast<int>(answer);
        EXPECT_EQ(outcome.historyError.text(), why) << said;
        EXPECT_EQ(home.names(), before) << "nothing written beside the folder " << said;
        if (answer == Answer::Yes) {
            // The question comes before the rename, and it is asked once.
            EXPECT_EQ(events, (std::vector<std::string>{"asked: " + why, "rename a_u1_v1.tif"}));
            EXPECT_FALSE(outcome.refused);
            EXPECT_EQ(batch.root.names(), std::set<std::string>{"a.1001.tif"});
        } else {
            EXPECT_EQ(events, answer == Answer::No ? std::vector<std::string>{"asked: " + why} : std::vector<std::string>{})
                << said;
            EXPECT_TRUE(outcome.refused) << said;
            EXPECT_TRUE(outcome.result.renamed.empty()) << said;
            EXPECT_EQ(batch.root.names(), std::set<std::string>{"a_u1_v1.tif"}) << said;
        }
    }
}

// The texts are compared whole, so the table fixes the wording of each refusal. The last row alone
// sets needsRoot, because changing a folder's owner takes root.
INSTANTIATE_TEST_SUITE_P(
    RunBatch, UnwritableHistory,
    testing::Values(
        Unwritable{"AFile", [](const std::string& folder) { std::ofstream(folder) << "x"; },
                   "cannot use FOLDER: not a directory"},
        Unwritable{"ADanglingLink", [](const std::string& folder) { ASSERT_EQ(::symlink("nowhere", folder.c_str()), 0); },
                   "cannot use FOLDER: no such file or directory"},
        Unwritable{"ALinkToAFolder",
                   [](const std::string& folder) {
                       // The folder behind the link has mode 0700 and the right owner, so the link
                       // is the one thing left to refuse.
                       ASSERT_EQ(::mkdir((folder + ".real").c_str(), 0700), 0);
                       ASSERT_EQ(::symlink((folder + ".real").c_str(), folder.c_str()), 0);
                   },
                   "the undo history folder FOLDER is a symbolic link; tile2udim will not use it"},
        Unwritable{"OpenToOthers",
                   [](const std::string& folder) {
                       ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                       // Set by chmod because the umask can take bits away from the mode given to
                       // mkdir.
                       ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
                   },
                   "the undo history folder FOLDER is writable by others; tile2udim will not use it"},
        Unwritable{"OpenToItsGroup",
                   [](const std::string& folder) {
                       ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                       // Write permission for the group is enough for the refusal, with the same
                       // words as for everybody.
                       ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
                   },
                   "the undo history folder FOLDER is writable by others; tile2udim will not use it"},
        Unwritable{"OwnedByAnotherUser",
                   [](const std::string& folder) {
                       ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                       // 1000 above the test's own user id, so it is sure to differ from it. The
                       // group is left as it was.
                       ASSERT_EQ(::chown(folder.c_str(), ::geteuid() + 1000, ::getegid()), 0);
                   },
                   "the undo history folder FOLDER belongs to another user; tile2udim will not use it", true}),
    [](const testing::TestParamInfo<Unwritable>& info) { return std::string(info.param.name); });

// Undoes one batch in two goes. A cancelled undo must leave the batch open, and the next one takes
// up the files that are left.
TEST(UndoBatch, IsMarkedUndoneOnlyOnceItWentThrough)
{
    Batch batch({"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk));

    // Cancelled after one file: the batch stays to undo, and the next undo finishes it.
    const actions::UndoPreparation first = actions::prepareUndo(batch.journal);
    ASSERT_TRUE(first.ready());
    actions::RunOptions cancelAfterOne;
    // Goes on while nothing is done yet and stops the undo once one file is back.
    cancelAfterOne.progress = [](std::size_t done, std::size_t) { return done < 1; };
    const actions::UndoOutcome cancelled = actions::runUndo(batch.journal, first, cancelAfterOne);
    EXPECT_TRUE(cancelled.result.cancelled);
    EXPECT_EQ(cancelled.result.renamedBack.size(), 1u);

    const actions::UndoPreparation second = actions::prepareUndo(batch.journal);
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(second.batch->id, first.batch->id);
    // One of the three files has its old name again, so the second plan counts it as not renamed
    // and takes back the other two.
    EXPECT_EQ(second.plan.notRenamed, 1u) << "the file already back";
    const actions::UndoOutcome finished = actions::runUndo(batch.journal, second);
    EXPECT_TRUE(finished.result.finished());
    EXPECT_EQ(finished.result.renamedBack.size(), 2u);
    EXPECT_FALSE(finished.markError.failed());
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif"}));

    // No batch and no error: an empty history to undo is not a failure.
    const actions::UndoPreparation none = actions::prepareUndo(batch.journal);
    EXPECT_FALSE(none.batch) << "the batch is undone";
    EXPECT_FALSE(none.historyError.failed());
}

TEST(RunBatch, AHistoryOnAFullDiskRenamesNothing)
{
    const TempFolder disk;
    // Root is checked first, so the mount is not tried without it. The whole disk holds 64 KiB.
    if (::geteuid() != 0 || ::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "a small disk of its own needs root and a tmpfs mount";
    // Declared after disk, so it is destroyed first and the mount is gone before the temporary
    // folder is removed. MNT_DETACH takes it away even if something on it is still in use.
    struct Unmount {
        const std::string& path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk.path()};
    const std::string folder = disk.file("tile2udim");
    // Made while there is room, so that it is the write of the journal that fails and not the
    // making of its folder.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    {
        // The block closes the file, so what is still buffered is written out before the run
        // starts.
        std::ofstream filler(disk.file("filler"), std::ios::binary);
        const std::string block(4096, 'x');
        // 64 blocks of 4096 bytes are 256 KiB, four times what the disk holds; the loop ends early
        // once the stream fails.
        for (int i = 0; i < 64 && filler; ++i)
            filler << block;
    }
    // Its files are in a temporary folder of their own and not on the full disk, so the history
    // alone can fail.
    Batch batch({"a_u1_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    const actions::BatchOutcome outcome =
        actions::runBatch(history::Journal(folder), "test", batch.queue, planned.plan, std::move(planned.disk));
    // No cannotRecord is given, so a history that cannot be written refuses the run.
    EXPECT_TRUE(outcome.refused);
    EXPECT_EQ(outcome.historyError.text(), "cannot write a journal in " + folder + ": no space left on device");
    EXPECT_EQ(batch.root.names(), std::set<std::string>{"a_u1_v1.tif"});
    EXPECT_TRUE(disk.names("tile2udim").empty()) << "no temporary is left behind";
}

// How an undo is stopped before its end: a failure every further file would meet,
// through the rename seam, or a cancel, as the tool's Ctrl+C asks for it.
struct UndoStop {
    const char* name;
    int error;      // the second rename's failure, or 0
    bool cancelled; // stopped by options.cancelled after the first rename
};

void PrintTo(const UndoStop& row, std::ostream* out) { *out << row.name; }

class StoppedUndo : public testing::TestWithParam<UndoStop> {};

// Stops the undo after one of three files, by an error or by a cancel; the two have to leave the
// same state behind.
TEST_P(StoppedUndo, IsNotMarkedUndoneAndTheNextUndoFinishesIt)
{
    Batch batch({"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk));

    const actions::UndoPreparation first = actions::prepareUndo(batch.journal);
    ASSERT_TRUE(first.ready());
    int calls = 0;
    actions::RunOptions stopping;
    stopping.rename = [&](int dirFd, const std::string& oldName, const std::string& newName) {
        // The second call returns the case's error without touching the file; the others really
        // rename. With an error of 0 each call goes through.
        return ++calls == 2 && GetParam().error != 0 ? GetParam().error : platform::renameNoReplace(dirFd, oldName, newName);
    };
    // Asks for the stop once a rename was called, so the cancelled case also gets one file back.
    if (GetParam().cancelled)
        stopping.cancelled = [&] { return calls >= 1; };
    const actions::UndoOutcome stopped = actions::runUndo(batch.journal, first, stopping);
    EXPECT_FALSE(stopped.result.finished());
    EXPECT_EQ(stopped.result.renamedBack.size(), 1u);
    // That the batch is not marked undone comes from the stop, and not from a mark that could not
    // be written.
    EXPECT_FALSE(stopped.markError.failed());
    // Partly undone and undone are kept apart, and the batch counts as undone once the rest is
    // back.
    EXPECT_TRUE(batch.journal.list()->front().undoneInPart);
    EXPECT_FALSE(batch.journal.list()->front().undone);

    const actions::UndoPreparation second = actions::prepareUndo(batch.journal);
    ASSERT_TRUE(second.ready()) << "the stopped undo left its batch to undo";
    EXPECT_EQ(second.batch->id, first.batch->id);
    const actions::UndoOutcome finished = actions::runUndo(batch.journal, second);
    EXPECT_TRUE(finished.result.finished());
    // The two files the stopped undo left; the first one already has its old name.
    EXPECT_EQ(finished.result.renamedBack.size(), 2u);
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif"}));
    EXPECT_TRUE(batch.journal.list()->front().undone);
    EXPECT_FALSE(actions::prepareUndo(batch.journal).batch);
}

INSTANTIATE_TEST_SUITE_P(UndoBatch, StoppedUndo,
                         testing::Values(UndoStop{"ReadOnlyVolume", EROFS, false}, UndoStop{"InputOutputError", EIO, false},
                                         UndoStop{"DiskFull", ENOSPC, false}, UndoStop{"Cancelled", 0, true}),
                         [](const testing::TestParamInfo<UndoStop>& info) { return std::string(info.param.name); });

// Here the undo runs to its end but one file fails, which differs from an undo that was stopped.
TEST(UndoBatch, ABatchWithAFileLeftBehindStaysUndoableForTheRest)
{
    Batch batch({"a_u1_v1.tif", "a_u2_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk));
    // Moves a renamed file out of the way, so the undo does not find it under the name it
    // recorded.
    std::filesystem::rename(batch.root.file("a.1002.tif"), batch.root.file("elsewhere.tif"));

    const actions::UndoOutcome part = actions::runUndo(batch.journal, actions::prepareUndo(batch.journal));
    // finished() is true although a file failed: it says that the undo was not stopped, and not
    // that each file went back.
    EXPECT_TRUE(part.result.finished());
    EXPECT_EQ(part.result.renamedBack.size(), 1u);
    EXPECT_EQ(part.result.failures.size(), 1u);
    EXPECT_FALSE(batch.journal.list()->front().undone) << "a file is left to go back";
    EXPECT_TRUE(batch.journal.list()->front().undoneInPart);

    // With the file in its place again, the next undo has this one file to take back and can then
    // mark the batch.
    std::filesystem::rename(batch.root.file("elsewhere.tif"), batch.root.file("a.1002.tif"));
    const actions::UndoPreparation rest = actions::prepareUndo(batch.journal);
    ASSERT_TRUE(rest.ready());
    const actions::UndoOutcome done = actions::runUndo(batch.journal, rest);
    EXPECT_EQ(done.result.renamedBack.size(), 1u);
    EXPECT_TRUE(done.result.failures.empty());
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a_u1_v1.tif", "a_u2_v1.tif"}));
    EXPECT_TRUE(batch.journal.list()->front().undone);
}

TEST(RunBatch, RecordsWhatItsRunRenamedBesideTheJournal)
{
    // Entry by entry in the plan's order; a failure and a cancel each leave theirs unrenamed.
    Batch batch({"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif", "a_u4_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    int calls = 0;
    actions::RunOptions run;
    run.rename = [&](int dirFd, const std::string& oldName, const std::string& newName) {
        ++calls;
        // The second file fails by itself, and the run goes on to the third.
        return oldName == "a_u2_v1.tif" ? EACCES : platform::renameNoReplace(dirFd, oldName, newName);
    };
    // Stops after three calls: a_u1 is renamed, a_u2 fails, a_u3 is renamed and a_u4 is not tried.
    run.cancelled = [&] { return calls >= 3; };
    const actions::BatchOutcome outcome =
        actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk), run);
    EXPECT_TRUE(outcome.result.cancelled);
    EXPECT_FALSE(outcome.endError.failed()) << outcome.endError.text();

    const history::BatchSummary listed = batch.journal.list()->front();
    ASSERT_TRUE(listed.end);
    // Counts the entries planned, including the failed one and the one not tried.
    EXPECT_EQ(listed.files, 4u);
    EXPECT_EQ(listed.end->renamedCount, 2u);
    EXPECT_TRUE(listed.end->cancelled);
    const platform::Result<history::RecordedBatch> loaded = batch.journal.load(listed.id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    std::vector<bool> expected;
    // What the journal should say is worked out from the disk: an entry was renamed if its new
    // name exists there.
    for (const history::JournalEntry& entry : loaded->entries)
        expected.push_back(batch.root.exists(std::string(entry.newName)));
    EXPECT_EQ(expected, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(loaded->renamedByRun, expected);
}

TEST(UndoBatch, UndoesTheOneBatchChosenByItsId)
{
    Batch batch({"a_u1_v1.tif", "b_u1_v1.tif"});
    // Queues a single row of the folder and runs it, so that each call leaves a batch of its own
    // in the history.
    const auto runOne = [&](std::size_t row) {
        batch::RenameQueue one;
        one.append(batch.queue.folder(0), platform::NameList({std::string(batch.queue[row].name)}));
        actions::PlannedBatch planned = actions::planQueue(one, naming::Conversion{});
        actions::runBatch(batch.journal, "test", one, planned.plan, std::move(planned.disk));
    };
    runOne(0);
    runOne(1);
    const std::vector<history::BatchSummary> listed = *batch.journal.list();
    ASSERT_EQ(listed.size(), 2u);
    // The list has the newest batch first, so the second entry is the one that runOne(0) recorded.
    const std::string older = listed[1].id;

    const actions::UndoPreparation chosen = actions::prepareUndo(batch.journal, older);
    ASSERT_TRUE(chosen.ready()) << chosen.journalError.text();
    EXPECT_EQ(chosen.batch->id, older);
    actions::runUndo(batch.journal, chosen);
    // Undoing the older batch leaves b, which the newer one renamed, under its new name.
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a_u1_v1.tif", "b.1001.tif"})) << "the newer batch is left";

    // An id that cannot be undone gives an error in journalError, with one text for a batch
    // already undone and another for an unknown id.
    EXPECT_EQ(actions::prepareUndo(batch.journal, older).journalError.text(), "batch " + older + " is undone already");
    EXPECT_EQ(actions::prepareUndo(batch.journal, "42").journalError.text(), "there is no batch 42 in the undo history");
    // With the older batch undone, the newer one is still there for an undo without an id.
    EXPECT_EQ(actions::prepareUndo(batch.journal).batch->id, listed[0].id) << "plain undo takes the newest not undone";
}

// A preparation holds the history until its undo has run. A second one started meanwhile has to
// wait, and then choose from what is left rather than take the same batch.
TEST(UndoBatch, ASecondUndoWaitsForTheFirstAndTakesTheBatchBeforeIts)
{
    Batch batch({"a_u1_v1.tif", "b_u1_v1.tif"});
    for (std::size_t row = 0; row < batch.queue.size(); ++row) {
        batch::RenameQueue one;
        one.append(batch.queue.folder(0), platform::NameList({std::string(batch.queue[row].name)}));
        actions::PlannedBatch planned = actions::planQueue(one, naming::Conversion{});
        actions::runBatch(batch.journal, "test", one, planned.plan, std::move(planned.disk));
    }
    const std::vector<history::BatchSummary> listed = *batch.journal.list();
    ASSERT_EQ(listed.size(), 2u);

    const actions::UndoPreparation first = actions::prepareUndo(batch.journal);
    ASSERT_TRUE(first.ready());
    ASSERT_EQ(first.batch->id, listed[0].id);

    // The second undo, started while the first holds the history, is told it waits.
    std::mutex mutex;
    // Signals a change of waiting or done; both are read and written under the mutex.
    std::condition_variable changed;
    bool waiting = false;
    bool done = false;
    actions::UndoPreparation second;
    std::thread other([&] {
        // The last argument is called when the preparation finds the history held and has to wait
        // for it.
        actions::UndoPreparation prepared = actions::prepareUndo(batch.journal, {}, [&] {
            const std::lock_guard<std::mutex> lock(mutex);
            waiting = true;
            changed.notify_all();
        });
        const std::lock_guard<std::mutex> lock(mutex);
        // The prepared undo is handed to the outer variable, which keeps it alive after the thread
        // ends.
        second = std::move(prepared);
        done = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        // done is part of the condition so that a preparation that did not wait makes the check
        // below fail instead of leaving the test hanging.
        changed.wait(lock, [&] { return waiting || done; });
        // An EXPECT and not an ASSERT: returning here would destroy a thread that was not joined,
        // which ends the whole program.
        EXPECT_TRUE(waiting && !done) << "the second undo went on beside the first";
    }
    // Lets the second undo go on. first is still in scope at the join, so it is the run of the
    // undo that has to release the history, not the end of first.
    actions::runUndo(batch.journal, first);
    // second is read without the lock from here on, which the join allows.
    other.join();
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(second.batch->id, listed[1].id) << "the second undo takes the batch before the first one's";
    actions::runUndo(batch.journal, second);
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif"}));
}

TEST(RunBatch, AnEndThatCannotBeRecordedIsSaid)
{
    // Once the run has begun, the place of its end is taken by a folder, so that the
    // durable write of the end cannot put its file there.
    Batch batch({"a_u1_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    actions::RunOptions run;
    // Called after the file is renamed. By then the journal is on disk, and its name tells where
    // the end will be written.
    run.renamed = [&](std::size_t, std::size_t) {
        // For a journal named ID.journal this makes the folder ID.end with a folder x inside. A
        // file cannot be renamed over a folder, so writing the end fails.
        for (const auto& entry : std::filesystem::directory_iterator(stateFolder()))
            if (entry.path().extension() == ".journal")
                std::filesystem::create_directories(entry.path().parent_path() / (entry.path().stem().string() + ".end") / "x");
    };
    const actions::BatchOutcome outcome =
        actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk), run);
    // The rename itself stands, and the trouble with the record is told apart from it in endError.
    EXPECT_EQ(outcome.result.renamed.size(), 1u);
    EXPECT_TRUE(outcome.endError.failed());
    EXPECT_NE(outcome.endError.text().find("cannot record the end of the batch in " + stateFolder()), std::string::npos)
        << outcome.endError.text();
}

} // namespace
