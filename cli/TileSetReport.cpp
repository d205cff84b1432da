#include "cli/TileSetReport.h"

#include "cli/FileListing.h"
#include "cli/Quoting.h"
#include "naming/TileSets.h"

#include <unordered_set>

namespace cli {

namespace {

std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// The UDIM numbers that more than one file of set claims.
std::vector<naming::UdimRange> claimedTwice(const naming::TileSet& set)
{
    std::vector<naming::UdimRange> ranges;
    for (std::size_t i = 1; i < set.tiles.size(); ++i) {
        const int udim = set.tiles[i].udim;
        if (udim != set.tiles[i - 1].udim || (!ranges.empty() && ranges.back().last == udim))
            continue;
        if (!ranges.empty() && ranges.back().last + 1 == udim)
            ranges.back().last = udim;
        else
            ranges.push_back({udim, udim});
    }
    return ranges;
}

} // namespace

std::vector<std::string> tileSetLines(const batch::RenameQueue& queue, naming::Form form, bool quoteNames)
{
    struct SeenHash {
        std::size_t operator()(const batch::QueueEntry& entry) const
        {
            return std::hash<std::string_view>()(entry.name) * 31 + entry.folder;
        }
    };
    std::unordered_set<batch::QueueEntry, SeenHash> seen;
    std::vector<naming::SetMember> members;
    members.reserve(queue.size());
    for (const batch::QueueEntry entry : queue) {
        if (seen.insert(entry).second)
            members.push_back({entry.folder, entry.name});
    }

    const auto shown = [&](const std::string& text) { return quoteNames ? shownName(text) : text; };
    std::vector<std::string> lines;
    for (const naming::TileSet& set : naming::groupTileSets(members, form)) {
        const naming::TileSetSummary summary = naming::summarizeTileSet(set);
        std::string line = shown(displayPath(queue.folder(static_cast<std::uint32_t>(set.folder)).path, set.prefix));
        if (!set.extension.empty())
            line += ' ' + shown(set.extension);
        line += " (" + std::string(naming::formText(form)) + "): " + counted(summary.tileCount, "tile", "tiles") + ", " +
                naming::udimRangesText({{summary.lowest, summary.highest}});
        if (!summary.holes.empty())
            line += ", missing " + naming::udimRangesText(summary.holes);
        if (const std::vector<naming::UdimRange> twice = claimedTwice(set); !twice.empty())
            line += ", more than one file for " + naming::udimRangesText(twice);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace cli
