#include "naming/TileSets.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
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

// A name with a u/v tile tag of either base: the set it belongs to, and its numbers as
// they are written.
struct UvName {
    std::string_view prefix;
    std::string_view extension;
    int u = 0;
    int v = 0;
};

std::optional<UvName> readUvName(std::string_view name)
{
    // Read 0-based, every u/v tag but a U of 10 is a tile; read 1-based, only that one is
    // a tile the 0-based reading lacks.
    if (const std::optional<TileName> zeroBased = parseTileName(name, Form::Uv0))
        return UvName{zeroBased->prefix, zeroBased->extension, zeroBased->tile.u, zeroBased->tile.v};
    if (const std::optional<TileName> oneBased = parseTileName(name, Form::Uv))
        return UvName{oneBased->prefix, oneBased->extension, oneBased->tile.u + 1, oneBased->tile.v + 1};
    return std::nullopt;
}

} // namespace

UvBase UvSeen::base() const
{
    if ((u0 || v0) && u10)
        return UvBase::Neither;
    if (u0 || v0)
        return UvBase::Zero;
    if (u10)
        return UvBase::One;
    return severalTiles ? UvBase::OneByGaps : UvBase::Unknown;
}

std::optional<Form> uvReadingOf(UvBase base, Form from, bool eachSetsBase)
{
    switch (base) {
    case UvBase::Zero:
        return eachSetsBase || from == Form::Uv0 ? std::optional(Form::Uv0) : std::nullopt;
    case UvBase::One:
    case UvBase::OneByGaps:
        return eachSetsBase || from == Form::Uv ? std::optional(Form::Uv) : std::nullopt;
    case UvBase::Unknown:
        return !eachSetsBase && from == Form::Uv ? std::optional(Form::Uv) : std::nullopt;
    case UvBase::Neither:
        return std::nullopt;
    }
    return std::nullopt;
}

void UvSetBases::look(std::size_t folder, std::string_view name)
{
    const std::optional<UvName> uv = readUvName(name);
    if (!uv)
        return;
    const auto [found, added] = m_setOfKey.try_emplace(Key{folder, uv->prefix, uv->extension}, m_seen.size());
    if (added) {
        m_keys.push_back(found->first);
        m_seen.emplace_back();
        m_first.emplace_back(uv->u, uv->v);
    }
    const std::size_t set = found->second;
    UvSeen& seen = m_seen[set];
    seen.u0 |= uv->u == 0;
    seen.v0 |= uv->v == 0;
    seen.u10 |= uv->u == 10;
    seen.severalTiles |= m_first[set] != std::pair(uv->u, uv->v);
}

std::size_t UvSetBases::setOf(std::size_t folder, std::string_view name) const
{
    const std::optional<UvName> uv = readUvName(name);
    if (!uv)
        return NoSet;
    const auto found = m_setOfKey.find(Key{folder, uv->prefix, uv->extension});
    return found == m_setOfKey.end() ? NoSet : found->second;
}

UvSet UvSetBases::set(std::size_t set) const
{
    return {m_keys[set].folder, std::string(m_keys[set].prefix), std::string(m_keys[set].extension), m_seen[set]};
}

std::size_t UvSetBases::KeyHash::operator()(const Key& key) const
{
    return SetKeyHash()(SetKey{key.folder, key.prefix, key.extension});
}

