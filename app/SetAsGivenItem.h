#pragma once

#include <QObject>

class QAction;
class QAbstractItemView;
class QueueModel;

// The queue menu's "Rename this set all the same…": on a row of a set that the plan
// left alone for its u/v base, under a direction of one base, it asks, naming the set,
// and on a yes tells the queue to rename that set as the direction reads it.
class SetAsGivenItem : public QObject {
    Q_OBJECT

public:
    SetAsGivenItem(QAbstractItemView* list, QueueModel* queue, QObject* parent);
    QAction* menuAction() const { return m_action; }
    // Shows the item only where it applies: on the list's current row, as it is now.
    void refresh();

signals:
    // The user said yes: the queue renames the set now.
    void taken();

private:
    void ask();
    // The list's current row when it is of such a set, else -1.
    int currentSetRow() const;

    QAbstractItemView* m_list;
    QueueModel* m_queue;
    QAction* m_action;
};
