#include "platform/widgets/TDirectoryListBox.h"

#include "platform/widgets/AfterPaint.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/FolderWatcher.h"
#include "platform/fs/NameOrder.h"
#include "platform/widgets/ItemHeightDelegate.h"
#include "platform/widgets/Paths.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>

#include <cerrno>

namespace platform {

namespace {

constexpr int PathRole = Qt::UserRole;

// Draws each entry moved to the right by its depth, so that the entry's text stays the
// folder's name alone (and type-ahead finds it).
class IndentDelegate : public ItemHeightDelegate {
public:
    explicit IndentDelegate(QObject* parent) : ItemHeightDelegate(0, parent) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + indent(option, index));
        ItemHeightDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return ItemHeightDelegate::sizeHint(option, index) + QSize(indent(option, index), 0);
    }

private:
    static int indent(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        return index.data(TDirectoryListBox::DepthRole).toInt() * 2 * option.fontMetrics.horizontalAdvance(QLatin1Char(' '));
    }
};

// The local folder a dropped URL names, as the bytes of its path; empty for anything else.
QByteArray droppedFolder(const QUrl& url)
{
    const QByteArray path = localPath(url);
    if (path.isEmpty())
        return {};
    const Result<PathKind> kind = kindOfPath(path.toStdString());
    return kind.ok() && *kind == PathKind::Folder ? path : QByteArray();
}

QByteArray firstDroppedFolder(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (QByteArray folder = droppedFolder(url); !folder.isEmpty())
            return folder;
    }
    return {};
}

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QListWidget(parent), m_watcher(new FolderWatcher(this)), m_directory(currentDirectory())
{
    setItemDelegate(new IndentDelegate(this));
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    connect(m_watcher, &FolderWatcher::changed, this, &TDirectoryListBox::refresh);
    if (const Result<Folder> start = Folder::open(m_directory.toStdString()); start.ok())
        m_folderId = start->id();
    watchDirectory();
    // The path shows at once; the subfolders, which take a listing of the whole folder,
    // come just after the list's first paint.
    showPathAndSubfolders({});
    m_read = false;
    afterNextPaint(viewport(), [this] {
        if (!m_read) // unless a folder was entered meanwhile, and listed with it
            refresh();
        m_read = true;
    });
}

void TDirectoryListBox::setDirectory(const QByteArray& path)
{
    reportErrors([&] { enterDirectory(path); });
}

void TDirectoryListBox::enterDirectory(const QByteArray& path)
{
    const Folder folder = enterFolder(path);
    const QByteArray entered = currentDirectory();
    if (entered == m_directory)
        return;

    m_directory = entered;
    m_folderId = folder.id();
    // Watched before it is listed, so that nothing that happens in between goes unseen.
    watchDirectory();
    showPathAndSubfolders(folder.list({.subfolders = true}).subfolders);
    emit directoryChanged(m_directory);
    emit change();
}

void TDirectoryListBox::reread()
{
    const Result<Folder> folder = Folder::open(m_directory.toStdString());
    if (!folder.ok())
        throw EInOutError(folder.error().code(), m_directory);
    FolderEntries entries = folder->list({.subfolders = true});
    if (entries.error.failed())
        throw EInOutError(entries.error.code(), m_directory);
    showSubfolders(std::move(entries.subfolders));
}

bool TDirectoryListBox::leaveIfGone()
{
    const Result<PathKind> kind = kindOfPath(m_directory.toStdString());
    if (kind.ok() && *kind == PathKind::Folder) {
        // The path may lead to another folder now: the one below a volume that was
        // unmounted (lazily, even) from it. The folder entered is gone all the same.
        const Result<Folder> now = Folder::open(m_directory.toStdString());
        if (!now.ok() || now->id() == m_folderId || m_folderId == FolderId())
            return false;
    } else if (!kind.ok() && kind.error().code() != ENOENT && kind.error().code() != ENOTDIR) {
        return false; // in a state (a folder above it unreadable) that says nothing
    }
    const QByteArray gone = m_directory;
    QByteArray above = gone;
    while (above != "/") {
        const qsizetype slash = above.lastIndexOf('/');
        above = slash <= 0 ? QByteArrayLiteral("/") : above.left(slash);
        try {
            enterDirectory(above);
        } catch (const EInOutError&) {
            continue;
        }
        emit directoryGone(gone, m_directory);
        return true;
    }
    return false;
}

