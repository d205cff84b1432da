#pragma once

#include "platform/widgets/ItemHeightDelegate.h"

#include <QFontMetrics>
#include <QModelIndex>
#include <QString>

// Draws a queue row on one line: the queued name, and beside it the new name, or why the
// file is left alone, muted for files left alone and in a warning colour for conflicts;
// after a batch, "failed: REASON" in the failure colour for the files it could not
// rename. A text too long is cut at its end, so that what to do stays in sight.
class QueueRowDelegate : public platform::ItemHeightDelegate {
public:
    QueueRowDelegate(int height, QObject* parent) : platform::ItemHeightDelegate(height, parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What the right half of the row of |index| says, cut to |width| as it is drawn.
    static QString planShown(const QModelIndex& index, const QFontMetrics& metrics, int width);
    // Whether the row shows a failure of the last batch.
    static bool showsFailure(const QModelIndex& index);
};
