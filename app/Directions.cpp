/*
 * Holds the table of conversions the user can pick and finds its entries by conversion or by shown
 * caption. The lookups return pointers into the table, which lives as long as the program, so
 * callers may keep them and never free them.
 */
#include "Directions.h"

#include <QCoreApplication>
#include <QString>

namespace {

using naming::Form;
// Captions are only marked here and translated in directionCaption, so they follow the language in
// use at the call.
constexpr Direction List[] = {
    {QT_TRANSLATE_NOOP("Directions", "From Modo to Mari"), "u1_v1 => 1001", {Form::Uv, Form::Udim}},
    {QT_TRANSLATE_NOOP("Directions", "From Mari to Modo"), "1001 => u1_v1", {Form::Udim, Form::Uv}},
    {QT_TRANSLATE_NOOP("Directions", "From ZBrush to Mari"), "u0_v0 => 1001", {Form::Uv0, Form::Udim}},
    {QT_TRANSLATE_NOOP("Directions", "From Mari to ZBrush"), "1001 => u0_v0", {Form::Udim, Form::Uv0}},
    {QT_TRANSLATE_NOOP("Directions", "From ZBrush to Modo"), "u0_v0 => u1_v1", {Form::Uv0, Form::Uv}},
    {QT_TRANSLATE_NOOP("Directions", "From Modo to ZBrush"), "u1_v1 => u0_v0", {Form::Uv, Form::Uv0}},
    {QT_TRANSLATE_NOOP("Directions", "From any u/v to Mari"), "u1_v1|u0_v0 => 1001", {Form::Uv, Form::Udim, naming::UdimSeparator::Dot, true}},
};

} // namespace

std::span<const Direction> directions()
{
    return List;
}

bool sameDirection(const naming::Conversion& a, const naming::Conversion& b)
{
    // The first and the last item both go from Uv to Udim; only eachSetsBase tells them apart.
    return a.from == b.from && a.to == b.to && a.eachSetsBase == b.eachSetsBase;
}

const Direction* directionOf(const std::optional<naming::Conversion>& conversion)
{
    for (const Direction& direction : List) {
        if (conversion && sameDirection(direction.conversion, *conversion))
            return &direction;
    }
    return nullptr;
}

const Direction* directionCaptioned(const QString& caption)
{
    for (const Direction& direction : List) {
        // Compares translated words, so a caption taken before a change of language may no longer
        // match.
        if (caption == directionCaption(direction))
            return &direction;
    }
    return nullptr;
}

QString directionCaption(const Direction& direction)
{
    return QCoreApplication::translate("Directions", direction.caption);
}
