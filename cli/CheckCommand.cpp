/*
 * Runs --check and words its results. checkDelivery lists the files, hands their names and folders
 * to delivery::checkDelivery, and prints the report that comes back, as text lines or as JSON
 * objects. The functions before it only format: each takes the report and follows its indices,
 * from a set or problem to its folder, and from a tile to its header and file name. Those indices
 * hold only for the folders and files vectors the report was made from, so the same two vectors
 * must be passed on unchanged. Results go to the Output, complaints to standard error.
 */
#include "cli/CheckCommand.h"

#include "batch/FailureReason.h"
#include "batch/TileMap.h"
#include "cli/FileListing.h"
#include "cli/Json.h"
#include "cli/Printer.h"
#include "cli/Quoting.h"
#include "delivery/ImageFileReader.h"

#include <cstring>

namespace cli {

namespace {

// The singular is for exactly 1, so 0 takes the plural: "1 file", "0 files".
std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// "12 are u/v names counted from 1", "1 is a UDIM name".
std::string namesOf(naming::Form form, std::size_t count)
{
    const char* kind = form == naming::Form::Udim ? "UDIM name" : "u/v name";
    // Only the two u/v forms have a base to tell apart; a UDIM name gets no ending here. Three Uv0
    // names give "3 are u/v names counted from 0".
    const char* base = form == naming::Form::Uv ? " counted from 1" : form == naming::Form::Uv0 ? " counted from 0" : "";
    return count == 1 ? std::string("1 is a ") + kind + base : std::to_string(count) + " are " + kind + 's' + base;
}

std::string_view stateText(delivery::ImageHeader::State state)
{
    // No default label, so a compiler that warns about unhandled enumerators can point here when
    // State grows. NotRead leaves the switch for the final return, which also gives every path a
    // value.
    switch (state) {
    case delivery::ImageHeader::State::Read:
        return "read";
    case delivery::ImageHeader::State::Damaged:
        return "damaged";
    case delivery::ImageHeader::State::NotRead:
        break;
    }
    return "not-read";
}

} // namespace

// Has three endings: no files at all, files but no tile name of another form either, and names
// that another form reads. Only the last can suggest an -f, one clause for each entry of others,
// joined by "; ".
std::string nothingToCheck(naming::Form form, std::size_t files, const std::vector<naming::FormCount>& others)
{
    if (files == 0)
        return "--check found no tile names at all: there are no files";
    const std::string among = " among " + counted(files, "file", "files");
    if (others.empty())
        return "--check found no tile names at all" + among;
    std::string line = "--check found no tile name of the form " + std::string(naming::formText(form)) + among + ": ";
    for (std::size_t i = 0; i < others.size(); ++i)
        line += (i > 0 ? "; " : "") + namesOf(others[i].form, others[i].names) + ", which -f " +
                std::string(naming::formText(others[i].form)) + " reads";
    return line;
}

// set and tile must be valid indices, and report.headers must run parallel to the tiles of each
// set. The tile's entry is an index into files, which is where its name comes from.
std::string fileJson(const delivery::DeliveryReport& report, std::size_t set, std::size_t tile,
                     const std::vector<naming::SetMember>& files, const std::vector<std::string>& folders)
{
    const naming::TileSet& tileSet = report.sets[set];
    const std::string& folder = folders[tileSet.folder];
    const delivery::ImageHeader& header = report.headers[set][tile];
    JsonObject object;
    const std::string_view name = files[tileSet.tiles[tile].entry].name;
    object.text("type", "file").name("file", displayPath(folder, name)).name("folder", jsonFolder(folder)).name("name", name);
    object.name("prefix", tileSet.prefix).name("extension", tileSet.extension).number("tile", tileSet.tiles[tile].udim);
    object.text("header", stateText(header.state));
    // A reason and code exist only for a damaged header, and sizes only for one that was read. A
    // reader of the JSON must therefore look at "header" before expecting "width"; a not-read tile
    // has neither group.
    if (header.state == delivery::ImageHeader::State::Damaged)
        object.name("reason", header.problem).text("code", batch::damagedCode);
    if (header.state == delivery::ImageHeader::State::Read) {
        object.number("width", header.width).number("height", header.height).number("channels", header.channels);
        object.text("sample_type", header.sampleType).number("levels", header.levels).number("parts", header.parts);
    }
    return object.line();
}

std::string problemJson(const delivery::DeliveryReport& report, const delivery::Problem& problem,
                        const std::vector<std::string>& folders)
{
    const naming::TileSet& set = report.sets[problem.set];
    const std::string& folder = folders[problem.folder];
    std::string tiles = "[";
    for (const int tile : problem.tiles) {
        // The size is still 1 while only the bracket is there, so the first number gets no comma:
        // 1005 and 1012 become [1005,1012], and no tiles become [].
        if (tiles.size() > 1)
            tiles += ',';
        tiles += std::to_string(tile);
    }
    tiles += ']';
    JsonObject object;
    object.text("type", "problem").text("kind", delivery::kindText(problem.kind)).name("folder", jsonFolder(folder));
    object.name("prefix", set.prefix).name("extension", set.extension);
    // The first and last tile of the channel's range, for a range that differs; the tiles
    // the problem is of, for the rest.
    object.raw(problem.kind == delivery::ProblemKind::RangeDiffers ? "range" : "tiles", tiles);
    // A problem of a whole set has an empty file, and then both keys are left out rather than
    // written empty.
    if (!problem.file.empty())
        object.name("file", displayPath(folder, problem.file)).name("name", problem.file);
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

// Returns the line without its newline, which checkDelivery adds.
std::string problemLine(const delivery::DeliveryReport& report, const delivery::Problem& problem,
                        const std::vector<std::string>& folders)
{
    const naming::TileSet& set = report.sets[problem.set];
    const std::string& folder = folders[problem.folder];
    std::string where;
    // The extension is quoted apart from the folder and prefix, because the two are separate words
    // with a blank between them. A set without an extension gets no trailing blank.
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
    // Zero problems read "no problem", not "0 problems": "checked 1 file in 1 set, 1 material: no
    // problem". The JSON counts keep the plain 0.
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
    // A failure here returns before anything is written to the output, so a usage error leaves no
    // half-made JSON behind.
    if (const platform::Error error = options.filesFrom
                                          ? listPaths(options.listedPaths, options.recursive, options.jobs, listing)
                                          : listPaths(options.paths, options.recursive, options.jobs, listing);
        error.failed()) {
        printUsageError(error.text());
        return UsageError;
    }
    // A problem of the listing does not stop the check of what could be listed, but it makes the
    // final status SomeFailed.
    for (const std::string& problem : listing.problems)
        writeError(problem);

    const std::vector<naming::SetMember> files = ::distinctSetMembers(listing.queue);
    // Filled in the queue's own order, since a set's or problem's folder is a position in this
    // vector. Sorting it or skipping an entry would print wrong paths.
    std::vector<std::string> folders;
    for (const batch::QueueFolder& folder : listing.queue.folders())
        folders.push_back(folder.path);

    const delivery::DeliveryReport report =
        delivery::checkDelivery(folders, files, options.conversion.from, delivery::ImageFileReader());
    // A check of no tile passes nothing: it says why, and which form would read the names.
    const bool nothing = report.fileCount == 0;
    if (nothing)
        writeError(nothingToCheck(options.conversion.from, files.size(), report.otherForms));
    // The header is written whatever else follows, also with --quiet and when no tile was found.
    if (options.json)
        output.write(jsonHeader("check", false, &options.conversion, false, true));
    // Quiet drops the records of the files; the problems below are printed either way.
    if (options.json && !options.quiet) {
        for (std::size_t set = 0; set < report.sets.size(); ++set) {
            for (std::size_t tile = 0; tile < report.sets[set].tiles.size(); ++tile)
                output.write(fileJson(report, set, tile, files, folders));
        }
    }
    // The newline belongs to the text branch alone, as + binds tighter than ?:. The JSON line is
    // written just as JsonObject returned it.
    for (const delivery::Problem& problem : report.problems)
        output.write(options.json ? problemJson(report, problem, folders) : problemLine(report, problem, folders) + '\n');
    // JSON output closes with its counts in every case. The text summary is left out when quiet,
    // and when no tile was found, as standard error has then already said why.
    if (options.json || (!options.quiet && !nothing))
        output.write(options.json ? checkSummaryJson(report) : checkSummary(report) + '\n');
    // Flushed before the test, so that an error met while writing out the last text still counts.
    // An output that failed gives SomeFailed even for a delivery without problems.
    output.flush();
    if (output.failed()) {
        writeError(std::string("cannot write the output: ") + std::strerror(output.error().code()));
        return SomeFailed;
    }
    return report.problems.empty() && listing.problems.empty() && !nothing ? Success : SomeFailed;
}

} // namespace cli
