#include "platform/widgets/FolderWatcher.h"

#include "platform/fs/Folder.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>


namespace platform {

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(Interval);
    connect(&m_timer, &QTimer::timeout, this, &FolderWatcher::changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_held && !m_timer.isActive())
            m_timer.start();
    });
}

FolderWatcher::~FolderWatcher()
{
    stopAll();
}

void FolderWatcher::watch(const std::vector<QByteArray>& paths)
{
    m_paths.clear();
    QSet<QByteArray> wanted;
    for (const QByteArray& path : paths) {
        if (!wanted.contains(path)) {
            wanted.insert(path);
            m_paths.push_back(path);
        }
    }
    if (m_held)
        return;

    // A watch lapses when its folder goes away or moves: the watcher lets go of it.
    const QStringList live = m_watcher.directories();
    const QSet<QString> watched(live.begin(), live.end());
    QSet<QByteArray> kept;
    std::vector<Watch> stillWatched;
    for (Watch& watch : m_watches) {
        if (wanted.contains(watch.path) && watched.contains(watch.watchedAs)) {
            kept.insert(watch.path);
            stillWatched.push_back(watch);
            continue;
        }
        if (watched.contains(watch.watchedAs))
            m_watcher.removePath(watch.watchedAs);
        closeFolder(watch);
    }
    m_watches = std::move(stillWatched);
    for (const QByteArray& path : m_paths) {
        if (!kept.contains(path))
            startWatching(path);
    }
}

void FolderWatcher::hold(bool held)
{
    m_held = held;
    if (held) {
        m_timer.stop();
        stopAll();
    } else {
        watch(std::vector<QByteArray>(m_paths));
    }
}

void FolderWatcher::postpone()
{
    m_timer.start();
}

bool FolderWatcher::startWatching(const QByteArray& path)
{
    // The watcher takes text. A path that text cannot carry (bytes that are not valid
    // in the locale's encoding) is watched through a descriptor of the folder: its entry
    // under /proc/self/fd is plain text and leads to the folder itself.
    Watch watch{path, QFile::decodeName(path)};
    if (QFile::encodeName(watch.watchedAs) != path) {
        watch.fd = openFolderName(path.toStdString());
        if (watch.fd < 0)
            return false;
        watch.watchedAs = QStringLiteral("/proc/self/fd/%1").arg(watch.fd);
    }
    // Only a folder: a path that is a file now would be watched as a file.
    if (!QFileInfo(watch.watchedAs).isDir() || !m_watcher.addPath(watch.watchedAs)) {
        closeFolder(watch);
        return false;
    }
    if (watch.fd >= 0) {
        // Once watched, the folder is let go: held open, its removal would not be
        // reported, nor would its watch lapse. The descriptor stays open on /dev/null, so
        // that no other folder is watched under the same text meanwhile.
        releaseKeepingNumber(watch.fd);
    }
    m_watches.push_back(watch);
    return true;
}

void FolderWatcher::closeFolder(Watch& watch)
{
    if (watch.fd >= 0)
        closeDescriptor(watch.fd);
    watch.fd = -1;
}

void FolderWatcher::stopAll()
{
    if (const QStringList live = m_watcher.directories(); !live.isEmpty())
        m_watcher.removePaths(live);
    for (Watch& watch : m_watches)
        closeFolder(watch);
    m_watches.clear();
}

} // namespace platform
