#include "UndoMenu.h"

#include "BatchWords.h"
#include "Directions.h"
#include "QueueModel.h"
#include "RunReport.h"
#include "SummaryLine.h"
#include "actions/UndoBatch.h"
#include "batch/FailureReason.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/Paths.h"

#include <QCoreApplication>
#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <functional>
#include <optional>

UndoMenu::UndoMenu(QAction* undoItem, QMenu* recent, QueueModel* queue, SummaryLine* summary, const history::Journal& journal,
                   Window window, QObject* parent)
    : QObject(parent), m_undoItem(undoItem), m_recent(recent), m_queue(queue), m_summary(summary), m_journal(journal),
      m_window(std::move(window))
{
    m_recent->setTitle(QCoreApplication::translate("UndoMenu", "Recent batches"));
    connect(m_recent, &QMenu::aboutToShow, this, &UndoMenu::fillRecent);
    refresh();
}

void UndoMenu::undo(const std::string& chosen)
{
    // The latest batch not undone yet, from this window, an earlier session or the
    // command-line tool, or the one chosen from the recent batches.
    actions::UndoPreparation prepared = actions::findUndo(m_journal, chosen);
    if (!prepared.ready()) {
        QString said = prepared.historyError.failed() ? platform::decoded(prepared.historyError.text())
                       : prepared.journalError.failed()
                           ? QCoreApplication::translate("UndoMenu", "the last batch cannot be undone: %1").arg(batchwords::wordedOr(prepared.journalWords, prepared.journalError.text()))
                           : QString();
        for (const history::SkippedBatch& batch : prepared.skipped) {
            const batch::Words why = batch.words.empty() ? batch::named(batch.why.text()) : batch.words;
            said += (said.isEmpty() ? QString() : QStringLiteral("; ")) + batchwords::worded(batch::skippedBatchWords(batch.id, why));
        }
        m_summary->setResult(QCoreApplication::translate("UndoMenu", "Nothing to undo"));
        m_summary->show();
        refresh();
        if (!said.isEmpty())
            platform::showErrorBox(sentence(said) + QLatin1Char('.'));
        return;
    }

    // The user is told which batch goes back before anything moves; its journal is read
    // once, and the undo is planned once the user said yes, against the folders as they
    // are then.
    const std::string id = prepared.batch->id;
    const std::optional<naming::Conversion> conversion = prepared.batch->conversion;
    const QString question = batchwords::undoQuestion(*prepared.batch, chosen.empty(), QDateTime::currentDateTime());
    const std::size_t skipped = prepared.skipped.size(); // passed over on the way to it
    if (QMessageBox::question(platform::dialogParent(), platform::applicationTitle(), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // One undo at a time: an undo or a batch of the tool goes on to its end first.
    if (const platform::Error error = actions::lockUndo(m_journal, prepared); error.failed()) {
        platform::showErrorBox(QCoreApplication::translate("UndoMenu", "The batch cannot be undone: %1.").arg(platform::decoded(error.text())));
        refresh();
        return;
    }
    actions::planFoundUndo(prepared, m_journal);
    if (prepared.journalError.failed()) {
        platform::showErrorBox(QCoreApplication::translate("UndoMenu", "The batch cannot be undone: %1.").arg(batchwords::wordedOr(prepared.journalWords, prepared.journalError.text())));
        refresh();
        return;
    }

    actions::UndoOutcome outcome;
    m_window.runRenames(QCoreApplication::translate("UndoMenu", "Renaming files back…"),
                           [&](const actions::RunOptions& run) { outcome = actions::runUndo(m_journal, prepared, run); });
    // The undo's plan goes once the renames are done, before the files are queued again
    // and the folder is read: a large batch would otherwise be held several times over.
    prepared = {};
    history::UndoResult& result = outcome.result;

    // What was renamed back is queued again, to be renamed as that batch renamed it.
    const std::size_t renamedBack = result.renamedBack.size();
    m_queue->queueRenamedBack(id, result.renamedBack);
    std::vector<history::RenamedBack>().swap(result.renamedBack);
    m_window.readAgain();
    refresh();
    QString directionBack;
    if (const Direction* direction = directionOf(conversion);
        direction && renamedBack > 0 && !sameDirection(direction->conversion, m_queue->conversion())) {
        m_window.setDirection(*direction);
        directionBack = QCoreApplication::translate("UndoMenu", "; the direction is %1 again, as in that batch").arg(directionCaption(*direction));
    }

    std::vector<NotDone> failures;
    failures.reserve(result.failures.size());
    for (const history::UndoProblem& problem : result.failures)
        failures.push_back({problem.name, batchwords::wordedOr(problem.words, problem.reason)});
    const batchwords::ResultText said = batchwords::undoResultText(renamedBack, result.cancelled, failures.size(), skipped);
    m_summary->setResult(said.text + directionBack, said.brief);
    m_summary->show();
    reportRunEnd(result.syncProblem, outcome.markError, result.stops, failures, QCoreApplication::translate("UndoMenu", "The undo"),
                 QCoreApplication::translate("UndoMenu", "not renamed back"));
}

void UndoMenu::refresh()
{
    const platform::Result<std::optional<history::BatchSummary>> latest = m_journal.latestNotUndone();
    const std::optional<history::BatchSummary> batch = latest.ok() ? *latest : std::nullopt;
    m_undoItem->setText(batchwords::undoItemText(batch, QDateTime::currentDateTime()));
    // A history that cannot be read keeps the item, so that undo says why.
    m_undoItem->setEnabled(batch.has_value() || !latest.ok());
}

void UndoMenu::fillRecent()
{
    constexpr std::size_t Shown = 20;
    m_recent->clear();
    const platform::Result<std::vector<history::BatchSummary>> batches = m_journal.list(Shown);
    if (!batches.ok()) {
        m_recent->addAction(platform::decoded(batches.error().text()))->setEnabled(false);
        return;
    }
    if (batches->empty())
        m_recent->addAction(QCoreApplication::translate("UndoMenu", "No batches yet"))->setEnabled(false);
    const QDateTime now = QDateTime::currentDateTime();
    // The item of the batch that undo takes by itself (the newest not undone whose journal
    // reads) undoes as Ctrl+Z does; when that batch is older than those shown, no item is it.
    const auto latest = std::find_if(batches->begin(), batches->end(), std::mem_fn(&history::BatchSummary::undoable));
    const std::string latestId = latest != batches->end() ? latest->id : std::string();
    for (const history::BatchSummary& batch : *batches) {
        if (batch.error.failed()) {
            const QString why = batchwords::wordedOr(batch.errorWords, batch.error.text());
            m_recent->addAction(QCoreApplication::translate("UndoMenu", "A damaged batch: %1").arg(why))->setEnabled(false);
            continue;
        }
        QString text = batchwords::batchText(batch, now);
        if (batch.undone)
            text += QCoreApplication::translate("UndoMenu", ", undone");
        QAction* item = m_recent->addAction(text);
        item->setEnabled(!batch.undone);
        const std::string batchId = batch.id;
        connect(item, &QAction::triggered, this, [this, batchId, latestId] { undo(batchId == latestId ? std::string() : batchId); });
    }
}
