#include "Unit1.h"

#include "BatchProgress.h"
#include "BatchWords.h"
#include "Guide.h"
#include "QueueModel.h"
#include "QueueRowDelegate.h"
#include "ReviewWindow.h"
#include "TileMapWindow.h"
#include "actions/RunBatch.h"
#include "actions/UndoBatch.h"
#include "batch/FailureReason.h"
#include "naming/TileName.h"
#include "platform/fs/Folder.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/Paths.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLocale>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <functional>

TForm1* Form1 = nullptr;

namespace {

using platform::decoded;

constexpr std::size_t ListedFailures = 10;

// The conversions the direction box offers, in its order; the first is the start one.
struct ConversionChoice {
    const char* caption;
    const char* example;
    naming::Conversion conversion;
};

using naming::Form;
const ConversionChoice Conversions[] = {
    {"From Modo to Mari", "u1_v1 => 1001", {Form::Uv, Form::Udim}},
    {"From Mari to Modo", "1001 => u1_v1", {Form::Udim, Form::Uv}},
    {"From ZBrush to Mari", "u0_v0 => 1001", {Form::Uv0, Form::Udim}},
    {"From Mari to ZBrush", "1001 => u0_v0", {Form::Udim, Form::Uv0}},
    {"From ZBrush to Modo", "u0_v0 => u1_v1", {Form::Uv0, Form::Uv}},
    {"From Modo to ZBrush", "u1_v1 => u0_v0", {Form::Uv, Form::Uv0}},
};

// number with the locale's group separators ("1,000,000"), also where the locale leaves
// them out by default.
QString grouped(std::size_t number)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qulonglong>(number));
}

QString count(std::size_t number, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(grouped(number), QLatin1String(number == 1 ? one : many));
}

// text shortened by mode so that it fits label's width as the label draws it (elidedText
// measures with fractions of a pixel, the label with whole ones).
QString elidedToFit(const QLabel* label, const QString& text, Qt::TextElideMode mode)
{
    const QFontMetrics metrics = label->fontMetrics();
    QString shown = text;
    for (int width = label->contentsRect().width(); width > 0; --width) {
        shown = metrics.elidedText(text, mode, width);
        if (metrics.horizontalAdvance(shown) <= label->contentsRect().width())
            break;
    }
    return shown;
}

// One file that was not renamed, and why.
struct NotDone {
    std::string name;
    std::string reason;
};

// "2 files were not renamed:" and, for the first ten, each name and why; all of them as
// the details.
void reportNotDone(const std::vector<NotDone>& failures, const QString& notDone, const QString& before = {})
{
    const auto line = [](const NotDone& failure) { return QStringLiteral("%1: %2").arg(decoded(failure.name), decoded(failure.reason)); };
    QString report = before;
    report += failures.size() == 1 ? QStringLiteral("1 file was %1:").arg(notDone)
                                   : QStringLiteral("%1 files were %2:").arg(grouped(failures.size()), notDone);
    QString details;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i < ListedFailures)
            report += QLatin1Char('\n') + line(failures[i]);
        details += line(failures[i]) + QLatin1Char('\n');
    }
    if (failures.size() > ListedFailures) {
        report += QStringLiteral("\nand %1 more").arg(grouped(failures.size() - ListedFailures));
        platform::showErrorBox(report, details);
    } else {
        platform::showErrorBox(report);
    }
}

// The files the run could not rename.
std::vector<NotDone> notDone(const batch::RenameQueue& queue, const batch::BatchResult& result)
{
    std::vector<NotDone> failures;
    for (const batch::Failure& failure : result.failures)
        failures.push_back({std::string(queue[failure.row].name), failure.reason});
    return failures;
}

// After a batch or an undo: says when its renames may not survive a crash, then problem
// when there is one, then which files were not done and why, with what stopped the run
// (what is "The batch" or "The undo").
void reportRunEnd(const std::string& syncProblem, const platform::Error& problem, const std::string& stopReason,
                  const std::vector<NotDone>& failures, const QString& what, const QString& notDone)
{
    if (!syncProblem.empty())
        platform::showErrorBox(decoded(syncProblem));
    if (problem.failed())
        platform::showErrorBox(decoded(problem.text()));
    if (failures.empty())
        return;
    // One line for each volume that a failure stopped.
    QString stopped;
    for (const QString& line : decoded(stopReason).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        stopped += QStringLiteral("%1 stopped: %2.\n").arg(what, line);
    if (!stopped.isEmpty())
        stopped += QLatin1Char('\n');
    reportNotDone(failures, notDone, stopped);
}

} // namespace

