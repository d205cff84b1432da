#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The version of the JSON Lines that --json prints, in the header object that starts
// every run's output; tile2udim-rename-json(5) lists its objects and keys. A key is never
// given another type or meaning within a version; a new key may be added.
constexpr int jsonVersion = 1;

// A folder as the JSON's "folder" keys give it: as the PATH gave it, ending in a slash,
// so that folder + name is a path to the file ("tex/", "/abs/tex/", "./" for a bare name).
std::string jsonFolder(std::string_view folder);

// One JSON object written as one line, its members in the order they are added.
//
// Names are bytes and need not be valid UTF-8, which a JSON string must be. A name
// member ("old") is therefore always a string, valid UTF-8 with each byte that is not
// UTF-8 replaced by U+FFFD, for showing; when the name is not valid UTF-8, a member
// NAME_base64 ("old_base64") follows with its exact bytes in base64 (RFC 4648, with
// padding). A reader that needs the bytes takes NAME_base64 where there is one.
class JsonObject {
public:
    JsonObject& text(std::string_view key, std::string_view value);  // a string known to be UTF-8
    JsonObject& name(std::string_view key, std::string_view bytes);  // a name, see above
    JsonObject& names(std::string_view key, const std::vector<std::string>& bytes); // an array of names
    JsonObject& number(std::string_view key, std::int64_t value);
    JsonObject& flag(std::string_view key, bool value);
    JsonObject& raw(std::string_view key, std::string_view json); // a value already written as JSON

    // The object and a newline.
    std::string line() const { return m_text + "}\n"; }

private:
    void key(std::string_view key);
    std::string m_text = "{";
};

// value as a JSON string, quotes included: valid UTF-8 as it is (quotes, backslashes
// and control characters escaped), each byte that is not UTF-8 as U+FFFD.
std::string jsonString(std::string_view value);
// The same appended to |out|; returns whether |value| was valid UTF-8 throughout.
bool appendJsonString(std::string& out, std::string_view value);

// Appends the member |key| of a name as JsonObject::name writes it, after a comma unless
// first: "key":"…" and, for |bytes| that are not UTF-8, "key_base64":"…".
void appendNameMember(std::string& out, std::string_view key, std::string_view bytes, bool first = false);

// Whether |bytes| are valid UTF-8 throughout.
bool isUtf8(std::string_view bytes);

// |bytes| in base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);

} // namespace cli
