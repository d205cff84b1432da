/*
 * Splits a queue into one part per folder and joins the parts' plans into a plan of the whole
 * queue. rowsByFolder gives the row lists, queuePart builds a small queue from one list, and
 * joinPlans uses the same lists again to turn part rows back into queue rows. So plans[i] must
 * belong to parts[i], and the queue must not change in between.
 */
#include "batch/PlanParts.h"

#include <algorithm>
#include <numeric>

namespace batch {

std::vector<std::vector<std::size_t>> rowsByFolder(const RenameQueue& queue)
{
    std::vector<std::vector<std::size_t>> byFolder(queue.folders().size());
    for (std::size_t row = 0; row < queue.size(); ++row)
        byFolder[queue[row].folder].push_back(row);
    // removeRows keeps a folder in the queue after its last entry goes, so a list can be empty
    // here. Once these are dropped, a list's position is no longer its folder's index.
    std::erase_if(byFolder, [](const std::vector<std::size_t>& rows) { return rows.empty(); });
    return byFolder;
}

RenameQueue queuePart(const RenameQueue& queue, const std::vector<std::size_t>& rows)
{
    RenameQueue part;
    platform::NameList names;
    for (std::size_t row : rows)
        names.push_back(queue[row].name);
    // Only the first row's folder is used, so the rows must all share it. It becomes folder 0 of
    // the part.
    if (!rows.empty())
        part.append(queue.folderOf(rows.front()), std::move(names));
    return part;
}

Plan joinPlans(const RenameQueue& queue, const std::vector<std::vector<std::size_t>>& parts, std::vector<Plan> plans)
{
    Plan plan;
    plan.entries.resize(queue.size());
    plan.folderProblems.resize(queue.folders().size());
    constexpr std::uint32_t NoPart = 0xFFFFFFFF;
    std::vector<std::uint32_t> partOf(queue.size(), NoPart); // of each row
    for (std::size_t part = 0; part < parts.size(); ++part) {
        const std::vector<std::size_t>& rows = parts[part];
        Plan& partPlan = plans[part];
        for (std::size_t i = 0; i < rows.size(); ++i) {
            PlannedEntry& entry = plan.entries[rows[i]];
            entry = partPlan.entries[i];
            // other counts rows within the part: with rows {1, 4, 6}, an other of 2 becomes queue
            // row 6.
            if (entry.other != NoRow)
                entry.other = rows[entry.other];
            partOf[rows[i]] = static_cast<std::uint32_t>(part);
        }
        // A part has a single folder, at index 0; its problem moves to that folder's index in the
        // whole queue.
        if (!rows.empty() && !partPlan.folderProblems.empty())
            plan.folderProblems[queue[rows.front()].folder] = std::move(partPlan.folderProblems.front());
        plan.counts.rename += partPlan.counts.rename;
        plan.counts.leftAlone += partPlan.counts.leftAlone;
        plan.counts.conflicts += partPlan.counts.conflicts;
        plan.counts.unavailable += partPlan.counts.unavailable;
    }
    // The new names in the queue's order: each part's rows are ascending, so each row's
    // name is the next one of its part.
    std::vector<std::size_t> nextOf(parts.size(), 0);
    for (std::size_t row = 0; row < queue.size(); ++row) {
        const std::uint32_t part = partOf[row];
        // A row in no part gets an empty name, so that newNames keeps one name per queue row.
        plan.newNames.push_back(part == NoPart ? std::string_view() : plans[part].newName(nextOf[part]++));
    }

    // The folders' renames one folder after the other, the folders in the order of their
    // first row to be renamed, as planBatch orders them.
    std::vector<std::size_t> firstRenamed(parts.size(), NoRow);
    for (std::size_t part = 0; part < parts.size(); ++part) {
        for (std::size_t row : parts[part]) {
            if (plan.entries[row].status == Status::Rename) {
                firstRenamed[part] = row;
                break;
            }
        }
    }
    std::vector<std::size_t> partOrder(parts.size());
    std::iota(partOrder.begin(), partOrder.end(), 0);
    std::sort(partOrder.begin(), partOrder.end(), [&](std::size_t a, std::size_t b) { return firstRenamed[a] < firstRenamed[b]; });
    plan.order.reserve(plan.counts.rename);
    for (std::size_t part : partOrder) {
        // The order inside a part is kept; only its row numbers are translated.
        for (std::size_t i : plans[part].order)
            plan.order.push_back(parts[part][i]);
    }
    return plan;
}

} // namespace batch
