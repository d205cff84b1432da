#include "history/JournalledRenames.h"

#include "platform/fs/StateFolder.h"

#include <algorithm>

namespace history {

namespace {

std::string pairKey(std::string_view oldName, std::string_view newName)
{
    std::string key;
    key.reserve(oldName.size() + 1 + newName.size());
    key.append(oldName).push_back('\0');
    key.append(newName);
    return key;
}

} // namespace

bool JournalledRenames::contains(const batch::QueueFolder& folder, std::string_view oldName, std::string_view newName)
{
    return pairsOf(folder).contains(pairKey(oldName, newName));
}

const JournalledRenames::Pairs& JournalledRenames::pairsOf(const batch::QueueFolder& folder)
{
    const platform::Result<std::string> path = platform::absolutePath(folder.path);
    if (!path.ok()) {
        static const Pairs none;
        return none;
    }
    std::string key = *path;
    key.push_back('\0');
    key += std::to_string(folder.id.device) + ':' + std::to_string(folder.id.inode);
    const auto [at, added] = m_byFolder.try_emplace(std::move(key));
    if (!added)
        return at->second;

    if (!m_batches) {
        m_batches.emplace();
        if (platform::Result<std::vector<BatchSummary>> listed = m_journal.list(); listed.ok()) {
            for (BatchSummary& batch : *listed) {
                if (!batch.undone && !batch.error.failed())
                    m_batches->push_back(std::move(batch));
            }
        }
    }
    Pairs& pairs = at->second;
    for (const BatchSummary& summary : *m_batches) {
        if (std::find(summary.folders.begin(), summary.folders.end(), *path) == summary.folders.end())
            continue;
        const platform::Result<RecordedBatch> batch = m_journal.load(summary.id);
        if (!batch.ok())
            continue;
        for (const JournalEntry& entry : batch->entries) {
            if (entry.folder >= batch->folders.size())
                continue;
            const batch::QueueFolder& recorded = batch->folders[entry.folder];
            if (recorded.path == *path && recorded.id == folder.id)
                pairs.insert(pairKey(entry.oldName, entry.newName));
        }
    }
    return pairs;
}

} // namespace history
