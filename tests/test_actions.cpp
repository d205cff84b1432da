#include "actions/PlanQueue.h"
#include "actions/RenameFolders.h"
#include "actions/RunBatch.h"
#include "actions/UndoBatch.h"
#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "platform/fs/Folder.h"
#include "PrivateStateHome.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// text followed by number, written out.
std::string numbered(std::string text, std::size_t number)
{
    text += std::to_string(number);
    return text;
}

// Folders f0 to f5 of tile files, queued and planned as the tool does.
struct Library {
    TempFolder root;
    batch::RenameQueue queue;
    batch::Plan plan;
    std::vector<std::vector<std::size_t>> parts;

    explicit Library(const std::vector<int>& sizes)
    {
        for (std::size_t folder = 0; folder < sizes.size(); ++folder) {
            const std::string folderName = numbered("f", folder);
            const std::string path = root.makeFolder(folderName) + "/";
            std::vector<std::string> names;
            for (int i = 0; i < sizes[folder]; ++i) {
                names.push_back(numbered(numbered("t", i) + "_u", i % 10 + 1) + "_v1.tif");
                root.write(folderName + "/" + names.back());
            }
            queue.append({path, platform::Folder::open(path)->id()}, names);
        }
        plan = batch::planBatch(queue, naming::Conversion{}, batch::lookAtDisk(queue));
        parts = batch::renamesByFolder(queue, plan);
    }
};

// A rename that changes nothing on disk: it notes each call (old name by folder, in
// the order made), may wait a little, and fails as told.
struct FakeRename {
    std::mutex mutex;
    std::map<int, std::vector<std::string>> callsByFolder; // by the folder's descriptor
    std::vector<std::string> calls;
    int running = 0, mostAtOnce = 0;
    std::function<int(const std::string&)> failure = [](const std::string&) { return 0; };
    bool slow = false;

    batch::RenameFn fn()
    {
        return [this](int dirFd, const std::string& oldName, const std::string&) {
            struct stat status;
            ::fstat(dirFd, &status);
            {
                const std::lock_guard lock(mutex);
                callsByFolder[static_cast<int>(status.st_ino)].push_back(oldName);
                calls.push_back(oldName);
                mostAtOnce = std::max(mostAtOnce, ++running);
            }
            if (slow)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            const std::lock_guard lock(mutex);
            --running;
            return failure(oldName);
        };
    }
};

std::vector<std::size_t> rowsOf(const std::vector<batch::RenamedFile>& files)
{
    std::vector<std::size_t> rows;
    for (const batch::RenamedFile& file : files)
        rows.push_back(file.row);
    return rows;
}

std::vector<std::pair<std::size_t, std::string>> failuresOf(const batch::BatchResult& result)
{
    std::vector<std::pair<std::size_t, std::string>> failures;
    for (const batch::Failure& failure : result.failures)
        failures.emplace_back(failure.row, failure.reason);
    return failures;
}

TEST(RenameFolders, PartsAreTheFoldersInPlanOrder)
{
    Library library({3, 0, 2, 4});
    ASSERT_EQ(library.parts.size(), 3u);
    std::vector<std::size_t> joined;
    for (const std::vector<std::size_t>& part : library.parts) {
        for (std::size_t row : part)
            EXPECT_EQ(library.queue[row].folder, library.queue[part.front()].folder);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, library.plan.order);
}

