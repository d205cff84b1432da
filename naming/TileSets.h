#pragma once

#include "naming/TileName.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace naming {

// One name to group: a bare file name and the folder it lies in, as an index the caller
// gives each distinct folder.
struct SetMember {
    std::size_t folder = 0;
    std::string_view name;
};

// One file of a texture set: its UDIM number and its index in the caller's members.
struct TileSetTile {
    int udim = 0;
    std::size_t entry = 0;
    bool operator==(const TileSetTile&) const = default;
};

// A texture set: the tile names of one form in one folder that share prefix and extension.
struct TileSet {
    std::size_t folder = 0;
    std::string prefix;
    std::string extension;
    // Ascending by UDIM number; two files of the same tile are both kept, next to each
    // other in the order of their entries.
    std::vector<TileSetTile> tiles;
};

// The texture sets among members, each name read as a tile name of form; names that are
// not are left out. Ordered by folder index, then prefix, then extension, bytewise.
std::vector<TileSet> groupTileSets(const std::vector<SetMember>& members, Form form);

// A run of UDIM numbers, first to last, both included.
struct UdimRange {
    int first = 0;
    int last = 0;
    bool operator==(const UdimRange&) const = default;
};

// What a texture set covers. A set starts at 1001, so a hole is every UDIM number from
// 1001 up to the highest tile that has no file.
struct TileSetSummary {
    std::size_t tileCount = 0;      // distinct tiles
    std::size_t duplicateCount = 0; // files beyond the first of their tile
    int lowest = 0;                 // 0 for a set without tiles
    int highest = 0;
    std::vector<UdimRange> holes;  // ascending, separated by at least one tile
    std::int64_t holeCount = 0;    // the numbers in holes
};

TileSetSummary summarizeTileSet(const TileSet& set);

// The runs as text, a single number alone and longer runs with a dash: "1013, 1015-1017".
std::string udimRangesText(const std::vector<UdimRange>& ranges);

// How many names one form reads.
struct FormCount {
    Form form = Form::Udim;
    std::size_t names = 0;
    bool operator==(const FormCount&) const = default;
};

// The forms that read members' names, for a caller that read them as another form and
// found no tile: UDIM names count for Form::Udim, u/v names for the base their set shows
// (Form::Uv0 for the names of a set, one folder, prefix and extension, with a u0 or v0
// tile; Form::Uv for the others). Forms that read no name are left out; the form that
// reads the most names comes first, and on a tie the one listed first in Form.
std::vector<FormCount> formsReading(const std::vector<SetMember>& members);

// A u/v texture set whose names show it was written in the other u/v form than the one
// it is read in: 1-based names have no u0 or v0, and 0-based names no U of 10.
struct OtherFormSet {
    std::size_t folder = 0;
    std::string prefix;
    std::string extension;
    Form writtenIn = Form::Uv0;
    bool operator==(const OtherFormSet&) const = default;
};

// Finds the texture sets that reading their names as form would shift by one tile: read
// as Form::Uv, a set holding a u0 or v0 tile; read as Form::Uv0, a set holding a U of 10.
// A set is one folder (an index the caller gives), prefix and extension, the names of
// either u/v base; UDIM names have no such doubt, so reading as Form::Udim finds none.
class OtherFormSets {
public:
    static constexpr std::size_t NoSet = std::numeric_limits<std::size_t>::max();

    explicit OtherFormSets(Form form) : m_form(form) {}

    // Looks at one name of folder: a name that cannot be of form marks its set.
    void look(std::size_t folder, std::string_view name);

    // The sets marked, in the order their first marking name was looked at.
    const std::vector<OtherFormSet>& sets() const { return m_sets; }

    // The index in sets() of the set name belongs to, or NoSet.
    std::size_t setOf(std::size_t folder, std::string_view name) const;

private:
    struct Key {
        std::size_t folder;
        std::string prefix;
        std::string extension;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    Form m_form;
    std::vector<OtherFormSet> m_sets;
    std::unordered_map<Key, std::size_t, KeyHash> m_setOfKey;
};

} // namespace naming