void TDirectoryListBox::holdRefresh(bool held)
{
    m_refreshHeld = held;
    m_watcher->hold(held);
}

void TDirectoryListBox::refresh()
{
    if (m_refreshHeld)
        return; // a timer that was already running when the hold began
    watchDirectory();
    if (leaveIfGone())
        return;
    try {
        reread();
    } catch (const EInOutError&) {
        // unreadable now: the list stays as it is
    }
}

void TDirectoryListBox::showSubfolders(NameList subfolders)
{
    if (subfolders == m_subfolders)
        return; // files came or went, not folders
    const QByteArray highlighted = currentItem() ? currentItem()->data(PathRole).toByteArray() : QByteArray();
    const int scrolled = verticalScrollBar()->value();
    showPathAndSubfolders(std::move(subfolders));
    highlight(highlighted);
    verticalScrollBar()->setValue(scrolled);
}

void TDirectoryListBox::watchDirectory()
{
    // The folder that holds the current one is watched too: the current folder is the
    // process's current directory, and a folder held so reports its own removal only once
    // it is let go.
    const qsizetype slash = m_directory.lastIndexOf('/');
    const QByteArray above = slash <= 0 ? QByteArrayLiteral("/") : m_directory.left(slash);
    m_watcher->watch(std::vector<QByteArray>{m_directory, above});
}

void TDirectoryListBox::highlight(const QByteArray& path)
{
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(PathRole).toByteArray() == path) {
            setCurrentRow(row);
            return;
        }
    }
}

void TDirectoryListBox::showPathAndSubfolders(NameList subfolders)
{
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [this](const QIcon& icon, const QByteArray& path, const QByteArray& shown, int depth) {
        auto* item = new QListWidgetItem(icon, QFile::decodeName(shown), this);
        item->setData(PathRole, path);
        item->setData(DepthRole, depth);
    };

    m_read = true;
    clear();
    // "/", then one entry per folder down to the current one. A mount point is a folder
    // of the volume above it, so that the list and Backspace go up across it.
    const QByteArray root = QByteArrayLiteral("/");
    add(openIcon, root, root, 0);
    int depth = 0;
    for (qsizetype start = root.size(); start < m_directory.size();) {
        if (m_directory[start] == '/')
            ++start;
        qsizetype end = m_directory.indexOf('/', start);
        if (end < 0)
            end = m_directory.size();
        add(openIcon, m_directory.left(end), m_directory.mid(start, end - start), ++depth);
        start = end;
    }
    setCurrentRow(count() - 1);
    for (const std::string_view name : subfolders)
        add(closedIcon, joinPath(m_directory, name), QByteArray(name.data(), static_cast<qsizetype>(name.size())), depth + 1);
    m_subfolders = std::move(subfolders);
}

void TDirectoryListBox::enterHighlighted()
{
    if (const QListWidgetItem* item = currentItem())
        reportErrors([&] { enterDirectory(item->data(PathRole).toByteArray()); });
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        enterHighlighted();
        return;
    }
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        // The entry above the current folder's is the folder that holds it; "/" has none.
        for (int row = 1; row < count(); ++row) {
            if (item(row)->data(PathRole).toByteArray() == m_directory) {
                const QByteArray up = item(row - 1)->data(PathRole).toByteArray();
                reportErrors([&] { enterDirectory(up); });
                break;
            }
        }
        return;
    }
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before)
        emit click();
}

void TDirectoryListBox::mousePressEvent(QMouseEvent* event)
{
    QListWidget::mousePressEvent(event);
    emit click();
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    emit doubleClick();
    enterHighlighted();
}

void TDirectoryListBox::dragEnterEvent(QDragEnterEvent* event)
{
    if (firstDroppedFolder(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TDirectoryListBox::dragMoveEvent(QDragMoveEvent* event)
{
    // Whatever the entry under the pointer, the drop opens the folder dropped.
    event->acceptProposedAction();
}

void TDirectoryListBox::dropEvent(QDropEvent* event)
{
    const QByteArray folder = firstDroppedFolder(event->mimeData());
    if (folder.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDirectory(folder);
}

} // namespace platform
