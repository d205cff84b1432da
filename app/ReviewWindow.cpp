/*
 * Shows the review table with its filters, and carries the selection made there over to the
 * queue's own list. The filters and the header drive the model, and each rebuild comes back as a
 * model reset, around which the selection is saved by queue row and put back. m_restoring marks
 * selection changes made by the window itself, so that only the user's reach the queue's list. The
 * model is followed only while the window is visible.
 */
#include "ReviewWindow.h"

#include "QueueModel.h"
#include "ReviewModel.h"

#include <QCoreApplication>
#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Draws the status column's texts cut at their end, never in their middle.
class StatusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The option arrives with the view's middle elision, which is replaced here for this
        // column alone.
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideRight;
    }
};

// The choices of the status filter, in its order.
struct ShownChoice {
    // Only marked for translation in the table below; it is translated where it is used, once the
    // application runs.
    const char* caption;
    ReviewModel::Show show;
};
const ShownChoice ShownChoices[] = {
    {QT_TRANSLATE_NOOP("ReviewWindow", "All entries"), ReviewModel::Show::All},
    {QT_TRANSLATE_NOOP("ReviewWindow", "To rename"), ReviewModel::Show::ToRename},
    {QT_TRANSLATE_NOOP("ReviewWindow", "Conflicts"), ReviewModel::Show::Conflicts},
    {QT_TRANSLATE_NOOP("ReviewWindow", "Failed"), ReviewModel::Show::Failed},
    {QT_TRANSLATE_NOOP("ReviewWindow", "Left alone"), ReviewModel::Show::LeftAlone},
};

// Ascending rows as ranges of whole rows of model.
QItemSelection rowRanges(const QAbstractItemModel* model, const std::vector<int>& rows)
{
    // Rows {2, 3, 4, 7} become the ranges 2 to 4 and 7 to 7, so a long run is one range and not
    // one per row. The rows must be ascending and without repeats, since a repeat would start a
    // range of its own.
    QItemSelection selection;
    const int lastColumn = model->columnCount() - 1;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1;
        while (end < rows.size() && rows[end] == rows[end - 1] + 1)
            ++end;
        selection.append(QItemSelectionRange(model->index(rows[i], 0), model->index(rows[end - 1], lastColumn)));
        i = end;
    }
    return selection;
}

} // namespace

