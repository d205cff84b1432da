#include "batch/RenameQueue.h"
#include "platform/RenameNoReplace.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace batch {

// Lets a failed comparison show the conflicts in words.
void PrintTo(const Conflict& conflict, std::ostream* out)
{
    *out << "{" << conflict.row << ", \"" << conflict.reason << "\"}";
}

} // namespace batch

namespace {

using batch::BatchResult;
using batch::Conflict;
using batch::MemoryQueue;
using batch::QueueEntry;

// A file list over plain names, as the window's file list would show them.
class FakeFiles : public batch::SourceList {
public:
    FakeFiles(std::string folder, std::vector<std::string> names) : m_folder(std::move(folder)), m_names(std::move(names)) {}
    std::string folder() const override { return m_folder; }
    std::size_t count() const override { return m_names.size(); }
    std::string name(std::size_t row) const override { return m_names[row]; }
    std::vector<std::size_t> selectedRows() const override { return selected; }
    std::vector<std::size_t> selected;

private:
    std::string m_folder;
    std::vector<std::string> m_names;
};

const batch::RenameFn realRename = platform::renameNoReplace;

std::vector<std::string> queuedNames(const MemoryQueue& queue)
{
    std::vector<std::string> names;
    for (const QueueEntry& entry : queue.entries())
        names.push_back(entry.name);
    return names;
}

BatchResult queueAndRun(const TempFolder& folder, const std::vector<std::string>& names, MemoryQueue& queue,
                        const batch::RenameFn& rename = realRename)
{
    batch::addAll(FakeFiles(folder.path(), names), queue);
    return batch::batchRename(queue, rename);
}

TEST(QueueOperations, AddSelectedTakesSelectedRowsInListOrder)
{
    FakeFiles files("/tex", {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"});
    MemoryQueue queue;
    batch::addSelected(files, queue);
    EXPECT_EQ(queue.count(), 0u) << "nothing selected adds nothing";

    files.selected = {0, 2};
    batch::addSelected(files, queue);
    EXPECT_EQ(queue.entries(), (std::vector<QueueEntry>{{"/tex", "a_u1_v1.tif"}, {"/tex", "c_u1_v1.tif"}}));
}

TEST(QueueOperations, AddAllAppendsEveryEntryAndKeepsRepeats)
{
    MemoryQueue queue;
    batch::addAll(FakeFiles("/tex", {}), queue);
    EXPECT_EQ(queue.count(), 0u);

    batch::addAll(FakeFiles("/tex", {"a", "b"}), queue);
    batch::addAll(FakeFiles("/other", {"a"}), queue);
    EXPECT_EQ(queue.entries(), (std::vector<QueueEntry>{{"/tex", "a"}, {"/tex", "b"}, {"/other", "a"}}));
}

TEST(QueueOperations, ClearSelectedRemovesEverySelectedEntryWhateverThePattern)
{
    MemoryQueue queue;
    batch::addAll(FakeFiles("/tex", {"a", "b", "c", "d", "e", "f"}), queue);
    for (std::size_t row : {1, 2, 4, 5})
        queue.setSelected(row, true);
    batch::clearSelected(queue);
    EXPECT_EQ(queuedNames(queue), (std::vector<std::string>{"a", "d"}));
    EXPECT_TRUE(queue.selectedRows().empty());

    batch::clearList(queue);
    EXPECT_EQ(queue.count(), 0u);
}

TEST(BatchRename, RenamesQueuedTileFilesAndEmptiesTheQueue)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif", "one");
    folder.write("wood_u2_v1.tif", "two");
    MemoryQueue queue;
    const BatchResult result = queueAndRun(folder, {"wood_u1_v1.tif", "wood_u2_v1.tif"}, queue);

    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif", "wood.1002.tif"}));
    EXPECT_EQ(folder.read("wood.1001.tif"), "one");
    EXPECT_EQ(folder.read("wood.1002.tif"), "two");
    EXPECT_EQ(queue.count(), 0u);
    EXPECT_TRUE(result.failures.empty());
    ASSERT_EQ(result.renamed.size(), 2u);
    EXPECT_EQ(result.renamed[1].folder, folder.path());
    EXPECT_EQ(result.renamed[1].oldName, "wood_u2_v1.tif");
    EXPECT_EQ(result.renamed[1].newName, "wood.1002.tif");
}

TEST(BatchRename, EmptyQueueRenamesNothing)
{
    MemoryQueue queue;
    const BatchResult result = batch::batchRename(queue, [](int, const std::string&, const std::string&) {
        ADD_FAILURE() << "nothing to rename";
        return 0;
    });
    EXPECT_TRUE(result.renamed.empty());
    EXPECT_TRUE(result.failures.empty());
}

TEST(BatchRename, ExistingTargetKeepsBothFilesAndTheEntry)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif", "tile");
    folder.write("wood.1001.tif", "already here");
    MemoryQueue queue;
    const BatchResult result = queueAndRun(folder, {"wood_u1_v1.tif"}, queue);

    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
    EXPECT_EQ(folder.read("wood.1001.tif"), "already here");
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].entry.name, "wood_u1_v1.tif");
    EXPECT_EQ(result.failures[0].reason, "a file named wood.1001.tif already exists");
    EXPECT_EQ(queuedNames(queue), (std::vector<std::string>{"wood_u1_v1.tif"}));
}

