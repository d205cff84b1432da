#pragma once

#include "platform/fs/Folder.h"
#include "platform/fs/NameList.h"

#include <QByteArray>
#include <QListWidget>

namespace platform {

class FolderWatcher;

// The folder list of the folder browser: "/", the folders along the path (a mount point
// among them is a folder like the others, so that the list goes up across it),
// the current folder, and its subfolders sorted without regard to case (hidden ones
// left out), each entry indented by its depth. A click or an arrow key only moves the
// highlight and raises click(); so does typing the first letters of a folder's name. A
// double-click (raising doubleClick() first) or Enter enters the highlighted folder,
// Backspace the folder above the current one (none above "/"), and a folder
// dropped from a file manager is entered too.
// The subfolders of the folder the list starts on show just after its first paint.
// Entering a folder makes it the process's current directory, hands it on through
// directoryChanged() and then raises change(). A folder that cannot be entered changes
// nothing and shows the error box.
// The list follows the disk: subfolders that come, go or are renamed show within a
// fraction of a second (see FolderWatcher), the highlight staying on its folder. When the
// current folder itself goes away, the list enters the nearest folder above it that can
// be entered and raises directoryGone(); so it does when the folder's path leads to
// another folder now (its volume was unmounted, lazily even, from it).
class TDirectoryListBox : public QListWidget {
    Q_OBJECT

public:
    // The item data role that holds an entry's depth below the volume's root.
    static constexpr int DepthRole = Qt::UserRole + 1;

    explicit TDirectoryListBox(QWidget* parent = nullptr);

    const QByteArray& directory() const { return m_directory; }
    // Whether the subfolders of the current folder have been listed.
    bool hasRead() const { return m_read; }

    // Enters |path|; throws EInOutError, with nothing changed, when it cannot be entered.
    void enterDirectory(const QByteArray& path);

    // Lists the current folder again and shows its subfolders as showSubfolders does;
    // throws EInOutError, with nothing changed, when it cannot be read.
    void reread();
    // Shows |subfolders| as the current folder's, from a listing of it that the caller made
    // (see TFileListBox::reread), the highlight staying on its folder while that is still
    // listed and the scrolling where it is; nothing changes when they are the same.
    void showSubfolders(NameList subfolders);

    // When the current folder is no longer there (removed, moved, or replaced by a file),
    // enters the nearest folder above it that can be entered and raises directoryGone();
    // true when it did.
    bool leaveIfGone();

    // While |held|, the list does not follow the disk (as a batch of renames wants, see
    // TFileListBox::holdRefresh).
    void holdRefresh(bool held);

public slots:
    // Enters |path|; errors go to the error box.
    void setDirectory(const QByteArray& path);

signals:
    void change();
    void click();
    void doubleClick();
    void directoryChanged(const QByteArray& path);
    // The folder |gone| went away; the list now shows the folder |now|, the nearest above it.
    void directoryGone(const QByteArray& gone, const QByteArray& now);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Fills the list anew: "/" and each folder down to the current one, then |subfolders|.
    void showPathAndSubfolders(NameList subfolders);
    void enterHighlighted();
    void refresh();
    void watchDirectory();
    void highlight(const QByteArray& path);

    FolderWatcher* m_watcher;
    QByteArray m_directory;
    FolderId m_folderId; // the folder entered, which m_directory led to then; zero when unknown
    NameList m_subfolders; // those listed
    bool m_refreshHeld = false;
    bool m_read = false;
};

} // namespace platform
