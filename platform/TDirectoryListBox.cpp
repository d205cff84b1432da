/*
 * Shows the path to the current folder as indented rows, with the subfolders below it. Keys,
 * double-clicks and setDirectory() lead to enterDirectory(), which changes folder first and then
 * rebuilds the rows through fill() and raises the signals. Each row carries its full path in
 * PathRole, so entering a row never depends on the indented text shown.
 */
#include "platform/TDirectoryListBox.h"

#include "platform/ErrorBox.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"

#include <QFile>
#include <QKeyEvent>
#include <QStyle>


namespace platform {

namespace {

constexpr int PathRole = Qt::UserRole;

} // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent), m_directory(currentDirectory())
{
    // If the folder cannot be opened, the list still gets its path rows, just no subfolders.
    const Folder folder = openFolder(m_directory.constData());
    fill(folder ? listFolder(folder.get(), {.subfolders = true}).subfolders : std::vector<std::string>());
}

void TDirectoryListBox::setDirectory(const QByteArray& path)
{
    reportErrors([&] { enterDirectory(path); });
}

void TDirectoryListBox::enterDirectory(const QByteArray& path)
{
    const Folder folder = enterFolder(path);
    // The path is read back from the process, so m_directory holds an absolute path with links
    // resolved, however path was written. Entering the folder already shown ends here without
    // signals.
    const QByteArray entered = currentDirectory();
    if (entered == m_directory)
        return;

    m_directory = entered;
    fill(listFolder(folder.get(), {.subfolders = true}).subfolders);
    emit directoryChanged(m_directory);
    emit change();
}

void TDirectoryListBox::fill(const std::vector<std::string>& subfolders)
{
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [this](const QIcon& icon, const QByteArray& path, const QByteArray& shown, int depth) {
        auto* item = new QListWidgetItem(icon, QString(depth * 2, QLatin1Char(' ')) + QFile::decodeName(shown), this);
        item->setData(PathRole, path);
    };

    clear();
    // The root, then one entry per folder down to the current one.
    const QByteArray root = volumeRoot(m_directory);
    add(openIcon, root, root, 0);
    int depth = 0;
    // With root "/" and "/home/ann", this adds "/home" at depth 1, then skips the slash and adds
    // "/home/ann" at depth 2. For the root itself it adds nothing.
    for (qsizetype start = root.size(); start < m_directory.size();) {
        if (m_directory[start] == '/')
            ++start;
        qsizetype end = m_directory.indexOf('/', start);
        if (end < 0)
            end = m_directory.size();
        add(openIcon, m_directory.left(end), m_directory.mid(start, end - start), ++depth);
        start = end;
    }
    // Must come before the subfolders are added, while the last row is still the current folder.
    setCurrentRow(count() - 1);
    for (const std::string& name : subfolders)
        add(closedIcon, joinPath(m_directory, name), QByteArray::fromStdString(name), depth + 1);
}

void TDirectoryListBox::enterHighlighted()
{
    // The path is copied out of the item first, because fill() deletes the item when it clears the
    // list.
    if (const QListWidgetItem* item = currentItem())
        reportErrors([&] { enterDirectory(item->data(PathRole).toByteArray()); });
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        enterHighlighted();
        return;
    }
    // A key that leaves the highlight where it was, such as Up on the first row, raises no
    // click().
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

} // namespace platform
