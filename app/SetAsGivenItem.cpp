/*
 * Offers to rename a set that the plan left alone for its u/v base. refresh() and ask() both rest
 * on currentSetRow(), so the item is visible under the same condition that lets it act. A yes goes
 * to the queue first and is announced by taken() after that.
 */
#include "SetAsGivenItem.h"

#include "BatchWords.h"
#include "QueueModel.h"
#include "platform/widgets/ErrorBox.h"

#include <QCoreApplication>
#include <QAbstractItemView>
#include <QAction>
#include <QMessageBox>

#include <algorithm>

SetAsGivenItem::SetAsGivenItem(QAbstractItemView* list, QueueModel* queue, QObject* parent)
    : QObject(parent), m_list(list), m_queue(queue), m_action(new QAction(QCoreApplication::translate("SetAsGivenItem", "Rename this set all the same…"), this))
{
    m_action->setObjectName(QStringLiteral("SetAsGivenAction"));
    m_action->setToolTip(QCoreApplication::translate("SetAsGivenItem", "Renames a set that the guard left alone for its u/v base as the direction box "
                                        "reads it, once you have said yes to the question that names it"));
    connect(m_action, &QAction::triggered, this, &SetAsGivenItem::ask);
    refresh();
}

int SetAsGivenItem::currentSetRow() const
{
    const QModelIndex current = m_list->currentIndex();
    const batch::Plan& plan = m_queue->plan();
    // An invalid index has row -1, which becomes a huge number here and fails the size test below
    // as well.
    const auto row = static_cast<std::size_t>(current.row());
    const bool applies = current.isValid() && !m_queue->conversion().eachSetsBase && row < plan.entries.size() &&
                         plan.entries[row].status == batch::Status::OtherConvention;
    return applies ? current.row() : -1;
}

void SetAsGivenItem::refresh()
{
    m_action->setVisible(currentSetRow() >= 0);
}

void SetAsGivenItem::ask()
{
    // Asked again instead of remembered from refresh(), as the current row or the plan may have
    // changed since.
    const int current = currentSetRow();
    if (current < 0)
        return;
    const auto row = static_cast<std::size_t>(current);
    const batch::Plan& plan = m_queue->plan();
    const std::uint32_t set = plan.entries[row].other;
    // The entries of one set share the same |other|, its index in plan.otherFormSets. The status
    // is tested too, so entries in another state are not counted in the question.
    const auto files = static_cast<std::size_t>(std::count_if(plan.entries.begin(), plan.entries.end(), [&](const batch::PlannedEntry& entry) {
        return entry.status == batch::Status::OtherConvention && entry.other == set;
    }));
    const batch::RenameQueue& queue = m_queue->queue();
    const QString question =
        batchwords::setAsGivenQuestion(queue.folderOf(row).path, plan.otherFormSets[set], files, m_queue->conversion());
    // No is the default button, so pressing Enter straight away renames nothing.
    if (QMessageBox::question(platform::dialogParent(), platform::applicationTitle(), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_queue->takeSetAsGiven(row);
    emit taken();
}
