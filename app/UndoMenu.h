#pragma once

#include "actions/RenameFolders.h"
#include "history/Journal.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QAction;
class QMenu;
class QueueModel;
class SummaryLine;
struct Direction;

// The window's undo: the queue menu's undo item, which names the batch it would take
// back, and its recent batches, each not undone an item that undoes it. An undo asks
// first, naming the batch; renames its files back; queues them again where they stood;
// sets the direction box back to the batch's direction; and says what it did.
class UndoMenu : public QObject {
    Q_OBJECT

public:
    // What the window lends an undo.
    struct Window {
        // Runs |renames| as the user waits for them, with a progress box captioned |caption|.
        std::function<void(const QString& caption, const std::function<void(const actions::RunOptions&)>& renames)> runRenames;
        // Reads the shown folder again, and plans the queue, once the renames are done.
        std::function<void()> readAgain;
        // Sets the direction box to |direction|.
        std::function<void(const Direction& direction)> setDirection;
    };

    UndoMenu(QAction* undoItem, QMenu* recent, QueueModel* queue, SummaryLine* summary, const history::Journal& journal,
             Window window, QObject* parent);

    // Undoes the latest batch not undone yet, or the one whose id is |chosen|, once the
    // user said yes to the question that names it.
    void undo(const std::string& chosen = {});
    // Names the batch that undo would take back in the undo item, or disables it when
    // there is none; the history may have grown from the command-line tool meanwhile.
    void refresh();

private:
    // The recent batches of the history, as tile2udim-rename --history lists them.
    void fillRecent();

    QAction* m_undoItem;
    QMenu* m_recent;
    QueueModel* m_queue;
    SummaryLine* m_summary;
    const history::Journal& m_journal;
    Window m_window;
};
