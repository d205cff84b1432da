#pragma once

#include <QColor>

// Legibility of text colours, as WCAG measures it: the relative luminance of a colour
// and the contrast ratio of two (1 : 1 for equal colours, 21 : 1 for black on white).
double relativeLuminance(const QColor& colour);
double contrastRatio(const QColor& one, const QColor& other);

// The least contrast text of the window keeps, and the contrast its colours are picked
// for: a little more, as the cores of small letters are drawn slightly blended with
// their background.
constexpr double ReadableContrast = 4.5;
constexpr double PickedContrast = 5.0;

// |colour| as it is when it keeps |ratio| against |background|; otherwise moved towards black
// or white, whichever the background leaves more room for, just far enough to keep it.
QColor readableOn(const QColor& colour, const QColor& background, double ratio = PickedContrast);