namespace {

// A member read as a tile name, and the form it was read in.
struct ReadName {
    TileName name;
    Form form;
};

// groupTileSets, with readAs(entry) reading member entry as a tile name, or not.
template <typename ReadAs>
std::vector<TileSet> groupReadTileSets(const std::vector<SetMember>& members, ReadAs readAs)
{
    // 1. One pass: each tile name gets the group of its key, the first of a key a new one.
    std::vector<SetKey> keys;
    std::vector<std::size_t> sizes;
    std::vector<Form> forms;
    std::vector<Found> found;
    found.reserve(members.size());
    std::unordered_map<SetKey, std::size_t, SetKeyHash> groupOfKey;
    groupOfKey.reserve(members.size());
    for (std::size_t entry = 0; entry < members.size(); ++entry) {
        const std::optional<ReadName> read = readAs(entry);
        if (!read)
            continue;
        const SetKey key{members[entry].folder, read->name.prefix, read->name.extension};
        const auto [group, added] = groupOfKey.try_emplace(key, keys.size());
        if (added) {
            keys.push_back(key);
            sizes.push_back(0);
            forms.push_back(read->form);
        }
        ++sizes[group->second];
        found.push_back({group->second, {udimNumber(read->name.tile), entry}});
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
        sets[i].form = forms[group];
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

} // namespace

std::vector<TileSet> groupTileSets(const std::vector<SetMember>& members, Form form)
{
    return groupTileSets(members, [form](std::size_t) { return std::optional(form); });
}

std::vector<TileSet> groupTileSets(const std::vector<SetMember>& members,
                                   const std::function<std::optional<Form>(std::size_t entry)>& formOf)
{
    return groupReadTileSets(members, [&](std::size_t entry) -> std::optional<ReadName> {
        const std::optional<Form> form = formOf(entry);
        const std::optional<TileName> name = form ? parseTileName(members[entry].name, *form) : std::nullopt;
        return name ? std::optional(ReadName{*name, *form}) : std::nullopt;
    });
}

std::vector<TileSet> groupUvTileSets(const std::vector<SetMember>& members)
{
    UvSetBases bases;
    for (const SetMember& member : members)
        bases.look(member.folder, member.name);
    return groupTileSets(members, [&](std::size_t entry) -> std::optional<Form> {
        const std::size_t set = bases.setOf(members[entry].folder, members[entry].name);
        return set == UvSetBases::NoSet ? std::nullopt : uvReadingOf(bases.seen(set).base(), Form::Uv, true);
    });
}

TileSetSummary summarizeTileSet(const TileSet& set)
{
    constexpr std::int64_t JoinedRows = 10;
    TileSetSummary summary;
    if (set.tiles.empty())
        return summary;
    summary.lowest = set.tiles.front().udim;
    summary.highest = set.tiles.back().udim;
    for (const TileSetTile& tile : set.tiles)
        summary.columns = std::max(summary.columns, (tile.udim - 1001) % 10 + 1);
    summary.rows = (summary.highest - 1001) / 10 + 1;

    // The gaps between tiles, cut to the layout's columns. A run of more than JoinedRows
    // whole empty rows is one range, so that the list stays short; its count is the layout's.
    const std::int64_t width = summary.columns;
    const auto addRange = [&](std::int64_t first, std::int64_t last, std::int64_t count) {
        last = std::min<std::int64_t>(last, std::numeric_limits<int>::max());
        if (first > last)
            return;
        if (!summary.holes.empty() && summary.holes.back().last == first - 1)
            summary.holes.back().last = static_cast<int>(last);
        else
            summary.holes.push_back({static_cast<int>(first), static_cast<int>(last)});
        summary.holeCount += count;
    };
    const auto rowStart = [](std::int64_t row) { return 1001 + row * 10; };
    // A piece of one row, from column `from` up to column `to`, both included.
    const auto addInRow = [&](std::int64_t row, std::int64_t from, std::int64_t to) {
        to = std::min(to, width - 1);
        if (from <= to)
            addRange(rowStart(row) + from, rowStart(row) + to, to - from + 1);
    };
    const auto addGap = [&](std::int64_t first, std::int64_t last) {
        if (first > last)
            return;
        const std::int64_t firstRow = (first - 1001) / 10;
        const std::int64_t lastRow = (last - 1001) / 10;
        if (firstRow == lastRow) {
            addInRow(firstRow, (first - 1001) % 10, (last - 1001) % 10);
            return;
        }
        // The partly empty rows at either end, and the whole empty rows between them.
        const std::int64_t firstColumn = (first - 1001) % 10, lastColumn = (last - 1001) % 10;
        std::int64_t wholeFirst = firstRow, wholeLast = lastRow;
        if (firstColumn > 0)
            addInRow(wholeFirst++, firstColumn, 9);
        const bool lastPartly = lastColumn < width - 1;
        if (lastPartly)
            --wholeLast;
        if (wholeLast - wholeFirst + 1 <= JoinedRows) {
            for (std::int64_t row = wholeFirst; row <= wholeLast; ++row)
                addInRow(row, 0, 9);
        } else {
            addRange(rowStart(wholeFirst), rowStart(wholeLast) + width - 1, (wholeLast - wholeFirst + 1) * width);
        }
        if (lastPartly)
            addInRow(lastRow, 0, lastColumn);
    };
    std::int64_t next = 1001; // the lowest number not yet accounted for
    for (std::size_t i = 0; i < set.tiles.size(); ++i) {
        const int udim = set.tiles[i].udim;
        if (i > 0 && udim == set.tiles[i - 1].udim) {
            ++summary.duplicateCount;
            continue;
        }
        ++summary.tileCount;
        addGap(next, std::int64_t{udim} - 1);
        next = std::int64_t{udim} + 1;
    }
    addGap(next, rowStart(summary.rows - 1) + width - 1);
    return summary;
}

bool insideLayout(const TileSetSummary& summary, int udim)
{
    return udim >= 1001 && (udim - 1001) % 10 < summary.columns && (udim - 1001) / 10 < summary.rows;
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
    UvSetBases bases;
    for (const SetMember& member : members)
        bases.look(member.folder, member.name);
    std::vector<FormCount> counts{{Form::Uv, 0}, {Form::Uv0, 0}, {Form::Udim, 0}};
    for (const SetMember& member : members) {
        if (parseTileName(member.name, Form::Udim)) {
            ++counts[2].names;
        } else if (const std::size_t set = bases.setOf(member.folder, member.name); set != UvSetBases::NoSet) {
            ++counts[bases.seen(set).base() == UvBase::Zero ? 1 : 0].names;
        }
    }
    std::erase_if(counts, [](const FormCount& count) { return count.names == 0; });
    std::stable_sort(counts.begin(), counts.end(), [](const FormCount& a, const FormCount& b) { return a.names > b.names; });
    return counts;
}

} // namespace naming
