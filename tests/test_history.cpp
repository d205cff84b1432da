/*
 * Runs rename batches in temporary folders and checks how their undo history is recorded, listed,
 * pruned, loaded and undone. The usual path is recordAndRun, which looks at disk, plans, records a
 * journal and only then renames, followed by undoLatest or runUndo, which turn the loaded journal
 * into an undo plan and rename the files back. The journal folder on disk is the state that links
 * these steps, so a second Journal on the same folder goes on where the first stopped. Other tests
 * hand-build a DiskView to control names and inodes, or change a journal's bytes or its folder to
 * see what is refused.
 */
#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "history/Journal.h"
#include "history/Undo.h"
#include "platform/fs/RenameNoReplace.h"
#include "naming/TileName.h"
#include "QueueFolder.h"
#include "JournalBytes.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Refuses to overwrite an existing target, unlike a plain rename. Tests that need another
// behaviour pass a function of the same shape: it takes a folder descriptor and the two names, and
// returns 0 or an errno value.
const batch::RenameFn realRename = platform::renameNoReplace;

// Runs plan's renames as any batch's run does, and says what the undo did.
history::UndoResult runUndo(const history::UndoPlan& plan, const batch::RenameFn& rename, const batch::RunCallbacks& callbacks = {})
{
    // An UndoPlan carries its own queue and rename plan, so an undo goes through the same
    // renameRows as a batch. undoResultOf gets the plan as well as the run's result, since the
    // files that were never renamed are counted in the plan.
    return history::undoResultOf(plan, batch::renameRows(plan.queue, plan.plan, plan.plan.order, rename, callbacks));
}