ReviewWindow::ReviewWindow(QueueModel* queue, QAbstractItemView* queueList, QWidget* parent)
    : QWidget(parent, Qt::Tool), m_queue(queue), m_queueList(queueList), m_model(new ReviewModel(queue, this)),
      m_status(new QComboBox), m_text(new QLineEdit), m_count(new QLabel), m_view(new QTreeView),
      m_copy(new QAction(QCoreApplication::translate("ReviewWindow", "Copy"), this))
{
    setWindowTitle(QCoreApplication::translate("ReviewWindow", "Review the batch"));
    resize(820, 560);

    m_status->setObjectName(QStringLiteral("StatusFilter"));
    m_status->setAccessibleName(QCoreApplication::translate("ReviewWindow", "Show"));
    m_status->setToolTip(QCoreApplication::translate("ReviewWindow", "Which entries the table shows"));
    // The value to show travels as the item's data, so that the handler below does not depend on
    // the item's position.
    for (const ShownChoice& choice : ShownChoices)
        m_status->addItem(QCoreApplication::translate("ReviewWindow", choice.caption), static_cast<int>(choice.show));
    m_status->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_text->setObjectName(QStringLiteral("TextFilter"));
    m_text->setAccessibleName(QCoreApplication::translate("ReviewWindow", "Filter"));
    m_text->setPlaceholderText(QCoreApplication::translate("ReviewWindow", "Filter by folder, name or new name"));
    m_text->setToolTip(QCoreApplication::translate("ReviewWindow", "Shows the entries whose folder, name or new name holds the text"));
    m_text->setClearButtonEnabled(true);
    m_count->setTextFormat(Qt::PlainText);

    m_view->setObjectName(QStringLiteral("ReviewView"));
    m_view->setAccessibleName(QCoreApplication::translate("ReviewWindow", "Queued files"));
    // This also makes the view's selection model, so it has to come before the connections to it
    // further down.
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    // Lets the view measure one row for all, which matters with a long queue.
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = m_view->header();
    // Lets clicks on a header also take the sorting away again, which reaches the model as column
    // -1.
    header->setSortIndicatorClearable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder); // the queue's order until a column is picked
    // Enabling sorts at once by the header's indicator, so the indicator has to be cleared before
    // this. The model is then asked for the order it already has.
    m_view->setSortingEnabled(true);
    header->setStretchLastSection(true);
    // A status too long is cut at its end: what to do, or the reason's first words, stay.
    m_view->setItemDelegateForColumn(ReviewModel::StatusColumn, new StatusDelegate(m_view));
    m_view->setColumnWidth(ReviewModel::FolderColumn, 240);
    m_view->setColumnWidth(ReviewModel::NameColumn, 200);
    m_view->setColumnWidth(ReviewModel::NewNameColumn, 170);

    m_copy->setShortcut(QKeySequence::Copy);
    // With the action on the view, the shortcut works only while the view has the focus, and the
    // text filter keeps its own copying.
    m_copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_view->addAction(m_copy);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_copy, &QAction::triggered, this, &ReviewWindow::copySelection);

    auto* filters = new QHBoxLayout;
    auto* showLabel = new QLabel(QCoreApplication::translate("ReviewWindow", "&Show:"));
    showLabel->setBuddy(m_status);
    filters->addWidget(showLabel);
    filters->addWidget(m_status);
    auto* filterLabel = new QLabel(QCoreApplication::translate("ReviewWindow", "&Filter:"));
    filterLabel->setBuddy(m_text);
    filters->addWidget(filterLabel);
    filters->addWidget(m_text, 1);
    filters->addWidget(m_count);
    auto* layout = new QVBoxLayout(this);
    // Up to here the filter widgets have no parent; adding their layout to the window's makes them
    // its children, which it deletes with itself.
    layout->addLayout(filters);
    layout->addWidget(m_view, 1);

    // With no item chosen, the data is empty and converts to 0, which is Show::All.
    connect(m_status, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_model->setShown(static_cast<ReviewModel::Show>(m_status->itemData(index).toInt()));
    });
    connect(m_text, &QLineEdit::textChanged, m_model, &ReviewModel::setText);
    connect(m_model, &ReviewModel::rebuilt, this, &ReviewWindow::showCount);
    connect(m_model, &ReviewModel::queueRenumbered, this, [this] {
        // The selection names rows that are numbered anew: it goes.
        m_restoring = true;
        // This drops the current row too, so keepSelection(), called by the reset that follows,
        // finds nothing to save. The flag leaves the selection in the queue's list as it is.
        m_view->selectionModel()->clear();
        m_restoring = false;
    });
    // The first signal comes while the old rows can still be read. The second was connected after
    // the view got its model, so the view has finished its own reset when the selection is put
    // back.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &ReviewWindow::keepSelection);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ReviewWindow::restoreSelection);
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ReviewWindow::selectInQueue);
    // Gives the filter's items their counts before the first rebuild.
    showCount();
}

void ReviewWindow::showEvent(QShowEvent* event)
{
    // Done once, so that a window the user has moved stays there when it is shown again. Without a
    // parent, its place is left to the system.
    if (!m_placed && parentWidget()) {
        // Beside the main window, a little lower than the tile map, so that both show;
        // moved in, and made smaller where needed, so that all of it is on the screen.
        m_placed = true;
        const QRect free = parentWidget()->screen()->availableGeometry();
        const QSize decoration(16, 40); // what a window manager adds around it, about
        resize(size().boundedTo(free.size() - decoration));
        QPoint at = parentWidget()->frameGeometry().topRight() + QPoint(8, 40);
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919 with
        // a width of 820, x is at most 1920 - 820 - 16 = 1084. The left edge is applied last and
        // wins if both limits cannot hold.
        at.setX(std::max(free.left(), std::min(at.x(), free.right() + 1 - width() - decoration.width())));
        at.setY(std::max(free.top(), std::min(at.y(), free.bottom() + 1 - height() - decoration.height())));
        move(at);
    }
    // Before the base class, so that the table is already filled when the window appears.
    m_model->setFollowing(true);
    QWidget::showEvent(event);
}

void ReviewWindow::hideEvent(QHideEvent* event)
{
    // Empties the table and frees its orders, so changes of the queue cost little while the window
    // is hidden.
    m_model->setFollowing(false);
    QWidget::hideEvent(event);
}