TForm1::TForm1(QWidget* parent) : platform::TForm(parent), m_queue(new QueueModel(this)), m_recentBatches(new QMenu(this))
{
    setupUi(this);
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
    for (const ConversionChoice& choice : Conversions)
        ComboBox1->addItem(QString::fromLatin1(choice.caption));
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
        showPlanSummary();
        watchQueuedFolders();
    });

    // The queue's menu: the undo item names its batch; the recent batches follow it.
    m_recentBatches->setTitle(QStringLiteral("Recent batches"));
    connect(m_recentBatches, &QMenu::aboutToShow, this, &TForm1::fillRecentBatches);
    ListBox1->insertAction(RemoveAction, m_recentBatches->menuAction());
    refreshUndoItem();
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
    const std::string converted = naming::convertName(path.toStdString(), m_queue->conversion());
    const QString shown = QFile::decodeName(path);
    const QString result = converted == path.toStdString() ? QStringLiteral("not a tile name; it stays as it is")
                                                           : decoded(converted);
    // A long path loses its middle, so that the file name stays in sight.
    const auto show = [](QLabel* label, const QString& text) {
        label->setText(elidedToFit(label, text, Qt::ElideMiddle));
        label->setToolTip(text);
    };
    show(Label2, shown);
    Label3->setText(QStringLiteral("||"));
    show(Label4, result);
}

void TForm1::ComboBox1Change()
{
    for (const ConversionChoice& choice : Conversions) {
        if (ComboBox1->currentText() != QLatin1String(choice.caption))
            continue;
        Label1->setText(QString::fromLatin1(choice.example));
        Label1->adjustSize();
        if (!(choice.conversion == m_queue->conversion())) {
            m_resultText.clear();
            m_queue->setConversion(choice.conversion);
            FileListBox1Change();
        }
        return;
    }
}

void TForm1::ComboBox1Exit()
{
    const QString text = ComboBox1->currentText();
    const ConversionChoice* chosen = nullptr;
    for (const ConversionChoice& choice : Conversions) {
        if (text == QLatin1String(choice.caption))
            return;
        if (choice.conversion == m_queue->conversion())
            chosen = &choice;
    }
    if (!chosen)
        return;
    const QString caption = QString::fromLatin1(chosen->caption);
    ComboBox1->setCurrentIndex(ComboBox1->findText(caption));
    ComboBox1->setEditText(caption);
}

void TForm1::queueFolderFiles(const QByteArray& folder, const platform::NameList& names)
{
    const std::string path = folder.toStdString();
    const platform::Result<platform::Folder> opened = platform::Folder::open(path);
    if (!opened.ok())
        throw platform::EInOutError(opened.error().code(), folder);
    m_resultText.clear();
    m_queue->append({path, opened->id()}, names);
}

