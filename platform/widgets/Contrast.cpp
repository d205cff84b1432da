/*
 * Measures the contrast of two colours and shifts a text colour until it is readable. Each channel
 * is made linear, the weighted sum gives the luminance, and two luminances give the ratio that
 * readableOn tests after each step.
 */
#include "platform/widgets/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// |colour| a fraction of the way towards |target|.
QColor mixed(const QColor& colour, const QColor& target, double fraction)
{
    const auto mix = [fraction](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * fraction)); };
    return QColor(mix(colour.red(), target.red()), mix(colour.green(), target.green()), mix(colour.blue(), target.blue()));
}

} // namespace

double relativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& one, const QColor& other)
{
    const double first = relativeLuminance(one);
    const double second = relativeLuminance(other);
    // Taking the larger first makes the order of the arguments irrelevant. White on black gives
    // 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background, double ratio)
{
    if (contrastRatio(colour, background) >= ratio)
        return colour;
    // Black or white keeps at least 4.58 : 1 on any background.
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor target = contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
    constexpr int Steps = 32;
    // Step 16 of 32 moves a channel from 0 halfway to 255, rounded to 128. The last step would be
    // target itself, returned below even if it misses ratio.
    for (int step = 1; step < Steps; ++step) {
        const QColor moved = mixed(colour, target, static_cast<double>(step) / Steps);
        if (contrastRatio(moved, background) >= ratio)
            return moved;
    }
    return target;
}