std::uint64_t inodeOf(const std::string& path)
{
    // lstat looks at the name itself, so a symbolic link would give its own inode and not its
    // target's. A name that cannot be looked up gives 0 rather than failing the test here.
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A batch as the window and the tool run it: planned from one look at disk, recorded,
// then run (stopping after `stopAfter` renames, when given, as a kill would).
struct Batch {
    batch::RenameQueue queue;
    batch::Plan plan;
    std::string id; // the recorded batch
    batch::BatchResult result;
};

// The steps depend on their order: the plan and the journal both use the one DiskView taken before
// any rename, and the journal is written before the first file moves, so a run stopped at any
// point leaves a record to undo from. Without newNames the tile tags are converted; with them, row
// i of the queue gets newNames[i]. A failure to record is reported but does not stop the run.
Batch recordAndRun(const history::Journal& journal, batch::RenameQueue queue, std::optional<std::vector<std::string>> newNames = {},
                   std::optional<std::size_t> stopAfter = {})
{
    Batch run;
    run.queue = std::move(queue);
    const batch::DiskView disk = batch::lookAtDisk(run.queue);
    run.plan = newNames ? batch::planRenames(run.queue, *newNames, disk) : batch::planBatch(run.queue, naming::Conversion{}, disk);
    const platform::Result<std::string> recorded = journal.record(run.queue, run.plan, disk, "tile2udim-test");
    EXPECT_EQ(recorded.error().text(), "");
    // Becomes an empty string when recording failed, and also when the plan had nothing to rename,
    // which is no error.
    run.id = *recorded;
    batch::RunCallbacks callbacks;
    // progress is asked before the first rename too, and false stops the run. With stopAfter 2 it
    // answers true for done 0 and 1 and false for 2, leaving two files renamed; with 0 no file is
    // renamed at all.
    if (stopAfter)
        callbacks.progress = [&](std::size_t done, std::size_t) { return done < *stopAfter; };
    run.result = batch::renameRows(run.queue, run.plan, run.plan.order, realRename, callbacks);
    return run;
}

batch::RenameQueue queueOf(const std::string& folder, std::vector<std::string> names)
{
    batch::RenameQueue queue;
    queue.append(queueFolder(folder), std::move(names));
    return queue;
}

// Undoes the latest batch not undone, as the callers do, and marks it undone.
history::UndoResult undoLatest(const history::Journal& journal, const batch::RenameFn& rename = realRename)
{
    // Two layers are checked: the Result tells whether the history could be read, the optional
    // inside it whether a batch is left to undo.
    const platform::Result<std::optional<history::BatchSummary>> latest = journal.latestNotUndone();
    EXPECT_EQ(latest.error().text(), "");
    if (!*latest) {
        ADD_FAILURE() << "nothing to undo";
        return {};
    }
    platform::Result<history::RecordedBatch> recorded = journal.load((*latest)->id);
    EXPECT_TRUE(recorded.ok()) << recorded.error().text();
    // The recorded batch is moved into the plan, so recorded must not be used after this line.
    history::UndoResult result = runUndo(history::planUndo(std::move(*recorded)), rename);
    // An undo that was cut off must stay unmarked, or the next undo would pass over the files it
    // had not reached.
    if (result.finished()) {
        EXPECT_EQ(journal.markUndone((*latest)->id).text(), "");
    }
    return result;
}

std::vector<std::string> reasons(const std::vector<history::UndoProblem>& problems)
{
    std::vector<std::string> result;
    for (const history::UndoProblem& problem : problems)
        result.push_back(problem.reason);
    return result;
}

// A journal in a fresh state folder.
class History : public testing::Test {
protected:
    TempFolder state;
    TempFolder files;
    // Declared after state because its initializer calls state.file, and members are built in
    // declaration order. The folder tile2udim does not exist yet at this point; the first recorded
    // batch makes it.
    history::Journal journal{state.file("tile2udim")};
};

TEST_F(History, JournalKeepsEveryNameAsItsBytes)
{
    // Names chosen to upset a text format: a line break, a byte that is not valid UTF-8, an arrow,
    // a leading dash and a leading space. The hex escape in the second takes in every hex digit
    // that follows and ends here because an underscore comes next; a following letter such as b
    // would be read as part of it.
    const std::vector<std::string> awkward = {"two\nlines_u1_v1.tif", "byte\xFF_u2_v1.tif", "a -> b_u3_v1.tif",
                                              "-dash_u1_v2.tif", " spaced _u1_v3.tif"};
    files.makeFolder("tex");
    files.makeFolder("other\nfolder");
    for (const std::string& name : awkward)
        files.write("tex/" + name, name);
    files.write("other\nfolder/stone_u1_v1.tif");
    batch::RenameQueue queue = queueOf(files.file("tex"), awkward);
    queue.append(queueFolder(files.file("other\nfolder")), {{"stone_u1_v1.tif"}});
    // Taken before the recording and compared in seconds with the listed time, with a tolerance of
    // two.
    const auto before = std::chrono::system_clock::now();
    const Batch run = recordAndRun(journal, std::move(queue));
    ASSERT_EQ(run.result.renamed.size(), 6u);

    const platform::Result<std::vector<history::BatchSummary>> list = journal.list();
    const std::vector<history::BatchSummary>& listed = *list;
    ASSERT_EQ(listed.size(), 1u) << list.error().text();
    EXPECT_EQ(listed[0].id, run.id);
    EXPECT_EQ(listed[0].files, 6u);
    EXPECT_EQ(listed[0].tool, "tile2udim-test");
    EXPECT_EQ(listed[0].folders, (std::vector<std::string>{files.file("tex"), files.file("other\nfolder")}));
    EXPECT_FALSE(listed[0].undone);
    EXPECT_FALSE(listed[0].error.failed()) << listed[0].error.text();
    EXPECT_NEAR(double(listed[0].time), double(std::chrono::system_clock::to_time_t(before)), 2.0);

    platform::Result<history::RecordedBatch> loaded = journal.load(run.id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    const history::RecordedBatch& recorded = *loaded;
    EXPECT_EQ(recorded.summary.id, run.id);
    EXPECT_FALSE(recorded.summary.undone);
    ASSERT_EQ(recorded.folders.size(), 2u);
    EXPECT_EQ(recorded.folders[1].path, files.file("other\nfolder"));
    EXPECT_EQ(recorded.folders[1].id, queueFolder(files.file("other\nfolder")).id);
    ASSERT_EQ(recorded.entries.size(), 6u);
    for (std::size_t i = 0; i < recorded.entries.size(); ++i) {
        const history::JournalEntry& entry = recorded.entries[i];
        // Entry i is expected to describe the i-th file renamed, so the row comes from the run's
        // result; that row then gives the old name from the queue and the new one from the plan.
        const std::size_t row = run.result.renamed[i].row;
        EXPECT_EQ(entry.oldName, run.queue[row].name);
        EXPECT_EQ(entry.newName, run.plan.newName(row));
        // The first five rows belong to tex and the sixth to the other folder, so entry 5 is the
        // one with folder index 1.
        EXPECT_EQ(entry.folder, i < 5 ? 0u : 1u);
        // A rename keeps a file's inode, so the number recorded under the old name must now be
        // found under the new one.
        EXPECT_EQ(entry.inode, inodeOf(recorded.folders[entry.folder].path + "/" + std::string(entry.newName))) << entry.newName;
    }
    EXPECT_EQ(recorded.entries[0].oldName, "two\nlines_u1_v1.tif");
    // Tile u2, v1 becomes 1002, one more than the 1001 of u1, v1, and the raw byte before it
    // survives.
    EXPECT_EQ(recorded.entries[1].newName, "byte\xFF.1002.tif");
    EXPECT_EQ(recorded.entries[2].newName, "a -> b.1003.tif");
}

TEST_F(History, JournalOfALongBatchKeepsEveryFileInOrder)
{
    // A batch of many files, planned against a listing made here, so that no file need
    // exist.
    constexpr std::size_t count = 70000;
    const auto tile = [](std::size_t i, const char* tag) { return std::string("t").append(std::to_string(i)).append(tag); };
    std::vector<std::string> names;
    batch::DiskView disk;
    // One element for the one folder appended below: a DiskView holds its folders in the order of
    // the queue.
    disk.folders.resize(1);
    for (std::size_t i = 0; i < count; ++i) {
        names.push_back(tile(i, "_u1_v1.tif"));
        // Inodes spaced by 3 are distinct and differ from the index, so an entry mixed up with its
        // neighbour shows: file 2 has 1006 and file 3 has 1009. No such file exists, so the
        // journal can take the number from this listing alone.
        disk.folders[0].names.add(names.back(), 1000 + 3 * i);
    }
    batch::RenameQueue queue;
    // names is passed without a move because the loop at the end compares the entries with it.
    queue.append(queueFolder(files.path()), names);
    const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
    ASSERT_EQ(plan.order.size(), count);
    const platform::Result<std::string> id = journal.record(queue, plan, disk, "tile2udim-test");
    ASSERT_EQ(id.error().text(), "");

    platform::Result<history::RecordedBatch> loaded = journal.load(*id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    const history::RecordedBatch& recorded = *loaded;
    ASSERT_EQ(recorded.entries.size(), count);
    // The checks are ASSERT and not EXPECT, so that the first wrong entry ends the test instead of
    // printing up to 70,000 failures.
    for (std::size_t i = 0; i < count; ++i) {
        const history::JournalEntry& entry = recorded.entries[i];
        ASSERT_EQ(entry.oldName, names[i]) << "entry " << i;
        ASSERT_EQ(entry.newName, tile(i, ".1001.tif")) << "entry " << i;
        ASSERT_EQ(entry.inode, 1000 + 3 * i) << "entry " << i;
    }
}

TEST_F(History, APlanWithNothingToRenameIsNotRecorded)
{
    files.write("notes.txt");
    // notes.txt carries no tile tag, so the plan is empty. Recording it succeeds with an empty id,
    // and not even the state folder is created.
    const Batch run = recordAndRun(journal, queueOf(files.path(), {"notes.txt"}));
    EXPECT_EQ(run.id, "");
    EXPECT_FALSE(fs::exists(state.file("tile2udim")));
}

TEST_F(History, KeepsTheNewestHundredBatches)
{
    std::vector<std::string> ids;
    // Batches 0 to 104, one file each. The markers go on batches that will be pruned (0, 1, 2 and
    // 4) and on ones that stay (50, 60 and 70), so that the check of the other files in the folder
    // can tell the two groups apart.
    for (int i = 0; i < 105; ++i) {
        const std::string name = std::to_string(i) + "_u1_v1.tif";
        files.write(name);
        ids.push_back(recordAndRun(journal, queueOf(files.path(), {name})).id);
        if (i < 3 || i == 50) {
            ASSERT_EQ(journal.markUndone(ids.back()).text(), "");
        }
        if (i == 4 || i == 60) {
            ASSERT_EQ(journal.markUndoneInPart(ids.back()).text(), "");
        }
        if (i == 2 || i == 70) {
            ASSERT_EQ(journal.recordEnd(ids.back(), history::RunEnd{{true}, 1, false, false}).text(), "");
        }
    }
    const platform::Result<std::vector<history::BatchSummary>> list = journal.list();
    const std::vector<history::BatchSummary>& listed = *list;
    ASSERT_EQ(listed.size(), history::Journal::kept) << list.error().text();
    EXPECT_EQ(listed.front().id, ids.back());
    // 105 recorded less 100 kept drops batches 0 to 4, which makes batch 5 the oldest left.
    EXPECT_EQ(listed.back().id, ids[5]);
    // Ids are compared as text, and a later batch must have the greater one.
    for (std::size_t i = 1; i < listed.size(); ++i)
        EXPECT_GT(listed[i - 1].id, listed[i].id) << "newest first";
    std::set<std::string> others;
    std::size_t journals = 0;
    // Counts the journals and collects the names of everything else, so a stray marker or
    // temporary file would fail the exact comparison below.
    for (const auto& file : fs::directory_iterator(state.file("tile2udim"))) {
        if (file.path().extension() == ".journal")
            ++journals;
        else
            others.insert(file.path().filename().string());
    }
    EXPECT_EQ(journals, history::Journal::kept);
    EXPECT_EQ(others, (std::set<std::string>{ids[50] + ".undone", ids[60] + ".part-undone", ids[70] + ".end"}))
        << "the files beside the pruned journals went with them, those of the kept ones stay";
    // The list runs from newest to oldest, so batch i stands at 104 - i: batch 50 at 54, batch 60
    // at 44 and batch 70 at 34.
    EXPECT_TRUE(listed[105 - 1 - 50].undone);
    EXPECT_TRUE(listed[105 - 1 - 60].undoneInPart);
    EXPECT_TRUE(listed[105 - 1 - 70].end);
}

// The history stays within its size in bytes: the newest batches as far as they fit
// together, the newest whatever its size, and never the journal of a batch whose run
// still holds it.
TEST(HistorySize, KeepsTheNewestBatchesThatFitAndTheJournalsOfRunningBatches)
{
    // One row sets the size bound under which the fifth batch, number 4, is recorded, and names by
    // number the batches that should still be there afterwards, newest first.
    struct Case {
        const char* name;
        int fitting;       // the bound: the bytes of the newest `fitting` batches, -1 for one byte
        bool lessOneByte;  // and one byte less than that
        int running;       // the batch whose run holds its journal as the newest is recorded, or -1
        std::vector<int> kept;
    };
    const std::vector<Case> cases = {
        {"ThreeFitExactly", 3, false, -1, {4, 3, 2}},
        {"OneByteShortOfThree", 3, true, -1, {4, 3}},
        {"EveryOneFits", 5, false, -1, {4, 3, 2, 1, 0}},
        {"TheNewestWhateverItsSize", -1, false, -1, {4}},
        {"ARunningBatchKeepsItsJournal", -1, false, 1, {4, 1}},
        {"ARunningBatchThatFitsAnyway", 3, false, 2, {4, 3, 2}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const TempFolder state;
        const TempFolder files;
        // Opened with the default bound, which the four small batches recorded through it do not
        // reach, so nothing is pruned before the bounded journal comes into play.
        const history::Journal unbounded(state.file("tile2udim"));
        std::vector<std::string> ids;
        std::vector<std::uint64_t> sizes; // a batch's journal and its run's end
        std::uint64_t journalSize = 0;
        // Lives outside the lambda so that the lock moved into it outlasts the recording of the
        // newest batch. The other locks end with their call, which leaves those batches open to
        // pruning.
        platform::FileLock running;
        const auto record = [&](const history::Journal& journal, int i) {
            // One letter per batch, a to e, keeps the names equally long and so the journals
            // equally large, which the computed bound relies on.
            const std::string name = std::string(1, static_cast<char>('a' + i)) + "_u1_v1.tif";
            files.write(name);
            const batch::RenameQueue queue = queueOf(files.path(), {name});
            const batch::DiskView disk = batch::lookAtDisk(queue);
            const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
            // The newest holds its journal as a batch's run does where another one runs too;
            // otherwise it is kept for being the newest alone.
            platform::FileLock lock;
            // Batches 0 to 3 ask for the lock. The newest asks only in rows with a running batch;
            // in the others it passes null and must be kept without a lock.
            const bool holds = i < 4 || row.running >= 0;
            const platform::Result<std::string> id = journal.record(queue, plan, disk, "tile2udim-test", holds ? &lock : nullptr);
            ASSERT_TRUE(id.ok()) << id.error().text();
            ASSERT_EQ(lock.held(), holds);
            ids.push_back(*id);
            ASSERT_EQ(journal.recordEnd(*id, history::RunEnd{{true}, 1, false, false}).text(), "");
            // Overwritten at each call: after the loop it holds the size of batch 3's journal, and
            // after the last call that of the newest.
            journalSize = fs::file_size(state.file("tile2udim/" + *id + ".journal"));
            sizes.push_back(journalSize + fs::file_size(state.file("tile2udim/" + *id + ".end")));
            if (i == row.running)
                running = std::move(lock);
        };
        for (int i = 0; i < 4; ++i)
            record(unbounded, i);
        // The newest one is pruned for before its run's end is there: its journal alone, as
        // long as the others' (its name is as long).
        sizes.push_back(journalSize);
        // One byte is less than any batch needs, so the rows with fitting -1 leave nothing but the
        // newest batch and a journal held by a run.
        std::uint64_t bound = 1;
        if (row.fitting > 0) {
            bound = 0;
            // Adds up from the newest backwards. With fitting 3 these are sizes[4], the journal
            // expected for batch 4, then sizes[3] and sizes[2]; with one byte less there is no
            // longer room for batch 2.
            for (int i = 0; i < row.fitting; ++i)
                bound += sizes[sizes.size() - 1 - static_cast<std::size_t>(i)];
            bound -= row.lessOneByte ? 1 : 0;
        }
        // A second Journal on the same folder, this one with the bound, so recording through it
        // prunes the batches the first one left there.
        record(history::Journal(state.file("tile2udim"), bound), 4);
        // The bound was worked out from a size assumed for batch 4. If its journal came out with
        // another length, the row would not test the exact edge.
        ASSERT_EQ(journalSize, sizes[4]);

        std::vector<std::string> expected;
        for (const int i : row.kept)
            expected.push_back(ids[static_cast<std::size_t>(i)]);
        const platform::Result<std::vector<history::BatchSummary>> listed = unbounded.list();
        ASSERT_TRUE(listed.ok()) << listed.error().text();
        std::vector<std::string> keptIds;
        for (const history::BatchSummary& batch : *listed)
            keptIds.push_back(batch.id);
        EXPECT_EQ(keptIds, expected);
        std::set<std::string> ends;
        // Each batch had its end recorded, the newest after the pruning, so the ids with an .end
        // file must be exactly the kept ones.
        for (const auto& file : fs::directory_iterator(state.file("tile2udim")))
            if (file.path().extension() == ".end")
                ends.insert(file.path().stem().string());
        EXPECT_EQ(ends, std::set<std::string>(expected.begin(), expected.end())) << "the files beside a journal go with it";
    }
}

TEST_F(History, LeftoversOfAStoppedWriteGoOnceTheyAreOld)
{
    files.write("a_u1_v1.tif");
    files.write("b_u1_v1.tif");
    // Comes first so that the history makes its own folder; the leftovers are put in afterwards.
    recordAndRun(journal, queueOf(files.path(), {"a_u1_v1.tif"}));
    state.write("tile2udim/.01.journal.old123", "stopped long ago");
    state.write("tile2udim/.02.journal.new123", "being written now");
    // Only this one is made two hours old. The other keeps its fresh time, as a write still going
    // on in another process would have.
    fs::last_write_time(state.file("tile2udim/.01.journal.old123"), fs::file_time_type::clock::now() - std::chrono::hours(2));
    // This recording does the clearing: the old leftover goes, the fresh one stays, and neither
    // counts as a batch in the list.
    recordAndRun(journal, queueOf(files.path(), {"b_u1_v1.tif"}));
    EXPECT_FALSE(state.exists("tile2udim/.01.journal.old123"));
    EXPECT_TRUE(state.exists("tile2udim/.02.journal.new123"));
    EXPECT_EQ(journal.list()->size(), 2u);
}

TEST_F(History, AStateFolderThatCannotBeCreatedStopsNoBatch)
{
    // A regular file in the middle of the path makes creating folders below it fail for every
    // user, root included, which a missing permission would not.
    state.write("afile");
    const history::Journal unwritable(state.file("afile/state/tile2udim"));
    files.write("wood_u1_v1.tif");
    batch::RenameQueue queue = queueOf(files.path(), {"wood_u1_v1.tif"});
    const batch::DiskView disk = batch::lookAtDisk(queue);
    const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
    const platform::Result<std::string> recording = unwritable.record(queue, plan, disk, "tile2udim-test");
    EXPECT_FALSE(recording.ok());
    // A failed Result still gives a value here, the empty id, and recordAndRun reads it in the
    // same way.
    EXPECT_EQ(*recording, "");
    EXPECT_EQ(history::cannotUndoMessage(recording.error()),
              "This batch cannot be undone: the undo history cannot be written (cannot create " + state.file("afile/state")
                  + ": not a directory)");
    const platform::Result<std::optional<history::BatchSummary>> latest = unwritable.latestNotUndone();
    // Holds both for an error and for an empty answer; the next check then requires the error and
    // its words.
    EXPECT_FALSE(latest.ok() && *latest);
    EXPECT_EQ(latest.error().text(), "cannot read the undo history in " + state.file("afile/state/tile2udim") + ": not a directory")
        << "the history cannot be read either";
}

TEST_F(History, EachUndoGoesOneBatchFurtherBackAlsoFromAFreshJournal)
{
    files.write("a_u1_v1.tif", "a");
    files.write("b_u1_v1.tif", "b");
    recordAndRun(journal, queueOf(files.path(), {"a_u1_v1.tif"}));
    recordAndRun(journal, queueOf(files.path(), {"b_u1_v1.tif"}));
    EXPECT_EQ(files.names(), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));

    // A Journal made just for this call knows of the two recordings only through what is on disk.
    const history::UndoResult second = undoLatest(history::Journal(state.file("tile2udim")));
    ASSERT_EQ(second.renamedBack.size(), 1u);
    EXPECT_EQ(second.renamedBack[0].folder.get().path, files.path());
    EXPECT_EQ(second.renamedBack[0].name, "b.1001.tif");
    EXPECT_EQ(second.renamedBack[0].oldName, "b_u1_v1.tif");
    EXPECT_EQ(files.names(), (std::set<std::string>{"a.1001.tif", "b_u1_v1.tif"}));

    const history::Journal restarted(state.file("tile2udim"));
    const history::UndoResult first = undoLatest(restarted);
    EXPECT_EQ(first.renamedBack.size(), 1u);
    EXPECT_TRUE(first.failures.empty());
    EXPECT_EQ(files.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif"}));
    EXPECT_EQ(files.read("a_u1_v1.tif"), "a");

    const platform::Result<std::optional<history::BatchSummary>> latest = restarted.latestNotUndone();
    ASSERT_TRUE(latest.ok()) << latest.error().text();
    // Having nothing left to undo is an ok result with an empty optional inside, not an error.
    EXPECT_FALSE(*latest);
    const std::vector<history::BatchSummary> listed = *restarted.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(listed[0].undone && listed[1].undone);
}

TEST_F(History, ADiscardedBatchIsSkippedByUndo)
{
    files.write("a_u1_v1.tif");
    files.write("b_u1_v1.tif");
    const std::string first = recordAndRun(journal, queueOf(files.path(), {"a_u1_v1.tif"})).id;
    const std::string second = recordAndRun(journal, queueOf(files.path(), {"b_u1_v1.tif"})).id;
    // Discarding removes the journal itself, so the batch leaves the list and the one before it
    // becomes the latest. A second discard then fails on the missing file.
    EXPECT_EQ(journal.discard(second).text(), "");
    EXPECT_EQ((*journal.latestNotUndone())->id, first);
    EXPECT_EQ(journal.list()->size(), 1u);
    const std::string gone = state.file("tile2udim/" + second + ".journal");
    EXPECT_EQ(journal.discard(second).text(), "cannot remove " + gone + ": no such file or directory");
}

TEST_F(History, ANewBatchComesAfterEveryBatchThereEvenWhenTheClockWentBack)
{
    files.write("a_u1_v1.tif");
    files.write("b_u1_v1.tif");
    recordAndRun(journal, queueOf(files.path(), {"a_u1_v1.tif"}));
    // A batch recorded when the clock was far ahead.
    const std::string ahead = "10000000000000000000";
    // The content is no journal, but the id in the file name still counts: the next batch gets
    // that id plus one and so sorts as the newest, whatever the real clock says.
    state.write("tile2udim/" + ahead + ".journal", "from the future");
    const std::string id = recordAndRun(journal, queueOf(files.path(), {"b_u1_v1.tif"})).id;
    EXPECT_EQ(id, "10000000000000000001");
    EXPECT_EQ((*journal.latestNotUndone())->id, id);
}

TEST_F(History, ABatchOfManyFoldersIsListedThoughItsHeaderIsLongerThanAFirstRead)
{
    // 400 folders of 250-byte paths: a header of some 110 KB. No folder need exist.
    batch::RenameQueue queue;
    batch::DiskView disk;
    std::vector<std::string> paths;
    for (int i = 0; i < 400; ++i) {
        // 1000 + i has four digits for each i up to 399, so the paths are equally long and differ
        // only near their ends.
        paths.push_back("/nowhere/" + std::string(230, 'd') + std::to_string(1000 + i));
        batch::QueueFolder folder{paths.back(), {}};
        // These folders do not exist and have no inode to look up, so each gets a number of its
        // own, starting at 1.
        folder.id.inode = static_cast<ino_t>(i + 1);
        queue.append(folder, std::vector<std::string>{"wood_u1_v1.tif"});
        // Added in step with the queue's folder, so that both lists keep the same index for it.
        disk.folders.emplace_back().names.add("wood_u1_v1.tif", 5000 + i);
    }
    const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
    ASSERT_EQ(plan.order.size(), paths.size());
    const platform::Result<std::string> id = journal.record(queue, plan, disk, "tile2udim-test");
    ASSERT_TRUE(id.ok()) << id.error().text();

    const platform::Result<std::vector<history::BatchSummary>> listed = journal.list();
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    ASSERT_EQ(listed->size(), 1u);
    // An error here would mean that the list gave up on a header it had not read to its end; the
    // count and the paths below show that it read on.
    EXPECT_EQ(listed->front().error.text(), "");
    EXPECT_EQ(listed->front().files, paths.size());
    EXPECT_EQ(listed->front().folders, paths);
}

TEST_F(History, AJournalThatCannotBeReadIsListedWithWhy)
{
    files.write("a_u1_v1.tif");
    const std::string good = recordAndRun(journal, queueOf(files.path(), {"a_u1_v1.tif"})).id;
    // Ids made of nines sort after the good batch's, so both unreadable journals come first in the
    // list and latestNotUndone has to get past them.
    state.write("tile2udim/99999999999999999998.journal", "not one at all");
    // A folder under a journal's name cannot be read as a file, which gives the system's own error
    // instead of one about the content.
    state.makeFolder("tile2udim/99999999999999999999.journal");

    const platform::Result<std::vector<history::BatchSummary>> listed = journal.list();
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].id, "99999999999999999999");
    EXPECT_EQ((*listed)[0].error.text(), "cannot read " + state.file("tile2udim/99999999999999999999.journal") + ": is a directory");
    EXPECT_EQ((*listed)[1].id, "99999999999999999998");
    EXPECT_EQ((*listed)[1].error.text(), "it is cut short");
    EXPECT_EQ((*listed)[2].id, good);
    EXPECT_FALSE((*listed)[2].error.failed());
    EXPECT_EQ((*journal.latestNotUndone())->id, good) << "the journals that cannot be read are passed over";

    // The newest two alone, as the recent batches show them.
    const platform::Result<std::vector<history::BatchSummary>> newest = journal.list(2);
    ASSERT_TRUE(newest.ok()) << newest.error().text();
    ASSERT_EQ(newest->size(), 2u);
    EXPECT_EQ((*newest)[0].id, "99999999999999999999");
    EXPECT_EQ((*newest)[1].id, "99999999999999999998");
    EXPECT_EQ((*newest)[1].error.text(), "it is cut short");
}

TEST_F(History, EntriesNameTheJournalsFoldersNotTheQueues)
{
    // The queue's first folder has nothing to rename: the journal keeps the second alone.
    TempFolder other;
    other.write("notes.txt");
    files.write("wood_u1_v1.tif");
    batch::RenameQueue queue;
    // Index 0 in the queue but absent from the journal, so the wood folder moves from index 1 to
    // 0. An entry that kept the queue's index would point past the end of the journal's folders.
    queue.append(queueFolder(other.path()), std::vector<std::string>{"notes.txt"});
    queue.append(queueFolder(files.path()), std::vector<std::string>{"wood_u1_v1.tif"});
    const Batch run = recordAndRun(journal, std::move(queue));
    ASSERT_EQ(run.result.renamed.size(), 1u);

    platform::Result<history::RecordedBatch> loaded = journal.load(run.id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    ASSERT_EQ(loaded->folders.size(), 1u);
    EXPECT_EQ(loaded->folders[0].path, files.path());
    ASSERT_EQ(loaded->entries.size(), 1u);
    EXPECT_EQ(loaded->entries[0].folder, 0u);
    // The undo finds its file through the loaded folders and entries, so a wrong index would also
    // show here as a file not renamed back.
    EXPECT_EQ(runUndo(history::planUndo(std::move(*loaded)), realRename).renamedBack.size(), 1u);
    EXPECT_TRUE(files.exists("wood_u1_v1.tif"));
}

// A folder's listing as a volume gives it, and what the journal keeps of its file.
struct Listed {
    const char* name;
    bool trusted;            // the volume's listed inodes are the files' own
    std::uint64_t inode;     // as listed
    bool fromDisk;           // the journal keeps statx's inode and stamp
};

void PrintTo(const Listed& row, std::ostream* out) { *out << row.name; }

// History already derives from testing::Test, and TestWithParam would bring in a second copy of
// that base; WithParamInterface adds the parameter alone.
class RecordedIdentity : public History, public testing::WithParamInterface<Listed> {};

TEST_P(RecordedIdentity, IsTakenFromDiskAndTheListingOnlyWhereTheDiskCannotTell)
{
    // The length matters: the stamp's size is checked as 12 below.
    files.write("wood_u1_v1.tif", "twelve bytes");
    batch::RenameQueue queue = queueOf(files.path(), {"wood_u1_v1.tif"});
    batch::DiskView disk;
    // Written by hand instead of by lookAtDisk, so that the listing can claim an inode other than
    // the one statx finds.
    batch::FolderState& folder = disk.folders.emplace_back();
    folder.names.add("wood_u1_v1.tif", GetParam().inode);
    folder.volume.listedInodesTrusted = GetParam().trusted;
    folder.looked = true;
    const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
    ASSERT_EQ(plan.order.size(), 1u);
    // What the journal keeps when the file is there, and when it went before the record.
    for (const bool there : {true, false}) {
        // The pass with the file present has to run first, since the second moves the file away
        // and does not bring it back. Both record the same plan and listing.
        SCOPED_TRACE(there ? "there" : "gone");
        struct statx status {};
        // Asked before the file may be moved, so that both passes can still look it up. The birth
        // time is requested apart because STATX_BASIC_STATS does not include it.
        ASSERT_EQ(::statx(AT_FDCWD, files.file("wood_u1_v1.tif").c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status), 0);
        if (!there)
            fs::rename(files.file("wood_u1_v1.tif"), files.file("elsewhere"));
        const platform::Result<std::string> id = journal.record(queue, plan, disk, "tile2udim-test");
        ASSERT_TRUE(id.ok()) << id.error().text();
        const platform::Result<history::RecordedBatch> loaded = journal.load(*id);
        ASSERT_TRUE(loaded.ok()) << loaded.error().text();
        ASSERT_EQ(loaded->entries.size(), 1u);
        const history::JournalEntry& entry = loaded->entries[0];
        if (there) {
            // The inode found on disk wins over the listed one, even in the row whose listing is
            // trusted.
            EXPECT_EQ(entry.inode, status.stx_ino);
            ASSERT_TRUE(entry.stamp);
            EXPECT_EQ(entry.stamp->size, 12u);
            // Times are kept as one number of nanoseconds since the epoch: 2 s and 5 ns would be
            // 2000000005.
            EXPECT_EQ(entry.stamp->modified, std::int64_t(status.stx_mtime.tv_sec) * 1000000000 + status.stx_mtime.tv_nsec);
            // Not every file system reports a birth time; the mask that statx returns tells
            // whether this one did, and the entry must hold none where it did not.
            EXPECT_EQ(entry.born.has_value(), (status.stx_mask & STATX_BTIME) != 0);
            if (entry.born) {
                EXPECT_EQ(*entry.born, std::int64_t(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec);
            }
        } else {
            // With the file gone, the trusted row keeps the listed 4242, while the two others
            // record 0 rather than a number that need not be the file's own.
            EXPECT_EQ(entry.inode, GetParam().fromDisk ? 0u : GetParam().inode) << "a listed inode only where it can be trusted";
            EXPECT_FALSE(entry.stamp);
            EXPECT_FALSE(entry.born);
        }
    }
}

// The last argument names each test after its row. googletest accepts only letters, digits and
// underscores there, so the row names have no spaces.
INSTANTIATE_TEST_SUITE_P(History, RecordedIdentity,
                         testing::Values(Listed{"Trusted", true, 4242, false}, Listed{"PlaceholderInodes", false, 4294967295u, true},
                                         Listed{"RepeatedInodes", false, 7, true}),
                         [](const testing::TestParamInfo<Listed>& info) { return std::string(info.param.name); });

TEST_F(History, WhatARunRenamedIsLoadedByEntryAndAKilledRunLeavesItUnknown)
{
    for (const char* name : {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"})
        files.write(name);
    const Batch run = recordAndRun(journal, queueOf(files.path(), {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"}));
    {
        // Loaded before any end is recorded: the journal alone does not say which renames took
        // place, although here all three did.
        const platform::Result<history::RecordedBatch> killed = journal.load(run.id);
        ASSERT_TRUE(killed.ok()) << killed.error().text();
        EXPECT_TRUE(killed->renamedByRun.empty()) << "no end recorded: unknown";
        EXPECT_FALSE(killed->summary.end);
        EXPECT_FALSE(journal.list()->front().end);
    }
    // One flag per entry, then the count of files renamed, cancelled and stopped; the 2 matches
    // the two true flags. The middle entry is given as not renamed for the sake of the check, as
    // the files themselves are not looked at here.
    ASSERT_EQ(journal.recordEnd(run.id, history::RunEnd{{true, false, true}, 2, true, false}).text(), "");
    const platform::Result<history::RecordedBatch> ended = journal.load(run.id);
    ASSERT_TRUE(ended.ok()) << ended.error().text();
    EXPECT_EQ(ended->renamedByRun, (std::vector<bool>{true, false, true}));
    const history::BatchSummary listed = journal.list()->front();
    ASSERT_TRUE(listed.end);
    EXPECT_EQ(listed.end->renamedCount, 2u);
    EXPECT_TRUE(listed.end->cancelled);
    EXPECT_FALSE(listed.end->stopped);

    // A damaged record of the end is no record: the end is unknown again.
    const std::string end = "tile2udim/" + run.id + ".end";
    std::string bytes = state.read(end);
    // Flips the lowest bit of the ninth byte from the end. The file keeps its length, so only a
    // check of its content can notice.
    bytes[bytes.size() - 9] ^= 1; // a bit of the renamed entries
    std::ofstream(state.file(end), std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_TRUE(journal.load(run.id)->renamedByRun.empty());
    EXPECT_FALSE(journal.list()->front().end);

    // An empty one, as a crash of the machine may leave the end (written without a sync):
    // no record either, and the batch still undoes.
    std::ofstream(state.file(end), std::ios::binary | std::ios::trunc);
    EXPECT_TRUE(journal.load(run.id)->renamedByRun.empty());
    EXPECT_FALSE(journal.list()->front().end);
    EXPECT_TRUE(journal.load(run.id).ok());
}

// How a state folder can be one that others could have written to.
struct Unsafe {
    const char* name;
    std::function<void(const std::string& folder)> make; // from a folder of the user's, mode 0700
    // Put between the folder's path and the closing words to make up the whole message.
    std::string why;
    bool needsRoot = false;
};

void PrintTo(const Unsafe& row, std::ostream* out) { *out << row.name; }

class UnsafeStateFolder : public History, public testing::WithParamInterface<Unsafe> {};

TEST_P(UnsafeStateFolder, IsNeitherReadNorWrittenAndTheMessageSaysWhy)
{
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    files.write("a_u1_v1.tif");
    files.write("b_u1_v1.tif");
    // Recorded while the folder is still private, so that there is a real batch to refuse; the
    // folder is changed only afterwards.
    const Batch planted = recordAndRun(journal, queueOf(files.path(), {"a_u1_v1.tif"}));
    GetParam().make(journal.folder());
    const std::string why = "the undo history folder " + journal.folder() + " " + GetParam().why + "; tile2udim will not use it";
    // Listed after the change, so that the comparison at the end shows what the refused calls did
    // and not what make did.
    const std::set<std::string> before = state.names("tile2udim");

    // The journal object was already in use before its folder changed, so these calls give the
    // expected words only if the folder is checked anew each time and not just once at the start.
    EXPECT_EQ(journal.list().error().text(), why);
    EXPECT_EQ(journal.latestNotUndone().error().text(), why);
    EXPECT_EQ(journal.load(planted.id).error().text(), why);
    std::vector<history::SkippedBatch> skipped;
    EXPECT_EQ(journal.loadLatestNotUndone(skipped).error().text(), why);
    EXPECT_EQ(journal.markUndone(planted.id).text(), why);
    EXPECT_EQ(journal.markUndoneInPart(planted.id).text(), why);
    EXPECT_EQ(journal.recordEnd(planted.id, history::RunEnd{{true}, 1, false, false}).text(), why);
    EXPECT_EQ(journal.discard(planted.id).text(), why);
    batch::RenameQueue queue = queueOf(files.path(), {"b_u1_v1.tif"});
    const batch::DiskView disk = batch::lookAtDisk(queue);
    EXPECT_EQ(journal.record(queue, batch::planBatch(queue, naming::Conversion{}, disk), disk, "test").error().text(), why);
    EXPECT_EQ(state.names("tile2udim"), before) << "nothing written";
    EXPECT_TRUE(files.exists("a.1001.tif")) << "nothing undone";
}

// 0720 gives write access to the group but not to others, and that is already enough to be
// refused. The link row moves the folder aside and links to it, so the target is still private and
// the user's own, and the link itself is the reason.
INSTANTIATE_TEST_SUITE_P(
    History, UnsafeStateFolder,
    testing::Values(Unsafe{"WritableByAll", [](const std::string& folder) { ASSERT_EQ(::chmod(folder.c_str(), 0777), 0); },
                           "is writable by others"},
                    Unsafe{"WritableByItsGroup", [](const std::string& folder) { ASSERT_EQ(::chmod(folder.c_str(), 0720), 0); },
                           "is writable by others"},
                    Unsafe{"OwnedByAnotherUser",
                           [](const std::string& folder) { ASSERT_EQ(::chown(folder.c_str(), ::geteuid() + 1000, ::getegid()), 0); },
                           "belongs to another user", true},
                    Unsafe{"ALinkToIt",
                           [](const std::string& folder) {
                               fs::rename(folder, folder + ".real");
                               fs::create_directory_symlink(folder + ".real", folder);
                           },
                           "is a symbolic link"}),
    [](const testing::TestParamInfo<Unsafe>& info) { return std::string(info.param.name); });

TEST_F(History, AStateFolderItMakesIsPrivate)
{
    // With no umask, the modes seen below are exactly those the history asked for. The umask
    // belongs to the whole process, so the old one is put back as soon as the batch is recorded.
    const mode_t was = ::umask(0);
    files.write("a_u1_v1.tif");
    const history::Journal deeper(state.file("new/deeper/tile2udim"));
    recordAndRun(deeper, queueOf(files.path(), {"a_u1_v1.tif"}));
    ::umask(was);
    // The missing parents are made by the history too, and must be as private as the last folder.
    for (const char* made : {"new", "new/deeper", "new/deeper/tile2udim"}) {
        struct stat status;
        ASSERT_EQ(::lstat(state.file(made).c_str(), &status), 0);
        // The mask 07777 also keeps the set-id and sticky bits, so one of those would show as a
        // difference from 0700.
        EXPECT_EQ(status.st_mode & 07777, 0700u) << made;
    }
    EXPECT_EQ(deeper.list()->size(), 1u);
}

// A chain of renames, each new name the old name of the file renamed before it
// (f0 -> f1, f1 -> f2, ... f4 -> f5), and one file apart; the batch stopped after any
// number of renames, as a kill would leave it.
class StoppedBatch : public History, public testing::WithParamInterface<std::size_t> {};

// Names alone cannot show how far the run got: once f4 -> f5 and f3 -> f4 are done, f4 exists
// again but holds what was f3. No end of the run is recorded, so the undo has to work out from the
// journal and the disk which files moved.
TEST_P(StoppedBatch, IsUndoneFromItsJournalAlone)
{
    std::vector<std::string> names;
    std::vector<std::string> newNames;
    // (Names built with std::string's own operators: GCC 12 warns falsely on "f" + text.)
    for (int i = 0; i < 5; ++i) {
        names.push_back(std::string("f").append(std::to_string(i)));
        newNames.push_back(std::string("f").append(std::to_string(i + 1)));
        // Each file holds its own first name, so the last loop can tell a file that got its name
        // back from another one standing in its place.
        files.write(names.back(), "content of " + names.back());
    }
    names.push_back("apart");
    newNames.push_back("apart.new");
    files.write("apart", "content of apart");
    const std::size_t stopAfter = GetParam();
    const Batch run = recordAndRun(journal, queueOf(files.path(), names), newNames, stopAfter);
    ASSERT_EQ(run.plan.order.size(), 6u);
    ASSERT_EQ(run.result.renamed.size(), stopAfter);

    platform::Result<history::RecordedBatch> recorded = journal.load(run.id);
    ASSERT_TRUE(recorded.ok()) << recorded.error().text();
    const history::UndoPlan plan = history::planUndo(std::move(*recorded));
    EXPECT_EQ(reasons(plan.problems), std::vector<std::string>{});
    // Files the run did not reach are counted and not reported as problems: after 2 of 6 renames
    // the count is 4.
    EXPECT_EQ(plan.notRenamed, 6 - stopAfter);
    const history::UndoResult result = runUndo(plan, realRename);
    EXPECT_EQ(result.renamedBack.size(), stopAfter);
    EXPECT_TRUE(result.finished());
    EXPECT_EQ(files.names(), (std::set<std::string>{"apart", "f0", "f1", "f2", "f3", "f4"}));
    for (const std::string& name : names)
        EXPECT_EQ(files.read(name), "content of " + name) << name;
}

// Range leaves out its upper end, so this covers 0 to 6 renames, from a run stopped before its
// first to one that finished all six.
INSTANTIATE_TEST_SUITE_P(History, StoppedBatch, testing::Range<std::size_t>(0, 7),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return "After" + std::to_string(info.param) + "Renames";
                         });

TEST_F(History, ARenameCutShortBetweenLinkAndUnlinkIsUndone)
{
    files.write("wood_u1_v1.tif", "tile");
    files.write("stone_u1_v1.tif", "stone");
    // stopAfter 0 records the batch but renames nothing, which leaves both files for the test to
    // arrange by hand.
    const Batch run = recordAndRun(journal, queueOf(files.path(), {"wood_u1_v1.tif", "stone_u1_v1.tif"}), {}, 0);
    ASSERT_NE(run.id, "");
    // Killed between the two steps of the link-and-unlink rename: the file has both names.
    ASSERT_EQ(::link(files.file("wood_u1_v1.tif").c_str(), files.file("wood.1001.tif").c_str()), 0);

    const history::UndoResult result = undoLatest(journal);
    EXPECT_EQ(reasons(result.failures), std::vector<std::string>{});
    // wood counts as renamed back, since its new name was there and has to go; stone never got its
    // new name and counts as not renamed.
    EXPECT_EQ(result.renamedBack.size(), 1u);
    EXPECT_EQ(result.notRenamed, 1u);
    EXPECT_EQ(files.names(), (std::set<std::string>{"stone_u1_v1.tif", "wood_u1_v1.tif"}));
    EXPECT_EQ(files.read("wood_u1_v1.tif"), "tile");
}

// What stands in the way of one file going back, and what undo says.
struct Obstacle {
    const char* name;
    std::function<void(const TempFolder&)> change; // done to the folder "tex" after the batch
    std::string reason;
    std::set<std::string> namesAfter; // in tex
};

void PrintTo(const Obstacle& obstacle, std::ostream* out) { *out << obstacle.name; }

class UndoObstacle : public History, public testing::WithParamInterface<Obstacle> {};

TEST_P(UndoObstacle, LeavesTheFileAndSaysWhy)
{
    const Obstacle& obstacle = GetParam();
    files.makeFolder("tex");
    files.write("tex/wood_u1_v1.tif", "wood");
    recordAndRun(journal, queueOf(files.file("tex"), {"wood_u1_v1.tif"}));
    obstacle.change(files);

    // A rename that replaces, so that only undo's own look at disk keeps a file safe.
    const batch::RenameFn replacing = [](int dirFd, const std::string& from, const std::string& to) {
        // Keeps to what a RenameFn returns: 0 for success, otherwise the errno value of the failed
        // call.
        return ::renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0 ? 0 : errno;
    };
    const history::UndoResult result = undoLatest(journal, replacing);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].reason, obstacle.reason);
    // The same words as a value, for the window to translate, its file a part of its own.
    ASSERT_NE(result.failures[0].words.format, nullptr);
    // The file's name must be a separate part and not written into the format, or each file would
    // need a translation of its own. The check for null comes first because a string_view cannot
    // be built from a null pointer.
    EXPECT_EQ(std::string_view(result.failures[0].words.format).find("wood"), std::string_view::npos)
        << result.failures[0].words.format;
    EXPECT_EQ(batch::english(result.failures[0].words), obstacle.reason);
    EXPECT_EQ(result.failures[0].folder, files.file("tex"));
    EXPECT_EQ(result.failures[0].name, "wood.1001.tif");
    EXPECT_EQ(result.failures[0].oldName, "wood_u1_v1.tif");
    EXPECT_EQ(files.names("tex"), obstacle.namesAfter);
}

// FolderReplaced puts a file with the expected name into a new folder at the same path, so the
// name and path look right and only the folder's recorded identity gives it away. With the old
// name taken, both files stay as they are.
INSTANTIATE_TEST_SUITE_P(
    History, UndoObstacle,
    testing::Values(
        Obstacle{"OldNameTaken", [](const TempFolder& f) { f.write("tex/wood_u1_v1.tif", "newer"); },
                 "the name wood_u1_v1.tif is taken", {"wood.1001.tif", "wood_u1_v1.tif"}},
        Obstacle{"FileGone", [](const TempFolder& f) { fs::remove(f.file("tex/wood.1001.tif")); },
                 "wood.1001.tif is no longer there", {}},
        Obstacle{"FolderReplaced",
                 [](const TempFolder& f) {
                     fs::rename(f.file("tex"), f.file("moved"));
                     f.makeFolder("tex");
                     f.write("tex/wood.1001.tif", "a stranger");
                 },
                 "the folder was replaced since the batch", {"wood.1001.tif"}}),
    [](const testing::TestParamInfo<Obstacle>& info) { return std::string(info.param.name); });

TEST_F(History, UndoNeverReplacesAFileThatTakesTheOldNameMeanwhile)
{
    files.write("wood_u1_v1.tif", "wood");
    recordAndRun(journal, queueOf(files.path(), {"wood_u1_v1.tif"}));
    // Another program takes the old name between undo's look at disk and its rename.
    const batch::RenameFn late = [&](int dirFd, const std::string& from, const std::string& to) {
        // Runs inside the rename call, when undo has already found the old name free.
        files.write(to, "came meanwhile");
        return platform::renameNoReplace(dirFd, from, to);
    };
    const history::UndoResult result = undoLatest(journal, late);
    // These are the words for EEXIST from the rename itself, not "the name wood_u1_v1.tif is
    // taken", which undo says when its own look at disk finds the name in use.
    EXPECT_EQ(reasons(result.failures), (std::vector<std::string>{"a file named wood_u1_v1.tif already exists"}));
    EXPECT_EQ(files.read("wood_u1_v1.tif"), "came meanwhile");
    EXPECT_EQ(files.read("wood.1001.tif"), "wood");
}

TEST_F(History, AnUndoStoppedHalfWayIsNotMarkedAndGoesOnNextTime)
{
    for (const char* name : {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"})
        files.write(name);
    recordAndRun(journal, queueOf(files.path(), {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"}));
    platform::Result<history::RecordedBatch> recorded = journal.load((*journal.latestNotUndone())->id);
    ASSERT_TRUE(recorded.ok()) << recorded.error().text();
    batch::RunCallbacks cancelAfterOne;
    // Answers true before the first rename and false once one is done, so two of the three files
    // are left untried.
    cancelAfterOne.progress = [](std::size_t done, std::size_t) { return done < 1; };
    // Goes through runUndo because undoLatest takes no callbacks. Nothing marks the batch undone
    // here, so the next undo finds the same batch again.
    const history::UndoResult cancelled = runUndo(history::planUndo(std::move(*recorded)), realRename, cancelAfterOne);
    EXPECT_FALSE(cancelled.finished());
    EXPECT_EQ(cancelled.notTried, 2u);

    const history::UndoResult rest = undoLatest(journal);
    EXPECT_EQ(rest.renamedBack.size(), 2u);
    EXPECT_EQ(rest.notRenamed, 1u) << "the file the first undo renamed back";
    EXPECT_EQ(files.names(), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"}));
}

// The FNV-1a hash that ends a journal, so that a test can forge a consistent one.
std::uint64_t fnv1a(std::string_view bytes)
{
    // The start value and the multiplier below are those of 64-bit FNV-1a; the product wraps
    // modulo 2^64, as unsigned arithmetic guarantees.
    std::uint64_t hash = 14695981039346656037ull;
    // char may be signed: without the cast a byte such as 0xFF would widen to all ones and disturb
    // the upper 56 bits as well. The exclusive or has to come before the multiplication, which is
    // what sets FNV-1a apart from FNV-1.
    for (const char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    return hash;
}

// A journal file changed after it was written, and why the history says it is damaged.
struct Damage {
    const char* name;
    // Edits the journal's bytes in place. A change meant to get past the closing hash calls rehash
    // as its last step.
    std::function<void(std::string&)> change;
    std::string problem; // what a read of every byte says
    std::string listed;  // what the list says from the header alone: empty where the damage is past it
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// bytes with its closing hash made right again, so that only the change is wrong.
void rehash(std::string& bytes)
{
    // The last eight bytes are the old hash and are cut off first, since the hash covers only what
    // stands before it. The new one is written lowest byte first: 0x0102 would become 02, 01 and
    // six zeros. bytes must be at least eight long, or the subtraction wraps round.
    bytes.resize(bytes.size() - 8);
    std::uint64_t hash = fnv1a(bytes);
    for (int i = 0; i < 8; ++i, hash >>= 8)
        bytes.push_back(static_cast<char>(hash & 0xFF));
}


// Overwrites the eight-byte entry count in place, lowest byte first, so the journal keeps its
// length. The header's hash is renewed before the closing one because the closing hash also covers
// the header; the other way round it would be out of date.
void putCount(std::string& bytes, std::uint64_t count)
{
    const std::size_t at = journalEntryCountAt(bytes);
    for (int i = 0; i < 8; ++i, count >>= 8)
        bytes[at + i] = static_cast<char>(count & 0xFF);
    rehashJournalHeader(bytes);
    rehash(bytes);
}

class DamagedJournal : public History, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedJournal, IsListedAsDamagedAndSkippedByUndoForTheBatchBefore)
{
    files.write("aa_u1_v1.tif");
    files.write("zz_u1_v1.tif");
    const Batch older = recordAndRun(journal, queueOf(files.path(), {"aa_u1_v1.tif"}));
    // The newer batch is the one damaged, so that undo meets it first and has to go on to the
    // older one.
    const Batch newer = recordAndRun(journal, queueOf(files.path(), {"zz_u1_v1.tif"}));
    const std::string path = state.file("tile2udim/" + newer.id + ".journal");
    std::string bytes = state.read("tile2udim/" + newer.id + ".journal");
    GetParam().change(bytes);
    // The file is emptied before writing, so the rows that shorten the journal leave no old tail
    // behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    // Without whole the list goes by the headers, so damage past the header gives an empty error;
    // with it every byte is read and the same journal is reported.
    for (const bool whole : {false, true}) {
        const platform::Result<std::vector<history::BatchSummary>> listed = journal.list(SIZE_MAX, whole);
        ASSERT_TRUE(listed.ok()) << listed.error().text();
        ASSERT_EQ(listed->size(), 2u);
        EXPECT_EQ((*listed)[0].id, newer.id);
        EXPECT_EQ((*listed)[0].error.text(), whole ? GetParam().problem : GetParam().listed) << "listed as damaged, whole " << whole;
        EXPECT_EQ((*listed)[1].error.text(), "");
    }

    std::vector<history::SkippedBatch> skipped;
    platform::Result<std::optional<history::RecordedBatch>> latest = journal.loadLatestNotUndone(skipped);
    ASSERT_TRUE(latest.ok() && *latest) << "a damaged journal blocks the undo of the batch before it";
    EXPECT_EQ((*latest)->summary.id, older.id);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].id, newer.id);
    // Searched for and not compared, since the reason may have other words around it.
    EXPECT_NE(skipped[0].why.text().find(GetParam().problem), std::string::npos) << skipped[0].why.text();

    const history::UndoResult undone = runUndo(history::planUndo(std::move(**latest)), realRename);
    EXPECT_EQ(undone.renamedBack.size(), 1u);
    EXPECT_EQ(files.names(), (std::set<std::string>{"aa_u1_v1.tif", "zz.1001.tif"})) << "the damaged batch's file is left";
}

// Rows that rehash leave the closing hash right, so another check has to object: the header's own
// hash, the format number, the count or the names. CutShort loses the eight hash bytes and one
// more. A swap keeps the same bytes and is caught because the hash depends on their order.
// CountTooLargeForTheFile asks for one entry more than fits: with 66 bytes from the count on, 66 -
// 24 = 42 have room for 6 entries of 7 bytes, so it writes 7.
INSTANTIATE_TEST_SUITE_P(
    History, DamagedJournal,
    testing::Values(Damage{"Empty", [](std::string& bytes) { bytes.clear(); }, "it is cut short", "it is cut short"},
                    Damage{"CutShort", [](std::string& bytes) { bytes.resize(bytes.size() - 9); }, "it is damaged", ""},
                    Damage{"CutInTheHeader", [](std::string& bytes) { bytes.resize(40); }, "the journal is cut short",
                           "the journal is cut short"},
                    Damage{"ByteChanged", [](std::string& bytes) { bytes[bytes.size() - 10] ^= 1; /* a letter of the new name */ }, "it is damaged", ""},
                    Damage{"TwoBytesSwapped", [](std::string& bytes) { std::swap(bytes[bytes.size() - 10], bytes[bytes.size() - 11]); }, "it is damaged", ""},
                    Damage{"HeaderByteChanged", [](std::string& bytes) { bytes[journalEntryCountAt(bytes) - 1] ^= 1; rehash(bytes); },
                           "the journal is damaged", "the journal is damaged"},
                    Damage{"WrongMagic", [](std::string& bytes) { bytes.replace(0, 9, "something"); },
                           "it is not a tile2udim journal", "it is not a tile2udim journal"},
                    Damage{"LaterFormat",
                           [](std::string& bytes) {
                               // Byte 18 holds the format number, which the message repeats as 9.
                               // The closing hash is made right afterwards, so the refusal rests
                               // on the format.
                               bytes[18] = 9;
                               rehash(bytes);
                           },
                           "it was written by another version of tile2udim (format 9)",
                           "it was written by another version of tile2udim (format 9)"},
                    Damage{"HugeCount", [](std::string& bytes) { putCount(bytes, ~std::uint64_t(0)); }, "the journal is damaged",
                           "the journal is damaged"},
                    // An entry takes at least 7 bytes; the count and the header's hash 16, the journal's hash 8.
                    Damage{"CountTooLargeForTheFile",
                           [](std::string& bytes) { putCount(bytes, (bytes.size() - journalEntryCountAt(bytes) - 24) / 7 + 1); },
                           "the journal is damaged", "the journal is damaged"},
                    Damage{"NameLeavingTheFolder",
                           [](std::string& bytes) {
                               // Both names are 12 bytes long, so no stored length goes wrong, and
                               // with the hash renewed it is the name itself, leading out of the
                               // batch's folder, that has to be refused. The header is untouched,
                               // so a list that goes by headers reports no error.
                               bytes.replace(bytes.find("zz_u1_v1.tif"), 12, "../u1_v1.tif");
                               rehash(bytes);
                           },
                           "it is damaged", ""}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Where the journal lives, for the values of XDG_STATE_HOME and HOME.
struct StateHome {
    const char* name;
    const char* xdgStateHome; // nullptr: unset
    const char* home;
    std::string folder;
};

void PrintTo(const StateHome& row, std::ostream* out) { *out << row.name; }

class DefaultFolder : public testing::TestWithParam<StateHome> {};

TEST_P(DefaultFolder, FollowsTheXdgRules)
{
    const StateHome& row = GetParam();
    // Set or removed for each row, so that neither the environment the tests were started in nor
    // the row before decides the answer.
    if (row.xdgStateHome)
        ::setenv("XDG_STATE_HOME", row.xdgStateHome, 1);
    else
        ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", row.home, 1);
    EXPECT_EQ(history::Journal::defaultFolder(), row.folder);
}

// An absolute XDG_STATE_HOME gets tile2udim appended. The XDG rules treat an empty value as unset
// and ignore a relative one, so the other three rows fall back to .local/state below HOME.
INSTANTIATE_TEST_SUITE_P(History, DefaultFolder,
                         testing::Values(StateHome{"Absolute", "/var/state", "/home/me", "/var/state/tile2udim"},
                                         StateHome{"Unset", nullptr, "/home/me", "/home/me/.local/state/tile2udim"},
                                         StateHome{"Empty", "", "/home/me", "/home/me/.local/state/tile2udim"},
                                         StateHome{"Relative", "state", "/home/me", "/home/me/.local/state/tile2udim"}),
                         [](const testing::TestParamInfo<StateHome>& info) { return std::string(info.param.name); });

} // namespace
