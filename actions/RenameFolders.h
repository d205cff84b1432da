#pragma once

#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "platform/fs/Error.h"
#include "platform/fs/RenameNoReplace.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace actions {

// How a batch or an undo runs its renames.
struct RunOptions {
    // The platform's rename that never replaces when left empty (a batch's run then notes
    // the steps of each rename in its undo history); tests give one that fails on purpose.
    batch::RenameFn rename = {};
    // Renames |row| in place of rename, when given.
    std::function<platform::RenameResult(std::size_t row, int dirFd, const std::string& oldName, const std::string& newName)>
        renameRow = {};
    batch::FinishFn finish = platform::finishCutShortRename; // for the rows the plan marks finish
    // Syncs each volume renamed on once, after the last rename of every folder, also when
    // the run was cancelled (tests give one that notes or fails).
    batch::SyncFn sync = platform::syncVolumeOf;
    // Each changed folder's in place of sync, on a volume where at most
    // batch::foldersSyncedOneByOne folders changed; sync alone when empty.
    batch::SyncFn syncFolder = platform::fsyncFolder;
    // Which volume a folder is on (tests give one that tells folders of one file system apart).
    batch::VolumeFn volumeOf = platform::volumeOf;
    // Folders renamed side by side, one thread each: on a network share, where each
    // rename waits for the server, several folders at once take a fraction of the time.
    unsigned jobs = 1;
    // Asked before each rename with how many of all are done; false stops every folder
    // before its next rename. With several jobs, asked from their threads.
    std::function<bool(std::size_t done, std::size_t total)> progress = {};
    // Asked before each rename, from any thread, by a caller that needs no counts (and
    // so no counting shared by the threads); true stops every folder before its next one.
    std::function<bool()> cancelled = {};
    // Asked, before the first rename, whether a batch whose plan cannot go to the undo
    // history (error says why) is to run all the same, without its undo; when it is not
    // given, or says false, nothing is renamed.
    std::function<bool(const platform::Error& error)> cannotRecord = {};
    // Told once when the undo history is locked by another process (an undo, or for an
    // undo a batch or another undo) and the run waits for it to finish.
    std::function<void()> waiting = {};
    // Told how many parts (folders, in the order of the plan) the renames run in, before
    // the first rename.
    std::function<void(std::size_t parts)> starting = {};
    // Right after each rename, on the thread of its part, with the row renamed.
    std::function<void(std::size_t part, std::size_t row)> renamed = {};
    // Right after each rename, on the thread of its part, with its folder open as |dirFd|.
    std::function<void(std::size_t row, int dirFd)> renamedIn = {};
    // On a part's thread once its renames are done, also when they were stopped early or
    // never started (for a cancel): once for every part.
    std::function<void(std::size_t part)> finished = {};
    // The queue's folders kept open since their listing, by folder (see
    // batch::RunCallbacks::open); the others are opened by their paths.
    std::vector<std::shared_ptr<const platform::Folder>> open = {};
};

// Runs the plan's renames folder by folder (batch::renamesByFolder), up to options.jobs
// folders at the same time, each thread taking the first folder not yet started. A
// failure that every further file would meet stops the folders on its volume (its mount)
// before their next rename; folders on other volumes go on. A cancel stops every folder;
// folders not started count as not tried. Where nothing stops, the result is the one a
// run of plan.order on one thread reports, whatever the jobs: renames and failures in
// part order. Once every folder is done, cancelled or not, each volume renamed on is
// synced once (options.sync), before the result is returned.
batch::BatchResult renameFolders(const batch::RenameQueue& queue, const batch::Plan& plan, const RunOptions& options);

} // namespace actions
