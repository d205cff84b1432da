#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace naming {

// The three ways texture packages write a tile's place in UV space into a file name:
// {prefix}_u{U}_v{V}{ext} counted from 1, {prefix}_u{u}_v{v}{ext} counted from 0, and
// {prefix}.{N}{ext} (also {prefix}_{N}{ext}) with the UDIM number N.
//
// Names are bytes. The extension runs from the last dot of the last path component
// (only "/" separates components) to the end, or is empty; the tile tag stands right
// before it; the prefix is what comes before the tag and is neither empty nor ends in
// "/". Every number, and the tile's UDIM number, fits a 32-bit int.
enum class Form { Uv, Uv0, Udim };

// A tile of UV space, counted from 0: u is the column (0 to 9), v the row upwards.
struct Tile {
    int u = 0;
    int v = 0;
    bool operator==(const Tile&) const = default;
};

// Whether |tile| lies in the tile space every form can write: u 0 to 9, v 0 or more,
// and its UDIM number fits a 32-bit int.
bool isTile(Tile tile);

// 1001 + u + 10 * v, for a tile for which isTile holds.
int udimNumber(Tile tile);

// The tile with UDIM number |udim|; nullopt below 1001.
std::optional<Tile> tileFromUdim(int udim);

// A name read as a tile name of one form: the text around the tile tag, and the tile.
struct TileName {
    std::string_view prefix;
    Tile tile;
    std::string_view extension; // from the last dot of the last path component, or empty
    bool operator==(const TileName&) const = default;
};

// Reads |name| as a tile name of |form|; nullopt when it is not one. The views point into |name|.
// u/v numbers may have leading zeros; a UDIM number may not, and may follow a dot or an
// underscore. The tile of a name that is read always satisfies isTile.
std::optional<TileName> parseTileName(std::string_view name, Form form);

enum class UdimSeparator : char { Dot = '.', Underscore = '_' };

// Writes a tile name of |form|; u/v numbers without padding, UDIM with the separator asked
// for. |tile| must satisfy isTile. With the dot and an empty |extension| the result ends in
// ".{N}", which reads back as an extension, not as a tile name.
std::string writeTileName(std::string_view prefix, Tile tile, std::string_view extension, Form form,
                          UdimSeparator separator = UdimSeparator::Dot);

// A conversion from one form to another (from differs from to).
struct Conversion {
    Form from = Form::Uv;
    Form to = Form::Udim;
    UdimSeparator udimSeparator = UdimSeparator::Dot; // used when to is Form::Udim
    // u/v names of either base, each texture set read in the base its own names show
    // (naming::UvSetBases); from is then Form::Uv, and to Form::Udim.
    bool eachSetsBase = false;
    bool operator==(const Conversion&) const = default;
};

// The same conversion reading from instead, as a set's base asks.
Conversion readingFrom(const Conversion& conversion, Form from);

// The name that |name| gets under |conversion|; a name that is not a tile of the
// |conversion|'s from form comes back unchanged, and so does every name when from equals to.
// One name alone does not tell its base: under eachSetsBase every name comes back
// unchanged (the plan reads each set's base, and converts with readingFrom).
std::string convertName(std::string_view name, const Conversion& conversion);

// "uv", "uv0" and "udim", as the command line writes the forms.
// The command line's name of the form that eachSetsBase reads: "uv-any".
inline constexpr std::string_view eachSetsBaseText = "uv-any";
std::optional<Form> formFromText(std::string_view text);
std::string_view formText(Form form);

} // namespace naming
