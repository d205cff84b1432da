#pragma once

#include <string>
#include <string_view>

// Turns a Modo UV-tile name ({prefix}_u{U}_v{V}{ext}) into its Mari UDIM name
// ({prefix}.{1000 + U + 10 * (V - 1)}{ext}): the conversion from naming::Form::Uv to
// naming::Form::Udim with a dot. Works on bytes: the text may be a bare file name or a
// whole path. Any text that is not a tile name (U outside 1..10, V below 1, no tag right
// before the extension, an empty prefix, ...) is returned unchanged, so the result never
// names a file the caller did not ask about.
std::string ModoToMariName(std::string_view text);
