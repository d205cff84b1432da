#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

namespace platform {

// Watches a set of folders, given by their paths as bytes, for names that come, go or
// change, and reports them through changed() at most once per interval however many
// arrive, from however many of the folders: the first notice starts a single-shot timer,
// and further notices until it fires are already covered.
class FolderWatcher : public QObject {
    Q_OBJECT

public:
    static constexpr int Interval = 200; // milliseconds

    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // Watches the folders at |paths| from now on instead of those watched so far. A folder
    // still watched keeps its watch; one whose watch lapsed because the folder went away
    // or moved is watched anew, at its path. A folder that cannot be watched is left
    // unwatched until the next call.
    void watch(const std::vector<QByteArray>& paths);
    void watch(const QByteArray& path) { watch(std::vector<QByteArray>{path}); }
    // While |held|, no folder is watched and a notice not reported yet is dropped: the
    // holder reads the folders itself once it is done (as a batch of renames does at its
    // end). watch() meanwhile says which folders to watch once the hold ends.
    void hold(bool held);
    // Reports changed() again one interval from now, for a receiver that cannot act on
    // the notice yet.
    void postpone();

signals:
    void changed();

private:
    // One folder being watched.
    struct Watch {
        QByteArray path;
        QString watchedAs; // what the watcher was given for path
        int fd = -1;       // the descriptor that watchedAs names, when the path is not text
    };
    bool startWatching(const QByteArray& path);
    static void closeFolder(Watch& watch);
    void stopAll();

    QFileSystemWatcher m_watcher;
    QTimer m_timer;
    std::vector<QByteArray> m_paths; // the folders to watch, held or not
    std::vector<Watch> m_watches;    // those watched now
    bool m_held = false;
};

} // namespace platform
