#include "Unit1.h"

#include "BatchProgress.h"
#include "BatchWords.h"
#include "Directions.h"
#include "FitText.h"
#include "Guide.h"
#include "Preview.h"
#include "QueueModel.h"
#include "QueueRowDelegate.h"
#include "ReviewWindow.h"
#include "RunReport.h"
#include "SetAsGivenItem.h"
#include "SummaryLine.h"
#include "TileMapWindow.h"
#include "UndoMenu.h"
#include "actions/RunBatch.h"
#include "platform/fs/Folder.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/Paths.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>

TForm1* Form1 = nullptr;

namespace {

using platform::decoded;

// Asks, when the plan of a batch cannot go to the undo history, whether to rename all the same.
bool renameWithoutUndo(const platform::Error& error)
{
    const QString question =
        QCoreApplication::translate("Unit1", "The undo history cannot be written: %1. Rename without undo?").arg(decoded(error.text()));
    return QMessageBox::question(platform::dialogParent(), platform::applicationTitle(), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

// The files the run could not rename.
std::vector<NotDone> notDone(const batch::RenameQueue& queue, const batch::BatchResult& result)
{
    std::vector<NotDone> failures;
    for (const batch::Failure& failure : result.failures)
        failures.push_back({std::string(queue[failure.row].name), batchwords::worded(failure.words)});
    return failures;
}

// What a batch of |plan| did, as its result is worded (all but what stays queued).
batchwords::BatchDone doneOf(const batch::RenameQueue& queue, const batch::Plan& plan, const actions::BatchOutcome& outcome)
{
    batchwords::BatchDone done;
    done.renamed = outcome.result.renamed.size();
    done.leftAlone = plan.entries.size() - plan.order.size();
    done.failed = outcome.result.failures.size();
    done.cancelled = outcome.result.cancelled;
    for (const batch::ReservingVolume& volume : outcome.result.reservingVolumes)
        done.reservingFolders.push_back(queue.folder(volume.folder).path);
    // The user said yes to a batch without undo before its first rename.
    done.withoutUndo = outcome.historyError.failed();
    return done;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : platform::TForm(parent), m_queue(new QueueModel(m_journal, this)), m_recentBatches(new QMenu(this))
{
    setupUi(this);
    m_summary = std::make_unique<SummaryLine>(SummaryLabel, m_queue);
    // The preview lines hold design texts in the form; whatever the first reading of the
    // folder does, they are blank until a file is selected.
    for (QLabel* label : {Label2, Label3, Label4})
        label->clear();
    ListBox1->setModel(m_queue);
    ListBox1->setItemDelegate(new QueueRowDelegate(ListBox1->property("itemHeight").toInt(), ListBox1));
    ListBox1->viewport()->installEventFilter(this);

    // The direction box lists the conversions; typing text that names none of them
    // leaves the conversion as it was, and the box shows that conversion again once the
    // typing ends (Enter, or the focus moving on).
    const QString startText = ComboBox1->currentText();
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    for (const Direction& direction : directions())
        ComboBox1->addItem(directionCaption(direction));
    ComboBox1->setCurrentIndex(ComboBox1->findText(startText));
    connect(ComboBox1, &QComboBox::currentTextChanged, this, &TForm1::ComboBox1Change);
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, &TForm1::ComboBox1Exit);

    connect(DirectoryListBox1, &platform::TDirectoryListBox::directoryGone, this, &TForm1::DirectoryListBox1Gone);
    connect(&m_watcher, &platform::FolderWatcher::changed, this, [this] {
        if (m_busy) // the queue and its plan stay as they are while they are being run
            m_watcher.postpone();
        else
            m_queue->replan();
    });
    connect(m_queue, &QueueModel::planChanged, this, [this] {
        m_summary->show();
        watchQueuedFolders();
    });

    // The queue's menu: the undo item names its batch; the recent batches follow it, then
    // the item that renames a set of the other u/v base all the same.
    m_undo = new UndoMenu(UndoAction, m_recentBatches, m_queue, m_summary.get(), m_journal,
                          {[this](const QString& caption, const std::function<void(const actions::RunOptions&)>& renames) {
                               renameWatched(caption, renames);
                           },
                           [this] { readShownFolder(); },
                           [this](const Direction& direction) {
                               ComboBox1->setCurrentIndex(ComboBox1->findText(directionCaption(direction)));
                           }},
                          this);
    ListBox1->insertAction(RemoveAction, m_recentBatches->menuAction());
    m_setAsGiven = new SetAsGivenItem(ListBox1, m_queue, this);
    connect(m_setAsGiven, &SetAsGivenItem::taken, this, [this] {
        m_summary->clearResult();
        m_summary->show();
    });
    ListBox1->insertAction(RemoveAction, m_setAsGiven->menuAction());
    explainControls(*this);
}

TForm1::~TForm1() = default;

void TForm1::FileListBox1Change()
{
    const QByteArray path = FileListBox1->fileName();
    if (path.isEmpty()) {
        for (QLabel* label : {Label2, Label3, Label4}) {
            label->clear();
            label->setToolTip({});
        }
        return;
    }
    const std::string_view name = FileListBox1->name(static_cast<std::size_t>(FileListBox1->itemIndex()));
    // A long path loses its middle, so that the file name stays in sight.
    const auto show = [](QLabel* label, const QString& text) {
        label->setText(elidedToFit(label, text, Qt::ElideMiddle));
        label->setToolTip(text);
    };
    show(Label2, QFile::decodeName(path));
    Label3->setText(QStringLiteral("||"));
    show(Label4, previewOf(path, name, FileListBox1->names(), m_queue->conversion()));
}

void TForm1::ComboBox1Change()
{
    const Direction* direction = directionCaptioned(ComboBox1->currentText());
    if (!direction)
        return;
    Label1->setText(QString::fromLatin1(direction->example));
    Label1->adjustSize();
    if (!(direction->conversion == m_queue->conversion())) {
        m_summary->clearResult();
        m_queue->setConversion(direction->conversion);
        FileListBox1Change();
    }
}

void TForm1::ComboBox1Exit()
{
    if (directionCaptioned(ComboBox1->currentText()))
        return;
    const Direction* chosen = directionOf(m_queue->conversion());
    if (!chosen)
        return;
    const QString caption = directionCaption(*chosen);
    ComboBox1->setCurrentIndex(ComboBox1->findText(caption));
    ComboBox1->setEditText(caption);
}

void TForm1::queueFolderFiles(const QByteArray& folder, const platform::NameList& names)
{
    const std::string path = folder.toStdString();
    const platform::Result<platform::Folder> opened = platform::Folder::open(path);
    if (!opened.ok())
        throw platform::EInOutError(opened.error().code(), folder);
    m_summary->clearResult();
    m_queue->append({path, opened->id()}, names);
}

void TForm1::Button1Click()
{
    // The plan is made against the folders as they are now; the one shown is the one run.
    batch::DiskView disk = m_queue->replan();
    const batch::RenameQueue& queue = m_queue->queue();
    const batch::Plan& plan = m_queue->plan();
    actions::BatchOutcome outcome;
    renameWatched(QCoreApplication::translate("Unit1", "Renaming files…"), [&](const actions::RunOptions& watched) {
        actions::RunOptions run = watched;
        run.cannotRecord = renameWithoutUndo;
        outcome = actions::runBatch(m_journal, "tile2udim", queue, plan, std::move(disk), run);
    });
    if (outcome.refused) {
        m_summary->setResult(QCoreApplication::translate("Unit1", "Nothing renamed: the undo history cannot be written"),
                             QCoreApplication::translate("Unit1", "Nothing renamed: no undo history"));
        m_summary->show();
        return;
    }
    batch::BatchResult& result = outcome.result;
    const std::vector<NotDone> failures = notDone(queue, result);
    batchwords::BatchDone done = doneOf(queue, plan, outcome);
    const std::vector<std::size_t> finished = batch::finishedRows(plan, result);
    std::vector<batch::RenamedFile>().swap(result.renamed); // before the folder is read again
    // The failed rows stay queued and keep their reasons until the next batch replaces them;
    // from here on the queue, and the plan with it, hold what stays queued.
    m_queue->setFailures(result.failures);
    m_queue->removeFinished(outcome.id, plan, finished);
    readShownFolder();
    m_undo->refresh();
    done.stillQueued = static_cast<std::size_t>(m_queue->rowCount());
    const batchwords::ResultText said = batchwords::batchResultText(done);
    m_summary->setResult(said.text, said.brief);
    m_summary->show();
    reportRunEnd(result.syncProblem, {}, result.stops, failures, QCoreApplication::translate("Unit1", "The batch"), QCoreApplication::translate("Unit1", "not renamed"));
}

void TForm1::Button2Click()
{
    if (DirectoryListBox1->leaveIfGone())
        return; // its files went with it, and the user has not seen those of the folder shown now
    platform::NameList names;
    for (std::size_t row : FileListBox1->selectedRows())
        names.push_back(FileListBox1->name(row));
    if (!names.empty())
        queueFolderFiles(FileListBox1->directory(), names);
}

void TForm1::Button5Click()
{
    m_summary->clearResult();
    m_queue->clear();
}

void TForm1::Button3Click()
{
    if (DirectoryListBox1->leaveIfGone())
        return;
    if (FileListBox1->count() > 0)
        queueFolderFiles(FileListBox1->directory(), FileListBox1->names());
}

void TForm1::Button4Click()
{
    std::vector<std::size_t> rows;
    for (const QItemSelectionRange& range : ListBox1->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(static_cast<std::size_t>(row));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_summary->clearResult();
    m_queue->removeRows(rows);
}

void TForm1::UndoActionExecute()
{
    m_undo->undo();
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_undo->refresh();
    platform::TForm::changeEvent(event);
}

void TForm1::readShownFolder()
{
    // One listing of the shown folder serves both lists and the plan of the files queued
    // from it; the other queued folders are read as usual.
    if (DirectoryListBox1->leaveIfGone()) { // both lists have read the folder shown now
        m_queue->replan();
        return;
    }
    platform::ListedFolder shown;
    bool listed = false;
    platform::reportErrors([&] {
        FileListBox1->reread(&shown);
        listed = true;
        // The file list stays on its folder when the one entered cannot be read.
        if (FileListBox1->directory() == DirectoryListBox1->directory())
            DirectoryListBox1->showSubfolders(std::move(shown.subfolders));
        else
            DirectoryListBox1->reread();
    });
    batch::DiskView known;
    const std::vector<batch::QueueFolder>& folders = m_queue->queue().folders();
    for (std::size_t folder = 0; listed && folder < folders.size(); ++folder) {
        if (folders[folder].id == shown.id) {
            known.folders.resize(folder + 1);
            known.folders[folder].names = std::move(shown.names);
            known.folders[folder].looked = true;
            break;
        }
    }
    m_queue->replan(std::move(known));
}

void TForm1::RefreshActionExecute()
{
    DriveComboBox1->reread(); // a volume unmounted meanwhile goes from the list
    readShownFolder();
}

void TForm1::DirectoryListBox1Gone(const QByteArray& gone, const QByteArray& now)
{
    // A note that waits for no answer: the window goes on following the disk meanwhile.
    if (!m_goneNote) {
        m_goneNote = new QMessageBox(QMessageBox::Warning, platform::applicationTitle(), {}, QMessageBox::Ok, this);
        m_goneNote->setObjectName(QStringLiteral("FolderGoneNote"));
        m_goneNote->setTextFormat(Qt::PlainText);
        m_goneNote->setWindowModality(Qt::NonModal);
    }
    m_goneNote->setText(QCoreApplication::translate("Unit1", "The folder %1 is no longer there; the window shows %2 instead.")
                            .arg(QFile::decodeName(gone), QFile::decodeName(now)));
    m_goneNote->show();
}

void TForm1::TileMapActionExecute()
{
    if (!m_tileMap)
        m_tileMap = new TileMapWindow(m_queue, FileListBox1, ListBox1, this);
    m_tileMap->show();
    m_tileMap->raise();
    m_tileMap->activateWindow();
}

void TForm1::ReviewActionExecute()
{
    if (!m_review)
        m_review = new ReviewWindow(m_queue, ListBox1, this);
    m_review->show();
    m_review->raise();
    m_review->activateWindow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox1->viewport() && event->type() == QEvent::ContextMenu) {
        m_undo->refresh();
        m_setAsGiven->refresh();
    }
    if (watched == ListBox1->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasUrls()) {
                drop->acceptProposedAction();
                platform::reportErrors([&] { queueDropped(drop->mimeData()->urls()); });
                return true;
            }
        }
    }
    return platform::TForm::eventFilter(watched, event);
}

void TForm1::queueDropped(const QList<QUrl>& urls)
{
    QByteArray folder;
    platform::NameList names;
    const auto flush = [&] {
        if (!names.empty())
            queueFolderFiles(folder, names);
        names.clear();
    };
    for (const QUrl& url : urls) {
        const QByteArray path = platform::localPath(url);
        if (path.isEmpty())
            continue;
        if (const platform::Result<platform::PathKind> kind = platform::kindOfPath(path.toStdString());
            kind.ok() && *kind == platform::PathKind::Folder) {
            flush();
            const platform::Result<platform::Folder> opened = platform::Folder::open(path.toStdString());
            if (!opened.ok())
                throw platform::EInOutError(opened.error().code(), path);
            folder = path;
            names = opened->list({.files = true}).files;
            flush();
            continue;
        }
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray parent = slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
        if (parent != folder)
            flush();
        folder = parent;
        names.push_back(std::string_view(path.constData() + slash + 1, static_cast<std::size_t>(path.size() - slash - 1)));
    }
    flush();
}

void TForm1::renameWatched(const QString& caption, const std::function<void(const actions::RunOptions&)>& renames)
{
    m_busy = true;
    holdWatching(true);
    const auto release = qScopeGuard([this] {
        holdWatching(false);
        m_busy = false;
    });
    BatchProgress progress(this, caption);
    actions::RunOptions run;
    run.rename = m_rename;
    run.progress = std::ref(progress);
    renames(run);
}

void TForm1::holdWatching(bool held)
{
    // The folders are read again once the renames are done. Watched meanwhile, each
    // rename would cost a notice, and the folders would be read again and again. A
    // notice due when the hold begins is dropped with it: the plan made as the batch
    // starts, or the reading once it is done, covers what it was about.
    FileListBox1->holdRefresh(held);
    DirectoryListBox1->holdRefresh(held);
    m_watcher.hold(held);
}

void TForm1::watchQueuedFolders()
{
    // As bytes: a folder whose name is not valid text is followed too.
    std::vector<QByteArray> paths;
    for (const std::string& path : m_queue->usedFolders())
        paths.push_back(QByteArray::fromStdString(path));
    m_watcher.watch(paths);
}
