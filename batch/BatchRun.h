#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "batch/Words.h"
#include "platform/fs/Error.h"
#include "platform/fs/Folder.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/fs/VolumeId.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace batch {

// Renames oldName to newName inside the folder open as dirFd without ever replacing
// a file; returns 0 or an errno value, and whether the volume made it reserve the new
// name first. The window and the tool pass the platform's rename, tests one that fails
// on purpose.
using RenameFn = std::function<platform::RenameResult(int dirFd, const std::string& oldName, const std::string& newName)>;

// Syncs the volume of the folder open as dirFd once a run's renames on it are done: 0
// or an errno value.
using SyncFn = std::function<int(int dirFd)>;

// The volume of the folder open as dirFd: a failure every further file would meet stops
// the renames on that volume.
using VolumeFn = std::function<platform::VolumeId(int dirFd)>;

// Finishes a rename cut short (the file under both names, by telling which): drops
// oldName while both still name one file; 0 or an errno value.
using FinishFn = std::function<int(int dirFd, const std::string& oldName, const std::string& newName,
                                   platform::SameFileBy by)>;

// Told how many renames are done out of how many before each one; returning false
// stops the run there.
using ProgressFn = std::function<bool(std::size_t done, std::size_t total)>;

// A file the run renamed: from the queue's name of row to the plan's new name of row.
struct RenamedFile {
    std::size_t row; // in the queue the run was given
};

struct Failure {
    std::size_t row;
    std::string reason; // plain words, for example "the file is no longer there"
    std::string_view code = {}; // its word (renameFailureCode, badFolderCode)
    Words words = {};           // the reason as a value, for the window to word
};

// A volume that a failure every further file would meet has stopped, with the renames
// on it that were left untried for that.
struct StoppedVolume {
    platform::VolumeId volume;
    platform::Error error;
    std::size_t notTried = 0;
    std::vector<std::uint32_t> folders; // the queue's folders of those renames, each once
};

// A stopped volume as the front-ends tell it (batch::stopText): the failure that stopped
// it, the renames left untried, and the paths of their folders.
struct RunStop {
    platform::Error error;
    std::size_t notTried = 0;
    std::vector<std::string> folders;
};

// Renames that are done but could not be made sure on disk: the folder its volume was
// synced through, and why (batch::syncProblemText).
struct SyncProblem {
    std::string folder;
    platform::Error error;
};

// A volume that offers no rename that cannot replace, so each new name on it was
// reserved first, and the first of the queue's folders on it where that showed.
struct ReservingVolume {
    platform::VolumeId volume;
    std::uint32_t folder = 0;
};

// A folder the run renamed in, and its volume.
struct ChangedFolder {
    platform::VolumeId volume;
    std::uint32_t folder = 0;
};

struct BatchResult {
    std::vector<RenamedFile> renamed; // in the order they were renamed
    std::vector<Failure> failures;    // in the order they were tried
    std::size_t notTried = 0;         // renames a cancel or a stop left undone
    bool cancelled = false;
    // Each volume whose renames a failure stopped before all were tried, in the order met,
    // and what says so: one line each, for example "the disk is read-only; 12 files were
    // not tried in /mnt/ro". A failure with nothing left to try on its volume is no stop.
    std::vector<StoppedVolume> stopped;
    std::vector<RunStop> stops; // the same as told: each volume's failure, count and folders' paths
    std::vector<ReservingVolume> reservingVolumes; // each once, in the order met
    std::optional<SyncProblem> syncProblem; // the renames are done but could not be made sure on disk
    std::vector<ChangedFolder> changed; // each once, in the order their first renames came
};

// The volumes a run has stopped, shared by the parts of a run that go side by side.
class VolumeStops {
public:
    // The failure that stopped |volume|; no error while it goes on.
    platform::Error stopOf(const platform::VolumeId& volume) const;
    // Stops |volume| for error, unless it was stopped already.
    void stop(const platform::VolumeId& volume, const platform::Error& error);

private:
    mutable std::mutex m_mutex;
    std::atomic<bool> m_any = false; // so that a run without a stop takes no lock
    std::vector<std::pair<platform::VolumeId, platform::Error>> m_stopped;
};

