/*
 * Lets the queue operations work on list widgets through plain row numbers and byte strings. The
 * file list side forwards to its list box, turning the folder into a std::string. The queue side
 * keeps name and folder as bytes under two item roles; the text an item shows is decoded from the
 * name and is not read back.
 */
#include "ListAdapters.h"

#include "platform/TFileListBox.h"

#include <QFile>
#include <QListWidget>

#include <algorithm>
#include <string_view>

namespace {

constexpr int NameRole = Qt::UserRole;
constexpr int FolderRole = Qt::UserRole + 1;

// A selection model promises no order of rows, while removeRows needs them ascending.
std::vector<std::size_t> sortedRows(const QModelIndexList& indexes)
{
    std::vector<std::size_t> rows;
    rows.reserve(static_cast<std::size_t>(indexes.size()));
    for (const QModelIndex& index : indexes)
        rows.push_back(static_cast<std::size_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

std::string FileListSource::folder() const
{
    return m_list.directory().toStdString();
}

std::size_t FileListSource::count() const
{
    return m_list.count();
}

std::string FileListSource::name(std::size_t row) const
{
    return m_list.name(row);
}

std::vector<std::size_t> FileListSource::selectedRows() const
{
    return m_list.selectedRows();
}

std::size_t ListBoxQueue::count() const
{
    return static_cast<std::size_t>(m_list.count());
}

// row must be below count(), since item() gives a null pointer past the end.
batch::QueueEntry ListBoxQueue::entry(std::size_t row) const
{
    const QListWidgetItem* item = m_list.item(static_cast<int>(row));
    return {item->data(FolderRole).toByteArray().toStdString(), item->data(NameRole).toByteArray().toStdString()};
}

std::vector<std::size_t> ListBoxQueue::selectedRows() const
{
    return sortedRows(m_list.selectionModel()->selectedRows());
}

void ListBoxQueue::append(std::vector<batch::QueueEntry> entries)
{
    QByteArray folder; // shared by the entries of one folder
    for (const batch::QueueEntry& entry : entries) {
        // A new buffer is made only where the folder differs from that of the entry before:
        // folders A, A, B make two.
        if (std::string_view(folder.constData(), static_cast<std::size_t>(folder.size())) != entry.folder)
            folder = QByteArray::fromStdString(entry.folder);
        const QByteArray name = QByteArray::fromStdString(entry.name);
        auto* item = new QListWidgetItem(QFile::decodeName(name));
        item->setData(NameRole, name);
        item->setData(FolderRole, folder);
        m_list.addItem(item);
    }
}

// rows must be ascending without repeats: a repeated row would take the entry that moved up into
// its place. For {1, 2, 5}, row 5 goes first, then rows 1 and 2 in one call.
void ListBoxQueue::removeRows(const std::vector<std::size_t>& rows)
{
    // Runs of adjacent rows go at once, from the back so the rows in front stay put.
    for (std::size_t end = rows.size(); end > 0;) {
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] + 1 == rows[begin])
            --begin;
        m_list.model()->removeRows(static_cast<int>(rows[begin]), static_cast<int>(end - begin));
        end = begin;
    }
}

void ListBoxQueue::clear()
{
    m_list.clear();
}
