#include "platform/widgets/Paths.h"

#include "platform/widgets/ErrorBox.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

QByteArray localPath(const QUrl& url)
{
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return {};
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path.startsWith('/') ? path : QByteArray();
}

namespace {

QByteArray parentOf(const QByteArray& path)
{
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

// The topmost folder above path on path's device.
QByteArray topmostOnDevice(const QByteArray& path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0)
        return QByteArrayLiteral("/");
    QByteArray root = path;
    while (root != "/") {
        const QByteArray parent = parentOf(root);
        struct stat parentInfo;
        if (::stat(parent.constData(), &parentInfo) != 0 || parentInfo.st_dev != info.st_dev)
            break;
        root = parent;
    }
    return root;
}

bool liesIn(const QByteArray& path, const QByteArray& folder)
{
    return folder == "/" || path == folder || (path.startsWith(folder) && path[folder.size()] == '/');
}

// A field of the mount table, where a space, a tab, a newline and a backslash in a path
// are written as "\" and three octal digits.
QByteArray unescaped(const QByteArray& field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&](qsizetype at) { return at < field.size() && field[at] >= '0' && field[at] <= '7'; };
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            bytes += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    return bytes;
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
        if (mount.size() > root.size() && liesIn(path, mount))
            root = mount;
    }
    return root;
}

std::vector<QByteArray> mountPoints()
{
    // Each line: mount id, parent id, major:minor, root within the volume, mount point, ...
    std::vector<QByteArray> mounts;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return mounts;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[4].startsWith('/'))
            mounts.push_back(unescaped(fields[4]));
    }
    return mounts;
}

} // namespace platform
