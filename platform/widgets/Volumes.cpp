#include "platform/widgets/Volumes.h"

#include "platform/fs/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>

namespace platform {

namespace {

// Whether the disk that holds the block |device| (/dev/sdb1, /dev/mmcblk0p1, ...) is removable.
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

// A label as udev names its link, where bytes other than letters, digits and a few
// signs are written as "\x" and two hex digits.
QByteArray unescapedLabel(const QByteArray& link)
{
    QByteArray label;
    for (qsizetype i = 0; i < link.size(); ++i) {
        bool ok = false;
        const int byte = link[i] == '\\' && i + 3 < link.size() && link[i + 1] == 'x' ? link.mid(i + 2, 2).toInt(&ok, 16) : 0;
        if (ok) {
            label += static_cast<char>(byte);
            i += 3;
        } else {
            label += link[i];
        }
    }
    return label;
}

// The labels of the block devices, by the device's canonical path, from udev's links.
std::map<QByteArray, QByteArray> labelsByDevice()
{
    std::map<QByteArray, QByteArray> labels;
    const QDir links(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo& link : links.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        labels.emplace(QFile::encodeName(link.canonicalFilePath()), unescapedLabel(QFile::encodeName(link.fileName())));
    return labels;
}

} // namespace

std::vector<VolumeFacts> mountedVolumes() { return volumesOf(readMountTable()); }

std::vector<VolumeFacts> volumesOf(std::vector<Mount> mounts)
{
    // The labels are read once for all volumes.
    const std::map<QByteArray, QByteArray> labels = labelsByDevice();
    std::vector<VolumeFacts> volumes;
    std::set<std::string> seen;
    for (Mount& mount : mounts) {
        // A later mount on the same point hides the earlier one.
        if (!seen.insert(mount.mountPoint).second) {
            for (VolumeFacts& volume : volumes) {
                if (volume.rootPath == mount.mountPoint)
                    volume = {volume.rootPath, mount.fileSystemType, mount.source, {}, false};
            }
            continue;
        }
        volumes.push_back({std::move(mount.mountPoint), std::move(mount.fileSystemType), std::move(mount.source), {}, false});
    }
    for (VolumeFacts& volume : volumes) {
        const QByteArray device = QByteArray::fromStdString(volume.device);
        if (!device.startsWith("/dev/"))
            continue;
        const QByteArray canonical = QFile::encodeName(QFileInfo(QFile::decodeName(device)).canonicalFilePath());
        if (const auto label = labels.find(canonical); label != labels.end())
            volume.label = label->second.toStdString();
        volume.removable = isRemovable(device);
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const VolumeFacts& a, const VolumeFacts& b) { return a.rootPath < b.rootPath; });
    return volumes;
}

} // namespace platform
