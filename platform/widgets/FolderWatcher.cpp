#include "platform/widgets/FolderWatcher.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(Interval);
    connect(&m_timer, &QTimer::timeout, this, &FolderWatcher::changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_timer.isActive())
            m_timer.start();
    });
}

FolderWatcher::~FolderWatcher()
{
    unwatch();
}

void FolderWatcher::watch(const QByteArray& path)
{
    if (path == m_path && m_watcher.directories().contains(m_watchedPath))
        return;
    unwatch();
    m_path = path;
    // The watcher takes text. A path that text cannot carry (bytes that are not valid
    // in the locale's encoding) is watched through a descriptor of the folder: its entry
    // under /proc/self/fd is plain text and leads to the folder itself.
    const QString text = QFile::decodeName(path);
    if (QFile::encodeName(text) == path) {
        m_watchedPath = text;
    } else {
        m_folderFd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folderFd < 0)
            return;
        m_watchedPath = QStringLiteral("/proc/self/fd/%1").arg(m_folderFd);
    }
    m_watcher.addPath(m_watchedPath);
}

void FolderWatcher::unwatch()
{
    if (!m_watchedPath.isEmpty() && m_watcher.directories().contains(m_watchedPath))
        m_watcher.removePath(m_watchedPath);
    m_watchedPath.clear();
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_folderFd = -1;
}

} // namespace platform
