#pragma once

#include "actions/PlanQueue.h"
#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "history/Journal.h"
#include "naming/TileName.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace actions {

// What a file was when a plan was made: enough to tell, when a reviewed plan runs later,
// that its name still leads to that very file, unchanged.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since 1970-01-01 UTC
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the queued file at each of |rows|, in that order, each folder opened once;
// none for a file that cannot be looked at (gone, or its folder unreadable).
std::vector<std::optional<FileIdentity>> identitiesOf(const batch::RenameQueue& queue, const std::vector<std::size_t>& rows);

// One entry of a plan that was reviewed: the new name it gives the file, and the file's
// identity when the plan was made.
struct ReviewedEntry {
    std::string newName;
    FileIdentity identity;
};

// Why a reviewed entry does not run, where the planner itself would rename the file.
enum class Refusal : std::uint8_t {
    None,
    Changed,    // the file is not the one the plan saw
    NotPlanned, // the planner would not give the file this new name (or none at all)
};

struct ReviewedBatch {
    // Planned as planQueue plans it; the refused rows keep the planner's status but are
    // out of the plan's order (and its count of renames), so that they do not run.
    PlannedBatch planned;
    std::vector<Refusal> refused; // parallel to the queue
};

// Plans the queued files again as planQueue does, then keeps of its renames only those
// the review holds: |reviewed| (parallel to the queue) gives each file's new name and
// identity. An entry that the planner leaves alone for a reason of its own (its new name
// taken, the file gone) keeps that reason; one it would give another new name, or none,
// is refused NotPlanned; one whose file is no longer the one reviewed, Changed.
ReviewedBatch planReviewed(const batch::RenameQueue& queue, const naming::Conversion& conversion,
                           const std::vector<ReviewedEntry>& reviewed, const history::Journal& journal = history::Journal(),
                           const batch::AsGiven& asGiven = {}, bool clearPlaceholders = false);

} // namespace actions
