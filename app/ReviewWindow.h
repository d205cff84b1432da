#pragma once

#include <QWidget>

#include <cstddef>
#include <vector>

class QAbstractItemView;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeView;
class QueueModel;
class ReviewModel;

// The tool window "Review": the whole queue as a table of folder, name, new name and
// status, kept current with the queue, sorted by any column and filtered by status and
// by text. The rows selected there are selected in the queue too, and copy as text.
class ReviewWindow : public QWidget {
    Q_OBJECT

public:
    ReviewWindow(QueueModel* queue, QAbstractItemView* queueList, QWidget* parent);

    ReviewModel* model() const { return m_model; }
    QTreeView* view() const { return m_view; }
    QComboBox* statusFilter() const { return m_status; }
    QLineEdit* textFilter() const { return m_text; }
    QLabel* countLabel() const { return m_count; }
    // The selected rows, top to bottom, one line each: folder, name, new name and status
    // separated by tabs.
    QString selectedText() const;

public slots:
    void copySelection();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void selectInQueue();
    void showCount();
    void keepSelection();
    void restoreSelection();
    std::vector<int> selectedRows() const;

    QueueModel* m_queue;
    QAbstractItemView* m_queueList;
    ReviewModel* m_model;
    QComboBox* m_status;
    QLineEdit* m_text;
    QLabel* m_count;
    QTreeView* m_view;
    QAction* m_copy;
    // The queue's rows selected, and the current one, while the table is made again.
    std::vector<std::size_t> m_keptRows;
    std::size_t m_keptCurrent = 0;
    bool m_keptAny = false;
    bool m_restoring = false;
    bool m_placed = false;
};