TEST(RenameFolders, AnyNumberOfJobsRenamesEachFolderInPlanOrderAndReportsAsOneRun)
{
    Library library({40, 7, 90, 1, 25, 60});
    const auto refuseSome = [](const std::string& name) { return name.starts_with("t1") ? EACCES : 0; };
    FakeRename whole;
    whole.failure = refuseSome;
    const batch::BatchResult expected = batch::renameRows(library.queue, library.plan, library.plan.order, whole.fn());
    ASSERT_FALSE(expected.failures.empty());

    for (const unsigned jobs : {1u, 2u, 3u, 6u, 8u}) {
        FakeRename fake;
        fake.failure = refuseSome;
        fake.slow = true;
        std::mutex reportedMutex;
        std::vector<std::size_t> finished;
        std::map<std::size_t, std::vector<std::size_t>> reportedByPart;
        actions::RunOptions run{.rename = fake.fn(), .jobs = jobs};
        std::size_t partsTold = 0;
        run.starting = [&](std::size_t parts) { partsTold = parts; };
        run.renamed = [&](std::size_t part, std::size_t row) {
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
        EXPECT_EQ(fake.callsByFolder, whole.callsByFolder) << jobs << ": each folder's renames in plan order";
        EXPECT_LE(fake.mostAtOnce, static_cast<int>(jobs)) << jobs;
        if (jobs > 1) {
            EXPECT_GT(fake.mostAtOnce, 1) << jobs << ": folders side by side";
        }
        std::sort(finished.begin(), finished.end());
        EXPECT_EQ(finished, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << jobs;
        for (std::size_t part = 0; part < library.parts.size(); ++part) {
            std::vector<std::size_t> renamedRows;
            for (std::size_t row : library.parts[part]) {
                if (!library.queue[row].name.starts_with("t1"))
                    renamedRows.push_back(row);
            }
            EXPECT_EQ(reportedByPart[part], renamedRows) << jobs << ", part " << part;
        }
    }
}

TEST(RenameFolders, FailureEveryFileWouldMeetStopsEveryFolderAsOneRunWould)
{
    Library library({30, 30, 30, 30, 30});
    // The folders are told apart by their inodes; f2 turns read-only at its fifth rename.
    struct stat f2;
    ASSERT_EQ(::stat(library.root.file("f2").c_str(), &f2), 0);
    const auto makeFake = [&](FakeRename& fake) {
        fake.failure = [&fake, inode = static_cast<int>(f2.st_ino)](const std::string&) {
            return fake.callsByFolder.count(inode) && fake.callsByFolder[inode].size() >= 5 ? EROFS : 0;
        };
    };
    FakeRename whole;
    makeFake(whole);
    const batch::BatchResult expected = batch::renameRows(library.queue, library.plan, library.plan.order, whole.fn());
    ASSERT_EQ(expected.stopReason, "the disk is read-only; 85 files were not tried");

    FakeRename one;
    makeFake(one);
    const batch::BatchResult sequential = actions::renameFolders(library.queue, library.plan, {.rename = one.fn(), .jobs = 1});
    EXPECT_EQ(rowsOf(sequential.renamed), rowsOf(expected.renamed));
    EXPECT_EQ(failuresOf(sequential), failuresOf(expected));
    EXPECT_EQ(sequential.notTried, expected.notTried);
    EXPECT_EQ(sequential.stopReason, expected.stopReason);
    EXPECT_FALSE(sequential.cancelled);
    EXPECT_EQ(one.calls.size(), whole.calls.size());

    FakeRename many;
    makeFake(many);
    many.slow = true;
    const batch::BatchResult parallel = actions::renameFolders(library.queue, library.plan, {.rename = many.fn(), .jobs = 4});
    EXPECT_EQ(parallel.renamed.size() + parallel.failures.size() + parallel.notTried, 150u);
    EXPECT_EQ(many.calls.size(), parallel.renamed.size() + parallel.failures.size());
    EXPECT_GT(parallel.notTried, 0u);
    EXPECT_EQ(parallel.stopReason, "the disk is read-only; " + std::to_string(parallel.notTried) + " files were not tried");
    EXPECT_FALSE(parallel.cancelled);
}

TEST(RenameFolders, CancelStopsEveryFolderBeforeItsNextRename)
{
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
            return !cancel.load();
        };
        const batch::BatchResult result = actions::renameFolders(library.queue, library.plan, run);

        EXPECT_TRUE(result.cancelled) << jobs;
        EXPECT_TRUE(result.stopReason.empty()) << jobs;
        EXPECT_EQ(result.renamed.size(), fake.calls.size()) << jobs;
        EXPECT_EQ(result.renamed.size() + result.notTried, 200u) << jobs;
        // Renames already under way when the cancel came finish; no other starts.
        EXPECT_LE(fake.calls.size(), callsWhenCancelled + jobs - 1) << jobs;
        // Progress counts the renames of every folder against all of them, up to the cancel.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), (std::pair<std::size_t, std::size_t>(0, 200))) << jobs;
        const std::size_t mostDone = std::max_element(progress.begin(), progress.end())->first;
        EXPECT_LE(mostDone, result.renamed.size()) << jobs;
        EXPECT_GE(mostDone + jobs, callsWhenCancelled.load()) << jobs;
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
    actions::PlannedBatch plan() const { return actions::planQueue(queue, naming::Conversion{}); }
    std::size_t recorded() const { return journal.list()->size(); }
};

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
    const actions::BatchOutcome outcome =
        actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk), run);

    EXPECT_EQ(recordedAtEachRename, (std::vector<std::size_t>{1, 1}));
    EXPECT_EQ(outcome.result.renamed.size(), 2u);
    EXPECT_FALSE(outcome.historyError.failed());
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a.1001.tif", "a.1002.tif"}));
    EXPECT_EQ(batch.recorded(), 1u);
}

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
    const char* name;
    std::function<void(const std::string& folder)> make;
    std::string why; // with FOLDER for the folder's path
    bool needsRoot = false;
};

