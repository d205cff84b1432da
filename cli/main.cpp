// tile2udim-rename: renames the tile files named on the command line from one tile form to another.
#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "cli/CommandLine.h"
#include "cli/FileListing.h"
#include "cli/FolderRuns.h"
#include "cli/Quoting.h"
#include "cli/RecordOutput.h"
#include "cli/TileSetReport.h"
#include "history/Journal.h"
#include "history/Undo.h"
#include "platform/fs/Memory.h"
#include "platform/fs/RenameNoReplace.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

void writeError(const std::string& message)
{
    const std::string line = "tile2udim-rename: " + message + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// How the tool prints the queue's files: quoted where needed, or as NUL-ended bytes.
class Printer {
public:
    Printer(const batch::RenameQueue& queue, bool nullSeparated) : m_queue(queue), m_nullSeparated(nullSeparated)
    {
        for (const batch::QueueFolder& folder : queue.folders()) {
            std::string prefix = cli::displayPath(folder.path, {});
            const bool quoted = cli::needsQuoting(prefix);
            m_prefixes.push_back({std::move(prefix), quoted});
        }
    }

    // The record of the file at row renamed to newName, made in line, which one record
    // after another reuse.
    std::string_view record(std::size_t row, std::string_view newName, std::string& line) const
    {
        line.clear();
        appendPath(line, row, m_queue[row].name);
        line += m_nullSeparated ? std::string_view("\0", 1) : std::string_view(" -> ");
        appendPath(line, row, newName);
        line += m_nullSeparated ? '\0' : '\n';
        return line;
    }
    void failure(bool dryRun, std::size_t row, const std::string& reason) const
    {
        writeError(std::string(dryRun ? "would not rename " : "cannot rename ") +
                   cli::shownName(cli::displayPath(m_queue.folderOf(row).path, m_queue[row].name)) + ": " +
                   cli::lineSafe(reason));
    }

private:
    // A folder as the start of its files' paths ("tex/", or nothing for "."), and
    // whether that alone makes them quoted. It ends in a slash, so no " -> " runs
    // across it into a name: a path needs quoting when its folder or its name does.
    struct Prefix {
        std::string text;
        bool quoted;
    };

    void appendPath(std::string& line, std::size_t row, std::string_view name) const
    {
        const Prefix& prefix = m_prefixes[m_queue[row].folder];
        if (m_nullSeparated || (!prefix.quoted && !cli::needsQuoting(name)))
            line.append(prefix.text).append(name);
        else
            line += cli::shellQuoted(cli::displayPath(m_queue.folderOf(row).path, name));
    }

    const batch::RenameQueue& m_queue;
    bool m_nullSeparated;
    std::vector<Prefix> m_prefixes; // per queue folder
};

std::atomic<bool> interrupted = false;

// While on, SIGINT (Ctrl+C) asks the renames to stop before the next one, instead of
// ending the program in the middle of the batch.
void watchForInterrupt(bool on)
{
    struct sigaction action {};
    action.sa_handler = on ? [](int) { interrupted.store(true, std::memory_order_relaxed); } : SIG_DFL;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

// "1 file was not tried", "12,345 files were not tried".
std::string filesNotTried(std::size_t count)
{
    std::string digits = std::to_string(count);
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, 1, ',');
    return digits + (count == 1 ? " file was not tried" : " files were not tried");
}

// Says why a run of renames (a batch or an undo) stopped early, if it did, and when its
// renames may not survive a crash.
template <typename RunResult>
void reportEarlyEnd(const RunResult& result)
{
    if (!result.stopReason.empty())
        writeError("stopped: " + result.stopReason);
    if (result.cancelled)
        writeError("stopped: interrupted; " + filesNotTried(result.notTried));
    if (!result.syncProblem.empty())
        writeError(cli::lineSafe(result.syncProblem));
}

bool isConflict(batch::Status status)
{
    return status != batch::Status::Rename && status != batch::Status::NotTile && status != batch::Status::Repeat;
}

constexpr char toolName[] = "tile2udim-rename";

// Prints the counts last: on standard output, or with NUL-separated records on standard
// error, and so, with the reason, when standard output failed. An interrupted run then
// ends as the interrupt would have ended it.
void finishRun(const cli::Options& options, cli::RecordOutput& output, const std::string& counts, bool wasInterrupted)
{
    if (!options.quiet && !options.nullSeparated)
        output.write(counts + '\n');
    if (output.failed())
        writeError(std::string("cannot write the output: ") + std::strerror(output.error()) + "; " + counts);
    else if (!options.quiet && options.nullSeparated)
        writeError(counts);
    if (wasInterrupted) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
    }
}

