/*
 * Answers whether a batch not undone yet recorded a given rename in a folder, and what link its
 * run noted. Both questions go through one lookup that gathers a folder's recorded renames on
 * first use and keeps them by folder. The first question loads every journal not undone and
 * remembers which folders each names; a later folder reloads only the journals naming it.
 */
#include "history/JournalledRenames.h"

#include "platform/fs/StateFolder.h"

#include <algorithm>

namespace history {

namespace {

std::string pairKey(std::string_view oldName, std::string_view newName)
{
    std::string key;
    key.reserve(oldName.size() + 1 + newName.size());
    // The NUL, which no file name can hold, keeps "ab", "c" apart from "a", "bc".
    key.append(oldName).push_back('\0');
    key.append(newName);
    return key;
}

} // namespace

bool JournalledRenames::contains(const batch::QueueFolder& folder, std::string_view oldName, std::string_view newName)
{
    return pairsOf(folder).contains(pairKey(oldName, newName));
}

std::optional<RenamedAs> JournalledRenames::linkOf(const batch::QueueFolder& folder, std::string_view oldName,
                                                   std::string_view newName)
{
    const Pairs& pairs = pairsOf(folder);
    const auto at = pairs.find(pairKey(oldName, newName));
    // An unrecorded pair and one recorded without a link note both give nullopt; contains tells
    // them apart.
    return at == pairs.end() ? std::nullopt : at->second;
}

const JournalledRenames::Pairs& JournalledRenames::pairsOf(const batch::QueueFolder& folder)
{
    const platform::Result<std::string> path = platform::absolutePath(folder.path);
    if (!path.ok()) {
        // Nothing is cached here, so the next question tries the path again.
        static const Pairs none;
        return none;
    }
    std::string key = *path;
    key.push_back('\0');
    key += std::to_string(folder.id.device) + ':' + std::to_string(folder.id.inode);
    // Added before any reading, so a folder without recorded renames is not searched for again.
    const auto [at, added] = m_byFolder.try_emplace(std::move(key));
    if (!added)
        return at->second;

    Pairs& pairs = at->second;
    const auto collect = [&](const RecordedBatch& batch) {
        for (std::size_t index = 0; index < batch.entries.size(); ++index) {
            const JournalEntry& entry = batch.entries[index];
            const batch::QueueFolder& recorded = batch.folders[entry.folder];
            if (!(recorded.path == *path && recorded.id == folder.id))
                continue;
            // Indexing adds the pair even when no link is noted, which is what contains looks for.
            std::optional<RenamedAs>& link = pairs[pairKey(entry.oldName, entry.newName)];
            if (index < batch.renamedAs.size() && batch.renamedAs[index] && batch.renamedAs[index]->linkOnly())
                link = batch.renamedAs[index];
        }
    };
    if (!m_batches) {
        // The first question reads each journal once, and notes its folders for the next.
        m_batches.emplace();
        if (const platform::Result<std::vector<std::string>> ids = m_journal.idsNotUndone(); ids.ok()) {
            for (const std::string& id : *ids) {
                const platform::Result<RecordedBatch> batch = m_journal.load(id);
                if (!batch.ok())
                    continue;
                m_batches->push_back({id, batch->summary.folders});
                collect(*batch);
            }
        }
        return pairs;
    }
    for (const Batch& known : *m_batches) {
        // Only the path is compared here; collect checks the folder's identity too.
        if (std::find(known.folders.begin(), known.folders.end(), *path) == known.folders.end())
            continue;
        if (const platform::Result<RecordedBatch> batch = m_journal.load(known.id); batch.ok())
            collect(*batch);
    }
    return pairs;
}

} // namespace history
