#pragma once

#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "history/Journal.h"
#include "platform/fs/RenameNoReplace.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace history {

// A file undo leaves where it is: in folder (absolute), under name (the name the batch
// gave it, or looked for), with why it is not renamed back to oldName.
struct UndoProblem {
    std::string folder;
    std::string name;
    std::string oldName;
    std::string reason; // for example "wood.1001.tif is no longer there"
    std::string_view code = {}; // its word, as batch::statusCode and renameFailureCode give them
    batch::Words words = {};    // the reason as a value, for the window to word (english(words) is reason)
};

// What undoing a recorded batch will do, worked out from the journal and one listing
// of each of its folders; nothing is renamed yet.
struct UndoPlan {
    // The files to rename back, under the names the batch gave them, the last renamed
    // first; a batch::Plan of it whose new names are the old names, in the order to run.
    batch::RenameQueue queue;
    std::vector<std::uint32_t> entries; // parallel to queue: the index of each one's journal entry
    batch::Plan plan;
    std::vector<UndoProblem> problems; // files that cannot go back
    std::size_t notRenamed = 0;        // files the batch never renamed: they have their old names still
    // Placeholders a run or an undo killed between its placeholder and its rename left
    // behind (platform::isPlaceholder): name in folder (an index into queue's folders),
    // made for the rename of forName. The rename back of a file whose old name one holds
    // goes only once it is removed.
    struct Placeholder {
        std::uint32_t folder = 0;
        std::string name;
        std::string forName;
    };
    std::vector<Placeholder> placeholders;
};

// How planUndo looks at the disk: one listing of each folder whose flag in used is set,
// and the calls that look at single names in them (fstatat). The real ones unless a
// test gives its own.
struct UndoDisk {
    std::function<batch::DiskView(const std::vector<batch::QueueFolder>& folders, const std::vector<bool>& used)> look =
        [](const std::vector<batch::QueueFolder>& folders, const std::vector<bool>& used) {
            return batch::lookAtFolders(folders, used);
        };
    platform::FileSystemCalls calls = platform::systemCalls();
};

// Decides for each recorded rename, going back from the last one and keeping track of
// the names each step frees and takes. A file goes back only when what stands under its
// new name is the file the batch renamed, as statx shows it now: what the run noted
// under the new name after the rename where it did, else the entry's identity from
// before it; by the inode (not once the folder's device number changed: a volume mounted
// anew is found by its path and known by its files alone), with the birth time where the
// volume keeps one, else the size and modification time (and the change time noted
// after the rename); an entry without any of them is taken by its names, as journals of
// old versions need. A placeholder that a run or an undo killed between its create and
// its rename left (platform::isPlaceholder) is listed to go, its rename never made or,
// under the old name, to be made once it went. A file under both names, one file and the batch's, is a rename
// cut short (by the batch's run or by an undo), finished back by dropping the new name,
// unless the two names were one file before the batch was recorded. One found under its
// old name alone, or under both with the old name still holding the batch's file, or
// that the batch's run says it did not rename, was never renamed; the rest are problems
// ("wood.1001.tif is not the file the batch renamed: it changed since the batch", "the
// name wood_u1_v1.tif is taken", "wood.1001.tif is no longer there", a folder that is
// gone or was replaced). So a batch stopped at any point, even by a kill, can be undone
// from its journal, and files swapped or replaced since are left where they are. The
// recorded batch is let go before the plan is made.
UndoPlan planUndo(RecordedBatch batch, const UndoDisk& disk = {});

// A file undo renamed: it is named oldName again.
struct RenamedBack {
    std::reference_wrapper<const batch::QueueFolder> folder; // one of its UndoResult's folders
    std::string name; // the name the batch had given it
    std::string oldName;
    std::size_t entry = 0; // the index of its entry in the batch's journal (plan.order's order)
};

// It can be moved but not copied: its files renamed back refer to its folders.
struct UndoResult {
    UndoResult() = default;
    UndoResult(UndoResult&&) = default;
    UndoResult& operator=(UndoResult&&) = default;

    std::vector<batch::QueueFolder> folders; // those of the files renamed back, each once
    std::vector<RenamedBack> renamedBack; // in the order they were renamed, where asked for
    std::size_t renamedBackCount = 0;     // how many were renamed back, listed or not
    std::vector<UndoProblem> failures;    // the plan's problems, then the renames that failed
    std::size_t notRenamed = 0;           // as in UndoPlan
    std::size_t notTried = 0;             // renames a cancel or a stop left undone
    bool cancelled = false;
    std::vector<batch::RunStop> stops; // why the run stopped early, as batch::BatchResult has it
    std::optional<batch::SyncProblem> syncProblem; // the renames are done but could not be made sure on disk

    // The undo went through to the end (failures or not), so the batch can be marked
    // undone; after a cancel or a stop the same undo can be tried again.
    bool finished() const { return !cancelled && stops.empty(); }
};

// What undoing by plan did, from run, the outcome of running its renames (rows of
// plan.queue, as any batch's run renames them); with listEach false, the files renamed
// back are counted and not listed, which a caller that needs only the count (the tool)
// is spared holding for a large batch.
UndoResult undoResultOf(const UndoPlan& plan, batch::BatchResult run, bool listEach = true);

} // namespace history
