#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"

#include <cstddef>
#include <vector>

namespace batch {

// A queue planned folder by folder, so that the folders can be looked at and planned
// apart (at the same time, by the caller's threads): no entry's plan depends on an entry
// of another folder, so the plans of the parts, joined, are the plan of the whole queue.

// The rows of each folder that has entries, ascending; the folders in the queue's order.
std::vector<std::vector<std::size_t>> rowsByFolder(const RenameQueue& queue);

// A queue of the entries at rows alone, in that order.
RenameQueue queuePart(const RenameQueue& queue, const std::vector<std::size_t>& rows);

// The plan of queue from plans[i], the plan of queuePart(queue, parts[i]) against the
// disk: the plan planBatch(queue, ...) gives against the same disk.
Plan joinPlans(const RenameQueue& queue, const std::vector<std::vector<std::size_t>>& parts, std::vector<Plan> plans);

} // namespace batch
