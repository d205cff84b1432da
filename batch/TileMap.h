#pragma once

#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "naming/TileName.h"
#include "naming/TileSets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the tile map shows of one tile of a texture set.
enum class TileState : std::uint8_t {
    Rename,      // a queued file that will be renamed
    Conflict,    // a queued file left alone: its new name is shared with another entry or taken on disk
    Unavailable, // a queued file left alone: gone since it was queued, or its folder cannot be read
    Present,     // a file of the shown folder, not queued
    Hole,        // no file, inside the set's layout (its used columns and rows)
    Beyond,      // no file, outside the layout: beyond its last used column
};

// A tile of a set that has at least one file.
struct TileCell {
    int udim = 0;
    TileState state = TileState::Present;
    std::size_t entry = 0;      // the entry the cell stands for: the first of those with its state
    std::size_t firstFile = 0;  // its files are TileMapSet::entries[firstFile, firstFile + fileCount)
    std::size_t fileCount = 0;
};

// Rows of UV space, counted from 0 (row 0 holds 1001 to 1010), both included. A run of
// more than one row holds no file and is drawn as one band.
struct TileRows {
    int first = 0;
    int last = 0;
    bool operator==(const TileRows&) const = default;
};

// One texture set as the map draws it.
struct TileMapSet {
    std::string folder; // the folder's path
    std::string prefix;
    std::string extension;
    naming::Form form = naming::Form::Uv; // the form its names are read in
    std::vector<std::size_t> entries; // the set's files (queue rows or file list rows), by UDIM number
    std::vector<TileCell> cells;      // ascending by UDIM number, one per tile with a file
    std::vector<TileRows> rows;       // ascending, from row 0 to the row of the highest tile
    naming::TileSetSummary summary;
    std::size_t renameCount = 0; // tiles in each state
    std::size_t conflictCount = 0;
    std::size_t unavailableCount = 0;
};

struct TileMap {
    std::vector<TileMapSet> sets; // ordered by folder, prefix and extension
    bool queued = false;          // the sets are of queued entries, not of a folder's files
};

// More empty rows than this in a row are drawn as one band.
constexpr int LongestDrawnEmptyRun = 2;

// The texture sets of the queued entries that are tiles of the form |reading| converts
// from (under eachSetsBase, each entry in the base the plan read it in; sets the plan
// left alone for their base are not drawn), each tile in the state the plan gives its
// entries (a tile with several files takes the most serious: conflict, then unavailable,
// then rename).
TileMap tileMapOfQueue(const batch::RenameQueue& queue, const batch::Plan& plan, const naming::Conversion& reading);

// The texture sets among |names|, the files of one folder, none of them queued (under
// eachSetsBase, each set in the base its names show: naming::groupUvTileSets).
TileMap tileMapOfFolder(const std::string& folder, const std::vector<std::string_view>& names,
                        const naming::Conversion& reading);

// The queued entries as members of texture sets, each file once though it was queued
// (or named on the command line) twice, in the order they were first queued.
std::vector<naming::SetMember> distinctSetMembers(const batch::RenameQueue& queue);

// The cell of |udim| in |set|, or nullptr when the tile has no file.
const TileCell* cellAt(const TileMapSet& set, int udim);

// The state of any tile in set: its cell's, or Hole or Beyond.
TileState stateAt(const TileMapSet& set, int udim);
