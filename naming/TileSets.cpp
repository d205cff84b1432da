#include "naming/TileSets.h"

#include <algorithm>
#include <cstdint>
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

// One tile name of members, before the sets are made.
struct Found {
    std::size_t group;
    TileSetTile tile;
};

bool keyLess(const SetKey& a, const SetKey& b)
{
    return std::tie(a.folder, a.prefix, a.extension) < std::tie(b.folder, b.prefix, b.extension);
}

// A group's place in the order of sets. The prefix's first 16 bytes, zero-padded and read
// big-endian, order two groups whenever they differ, without reaching into the names.
struct Place {
    std::size_t folder;
    std::uint64_t head[2];
    std::size_t group;
};

Place placeOf(const SetKey& key, std::size_t group)
{
    Place place{key.folder, {0, 0}, group};
    for (std::size_t i = 0; i < 16 && i < key.prefix.size(); ++i)
        place.head[i / 8] |= std::uint64_t{static_cast<unsigned char>(key.prefix[i])} << (56 - 8 * (i % 8));
    return place;
}

// A name with a u/v tile tag of either base: the set it belongs to, and the base its
// numbers rule out.
struct UvName {
    std::string_view prefix;
    std::string_view extension;
    bool notOneBased = false; // a u0 or v0
    bool notZeroBased = false; // a U of 10
};

std::optional<UvName> readUvName(std::string_view name)
{
    // Read 0-based, every u/v tag but a U of 10 is a tile; read 1-based, only that one is
    // a tile the 0-based reading lacks.
    if (const std::optional<TileName> zeroBased = parseTileName(name, Form::Uv0))
        return UvName{zeroBased->prefix, zeroBased->extension, zeroBased->tile.u == 0 || zeroBased->tile.v == 0, false};
    if (const std::optional<TileName> oneBased = parseTileName(name, Form::Uv))
        return UvName{oneBased->prefix, oneBased->extension, false, true};
    return std::nullopt;
}

} // namespace

void OtherFormSets::look(std::size_t folder, std::string_view name)
{
    if (m_form == Form::Udim)
        return;
    const std::optional<UvName> uv = readUvName(name);
    if (!uv || !(m_form == Form::Uv ? uv->notOneBased : uv->notZeroBased))
        return;
    Key key{folder, std::string(uv->prefix), std::string(uv->extension)};
    if (m_setOfKey.contains(key))
        return;
    m_sets.push_back({folder, key.prefix, key.extension, m_form == Form::Uv ? Form::Uv0 : Form::Uv});
    m_setOfKey.emplace(std::move(key), m_sets.size() - 1);
}

std::size_t OtherFormSets::setOf(std::size_t folder, std::string_view name) const
{
    if (m_sets.empty())
        return NoSet;
    const std::optional<UvName> uv = readUvName(name);
    if (!uv)
        return NoSet;
    const auto found = m_setOfKey.find(Key{folder, std::string(uv->prefix), std::string(uv->extension)});
    return found == m_setOfKey.end() ? NoSet : found->second;
}

std::size_t OtherFormSets::KeyHash::operator()(const Key& key) const
{
    return SetKeyHash()(SetKey{key.folder, key.prefix, key.extension});
}

std::vector<TileSet> groupTileSets(const std::vector<SetMember>& members, Form form)
{
    // 1. One pass: each tile name gets the group of its key, the first of a key a new one.
    std::vector<SetKey> keys;
    std::vector<std::size_t> sizes;
    std::vector<Found> found;
    found.reserve(members.size());
    std::unordered_map<SetKey, std::size_t, SetKeyHash> groupOfKey;
    groupOfKey.reserve(members.size());
    for (std::size_t entry = 0; entry < members.size(); ++entry) {
        const std::optional<TileName> name = parseTileName(members[entry].name, form);
        if (!name)
            continue;
        const SetKey key{members[entry].folder, name->prefix, name->extension};
        const auto [group, added] = groupOfKey.try_emplace(key, keys.size());
        if (added) {
            keys.push_back(key);
            sizes.push_back(0);
        }
        ++sizes[group->second];
        found.push_back({group->second, {udimNumber(name->tile), entry}});
    }

    // 2. The groups in order of folder, prefix and extension become the sets.
    std::vector<Place> order;
    order.reserve(keys.size());
    for (std::size_t group = 0; group < keys.size(); ++group)
        order.push_back(placeOf(keys[group], group));
    std::sort(order.begin(), order.end(), [&](const Place& a, const Place& b) {
        if (std::tie(a.folder, a.head[0], a.head[1]) != std::tie(b.folder, b.head[0], b.head[1]))
            return std::tie(a.folder, a.head[0], a.head[1]) < std::tie(b.folder, b.head[0], b.head[1]);
        return keyLess(keys[a.group], keys[b.group]);
    });
    std::vector<std::size_t> setOfGroup(keys.size());
    std::vector<TileSet> sets(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t group = order[i].group;
        setOfGroup[group] = i;
        sets[i].folder = keys[group].folder;
        sets[i].prefix = keys[group].prefix;
        sets[i].extension = keys[group].extension;
        sets[i].tiles.reserve(sizes[group]);
    }

    // 3. The tiles, in order of entry, go to their sets and are put in order of number.
    for (const Found& tile : found)
        sets[setOfGroup[tile.group]].tiles.push_back(tile.tile);
    for (TileSet& set : sets) {
        std::sort(set.tiles.begin(), set.tiles.end(), [](const TileSetTile& a, const TileSetTile& b) {
            return std::tie(a.udim, a.entry) < std::tie(b.udim, b.entry);
        });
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

std::vector<FormCount> formsReading(const std::vector<SetMember>& members)
{
    OtherFormSets zeroBased(Form::Uv); // the sets read as 1-based that cannot be
    for (const SetMember& member : members)
        zeroBased.look(member.folder, member.name);
    std::vector<FormCount> counts{{Form::Uv, 0}, {Form::Uv0, 0}, {Form::Udim, 0}};
    for (const SetMember& member : members) {
        if (parseTileName(member.name, Form::Udim))
            ++counts[2].names;
        else if (parseTileName(member.name, Form::Uv) || parseTileName(member.name, Form::Uv0))
            ++counts[zeroBased.setOf(member.folder, member.name) == OtherFormSets::NoSet ? 0 : 1].names;
    }
    std::erase_if(counts, [](const FormCount& count) { return count.names == 0; });
    std::stable_sort(counts.begin(), counts.end(), [](const FormCount& a, const FormCount& b) { return a.names > b.names; });
    return counts;
}

} // namespace naming
