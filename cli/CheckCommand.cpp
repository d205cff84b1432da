/*
 * Checks a delivery of tile files and reports what is wrong with it. The paths from the options
 * are listed into a queue, the queue is reduced to set members and a folder table, and the
 * delivery checker turns these into a report. Each problem in the report becomes one JSON object
 * or one text line, followed by totals unless quiet is set. Problems refer to their set and folder
 * by index, so the formatters need the same report and folder table that the check used.
 */
#include "cli/CheckCommand.h"

#include "batch/TileMap.h"
#include "cli/FileListing.h"
#include "cli/Json.h"
#include "cli/Printer.h"
#include "cli/Quoting.h"
#include "delivery/ImageFileReader.h"

#include <cstring>

namespace cli {

namespace {

// Only a count of exactly 1 takes the singular, so 0 gives "0 files" and 1 gives "1 file".
std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

} // namespace

std::string problemJson(const delivery::DeliveryReport& report, const delivery::Problem& problem,
                        const std::vector<std::string>& folders)
{
    const naming::TileSet& set = report.sets[problem.set];
    const std::string& folder = folders[problem.folder];
    std::string tiles = "[";
    for (const int tile : problem.tiles) {
        // The opening bracket already makes the size 1, so the comma is skipped for the first tile
        // only: 1001 and 1002 give [1001,1002], and no tiles give [].
        if (tiles.size() > 1)
            tiles += ',';
        tiles += std::to_string(tile);
    }
    tiles += ']';
    JsonObject object;
    object.text("type", "problem").text("kind", delivery::kindText(problem.kind)).name("folder", folder);
    object.name("prefix", set.prefix).name("extension", set.extension).raw("tiles", tiles);
    // The "file" key is left out, not written empty, when the problem belongs to no single file,
    // so readers must accept its absence.
    if (!problem.file.empty())
        object.name("file", displayPath(folder, problem.file));
    return object.name("message", problem.message).line();
}

std::string checkSummaryJson(const delivery::DeliveryReport& report)
{
    JsonObject object;
    object.text("type", "counts").text("action", "check");
    object.number("files", static_cast<std::int64_t>(report.fileCount)).number("sets", static_cast<std::int64_t>(report.sets.size()));
    object.number("materials", static_cast<std::int64_t>(report.materials.size()));
    return object.number("problems", static_cast<std::int64_t>(report.problems.size())).line();
}

std::string problemLine(const delivery::DeliveryReport& report, const delivery::Problem& problem,
                        const std::vector<std::string>& folders)
{
    const naming::TileSet& set = report.sets[problem.set];
    const std::string& folder = folders[problem.folder];
    std::string where;
    // A problem without a file is located by its set instead: the folder and prefix, then the
    // extension if there is one.
    if (!problem.file.empty()) {
        where = shownName(displayPath(folder, problem.file));
    } else {
        where = shownName(displayPath(folder, set.prefix));
        if (!set.extension.empty())
            where += ' ' + shownName(set.extension);
    }
    return where + ": " + lineSafe(problem.message);
}

std::string checkSummary(const delivery::DeliveryReport& report)
{
    return "checked " + counted(report.fileCount, "file", "files") + " in " + counted(report.sets.size(), "set", "sets") +
           ", " + counted(report.materials.size(), "material", "materials") + ": " +
           (report.problems.empty() ? std::string("no problem") : counted(report.problems.size(), "problem", "problems"));
}

int checkDelivery(const Options& options, platform::Output& output)
{
    // Without the image libraries every tile would look unread: refuse rather than pass it.
    if (!delivery::imageLibrariesBuiltIn()) {
        writeError("this tile2udim-rename was built without the image libraries (OpenEXR, libtiff, libpng, "
                   "libjpeg); --check cannot read the tiles");
        return UsageError;
    }
    FileListing listing;
    // A failed listing ends the run before anything is checked. Entries in listing.problems are
    // milder: they are printed, the check goes on, and they count in the exit code.
    if (const platform::Error error = listPaths(options.paths, options.recursive, options.jobs, listing); error.failed()) {
        printUsageError(error.text());
        return UsageError;
    }
    for (const std::string& problem : listing.problems)
        writeError(problem);

    const std::vector<naming::SetMember> files = ::distinctSetMembers(listing.queue);
    std::vector<std::string> folders;
    // Keep the queue's order, because problem.folder is later used as an index into this vector.
    for (const batch::QueueFolder& folder : listing.queue.folders())
        folders.push_back(folder.path);

    const delivery::DeliveryReport report =
        delivery::checkDelivery(folders, files, options.conversion.from, delivery::ImageFileReader());
    // The + binds tighter than the ?:, so the newline is added to the text form only.
    for (const delivery::Problem& problem : report.problems)
        output.write(options.json ? problemJson(report, problem, folders) : problemLine(report, problem, folders) + '\n');
    if (!options.quiet)
        output.write(options.json ? checkSummaryJson(report) : checkSummary(report) + '\n');
    // Flush before testing for failure, so that an error in the last writes still changes the exit
    // code.
    output.flush();
    if (output.failed()) {
        writeError(std::string("cannot write the output: ") + std::strerror(output.error().code()));
        return SomeFailed;
    }
    // One listing problem is enough for SomeFailed, even when the report itself has none.
    return report.problems.empty() && listing.problems.empty() ? Success : SomeFailed;
}

} // namespace cli
