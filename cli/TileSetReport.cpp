/*
 * Sorts the queued files into texture sets and describes each set, as text or as JSON. Both
 * outputs go through eachTileSet, which groups the files, works out the facts of a set and hands
 * them to a callback, so they list the same sets in the same order. The callbacks only format what
 * they are given.
 */
#include "cli/TileSetReport.h"

#include "batch/FailureReason.h"
#include "batch/TileMap.h"
#include "cli/FileListing.h"
#include "cli/Json.h"
#include "cli/Quoting.h"
#include "naming/TileSets.h"


namespace cli {

namespace {

std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// The UDIM numbers that more than one file of set claims.
std::vector<naming::UdimRange> claimedTwice(const naming::TileSet& set)
{
    // Only neighbours are compared, so this relies on the set's tiles being in order of their
    // number. Tiles 1001, 1001, 1001, 1002, 1002, 1005, 1005 give the ranges 1001-1002 and
    // 1005-1005.
    std::vector<naming::UdimRange> ranges;
    for (std::size_t i = 1; i < set.tiles.size(); ++i) {
        const int udim = set.tiles[i].udim;
        // The second test passes over a third file of the same number, which would otherwise start
        // a second range for it.
        if (udim != set.tiles[i - 1].udim || (!ranges.empty() && ranges.back().last == udim))
            continue;
        if (!ranges.empty() && ranges.back().last + 1 == udim)
            ranges.back().last = udim;
        else
            ranges.push_back({udim, udim});
    }
    return ranges;
}

// Calls each(folder path, set, summary, tiles claimed twice, note) for each texture set of
// the queued files, as tileSetLines lists them; note says why a rename from the form read
// would leave the set alone, or is empty.
template <typename Each>
void eachTileSet(const batch::RenameQueue& queue, const naming::Conversion& reading, Each each)
{
    const std::vector<naming::SetMember> members = ::distinctSetMembers(queue);
    // Filled from all members before any set is asked about, since what is seen of a set builds up
    // name by name. For Form::Udim it stays empty and no set gets a note.
    naming::UvSetBases bases;
    if (reading.from != naming::Form::Udim) {
        for (const naming::SetMember& member : members)
            bases.look(member.folder, member.name);
    }
    const std::vector<naming::TileSet> sets =
        reading.eachSetsBase ? naming::groupUvTileSets(members) : naming::groupTileSets(members, reading.from);
    for (const naming::TileSet& set : sets) {
        std::string note;
        // A set without tiles has no front() to take. Otherwise the first tile's file is enough to
        // find the set in bases; its entry is an index into members, not into the queue.
        if (reading.from != naming::Form::Udim && !set.tiles.empty()) {
            const naming::SetMember& member = members[set.tiles.front().entry];
            const naming::UvSeen& seen = bases.seen(bases.setOf(member.folder, member.name));
            if (!naming::uvReadingOf(seen.base(), reading.from, reading.eachSetsBase))
                note = batch::otherConventionReason(seen, reading);
        }
        // The summary and the ranges are temporaries that end with this call, so a callback must
        // copy whatever it keeps.
        each(queue.folder(static_cast<std::uint32_t>(set.folder)).path, set, naming::summarizeTileSet(set), claimedTwice(set),
             note);
    }
}

// Ranges as a JSON array of [first, last] pairs.
std::string jsonRanges(const std::vector<naming::UdimRange>& ranges)
{
    // The opening bracket alone has size 1, so a longer text means that a comma is due. The ranges
    // 1013-1013 and 1020-1022 give [[1013,1013],[1020,1022]], and no ranges give [].
    std::string out = "[";
    for (const naming::UdimRange& range : ranges)
        out += (out.size() > 1 ? ",[" : "[") + std::to_string(range.first) + ',' + std::to_string(range.last) + ']';
    return out + ']';
}

} // namespace

std::vector<std::string> tileSetLines(const batch::RenameQueue& queue, const naming::Conversion& reading, bool quoteNames)
{
    // main.cpp asks for unquoted names when records end in NUL, where a newline within a name does
    // not end the record.
    const auto shown = [&](const std::string& text) { return quoteNames ? shownName(text) : text; };
    std::vector<std::string> lines;
    eachTileSet(queue, reading, [&](const std::string& folder, const naming::TileSet& set, const naming::TileSetSummary& summary,
                                    const std::vector<naming::UdimRange>& twice, const std::string& note) {
        // Folder and prefix are joined before quoting, so that the path is quoted as one word; the
        // extension is quoted by itself.
        std::string line = shown(displayPath(folder, set.prefix));
        if (!set.extension.empty())
            line += ' ' + shown(set.extension);
        // The range runs from lowest to highest whatever is absent between them: 1001-1030 spans
        // 30 numbers, and with 1013 missing 29 tiles are left.
        line += " (" + std::string(naming::formText(set.form)) + "): " + counted(summary.tileCount, "tile", "tiles") + ", " +
                naming::udimRangesText({{summary.lowest, summary.highest}});
        if (!summary.holes.empty())
            line += ", missing " + naming::udimRangesText(summary.holes);
        if (!twice.empty())
            line += ", more than one file for " + naming::udimRangesText(twice);
        if (!note.empty())
            line += "; " + note;
        lines.push_back(std::move(line));
    });
    return lines;
}

// Unlike the text lines, an object has its "missing" and "more_than_one_file" arrays even when
// they are empty; only "other_base" is left out when there is nothing to say.
std::vector<std::string> tileSetJson(const batch::RenameQueue& queue, const naming::Conversion& reading)
{
    std::vector<std::string> lines;
    eachTileSet(queue, reading, [&](const std::string& folder, const naming::TileSet& set, const naming::TileSetSummary& summary,
                                    const std::vector<naming::UdimRange>& twice, const std::string& note) {
        JsonObject object;
        object.text("type", "set").name("folder", jsonFolder(folder)).name("prefix", set.prefix).name("extension", set.extension);
        object.text("form", naming::formText(set.form)).number("tile_count", static_cast<std::int64_t>(summary.tileCount));
        object.number("lowest", summary.lowest).number("highest", summary.highest);
        // The arrays are JSON already, so they go in through raw and not through text, which is
        // for string values.
        object.raw("missing", jsonRanges(summary.holes)).raw("more_than_one_file", jsonRanges(twice));
        if (!note.empty())
            object.text("other_base", note);
        lines.push_back(object.line());
    });
    return lines;
}

} // namespace cli
