#pragma once

#include "batch/RenameQueue.h"
#include "naming/TileName.h"

#include <string>
#include <vector>

namespace cli {

// One line per texture set among the queued files, each read as a tile name of the form
// |reading| converts from (each set in its own u/v base under eachSetsBase):
//   textures/wood .tif (udim): 29 tiles, 1001-1030, missing 1013
// the set's folder and prefix as one path, its extension (left out when the names have
// none), the form, how many tiles, the lowest and highest, the holes, the tiles that
// more than one file claims, and, for a set that a rename under |reading| would leave alone
// for its u/v base, why ("; this set has a tile in column u0: its names are 0-based …"). Sets come folder by folder in queue order, then by prefix
// and extension; a file queued twice counts once. With |quoteNames| the path and the
// extension are quoted as shownName does; without, they are their bytes.
std::vector<std::string> tileSetLines(const batch::RenameQueue& queue, const naming::Conversion& reading, bool quoteNames);

// The same sets as JSON objects, each a line: {"type":"set","folder":"textures/",
// "prefix":"wood","extension":".tif","form":"udim","tiles":29,"lowest":1001,
// "highest":1030,"missing":[[1013,1013]],"more_than_one_file":[]}, the ranges as
// [first, last] pairs, the names as JsonObject::name writes them; "other_base" holds the
// reason a rename would leave the set alone, where there is one.
std::vector<std::string> tileSetJson(const batch::RenameQueue& queue, const naming::Conversion& reading);

} // namespace cli
