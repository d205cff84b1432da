/*
 * Plans and runs renames folder by folder on several threads, and puts what the threads yield back
 * into part order. planFolders splits the queue into one part per folder and joins the finished
 * plans; runFolders gives each part a result slot of its own and merges the slots after all
 * threads are done. OrderedRecords keeps the same order for text written while parts still run.
 */
#include "cli/FolderRuns.h"

#include "batch/FailureReason.h"
#include "batch/PlanParts.h"
#include "cli/InParallel.h"

#include <optional>

namespace cli {

OrderedRecords::OrderedRecords(RecordOutput& output, std::size_t parts) : m_output(output)
{
    // A Part holds a mutex and cannot be moved, so the vector keeps pointers.
    m_parts.reserve(parts);
    for (std::size_t i = 0; i < parts; ++i)
        m_parts.push_back(std::make_unique<Part>());
    if (!m_parts.empty())
        m_parts.front()->direct = true;
}

// The part's mutex covers both the test of direct and the write or append. A record therefore
// either lands in held before advance() empties it, or goes out after it. Once the output has
// failed, later parts stop collecting text that could not be written.
void OrderedRecords::write(std::size_t part, std::string_view text)
{
    Part& at = *m_parts[part];
    const std::lock_guard lock(at.mutex);
    if (at.direct)
        m_output.write(text);
    else if (!m_output.failed())
        at.held.append(text);
}

void OrderedRecords::finish(std::size_t part)
{
    const std::lock_guard lock(m_advance);
    m_parts[part]->finished = true;
    advance();
}

void OrderedRecords::finishAll()
{
    const std::lock_guard lock(m_advance);
    for (const std::unique_ptr<Part>& part : m_parts)
        part->finished = true;
    advance();
}

// With three parts, if part 1 finishes first, m_current stays 0 and nothing moves. When part 0
// finishes, the loop writes what part 1 held, sees that it is finished too, and goes on to part 2,
// which then writes directly. The locks are taken in the order m_advance, then the part's mutex;
// write() takes only the latter.
void OrderedRecords::advance()
{
    // The current part hands over to the next once it is finished; the next one's held
    // records go out under its lock, so none of its new records can overtake them.
    while (m_current < m_parts.size() && m_parts[m_current]->finished) {
        if (++m_current == m_parts.size())
            break;
        Part& next = *m_parts[m_current];
        const std::lock_guard lock(next.mutex);
        m_output.write(next.held);
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(next.held);
        next.direct = true;
    }
}

batch::Plan planFolders(const batch::RenameQueue& queue, const naming::Conversion& conversion, unsigned jobs,
                        batch::DiskView* disk)
{
    const std::vector<std::vector<std::size_t>> parts = batch::rowsByFolder(queue);
    std::vector<batch::Plan> plans(parts.size());
    batch::DiskView ownDisk;
    batch::DiskView& view = disk ? *disk : ownDisk;
    // Sized before the threads start, since a later resize could move the slots they refer to.
    view.folders.resize(queue.folders().size());
    if (parts.size() == 1 && queue.folders().size() == 1) {
        // One folder: its part is the whole queue, planned as it is.
        batch::DiskView partDisk = batch::lookAtDisk(queue, std::move(view));
        batch::Plan plan = batch::planBatch(queue, conversion, partDisk);
        view = std::move(partDisk);
        return plan;
    }
    inParallel(parts.size(), jobs, [&](std::size_t part) {
        // Each part is one folder, the first of its queue; each thread uses its own slot.
        const batch::RenameQueue partQueue = batch::queuePart(queue, parts[part]);
        // The part's queue numbers its folder 0, while view uses the whole queue's index. The
        // state is moved out to slot 0 of a view of its own and moved back after planning.
        batch::FolderState& state = view.folders[queue[parts[part].front()].folder];
        batch::DiskView known;
        known.folders.push_back(std::move(state));
        batch::DiskView partDisk = batch::lookAtDisk(partQueue, std::move(known));
        plans[part] = batch::planBatch(partQueue, conversion, partDisk);
        state = std::move(partDisk.folders.front());
    });
    return batch::joinPlans(queue, parts, std::move(plans));
}

batch::BatchResult runFolders(const batch::RenameQueue& queue, const batch::Plan& plan,
                              const std::vector<std::vector<std::size_t>>& parts, unsigned jobs,
                              const batch::RenameFn& rename, const FolderRunCallbacks& callbacks)
{
    // A slot left empty marks a part that never started.
    std::vector<std::optional<batch::BatchResult>> results(parts.size());
    std::atomic<bool> stopAll = false; // a part met a failure every further file would meet
    const auto shouldStop = [&] { return stopAll.load() || (callbacks.cancelled && callbacks.cancelled()); };
    inParallel(parts.size(), jobs, [&](std::size_t part) {
        // A part skipped here never calls finished. A caller that passes finished on to
        // OrderedRecords needs finishAll() afterwards, or the text of later parts stays held.
        if (shouldStop())
            return;
        batch::RunCallbacks runCallbacks;
        runCallbacks.progress = [&](std::size_t, std::size_t) { return !shouldStop(); };
        if (callbacks.renamed)
            runCallbacks.renamed = [&](const batch::RenamedFile& file) { callbacks.renamed(part, file); };
        results[part] = batch::runRenames(queue, plan, parts[part], rename, runCallbacks);
        if (results[part]->stopError != 0)
            stopAll = true;
        if (callbacks.finished)
            callbacks.finished(part);
    });

    batch::BatchResult merged;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        // A part of 40 files that never started adds 40 to notTried.
        if (!results[part]) {
            merged.notTried += parts[part].size();
            continue;
        }
        batch::BatchResult& result = *results[part];
        merged.renamed.insert(merged.renamed.end(), std::make_move_iterator(result.renamed.begin()),
                              std::make_move_iterator(result.renamed.end()));
        merged.failures.insert(merged.failures.end(), std::make_move_iterator(result.failures.begin()),
                               std::make_move_iterator(result.failures.end()));
        merged.notTried += result.notTried;
        // The first error in part order is kept, not the first in time.
        if (merged.stopError == 0)
            merged.stopError = result.stopError;
        if (merged.syncProblem.empty())
            merged.syncProblem = std::move(result.syncProblem);
    }
    // The reason is worded anew from the merged count: with 3 files left in one part and 40 in
    // another, it is given 43.
    if (merged.stopError != 0 && merged.notTried > 0)
        merged.stopReason = batch::stoppedBatchReason(merged.stopError, merged.notTried);
    merged.cancelled = merged.stopReason.empty() && merged.notTried > 0;
    return merged;
}

} // namespace cli
