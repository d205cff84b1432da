/*
 * Turns grouped tile files into what a map draws: cells with a state, rows of UV space and counts
 * per state. The queue and the folder listing both become a list of set members, which the naming
 * code groups; build() then walks each set once, asking its two callbacks for folder paths and
 * file states. A file is known throughout by its position in the member list, so for these two
 * maps that list must match the queue or the names one to one. The lookups at the end read a
 * finished set and count on its cells being ascending.
 */
#include "batch/TileMap.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace {

// How serious a state is when several files share a tile; 0 for entries that stand for
// no file of their own (repeats of an earlier entry).
int rank(TileState state)
{
    switch (state) {
    case TileState::Conflict:
        return 3;
    case TileState::Unavailable:
        return 2;
    case TileState::Rename:
        return 1;
    default:
        return 0;
    }
}

TileState queuedState(const batch::Plan& plan, std::size_t row)
{
    if (row >= plan.entries.size())
        return TileState::Unavailable; // not planned yet: nothing is known of it
    switch (plan.entries[row].status) {
    case batch::Status::Rename:
        return TileState::Rename;
    case batch::Status::SharedName:
    case batch::Status::Taken:
    case batch::Status::AnotherName:
    case batch::Status::TooLong:
        return TileState::Conflict;
    case batch::Status::Missing:
    case batch::Status::BadFolder:
        return TileState::Unavailable;
    case batch::Status::NotTile: // a tile name of the from form always gets a new name
    case batch::Status::Repeat:  // the same file as an earlier entry of the same tile
    case batch::Status::OtherConvention: // left alone whole until the conversion fits the set
        break;
    }
    // Present ranks 0, so a repeat never outranks the entry it repeats and adds to none of the
    // three counts.
    return TileState::Present;
}

int rowOf(int udim)
{
    // Integer division keeps ten tiles to a row: 1001 and 1010 both give 0, 1011 gives 1.
    return (udim - 1001) / 10;
}

std::vector<TileRows> rowsOf(const std::vector<TileCell>& cells)
{
    std::vector<TileRows> rows;
    int next = 0; // the lowest row not yet placed
    for (const TileCell& cell : cells) {
        const int row = rowOf(cell.udim);
        // A further cell of a row already placed; this works only because cells ascend.
        if (row < next)
            continue;
        // The empty run is next to row - 1. After row 0, a cell in row 3 leaves two empty rows,
        // listed singly; a cell in row 4 leaves three, which become the one band {1, 3}.
        if (row - next > LongestDrawnEmptyRun) {
            rows.push_back({next, row - 1});
        } else {
            for (int empty = next; empty < row; ++empty)
                rows.push_back({empty, empty});
        }
        rows.push_back({row, row});
        next = row + 1;
    }
    return rows;
}

// stateOf takes a file's position in the member list, folderPath the folder number its member was
// given.
template <typename FolderPath, typename StateOf>
TileMap build(const std::vector<naming::TileSet>& sets, bool queued, FolderPath folderPath, StateOf stateOf)
{
    TileMap map;
    map.queued = queued;
    map.sets.reserve(sets.size());
    for (const naming::TileSet& set : sets) {
        TileMapSet& drawn = map.sets.emplace_back();
        drawn.folder = folderPath(set.folder);
        drawn.prefix = set.prefix;
        drawn.extension = set.extension;
        drawn.form = set.form;
        drawn.summary = naming::summarizeTileSet(set);
        drawn.entries.reserve(set.tiles.size());
        for (const naming::TileSetTile& tile : set.tiles)
            drawn.entries.push_back(tile.entry);

        // Files of one tile lie next to each other.
        for (std::size_t first = 0; first < set.tiles.size();) {
            std::size_t end = first + 1;
            while (end < set.tiles.size() && set.tiles[end].udim == set.tiles[first].udim)
                ++end;
            // first also indexes drawn.entries, which was filled from the same tiles in the same
            // order.
            TileCell cell{set.tiles[first].udim, stateOf(set.tiles[first].entry), set.tiles[first].entry, first,
                          end - first};
            for (std::size_t i = first + 1; i < end; ++i) {
                const TileState state = stateOf(set.tiles[i].entry);
                // Strictly greater, so among equals the earliest file stands for the cell: Rename,
                // Conflict, Conflict gives Conflict with the second file's entry.
                if (rank(state) > rank(cell.state)) {
                    cell.state = state;
                    cell.entry = set.tiles[i].entry;
                }
            }
            // The comparisons add 0 or 1 per tile, however many files it has.
            drawn.renameCount += cell.state == TileState::Rename;
            drawn.conflictCount += cell.state == TileState::Conflict;
            drawn.unavailableCount += cell.state == TileState::Unavailable;
            drawn.cells.push_back(cell);
            first = end;
        }
        drawn.rows = rowsOf(drawn.cells);
    }
    return map;
}

} // namespace

