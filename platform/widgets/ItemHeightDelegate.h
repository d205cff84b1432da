#pragma once

#include <QStyledItemDelegate>

namespace platform {

// Draws list entries as usual, each a fixed number of pixels high (as high as Qt makes
// them while the height is 0).
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    ItemHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) {}
    void setHeight(int height) { m_height = height; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_height > 0)
            size.setHeight(m_height);
        return size;
    }

private:
    int m_height;
};

} // namespace platform
