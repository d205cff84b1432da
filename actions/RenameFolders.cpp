#include "actions/RenameFolders.h"

#include "platform/fs/InParallel.h"

#include <atomic>
#include <optional>
#include <vector>

namespace actions {

namespace {

// The parts' |results| merged in part order; parts never started (for a cancel) count as
// not tried.
batch::BatchResult merged(const batch::RenameQueue& queue, std::vector<std::optional<batch::BatchResult>>& results,
                          const std::vector<std::vector<std::size_t>>& parts)
{
    batch::BatchResult all;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (!results[part]) {
            all.notTried += parts[part].size();
            all.cancelled = true;
            continue;
        }
        batch::BatchResult& result = *results[part];
        all.renamed.insert(all.renamed.end(), result.renamed.begin(), result.renamed.end());
        all.failures.insert(all.failures.end(), std::make_move_iterator(result.failures.begin()),
                            std::make_move_iterator(result.failures.end()));
        all.notTried += result.notTried;
        all.cancelled = all.cancelled || result.cancelled;
        batch::addStoppedVolumes(all.stopped, std::move(result.stopped));
        batch::addReservingVolumes(all.reservingVolumes, result.reservingVolumes);
        all.changed.insert(all.changed.end(), result.changed.begin(), result.changed.end());
    }
    all.stops = batch::stopsOf(queue, all.stopped);
    return all;
}

} // namespace

batch::BatchResult renameFolders(const batch::RenameQueue& queue, const batch::Plan& plan, const RunOptions& options)
{
    const std::vector<std::vector<std::size_t>> parts = batch::renamesByFolder(queue, plan);
    if (options.starting)
        options.starting(parts.size());
    const std::size_t total = plan.order.size();
    std::atomic<std::size_t> done = 0; // renames tried, in every part
    std::atomic<bool> stopAll = false; // cancelled
    batch::VolumeStops stops;
    const auto goOn = [&] {
        if (stopAll.load())
            return false;
        if ((options.cancelled && options.cancelled()) || (options.progress && !options.progress(done.load(), total))) {
            stopAll = true;
            return false;
        }
        return true;
    };
    std::vector<std::optional<batch::BatchResult>> results(parts.size());
    platform::inParallel(parts.size(), options.jobs, [&](std::size_t part) {
        if (!goOn()) {
            // Finished all the same, so that what waits for the parts before a later one
            // (the records of a part that did start) is not held back by this one.
            if (options.finished)
                options.finished(part);
            return;
        }
        batch::RunCallbacks callbacks;
        callbacks.finish = options.finish;
        callbacks.sync = {}; // the volumes of all parts are synced together below
        callbacks.volumeOf = options.volumeOf;
        callbacks.stops = &stops;
        // Asked before each of the part's renames and once after its last.
        callbacks.progress = [&](std::size_t partDone, std::size_t) {
            if (partDone > 0 && options.progress)
                ++done;
            return goOn();
        };
        if (options.renamed)
            callbacks.renamed = [&](const batch::RenamedFile& file) { options.renamed(part, file.row); };
        callbacks.renamedIn = options.renamedIn;
        callbacks.renameRow = options.renameRow;
        callbacks.open = options.open;
        results[part] = batch::renameRows(queue, plan, parts[part],
                                          options.rename ? options.rename : batch::RenameFn(platform::renameNoReplaceDetailed),
                                          callbacks);
        if (options.finished)
            options.finished(part);
    });
    batch::BatchResult all = merged(queue, results, parts);
    if (options.sync)
        all.syncProblem = batch::syncVolumes(queue, all.changed, options.sync, options.syncFolder);
    if (options.progress && !stopAll.load())
        options.progress(total, total);
    return all;
}

} // namespace actions
