/*
 * Checks that planning and renaming folder by folder on several threads gives what one run over
 * the whole queue gives, and that records from parallel parts come out in part order. File names
 * come from a real temporary folder, but renames go to a fake that only notes them, so one library
 * can be run again and again. The single run supplies the expected rows, failures and order. Where
 * threads stop early the exact split depends on timing, so those tests check sums and bounds
 * instead.
 */
#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "cli/FolderRuns.h"
#include "platform/fs/FolderNames.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

// text followed by number, written out.
std::string numbered(std::string text, std::size_t number)
{
    // text is a copy, so calls can be nested: numbered(numbered("t", 3) + "_u", 4) gives "t3_u4".
    text += std::to_string(number);
    return text;
}

// Folders f0 to f5 of tile files, queued and planned as the tool does.
struct Library {
    TempFolder root;
    batch::RenameQueue queue;
    batch::Plan plan;
    // Queue rows grouped by folder, one list for each folder that has renames.
    std::vector<std::vector<std::size_t>> parts;

    // Takes one size per folder; a size of 0 makes an empty folder that is queued without names.
    explicit Library(const std::vector<int>& sizes)
    {
        for (std::size_t folder = 0; folder < sizes.size(); ++folder) {
            const std::string folderName = numbered("f", folder);
            const std::string path = root.makeFolder(folderName) + "/";
            std::vector<std::string> names;
            for (int i = 0; i < sizes[folder]; ++i) {
                // i = 3 gives t3_u4_v1.tif and i = 12 gives t12_u3_v1.tif. The second number
                // repeats after ten files, so the first keeps the names apart.
                names.push_back(numbered(numbered("t", i) + "_u", i % 10 + 1) + "_v1.tif");
                root.write(folderName + "/" + names.back());
            }
            batch::QueueFolder queued{path, {}};
            platform::folderIdOf(path, queued.id);
            queue.append(queued, names);
        }
        // The plan reflects the disk at this moment; a test that changes files or the queue
        // afterwards has to plan again.
        plan = batch::planBatch(queue, naming::Conversion{}, batch::lookAtDisk(queue));
        parts = batch::renamesByFolder(queue, plan);
    }
};

// A rename that changes nothing on disk: it notes each call (old name by folder, in
// the order made), may wait a little, and fails as told.
struct FakeRename {
    // Guards the call records and the running count. It is not recursive, so failure, which runs
    // under it, must not lock it.
    std::mutex mutex;
    std::map<int, std::vector<std::string>> callsByFolder; // by the folder's descriptor
    std::vector<std::string> calls;
    // Calls inside the fake now, and the highest number seen together.
    int running = 0, mostAtOnce = 0;
    std::function<int(const std::string&)> failure = [](const std::string&) { return 0; };
    bool slow = false;

