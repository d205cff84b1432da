#include "batch/BatchRun.h"

#include "batch/FailureReason.h"

#include <algorithm>
#include <unordered_map>

namespace batch {

std::vector<std::vector<std::size_t>> renamesByFolder(const RenameQueue& queue, const Plan& plan)
{
    std::vector<std::vector<std::size_t>> parts;
    std::unordered_map<std::uint32_t, std::size_t> partOfFolder;
    for (const std::size_t row : plan.order) {
        const auto [part, added] = partOfFolder.try_emplace(queue[row].folder, parts.size());
        if (added)
            parts.emplace_back();
        parts[part->second].push_back(row);
    }
    return parts;
}

BatchResult renameRows(const RenameQueue& queue, const Plan& plan, std::span<const std::size_t> order,
                       const RenameFn& rename, const RunCallbacks& callbacks)
{
    BatchResult result;
    const std::size_t total = order.size();
    result.renamed.reserve(total);
    platform::Result<platform::Folder> folder = platform::Folder();
    bool folderLooked = false; // folder is the one of folderIndex
    std::uint32_t folderIndex = 0;
    bool folderUsable = false;
    bool folderChanged = false;

    const auto finishFolder = [&] {
        if (folderUsable && folderChanged) {
            if (const platform::Error error = folder->sync(); error.failed() && result.syncProblem.empty())
                result.syncProblem = "the renames in " + queue.folder(folderIndex).path +
                                     " may not survive a crash: " + renameFailureReason(error.code(), {});
        }
        folder = platform::Folder();
        folderChanged = false;
    };

    std::string oldText, newText; // the names as rename takes them, their room kept from file to file
    for (std::size_t done = 0; done < total; ++done) {
        if (callbacks.progress && !callbacks.progress(done, total)) {
            result.cancelled = true;
            result.notTried = total - done;
            break;
        }
        const std::size_t row = order[done];
        const QueueEntry entry = queue[row];
        if (!folderLooked || entry.folder != folderIndex) {
            finishFolder();
            folderIndex = entry.folder;
            folder = platform::Folder::open(queue.folder(folderIndex).path);
            folderLooked = true;
            folderUsable = folder.ok() && folder->id() == queue.folder(folderIndex).id;
        }
        if (!folderUsable) {
            result.failures.push_back({row, folder.ok() ? "the folder was replaced since it was listed"
                                                        : folderFailureReason(folder.error().code())});
            continue;
        }
        const std::string_view newName = plan.newName(row);
        oldText.assign(entry.name);
        newText.assign(newName);
        const PlannedEntry& planned = plan.entries[row];
        const int error = !planned.finish ? rename(folder->fd(), oldText, newText)
                                          : callbacks.finish(folder->fd(), oldText, newText,
                                                             planned.finishByContent ? platform::SameFileBy::Content
                                                                                     : platform::SameFileBy::Inode);
        if (error != 0) {
            result.failures.push_back({row, renameFailureReason(error, newName)});
            if (failsForEveryFile(error)) {
                result.stopError = platform::Error(error);
                if (done + 1 < total) {
                    result.notTried = total - done - 1;
                    result.stopReason = stoppedBatchReason(error, result.notTried);
                    break;
                }
            }
            continue;
        }
        folderChanged = true;
        result.renamed.push_back({row});
        if (callbacks.renamed)
            callbacks.renamed(result.renamed.back());
    }
    finishFolder();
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
    for (std::size_t row = 0; row < plan.entries.size(); ++row) {
        const Status status = plan.entries[row].status;
        if (status == Status::NotTile || status == Status::Repeat)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace batch
