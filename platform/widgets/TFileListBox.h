#pragma once

#include "platform/fs/Folder.h"

#include <QByteArray>
#include <QListView>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FileListModel;
class FolderWatcher;

// The file list of the folder browser: the bare names of the regular files of one
// folder, hidden ones left out, sorted without regard to case, kept as bytes.
// The first reading of the folder comes just after the list's first paint, so that a
// window on a large folder shows at once; until then the list says it is reading.
// Each reading makes the folder the process's current directory, leaves nothing
// selected with the focus on the first entry, and ends by raising change().
// A user action that changes the selection raises click(), then change() when the
// focused entry moved.
// The list follows its folder: files that come, go or are renamed there show within a
// fraction of a second (see FolderWatcher). Such a refresh keeps the selection, the focus
// and the scroll position on the names that are still there, raises change() only when
// the focused file went away, leaves the current directory alone, and leaves the list as
// it is when the folder cannot be read any more.
class TFileListBox : public QListView {
    Q_OBJECT

public:
    explicit TFileListBox(QWidget* parent = nullptr);

    const QByteArray& directory() const { return m_directory; }
    // Whether the folder has been read (or tried) since the list was made.
    bool hasRead() const { return m_read; }
    std::size_t count() const;
    const NameList& names() const;
    std::string_view name(std::size_t row) const;
    std::vector<std::size_t> selectedRows() const; // ascending

    // The row that holds the keyboard focus; 0 in an empty list.
    int itemIndex() const;
    // The full path of the focused entry when it is selected, else empty.
    QByteArray fileName() const;

    // Reads the folder again as a new reading; throws EInOutError, with the list
    // unchanged, when it cannot be read. With all, the same listing also gives every
    // name of the folder, hidden ones included, and its subfolders, for a caller that
    // needs them too.
    void reread(ListedFolder* all = nullptr);

    // While |held|, the list does not follow its folder, nor watch it: what changes on disk
    // meanwhile is seen when the holder reads the folder again (as a batch of renames does
    // at its end), not read again and again while the batch changes the folder.
    void holdRefresh(bool held);

public slots:
    // Reads |path| unless it is the folder already shown; errors go to the error box.
    void setDirectory(const QByteArray& path);

signals:
    void change();
    void click();
    // Raised after every reading of the folder: a new folder, reread(), or a refresh
    // because the folder changed on disk.
    void refreshed();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void readFolder(const QByteArray& path, ListedFolder* all = nullptr);
    void refresh();
    void keepPlaces(NameList names);
    void reportFocusMove();

    FileListModel* m_model;
    FolderWatcher* m_watcher;
    int m_startError = 0; // why the start folder could not be named, until it is said (set with m_directory)
    QByteArray m_lostStart; // the path it had, as far as the kernel knew
    QByteArray m_directory;
    bool m_read = false;
    bool m_reading = false;
    bool m_focusMoved = false;
    bool m_refreshHeld = false;
};

} // namespace platform