struct RunCallbacks {
    // Finishes the rename of a row that the plan marks finish, as the plan says the
    // file is known on its volume.
    FinishFn finish = platform::finishCutShortRename;
    ProgressFn progress;
    std::function<void(const RenamedFile&)> renamed; // right after each rename
    // Right after each rename (or finish) of |row|, with its folder still open as |dirFd|.
    std::function<void(std::size_t row, int dirFd)> renamedIn;
    // Renames |row| in place of the run's rename, when given (a caller that notes each
    // rename's steps).
    std::function<platform::RenameResult(std::size_t row, int dirFd, const std::string& oldName, const std::string& newName)>
        renameRow;
    // Each changed volume's, once after the last rename; none when empty (a caller that
    // syncs the volumes of several runs together).
    SyncFn sync = platform::syncVolumeOf;
    // Each changed folder's in place of sync, on a volume where at most
    // foldersSyncedOneByOne folders changed; sync alone when empty.
    SyncFn syncFolder = platform::fsyncFolder;
    VolumeFn volumeOf = platform::volumeOf;
    VolumeStops* stops = nullptr; // shared with the other parts of a run; a run of its own when null
    // The queue's folders kept open since their listing (FolderState::open), by folder;
    // a folder without one, or whose kept one is not the folder queued, is opened by its
    // path.
    std::span<const std::shared_ptr<const platform::Folder>> open = {};
};

// The plan's renames folder by folder: one part per folder, in the order the folders
// come in plan.order, each holding that folder's rows in plan order. No rename waits for
// one of another part, so the parts may run at the same time.
std::vector<std::vector<std::size_t>> renamesByFolder(const RenameQueue& queue, const Plan& plan);

// Carries out the plan's renames of |rows| (plan.order, or a part of renamesByFolder), in
// that order; progress counts them alone. A folder whose path now leads elsewhere than
// when it was queued is reported and left untouched, also when it is kept open. A
// failure that every further file would meet stops the renames on its volume (its
// mount), the others go on. After the last rename, cancelled or not, each volume renamed
// on is synced, so a returned rename is on disk.
BatchResult renameRows(const RenameQueue& queue, const Plan& plan, std::span<const std::size_t> rows,
                       const RenameFn& rename, const RunCallbacks& callbacks = {});

// A volume on which a run changed at most this many folders has each of them fsynced
// (syncFolder) rather than the whole volume synced: a volume's sync also waits for all
// that other programs wrote to it, which on a busy disk makes a batch of two files wait
// for seconds, and a few folders' fsyncs cost no more than one sync where it is idle
// (bench_small_batch).
constexpr std::size_t foldersSyncedOneByOne = 4;

// Syncs each volume of |changed| once, through one of its folders that still is the one
// queued, or where |syncFolder| is given and at most foldersSyncedOneByOne of its folders
// changed, each of those that still is the one queued by |syncFolder|; the first failure
// worth telling, or none.
std::optional<SyncProblem> syncVolumes(const RenameQueue& queue, const std::vector<ChangedFolder>& changed, const SyncFn& sync,
                                       const SyncFn& syncFolder = {});

// The stops of |stopped|, with their folders' paths, in the order they were met.
std::vector<RunStop> stopsOf(const RenameQueue& queue, const std::vector<StoppedVolume>& stopped);

// Adds other's stopped volumes to all, each volume once, in the order met.
void addStoppedVolumes(std::vector<StoppedVolume>& all, std::vector<StoppedVolume>&& other);
// Adds other's reserving volumes to all, each volume once, in the order met.
void addReservingVolumes(std::vector<ReservingVolume>& all, const std::vector<ReservingVolume>& other);

// The rows that leave the queue after a run: the renamed ones, and those the plan left
// alone for good (not tile names, repeats); ascending. Failures, conflicts and the rows a
// cancel left stay queued.
std::vector<std::size_t> finishedRows(const Plan& plan, const BatchResult& result);

} // namespace batch
