/*
 * Reads the process's current directory and builds paths as raw bytes.
 */
#include "platform/WorkingDirectory.h"

#include <cerrno>
#include <climits>
#include <unistd.h>
#include <vector>

namespace platform {

QByteArray currentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    // ERANGE means the buffer was too small, so it is doubled and the call repeated; another
    // failure, such as a deleted directory, gives "/".
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return QByteArrayLiteral("/");
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.data());
}

QByteArray joinPath(const QByteArray& folder, std::string_view name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    path.append(name.data(), static_cast<qsizetype>(name.size()));
    return path;
}

} // namespace platform
