#include "platform/widgets/TFileListBox.h"

#include "platform/widgets/AfterPaint.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/fs/NameOrder.h"
#include "platform/widgets/FolderWatcher.h"
#include "platform/widgets/Paths.h"

#include <QCoreApplication>
#include <QAbstractListModel>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace platform {

// The names of one folder; decoded for display only when a row is drawn.
class FileListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_names.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return QFile::decodeName(m_names.c_str(static_cast<std::size_t>(index.row())));
    }
    void setNames(NameList names)
    {
        // The reset makes the view drop its current index and selection, so callers must set them
        // again afterwards.
        beginResetModel();
        m_names = std::move(names);
        endResetModel();
    }
    const NameList& names() const { return m_names; }

private:
    NameList m_names;
};

TFileListBox::TFileListBox(QWidget* parent)
    : QListView(parent), m_model(new FileListModel(this)), m_watcher(new FolderWatcher(this)),
      m_directory(currentDirectory(&m_startError))
{
    if (m_startError)
        m_lostStart = QByteArray::fromStdString(removedCurrentFolderPath());
    setModel(m_model);
    setUniformItemSizes(true);
    connect(m_watcher, &FolderWatcher::changed, this, &TFileListBox::refresh);
}

std::size_t TFileListBox::count() const
{
    return m_model->names().size();
}

// This refers to the model's own list, whose contents the next reading or refresh replaces.
const NameList& TFileListBox::names() const
{
    return m_model->names();
}

std::string_view TFileListBox::name(std::size_t row) const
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
    // Ranges come in the order they were selected: 5 to 6 and then 2 to 3 gives 2, 3, 5, 6.
    // Removing duplicates covers ranges that overlap.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int TFileListBox::itemIndex() const
{
    return currentIndex().isValid() ? currentIndex().row() : 0;
}

QByteArray TFileListBox::fileName() const
{
    const QModelIndex focused = currentIndex();
    // The focus can rest on a row that is not selected, as it does right after readFolder(), and
    // then no file counts as chosen.
    if (!focused.isValid() || !selectionModel()->isSelected(focused))
        return {};
    return joinPath(m_directory, name(static_cast<std::size_t>(focused.row())));
}

// Unlike setDirectory(), this reads the folder even when it is already shown, and lets EInOutError
// reach the caller.
void TFileListBox::reread(ListedFolder* all)
{
    readFolder(m_directory, all);
}

void TFileListBox::setDirectory(const QByteArray& path)
{
    if (m_read && path == m_directory)
        return;
    reportErrors([&] { readFolder(path); });
}

namespace {

NameList filesOf(const Folder& folder, const QByteArray& path, ListedFolder* all = nullptr)
{
    FolderEntries entries = folder.list({.files = true, .subfolders = all != nullptr, .allNames = all != nullptr});
    // The check comes before all is filled, so a failed listing leaves the caller's ListedFolder
    // untouched.
    if (entries.error.failed())
        throw EInOutError(entries.error.code(), path);
    if (all)
        *all = {folder.id(), std::move(entries.allNames), std::move(entries.subfolders)};
    return std::move(entries.files);
}

} // namespace

void TFileListBox::readFolder(const QByteArray& path, ListedFolder* all)
{
    // Set before the reading starts, so that a first reading still waiting for a paint finds it
    // and does nothing.
    m_read = true;
    // Watched before it is listed, so that nothing that happens in between goes unseen.
    m_watcher->watch(path);
    NameList names;
    try {
        names = filesOf(enterFolder(path), path, all);
    } catch (...) {
        // The list still shows m_directory, so the watch goes back to it before the error travels
        // on.
        m_watcher->watch(m_directory);
        throw;
    }

    m_reading = true;
    m_directory = path;
    m_model->setNames(std::move(names));
    // NoUpdate moves the focus without selecting the row.
    if (m_model->rowCount() > 0)
        selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
    m_reading = false;
    m_focusMoved = false;
    emit change();
    emit refreshed();
}

void TFileListBox::holdRefresh(bool held)
{
    m_refreshHeld = held;
    m_watcher->hold(held);
}

void TFileListBox::refresh()
{
    if (m_refreshHeld)
        return; // a timer that was already running when the hold began
    // A refresh leaves the current directory alone: it is not the user's doing.
    m_watcher->watch(m_directory);
    NameList names;
    try {
        const Result<Folder> folder = Folder::open(m_directory.toStdString());
        if (!folder.ok())
            return; // the folder went away: the list stays, and what the user does next says so
        names = filesOf(*folder, m_directory);
    } catch (const EInOutError&) {
        return;
    }
    keepPlaces(std::move(names));
}

