#pragma once

#include "actions/ReviewedPlan.h"
#include "batch/RenameQueue.h"
#include "naming/TileName.h"
#include "platform/fs/Error.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A plan that was reviewed, as --apply reads it back from the JSON Lines of a dry run
// (tile2udim-rename -n --json): the conversion of its header, and each would-rename
// record as a queued file with its new name and identity. The folders are the paths the
// dry run was given, read from the working folder as it was.
struct ReviewedPlan {
    naming::Conversion conversion;
    bool ignoreBase = false;
    batch::RenameQueue queue;                    // folder by folder, in the plan's order
    std::vector<actions::ReviewedEntry> entries; // parallel to the queue
};

// Reads the plan of text, a version 1 JSON Lines output of a dry rename; its other
// records (left-alone, counts) are passed over. The error says in words which line is
// wrong and why; nothing of a wrong plan is taken.
platform::Result<ReviewedPlan> parseReviewedPlan(std::string_view text);
// The same from the file at |path| ("-" for standard input).
platform::Result<ReviewedPlan> readReviewedPlan(const std::string& path);

} // namespace cli
