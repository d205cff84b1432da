#include "cli/Printer.h"

#include "cli/FileListing.h"
#include "cli/Quoting.h"

#include <cstdio>

namespace cli {

void writeError(const std::string& message)
{
    const std::string line = "tile2udim-rename: " + message + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

Printer::Printer(const batch::RenameQueue& queue, bool nullSeparated) : m_queue(queue), m_nullSeparated(nullSeparated)
{
    for (const batch::QueueFolder& folder : queue.folders()) {
        std::string prefix = displayPath(folder.path, {});
        const bool quoted = needsQuoting(prefix);
        m_prefixes.push_back({std::move(prefix), quoted});
    }
}

std::string_view Printer::record(std::size_t row, std::string_view newName, std::string& line) const
{
    line.clear();
    appendPath(line, row, m_queue[row].name);
    line += m_nullSeparated ? std::string_view("\0", 1) : std::string_view(" -> ");
    appendPath(line, row, newName);
    line += m_nullSeparated ? '\0' : '\n';
    return line;
}

void Printer::failure(bool dryRun, std::size_t row, const std::string& reason) const
{
    writeError(std::string(dryRun ? "would not rename " : "cannot rename ") +
               shownName(displayPath(m_queue.folderOf(row).path, m_queue[row].name)) + ": " + lineSafe(reason));
}

void Printer::setFailure(bool dryRun, const naming::OtherFormSet& set, std::size_t files, const std::string& reason) const
{
    const std::string pattern = set.prefix + "_u*_v*" + set.extension;
    writeError(std::string(dryRun ? "would not rename the set " : "cannot rename the set ") +
               shownName(displayPath(m_queue.folder(static_cast<std::uint32_t>(set.folder)).path, pattern)) + " (" +
               std::to_string(files) + (files == 1 ? " file): " : " files): ") + lineSafe(reason));
}

void Printer::appendPath(std::string& line, std::size_t row, std::string_view name) const
{
    const Prefix& prefix = m_prefixes[m_queue[row].folder];
    if (m_nullSeparated || (!prefix.quoted && !needsQuoting(name)))
        line.append(prefix.text).append(name);
    else
        line += shellQuoted(displayPath(m_queue.folderOf(row).path, name));
}

} // namespace cli
