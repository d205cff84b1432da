#include "QueueRowDelegate.h"

#include "QueueModel.h"
#include "batch/Plan.h"

#include <QApplication>
#include <QPainter>

namespace {

// A dark orange that stands out on the list's light background and on the selection.
const QColor WarningColor(176, 64, 0);

// The text colour faded part of the way towards the background: plainly quieter than
// the other rows, yet still easy to read.
QColor mutedColor(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const auto mix = [](int from, int to) { return (from * 11 + to * 9) / 20; };
    return QColor(mix(text.red(), base.red()), mix(text.green(), base.green()), mix(text.blue(), base.blue()));
}

} // namespace

void QueueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString name = item.text;
    item.text.clear();
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    const bool selected = item.state.testFlag(QStyle::State_Selected);
    const QPalette& palette = item.palette;
    const QColor normal = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const auto status = static_cast<batch::Status>(index.data(QueueModel::StatusRole).toInt());
    QColor planColour = normal;
    QString plan = index.data(QueueModel::PlanTextRole).toString();
    switch (status) {
    case batch::Status::Rename:
        plan = QStringLiteral("→ ") + plan;
        break;
    case batch::Status::NotTile:
    case batch::Status::Repeat:
        planColour = selected ? normal : mutedColor(palette);
        break;
    default:
        planColour = selected ? normal : WarningColor;
        break;
    }

    const QRect text = item.rect.adjusted(2, 0, -2, 0);
    const int split = text.width() / 2;
    const QRect nameRect(text.left(), text.top(), split - 4, text.height());
    const QRect planRect(text.left() + split, text.top(), text.width() - split, text.height());
    const QFontMetrics metrics(item.font);
    painter->save();
    painter->setFont(item.font);
    painter->setPen(status == batch::Status::NotTile || status == batch::Status::Repeat ? planColour : normal);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(name, Qt::ElideMiddle, nameRect.width()));
    painter->setPen(planColour);
    // A set of the other base keeps its base in sight: the conversion to pick follows from it.
    const Qt::TextElideMode elide = status == batch::Status::OtherConvention ? Qt::ElideRight : Qt::ElideMiddle;
    painter->drawText(planRect, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(plan, elide, planRect.width()));
    painter->restore();
}