    batch::RenameFn fn()
    {
        // Captures this, so the fake must outlive every copy of the returned function.
        return [this](int dirFd, const std::string& oldName, const std::string&) {
            struct stat status;
            ::fstat(dirFd, &status);
            {
                const std::lock_guard lock(mutex);
                // The key is the folder's inode number cast to int, not the descriptor, which may
                // differ between runs. That lets the maps of two runs be compared, and a lookup
                // must cast the same way.
                callsByFolder[static_cast<int>(status.st_ino)].push_back(oldName);
                calls.push_back(oldName);
                mostAtOnce = std::max(mostAtOnce, ++running);
            }
            // The lock is released before the wait; if it were held, calls could not overlap and
            // mostAtOnce would stay at 1.
            if (slow)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            const std::lock_guard lock(mutex);
            --running;
            // Runs under the lock and after this call was noted, so failure can read the records
            // and finds the current call counted.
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

// Keeps row and reason, the two things that must match between runs.
std::vector<std::pair<std::size_t, std::string>> failuresOf(const batch::BatchResult& result)
{
    std::vector<std::pair<std::size_t, std::string>> failures;
    for (const batch::Failure& failure : result.failures)
        failures.emplace_back(failure.row, failure.reason);
    return failures;
}

TEST(FolderRuns, PartsAreTheFoldersInPlanOrder)
{
    Library library({3, 0, 2, 4});
    // Four folders give three parts, because the empty f1 has nothing to rename.
    ASSERT_EQ(library.parts.size(), 3u);
    std::vector<std::size_t> joined;
    for (const std::vector<std::size_t>& part : library.parts) {
        for (std::size_t row : part)
            EXPECT_EQ(library.queue[row].folder, library.queue[part.front()].folder);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    // Joining the parts gives back the plan's order, so no row was lost, repeated or moved.
    EXPECT_EQ(joined, library.plan.order);
}

TEST(FolderRuns, FoldersPlannedSideBySideGiveThePlanOfTheWholeQueue)
{
    Library library({12, 0, 30, 5});
    library.root.write("f0/t3.1004.tif");                                   // a new name taken
    // t1_u2_v1.tif is already queued in f0, and u2 and u02 stand for the same number.
    library.queue.append(library.queue[0].folder, "t1_u02_v1.tif");        // would share t1's new name
    library.root.write("f0/t1_u02_v1.tif");
    // Row 20 lies in f2: f0 takes rows 0 to 11 and f1 none, so this is f2's ninth file,
    // t8_u9_v1.tif.
    library.queue.append(library.queue[20].folder, library.queue[20].name); // a repeat
    std::filesystem::remove(library.root.file("f3/t4_u5_v1.tif"));          // gone since queued
    const batch::Plan whole = batch::planBatch(library.queue, naming::Conversion{}, batch::lookAtDisk(library.queue));
    // Without real conflicts and missing files the comparisons below would prove little, so the
    // setup is checked first.
    ASSERT_GT(whole.counts.conflicts, 0u);
    ASSERT_GT(whole.counts.unavailable, 0u);

    // One job, fewer jobs than folders, and more jobs than folders.
    for (const unsigned jobs : {1u, 3u, 8u}) {
        const batch::Plan plan = cli::planFolders(library.queue, naming::Conversion{}, jobs);
        ASSERT_EQ(plan.entries.size(), whole.entries.size());
        for (std::size_t row = 0; row < plan.entries.size(); ++row) {
            EXPECT_EQ(plan.entries[row].status, whole.entries[row].status) << row;
            EXPECT_EQ(plan.newName(row), whole.newName(row)) << row;
            EXPECT_EQ(plan.entries[row].other, whole.entries[row].other) << row;
        }
        EXPECT_EQ(plan.order, whole.order) << jobs;
        EXPECT_EQ(plan.folderProblems, whole.folderProblems) << jobs;
        EXPECT_EQ(plan.counts.conflicts, whole.counts.conflicts) << jobs;
        EXPECT_EQ(plan.counts.unavailable, whole.counts.unavailable) << jobs;
    }
}

TEST(FolderRuns, AnyNumberOfJobsRenamesEachFolderInPlanOrderAndReportsAsOneRun)
{
    Library library({40, 7, 90, 1, 25, 60});
    // Refuses t1 and t10 to t19, so a folder of 40 files has 11 failures. EACCES does not stop a
    // batch, so the rest still gets its turn.
    const auto refuseSome = [](const std::string& name) { return name.starts_with("t1") ? EACCES : 0; };
    FakeRename whole;
    whole.failure = refuseSome;
    const batch::BatchResult expected = batch::runBatch(library.queue, library.plan, whole.fn());
    ASSERT_FALSE(expected.failures.empty());

    for (const unsigned jobs : {1u, 2u, 3u, 6u, 8u}) {
        FakeRename fake;
        fake.failure = refuseSome;
        // The wait makes calls overlap, which the check for more than one at once relies on.
        fake.slow = true;
        std::mutex reportedMutex;
        std::vector<std::size_t> finished;
        std::map<std::size_t, std::vector<std::size_t>> reportedByPart;
        cli::FolderRunCallbacks callbacks;
        // Callbacks may come from several threads at once, so both take the same lock.
        callbacks.renamed = [&](std::size_t part, const batch::RenamedFile& file) {
            const std::lock_guard lock(reportedMutex);
            reportedByPart[part].push_back(file.row);
        };
        callbacks.finished = [&](std::size_t part) {
            const std::lock_guard lock(reportedMutex);
            finished.push_back(part);
        };
        const batch::BatchResult result =
            cli::runFolders(library.queue, library.plan, library.parts, jobs, fake.fn(), callbacks);

        // Folders end in any order, yet the merged result must list its rows as the single run
        // does.
        EXPECT_EQ(rowsOf(result.renamed), rowsOf(expected.renamed)) << jobs;
        EXPECT_EQ(failuresOf(result), failuresOf(expected)) << jobs;
        EXPECT_EQ(result.notTried, 0u) << jobs;
        EXPECT_FALSE(result.cancelled) << jobs;
        EXPECT_EQ(fake.callsByFolder, whole.callsByFolder) << jobs << ": each folder's renames in plan order";
        EXPECT_LE(fake.mostAtOnce, static_cast<int>(jobs)) << jobs;
        if (jobs > 1) {
            EXPECT_GT(fake.mostAtOnce, 1) << jobs << ": folders side by side";
        }
        // The order of finishing depends on the threads. Sorted, the list still shows that each of
        // the six parts finished exactly once.
        std::sort(finished.begin(), finished.end());
        EXPECT_EQ(finished, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << jobs;
        for (std::size_t part = 0; part < library.parts.size(); ++part) {
            std::vector<std::size_t> renamedRows;
            for (std::size_t row : library.parts[part]) {
                // Refused files are not reported as renamed, so they are left out of the expected
                // rows.
                if (!library.queue[row].name.starts_with("t1"))
                    renamedRows.push_back(row);
            }
            EXPECT_EQ(reportedByPart[part], renamedRows) << jobs << ", part " << part;
        }
    }
}

TEST(FolderRuns, FailureEveryFileWouldMeetStopsEveryFolderAsOneRunWould)
{
    Library library({30, 30, 30, 30, 30});
    // The folders are told apart by their inodes; f2 turns read-only at its fifth rename.
    struct stat f2;
    ASSERT_EQ(::stat(library.root.file("f2").c_str(), &f2), 0);
    const auto makeFake = [&](FakeRename& fake) {
        fake.failure = [&fake, inode = static_cast<int>(f2.st_ino)](const std::string&) {
            // count comes first so that the lookup does not add an empty entry for f2. The current
            // call is already noted, so the fifth one is the first to fail.
            return fake.callsByFolder.count(inode) && fake.callsByFolder[inode].size() >= 5 ? EROFS : 0;
        };
    };
    FakeRename whole;
    makeFake(whole);
    const batch::BatchResult expected = batch::runBatch(library.queue, library.plan, whole.fn());
    // f0 and f1 give 30 renames each and f2 gives 4 before its failure: 65 of 150 files tried, 85
    // left.
    ASSERT_EQ(expected.stopReason, "the disk is read-only; 85 files were not tried");

    FakeRename one;
    makeFake(one);
    // One job takes the folders in turn, so even the number of calls must equal that of the single
    // run.
    const batch::BatchResult sequential = cli::runFolders(library.queue, library.plan, library.parts, 1, one.fn());
    EXPECT_EQ(rowsOf(sequential.renamed), rowsOf(expected.renamed));
    EXPECT_EQ(failuresOf(sequential), failuresOf(expected));
    EXPECT_EQ(sequential.notTried, expected.notTried);
    EXPECT_EQ(sequential.stopReason, expected.stopReason);
    EXPECT_FALSE(sequential.cancelled);
    EXPECT_EQ(one.calls.size(), whole.calls.size());

    FakeRename many;
    makeFake(many);
    many.slow = true;
    const batch::BatchResult parallel = cli::runFolders(library.queue, library.plan, library.parts, 4, many.fn());
    // How far the other folders get varies with timing, but each of the 150 files must land in
    // exactly one group.
    EXPECT_EQ(parallel.renamed.size() + parallel.failures.size() + parallel.notTried, 150u);
    // Files counted as not tried must never have reached the rename function.
    EXPECT_EQ(many.calls.size(), parallel.renamed.size() + parallel.failures.size());
    // f2 alone leaves 25 files after its fifth call.
    EXPECT_GT(parallel.notTried, 0u);
    // to_string adds no commas, which fits because the count stays below 1,000.
    EXPECT_EQ(parallel.stopReason, "the disk is read-only; " + std::to_string(parallel.notTried) + " files were not tried");
    EXPECT_FALSE(parallel.cancelled);
}

TEST(FolderRuns, CancelStopsEveryFolderBeforeItsNextRename)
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
                // Stored before cancel is set, and only once, since later calls find cancel
                // already true.
                callsWhenCancelled = fake.calls.size();
                cancel = true;
            }
            // The cancelling call succeeds too, so every call made ends up in renamed.
            return 0;
        };
        cli::FolderRunCallbacks callbacks;
        callbacks.cancelled = [&] { return cancel.load(); };
        const batch::BatchResult result = cli::runFolders(library.queue, library.plan, library.parts, jobs, fake.fn(), callbacks);

        EXPECT_TRUE(result.cancelled) << jobs;
        EXPECT_TRUE(result.stopReason.empty()) << jobs;
        EXPECT_EQ(result.renamed.size(), fake.calls.size()) << jobs;
        // With one job, exactly 30 files are renamed and 170 left. With four, each of the three
        // other threads may still complete one call it had begun.
        EXPECT_EQ(result.renamed.size() + result.notTried, 200u) << jobs;
        // Renames already under way when the cancel came finish; no other starts.
        EXPECT_LE(fake.calls.size(), callsWhenCancelled + jobs - 1) << jobs;
    }
}

// Reads what was written to the file open as fd.
std::string contents(int fd)
{
    // Seeking to the end gives the size and leaves the offset where a plain write would continue;
    // pread then reads from the start without moving it.
    std::string text(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    ::pread(fd, text.data(), text.size(), 0);
    return text;
}

TEST(OrderedRecords, WritesTheFirstUnfinishedPartAtOnceAndHoldsTheLaterOnes)
{
    TempFolder folder;
    // Opened for reading as well, because contents() reads through this same descriptor.
    const int fd = ::open(folder.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    cli::RecordOutput output(fd);
    cli::OrderedRecords records(output, 3);
    records.write(1, "b1 ");
    records.write(2, "c1 ");
    records.write(0, "a1 ");
    // Part 0 is the first unfinished part, so its text goes straight out although parts 1 and 2
    // wrote earlier.
    EXPECT_EQ(contents(fd), "a1 ");
    // Finishing part 2 releases nothing while part 0 is still open.
    records.finish(2);
    records.write(0, "a2 ");
    EXPECT_EQ(contents(fd), "a1 a2 ");
    records.finish(0);
    // Finishing part 0 releases the held b1 and makes part 1 the one that writes directly, as b2
    // shows next.
    EXPECT_EQ(contents(fd), "a1 a2 b1 ");
    records.write(1, "b2 ");
    EXPECT_EQ(contents(fd), "a1 a2 b1 b2 ");
    records.finish(1);
    // Part 2 finished long ago, so its held text follows as soon as part 1 is done.
    EXPECT_EQ(contents(fd), "a1 a2 b1 b2 c1 ");
    // Nothing is held any more, so this must not write anything twice.
    records.finishAll();
    EXPECT_EQ(contents(fd), "a1 a2 b1 b2 c1 ");
    ::close(fd);
}

TEST(OrderedRecords, PartsWrittenFromManyThreadsComeOutInPartOrder)
{
    TempFolder folder;
    const int fd = ::open(folder.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    cli::RecordOutput output(fd);
    const std::size_t parts = 8;
    cli::OrderedRecords records(output, parts);
    std::string expected;
    for (std::size_t part = 0; part < parts; ++part) {
        for (int i = 0; i < 2000; ++i)
            expected += numbered(numbered("", part) + ":", i) + "\n";
    }
    {
        // The threads are joined when this block ends, so the file is complete before it is read.
        std::vector<std::jthread> threads;
        // Later parts start first, which makes it likelier that text has to be held. The test
        // compares before it decrements, so the unsigned part runs from 7 down to 0 and the loop
        // then ends.
        for (std::size_t part = parts; part-- > 0;) {
            threads.emplace_back([&records, part] {
                // A fixed seed per part repeats the same yields in each run, though the threads'
                // timing still varies.
                std::mt19937 random(static_cast<unsigned>(part));
                for (int i = 0; i < 2000; ++i) {
                    records.write(part, numbered(numbered("", part) + ":", i) + "\n");
                    if (random() % 64 == 0)
                        std::this_thread::yield();
                }
                // Without this, the records of later parts would stay held.
                records.finish(part);
            });
        }
    }
    EXPECT_EQ(contents(fd), expected);
    ::close(fd);
}

} // namespace