// "2026-12-22 08:45:01  12 files in /home/me/tex by tile2udim-rename, undone"
std::string historyLine(const history::BatchSummary& batch)
{
    // The id counts nanoseconds, so a journal that cannot be read still has its time.
    const std::time_t time = !batch.error.failed() ? static_cast<std::time_t>(batch.time)
                                                   : static_cast<std::time_t>(std::strtoull(batch.id.c_str(), nullptr, 10) / 1000000000);
    std::tm local{};
    char when[32] = "";
    if (::localtime_r(&time, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(when) + "  ";
    if (batch.error.failed())
        return line + "cannot be read: " + batch.error.text();
    line += std::to_string(batch.files) + (batch.files == 1 ? " file" : " files");
    for (std::size_t i = 0; i < batch.folders.size() && i < 3; ++i)
        line += (i == 0 ? " in " : ", ") + batch.folders[i];
    if (batch.folders.size() > 3)
        line += " and " + std::to_string(batch.folders.size() - 3) + " more folders";
    line += " by " + batch.tool;
    if (batch.undone)
        line += ", undone";
    return line;
}

int showHistory(cli::RecordOutput& output)
{
    const platform::Result<std::vector<history::BatchSummary>> batches = history::Journal().list();
    const std::string error = batches.error().text();
    for (const history::BatchSummary& batch : *batches)
        output.write(cli::lineSafe(historyLine(batch)) + '\n');
    if (!error.empty())
        writeError(cli::lineSafe(error));
    if (output.failed())
        writeError(std::string("cannot write the output: ") + std::strerror(output.error()));
    return !output.failed() && error.empty() ? cli::Success : cli::SomeFailed;
}

// Renames the files of the latest batch not undone back (with dryRun only prints them),
// and marks that batch undone once the undo has gone through.
int undoLatest(const cli::Options& options, cli::RecordOutput& output)
{
    const history::Journal journal;
    const platform::Result<std::optional<history::BatchSummary>> latest = journal.latestNotUndone();
    if (!latest.ok() || !*latest) {
        writeError(latest.ok() ? "nothing to undo" : cli::lineSafe(latest.error().text()));
        return cli::SomeFailed;
    }
    const std::string id = (*latest)->id;
    platform::Result<history::RecordedBatch> recorded = journal.load(id);
    if (!recorded.ok()) {
        writeError("cannot undo the latest batch: " + cli::lineSafe(recorded.error().text()));
        return cli::SomeFailed;
    }
    const history::UndoPlan undo = history::planUndo(std::move(*recorded));
    const Printer printer{undo.queue, options.nullSeparated};
    const auto reportProblem = [&](const history::UndoProblem& problem) {
        writeError(std::string(options.dryRun ? "would not rename back " : "cannot rename back ") +
                   cli::shownName(cli::displayPath(problem.folder, problem.name)) + ": " + cli::lineSafe(problem.reason));
    };
    std::size_t renamed = 0;
    std::size_t failed = 0;
    bool wasInterrupted = false;
    std::string line;
    if (options.dryRun) {
        for (const history::UndoProblem& problem : undo.problems)
            reportProblem(problem);
        for (std::size_t row : undo.plan.order) {
            if (!options.quiet)
                output.write(printer.record(row, undo.plan.newName(row), line));
        }
        renamed = undo.plan.order.size();
        failed = undo.problems.size();
    } else {
        batch::RunCallbacks callbacks;
        if (!options.quiet)
            callbacks.renamed = [&](const batch::RenamedFile& file) {
                output.write(printer.record(file.row, undo.plan.newName(file.row), line));
            };
        callbacks.progress = [](std::size_t, std::size_t) { return !interrupted.load(std::memory_order_relaxed); };
        watchForInterrupt(true);
        const history::UndoResult result = history::undo(undo, platform::renameNoReplace, callbacks);
        watchForInterrupt(false);
        for (const history::UndoProblem& failure : result.failures)
            reportProblem(failure);
        reportEarlyEnd(result);
        if (result.finished()) {
            if (const platform::Error problem = journal.markUndone(id); problem.failed()) {
                writeError(cli::lineSafe(problem.text()));
                ++failed;
            }
        }
        renamed = result.renamedBack.size();
        failed += result.failures.size() + result.notTried + (result.syncProblem.empty() ? 0 : 1);
        wasInterrupted = result.cancelled;
    }
    const std::string counts = std::string(options.dryRun ? "would rename back " : "renamed back ") + std::to_string(renamed) +
                               ", skipped " + std::to_string(undo.notRenamed) + ", failed " + std::to_string(failed);
    finishRun(options, output, counts, wasInterrupted);
    return !output.failed() && failed == 0 ? cli::Success : cli::SomeFailed;
}

} // namespace

int main(int argc, char** argv)
{
    const cli::CommandLine command = cli::parseCommandLine(argc, argv);
    switch (command.action) {
    case cli::CommandLine::Action::Refuse:
        return cli::UsageError;
    case cli::CommandLine::Action::ShowHelp:
        std::fputs(cli::helpText().data(), stdout);
        return cli::Success;
    case cli::CommandLine::Action::ShowVersion:
        std::fputs(cli::versionText().data(), stdout);
        return cli::Success;
    case cli::CommandLine::Action::Run:
        break;
    }
    const cli::Options& options = command.options;
    platform::giveLargeBlocksBack();
    // A reader that goes away (| head -1) stops the printing, not the renames.
    std::signal(SIGPIPE, SIG_IGN);
    cli::RecordOutput output(STDOUT_FILENO);
    if (options.history)
        return showHistory(output);
    if (options.undo)
        return undoLatest(options, output);

    // 1. List every PATH before anything is renamed.
    cli::FileListing listing;
    if (std::string error; !cli::listPaths(options.paths, options.recursive, options.jobs, listing, error)) {
        cli::printUsageError(error);
        return cli::UsageError;
    }
    for (const std::string& problem : listing.problems)
        writeError(problem);
    const int listingStatus = listing.problems.empty() ? cli::Success : cli::SomeFailed;
    if (options.listSets) {
        for (const std::string& line : cli::tileSetLines(listing.queue, options.conversion.from, !options.nullSeparated))
            output.write(line + (options.nullSeparated ? '\0' : '\n'));
        if (output.failed()) {
            writeError(std::string("cannot write the output: ") + std::strerror(output.error()));
            return cli::SomeFailed;
        }
        return listingStatus;
    }

    // 2. Plan every file against one listing of each folder; report what is left alone.
    const batch::RenameQueue& queue = listing.queue;
    const Printer printer{queue, options.nullSeparated};
    batch::DiskView& disk = listing.disk;
    const batch::Plan plan = cli::planFolders(queue, options.conversion, options.jobs, &disk);
    std::size_t failed = 0;
    for (std::size_t row = 0; row < queue.size(); ++row) {
        if (isConflict(plan.entries[row].status)) {
            printer.failure(options.dryRun, row, batch::reasonText(queue, plan, row));
            ++failed;
        }
    }

    // 3. Rename what the plan allows, printing each rename once it is done, or only say
    //    what would be renamed.
    std::size_t renamed = 0;
    bool wasInterrupted = false;
    if (options.dryRun) {
        std::string line;
        for (std::size_t row : plan.order) {
            if (!options.quiet)
                output.write(printer.record(row, plan.newName(row), line));
        }
        renamed = plan.order.size();
    } else {
        // The plan goes to the undo history before the first rename.
        const history::Journal journal;
        const platform::Result<std::string> recording = journal.record(queue, plan, disk, toolName);
        if (!recording.ok()) {
            std::string message = history::cannotUndoMessage(recording.error());
            message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
            writeError(message);
        }
        // Folders are renamed side by side, their records printed folder by folder.
        const std::vector<std::vector<std::size_t>> parts = batch::renamesByFolder(queue, plan);
        cli::OrderedRecords records(output, parts.size());
        std::vector<std::string> lines(parts.size()); // each part's records are made by one thread
        cli::FolderRunCallbacks callbacks;
        if (!options.quiet) {
            callbacks.renamed = [&](std::size_t part, const batch::RenamedFile& file) {
                records.write(part, printer.record(file.row, plan.newName(file.row), lines[part]));
            };
        }
        callbacks.finished = [&](std::size_t part) { records.finish(part); };
        callbacks.cancelled = [] { return interrupted.load(std::memory_order_relaxed); };
        watchForInterrupt(true);
        const batch::BatchResult result = cli::runFolders(queue, plan, parts, options.jobs, platform::renameNoReplace, callbacks);
        watchForInterrupt(false);
        records.finishAll();
        if (!recording->empty() && result.renamed.empty())
            journal.discard(*recording);

        for (const batch::Failure& failure : result.failures)
            printer.failure(false, failure.row, failure.reason);
        reportEarlyEnd(result);
        renamed = result.renamed.size();
        failed += result.failures.size() + result.notTried + (result.syncProblem.empty() ? 0 : 1);
        wasInterrupted = result.cancelled;
    }

    // 4. The counts.
    std::string counts = std::string(options.dryRun ? "would rename " : "renamed ") + std::to_string(renamed) +
                         ", skipped " + std::to_string(listing.skipped + plan.counts.leftAlone) + ", failed " +
                         std::to_string(failed);
    if (!listing.problems.empty())
        counts += ", folders not read " + std::to_string(listing.problems.size());
    finishRun(options, output, counts, wasInterrupted);
    if (output.failed())
        return cli::SomeFailed;
    return failed == 0 ? listingStatus : cli::SomeFailed;
}
