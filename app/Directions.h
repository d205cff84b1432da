#pragma once

#include "naming/TileName.h"

#include <optional>
#include <span>

class QString;

// The conversions the direction box offers, in its order; the first is the start one.
struct Direction {
    const char* caption;  // "From Modo to Mari"
    const char* example;  // "u1_v1 => 1001"
    naming::Conversion conversion;
};

std::span<const Direction> directions();

// Whether a and b read and write the same forms, whatever UDIM separator they write.
bool sameDirection(const naming::Conversion& a, const naming::Conversion& b);

// The direction box's item of |conversion|'s direction, or nullptr.
const Direction* directionOf(const std::optional<naming::Conversion>& conversion);
// The direction's caption as the direction box shows it, in the user's language.
QString directionCaption(const Direction& direction);
// The item whose caption is |caption| (as directionCaption() words it), or nullptr.
const Direction* directionCaptioned(const QString& caption);
