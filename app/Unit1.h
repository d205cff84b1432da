#pragma once

#include "actions/RenameFolders.h"
#include "batch/BatchRun.h"
#include "batch/RenameQueue.h"
#include "history/Journal.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/widgets/FolderWatcher.h"
#include "platform/widgets/TForm.h"
#include "ui_Unit1.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QMessageBox;
class QueueModel;
class ReviewWindow;
class SetAsGivenItem;
class SummaryLine;
class TileMapWindow;
class UndoMenu;

// The program's one window; its controls, their settings and the bindings of their
// events to the handlers below come from Unit1.ui. What the product adds to the form
// lives in classes of its own: the undo and its recent batches (UndoMenu), the summary
// line (SummaryLine), the preview's text (previewOf), the directions (Directions).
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
    void watchQueuedFolders();
    // Runs |renames| (a batch's or an undo's) as the user waits for them: the folders not
    // followed meanwhile, a progress box captioned |caption| that can cancel them.
    void renameWatched(const QString& caption, const std::function<void(const actions::RunOptions&)>& renames);
    // Reads the shown folder again into both lists, with one listing, and plans the queue
    // again: for F5, and once renames are done.
    void readShownFolder();
    // Stops or starts again following the folders while a batch or an undo renames.
    void holdWatching(bool held);

    history::Journal m_journal; // the undo history, shared with tile2udim-rename
    QueueModel* m_queue;
    batch::RenameFn m_rename; // the platform's, with the batch's notes, unless a test gives one
    platform::FolderWatcher m_watcher; // the queued folders: what changes there is planned again
    std::unique_ptr<SummaryLine> m_summary;
    bool m_busy = false;  // a batch or an undo is running
    UndoMenu* m_undo = nullptr;
    SetAsGivenItem* m_setAsGiven = nullptr;
    TileMapWindow* m_tileMap = nullptr; // made when first opened
    ReviewWindow* m_review = nullptr;   // made when first opened
    QMessageBox* m_goneNote = nullptr;  // says which shown folder went away; made when first needed
    QMenu* m_recentBatches;             // the queue menu's list of recent batches
};

extern TForm1* Form1;
