/*
 * Checks the texture sets of a delivery and collects what is wrong with them in one report.
 * checkDelivery takes or groups the sets, derives the materials from their prefixes, reads one
 * header per tile and hands the filled report to findProblems. That judges each set on its own and
 * then each material across its channels, and sorts the findings by set. Sets, materials, headers
 * and problems refer to each other by index into report.sets, so the order of the sets must not
 * change once the materials are grouped.
 */
#include "delivery/DeliveryCheck.h"

#include "platform/fs/Folder.h"
#include "platform/fs/OwnedFd.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace delivery {

namespace {

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text;
}

// The distinct UDIM numbers of set, ascending.
std::vector<int> udimsOf(const naming::TileSet& set)
{
    // Only neighbours are compared, so the tiles must come in ascending order of UDIM: the
    // searches and set operations on the result need it sorted. Two files of one number leave one
    // entry.
    std::vector<int> udims;
    for (const naming::TileSetTile& tile : set.tiles) {
        if (udims.empty() || udims.back() != tile.udim)
            udims.push_back(tile.udim);
    }
    return udims;
}

// The numbers as runs of consecutive ones.
std::vector<naming::UdimRange> runsOf(const std::vector<int>& udims)
{
    // 1001, 1002, 1003, 1005 become {1001, 1003} and {1005, 1005}. The numbers must be ascending
    // and distinct, since a number can only extend the last run.
    std::vector<naming::UdimRange> runs;
    for (int udim : udims) {
        if (!runs.empty() && runs.back().last + 1 == udim)
            runs.back().last = udim;
        else
            runs.push_back({udim, udim});
    }
    return runs;
}

