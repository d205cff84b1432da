/*
 * Handles paths as raw bytes: enters a folder, reads the current directory, joins names and climbs
 * to the top of a volume.
 */
#include "platform/Paths.h"

#include "platform/ErrorBox.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/mnt" has its slash at 0 and gives "/", not an empty path; "/mnt/disk" gives "/mnt".
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

Folder enterFolder(const QByteArray& path)
{
    Folder folder = openFolder(path.constData());
    // Changing directory through the open descriptor ensures that the folder listed and the
    // current directory are the same, even if path is renamed in between.
    if (!folder || ::fchdir(::dirfd(folder.get())) != 0)
        throw EInOutError(errno);
    return folder;
}

QByteArray currentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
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

QByteArray volumeRoot(const QByteArray& path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return QByteArrayLiteral("/");
    QByteArray root = path;
    // With a volume mounted at "/mnt/disk", "/mnt/disk/a" climbs to "/mnt/disk" and stops there,
    // because "/mnt" reports another device.
    while (root != "/") {
        const QByteArray parent = parentOf(root);
        struct stat parentInfo;
        if (::stat(parent.constData(), &parentInfo) != 0 || parentInfo.st_dev != info.st_dev)
            break;
        root = parent;
    }
    return root;
}

} // namespace platform
