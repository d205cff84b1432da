/*
 * Turns URLs into byte paths and byte paths into text, moves the process's current directory, and
 * finds the volume a path lies on. Paths stay bytes throughout, and decoded() alone yields text.
 * enterFolder() throws when it fails, while enterFolderOf() gives up silently. volumeRoot() picks
 * from the mount table and compares devices only when that comes back empty.
 */
#include "platform/widgets/Paths.h"

#include "platform/fs/MountTable.h"

#include "platform/widgets/ErrorBox.h"

#include <QFile>

#include <cstdint>
#include <vector>

namespace platform {

QByteArray localPath(const QUrl& url)
{
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return {};
    // The fully encoded form is ASCII, so toLatin1() loses nothing, and "%FF" becomes the single
    // byte 0xFF.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path.startsWith('/') ? path : QByteArray();
}

namespace {

QByteArray parentOf(const QByteArray& path)
{
    // "/usr/lib" gives "/usr", and "/usr" gives "/". A path without a slash would give "/" too,
    // which is why enterFolderOf() turns such files away first.
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

} // namespace

Folder enterFolder(const QByteArray& path)
{
    Result<Folder> folder = Folder::open(path.toStdString());
    if (!folder.ok())
        throw EInOutError(folder.error().code(), path);
    if (const Error error = folder->enter(); error.failed())
        throw EInOutError(error.code(), path);
    return std::move(*folder);
}

void enterFolderOf(const QByteArray& path)
{
    const Result<PathKind> kind = kindOfPath(path.toStdString());
    if (!kind.ok() || (*kind != PathKind::Folder && !path.contains('/')))
        return; // nothing there, or a file of the current directory
    const QByteArray folder = *kind == PathKind::Folder ? path : parentOf(path);
    if (const Result<Folder> opened = Folder::open(folder.toStdString()); opened.ok())
        opened->enter();
}

QByteArray currentDirectory(int* error)
{
    const Result<std::string> path = currentFolderPath();
    if (path.ok())
        return QByteArray::fromStdString(*path);
    // Written on failure only, so the caller must set it beforehand to tell the cases apart.
    if (error)
        *error = path.error().code();
    return QByteArrayLiteral("/");
}

QString decoded(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QByteArray joinPath(const QByteArray& folder, std::string_view name)
{
    QByteArray path = folder;
    if (!path.endsWith('/'))
        path += '/';
    path.append(name.data(), static_cast<qsizetype>(name.size()));
    return path;
}

namespace {

// The topmost folder above |path| on |path|'s device.
QByteArray topmostOnDevice(const QByteArray& path)
{
    const Result<std::uint64_t> device = deviceOfPath(path.toStdString());
    if (!device.ok())
        return QByteArrayLiteral("/");
    QByteArray root = path;
    // Each step shortens root, so the climb ends at "/" at the latest, or below the first parent
    // that is on another device or cannot be queried.
    while (root != "/") {
        const QByteArray parent = parentOf(root);
        const Result<std::uint64_t> parentDevice = deviceOfPath(parent.toStdString());
        if (!parentDevice.ok() || *parentDevice != *device)
            break;
        root = parent;
    }
    return root;
}

bool liesIn(const QByteArray& path, const QByteArray& folder)
{
    // "/mnt/ab" starts with "/mnt/a" but has 'b' at index 6, so it lies outside. The equality test
    // comes first, which keeps that index within the path.
    return folder == "/" || path == folder || (path.startsWith(folder) && path[folder.size()] == '/');
}

} // namespace

QByteArray volumeRoot(const QByteArray& path)
{
    const std::vector<QByteArray> mounts = mountPoints();
    return mounts.empty() ? topmostOnDevice(path) : volumeRoot(path, mounts);
}

QByteArray volumeRoot(const QByteArray& path, const std::vector<QByteArray>& mountPoints)
{
    QByteArray root = QByteArrayLiteral("/");
    for (const QByteArray& mount : mountPoints) {
        // Every mount that passes liesIn() is a prefix of the path, so the longest is the deepest,
        // whatever the table's order.
        if (mount.size() > root.size() && liesIn(path, mount))
            root = mount;
    }
    return root;
}

std::vector<QByteArray> mountPoints()
{
    std::vector<QByteArray> mounts;
    for (const Mount& mount : readMountTable())
        mounts.push_back(QByteArray::fromStdString(mount.mountPoint));
    return mounts;
}

} // namespace platform
