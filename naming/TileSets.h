#pragma once

#include "naming/TileName.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
    Form form = Form::Uv; // the form its names are read in
    // Ascending by UDIM number; two files of the same tile are both kept, next to each
    // other in the order of their entries.
    std::vector<TileSetTile> tiles;
};

// The texture sets among |members|, each name read as a tile name of |form|; names that are
// not are left out. Ordered by folder index, then prefix, then extension, bytewise.
std::vector<TileSet> groupTileSets(const std::vector<SetMember>& members, Form form);
// The same with each member read in the form formOf(its index) gives; none leaves it out.
std::vector<TileSet> groupTileSets(const std::vector<SetMember>& members,
                                   const std::function<std::optional<Form>(std::size_t entry)>& formOf);

// A run of UDIM numbers, first to last, both included.
struct UdimRange {
    int first = 0;
    int last = 0;
    bool operator==(const UdimRange&) const = default;
};

// What a texture set covers. A set's layout starts at 1001 and spans the columns up to its
// last used one and the rows up to its last used one: a hole is a tile of that layout
// that has no file. Tiles beyond the last used column, in every row, are not missing.
struct TileSetSummary {
    std::size_t tileCount = 0;      // distinct tiles
    std::size_t duplicateCount = 0; // files beyond the first of their tile
    int lowest = 0;                 // 0 for a set without tiles
    int highest = 0;
    int columns = 0;                // the layout's width: the last used column, counted from 1
    int rows = 0;                   // its height: the last used row, counted from 1
    // Ascending, separated by at least one number. A range that spans more than ten whole
    // empty rows holds only the layout's columns of each: "1011-1123" of a 3-wide set is
    // 1011-1013, 1021-1023, ... 1121-1123.
    std::vector<UdimRange> holes;
    std::int64_t holeCount = 0;    // the numbers in holes
};

TileSetSummary summarizeTileSet(const TileSet& set);

// Whether |udim| lies inside the layout |summary| describes (its columns and rows).
bool insideLayout(const TileSetSummary& summary, int udim);

// The runs as text, a single number alone and longer runs with a dash: "1013, 1015-1017".
std::string udimRangesText(const std::vector<UdimRange>& ranges);

// What the names of a u/v texture set show of the base their numbers count from. Every
// UV layout starts at the first UDIM tile, so a set counted from 0 has a tile in column
// u0 or row v0; only names counted from 1 have a column u10.
enum class UvBase : std::uint8_t {
    Zero,      // a tile in column u0 or row v0: ZBrush's names
    One,       // a tile in column u10: Modo's names
    OneByGaps, // several tiles, none in column u0 nor in row v0: Modo's, unless the set is a
               // rare 0-based one whose first UDIM row is empty
    Unknown,   // a single tile, in none of those places: its names do not show their base
    Neither,   // tiles in column u0 or row v0 and in column u10: no u/v base fits them all
};

// What was seen among the names of one u/v set, as the numbers stand in the names.
struct UvSeen {
    bool u0 = false;
    bool v0 = false;
    bool u10 = false;
    bool severalTiles = false;
    UvBase base() const;
    bool operator==(const UvSeen&) const = default;
};

// The form in which a conversion from |from| reads the names of a set of |base|: |from|
// itself when the names fit it, Form::Uv or Form::Uv0 as the names show when the
// conversion reads each set's own base (|eachSetsBase|), and nullopt when reading them so
// would shift every tile by one, or the base cannot be told. A single tile is taken
// as counted from 1 when the user names a base, but told from nothing by |eachSetsBase|.
std::optional<Form> uvReadingOf(UvBase base, Form from, bool eachSetsBase);

// A u/v texture set: one folder (an index the caller gives), prefix and extension.
struct UvSet {
    std::size_t folder = 0;
    std::string prefix;
    std::string extension;
    UvSeen seen;
    bool operator==(const UvSet&) const = default;
};

// Reads the base of every u/v texture set among the names looked at, whatever the base
// of each name's tag. The names looked at must outlive it: it keeps views of them.
class UvSetBases {
public:
    static constexpr std::size_t NoSet = std::numeric_limits<std::size_t>::max();

    // Looks at one name of |folder|; a name that is no u/v tile name of either base is passed by.
    void look(std::size_t folder, std::string_view name);

    // The index of the set |name| belongs to, or NoSet when no name of it was looked at.
    std::size_t setOf(std::size_t folder, std::string_view name) const;
    std::size_t size() const { return m_seen.size(); }
    const UvSeen& seen(std::size_t set) const { return m_seen[set]; }
    UvSet set(std::size_t set) const;

private:
    struct Key {
        std::size_t folder;
        std::string_view prefix;
        std::string_view extension;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    std::vector<Key> m_keys;
    std::vector<UvSeen> m_seen;
    std::vector<std::pair<int, int>> m_first; // by set: its first tile's numbers as written
    std::unordered_map<Key, std::size_t, KeyHash> m_setOfKey;
};

// How many names one form reads.
struct FormCount {
    Form form = Form::Udim;
    std::size_t names = 0;
    bool operator==(const FormCount&) const = default;
};

// The forms that read |members|' names, for a caller that read them as another form and
// found no tile: UDIM names count for Form::Udim, u/v names for the base their set shows
// (Form::Uv0 for the names of a set, one folder, prefix and extension, that UvSetBases
// reads as counted from 0; Form::Uv for the others). Forms that read no name are left
// out; the form that reads the most names comes first, and on a tie the one listed first
// in Form.
std::vector<FormCount> formsReading(const std::vector<SetMember>& members);

// The texture sets of u/v names among |members|, each set's names read in the base they
// show (uvReadingOf with eachSetsBase); sets whose base cannot be told are left out.
std::vector<TileSet> groupUvTileSets(const std::vector<SetMember>& members);

} // namespace naming
