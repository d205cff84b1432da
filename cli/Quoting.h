#pragma once

#include <string>
#include <string_view>

namespace cli {

// How names are printed, so that one record is one line and a script can read every
// name back as the bytes it is.
//
// A name is printed as it is unless it holds a control character (bytes 1 to 31 and
// 127), a single quote, a backslash, " -> ", or ends in " ->" (which would run into the
// arrow after it). Then it is printed as the shell writes it back, in the manner of GNU
// ls' shell-escape quoting: in single quotes, with a quote as '\'' and each run of
// control characters as $'...' with C escapes ($'\n', $'\t', $'\033'):
//   a<newline>b.tif  ->  'a'$'\n''b.tif'
//   it's.tif         ->  'it'\''s.tif'
// A printed name that starts with a single quote is always quoted; bytes that are not
// valid UTF-8 are printed as they are.
bool needsQuoting(std::string_view name);

// name in single quotes in the form above, whether it needs it or not.
std::string shellQuoted(std::string_view name);

// name as printed: as it is, or shellQuoted when it needs quoting.
std::string shownName(std::string_view name);

// A message made one line: each run of control characters in text written as $'...'.
std::string lineSafe(std::string_view text);

} // namespace cli