void TForm1::Button1Click()
{
    // The plan is made against the folders as they are now; the one shown is the one run.
    batch::DiskView disk = m_queue->replan();
    const batch::RenameQueue& queue = m_queue->queue();
    const batch::Plan& plan = m_queue->plan();
    actions::BatchOutcome outcome;
    renameWatched(QStringLiteral("Renaming files…"), [&](const actions::RunOptions& watched) {
        actions::RunOptions run = watched;
        run.cannotRecord = [](const platform::Error& error) {
            const QString question = QStringLiteral("The undo history cannot be written: %1. Rename without undo?")
                                         .arg(decoded(error.text()));
            return QMessageBox::question(platform::dialogParent(), platform::applicationTitle(), question,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   == QMessageBox::Yes;
        };
        outcome = actions::runBatch(m_journal, "tile2udim", queue, plan, std::move(disk), run);
    });
    if (outcome.refused) {
        m_resultText = QStringLiteral("Nothing renamed: the undo history cannot be written");
        m_resultBrief = {m_resultText, QStringLiteral("Nothing renamed: no undo history")};
        showPlanSummary();
        return;
    }
    batch::BatchResult& result = outcome.result;

    const std::vector<NotDone> failures = notDone(queue, result);
    const std::size_t renamed = result.renamed.size();
    const std::size_t leftAlone = plan.entries.size() - plan.order.size();
    QString reserving; // the volumes that offer no rename that cannot replace
    for (const batch::ReservingVolume& volume : result.reservingVolumes)
        reserving += QStringLiteral("; ") + decoded(batch::reservedNamesNote(queue.folder(volume.folder).path));
    const QString reservingBrief = reserving.isEmpty() ? QString() : QStringLiteral("; new names reserved first");
    std::vector<std::size_t> finished = batch::finishedRows(plan, result);
    std::vector<batch::RenamedFile>().swap(result.renamed); // before the folder is read again
    // The failed rows stay queued and keep their reasons until the next batch replaces them.
    m_queue->setFailures(result.failures);
    // Where each file stood, so that undo can put it back there.
    m_places = {};
    if (!outcome.id.empty()) {
        m_places.id = outcome.id;
        m_places.rowOfEntry.assign(plan.order.begin(), plan.order.end());
        m_places.rowOfQueued.reserve(plan.entries.size() - finished.size());
        for (std::size_t row = 0, next = 0; row < plan.entries.size(); ++row) {
            if (next < finished.size() && finished[next] == row)
                ++next;
            else
                m_places.rowOfQueued.push_back(static_cast<std::uint32_t>(row));
        }
    }
    // From here on the queue, and the plan with it, hold what stays queued.
    m_queue->removeRows(finished, false);
    m_places.queueChanges = m_queue->changes();
    readShownFolder();
    refreshUndoItem();

    QString brief;
    if (result.cancelled) {
        const QString queued = grouped(static_cast<std::size_t>(m_queue->rowCount()));
        m_resultText = QStringLiteral("Cancelled: renamed %1, %2 stay queued").arg(count(renamed, "file", "files"), queued);
        brief = QStringLiteral("Cancelled: %1 renamed, %2 queued").arg(grouped(renamed), queued);
    } else {
        m_resultText = QStringLiteral("Renamed %1, left %2 alone").arg(count(renamed, "file", "files"), grouped(leftAlone));
        brief = QStringLiteral("%1 renamed, %2 alone").arg(grouped(renamed), grouped(leftAlone));
        if (!failures.empty()) {
            m_resultText += QStringLiteral(", %1 failed").arg(grouped(failures.size()));
            brief += QStringLiteral(", %1 failed").arg(grouped(failures.size()));
        }
    }
    m_resultText += reserving;
    brief += reservingBrief;
    // The user said yes to a batch without undo before its first rename.
    if (outcome.historyError.failed() && renamed > 0) {
        m_resultText += QStringLiteral(" (cannot be undone)");
        brief += QStringLiteral(" (no undo)");
    }
    m_resultBrief = {m_resultText, brief};
    showPlanSummary();
    reportRunEnd(result.syncProblem, {}, result.stopReason, failures, QStringLiteral("The batch"), QStringLiteral("not renamed"));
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
    m_resultText.clear();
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
    m_resultText.clear();
    m_queue->removeRows(rows);
}

void TForm1::UndoActionExecute()
{
    undoBatch({});
}

void TForm1::undoBatch(const std::string& chosen)
{
    // The latest batch not undone yet, from this window, an earlier session or the
    // command-line tool, or the one chosen from the recent batches.
    actions::UndoPreparation prepared = actions::findUndo(m_journal, chosen);
    if (!prepared.ready()) {
        std::string error = prepared.historyError.failed() ? prepared.historyError.text()
                            : prepared.journalError.failed() ? "the last batch cannot be undone: " + prepared.journalError.text()
                                                              : std::string();
        for (const history::SkippedBatch& batch : prepared.skipped)
            error += (error.empty() ? "" : "; ") + ("skipped the damaged batch " + batch.id + ": " + batch.why.text());
        m_resultText = QStringLiteral("Nothing to undo");
        showPlanSummary();
        refreshUndoItem();
        if (!error.empty()) {
            error[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(error[0])));
            platform::showErrorBox(decoded(error) + QLatin1Char('.'));
        }
        return;
    }

    // The user is told which batch goes back before anything moves; its journal is read
    // once, and the undo is planned once the user said yes, against the folders as they
    // are then.
    const std::string id = prepared.batch->id;
    const QString question = batchwords::undoQuestion(*prepared.batch, chosen.empty(), QDateTime::currentDateTime());
    std::vector<history::SkippedBatch> skipped = std::move(prepared.skipped); // passed over on the way to it
    if (QMessageBox::question(platform::dialogParent(), platform::applicationTitle(), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // One undo at a time: an undo or a batch of the tool goes on to its end first.
    if (const platform::Error error = actions::lockUndo(m_journal, prepared); error.failed()) {
        platform::showErrorBox(QStringLiteral("The batch cannot be undone: %1.").arg(decoded(error.text())));
        refreshUndoItem();
        return;
    }
    // Meanwhile the tool may have undone the batch, or the history lost it.
    const platform::Result<std::vector<std::string>> toUndo = m_journal.idsNotUndone();
    if (!toUndo.ok() || std::find(toUndo->begin(), toUndo->end(), id) == toUndo->end()) {
        platform::showErrorBox(!toUndo.ok() ? QStringLiteral("The batch cannot be undone: %1.").arg(decoded(toUndo.error().text()))
                                            : QStringLiteral("The batch cannot be undone: it is no longer in the undo history."));
        refreshUndoItem();
        return;
    }
    actions::planFoundUndo(prepared, m_journal);

    actions::UndoOutcome outcome;
    renameWatched(QStringLiteral("Renaming files back…"),
                  [&](const actions::RunOptions& run) { outcome = actions::runUndo(m_journal, prepared, run); });
    // The undo's plan goes once the renames are done, before the files are queued again
    // and the folder is read: a large batch would otherwise be held several times over.
    prepared = {};
    history::UndoResult& result = outcome.result;

    // What was renamed back is queued again, so that it can be run again.
    const std::size_t renamedBack = result.renamedBack.size();
    queueRenamedBack(id, result.renamedBack);
    std::vector<history::RenamedBack>().swap(result.renamedBack);
    readShownFolder();
    refreshUndoItem();

    std::vector<NotDone> failures;
    failures.reserve(result.failures.size());
    for (const history::UndoProblem& problem : result.failures)
        failures.push_back({problem.name, problem.reason});
    m_resultText = QStringLiteral("Renamed %1 back").arg(count(renamedBack, "file", "files"));
    QString brief = QStringLiteral("%1 renamed back").arg(grouped(renamedBack));
    if (result.cancelled) {
        m_resultText += QStringLiteral(", cancelled");
        brief += QStringLiteral(", cancelled");
    }
    if (!failures.empty()) {
        m_resultText += QStringLiteral(", %1 could not be").arg(grouped(failures.size()));
        brief += QStringLiteral(", %1 not").arg(grouped(failures.size()));
    }
    if (!skipped.empty()) {
        m_resultText += QStringLiteral(", skipped %1").arg(count(skipped.size(), "damaged batch", "damaged batches"));
        brief += QStringLiteral(", %1 damaged skipped").arg(grouped(skipped.size()));
    }
    m_resultBrief = {m_resultText, brief};
    showPlanSummary();
    reportRunEnd(result.syncProblem, outcome.markError, result.stopReason, failures, QStringLiteral("The undo"),
                 QStringLiteral("not renamed back"));
}

void TForm1::queueRenamedBack(const std::string& batchId, std::vector<history::RenamedBack>& renamedBack)
{
    if (renamedBack.empty())
        return;
    // The batch this window ran, while the queue holds what it left: each file goes back
    // before the first one left that stood after it.
    bool inPlace = batchId == m_places.id && m_queue->changes() == m_places.queueChanges;
    for (std::size_t i = 0; inPlace && i < renamedBack.size(); ++i)
        inPlace = renamedBack[i].entry < m_places.rowOfEntry.size();
    batch::RenameQueue again;
    if (!inPlace) {
        // Otherwise at the end, in the order the batch renamed them.
        for (auto file = renamedBack.rbegin(); file != renamedBack.rend(); ++file)
            again.append(again.addFolder(file->folder), std::move(file->oldName));
        m_queue->append(again, false);
        return;
    }
    std::vector<std::pair<std::uint32_t, std::size_t>> byRow; // a file's row in the batch's queue, the file
    byRow.reserve(renamedBack.size());
    for (std::size_t i = 0; i < renamedBack.size(); ++i)
        byRow.emplace_back(m_places.rowOfEntry[renamedBack[i].entry], i);
    std::sort(byRow.begin(), byRow.end());
    std::vector<std::size_t> at;
    at.reserve(byRow.size());
    std::vector<std::uint32_t> rows; // by row of the queue as it becomes: its row in the batch's queue
    rows.reserve(m_places.rowOfQueued.size() + byRow.size());
    std::size_t left = 0; // the next row left by the batch
    for (const auto& [row, file] : byRow) {
        again.append(again.addFolder(renamedBack[file].folder), renamedBack[file].oldName);
        while (left < m_places.rowOfQueued.size() && m_places.rowOfQueued[left] < row)
            rows.push_back(m_places.rowOfQueued[left++]);
        at.push_back(left);
        rows.push_back(row);
    }
    rows.insert(rows.end(), m_places.rowOfQueued.begin() + static_cast<std::ptrdiff_t>(left), m_places.rowOfQueued.end());
    m_queue->insert(again, at, false);
    m_places.rowOfQueued = std::move(rows);
    m_places.queueChanges = m_queue->changes();
}

void TForm1::refreshUndoItem()
{
    const platform::Result<std::optional<history::BatchSummary>> latest = m_journal.latestNotUndone();
    const std::optional<history::BatchSummary> batch = latest.ok() ? *latest : std::nullopt;
    UndoAction->setText(batchwords::undoItemText(batch, QDateTime::currentDateTime()));
    // A history that cannot be read keeps the item, so that undo says why.
    UndoAction->setEnabled(batch.has_value() || !latest.ok());
}

void TForm1::fillRecentBatches()
{
    constexpr std::size_t Shown = 20;
    m_recentBatches->clear();
    const platform::Result<std::vector<history::BatchSummary>> batches = m_journal.list(Shown);
    if (!batches.ok()) {
        m_recentBatches->addAction(decoded(batches.error().text()))->setEnabled(false);
        return;
    }
    if (batches->empty())
        m_recentBatches->addAction(QStringLiteral("No batches yet"))->setEnabled(false);
    const QDateTime now = QDateTime::currentDateTime();
    // The item of the batch that undo takes by itself (the newest not undone whose journal
    // reads) undoes as Ctrl+Z does; when that batch is older than those shown, no item is it.
    const auto latest = std::find_if(batches->begin(), batches->end(), std::mem_fn(&history::BatchSummary::undoable));
    const std::string latestId = latest != batches->end() ? latest->id : std::string();
    for (const history::BatchSummary& batch : *batches) {
        if (batch.error.failed()) {
            m_recentBatches->addAction(QStringLiteral("A damaged batch: %1").arg(decoded(batch.error.text())))->setEnabled(false);
            continue;
        }
        QString text = batchwords::batchText(batch, now);
        if (batch.undone)
            text += QStringLiteral(", undone");
        QAction* item = m_recentBatches->addAction(text);
        item->setEnabled(!batch.undone);
        const std::string id = batch.id;
        connect(item, &QAction::triggered, this, [this, id, latestId] { undoBatch(id == latestId ? std::string() : id); });
    }
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshUndoItem();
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
    m_goneNote->setText(QStringLiteral("The folder %1 is no longer there; the window shows %2 instead.")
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
    if (watched == ListBox1->viewport() && event->type() == QEvent::ContextMenu)
        refreshUndoItem();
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

void TForm1::showPlanSummary()
{
    const batch::CountText number = [](std::size_t count) { return grouped(count).toStdString(); };
    const bool planned = m_queue->rowCount() > 0;
    const QString plan = planned ? decoded(batch::summaryText(m_queue->plan(), number)) : QString();
    const QString text = m_resultText.isEmpty() ? plan : m_resultText;
    // The line keeps its place and size: a text too long for it is said in fewer words,
    // and cut only when even those do not fit.
    QString brief;
    if (!m_resultText.isEmpty())
        brief = m_resultBrief.first == m_resultText ? m_resultBrief.second : QString();
    else if (planned)
        brief = decoded(batch::summaryText(m_queue->plan(), number, true));
    const int room = SummaryLabel->contentsRect().width();
    const QFontMetrics metrics = SummaryLabel->fontMetrics();
    QString shown = text;
    if (metrics.horizontalAdvance(text) > room && !brief.isEmpty())
        shown = brief;
    SummaryLabel->setText(elidedToFit(SummaryLabel, shown, Qt::ElideRight));
    // The whole line, then what is still queued after a batch.
    SummaryLabel->setToolTip(m_resultText.isEmpty() || plan.isEmpty() ? text : m_resultText + QLatin1Char('\n') + plan);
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
