#pragma once

#include <QString>
#include <Qt>

class QLabel;

// |text| shortened by |mode| so that it fits |label|'s width as the label draws it
// (elidedText measures with fractions of a pixel, the label with whole ones).
QString elidedToFit(const QLabel* label, const QString& text, Qt::TextElideMode mode);
