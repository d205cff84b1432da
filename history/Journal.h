#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "platform/fs/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The undo history that the window and tile2udim-rename share: before the first rename
// of a batch, its plan goes to a journal file of its own in the state folder; undo reads
// it back and looks at disk. Typical use:
//
//   history::Journal journal;                         // $XDG_STATE_HOME/tile2udim
//   const history::Recording recording = journal.record(queue, plan, disk, "tile2udim");
//   if (!recording.problem.empty())
//       warn(recording.cannotUndoMessage());           // the batch runs all the same
//   ... batch::runBatch(queue, plan, ...) ...
//
//   std::string error;
//   if (auto latest = journal.latestNotUndone(error)) {
//       history::RecordedBatch recorded;
//       if (journal.load(latest->id, recorded, error)) {
//           const history::UndoResult result = history::undo(history::planUndo(std::move(recorded)), rename);
//           if (result.finished())
//               error = journal.markUndone(latest->id); // the next undo goes one batch further back
//       }
//   }
namespace history {

// One recorded batch, as the history lists it.
struct BatchSummary {
    std::string id;        // a later batch has a greater id (compared as text)
    std::int64_t time = 0; // when it was recorded, in seconds since 1970-01-01 UTC
    std::string tool;      // the program that ran it, "tile2udim" or "tile2udim-rename"
    std::vector<std::string> folders; // where: each folder's absolute path, as bytes
    std::size_t files = 0; // how many renames it planned
    bool undone = false;
    std::string problem; // why its journal cannot be read, in words; empty when it can
};

// One planned rename: inside folder, oldName to newName (bare names, raw bytes, kept
// in the journal's bytes that the RecordedBatch holds).
struct JournalEntry {
    std::uint32_t folder = 0; // an index into RecordedBatch::folders
    std::string_view oldName;
    std::string_view newName;
    std::uint64_t inode = 0; // the file's inode when the batch was planned; 0 when unknown
};

// A batch's plan as it was recorded before its first rename, entries in the order they
// were to run. It can be moved but not copied: the entries' names stay in its bytes.
struct RecordedBatch {
    BatchSummary summary;
    std::vector<batch::QueueFolder> folders; // absolute paths, and what each folder was then
    std::vector<JournalEntry> entries;
    std::unique_ptr<const std::string> bytes; // the journal file as read
};

// What Journal::record did.
struct Recording {
    std::string id;      // the recorded batch; empty when nothing was recorded
    std::string problem; // why the journal could not be written; empty when it was (or was not needed)

    // "This batch cannot be undone: the undo history cannot be written (PROBLEM)", to be
    // said once when problem is not empty.
    std::string cannotUndoMessage() const;
};

// "This batch cannot be undone: the undo history cannot be written (PROBLEM)", to be said
// once when a batch could not be recorded.
std::string cannotUndoMessage(const platform::Error& error);

// The journal files in one state folder, one per batch, the newest `kept` of them kept.
// Every write reaches the disk before the call returns (temporary file, fsync, rename
// into place, fsync of the folder), so a crash leaves each file whole or absent.
class Journal {
public:
    static constexpr std::size_t kept = 100;

    // $XDG_STATE_HOME/tile2udim, or ~/.local/state/tile2udim when XDG_STATE_HOME is unset
    // or not an absolute path.
    static std::string defaultFolder();

    explicit Journal(std::string folder = defaultFolder());
    const std::string& folder() const { return m_folder; }

    // Records plan's renames (plan.order) before they run, with each file's inode from
    // disk, the view the plan was made from. An empty DiskView{} will do: the inodes are
    // then unknown, and undo tells less surely which files of a chain of renames (one's
    // new name another's old) the batch never reached. Creates the state folder when
    // needed and drops the batches older than the newest `kept`. A plan with nothing to
    // rename is not recorded.
    Recording record(const batch::RenameQueue& queue, const batch::Plan& plan, const batch::DiskView& disk,
                     std::string_view tool) const;

    // Removes a recorded batch that renamed nothing after all, so that undo skips it.
    void discard(const std::string& id) const;

    // The recorded batches, newest first. A journal that cannot be read is listed with its
    // problem. error says why the state folder cannot be read (a missing one is empty).
    std::vector<BatchSummary> list(std::string& error) const;

    // The newest batch not undone yet, if any.
    std::optional<BatchSummary> latestNotUndone(std::string& error) const;

    // Reads the whole journal of batch id; false with error saying why it cannot be used.
    bool load(const std::string& id, RecordedBatch& batch, std::string& error) const;

    // Marks batch id undone for good; returns why that failed, or an empty text.
    std::string markUndone(const std::string& id) const;

private:
    void prune() const;

    std::string m_folder;
};

} // namespace history
