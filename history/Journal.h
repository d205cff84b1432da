#pragma once

#include "platform/fs/DurableFile.h"

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "history/JournalFormat.h"
#include "platform/fs/Error.h"
#include "platform/fs/StateFolder.h"

#include <cstddef>
#include <functional>
#include <cstdint>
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

// A batch that undo passed over, newer than the one it undoes, and why.
struct SkippedBatch {
    std::string id;
    platform::Error why; // its journal cannot be read
    batch::Words words = {}; // why as a value, for the window to word
};

// The journal files in one state folder, one per batch: the newest `kept` of them, as far
// as they stay within keptBytes together (a journal with the records beside it), the
// newest one whatever its size.
// Every write reaches the disk before the call returns (temporary file, fsync, rename
// into place, fsync of the folder), so a crash leaves each file whole or absent; a run's
// end alone is written whole without the syncs, and a crash may leave it absent or empty,
// which reads as a run cut short.
class Journal {
public:
    static constexpr std::size_t kept = 100;
    static constexpr std::uint64_t defaultKeptBytes = std::uint64_t(1) << 30;

    // $XDG_STATE_HOME/tile2udim, or ~/.local/state/tile2udim when XDG_STATE_HOME is unset
    // or not an absolute path.
    static std::string defaultFolder();

    explicit Journal(std::string folder = defaultFolder(), std::uint64_t keptBytes = defaultKeptBytes);
    const std::string& folder() const { return m_folder; }

    // The state folder is used only while it is the user's own and no one else may write
    // to it (platform::whyNotPrivate); otherwise every call below fails, reading nothing
    // and writing nothing, with words that say why.

    // Records plan's renames (plan.order) before they run, with each file's identity as
    // statx gives it (inode, size, modification time, and birth time where the volume
    // keeps one); the inode from disk, the view the plan was made from, where statx
    // cannot tell. An empty DiskView{} will do: the inodes are
    // then unknown, and undo tells less surely which files of a chain of renames (one's
    // new name another's old) the batch never reached. Creates the state folder when
    // needed and drops the batches older than the newest `kept`. A plan with nothing to
    // rename is not recorded: its id is empty. With running, the batch's run holds the
    // lock of its journal in it until it lets it go at its end, and no pruning of another
    // batch removes that journal meanwhile.
    platform::Result<std::string> record(const batch::RenameQueue& queue, const batch::Plan& plan,
                                         const batch::DiskView& disk, std::string_view tool,
                                         platform::FileLock* running = nullptr) const;

    // The lock of the whole history (a flock of the state folder itself, made when
    // missing): a batch holds it shared from its record to its run's end, an
    // undo exclusive from finding its batch to marking it, so that an undo never runs
    // beside a batch or another undo, and a second undo takes the batch after the first
    // one's. Waits while another process holds it; waiting is told so first.
    // With wait false, a lock held so fails at once (EWOULDBLOCK).
    platform::Result<platform::FileLock> lock(platform::FileLock::Kind kind, const std::function<void()>& waiting = {},
                                              bool wait = true) const;

    // Removes a recorded batch that renamed nothing after all, so that undo skips it.
    platform::Error discard(const std::string& id) const;

    // Opens the file beside batch id's journal that its run appends a record to after each
    // rename (encodeRenamedRecord): what stands under the new name then.
    platform::Result<platform::AppendFile> renamedLog(const std::string& id) const;

    // Records beside batch id's journal what its run did, once the run is over.
    platform::Error recordEnd(const std::string& id, const RunEnd& end) const;

    // The newest `newest` recorded batches (all by default), newest first; the journals of
    // older ones are not read. Each journal's header alone is read, unless whole asks for
    // every byte, so that damage past the header shows too (it shows anyway once the
    // batch is loaded). A journal that cannot be read is listed with its own error. The
    // error says why the state folder cannot be read (a missing one is empty).
    platform::Result<std::vector<BatchSummary>> list(std::size_t newest = SIZE_MAX, bool whole = false) const;

    // The newest batch not undone yet whose journal's header reads as list() reads it, if
    // any; the older journals are not read.
    platform::Result<std::optional<BatchSummary>> latestNotUndone() const;

    // The ids of the batches not marked undone, newest first; their journals are not read.
    platform::Result<std::vector<std::string>> idsNotUndone() const;

    // The newest batch not undone yet whose whole journal reads, loaded, if any; the
    // newer ones not undone whose journals cannot be read are added to skipped.
    platform::Result<std::optional<RecordedBatch>> loadLatestNotUndone(std::vector<SkippedBatch>& skipped) const;

    // Reads the whole journal of batch id, with its run's end and renames when recorded, or says why
    // it cannot be used, and sets why, when given, to its words as a value.
    platform::Result<RecordedBatch> load(const std::string& id, batch::Words* why = nullptr) const;

    // Marks batch id undone for good: nothing of it is left to go back.
    platform::Error markUndone(const std::string& id) const;
    // Marks batch id undone in part: an undo renamed some of it back, the rest is left.
    platform::Error markUndoneInPart(const std::string& id) const;

private:
    std::string pathOf(const std::string& id, std::string_view suffix) const;
    platform::Result<std::string> writeNewJournal(const platform::ProduceContent& produce) const;
    platform::Error checkFolder() const;
    platform::Error writeMarker(const std::string& id, std::string_view suffix) const;
    void prune() const;

    std::string m_folder;
    std::uint64_t m_keptBytes;
};

} // namespace history
