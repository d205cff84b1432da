// tile2udim-rename: renames UV-tile files named on the command line to UDIM names.
#include "batch/RenameQueue.h"
#include "cli/CommandLine.h"
#include "cli/FileListing.h"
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

void reportFailure(bool dryRun, const batch::QueueEntry& entry, const std::string& reason)
{
    writeLine(stderr, std::string("tile2udim-rename: ") + (dryRun ? "would not rename " : "cannot rename ") +
                          cli::displayPath(entry.folder, entry.name) + ": " + reason);
}

int pretendRename(int, const std::string&, const std::string&)
{
    return 0;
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

    // 2. Leave out the files whose rename would clash.
    batch::MemoryQueue queue;
    queue.append(std::move(listing.files));
    const std::vector<batch::Conflict> conflicts = batch::findConflicts(queue);
    std::vector<std::size_t> conflictRows;
    conflictRows.reserve(conflicts.size());
    for (const batch::Conflict& conflict : conflicts) {
        reportFailure(options.dryRun, queue.entry(conflict.row), conflict.reason);
        conflictRows.push_back(conflict.row);
    }
    queue.removeRows(conflictRows);

    // 3. Rename the rest, or only say what would be renamed.
    const batch::BatchResult result = batch::batchRename(queue, options.dryRun ? pretendRename : platform::renameNoReplace);
    if (!options.quiet) {
        for (const batch::RenamedFile& file : result.renamed)
            writeLine(stdout, cli::displayPath(file.folder, file.oldName) + " -> " + cli::displayPath(file.folder, file.newName));
    }
    for (const batch::Failure& failure : result.failures)
        reportFailure(options.dryRun, failure.entry, failure.reason);

    const std::size_t failed = conflicts.size() + result.failures.size();
    if (!options.quiet) {
        std::printf("%s %zu, skipped %zu, failed %zu\n", options.dryRun ? "would rename" : "renamed", result.renamed.size(),
                    listing.skipped + result.skipped, failed);
    }
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tile2udim-rename: cannot write the output: %s\n", std::strerror(errno));
        return cli::SomeFailed;
    }
    return failed == 0 && listing.problems.empty() ? cli::Success : cli::SomeFailed;
}
