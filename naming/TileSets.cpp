#include "naming/TileSets.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace naming {

namespace {

// A set's key; the views point into the caller's names.
struct SetKey {
    std::size_t folder;
    std::string_view prefix;
    std::string_view extension;
    bool operator==(const SetKey&) const = default;
};

struct SetKeyHash {
    std::size_t operator()(const SetKey& key) const
    {
        const std::hash<std::string_view> hash;
        std::size_t seed = std::hash<std::size_t>()(key.folder);
        seed ^= hash(key.prefix) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
        seed ^= hash(key.extension) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
        return seed;
    }
};

struct Group {
    SetKey key;
    std::vector<TileSetTile> tiles;
};

} // namespace

std::vector<TileSet> groupTileSets(const std::vector<SetMember>& members, Form form)
{
    // 1. One pass: each tile name joins the group of its key.
    std::vector<Group> groups;
    std::unordered_map<SetKey, std::size_t, SetKeyHash> groupOfKey;
    groupOfKey.reserve(64);
    for (std::size_t entry = 0; entry < members.size(); ++entry) {
        const std::optional<TileName> name = parseTileName(members[entry].name, form);
        if (!name)
            continue;
        const SetKey key{members[entry].folder, name->prefix, name->extension};
        const auto [found, added] = groupOfKey.try_emplace(key, groups.size());
        if (added)
            groups.push_back({key, {}});
        groups[found->second].tiles.push_back({udimNumber(name->tile), entry});
    }

    // 2. Sets in order of folder, prefix and extension; tiles in order of number and entry.
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const SetKey& x = groups[a].key;
        const SetKey& y = groups[b].key;
        return std::tie(x.folder, x.prefix, x.extension) < std::tie(y.folder, y.prefix, y.extension);
    });

    std::vector<TileSet> sets;
    sets.reserve(groups.size());
    for (const std::size_t i : order) {
        Group& group = groups[i];
        std::sort(group.tiles.begin(), group.tiles.end(), [](const TileSetTile& a, const TileSetTile& b) {
            return std::tie(a.udim, a.entry) < std::tie(b.udim, b.entry);
        });
        sets.push_back({group.key.folder, std::string(group.key.prefix), std::string(group.key.extension),
                        std::move(group.tiles)});
    }
    return sets;
}

TileSetSummary summarizeTileSet(const TileSet& set)
{
    TileSetSummary summary;
    if (set.tiles.empty())
        return summary;
    summary.lowest = set.tiles.front().udim;
    summary.highest = set.tiles.back().udim;

    std::int64_t next = 1001; // the lowest number not yet accounted for
    for (std::size_t i = 0; i < set.tiles.size(); ++i) {
        const int udim = set.tiles[i].udim;
        if (i > 0 && udim == set.tiles[i - 1].udim) {
            ++summary.duplicateCount;
            continue;
        }
        ++summary.tileCount;
        if (udim > next) {
            summary.holes.push_back({static_cast<int>(next), udim - 1});
            summary.holeCount += udim - next;
        }
        next = std::int64_t{udim} + 1;
    }
    return summary;
}

std::string udimRangesText(const std::vector<UdimRange>& ranges)
{
    std::string text;
    for (const UdimRange& range : ranges) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(range.first);
        if (range.last != range.first)
            text += '-' + std::to_string(range.last);
    }
    return text;
}

} // namespace naming
