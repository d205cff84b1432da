#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace naming {

// The three ways texture packages write a tile's place in UV space into a file name:
// {prefix}_u{U}_v{V}{ext} counted from 1, {prefix}_u{u}_v{v}{ext} counted from 0, and
// {prefix}.{N}{ext} (also {prefix}_{N}{ext}) with the UDIM number N.
enum class Form { Uv, Uv0, Udim };

// A tile of UV space, counted from 0: u is the column (0 to 9), v the row upwards.
struct Tile {
    int u = 0;
    int v = 0;
    bool operator==(const Tile&) const = default;
};

// 1001 + u + 10 * v.
int udimNumber(Tile tile);

// A name read as a tile name of one form: the text around the tile tag, and the tile.
struct TileName {
    std::string_view prefix;
    Tile tile;
    std::string_view extension; // from the last dot of the last path component, or empty
};

// Reads name as a tile name of form; nullopt when it is not one.
std::optional<TileName> parseTileName(std::string_view name, Form form);

enum class UdimSeparator : char { Dot = '.', Underscore = '_' };

// Writes a tile name of form; u/v numbers without padding, UDIM with the separator asked for.
std::string writeTileName(std::string_view prefix, Tile tile, std::string_view extension, Form form,
                          UdimSeparator separator = UdimSeparator::Dot);

// A conversion from one form to another (from differs from to).
struct Conversion {
    Form from = Form::Uv;
    Form to = Form::Udim;
    UdimSeparator udimSeparator = UdimSeparator::Dot;
    bool operator==(const Conversion&) const = default;
};

// The name that name gets under conversion; a name that is not a tile of the
// conversion's from form comes back unchanged.
std::string convertName(std::string_view name, const Conversion& conversion);

// "uv", "uv0" and "udim", as the command line writes the forms.
std::optional<Form> formFromText(std::string_view text);
std::string_view formText(Form form);

} // namespace naming
