#pragma once

#include <string>
#include <string_view>

namespace cli {

// The completion script of |shell| ("bash", "zsh" or "fish") for tile2udim-rename, made
// from the table of options: each option and what its argument is, the files after
// "--", and the batches of the undo history after --undo. Empty for another shell.
std::string completionScript(std::string_view shell);

} // namespace cli