std::vector<int> ReviewWindow::selectedRows() const
{
    std::vector<int> rows;
    // Ranges come in the order they were selected and may overlap or cover single columns, so the
    // rows are sorted and repeats removed.
    for (const QItemSelectionRange& range : m_view->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QString ReviewWindow::selectedText() const
{
    QString text;
    for (const int row : selectedRows())
        text += m_model->rowText(row) + QLatin1Char('\n');
    return text;
}

void ReviewWindow::copySelection()
{
    const QString text = selectedText();
    // With nothing selected, the clipboard keeps what it holds.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void ReviewWindow::selectInQueue()
{
    if (m_restoring)
        return;
    std::vector<int> rows;
    for (const int row : selectedRows())
        rows.push_back(static_cast<int>(m_model->queueRow(row)));
    // Ascending in the table is not ascending in the queue: table rows 0, 1, 2 may be queue rows
    // 5, 2, 3, which sorted give the ranges 2 to 3 and 5.
    std::sort(rows.begin(), rows.end());
    QItemSelectionModel* queueSelection = m_queueList->selectionModel();
    // Replaces the list's selection in one step, so an empty selection here clears it there.
    queueSelection->select(rowRanges(m_queue, rows), QItemSelectionModel::ClearAndSelect);
    const QModelIndex current = m_view->currentIndex();
    // The current row can be one that was just deselected; the list then does not move to it.
    // NoUpdate changes the current row without touching the selection set above.
    if (current.isValid() && m_view->selectionModel()->isSelected(current)) {
        const QModelIndex inQueue = m_queue->index(static_cast<int>(m_model->queueRow(current.row())));
        queueSelection->setCurrentIndex(inQueue, QItemSelectionModel::NoUpdate);
        m_queueList->scrollTo(inQueue);
    }
}

void ReviewWindow::showCount()
{
    const QLocale locale;
    const auto count = [&](ReviewModel::Kind kind) { return locale.toString(static_cast<qulonglong>(m_model->countOf(kind))); };
    // In the order of ShownChoices, as the loop below pairs them by position. The total stands
    // first, for "All entries".
    const QString counts[] = {locale.toString(static_cast<qulonglong>(m_model->queuedCount())),
                              count(ReviewModel::Kind::ToRename), count(ReviewModel::Kind::Conflict),
                              count(ReviewModel::Kind::Failed), count(ReviewModel::Kind::LeftAlone)};
    // Only the texts change, so the chosen item stays chosen and no filter is applied again.
    for (int i = 0; i < m_status->count(); ++i)
        m_status->setItemText(i, QStringLiteral("%1 (%2)").arg(QCoreApplication::translate("ReviewWindow", ShownChoices[i].caption), counts[i]));
    m_count->setText(QCoreApplication::translate("ReviewWindow", "%1 of %2 shown")
                         .arg(locale.toString(static_cast<qulonglong>(m_model->rowCount())), counts[0]));
}

// Saves the selection as queue rows, because sorting or filtering gives the same entries other
// table rows.
void ReviewWindow::keepSelection()
{
    m_keptRows.clear();
    m_keptAny = false;
    for (const int row : selectedRows())
        m_keptRows.push_back(m_model->queueRow(row));
    const QModelIndex current = m_view->currentIndex();
    m_keptAny = !m_keptRows.empty() || current.isValid();
    if (current.isValid())
        m_keptCurrent = m_model->queueRow(current.row());
}

void ReviewWindow::restoreSelection()
{
    if (!m_keptAny || m_model->rowCount() == 0)
        return;
    m_keptAny = false;
    // Where each queue row kept is shown now.
    std::vector<int> shownAt(m_model->queuedCount(), -1);
    for (int row = 0; row < m_model->rowCount(); ++row)
        shownAt[m_model->queueRow(row)] = row;
    std::vector<int> rows;
    for (const std::size_t kept : m_keptRows) {
        // Rows now filtered out are left unselected here, while the queue's list, which is not
        // told, keeps them selected.
        if (kept < shownAt.size() && shownAt[kept] >= 0)
            rows.push_back(shownAt[kept]);
    }
    // The rows were kept in the old table order, and a new sort may have shuffled them;
    // rowRanges() needs them ascending.
    std::sort(rows.begin(), rows.end());
    // Putting the selection back raises selectionChanged, which without the flag would overwrite
    // the queue's selection with only the rows still shown.
    m_restoring = true;
    if (m_keptCurrent < shownAt.size() && shownAt[m_keptCurrent] >= 0)
        m_view->selectionModel()->setCurrentIndex(m_model->index(shownAt[m_keptCurrent], 0), QItemSelectionModel::NoUpdate);
    m_view->selectionModel()->select(rowRanges(m_model, rows), QItemSelectionModel::ClearAndSelect);
    m_restoring = false;
    m_keptRows.clear();
}
