#pragma once

#include "batch/RenameQueue.h"
#include "history/Journal.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace history {

// The renames that the batches of an undo history not undone yet recorded, for telling a
// rename cut short (the file left under both names by one of them) from a hard link the
// user made. Nothing is read before the first question; each folder's renames are read
// from the journals that name it the first time it is asked about.
class JournalledRenames {
public:
    explicit JournalledRenames(Journal journal) : m_journal(std::move(journal)) {}

    // Whether a batch not undone yet recorded the rename of oldName to newName inside
    // folder: the same path (made absolute) and the same folder identity. A journal that
    // cannot be read answers no.
    bool contains(const batch::QueueFolder& folder, std::string_view oldName, std::string_view newName);
    // What such a batch's run noted of the link it made of oldName as newName before its
    // unlink, if it noted one and no record of the rename done followed.
    std::optional<RenamedAs> linkOf(const batch::QueueFolder& folder, std::string_view oldName, std::string_view newName);

private:
    using Pairs = std::unordered_map<std::string, std::optional<RenamedAs>>; // by oldName '\0' newName
    const Pairs& pairsOf(const batch::QueueFolder& folder);

    Journal m_journal;
    struct Batch {
        std::string id;
        std::vector<std::string> folders; // absolute paths
    };
    std::optional<std::vector<Batch>> m_batches; // not undone and readable, newest first
    std::map<std::string, Pairs> m_byFolder;            // by absolute path and identity
};

} // namespace history
