/*
 * Reports the end of a run in up to three error boxes, shown one after the other: the sync
 * problem, the general problem, then the files not done. What stopped each volume has no box of
 * its own: it becomes the opening of the failures' box, and so is shown just when there are
 * failures. The messages of lower layers pass through sentence() on their way to a box.
 */
#include "RunReport.h"

#include <QCoreApplication>

#include "BatchWords.h"
#include "batch/FailureReason.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/Paths.h"

namespace {

constexpr std::size_t ListedFailures = 10;

void reportNotDone(const std::vector<NotDone>& failures, const QString& notDone, const QString& before)
{
    const auto line = [](const NotDone& failure) {
        return QStringLiteral("%1: %2").arg(platform::decoded(failure.name), failure.reason);
    };
    // |before| is either empty or ends in a blank line, so the count starts a paragraph of its
    // own.
    QString report = before;
    report += failures.size() == 1 ? QCoreApplication::translate("RunReport", "1 file was %1:").arg(notDone)
                                   : QCoreApplication::translate("RunReport", "%1 files were %2:").arg(batchwords::grouped(failures.size()), notDone);
    QString details;
    for (std::size_t i = 0; i < failures.size(); ++i) {
        if (i < ListedFailures)
            report += QLatin1Char('\n') + line(failures[i]);
        details += line(failures[i]) + QLatin1Char('\n');
    }
    // With 12 failures the box lists ten, says "and 2 more" and carries all 12 as details; with
    // ten or fewer the list is already whole and no details are passed.
    if (failures.size() > ListedFailures) {
        report += QCoreApplication::translate("RunReport", "\nand %1 more").arg(batchwords::grouped(failures.size() - ListedFailures));
        platform::showErrorBox(report, details);
    } else {
        platform::showErrorBox(report);
    }
}

} // namespace

void reportRunEnd(const std::optional<batch::SyncProblem>& syncProblem, const platform::Error& problem,
                  const std::vector<batch::RunStop>& stops, const std::vector<NotDone>& failures, const QString& what,
                  const QString& notDone)
{
    if (syncProblem)
        platform::showErrorBox(sentence(batchwords::worded(batch::syncProblemWords(*syncProblem))));
    if (problem.failed())
        platform::showErrorBox(sentence(problem.text()));
    if (failures.empty())
        return;
    // One line for each volume that a failure stopped.
    QString stopped;
    for (const batch::RunStop& stop : stops)
        stopped += QCoreApplication::translate("RunReport", "%1 stopped: %2.\n").arg(what, batchwords::worded(batch::stopWords(stop)));
    if (!stopped.isEmpty())
        stopped += QLatin1Char('\n');
    reportNotDone(failures, notDone, stopped);
}

QString sentence(const std::string& message)
{
    return sentence(platform::decoded(message));
}

QString sentence(QString text)
{
    // An empty text has no first character to index.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}
