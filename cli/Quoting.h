#pragma once

#include <string>
#include <string_view>

namespace cli {

// How names are printed, so that one record is one line and a name pasted into a
// shell names the same file, in the manner of GNU ls' shell-escape quoting.
//
// A name is printed as it is unless it holds a character the shell reads specially (a
// blank, one of !"$&'()*;<=>?[\^`|, a # or ~ at its start, or a lone { or }), a
// control character (bytes 1 to 31 and 127, and the C1 controls U+0080 to U+009F), or
// bytes that are not valid UTF-8. Then it is printed in single quotes, with a quote as
// '\'' and each run of bytes that cannot be shown as $'...' with C escapes ($'\n',
// $'\t', $'\033') or octal ones ($'\377'):
//   a<newline>b.tif  ->  'a'$'\n''b.tif'
//   it's.tif         ->  'it'\''s.tif'
//   sp ace.tif       ->  'sp ace.tif'
//   <byte 255>.tif   ->  ''$'\377''.tif'
// A printed |name| that starts with a single quote is always quoted.
bool needsQuoting(std::string_view name);

// |name| in single quotes in the form above, whether it needs it or not.
std::string shellQuoted(std::string_view name);

// |name| as printed: as it is, or shellQuoted when it needs quoting.
std::string shownName(std::string_view name);

// A message made one line: each run of control characters in text written as $'...'.
std::string lineSafe(std::string_view text);

// The length of the valid UTF-8 character at the start of text, or 0 when its first
// byte does not start one.
std::size_t utf8Length(std::string_view text);

} // namespace cli
