/*
 * Applies one fixed conversion: a_u2_v3.tif becomes a.1022.tif, from 1001 + 1 + 10 * 2.
 */
#include "naming/ModoToMariName.h"

#include "naming/TileName.h"

std::string ModoToMariName(std::string_view text)
{
    return naming::convertName(text, {naming::Form::Uv, naming::Form::Udim, naming::UdimSeparator::Dot});
}
