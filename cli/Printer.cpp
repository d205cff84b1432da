/*
 * Formats what the tool reports: renames as path pairs or JSON objects, failures as JSON records
 * or lines on standard error. A Printer works out each queue folder's prefix once, when it is
 * made, and record() then builds a file's output from that prefix and the names, in a buffer the
 * caller owns. The failure methods with a row look up its folder and name and pass them to the
 * general failure(), which picks the destination. Messages about whole sets go to standard error
 * in every form.
 */
#include "cli/Printer.h"

#include "cli/FileListing.h"
#include "cli/Json.h"
#include "cli/Quoting.h"

#include <cstdio>

namespace cli {

void writeError(const std::string& message)
{
    // The whole line goes out in one fwrite, with its length given, so bytes of the message are
    // not cut at a NUL.
    const std::string line = "tile2udim-rename: " + message + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string jsonRecord(std::string_view status, const std::string& folder, std::string_view name, std::string_view newName,
                       std::string_view reason, std::string_view code)
{
    JsonObject object;
    object.text("type", "record").text("status", status).name("old", displayPath(folder, name));
    // An empty newName means there is none, and both "new" and "new_name" are then left out.
    if (!newName.empty())
        object.name("new", displayPath(folder, newName));
    object.name("folder", jsonFolder(folder)).name("name", name);
    if (!newName.empty())
        object.name("new_name", newName);
    if (!reason.empty())
        object.name("reason", reason).text("code", code);
    return object.line();
}

std::string jsonHeader(std::string_view action, bool dryRun, const naming::Conversion* conversion, bool ignoreBase,
                       bool fromOnly)
{
    JsonObject object;
    object.text("type", "header").number("version", jsonVersion).text("tool", "tile2udim-rename");
    object.text("action", action).flag("dry_run", dryRun);
    // Without a conversion the header ends at "dry_run"; with fromOnly it ends at "from".
    if (conversion)
        object.text("from", conversion->eachSetsBase ? naming::eachSetsBaseText : naming::formText(conversion->from));
    if (conversion && !fromOnly) {
        object.text("to", naming::formText(conversion->to));
        object.text("udim_separator", conversion->udimSeparator == naming::UdimSeparator::Underscore ? "_" : ".");
        object.flag("ignore_base", ignoreBase);
    }
    return object.line();
}

Printer::Printer(const batch::RenameQueue& queue, RecordForm form, std::string_view done, platform::Output* output)
    : m_queue(queue), m_form(form), m_done(done), m_output(output)
{
    // The prefixes are in the order of queue.folders(), and a row's folder number indexes them.
    // The queue must therefore have its folders before the Printer is made, and must outlive it,
    // being held by reference.
    for (const batch::QueueFolder& folder : queue.folders()) {
        std::string prefix = displayPath(folder.path, {});
        const bool quoted = needsQuoting(prefix);
        m_prefixes.push_back({std::move(prefix), quoted, jsonFolder(folder.path)});
    }
}

std::string_view Printer::record(std::size_t row, std::string_view newName, std::string& line,
                                 const actions::FileIdentity* identity) const
{
    if (m_form == RecordForm::Json) {
        // As jsonRecord writes it, made in place: this one runs once for every file.
        const Prefix& prefix = m_prefixes[m_queue[row].folder];
        const std::string_view name = m_queue[row].name;
        std::string path = prefix.text;
        // m_done goes in without escaping, so it must be a plain word with no quote, backslash or
        // control character.
        line.assign("{\"type\":\"record\",\"status\":\"").append(m_done).append("\"");
        appendNameMember(line, "old", path.append(name));
        // Cuts the path back to the folder so the new name can reuse the buffer; the old path is
        // already copied into line. The members must stay in the order jsonRecord gives them.
        path.resize(prefix.text.size());
        appendNameMember(line, "new", path.append(newName));
        appendNameMember(line, "folder", prefix.jsonFolder);
        appendNameMember(line, "name", name);
        appendNameMember(line, "new_name", newName);
        if (identity) {
            line.append(",\"device\":").append(std::to_string(identity->device));
            line.append(",\"inode\":").append(std::to_string(identity->inode));
            line.append(",\"size\":").append(std::to_string(identity->size));
            line.append(",\"modified_ns\":").append(std::to_string(identity->modified));
        }
        line += "}\n";
        return line;
    }
    const bool null = m_form == RecordForm::Null;
    line.clear();
    appendPath(line, row, m_queue[row].name);
    // The length is given because a view made from "\0" alone would be empty, and the two paths
    // would run together.
    line += null ? std::string_view("\0", 1) : std::string_view(" -> ");
    appendPath(line, row, newName);
    line += null ? '\0' : '\n';
    // The view points into line and holds only until line is changed or reused. For "a b.tif" in
    // tex/ renamed to "c.tif", the Lines form gives 'tex/a b.tif' -> tex/c.tif.
    return line;
}

void Printer::failure(bool dryRun, std::size_t row, const std::string& reason, std::string_view code,
                      std::string_view newName) const
{
    // |what| words the line on standard error and |status| the JSON record; only one of them is
    // used for a given failure.
    failure(dryRun ? "would not rename" : "cannot rename", "left-alone", m_queue.folderOf(row).path, m_queue[row].name, newName,
            reason, code);
}

void Printer::failed(std::size_t row, const std::string& reason, std::string_view code, std::string_view newName) const
{
    failure("cannot rename", "failed", m_queue.folderOf(row).path, m_queue[row].name, newName, reason, code);
}

void Printer::failure(std::string_view what, std::string_view status, const std::string& folder, std::string_view name,
                      std::string_view newName, const std::string& reason, std::string_view code) const
{
    // A failure that standard output cannot take goes to standard error as a line, so
    // that none is lost with the output.
    if (m_form == RecordForm::Json && m_output && !m_output->failed()) {
        m_output->write(jsonRecord(status, folder, name, newName, reason, code));
        // The flush comes before the second check, so that an error it meets is seen while the
        // failure can still be sent to standard error.
        m_output->flush();
        if (!m_output->failed())
            return;
    }
    // lineSafe escapes control characters in the reason, so a newline in it cannot split the
    // message into two lines.
    writeError(std::string(what) + ' ' + shownName(displayPath(folder, name)) + ": " + lineSafe(reason));
}

void Printer::setFailure(bool dryRun, const naming::UvSet& set, std::size_t files, const std::string& reason) const
{
    // Stands for all tiles of the set: prefix "wood" and extension ".tif" give wood_u*_v*.tif. The
    // asterisks make shownName quote the path every time.
    const std::string pattern = set.prefix + "_u*_v*" + set.extension;
    writeError(std::string(dryRun ? "would not rename the set " : "cannot rename the set ") +
               shownName(displayPath(m_queue.folder(static_cast<std::uint32_t>(set.folder)).path, pattern)) + " (" +
               std::to_string(files) + (files == 1 ? " file): " : " files): ") + lineSafe(reason));
}

void Printer::setAsGiven(bool dryRun, const naming::UvSet& set, std::string_view form, const std::string& seen) const
{
    const std::string pattern = set.prefix + "_u*_v*" + set.extension;
    writeError(std::string(dryRun ? "would rename the set " : "renaming the set ") +
               shownName(displayPath(m_queue.folder(static_cast<std::uint32_t>(set.folder)).path, pattern)) + " as " +
               std::string(form) + " names, as --ignore-base asks, though " + lineSafe(seen));
}

void Printer::appendPath(std::string& line, std::size_t row, std::string_view name) const
{
    const Prefix& prefix = m_prefixes[m_queue[row].folder];
    // The common case appends the two parts directly. Quoting must cover the whole path at once,
    // so the other case joins folder and name first. NUL-ended paths are raw bytes and are not
    // quoted.
    if (m_form == RecordForm::Null || (!prefix.quoted && !needsQuoting(name)))
        line.append(prefix.text).append(name);
    else
        line += shellQuoted(displayPath(m_queue.folderOf(row).path, name));
}

} // namespace cli
