/*
 * Plans a queue again and holds the outcome against an earlier, reviewed plan, so that a rename
 * stays only if both its new name and its file still match. planReviewed first refuses rows by
 * name, then has identitiesOf look at the files in the plan's order and refuses those that differ.
 * The refused rows leave the order last, once both checks are over.
 */
#include "actions/ReviewedPlan.h"

#include "platform/fs/Folder.h"
#include "platform/fs/RenameNoReplace.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace actions {

std::vector<std::optional<FileIdentity>> identitiesOf(const batch::RenameQueue& queue, const std::vector<std::size_t>& rows)
{
    std::vector<std::optional<FileIdentity>> identities(rows.size());
    std::uint32_t openFolder = batch::NoEntry;
    platform::Result<platform::Folder> folder = platform::Error::inWords("not opened");
    std::string name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const batch::QueueEntry entry = queue[rows[i]];
        // Only the latest folder is kept open, so rows should come grouped by folder: folders 0,
        // 0, 1 take two opens, but 0, 1, 0 take three.
        if (entry.folder != openFolder) {
            openFolder = entry.folder;
            folder = platform::Folder::open(queue.folder(entry.folder).path);
        }
        if (!folder.ok() || folder->id() != queue.folder(entry.folder).id)
            continue;
        struct stat status;
        name.assign(entry.name);
        if (platform::systemCalls().fstatat(folder->fd(), name.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The time becomes one count of nanoseconds: 2 s and 5 ns give 2000000005.
        identities[i] = FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                                     static_cast<std::uint64_t>(status.st_size),
                                     static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    }
    return identities;
}

ReviewedBatch planReviewed(const batch::RenameQueue& queue, const naming::Conversion& conversion,
                           const std::vector<ReviewedEntry>& reviewed, const history::Journal& journal,
                           const batch::AsGiven& asGiven, bool clearPlaceholders)
{
    ReviewedBatch result;
    result.planned = planQueue(queue, conversion, {}, journal, asGiven, clearPlaceholders);
    batch::Plan& plan = result.planned.plan;
    result.refused.assign(queue.size(), Refusal::None);
    for (std::size_t row = 0; row < queue.size(); ++row) {
        const batch::Status status = plan.entries[row].status;
        // A repeat of an earlier entry, and a set now read in the other base, are told as
        // the planner tells them.
        if (status == batch::Status::Repeat || status == batch::Status::OtherConvention)
            continue;
        if (plan.newName(row) != reviewed[row].newName)
            result.refused[row] = Refusal::NotPlanned;
    }
    const std::vector<std::optional<FileIdentity>> now = identitiesOf(queue, plan.order);
    for (std::size_t i = 0; i < plan.order.size(); ++i) {
        const std::size_t row = plan.order[i];
        // A file that could not be looked at has no identity, which is unequal to any reviewed
        // one, so it is refused as Changed too. A row already refused as NotPlanned keeps that
        // reason.
        if (result.refused[row] == Refusal::None && now[i] != reviewed[row].identity)
            result.refused[row] = Refusal::Changed;
    }
    const auto kept = std::remove_if(plan.order.begin(), plan.order.end(),
                                     [&](std::size_t row) { return result.refused[row] != Refusal::None; });
    // Must come before the erase, while the tail still tells how many rows go: of five rows with
    // two refused, kept stands at index 3 and the count falls by 2.
    plan.counts.rename -= static_cast<std::size_t>(plan.order.end() - kept);
    plan.order.erase(kept, plan.order.end());
    return result;
}

} // namespace actions
