/*
 * Carries out a plan's renames and gathers what came of them. renamesByFolder cuts the plan into
 * parts, and renameRows works through one part row by row, looking at a folder once when its rows
 * begin, renaming through that folder's descriptor and writing the outcome into a BatchResult.
 * Parts running side by side share one VolumeStops, so a failure that condemns a volume in one
 * part holds back the others. Renames count as sure on disk only after syncVolumes, which runs at
 * the end of renameRows or later, when the caller merges several results with the add functions.
 * finishedRows then reads the result to say which rows leave the queue.
 */
#include "batch/BatchRun.h"

#include "batch/FailureReason.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>

namespace batch {

// Rows 4, 7, 5 in folders 2, 0, 2 give the parts {4, 5} and {7}: the first row met of a folder
// fixes its part's place.
std::vector<std::vector<std::size_t>> renamesByFolder(const RenameQueue& queue, const Plan& plan)
{
    std::vector<std::vector<std::size_t>> parts;
    std::unordered_map<std::uint32_t, std::size_t> partOfFolder;
    for (const std::size_t row : plan.order) {
        // parts.size() is the index a new part would get; for a folder already known try_emplace
        // ignores it and returns the index stored before.
        const auto [part, added] = partOfFolder.try_emplace(queue[row].folder, parts.size());
        if (added)
            parts.emplace_back();
        parts[part->second].push_back(row);
    }
    return parts;
}

// Returns a copy of the error, since another thread's stop() may move the list's elements once the
// lock is released.
platform::Error VolumeStops::stopOf(const platform::VolumeId& volume) const
{
    // A thread that reads false just as another stops the volume tries one more rename there; its
    // failure is recorded like any other, and stop() ignores the repeat.
    if (!m_any.load())
        return {};
    const std::lock_guard lock(m_mutex);
    for (const auto& [stopped, error] : m_stopped) {
        if (stopped == volume)
            return error;
    }
    return {};
}

void VolumeStops::stop(const platform::VolumeId& volume, const platform::Error& error)
{
    const std::lock_guard lock(m_mutex);
    // The first error for a volume stays, so all parts tell the same cause.
    for (const auto& stopped : m_stopped) {
        if (stopped.first == volume)
            return;
    }
    m_stopped.emplace_back(volume, error);
    m_any = true;
}

// Turns folder indexes into paths, so that the stops can be told without the queue at hand.
std::vector<RunStop> stopsOf(const RenameQueue& queue, const std::vector<StoppedVolume>& stopped)
{
    std::vector<RunStop> stops;
    for (const StoppedVolume& volume : stopped) {
        RunStop& stop = stops.emplace_back(RunStop{volume.error, volume.notTried, {}});
        for (const std::uint32_t folder : volume.folders)
            stop.folders.push_back(queue.folder(folder).path);
    }
    return stops;
}

void addStoppedVolumes(std::vector<StoppedVolume>& all, std::vector<StoppedVolume>&& other)
{
    // Parts of one run can each have met the same stopped volume. Three renames untried in folder
    // 0 and five in folders 0 and 1 become eight in folders 0 and 1, under the error that |all|
    // already held.
    for (StoppedVolume& volume : other) {
        const auto same = std::find_if(all.begin(), all.end(),
                                       [&](const StoppedVolume& known) { return known.volume == volume.volume; });
        if (same == all.end()) {
            all.push_back(std::move(volume));
            continue;
        }
        same->notTried += volume.notTried;
        for (const std::uint32_t folder : volume.folders) {
            if (std::find(same->folders.begin(), same->folders.end(), folder) == same->folders.end())
                same->folders.push_back(folder);
        }
    }
}

void addReservingVolumes(std::vector<ReservingVolume>& all, const std::vector<ReservingVolume>& other)
{
    for (const ReservingVolume& volume : other) {
        // For a volume already known the entry in |all| stays, and with it the folder where the
        // reserving first showed.
        if (std::none_of(all.begin(), all.end(), [&](const ReservingVolume& known) { return known.volume == volume.volume; }))
            all.push_back(volume);
    }
}

namespace {

// Fsyncs each folder of |changed| on |volume| by |syncFolder| when there are at most
// foldersSyncedOneByOne of them and each still is the one queued; false (nothing synced)
// otherwise. |problem| gets the first failure worth telling.
bool syncFoldersOneByOne(const RenameQueue& queue, const std::vector<ChangedFolder>& changed,
                         const platform::VolumeId& volume, const SyncFn& syncFolder, std::optional<SyncProblem>& problem)
{
    std::vector<std::uint32_t> folders;
    for (const ChangedFolder& changedFolder : changed) {
        if (changedFolder.volume == volume
            && std::find(folders.begin(), folders.end(), changedFolder.folder) == folders.end()) {
            // Reached only for a folder not yet listed, so with a limit of four the fifth distinct
            // folder gives up, while a repeat of the fourth does not.
            if (folders.size() == foldersSyncedOneByOne)
                return false;
            folders.push_back(changedFolder.folder);
        }
    }
    // All folders are opened and checked before the first fsync, so that a false return leaves the
    // whole volume to the caller with no work done twice.
    std::vector<platform::Folder> open;
    for (const std::uint32_t folder : folders) {
        platform::Result<platform::Folder> opened = platform::Folder::open(queue.folder(folder).path);
        if (!opened.ok() || !(opened->id() == queue.folder(folder).id))
            return false; // the volume's sync goes through another folder
        open.push_back(std::move(*opened));
    }
    // A failed fsync still ends in true: the volume has had its attempt, and the failure is told
    // through |problem|, unless an earlier one is there already.
    for (std::size_t i = 0; i < open.size(); ++i) {
        const platform::Error error = platform::folderSyncError(syncFolder(open[i].fd()));
        if (error.failed() && !problem)
            problem = SyncProblem{queue.folder(folders[i]).path, error};
    }
    return true;
}

} // namespace

std::optional<SyncProblem> syncVolumes(const RenameQueue& queue, const std::vector<ChangedFolder>& changed, const SyncFn& sync,
                                       const SyncFn& syncFolder)
{
    std::optional<SyncProblem> problem;
    std::vector<platform::VolumeId> synced;
    // A volume enters |synced| once a sync was tried on it, even one that failed; a folder that
    // can't be used leaves it out, so the volume's next folder gets its turn.
    for (const ChangedFolder& changedFolder : changed) {
        if (std::find(synced.begin(), synced.end(), changedFolder.volume) != synced.end())
            continue;
        if (syncFolder && syncFoldersOneByOne(queue, changed, changedFolder.volume, syncFolder, problem)) {
            synced.push_back(changedFolder.volume);
            continue;
        }
        const QueueFolder& queued = queue.folder(changedFolder.folder);
        const platform::Result<platform::Folder> folder = platform::Folder::open(queued.path);
        platform::Error error;
        if (folder.ok() && folder->id() == queued.id) {
            synced.push_back(changedFolder.volume);
            error = platform::folderSyncError(sync(folder->fd()));
        } else {
            // Another folder of the volume may still lead there; the last one's failure is told.
            const bool another = std::any_of(&changedFolder + 1, changed.data() + changed.size(),
                                             [&](const ChangedFolder& next) { return next.volume == changedFolder.volume; });
            if (another)
                continue;
            // The path opened but leads to a different folder, so there is no errno to pass on;
            // ENOENT says that the queued folder is gone from there.
            error = folder.ok() ? platform::Error(ENOENT) : folder.error();
        }
        if (error.failed() && !problem)
            problem = SyncProblem{queued.path, error};
    }
    return problem;
}

// The state below describes the folder of the current row and is renewed when the folder changes,
// so rows of one folder should stand together in |order|. A folder that came back later would be
// looked at again and listed twice in result.changed.
BatchResult renameRows(const RenameQueue& queue, const Plan& plan, std::span<const std::size_t> order,
                       const RenameFn& rename, const RunCallbacks& callbacks)
{
    BatchResult result;
    const std::size_t total = order.size();
    result.renamed.reserve(total);
    VolumeStops ownStops;
    VolumeStops& stops = callbacks.stops ? *callbacks.stops : ownStops;
    platform::Folder opened; // the folder of folderIndex, where it was not kept open
    int folderFd = -1;       // the folder of folderIndex, kept or opened; -1 when unusable
    bool folderLooked = false; // folderFd is the one of folderIndex
    std::uint32_t folderIndex = 0;
    Words folderProblem; // why the folder of folderIndex cannot be used
    bool folderChanged = false;
    platform::VolumeId volume; // of a usable folder

    // Dropping the old descriptor here keeps rows of the next folder from being renamed through it
    // if that folder turns out unusable.
    const auto finishFolder = [&] {
        opened = platform::Folder();
        folderFd = -1;
        folderChanged = false;
    };
    // Looks at the folder of folderIndex: the one kept open, while its path still leads
    // there, or the one its path leads to now, while that is the folder queued.
    const auto lookAtFolder = [&] {
        // An open descriptor follows its folder even when the folder is moved, so a kept one
        // proves nothing about the path. The path is looked up again and its id compared with the
        // queued one; only a match sets folderFd, otherwise it stays -1 and folderProblem says
        // why.
        const QueueFolder& queued = queue.folder(folderIndex);
        const platform::Folder* kept =
            folderIndex < callbacks.open.size() && callbacks.open[folderIndex] && callbacks.open[folderIndex]->id() == queued.id
                ? callbacks.open[folderIndex].get()
                : nullptr;
        platform::Result<platform::FolderId> at = platform::FolderId();
        if (kept) {
            at = platform::folderIdAt(queued.path);
        } else if (platform::Result<platform::Folder> folder = platform::Folder::open(queued.path); folder.ok()) {
            at = folder->id();
            opened = std::move(*folder);
        } else {
            at = folder.error();
        }
        if (!at.ok())
            folderProblem = folderFailureWords(at.error().code());
        else if (!(*at == queued.id))
            folderProblem = folderReplacedWords();
        else
            folderFd = kept ? kept->fd() : opened.fd();
    };
    // The row was not tried because its volume was stopped for error.
    const auto notTriedOnStoppedVolume = [&](const platform::Error& error) {
        // Counts the row twice on purpose: in the run's total and under its volume, whose entry is
        // made at the first row held back.
        ++result.notTried;
        auto stopped = std::find_if(result.stopped.begin(), result.stopped.end(),
                                    [&](const StoppedVolume& known) { return known.volume == volume; });
        if (stopped == result.stopped.end())
            stopped = result.stopped.insert(stopped, StoppedVolume{volume, error, 0, {}});
        ++stopped->notTried;
        // Looking at the last folder alone is enough to list each once while a folder's rows come
        // together.
        if (stopped->folders.empty() || stopped->folders.back() != folderIndex)
            stopped->folders.push_back(folderIndex);
    };

    std::string oldText, newText; // the names as rename takes them, their room kept from file to file
    for (std::size_t done = 0; done < total; ++done) {
        // Asked before the row is touched: a cancel at done = 4 of 10 leaves six rows not tried,
        // the current one among them.
        if (callbacks.progress && !callbacks.progress(done, total)) {
            result.cancelled = true;
            result.notTried += total - done;
            break;
        }
        const std::size_t row = order[done];
        const QueueEntry entry = queue[row];
        // folderIndex starts as 0, which is also a real folder, so folderLooked is what makes the
        // first row look at its folder.
        if (!folderLooked || entry.folder != folderIndex) {
            finishFolder();
            folderIndex = entry.folder;
            lookAtFolder();
            folderLooked = true;
            if (folderFd >= 0)
                volume = callbacks.volumeOf(folderFd);
        }
        // Each row of an unusable folder gets its own failure and thus stays queued; |volume| may
        // still be the previous folder's here and must not be used.
        if (folderFd < 0) {
            result.failures.push_back({row, english(folderProblem), badFolderCode, folderProblem});
            continue;
        }
        // Asked for each row rather than once per folder, because another part may stop the volume
        // while this one is inside the folder.
        if (const platform::Error stop = stops.stopOf(volume); stop.failed()) {
            notTriedOnStoppedVolume(stop);
            continue;
        }
        const std::string_view newName = plan.newName(row);
        oldText.assign(entry.name);
        newText.assign(newName);
        const PlannedEntry& planned = plan.entries[row];
        // A row marked finish goes to callbacks.finish even when renameRow is given. Bytes win
        // over content when both are marked, and the inode decides when neither is.
        const platform::RenameResult renamed =
            !planned.finish ? (callbacks.renameRow ? callbacks.renameRow(row, folderFd, oldText, newText)
                                                   : rename(folderFd, oldText, newText))
                            : platform::RenameResult(callbacks.finish(folderFd, oldText, newText,
                                                                      planned.finishByBytes     ? platform::SameFileBy::Bytes
                                                                      : planned.finishByContent ? platform::SameFileBy::Content
                                                                                                : platform::SameFileBy::Inode));
        // Noted before the error is looked at, so a rename that reserved the name and then failed
        // still tells of the volume.
        if (renamed.reservedNewName)
            addReservingVolumes(result.reservingVolumes, {{volume, folderIndex}});
        if (renamed.error != 0) {
            Words why = renameFailureWords(renamed.error, newName);
            // The braces evaluate from left to right, so english(why) reads the words before they
            // are moved away.
            result.failures.push_back({row, english(why), renameFailureCode(renamed.error), std::move(why)});
            // The failing row counts as a failure, not as untried: if the third of five rows on a
            // volume stops it, there is one failure and two not tried.
            if (failsForEveryFile(renamed.error))
                stops.stop(volume, platform::Error(renamed.error));
            continue;
        }
        if (!folderChanged)
            result.changed.push_back({volume, folderIndex});
        folderChanged = true;
        result.renamed.push_back({row});
        if (callbacks.renamedIn)
            callbacks.renamedIn(row, folderFd);
        if (callbacks.renamed)
            callbacks.renamed(result.renamed.back());
    }
    // Closes the last folder before the syncs, which open the folders again by path.
    finishFolder();
    // An empty sync turns off syncFolder too; the caller then has result.changed to sync from.
    if (callbacks.sync)
        result.syncProblem = syncVolumes(queue, result.changed, callbacks.sync, callbacks.syncFolder);
    result.stops = stopsOf(queue, result.stopped);
    // The closing call reports the run as complete, also when rows failed or were held back, and
    // its answer is ignored as nothing is left to cancel.
    if (callbacks.progress && !result.cancelled)
        callbacks.progress(total, total);
    return result;
}

std::vector<std::size_t> finishedRows(const Plan& plan, const BatchResult& result)
{
    std::vector<std::size_t> rows;
    rows.reserve(result.renamed.size());
    for (const RenamedFile& file : result.renamed)
        rows.push_back(file.row);
    // These rows had no rename to carry out, so they are found in the plan's statuses and not in
    // the result.
    for (std::size_t row = 0; row < plan.entries.size(); ++row) {
        const Status status = plan.entries[row].status;
        if (status == Status::NotTile || status == Status::Repeat)
            rows.push_back(row);
    }
    // Renamed rows come in the order they were renamed and the others are appended after them, so
    // only the sort makes the list ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace batch
