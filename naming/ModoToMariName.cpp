#include "naming/ModoToMariName.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the run of ASCII digits that ends at text.size(), returning its value and
// cutting it off text. Values past the 32-bit range come back as nullopt.
std::optional<std::int64_t> takeTrailingNumber(std::string_view& text)
{
    std::size_t begin = text.size();
    while (begin > 0 && isDigit(text[begin - 1]))
        --begin;
    if (begin == text.size())
        return std::nullopt;

    std::int64_t value = 0;
    for (std::size_t i = begin; i < text.size(); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    text.remove_suffix(text.size() - begin);
    return value;
}

// Cuts the two-byte marker (for example "_v") off the end of text, if it is there.
bool takeTrailingMarker(std::string_view& text, std::string_view marker)
{
    if (text.size() < marker.size() || text.substr(text.size() - marker.size()) != marker)
        return false;
    text.remove_suffix(marker.size());
    return true;
}

} // namespace

std::string ModoToMariName(std::string_view text)
{
    // The extension starts at the last dot of the last path component.
    std::size_t componentStart = 0;
    for (std::size_t i = text.size(); i > 0; --i) {
        if (isSeparator(text[i - 1])) {
            componentStart = i;
            break;
        }
    }
    const std::size_t dot = text.rfind('.');
    const std::size_t extStart = (dot != std::string_view::npos && dot >= componentStart) ? dot : text.size();
    const std::string_view extension = text.substr(extStart);

    // What stands before the extension must end in _u{digits}_v{digits}.
    std::string_view rest = text.substr(0, extStart);
    const std::optional<std::int64_t> v = takeTrailingNumber(rest);
    if (!v || !takeTrailingMarker(rest, "_v"))
        return std::string(text);
    const std::optional<std::int64_t> u = takeTrailingNumber(rest);
    if (!u || !takeTrailingMarker(rest, "_u"))
        return std::string(text);
    const std::string_view prefix = rest;
    if (prefix.empty() || isSeparator(prefix.back()))
        return std::string(text);

    if (*u < 1 || *u > 10 || *v < 1)
        return std::string(text);
    const std::int64_t udim = 1000 + *u + 10 * (*v - 1);
    if (udim > std::numeric_limits<std::int32_t>::max())
        return std::string(text);

    std::string result;
    const std::string number = std::to_string(udim);
    result.reserve(prefix.size() + 1 + number.size() + extension.size());
    result.append(prefix).append(1, '.').append(number).append(extension);
    return result;
}
