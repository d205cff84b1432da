/*
 * Elides a text to a label's width, then retries one pixel narrower until its measured advance
 * fits; without any width the text stays whole.
 */
#include "FitText.h"

#include <QFontMetrics>
#include <QLabel>

QString elidedToFit(const QLabel* label, const QString& text, Qt::TextElideMode mode)
{
    const QFontMetrics metrics = label->fontMetrics();
    QString shown = text;
    for (int width = label->contentsRect().width(); width > 0; --width) {
        shown = metrics.elidedText(text, mode, width);
        if (metrics.horizontalAdvance(shown) <= label->contentsRect().width())
            break;
    }
    return shown;
}
