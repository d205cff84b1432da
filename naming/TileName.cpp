#include "naming/TileName.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace naming {

namespace {

constexpr std::int64_t maxNumber = std::numeric_limits<std::int32_t>::max();
constexpr int firstUdim = 1001;
constexpr int columns = 10;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The extension: from the last dot of the last path component to the end, or empty.
std::size_t extensionStart(std::string_view name)
{
    for (std::size_t i = name.size(); i > 0; --i) {
        if (name[i - 1] == '.')
            return i - 1;
        if (name[i - 1] == '/')
            break;
    }
    return name.size();
}

// A decimal number cut off the end of text.
struct Number {
    std::int64_t value = 0;
    bool leadingZero = false;
};

// Cuts the run of ASCII digits that ends at text.size() off text and returns its value;
// nullopt (text untouched) when there is no digit or the value does not fit 32 bits.
std::optional<Number> takeTrailingNumber(std::string_view& text)
{
    std::size_t begin = text.size();
    while (begin > 0 && isDigit(text[begin - 1]))
        --begin;
    if (begin == text.size())
        return std::nullopt;

    Number number;
    number.leadingZero = text[begin] == '0' && text.size() - begin > 1;
    for (std::size_t i = begin; i < text.size(); ++i) {
        number.value = number.value * 10 + (text[i] - '0');
        if (number.value > maxNumber)
            return std::nullopt;
    }
    text.remove_suffix(text.size() - begin);
    return number;
}

// Cuts |marker| (for example "_v") off the end of |text|, if it is there.
bool takeTrailingMarker(std::string_view& text, std::string_view marker)
{
    if (!text.ends_with(marker))
        return false;
    text.remove_suffix(marker.size());
    return true;
}

bool isPrefix(std::string_view prefix) { return !prefix.empty() && prefix.back() != '/'; }

// The tile of |rest|, which ends in _u{U}_v{V}; |base| is what the first column and row count as.
std::optional<Tile> takeUvTag(std::string_view& rest, int base)
{
    const std::optional<Number> v = takeTrailingNumber(rest);
    if (!v || !takeTrailingMarker(rest, "_v"))
        return std::nullopt;
    const std::optional<Number> u = takeTrailingNumber(rest);
    if (!u || !takeTrailingMarker(rest, "_u"))
        return std::nullopt;
    const Tile tile{static_cast<int>(u->value - base), static_cast<int>(v->value - base)};
    if (!isTile(tile))
        return std::nullopt;
    return tile;
}

// The tile of |rest|, which ends in .{N} or _{N}, N without a leading zero.
std::optional<Tile> takeUdimTag(std::string_view& rest)
{
    const std::optional<Number> number = takeTrailingNumber(rest);
    if (!number || number->leadingZero)
        return std::nullopt;
    if (!takeTrailingMarker(rest, ".") && !takeTrailingMarker(rest, "_"))
        return std::nullopt;
    return tileFromUdim(static_cast<int>(number->value));
}

void appendNumber(std::string& text, std::int64_t value)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

} // namespace

bool isTile(Tile tile)
{
    return tile.u >= 0 && tile.u < columns && tile.v >= 0 &&
           firstUdim + tile.u + std::int64_t{columns} * tile.v <= maxNumber;
}

int udimNumber(Tile tile)
{
    return firstUdim + tile.u + columns * tile.v;
}

std::optional<Tile> tileFromUdim(int udim)
{
    if (udim < firstUdim)
        return std::nullopt;
    return Tile{(udim - firstUdim) % columns, (udim - firstUdim) / columns};
}

std::optional<TileName> parseTileName(std::string_view name, Form form)
{
    const std::size_t extStart = extensionStart(name);
    std::string_view rest = name.substr(0, extStart);
    const std::optional<Tile> tile = form == Form::Udim ? takeUdimTag(rest) : takeUvTag(rest, form == Form::Uv ? 1 : 0);
    if (!tile || !isPrefix(rest))
        return std::nullopt;
    return TileName{rest, *tile, name.substr(extStart)};
}

std::string writeTileName(std::string_view prefix, Tile tile, std::string_view extension, Form form,
                          UdimSeparator separator)
{
    std::string name;
    name.reserve(prefix.size() + 24 + extension.size());
    name.append(prefix);
    if (form == Form::Udim) {
        name.push_back(static_cast<char>(separator));
        appendNumber(name, firstUdim + tile.u + std::int64_t{columns} * tile.v);
    } else {
        const int base = form == Form::Uv ? 1 : 0;
        name.append("_u");
        appendNumber(name, std::int64_t{tile.u} + base);
        name.append("_v");
        appendNumber(name, std::int64_t{tile.v} + base);
    }
    name.append(extension);
    return name;
}

Conversion readingFrom(const Conversion& conversion, Form from)
{
    Conversion read = conversion;
    read.from = from;
    read.eachSetsBase = false;
    return read;
}

std::string convertName(std::string_view name, const Conversion& conversion)
{
    if (conversion.from == conversion.to || conversion.eachSetsBase)
        return std::string(name);
    const std::optional<TileName> tileName = parseTileName(name, conversion.from);
    if (!tileName)
        return std::string(name);
    return writeTileName(tileName->prefix, tileName->tile, tileName->extension, conversion.to,
                         conversion.udimSeparator);
}

std::optional<Form> formFromText(std::string_view text)
{
    if (text == "uv")
        return Form::Uv;
    if (text == "uv0")
        return Form::Uv0;
    if (text == "udim")
        return Form::Udim;
    return std::nullopt;
}

std::string_view formText(Form form)
{
    switch (form) {
    case Form::Uv:
        return "uv";
    case Form::Uv0:
        return "uv0";
    case Form::Udim:
        return "udim";
    }
    return {};
}

} // namespace naming
