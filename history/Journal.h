#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "history/JournalFormat.h"
#include "platform/fs/Error.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The undo history that the window and tile2udim-rename share: before the first rename
// of a batch, its plan goes to a journal file of its own in the state folder; undo reads
// it back and looks at disk. actions::runBatch and actions::runUndo are the one place
// that records, discards and marks batches.
namespace history {

// "This batch cannot be undone: the undo history cannot be written (PROBLEM)", to be said
// once when Journal::record failed.
std::string cannotUndoMessage(const platform::Error& problem);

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
    // rename is not recorded: its id is empty.
    platform::Result<std::string> record(const batch::RenameQueue& queue, const batch::Plan& plan,
                                         const batch::DiskView& disk, std::string_view tool) const;

    // Removes a recorded batch that renamed nothing after all, so that undo skips it.
    platform::Error discard(const std::string& id) const;

    // The recorded batches, newest first. A journal that cannot be read is listed with its
    // own error. The error says why the state folder cannot be read (a missing one is empty).
    platform::Result<std::vector<BatchSummary>> list() const;

    // The newest batch not undone yet, if any.
    platform::Result<std::optional<BatchSummary>> latestNotUndone() const;

    // Reads the whole journal of batch id, or says why it cannot be used.
    platform::Result<RecordedBatch> load(const std::string& id) const;

    // Marks batch id undone for good.
    platform::Error markUndone(const std::string& id) const;

private:
    std::string pathOf(const std::string& id, std::string_view suffix) const;
    platform::Result<std::string> writeNewJournal(const std::string& bytes) const;
    void prune() const;

    std::string m_folder;
};

} // namespace history
