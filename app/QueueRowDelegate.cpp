#include "QueueRowDelegate.h"

#include "Contrast.h"
#include "QueueModel.h"
#include "batch/Plan.h"

#include <QCoreApplication>
#include <QApplication>
#include <QPainter>

namespace {

// An orange that stands out from the text: dark on a light row, light on a dark one.
QColor warningColor(const QColor& background)
{
    const bool lightRow = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
    return readableOn(lightRow ? QColor(176, 64, 0) : QColor(255, 150, 80), background);
}

// The text colour faded part of the way towards the background: plainly quieter than
// the other rows, yet still easy to read.
QColor mutedColor(const QColor& text, const QColor& background)
{
    const auto mix = [](int from, int to) { return (from * 11 + to * 9) / 20; };
    const QColor muted(mix(text.red(), background.red()), mix(text.green(), background.green()),
                       mix(text.blue(), background.blue()));
    return readableOn(muted, background);
}

// A red for a file the last batch could not rename, plainly apart from the orange.
QColor failureColor(const QColor& background)
{
    const bool lightRow = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
    return readableOn(lightRow ? QColor(190, 0, 20) : QColor(255, 120, 120), background);
}

// |text| cut to |width| at its end, so that what it starts with stays: the advice, or the
// reason's words. Only |evidence|, a name within it, is cut in its middle, where the
// words around it then fit.
QString fitted(const QString& text, const QString& evidence, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const qsizetype at = evidence.isEmpty() ? -1 : text.indexOf(evidence);
    if (at >= 0) {
        const QString before = text.left(at), after = text.mid(at + evidence.size());
        const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
        if (room >= 4 * metrics.horizontalAdvance(QLatin1Char('m')))
            return before + metrics.elidedText(evidence, Qt::ElideMiddle, room) + after;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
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

    // Every text keeps its contrast against the row as the style painted it, whatever
    // the palette's colours.
    const bool selected = item.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group = !item.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
                                       : item.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                                                    : QPalette::Inactive;
    const QPalette& palette = item.palette;
    const QColor background = item.backgroundBrush.style() != Qt::NoBrush ? item.backgroundBrush.color()
                              : selected ? palette.color(group, QPalette::Highlight)
                              : item.features.testFlag(QStyleOptionViewItem::Alternate)
                                  ? palette.color(group, QPalette::AlternateBase)
                                  : palette.color(group, QPalette::Base);
    const QColor normal = readableOn(palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text), background);
    const auto status = static_cast<batch::Status>(index.data(QueueModel::StatusRole).toInt());
    QColor planColour = normal;
    if (showsFailure(index)) {
        // Until the next batch, a file it could not rename says so, in the failure colour.
        planColour = selected ? normal : failureColor(background);
    } else {
        switch (status) {
        case batch::Status::Rename:
            break;
        case batch::Status::NotTile:
        case batch::Status::Repeat:
            planColour = selected ? normal : mutedColor(normal, background);
            break;
        default:
            planColour = selected ? normal : warningColor(background);
            break;
        }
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
    painter->drawText(planRect, Qt::AlignLeft | Qt::AlignVCenter, planShown(index, metrics, planRect.width()));
    painter->restore();
}

bool QueueRowDelegate::showsFailure(const QModelIndex& index)
{
    return !index.data(QueueModel::FailureRole).toString().isEmpty();
}

QString QueueRowDelegate::planShown(const QModelIndex& index, const QFontMetrics& metrics, int width)
{
    if (showsFailure(index))
        return fitted(QCoreApplication::translate("QueueRowDelegate", "failed: ") + index.data(QueueModel::FailureRole).toString(), {}, metrics, width);
    QString plan = index.data(QueueModel::PlanTextRole).toString();
    if (static_cast<batch::Status>(index.data(QueueModel::StatusRole).toInt()) == batch::Status::Rename)
        plan = QStringLiteral("→ ") + plan;
    return fitted(plan, index.data(QueueModel::EvidenceRole).toString(), metrics, width);
}
