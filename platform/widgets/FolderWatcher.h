#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace platform {

// Watches one folder for names that come, go or change, and reports them through
// changed() at most once per interval however many arrive: the first notice starts a
// single-shot timer, and further notices until it fires are already covered.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr int Interval = 200; // milliseconds

    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Watches path from now on instead of the folder watched so far; watches it anew when
    // the watch lapsed because the folder went away. A folder that cannot be watched is
    // left unwatched.
    void watch(const QByteArray& path);
    // Stops watching until watch() is called again.
    void unwatch();

signals:
    void changed();

private:

    QFileSystemWatcher m_watcher;
    QTimer m_timer;
    QByteArray m_path;
    QString m_watchedPath; // what the watcher was given for m_path
    int m_folderFd = -1;
};

} // namespace platform
