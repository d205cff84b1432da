/*
 * Lists the files of one folder and reports clicks and focus moves in it. The folder is read on
 * the first show or by an earlier setDirectory() or reread(), and readFolder() swaps in the names
 * and raises change(). Qt's currentChanged() only notes a move in m_focusMoved; reportFocusMove()
 * later turns the note into change(). Names stay raw bytes in the model, so the paths built from
 * them match the disk even where a name does not decode.
 */
#include "platform/TFileListBox.h"

#include "platform/ErrorBox.h"
#include "platform/FolderListing.h"
#include "platform/Paths.h"

#include <QAbstractListModel>
#include <QFile>

#include <algorithm>

namespace platform {

// The names of one folder; decoded for display only when a row is drawn.
class FileListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent is a row of this flat list, and rows have no children.
        return parent.isValid() ? 0 : static_cast<int>(m_names.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QFile::decodeName(m_names[static_cast<std::size_t>(index.row())].c_str());
    }
    void setNames(std::vector<std::string> names)
    {
        // The reset makes the view drop its indexes into the old names, which may lie past the end
        // of the new ones.
        beginResetModel();
        m_names = std::move(names);
        endResetModel();
    }
    const std::vector<std::string>& names() const { return m_names; }

private:
    std::vector<std::string> m_names;
};

TFileListBox::TFileListBox(QWidget* parent)
    : QListView(parent), m_model(new FileListModel(this)), m_directory(currentDirectory())
{
    setModel(m_model);
    setUniformItemSizes(true);
}

std::size_t TFileListBox::count() const
{
    return m_model->names().size();
}

const std::string& TFileListBox::name(std::size_t row) const
{
    return m_model->names()[row];
}

std::vector<std::size_t> TFileListBox::selectedRows() const
{
    // The rows of the selection's ranges: the list has one column, so a row in a range is
    // selected. Qt's selectedRows() looks each row up in every range again.
    std::vector<std::size_t> rows;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(static_cast<std::size_t>(row));
    }
    // Ranges come in the order they were selected and may overlap: 5-6 and then 2-5 give 5, 6, 2,
    // 3, 4, 5, which becomes 2, 3, 4, 5, 6.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TFileListBox::itemIndex() const
{
    // 0 also stands for no current row, even in an empty list, so check count() before handing it
    // to name(), which does not check its row.
    return currentIndex().isValid() ? currentIndex().row() : 0;
}

QByteArray TFileListBox::fileName() const
{
    const QModelIndex focused = currentIndex();
    // The focused row can be unselected, as row 0 is right after a read; then there is no file
    // name.
    if (!focused.isValid() || !selectionModel()->isSelected(focused))
        return {};
    return joinPath(m_directory, name(static_cast<std::size_t>(focused.row())));
}

void TFileListBox::reread()
{
    readFolder(m_directory);
}

void TFileListBox::setDirectory(const QByteArray& path)
{
    if (m_read && path == m_directory)
        return;
    reportErrors([&] { readFolder(path); });
}

void TFileListBox::readFolder(const QByteArray& path)
{
    // Set before anything can throw, so a folder that fails is not tried again at each show;
    // reread() still tries it.
    m_read = true;
    const Folder folder = enterFolder(path);
    FolderEntries entries = listFolder(folder.get(), {.files = true});
    // Thrown before m_directory and the names change, so the old list stays.
    if (entries.error != 0)
        throw EInOutError(entries.error);

    // While this is set, the selection handlers neither raise click() nor note a focus move, so a
    // read raises just the one change() below.
    m_reading = true;
    m_directory = path;
    m_model->setNames(std::move(entries.files));
    // NoUpdate gives the keyboard a starting row without selecting it.
    if (m_model->rowCount() > 0)
        selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
    m_reading = false;
    m_focusMoved = false;
    emit change();
}

void TFileListBox::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    if (!m_read)
        reportErrors([&] { readFolder(m_directory); });
}

void TFileListBox::keyPressEvent(QKeyEvent* event)
{
    // The base class moves the focus first; this then reports a move that selectionChanged() has
    // not already reported, such as one that leaves the selection alone.
    QListView::keyPressEvent(event);
    reportFocusMove();
}

void TFileListBox::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    reportFocusMove();
}

void TFileListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    if (!m_reading)
        m_focusMoved = true;
}

void TFileListBox::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (m_reading)
        return;
    emit click();
    reportFocusMove();
}

void TFileListBox::reportFocusMove()
{
    if (!m_focusMoved)
        return;
    // Cleared before the signal, so one move raises one change() whichever handler gets here
    // first.
    m_focusMoved = false;
    emit change();
}

} // namespace platform