TEST(BatchRename, VanishedSourceAndFolderAreReportedAndKept)
{
    TempFolder folder;
    const std::string gone = folder.makeFolder("gone");
    folder.write("gone/wood_u1_v1.tif");
    MemoryQueue queue;
    batch::addAll(FakeFiles(folder.path(), {"wood_u3_v1.tif"}), queue); // never existed
    batch::addAll(FakeFiles(gone, {"wood_u1_v1.tif"}), queue);
    std::filesystem::remove_all(gone);

    const BatchResult result = batch::batchRename(queue, realRename);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].reason, "the file is no longer there");
    EXPECT_EQ(result.failures[1].reason, "the folder is no longer there");
    EXPECT_EQ(result.failures[1].entry.folder, gone);
    EXPECT_EQ(queue.count(), 2u);
}

TEST(BatchRename, RepeatedEntryIsRenamedOnceWithoutFailure)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif");
    MemoryQueue queue;
    const BatchResult result = queueAndRun(folder, {"wood_u1_v1.tif", "wood_u1_v1.tif", "wood_u1_v1.tif"}, queue);

    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(result.renamed.size(), 1u);
    EXPECT_EQ(result.skipped, 2u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(queue.count(), 0u);
}

TEST(BatchRename, RunsInTheFolderEachEntryWasQueuedFrom)
{
    TempFolder root;
    const std::string first = root.makeFolder("first");
    const std::string second = root.makeFolder("second");
    root.write("first/wood_u1_v1.tif", "first");
    root.write("second/wood_u1_v1.tif", "second");
    MemoryQueue queue;
    batch::addAll(FakeFiles(first, {"wood_u1_v1.tif"}), queue);
    ASSERT_EQ(::chdir(second.c_str()), 0); // the window now shows the second folder

    const BatchResult result = batch::batchRename(queue, realRename);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(root.names("first"), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(root.read("first/wood.1001.tif"), "first");
    EXPECT_EQ(root.names("second"), (std::set<std::string>{"wood_u1_v1.tif"}));
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(BatchRename, NamesThatAreNotTileNamesLeaveTheQueueUntouched)
{
    TempFolder folder;
    folder.write("notes.txt");
    folder.write("wood.1001.tif");
    MemoryQueue queue;
    const BatchResult result = queueAndRun(folder, {"notes.txt", "wood.1001.tif"}, queue);

    EXPECT_EQ(folder.names(), (std::set<std::string>{"notes.txt", "wood.1001.tif"}));
    EXPECT_EQ(result.skipped, 2u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(queue.count(), 0u);
}

TEST(BatchRename, NameThatIsNotUtf8IsRenamedByteForByte)
{
    TempFolder folder;
    const std::string latin1 = "b\xE9ton_u1_v2.tif";
    folder.write(latin1, "concrete");
    MemoryQueue queue;
    const BatchResult result = queueAndRun(folder, {latin1}, queue);

    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(folder.names(), (std::set<std::string>{"b\xE9ton.1011.tif"}));
    EXPECT_EQ(folder.read("b\xE9ton.1011.tif"), "concrete");
}

TEST(BatchRename, RefusedRenameChangesNothingAndTheRunGoesOn)
{
    TempFolder folder;
    for (const char* name : {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"})
        folder.write(name);
    const auto refuseAandC = [](int dirFd, const std::string& oldName, const std::string& newName) {
        if (oldName[0] == 'a' || oldName[0] == 'c')
            return EACCES;
        return realRename(dirFd, oldName, newName);
    };
    MemoryQueue queue;
    const BatchResult result = queueAndRun(folder, {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"}, queue, refuseAandC);

    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b.1001.tif", "c_u1_v1.tif", "d.1001.tif"}));
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].reason, "permission denied");
    EXPECT_EQ(queuedNames(queue), (std::vector<std::string>{"a_u1_v1.tif", "c_u1_v1.tif"}));
}

TEST(BatchRename, CancelStopsBeforeTheNextRenameAndKeepsTheRestQueued)
{
    TempFolder folder;
    const std::vector<std::string> names{"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif", "d_u1_v1.tif"};
    for (const std::string& name : names)
        folder.write(name);
    MemoryQueue queue;
    batch::addAll(FakeFiles(folder.path(), names), queue);

    std::vector<std::size_t> reported;
    const BatchResult result = batch::batchRename(queue, realRename, [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, 4u);
        reported.push_back(done);
        return done < 2;
    });

    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif", "c_u1_v1.tif", "d_u1_v1.tif"}));
    EXPECT_EQ(queuedNames(queue), (std::vector<std::string>{"c_u1_v1.tif", "d_u1_v1.tif"}));
}

TEST(FindConflicts, EntriesThatWouldShareANameAreAllReported)
{
    TempFolder folder;
    const std::string other = folder.makeFolder("other");
    MemoryQueue queue;
    batch::addAll(FakeFiles(folder.path(), {"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u01_v01.tif", "wood_u1_v001.tif"}), queue);
    batch::addAll(FakeFiles(other, {"wood_u1_v1.tif"}), queue); // the same name in another folder is fine

    EXPECT_EQ(batch::findConflicts(queue), (std::vector<Conflict>{
                                               {0, "wood_u01_v01.tif would also be named wood.1001.tif"},
                                               {2, "wood_u1_v1.tif would also be named wood.1001.tif"},
                                               {3, "wood_u1_v1.tif would also be named wood.1001.tif"},
                                           }));
    EXPECT_TRUE(folder.names("other").empty()) << "finding conflicts writes nothing";
}

TEST(FindConflicts, NameTakenOnDiskIsReportedAndRepeatsAndOtherNamesAreNot)
{
    TempFolder folder;
    folder.write("wood_u1_v1.tif", "tile");
    folder.write("wood.1001.tif", "already here");
    folder.write("wood_u2_v1.tif");
    folder.makeFolder("wood.1003.tif");
    folder.write("wood_u3_v1.tif");
    MemoryQueue queue;
    batch::addAll(FakeFiles(folder.path(), {"wood_u2_v1.tif", "wood_u1_v1.tif", "wood_u2_v1.tif", "notes.txt", "wood_u3_v1.tif"}), queue);

    EXPECT_EQ(batch::findConflicts(queue), (std::vector<Conflict>{
                                               {1, "a file named wood.1001.tif already exists"},
                                               {4, "a file named wood.1003.tif already exists"},
                                           }));
    EXPECT_EQ(folder.read("wood.1001.tif"), "already here");
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
    EXPECT_EQ(queue.count(), 5u) << "the queue is left as it was";
}

TEST(UndoRenames, RenamesBackAndReportsNamesTakenSince)
{
    TempFolder folder;
    folder.write("a_u1_v1.tif", "a");
    folder.write("b_u1_v1.tif", "b");
    folder.write("c_u1_v1.tif", "c");
    MemoryQueue queue;
    const BatchResult result = queueAndRun(folder, {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"}, queue);
    ASSERT_EQ(result.renamed.size(), 3u);

    folder.write("b_u1_v1.tif", "new b");               // the old name is taken again
    std::filesystem::remove(folder.file("c.1001.tif")); // the new name is gone
    const std::vector<batch::Failure> failures = batch::undoRenames(result.renamed, realRename);

    EXPECT_EQ(folder.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif", "b.1001.tif"}));
    EXPECT_EQ(folder.read("a_u1_v1.tif"), "a");
    EXPECT_EQ(folder.read("b_u1_v1.tif"), "new b");
    EXPECT_EQ(folder.read("b.1001.tif"), "b");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].entry.name, "c.1001.tif"); // last renamed is undone first
    EXPECT_EQ(failures[0].reason, "the file is no longer there");
    EXPECT_EQ(failures[1].entry.name, "b.1001.tif");
    EXPECT_EQ(failures[1].reason, "a file named b_u1_v1.tif already exists");
}

} // namespace