void PrintTo(const Unwritable& row, std::ostream* out) { *out << row.name; }

// How the caller answers the question whether to run without undo.
enum class Answer { NotAsked, No, Yes };

class UnwritableHistory : public testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableHistory, RenamesNothingUnlessTheCallerSaysToGoOnWithoutUndo)
{
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    for (const Answer answer : {Answer::NotAsked, Answer::No, Answer::Yes}) {
        Batch batch({"a_u1_v1.tif"});
        const TempFolder home;
        const std::string folder = home.file("tile2udim");
        GetParam().make(folder);
        std::string why = GetParam().why;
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
        const std::set<std::string> before = home.names();
        const actions::BatchOutcome outcome =
            actions::runBatch(unwritable, "test", batch.queue, planned.plan, std::move(planned.disk), run);

        const int said = static_cast<int>(answer);
        EXPECT_EQ(outcome.historyError.text(), why) << said;
        EXPECT_EQ(home.names(), before) << "nothing written beside the folder " << said;
        if (answer == Answer::Yes) {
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

INSTANTIATE_TEST_SUITE_P(
    RunBatch, UnwritableHistory,
    testing::Values(
        Unwritable{"AFile", [](const std::string& folder) { std::ofstream(folder) << "x"; },
                   "cannot use FOLDER: not a directory"},
        Unwritable{"ADanglingLink", [](const std::string& folder) { ASSERT_EQ(::symlink("nowhere", folder.c_str()), 0); },
                   "cannot use FOLDER: no such file or directory"},
        Unwritable{"ALinkToAFolder",
                   [](const std::string& folder) {
                       ASSERT_EQ(::mkdir((folder + ".real").c_str(), 0700), 0);
                       ASSERT_EQ(::symlink((folder + ".real").c_str(), folder.c_str()), 0);
                   },
                   "the undo history folder FOLDER is a symbolic link; tile2udim will not use it"},
        Unwritable{"OpenToOthers",
                   [](const std::string& folder) {
                       ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                       ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
                   },
                   "the undo history folder FOLDER is writable by others; tile2udim will not use it"},
        Unwritable{"OpenToItsGroup",
                   [](const std::string& folder) {
                       ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                       ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
                   },
                   "the undo history folder FOLDER is writable by others; tile2udim will not use it"},
        Unwritable{"OwnedByAnotherUser",
                   [](const std::string& folder) {
                       ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
                       ASSERT_EQ(::chown(folder.c_str(), ::geteuid() + 1000, ::getegid()), 0);
                   },
                   "the undo history folder FOLDER belongs to another user; tile2udim will not use it", true}),
    [](const testing::TestParamInfo<Unwritable>& info) { return std::string(info.param.name); });

TEST(UndoBatch, IsMarkedUndoneOnlyOnceItWentThrough)
{
    Batch batch({"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk));

    // Cancelled after one file: the batch stays to undo, and the next undo finishes it.
    const actions::UndoPreparation first = actions::prepareUndo(batch.journal);
    ASSERT_TRUE(first.ready());
    actions::RunOptions cancelAfterOne;
    cancelAfterOne.progress = [](std::size_t done, std::size_t) { return done < 1; };
    const actions::UndoOutcome cancelled = actions::runUndo(batch.journal, first, cancelAfterOne);
    EXPECT_TRUE(cancelled.result.cancelled);
    EXPECT_EQ(cancelled.result.renamedBack.size(), 1u);

    const actions::UndoPreparation second = actions::prepareUndo(batch.journal);
    ASSERT_TRUE(second.ready());
    EXPECT_EQ(second.batch->id, first.batch->id);
    EXPECT_EQ(second.plan.notRenamed, 1u) << "the file already back";
    const actions::UndoOutcome finished = actions::runUndo(batch.journal, second);
    EXPECT_TRUE(finished.result.finished());
    EXPECT_EQ(finished.result.renamedBack.size(), 2u);
    EXPECT_FALSE(finished.markError.failed());
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif"}));

    const actions::UndoPreparation none = actions::prepareUndo(batch.journal);
    EXPECT_FALSE(none.batch) << "the batch is undone";
    EXPECT_FALSE(none.historyError.failed());
}

TEST(RunBatch, AHistoryOnAFullDiskRenamesNothing)
{
    const TempFolder disk;
    if (::geteuid() != 0 || ::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "a small disk of its own needs root and a tmpfs mount";
    struct Unmount {
        const std::string& path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk.path()};
    const std::string folder = disk.file("tile2udim");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    {
        std::ofstream filler(disk.file("filler"), std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler; ++i)
            filler << block;
    }
    Batch batch({"a_u1_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    const actions::BatchOutcome outcome =
        actions::runBatch(history::Journal(folder), "test", batch.queue, planned.plan, std::move(planned.disk));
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
        return ++calls == 2 && GetParam().error != 0 ? GetParam().error : platform::renameNoReplace(dirFd, oldName, newName);
    };
    if (GetParam().cancelled)
        stopping.cancelled = [&] { return calls >= 1; };
    const actions::UndoOutcome stopped = actions::runUndo(batch.journal, first, stopping);
    EXPECT_FALSE(stopped.result.finished());
    EXPECT_EQ(stopped.result.renamedBack.size(), 1u);
    EXPECT_FALSE(stopped.markError.failed());
    EXPECT_TRUE(batch.journal.list()->front().undoneInPart);
    EXPECT_FALSE(batch.journal.list()->front().undone);

    const actions::UndoPreparation second = actions::prepareUndo(batch.journal);
    ASSERT_TRUE(second.ready()) << "the stopped undo left its batch to undo";
    EXPECT_EQ(second.batch->id, first.batch->id);
    const actions::UndoOutcome finished = actions::runUndo(batch.journal, second);
    EXPECT_TRUE(finished.result.finished());
    EXPECT_EQ(finished.result.renamedBack.size(), 2u);
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif"}));
    EXPECT_TRUE(batch.journal.list()->front().undone);
    EXPECT_FALSE(actions::prepareUndo(batch.journal).batch);
}

INSTANTIATE_TEST_SUITE_P(UndoBatch, StoppedUndo,
                         testing::Values(UndoStop{"ReadOnlyVolume", EROFS, false}, UndoStop{"InputOutputError", EIO, false},
                                         UndoStop{"DiskFull", ENOSPC, false}, UndoStop{"Cancelled", 0, true}),
                         [](const testing::TestParamInfo<UndoStop>& info) { return std::string(info.param.name); });

TEST(UndoBatch, ABatchWithAFileLeftBehindStaysUndoableForTheRest)
{
    Batch batch({"a_u1_v1.tif", "a_u2_v1.tif"});
    actions::PlannedBatch planned = batch.plan();
    actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk));
    std::filesystem::rename(batch.root.file("a.1002.tif"), batch.root.file("elsewhere.tif"));

    const actions::UndoOutcome part = actions::runUndo(batch.journal, actions::prepareUndo(batch.journal));
    EXPECT_TRUE(part.result.finished());
    EXPECT_EQ(part.result.renamedBack.size(), 1u);
    EXPECT_EQ(part.result.failures.size(), 1u);
    EXPECT_FALSE(batch.journal.list()->front().undone) << "a file is left to go back";
    EXPECT_TRUE(batch.journal.list()->front().undoneInPart);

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
        return oldName == "a_u2_v1.tif" ? EACCES : platform::renameNoReplace(dirFd, oldName, newName);
    };
    run.cancelled = [&] { return calls >= 3; };
    const actions::BatchOutcome outcome =
        actions::runBatch(batch.journal, "test", batch.queue, planned.plan, std::move(planned.disk), run);
    EXPECT_TRUE(outcome.result.cancelled);
    EXPECT_FALSE(outcome.endError.failed()) << outcome.endError.text();

    const history::BatchSummary listed = batch.journal.list()->front();
    ASSERT_TRUE(listed.end);
    EXPECT_EQ(listed.files, 4u);
    EXPECT_EQ(listed.end->renamedCount, 2u);
    EXPECT_TRUE(listed.end->cancelled);
    const platform::Result<history::RecordedBatch> loaded = batch.journal.load(listed.id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    std::vector<bool> expected;
    for (const history::JournalEntry& entry : loaded->entries)
        expected.push_back(batch.root.exists(std::string(entry.newName)));
    EXPECT_EQ(expected, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(loaded->renamedByRun, expected);
}

TEST(UndoBatch, UndoesTheOneBatchChosenByItsId)
{
    Batch batch({"a_u1_v1.tif", "b_u1_v1.tif"});
    const auto runOne = [&](std::size_t row) {
        batch::RenameQueue one;
        one.append(batch.queue.folder(0), platform::NameList{std::string(batch.queue[row].name)});
        actions::PlannedBatch planned = actions::planQueue(one, naming::Conversion{});
        actions::runBatch(batch.journal, "test", one, planned.plan, std::move(planned.disk));
    };
    runOne(0);
    runOne(1);
    const std::vector<history::BatchSummary> listed = *batch.journal.list();
    ASSERT_EQ(listed.size(), 2u);
    const std::string older = listed[1].id;

    const actions::UndoPreparation chosen = actions::prepareUndo(batch.journal, older);
    ASSERT_TRUE(chosen.ready()) << chosen.journalError.text();
    EXPECT_EQ(chosen.batch->id, older);
    actions::runUndo(batch.journal, chosen);
    EXPECT_EQ(batch.root.names(), (std::set<std::string>{"a_u1_v1.tif", "b.1001.tif"})) << "the newer batch is left";

    EXPECT_EQ(actions::prepareUndo(batch.journal, older).journalError.text(), "batch " + older + " is undone already");
    EXPECT_EQ(actions::prepareUndo(batch.journal, "42").journalError.text(), "there is no batch 42 in the undo history");
    EXPECT_EQ(actions::prepareUndo(batch.journal).batch->id, listed[0].id) << "plain undo takes the newest not undone";
}

} // namespace
