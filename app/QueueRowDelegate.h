#pragma once

#include "platform/widgets/ItemHeightDelegate.h"

// Draws a queue row on one line: the queued name, and beside it the new name, or why the
// file is left alone, muted for files left alone and in a warning colour for conflicts.
class QueueRowDelegate : public platform::ItemHeightDelegate {
public:
    QueueRowDelegate(int height, QObject* parent) : platform::ItemHeightDelegate(height, parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
