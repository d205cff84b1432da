#pragma once

#include "actions/RenameFolders.h"
#include "batch/BatchRun.h"
#include "batch/RenameQueue.h"
#include "history/Journal.h"
#include "history/Undo.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/widgets/FolderWatcher.h"
#include "platform/widgets/TForm.h"
#include "ui_Unit1.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QMessageBox;
class QueueModel;
class ReviewWindow;
class TileMapWindow;

// The program's one window; its controls, their settings and the bindings of their
// events to the handlers below come from Unit1.ui.
class TForm1 : public platform::TForm, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QueueModel* queueModel() const { return m_queue; }
    // The rename the batch and undo use; tests put one in that fails on purpose.
    void setRename(batch::RenameFn rename) { m_rename = std::move(rename); }

public slots:
    void FileListBox1Change();
    void ComboBox1Change();
    void ComboBox1Exit();
    void Button1Click();
    void Button2Click();
    void Button5Click();
    void Button3Click();
    void Button4Click();
    void UndoActionExecute();
    void RefreshActionExecute();
    void TileMapActionExecute();
    void ReviewActionExecute();
    void DirectoryListBox1Gone(const QByteArray& gone, const QByteArray& now);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void queueFolderFiles(const QByteArray& folder, const platform::NameList& names);
    void queueDropped(const QList<QUrl>& urls);
    void showPlanSummary();
    void watchQueuedFolders();
    // Runs renames (a batch's or an undo's) as the user waits for them: the folders not
    // followed meanwhile, a progress box captioned caption that can cancel them.
    void renameWatched(const QString& caption, const std::function<void(const actions::RunOptions&)>& renames);
    // Reads the shown folder again into both lists, with one listing, and plans the queue
    // again: for F5, and once renames are done.
    void readShownFolder();
    // Stops or starts again following the folders while a batch or an undo renames.
    void holdWatching(bool held);
    // Undoes the latest batch not undone yet, or the one whose id is chosen, once the
    // user said yes to the question that names it.
    void undoBatch(const std::string& chosen);
    // Names the batch that undo would take back in the undo item, or disables it when
    // there is none; the history may have grown from the command-line tool meanwhile.
    void refreshUndoItem();
    // The recent batches of the history, as tile2udim-rename --history lists them, each
    // one not undone yet an item that undoes it.
    void fillRecentBatches();
    // What undo puts back goes where it stood in the batch's queue, when the queue
    // still holds what that batch left.
    void queueRenamedBack(const std::string& batchId, std::vector<history::RenamedBack>& renamedBack);

    QueueModel* m_queue;
    batch::RenameFn m_rename; // the platform's, with the batch's notes, unless a test gives one
    platform::FolderWatcher m_watcher; // the queued folders: what changes there is planned again
    QString m_resultText; // what the last batch or undo did, until the queue changes
    // A shorter wording of a result text, for a summary line too narrow for it: the text
    // it shortens, and its own.
    std::pair<QString, QString> m_resultBrief;
    bool m_busy = false;  // a batch or an undo is running
    history::Journal m_journal;   // the undo history, shared with tile2udim-rename
    TileMapWindow* m_tileMap = nullptr; // made when first opened
    ReviewWindow* m_review = nullptr;   // made when first opened
    QMessageBox* m_goneNote = nullptr;  // says which shown folder went away; made when first needed
    QMenu* m_recentBatches;             // the queue menu's list of recent batches

    // Where each file of the last batch this window ran stood in its queue.
    struct BatchPlaces {
        std::string id;                       // the batch's id in the history
        std::vector<std::uint32_t> rowOfEntry; // by journal entry: its row in the batch's queue
        std::vector<std::uint32_t> rowOfQueued; // by row of the queue now: its row in the batch's queue
        std::uint64_t queueChanges = 0;       // the queue's changes() for which rowOfQueued holds
    };
    BatchPlaces m_places;
};

extern TForm1* Form1;