// Compares each channel with the union of the tiles of all channels, so no channel serves as the
// reference. With BaseColor at 1001 to 1004, a Normal of 1001, 1002, 1004 gets MissingTiles for
// 1003 alone, as its ends agree; a Normal of 1001 to 1003 gets both MissingTiles for 1004 and
// RangeDiffers.
void findMaterialProblems(const Material& material, DeliveryReport& report)
{
    std::vector<std::vector<int>> udims;
    std::vector<int> all;
    for (std::size_t set : material.channels) {
        udims.push_back(udimsOf(report.sets[set]));
        all.insert(all.end(), udims.back().begin(), udims.back().end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    if (all.empty())
        return;
    const naming::UdimRange whole{all.front(), all.back()};

    for (std::size_t c = 0; c < material.channels.size(); ++c) {
        const naming::TileSet& set = report.sets[material.channels[c]];
        std::vector<int> lacking;
        std::set_difference(all.begin(), all.end(), udims[c].begin(), udims[c].end(), std::back_inserter(lacking));
        if (!lacking.empty()) {
            // The other channels that have at least one of the lacking tiles, not necessarily all
            // of them. It is never empty here, because a lacking number entered the union from
            // some other channel.
            std::vector<std::string> having;
            for (std::size_t other = 0; other < material.channels.size(); ++other) {
                const std::vector<int>& theirs = udims[other];
                if (other != c && std::any_of(lacking.begin(), lacking.end(), [&](int udim) {
                        return std::binary_search(theirs.begin(), theirs.end(), udim);
                    }))
                    having.push_back(report.sets[material.channels[other]].prefix);
            }
            report.problems.push_back({ProblemKind::MissingTiles, set.folder, material.channels[c], lacking, {},
                                       set.prefix + " lacks " + naming::udimRangesText(runsOf(lacking)) + ", which " +
                                           listed(having) + (having.size() == 1 ? " has" : " have")});
        }
        // A channel without tiles has no ends to compare, and front() and back() need an element.
        if (!udims[c].empty() && (udims[c].front() != whole.first || udims[c].back() != whole.last)) {
            const naming::UdimRange range{udims[c].front(), udims[c].back()};
            // The tiles of this problem are the channel's own two ends, not the numbers it lacks;
            // a channel of one tile gives the same number twice.
            report.problems.push_back({ProblemKind::RangeDiffers, set.folder, material.channels[c], {range.first, range.last}, {},
                                       set.prefix + " covers " + naming::udimRangesText({range}) + ", its material " +
                                           naming::udimRangesText({whole})});
        }
    }
}

// How header differs from the set's usual one, or empty: "is 2048 × 2048, the set is 4096 × 4096".
std::string differences(const ImageHeader& header, const ImageHeader& usual)
{
    // Each property that differs adds a part, and the parts are joined by "; ", so one tile gets
    // one message however many properties are odd.
    std::vector<std::string> parts;
    if (header.width != usual.width || header.height != usual.height)
        parts.push_back("is " + std::to_string(header.width) + " × " + std::to_string(header.height) + ", the set is " +
                        std::to_string(usual.width) + " × " + std::to_string(usual.height));
    if (header.channels != usual.channels)
        parts.push_back("has " + std::to_string(header.channels) + (header.channels == 1 ? " channel" : " channels") +
                        ", the set " + std::to_string(usual.channels));
    if (header.sampleType != usual.sampleType)
        parts.push_back("is " + header.sampleType + ", the set is " + usual.sampleType);
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

// Works in three steps: it groups the readable headers by shape, holds each against the most
// frequent shape, then looks for tiles far from the main run. The last step uses the numbers
// alone, so a tile that cannot be read can still be a stray. The set's headers must be parallel to
// its tiles, as one index is used for both.
void findSetProblems(const std::vector<naming::SetMember>& files, std::size_t index, DeliveryReport& report)
{
    const naming::TileSet& set = report.sets[index];
    const std::vector<ImageHeader>& headers = report.headers[index];
    const auto fileOf = [&](std::size_t tile) { return std::string(files[set.tiles[tile].entry].name); };

    // The shape most of the set's readable tiles share; on a tie, the one of the lower tile.
    std::vector<std::pair<std::size_t, std::size_t>> shapes; // first tile of a shape, tiles of it
    for (std::size_t t = 0; t < headers.size(); ++t) {
        if (headers[t].state == ImageHeader::State::Damaged) {
            report.problems.push_back({ProblemKind::Unreadable, set.folder, index, {set.tiles[t].udim}, fileOf(t),
                                       std::to_string(set.tiles[t].udim) + " cannot be read: " + headers[t].problem});
            continue;
        }
        if (headers[t].state != ImageHeader::State::Read)
            continue;
        const auto known = std::find_if(shapes.begin(), shapes.end(), [&](const auto& shape) {
            return sameShape(headers[shape.first], headers[t]);
        });
        if (known == shapes.end())
            shapes.push_back({t, 1});
        else
            ++known->second;
    }
    if (!shapes.empty()) {
        // max_element returns the first of equal counts, and shapes are added in tile order; that
        // is what settles a tie for the lower tile.
        const auto usual = std::max_element(shapes.begin(), shapes.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        const ImageHeader& usualHeader = headers[usual->first];
        // A palette PNG counts as the pixels it decodes to, unless most of the set's usual
        // shape are palette PNGs: then a tile that is not is odd too.
        std::size_t palettes = 0;
        for (const ImageHeader& header : headers)
            palettes += header.state == ImageHeader::State::Read && header.palette && sameShape(header, usualHeader);
        // A strict majority: 3 palette tiles among 5 of the usual shape make a palette set (6 >
        // 5), 2 among 4 do not (4 > 4 fails). In a set without that majority, a palette tile is
        // not reported for its palette.
        const bool paletteSet = palettes * 2 > usual->second;
        for (std::size_t t = 0; t < headers.size(); ++t) {
            if (headers[t].state != ImageHeader::State::Read)
                continue;
            std::string odd = differences(headers[t], usualHeader);
            if (paletteSet && !headers[t].palette)
                odd += (odd.empty() ? "" : "; ") + std::string("is not of a palette, the set is");
            if (!odd.empty())
                report.problems.push_back({ProblemKind::OddHeader, set.folder, index, {set.tiles[t].udim}, fileOf(t),
                                           std::to_string(set.tiles[t].udim) + ' ' + odd});
        }
    }

    // The set's main run: the largest group of tiles no more than strayDistance apart.
    const std::vector<int> udims = udimsOf(set);
    // The limit applies to neighbours, not to the whole run: 1001, 1100, 1199 are one run, with
    // gaps of 99. For 1001, 1002, 1150, 1151, 1152 the gap of 148 splits the numbers into [0, 2)
    // and [2, 5); the second is larger, so 1001 and 1002 are strays.
    std::size_t mainStart = 0, mainEnd = 0; // [start, end) into udims
    for (std::size_t start = 0; start < udims.size();) {
        std::size_t end = start + 1;
        while (end < udims.size() && udims[end] - udims[end - 1] <= strayDistance)
            ++end;
        // Strictly larger, so the earlier of two equal runs stays the main one. The first run
        // always replaces the empty start value, which keeps mainEnd - 1 valid below.
        if (end - start > mainEnd - mainStart)
            std::tie(mainStart, mainEnd) = std::pair(start, end);
        start = end;
    }
    // Goes over the tiles rather than the distinct numbers, so that two files of one stray number
    // are each reported under their own name.
    for (std::size_t t = 0; t < set.tiles.size(); ++t) {
        const int udim = set.tiles[t].udim;
        if (udims.empty() || (udim >= udims[mainStart] && udim <= udims[mainEnd - 1]))
            continue;
        report.problems.push_back({ProblemKind::StrayTile, set.folder, index, {udim}, fileOf(t),
                                   std::to_string(udim) + " lies far from the set's other tiles, " +
                                       naming::udimRangesText({{udims[mainStart], udims[mainEnd - 1]}})});
    }
}

} // namespace

// Cuts after the last separator of either kind. A prefix with nothing before or after that
// separator, such as "_skin" or "skin_", has no channel. The result points into prefix and is
// valid only as long as its characters are.
std::string_view channelOf(std::string_view prefix)
{
    const std::size_t separator = prefix.find_last_of("_.");
    if (separator == std::string_view::npos || separator == 0 || separator + 1 == prefix.size())
        return {};
    return prefix.substr(separator + 1);
}

std::vector<Material> groupMaterials(const std::vector<naming::TileSet>& sets)
{
    std::vector<Material> materials;
    // The keys view the strings of sets, which stay unchanged while the map lives. The values are
    // indices, since pointers into materials would not survive its growth.
    std::map<std::tuple<std::size_t, std::string_view, std::string_view>, std::size_t> byKey;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const naming::TileSet& set = sets[i];
        const std::string_view channel = channelOf(set.prefix);
        if (channel.empty())
            continue;
        // "skin_BaseColor" has 14 characters and its channel 9, so the stem is the first 5,
        // "skin_". With the separator kept, "skin_" and "skin." stay different materials.
        const std::string_view stem = std::string_view(set.prefix).substr(0, set.prefix.size() - channel.size());
        const auto [found, added] = byKey.try_emplace({set.folder, stem, set.extension}, materials.size());
        if (added)
            materials.push_back({set.folder, std::string(stem), set.extension, {}});
        materials[found->second].channels.push_back(i);
    }
    // A set alone under its key has no other channel to be compared with. Removing comes last
    // because the indices in byKey would no longer fit afterwards.
    std::erase_if(materials, [](const Material& material) { return material.channels.size() < 2; });
    return materials;
}

std::string_view kindText(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::MissingTiles:
        return "missing-tiles";
    case ProblemKind::RangeDiffers:
        return "range-differs";
    case ProblemKind::Unreadable:
        return "unreadable";
    case ProblemKind::OddHeader:
        return "odd-header";
    case ProblemKind::StrayTile:
        return "stray-tile";
    }
    return {};
}

std::string filePath(const std::string& folder, std::string_view name)
{
    // An empty folder leaves the name relative to the current directory; a "/" in front would make
    // it a path from the root. It also keeps back() from an empty string.
    if (folder.empty())
        return std::string(name);
    return folder + (folder.back() == '/' ? "" : "/") + std::string(name);
}

void findProblems(const std::vector<naming::SetMember>& files, DeliveryReport& report)
{
    // Starting from an empty list lets a caller run this again on the same report without doubling
    // its problems.
    report.problems.clear();
    for (std::size_t set = 0; set < report.sets.size(); ++set)
        findSetProblems(files, set, report);
    for (const Material& material : report.materials)
        findMaterialProblems(material, report);
    // The materials' problems were added after those of all sets. The stable sort moves them to
    // their set and keeps the order within it: first the set's own, then those against its
    // material.
    std::stable_sort(report.problems.begin(), report.problems.end(),
                     [](const Problem& a, const Problem& b) { return a.set < b.set; });
}

DeliveryReport checkDelivery(const std::vector<std::string>& folders, const std::vector<naming::SetMember>& files,
                             naming::Form form, const HeaderReader& reader)
{
    return checkDelivery(folders, files, naming::groupTileSets(files, form), reader);
}

DeliveryReport checkDelivery(const std::vector<std::string>& folders, const std::vector<naming::SetMember>& files,
                             std::vector<naming::TileSet> sets, const HeaderReader& reader)
{
    DeliveryReport report;
    report.sets = std::move(sets);
    report.materials = groupMaterials(report.sets);
    report.headers.resize(report.sets.size());
    // Each file is opened through its folder, opened once for the sets of it in a row.
    // A folder that does not open leaves its files to be opened by their paths, which
    // say why they do not open.
    platform::OwnedFd folderFd;
    // One past the last folder index, so it matches no set and the first set always opens its
    // folder.
    std::size_t openFolder = folders.size();
    std::string name;
    for (std::size_t s = 0; s < report.sets.size(); ++s) {
        const naming::TileSet& set = report.sets[s];
        if (set.folder != openFolder) {
            const std::string& folder = folders[set.folder];
            // "." stands for the empty folder, the same place that filePath means by a bare name.
            folderFd.reset(platform::openFolderName(folder.empty() ? std::string(".") : folder));
            // Noted even when the folder did not open, so the next set of the same folder does not
            // try it again.
            openFolder = set.folder;
        }
        report.headers[s].reserve(set.tiles.size());
        for (const naming::TileSetTile& tile : set.tiles) {
            name = files[tile.entry].name;
            report.headers[s].push_back(reader.readIn(folderFd.get(), name, filePath(folders[set.folder], name), set.extension));
        }
        report.fileCount += set.tiles.size();
    }
    // All headers are read by now, and finding the problems opens no files, so the folder need not
    // stay open.
    folderFd.reset();
    findProblems(files, report);
    if (report.sets.empty())
        report.otherForms = naming::formsReading(files);
    return report;
}

} // namespace delivery
