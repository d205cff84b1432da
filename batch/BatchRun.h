#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "platform/fs/Error.h"
#include "platform/fs/RenameNoReplace.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace batch {

// Renames oldName to newName inside the folder open as dirFd without ever replacing
// a file; returns 0 or an errno value. The window and the tool pass the platform's
// rename, tests one that fails on purpose.
using RenameFn = std::function<int(int dirFd, const std::string& oldName, const std::string& newName)>;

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
};

struct BatchResult {
    std::vector<RenamedFile> renamed; // in the order they were renamed
    std::vector<Failure> failures;    // in the order they were tried
    std::size_t notTried = 0;         // renames a cancel or a stop left undone
    bool cancelled = false;
    std::string stopReason; // why the run stopped early, for an error every further file would meet
    platform::Error stopError; // a failure every further file would meet, even with none left
    std::string syncProblem; // the renames are done but could not be made sure on disk
};

struct RunCallbacks {
    // Finishes the rename of a row that the plan marks finish, as the plan says the
    // file is known on its volume.
    FinishFn finish = platform::finishCutShortRename;
    ProgressFn progress;
    std::function<void(const RenamedFile&)> renamed; // right after each rename
};

// The plan's renames folder by folder: one part per folder, in the order the folders
// come in plan.order, each holding that folder's rows in plan order. No rename waits for
// one of another part, so the parts may run at the same time.
std::vector<std::vector<std::size_t>> renamesByFolder(const RenameQueue& queue, const Plan& plan);

// Carries out the plan's renames of rows (plan.order, or a part of renamesByFolder), in
// that order; progress counts them alone. A folder whose path now leads elsewhere than
// when it was queued is reported and left untouched. After each folder's renames it is
// synced, so a returned rename is on disk.
BatchResult renameRows(const RenameQueue& queue, const Plan& plan, std::span<const std::size_t> rows,
                       const RenameFn& rename, const RunCallbacks& callbacks = {});

// The rows that leave the queue after a run: the renamed ones, and those the plan left
// alone for good (not tile names, repeats); ascending. Failures, conflicts and the rows a
// cancel left stay queued.
std::vector<std::size_t> finishedRows(const Plan& plan, const BatchResult& result);

} // namespace batch
