#include "platform/fs/MountTable.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// A field of the mount table, where a space, a tab, a newline and a backslash in a path
// are written as "\" and three octal digits.
std::string unescaped(std::string_view field)
{
    std::string bytes;
    bytes.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            bytes += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    return bytes;
}

std::vector<std::string_view> fieldsOf(std::string_view line)
{
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t space = line.find(' ');
        if (space != 0)
            fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            break;
        line.remove_prefix(space + 1);
    }
    return fields;
}

} // namespace

std::vector<Mount> parseMountTable(std::string_view text)
{
    // Each line: mount id, parent id, major:minor, root within the volume, mount point,
    // mount options, optional fields up to a lone "-", file system type, source, options.
    std::vector<Mount> mounts;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::vector<std::string_view> fields = fieldsOf(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash + 2 >= fields.size() || !fields[4].starts_with('/'))
            continue;
        mounts.push_back({unescaped(fields[4]), unescaped(fields[dash + 1]), unescaped(fields[dash + 2])});
    }
    return mounts;
}

std::vector<Mount> readMountTable()
{
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            return got < 0 ? std::vector<Mount>{} : parseMountTable(text);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace platform
