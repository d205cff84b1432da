#include "naming/TileName.h"

#include "naming/ModoToMariName.h"

namespace naming {

int udimNumber(Tile tile)
{
    return 1001 + tile.u + 10 * tile.v;
}

std::optional<TileName> parseTileName(std::string_view, Form)
{
    return std::nullopt;
}

std::string writeTileName(std::string_view prefix, Tile tile, std::string_view extension, Form, UdimSeparator separator)
{
    return std::string(prefix) + static_cast<char>(separator) + std::to_string(udimNumber(tile)) + std::string(extension);
}

std::string convertName(std::string_view name, const Conversion& conversion)
{
    if (conversion == Conversion{})
        return ModoToMariName(name);
    return std::string(name);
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
