/*
 * Turns the JSON Lines of a dry run back into renames that can be run. readReviewedPlan collects
 * the whole input in memory and hands it to parseReviewedPlan, which works in two steps: it checks
 * the lines and gathers their entries by folder, then fills the queue and the entries parallel to
 * it. The helpers that read a line's members report trouble by throwing, and parseReviewedPlan
 * turns that into an error naming the line. Nothing is renamed here.
 */
#include "cli/ReviewedPlanFile.h"

#include "cli/Json.h"
#include "cli/JsonReader.h"
#include "cli/Quoting.h"
#include "platform/fs/Folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

namespace cli {

namespace {

// The bytes of the name member |key| of |object|: key_base64 where the name is not UTF-8.
std::string nameOf(const JsonValue& object, const std::string& key)
{
    if (object.has(key + "_base64"))
        return fromBase64(object[key + "_base64"].string());
    return object[key].string();
}

// Throws on a form or separator it does not know; parseReviewedPlan catches that and reports it
// with the header's line number.
naming::Conversion conversionOf(const JsonValue& header)
{
    naming::Conversion conversion;
    const std::string& from = header["from"].string();
    conversion.eachSetsBase = from == naming::eachSetsBaseText;
    // The text for eachSetsBase is matched before the form names, and stands for the form Uv with
    // the base left to each set.
    const std::optional<naming::Form> fromForm = conversion.eachSetsBase ? naming::Form::Uv : naming::formFromText(from);
    const std::optional<naming::Form> toForm = naming::formFromText(header["to"].string());
    const std::string& separator = header["udim_separator"].string();
    // The separator is checked here because the choice below takes whatever is not an underscore
    // as a dot.
    if (!fromForm || !toForm || (separator != "." && separator != "_"))
        throw std::runtime_error("the header's conversion is not one tile2udim-rename makes");
    conversion.from = *fromForm;
    conversion.to = *toForm;
    conversion.udimSeparator = separator == "_" ? naming::UdimSeparator::Underscore : naming::UdimSeparator::Dot;
    return conversion;
}

} // namespace

platform::Result<ReviewedPlan> parseReviewedPlan(std::string_view text)
{
    ReviewedPlan plan;
    // The entries folder by folder, in the order their folders first come.
    std::vector<std::string> folders;
    // Maps a folder's path to its index, which is the same in folders and in byFolder.
    std::map<std::string, std::size_t> folderIndex;
    std::vector<std::vector<std::pair<std::string, actions::ReviewedEntry>>> byFolder;
    bool headerRead = false;
    std::size_t lineNumber = 0;
    try {
        for (std::size_t start = 0; start < text.size();) {
            // Without a last newline, find gives npos and min cuts it to the text's size, so the
            // last line is still read; start then lies past the end and the loop stops.
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string line(text.substr(start, end - start));
            start = end + 1;
            // Counted before blank lines are passed over, so that the number in an error is the
            // line's place in the input.
            ++lineNumber;
            if (line.empty())
                continue;
            const JsonValue object = JsonReader::parse(line);
            const std::string& type = object["type"].string();
            if (!headerRead) {
                if (type != "header")
                    throw std::runtime_error("the plan does not start with its header");
                // Checked before the other header members are read, so that a plan of another
                // version is refused for its version and not for a member that differs.
                if (object["version"].integer<int>() != jsonVersion)
                    throw std::runtime_error("the plan is of version " + object["version"].numberText +
                                             "; this tile2udim-rename reads version " + std::to_string(jsonVersion));
                // A dry run of --apply writes "apply" as its action, so its output can be applied
                // in turn.
                if (!object["dry_run"].flag() || (object["action"].string() != "rename" && object["action"].string() != "apply"))
                    throw std::runtime_error("the plan is not the output of a dry run of renames (-n --json)");
                plan.conversion = conversionOf(object);
                plan.ignoreBase = object["ignore_base"].flag();
                headerRead = true;
                continue;
            }
            if (type == "header")
                throw std::runtime_error("a second header: the plan is two outputs in one");
            // The status is looked up only in records; lines of other types are parsed and then
            // passed over.
            if (type != "record" || object["status"].string() != "would-rename")
                continue;
            const std::string folder = nameOf(object, "folder");
            actions::ReviewedEntry entry{nameOf(object, "new_name"),
                                         {object["device"].integer<std::uint64_t>(), object["inode"].integer<std::uint64_t>(),
                                          object["size"].integer<std::uint64_t>(), object["modified_ns"].integer<std::int64_t>()}};
            std::string name = nameOf(object, "name");
            // Both names must be single names within the folder: a slash in either would make the
            // rename reach into another folder.
            if (folder.empty() || !folder.ends_with('/') || name.empty() || name.find('/') != std::string::npos ||
                entry.newName.empty() || entry.newName.find('/') != std::string::npos)
                throw std::runtime_error("a record whose folder or names are not those of a plan");
            // emplace leaves a known folder as it is and returns its index. For records in a/, b/,
            // a/ the indexes are 0, 1 and 0 again, and only the first two add a row to both
            // vectors.
            const auto [at, added] = folderIndex.emplace(folder, folders.size());
            if (added) {
                folders.push_back(folder);
                byFolder.emplace_back();
            }
            byFolder[at->second].emplace_back(std::move(name), std::move(entry));
        }
    } catch (const std::exception& error) {
        return platform::Error::inWords("line " + std::to_string(lineNumber) + " of the plan: " + error.what());
    }
    // Reached by input that is empty or has only blank lines; a first object of another type has
    // already been refused above.
    if (!headerRead)
        return platform::Error::inWords("the plan is empty: it has no header");
    // Records in the order a/1, b/1, a/2 are queued as a/1, a/2, b/1. This runs outside the try,
    // so an exception from the queue goes to the caller and is not blamed on a line.
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // A folder that cannot be opened now is queued all the same: the plan leaves its
        // files alone and says why.
        const platform::Result<platform::Folder> opened = platform::Folder::open(folders[i]);
        // Each such folder has an identity of its own, which no open folder has, so that two of
        // them stay two.
        const batch::QueueFolder folder{folders[i], opened.ok() ? opened->id() : platform::FolderId{0, static_cast<ino_t>(i + 1)}};
        const std::uint32_t index = plan.queue.addFolder(folder);
        // Name and entry are added in the same step, which keeps plan.entries parallel to the
        // queue.
        for (auto& [name, entry] : byFolder[i]) {
            plan.queue.append(index, name);
            plan.entries.push_back(std::move(entry));
        }
    }
    return plan;
}

platform::Result<ReviewedPlan> readReviewedPlan(const std::string& path)
{
    const bool standardInput = path == "-";
    std::FILE* const file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        return platform::Error::inWords("cannot open " + shellQuoted(path) + " for reading: " + std::strerror(errno));
    std::string text;
    char buffer[65536];
    for (std::size_t length; (length = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, length);
    // fread returns 0 both at the end and on an error, so ferror tells them apart. It and errno
    // are read before fclose, which ends the use of file and may change errno.
    const bool readFailed = std::ferror(file);
    const int readError = errno;
    // Standard input was not opened here, so it is left open.
    if (!standardInput)
        std::fclose(file);
    if (readFailed)
        return platform::Error::inWords(shownName(path) + ": read error: " + std::strerror(readError));
    platform::Result<ReviewedPlan> plan = parseReviewedPlan(text);
    if (!plan.ok())
        return platform::Error::inWords(shownName(path) + ": " + plan.error().text());
    return plan;
}

} // namespace cli
