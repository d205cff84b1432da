// tile2udim-rename: renames UV-tile files named on the command line to UDIM names.
#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "cli/CommandLine.h"
#include "cli/FileListing.h"
#include "history/Journal.h"
#include "history/Undo.h"
#include "platform/RenameNoReplace.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

void writeLine(std::FILE* stream, const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

void reportFailure(bool dryRun, const batch::RenameQueue& queue, std::size_t row, const std::string& reason)
{
    writeLine(stderr, std::string("tile2udim-rename: ") + (dryRun ? "would not rename " : "cannot rename ") +
                          cli::displayPath(queue.folderOf(row).path, queue[row].name) + ": " + reason);
}

void printRename(const batch::RenameQueue& queue, std::size_t row, const std::string& newName)
{
    const std::string& folder = queue.folderOf(row).path;
    writeLine(stdout, cli::displayPath(folder, queue[row].name) + " -> " + cli::displayPath(folder, newName));
}

bool isConflict(batch::Status status)
{
    return status != batch::Status::Rename && status != batch::Status::NotTile && status != batch::Status::Repeat;
}

constexpr char toolName[] = "tile2udim-rename";

// Standard output flushed; false, with the reason on standard error, when it cannot be written.
bool flushOutput()
{
    if (std::fflush(stdout) == 0)
        return true;
    std::fprintf(stderr, "tile2udim-rename: cannot write the output: %s\n", std::strerror(errno));
    return false;
}

// "2026-12-22 08:45:01  12 files in /home/me/tex by tile2udim-rename, undone"
std::string historyLine(const history::BatchSummary& batch)
{
    // The id counts nanoseconds, so a journal that cannot be read still has its time.
    const std::time_t time = batch.problem.empty() ? static_cast<std::time_t>(batch.time)
                                                   : static_cast<std::time_t>(std::strtoull(batch.id.c_str(), nullptr, 10) / 1000000000);
    std::tm local{};
    char when[32] = "";
    if (::localtime_r(&time, &local))
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(when) + "  ";
    if (!batch.problem.empty())
        return line + "cannot be read: " + batch.problem;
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

int showHistory()
{
    std::string error;
    for (const history::BatchSummary& batch : history::Journal().list(error))
        writeLine(stdout, historyLine(batch));
    if (!error.empty())
        writeLine(stderr, std::string("tile2udim-rename: ") + error);
    return flushOutput() && error.empty() ? cli::Success : cli::SomeFailed;
}

// Renames the files of the latest batch not undone back (with dryRun only prints them),
// and marks that batch undone once the undo has gone through.
int undoLatest(const cli::Options& options)
{
    const history::Journal journal;
    std::string error;
    const std::optional<history::BatchSummary> latest = journal.latestNotUndone(error);
    history::RecordedBatch recorded;
    if (!latest) {
        writeLine(stderr, std::string("tile2udim-rename: ") + (error.empty() ? "nothing to undo" : error));
        return cli::SomeFailed;
    }
    if (!journal.load(latest->id, recorded, error)) {
        writeLine(stderr, "tile2udim-rename: cannot undo the latest batch: " + error);
        return cli::SomeFailed;
    }
    const history::UndoPlan undo = history::planUndo(recorded);
    const auto reportProblem = [&](const history::UndoProblem& problem) {
        writeLine(stderr, std::string("tile2udim-rename: ") + (options.dryRun ? "would not rename back " : "cannot rename back ") +
                              cli::displayPath(problem.folder, problem.name) + ": " + problem.reason);
    };
    std::size_t renamed = 0;
    std::size_t failed = 0;
    if (options.dryRun) {
        for (const history::UndoProblem& problem : undo.problems)
            reportProblem(problem);
        for (std::size_t row : undo.plan.order) {
            if (!options.quiet)
                printRename(undo.queue, row, undo.plan.entries[row].newName);
        }
        renamed = undo.plan.order.size();
        failed = undo.problems.size();
    } else {
        batch::RunCallbacks callbacks;
        if (!options.quiet)
            callbacks.renamed = [&](const batch::RenamedFile& file) { printRename(undo.queue, file.row, file.newName); };
        const history::UndoResult result = history::undo(undo, platform::renameNoReplace, callbacks);
        for (const history::UndoProblem& failure : result.failures)
            reportProblem(failure);
        if (!result.stopReason.empty())
            writeLine(stderr, "tile2udim-rename: stopped: " + result.stopReason);
        if (!result.syncProblem.empty())
            writeLine(stderr, "tile2udim-rename: " + result.syncProblem);
        if (result.finished()) {
            if (const std::string problem = journal.markUndone(latest->id); !problem.empty()) {
                writeLine(stderr, "tile2udim-rename: " + problem);
                ++failed;
            }
        }
        renamed = result.renamedBack.size();
        failed += result.failures.size() + result.notTried + (result.syncProblem.empty() ? 0 : 1);
    }
    if (!options.quiet) {
        std::printf("%s %zu, skipped %zu, failed %zu\n", options.dryRun ? "would rename back" : "renamed back", renamed,
                    undo.notRenamed, failed);
    }
    return flushOutput() && failed == 0 ? cli::Success : cli::SomeFailed;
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
    if (options.history)
        return showHistory();
    if (options.undo)
        return undoLatest(options);

    // 1. List every PATH before anything is renamed.
    cli::FileListing listing;
    for (const std::string& path : options.paths) {
        std::string error;
        if (!cli::listPath(path, options.recursive, listing, error)) {
            cli::printUsageError(error);
            return cli::UsageError;
        }
    }
    for (const std::string& problem : listing.problems)
        writeLine(stderr, "tile2udim-rename: " + problem);

    // 2. Plan every file against one listing of each folder; report what is left alone.
    const batch::RenameQueue& queue = listing.queue;
    const batch::DiskView disk = batch::lookAtDisk(queue);
    const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
    std::size_t failed = 0;
    for (std::size_t row = 0; row < queue.size(); ++row) {
        if (isConflict(plan.entries[row].status)) {
            reportFailure(options.dryRun, queue, row, batch::reasonText(queue, plan, row));
            ++failed;
        }
    }

    // 3. Rename what the plan allows, printing each rename once it is done, or only say
    //    what would be renamed.
    std::size_t renamed = 0;
    if (options.dryRun) {
        for (std::size_t row : plan.order) {
            if (!options.quiet)
                printRename(queue, row, plan.entries[row].newName);
        }
        renamed = plan.order.size();
    } else {
        // The plan goes to the undo history before the first rename.
        const history::Journal journal;
        const history::Recording recording = journal.record(queue, plan, disk, toolName);
        if (!recording.problem.empty()) {
            std::string message = recording.cannotUndoMessage();
            message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
            writeLine(stderr, "tile2udim-rename: " + message);
        }
        batch::RunCallbacks callbacks;
        if (!options.quiet)
            callbacks.renamed = [&](const batch::RenamedFile& file) { printRename(queue, file.row, file.newName); };
        const batch::BatchResult result = batch::runBatch(queue, plan, platform::renameNoReplace, callbacks);
        if (!recording.id.empty() && result.renamed.empty())
            journal.discard(recording.id);
        for (const batch::Failure& failure : result.failures)
            reportFailure(false, queue, failure.row, failure.reason);
        if (!result.stopReason.empty())
            writeLine(stderr, "tile2udim-rename: stopped: " + result.stopReason);
        if (!result.syncProblem.empty())
            writeLine(stderr, "tile2udim-rename: " + result.syncProblem);
        renamed = result.renamed.size();
        failed += result.failures.size() + result.notTried + (result.syncProblem.empty() ? 0 : 1);
    }

    if (!options.quiet) {
        std::printf("%s %zu, skipped %zu, failed %zu\n", options.dryRun ? "would rename" : "renamed", renamed,
                    listing.skipped + plan.counts.leftAlone, failed);
    }
    if (!flushOutput())
        return cli::SomeFailed;
    return failed == 0 && listing.problems.empty() ? cli::Success : cli::SomeFailed;
}