TileMap tileMapOfQueue(const batch::RenameQueue& queue, const batch::Plan& plan, const naming::Conversion& reading)
{
    // Repeats are kept here, since formOf and queuedState use a member's position as its row in
    // the queue and the plan.
    std::vector<naming::SetMember> members;
    members.reserve(queue.size());
    for (const batch::QueueEntry entry : queue)
        members.push_back({entry.folder, entry.name});
    // Each entry as the plan read it.
    const auto formOf = [&](std::size_t row) -> std::optional<naming::Form> {
        if (!reading.eachSetsBase)
            return reading.from;
        // Without a form the entry joins no set; a row the plan doesn't reach has no known base
        // either.
        if (row >= plan.entries.size() || plan.entries[row].status == batch::Status::OtherConvention)
            return std::nullopt;
        return plan.entries[row].readZeroBased ? naming::Form::Uv0 : naming::Form::Uv;
    };
    return build(
        naming::groupTileSets(members, formOf), true, [&](std::size_t folder) { return queue.folder(static_cast<std::uint32_t>(folder)).path; },
        [&](std::size_t row) { return queuedState(plan, row); });
}

TileMap tileMapOfFolder(const std::string& folder, const std::vector<std::string_view>& names, const naming::Conversion& reading)
{
    // All members share folder number 0, so the path callback can ignore its argument.
    std::vector<naming::SetMember> members;
    members.reserve(names.size());
    for (std::string_view name : names)
        members.push_back({0, name});
    return build(
        reading.eachSetsBase ? naming::groupUvTileSets(members) : naming::groupTileSets(members, reading.from), false,
        [&](std::size_t) { return folder; }, [](std::size_t) { return TileState::Present; });
}

std::vector<naming::SetMember> distinctSetMembers(const batch::RenameQueue& queue)
{
    struct EntryHash {
        std::size_t operator()(const batch::QueueEntry& entry) const
        {
            // Equality compares folder and name, so the hash uses both; the same name in two
            // folders stays two files.
            return std::hash<std::string_view>()(entry.name) * 31 + entry.folder;
        }
    };
    std::unordered_set<batch::QueueEntry, EntryHash> seen;
    std::vector<naming::SetMember> members;
    members.reserve(queue.size());
    for (const batch::QueueEntry entry : queue) {
        // insert reports true only for the first of equal entries. Positions in the result are
        // therefore not queue rows once a repeat was dropped.
        if (seen.insert(entry).second)
            members.push_back({entry.folder, entry.name});
    }
    return members;
}

const TileCell* cellAt(const TileMapSet& set, int udim)
{
    const auto cell = std::lower_bound(set.cells.begin(), set.cells.end(), udim,
                                       [](const TileCell& c, int number) { return c.udim < number; });
    // The search stops at the first cell not below udim, which may be a later tile: with cells
    // 1001 and 1003, asking for 1002 finds 1003 and gives nullptr. The pointer is into set.cells
    // and lasts only while they are unchanged.
    return cell != set.cells.end() && cell->udim == udim ? &*cell : nullptr;
}

TileState stateAt(const TileMapSet& set, int udim)
{
    if (const TileCell* cell = cellAt(set, udim))
        return cell->state;
    return naming::insideLayout(set.summary, udim) ? TileState::Hole : TileState::Beyond;
}
