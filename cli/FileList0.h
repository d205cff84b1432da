#pragma once

#include "platform/fs/Error.h"
#include "platform/fs/NameList.h"

#include <string>
#include <vector>

namespace cli {

// Appends the names in the file at |path| ("-" for standard input) to |names|, each ended
// by a NUL byte (the last one may end the file instead), as GNU du's --files0-from
// reads them: as bytes, one at a time. An empty name fails the whole list, naming its
// place ("list:3: invalid zero-length file name"), as does a file that cannot be read;
// |names| is then left as it was. The names are kept in one block, a million paths in
// about the bytes of their letters.
platform::Error readFileList0(const std::string& path, platform::NameList& names);

} // namespace cli
