#pragma once

#include "delivery/ImageHeader.h"
#include "naming/TileSets.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace delivery {

// A material: the texture sets of one folder and extension whose prefixes differ only
// in their last word after a "_" or a "." (the channel): skin_BaseColor, skin_Normal.
struct Material {
    std::size_t folder = 0;
    std::string stem;      // the prefixes' common start, with its separator: "skin_"
    std::string extension;
    std::vector<std::size_t> channels; // indices into the sets, in their order; two or more
};

// The channel word of a prefix ("BaseColor" of "skin_BaseColor"); empty when it has none.
std::string_view channelOf(std::string_view prefix);

// The materials among sets (as groupTileSets orders them), in the order of their first set.
std::vector<Material> groupMaterials(const std::vector<naming::TileSet>& sets);

enum class ProblemKind {
    MissingTiles, // a channel lacks tiles another channel of its material has
    RangeDiffers, // a channel's lowest or highest tile is not its material's
    Unreadable,   // a tile's file does not read, or is cut short
    OddHeader,    // a tile's size, channels or sample type differ from most of its set
    StrayTile,    // a tile far away from the rest of its set
};

// "missing-tiles", "range-differs", "unreadable", "odd-header", "stray-tile".
std::string_view kindText(ProblemKind kind);

// One fault of a delivery.
struct Problem {
    ProblemKind kind = ProblemKind::MissingTiles;
    std::size_t folder = 0;  // the caller's folder index
    std::size_t set = 0;     // index into the report's sets
    std::vector<int> tiles;  // the UDIM numbers concerned
    std::string file;        // the tile's file name for a problem of one file, else empty
    std::string message;     // "skin_Normal lacks 1005, 1012, which skin_BaseColor has"
};

struct DeliveryReport {
    std::vector<naming::TileSet> sets;
    std::vector<std::vector<ImageHeader>> headers; // per set, parallel to its tiles
    std::vector<Material> materials;
    std::vector<Problem> problems; // set by set, in the order of the sets
    std::size_t fileCount = 0;     // the tile files checked
    // When none of the files is a tile name of the form read: the other forms that read
    // their names (naming::formsReading), most first; empty when no form reads any.
    std::vector<naming::FormCount> otherForms;
};

// A tile far from the rest of its set: more than this many UDIM numbers (ten rows) from
// the nearest tile of the set's main run.
constexpr int strayDistance = 100;

// Checks the texture sets among files (names read as tile names of form, each file
// once): every material's channels against each other, each tile's header against its
// set's. folders[i] is the path of folder index i, to which names are relative.
DeliveryReport checkDelivery(const std::vector<std::string>& folders, const std::vector<naming::SetMember>& files,
                             naming::Form form, const HeaderReader& reader);
// The same with the sets grouped from files already (naming::groupUvTileSets, say).
DeliveryReport checkDelivery(const std::vector<std::string>& folders, const std::vector<naming::SetMember>& files,
                             std::vector<naming::TileSet> sets, const HeaderReader& reader);

// The problems of the sets and materials alone, with headers as read (for a caller that
// read them itself). report.sets, headers and materials must be filled in.
void findProblems(const std::vector<naming::SetMember>& files, DeliveryReport& report);

// The path of name in folder, as the check opens it.
std::string filePath(const std::string& folder, std::string_view name);

} // namespace delivery
