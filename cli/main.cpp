// tile2udim-rename: renames the tile files named on the command line from one tile form to another.
#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "cli/CommandLine.h"
#include "cli/FileListing.h"
#include "cli/TileSetReport.h"
#include "platform/RenameNoReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    if (options.listSets) {
        for (const std::string& line : cli::tileSetLines(listing.queue, options.conversion.from, true))
            writeLine(stdout, line);
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "tile2udim-rename: cannot write the output: %s\n", std::strerror(errno));
            return cli::SomeFailed;
        }
        return listing.problems.empty() ? cli::Success : cli::SomeFailed;
    }

    // 2. Plan every file against one listing of each folder; report what is left alone.
    const batch::RenameQueue& queue = listing.queue;
    const batch::Plan plan = batch::planBatch(queue, options.conversion, batch::lookAtDisk(queue));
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
        batch::RunCallbacks callbacks;
        if (!options.quiet)
            callbacks.renamed = [&](const batch::RenamedFile& file) { printRename(queue, file.row, file.newName); };
        const batch::BatchResult result = batch::runBatch(queue, plan, platform::renameNoReplace, callbacks);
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
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tile2udim-rename: cannot write the output: %s\n", std::strerror(errno));
        return cli::SomeFailed;
    }
    return failed == 0 && listing.problems.empty() ? cli::Success : cli::SomeFailed;
}
