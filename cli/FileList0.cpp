/*
 * Reads NUL-separated names into a copy of the caller's list and assigns the result back only
 * after the whole stream has gone through. The loop stops at the first name it cannot take and
 * keeps the reason in words. The buffer and the opened file are then released before the outcome
 * is returned.
 */
#include "cli/FileList0.h"

#include "cli/Quoting.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace cli {

platform::Error readFileList0(const std::string& path, platform::NameList& names)
{
    const bool standardInput = path == "-";
    std::FILE* const file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        return platform::Error::inWords("cannot open " + shellQuoted(path) + " for reading: " + std::strerror(errno));
    const std::string shown = shownName(path);
    platform::NameList read = names;

    char* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t position = 0;
    std::string problem;
    for (ssize_t length; (length = ::getdelim(&buffer, &capacity, '\0', file)) >= 0;) {
        ++position;
        // The bytes a, NUL, b give lengths 2 and 1, so both names have size 1; a lone NUL gives
        // size 0.
        const bool ended = length > 0 && buffer[length - 1] == '\0';
        const std::size_t size = static_cast<std::size_t>(length) - (ended ? 1 : 0);
        if (size == 0) {
            problem = shown + ":" + std::to_string(position) + ": invalid zero-length file name";
            break;
        }
        try {
            read.push_back({buffer, size});
        } catch (const std::length_error&) {
            problem = shown + ":" + std::to_string(position) + ": too many names in one list";
            break;
        }
    }
    // getdelim returns -1 at the end of the file too; ferror tells a failed read apart.
    const bool readFailed = problem.empty() && std::ferror(file);
    // Kept before free and fclose, which may change errno.
    const int readError = errno;
    std::free(buffer);
    if (!standardInput)
        std::fclose(file);
    if (readFailed)
        return platform::Error::inWords(shown + ": read error: " + std::strerror(readError));
    if (!problem.empty())
        return platform::Error::inWords(problem);
    // A copy holds no room to grow: the list stays as long as the listing.
    names = platform::NameList(read);
    return {};
}

} // namespace cli