void TFileListBox::keepPlaces(NameList names)
{
    // A reference into the model: it must not be used as the old list once setNames() has run
    // below.
    const NameList& old = m_model->names();
    if (names == old) {
        emit refreshed();
        return;
    }

    // Both lists are in the same order, so one pass pairs each old name with its place
    // in the new list: the row that holds it, or else the row that now follows it.
    std::vector<char> wasSelected(old.size(), 0);
    for (const QItemSelectionRange& range : selectionModel()->selection())
        std::fill(wasSelected.begin() + range.top(), wasSelected.begin() + range.bottom() + 1, 1);
    const int focused = currentIndex().isValid() ? currentIndex().row() : -1;
    const QModelIndex topIndex = indexAt(QPoint(0, 0));
    const int top = topIndex.isValid() ? topIndex.row() : -1;

    std::vector<char> selected(names.size(), 0);
    int newFocus = -1;
    int newTop = -1;
    bool focusGone = false;
    std::size_t place = 0;
    for (std::size_t row = 0; row < old.size(); ++row) {
        // With old names a, b, d and new names a, c, d, b stops at c: it is not kept, and a focus
        // on b moves to row 1. Then d skips c and pairs with row 2.
        while (place < names.size() && lessIgnoringCase(names[place], old[row]))
            ++place;
        const bool kept = place < names.size() && names[place] == old[row];
        if (kept)
            selected[place] = wasSelected[row];
        if (static_cast<int>(row) == focused) {
            newFocus = static_cast<int>(place);
            focusGone = !kept;
        }
        if (static_cast<int>(row) == top)
            newTop = static_cast<int>(place);
        if (kept)
            ++place;
    }

    // Taken before names is moved into the model; -1 stands for an empty list.
    const int last = static_cast<int>(names.size()) - 1;
    m_reading = true;
    m_model->setNames(std::move(names));
    QItemSelection selection;
    for (int row = 0; row <= last;) {
        if (!selected[static_cast<std::size_t>(row)]) {
            ++row;
            continue;
        }
        const int first = row;
        while (row <= last && selected[static_cast<std::size_t>(row)])
            ++row;
        // Each run of selected rows becomes one range, so the flags 1, 1, 0, 1 give rows 0 to 1
        // and row 3.
        selection.select(m_model->index(first), m_model->index(row - 1));
    }
    selectionModel()->select(selection, QItemSelectionModel::Select);
    if (last >= 0) {
        // A place past the end falls back to the last row: if b goes from a, b, its place 1
        // becomes 0. Without an earlier focus, -1 becomes the first row.
        selectionModel()->setCurrentIndex(m_model->index(std::clamp(newFocus, 0, last)), QItemSelectionModel::NoUpdate);
        if (newTop >= 0)
            scrollTo(m_model->index(std::min(newTop, last)), QAbstractItemView::PositionAtTop);
    }
    m_reading = false;
    // A focused file that is still listed is the same file, even on another row, so change() is
    // left out.
    if (focusGone)
        emit change();
    emit refreshed();
}

void TFileListBox::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    // A start folder that could not be named (removed since the program was started in
    // it) is said once the window is on screen, whatever folder is shown in its place.
    if (m_startError) {
        afterNextPaint(viewport(), [this] {
            if (const int error = std::exchange(m_startError, 0))
                reportErrors([&] { throw EInOutError(error, m_lostStart); });
        });
    }
    if (!m_read) {
        afterNextPaint(viewport(), [this] {
            if (!m_read)
                reportErrors([&] { readFolder(m_directory); });
        });
    }
}

void TFileListBox::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (m_read)
        return;
    // The window is on screen before the first reading of a large folder is done.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QCoreApplication::translate("TFileListBox", "Reading the folder…"));
}

void TFileListBox::keyPressEvent(QKeyEvent* event)
{
    QListView::keyPressEvent(event);
    // Catches a focus move that left the selection alone, such as one made with Ctrl held; if
    // selectionChanged() has already reported the move, nothing more is raised.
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
    // Only noted here, because Qt may report the focus before or after the selection; the flag
    // holds the move until a handler reports it.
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
    // Cleared before the signal, so that a slot which moves the focus again leaves its own move
    // noted.
    m_focusMoved = false;
    emit change();
}

} // namespace platform
