#include "platform/widgets/Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <set>

namespace platform {

namespace {

// Whether the disk that holds the block device (/dev/sdb1, /dev/mmcblk0p1, ...) is removable.
bool isRemovable(const QByteArray& device)
{
    if (!device.startsWith("/dev/"))
        return false;
    // /sys/class/block/NAME leads to the device; a partition's disk is the folder above it.
    const QString name = QFileInfo(QFile::decodeName(device)).fileName();
    QString node = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (node.isEmpty())
        return false;
    if (QFileInfo::exists(node + QStringLiteral("/partition")))
        node = QFileInfo(node).path();
    QFile removable(QStringLiteral("/sys/block/") + QFileInfo(node).fileName() + QStringLiteral("/removable"));
    return removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1";
}

} // namespace

std::vector<VolumeFacts> mountedVolumes()
{
    std::vector<VolumeFacts> volumes;
    std::set<QByteArray> seen;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        const QByteArray root = QFile::encodeName(storage.rootPath());
        if (!seen.insert(root).second)
            continue;
        volumes.push_back({root.toStdString(), storage.fileSystemType().toStdString(), storage.device().toStdString(),
                           QFile::encodeName(storage.name()).toStdString(), isRemovable(storage.device())});
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const VolumeFacts& a, const VolumeFacts& b) { return a.rootPath < b.rootPath; });
    return volumes;
}

} // namespace platform
