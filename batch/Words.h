#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Marks an English format of the batch layer as a text to translate: lupdate reads it as
// QT_TRANSLATE_NOOP (app/CMakeLists.txt names it so), and the window translates the format
// in the context given, always wordsContext.
#define WORDS_NOOP(context, text) text

namespace batch {

// The context the window translates the batch layer's formats in.
inline constexpr const char* wordsContext = "batch";

// A text of the batch layer as a value, for each front end to word: an English format
// whose %1, %2, … its parts fill, each a text of its own, a name as the disk has it (bytes,
// or a system's message) or a count. The tool writes english(words); the window translates
// each format and writes names and counts as its locale shows them.
struct Words {
    const char* format = nullptr; // nullptr for a bare name or count
    std::vector<Words> parts;
    std::string name;
    std::optional<std::size_t> count;

    bool empty() const { return !format && name.empty() && !count; }
    bool operator==(const Words& other) const;
};

// WORDS_NOOP("batch", "a file named %1 already exists"), filled with parts.
Words said(const char* format, std::vector<Words> parts = {});
Words named(std::string_view name);
Words counted(std::size_t count);

// The words in English, counts grouped as the tool writes them ("1,234").
std::string english(const Words& words);

} // namespace batch
