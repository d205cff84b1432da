/*
 * Turns the queue into a sorted and filtered table by keeping row numbers and reading the texts
 * from the queue and its plan whenever a view asks for them. Each change of sort, filter,
 * following or plan ends in rebuild(), which sorts if the held order is stale, counts the kinds,
 * filters and resets the model. Changes of the queue itself only post a rebuild, so a run of them
 * costs one. Rows are filled only while the table is followed and the queue lives.
 */
#include "ReviewModel.h"

#include "BatchWords.h"
#include "QueueModel.h"
#include "platform/fs/NameOrder.h"
#include "platform/widgets/Paths.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <numeric>
#include <string_view>

using platform::decoded;

namespace {

// Bytes outside A to Z pass unchanged, so the bytes of multi-byte UTF-8 characters are never
// altered. For example 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'.
constexpr char foldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text holds needle (folded already), without regard to ASCII case.
bool holds(std::string_view text, const QByteArray& needle)
{
    // A view of needle's bytes, not a copy. An empty needle is found in any text but an empty one,
    // so callers deal with an empty filter before they come here.
    const std::string_view folded(needle.constData(), static_cast<std::size_t>(needle.size()));
    return std::search(text.begin(), text.end(), folded.begin(), folded.end(),
                       [](char a, char b) { return foldCase(a) == b; })
           != text.end();
}

} // namespace

ReviewModel::ReviewModel(QueueModel* queue, QObject* parent) : QAbstractTableModel(parent), m_queue(queue)
{
    // A queue that goes first (its window's children go in the order they were made)
    // leaves the table empty.
    connect(m_queue, &QObject::destroyed, this, [this] {
        // By the time destroyed is emitted the queue is no longer a QueueModel, so nothing here
        // may call it. The null pointer is what data(), queuedCount() and rebuild() test
        // afterwards.
        beginResetModel();
        m_queue = nullptr;
        m_rows.clear();
        m_following = false;
        endResetModel();
    });
    // Insertions and resets renumber the rows, so held orders are dropped; dataChanged leaves the
    // numbers as they are and only asks for a new table.
    connect(m_queue, &QAbstractItemModel::rowsInserted, this, [this] { queueChanged(true); });
    connect(m_queue, &QAbstractItemModel::modelReset, this, [this] { queueChanged(true); });
    connect(m_queue, &QAbstractItemModel::dataChanged, this, [this] { queueChanged(false); });
    // The plan is made again after each change; the table with it.
    connect(m_queue, &QueueModel::planChanged, this, [this] {
        // Only these two columns are sorted by what the plan says. For the others the order held
        // stays good, and the rebuild just filters and counts again.
        if (m_sortColumn == NewNameColumn || m_sortColumn == StatusColumn)
            m_orderCurrent = false;
        rebuild();
    });
}

int ReviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ReviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

std::size_t ReviewModel::queuedCount() const
{
    return m_queue ? m_queue->queue().size() : 0;
}

ReviewModel::Kind ReviewModel::kindOf(std::size_t queueRow) const
{
    // A failure outranks the plan's status, and a row the plan does not reach yet counts as left
    // alone. The queue must exist; rebuild() checks that before it gets here.
    if (m_queue->failureOf(queueRow))
        return Kind::Failed;
    const batch::Plan& plan = m_queue->plan();
    if (queueRow >= plan.entries.size())
        return Kind::LeftAlone;
    switch (plan.entries[queueRow].status) {
    case batch::Status::Rename:
        return Kind::ToRename;
    case batch::Status::SharedName:
    case batch::Status::Taken:
    case batch::Status::AnotherName:
    case batch::Status::TooLong:
        return Kind::Conflict;
    case batch::Status::NotTile:
    case batch::Status::Repeat:
    case batch::Status::Missing:
    case batch::Status::BadFolder:
    case batch::Status::OtherConvention:
        break;
    }
    return Kind::LeftAlone;
}

QString ReviewModel::statusText(std::size_t queueRow) const
{
    // Asked in the same order as in kindOf(), so that the text and the kind agree: a failed entry
    // shows its failure even where the plan has a status for it.
    if (const batch::Words* failure = m_queue->failureOf(queueRow))
        return QCoreApplication::translate("ReviewModel", "failed: ") + batchwords::worded(*failure);
    const batch::Plan& plan = m_queue->plan();
    if (queueRow >= plan.entries.size())
        return QCoreApplication::translate("ReviewModel", "not planned yet");
    if (plan.entries[queueRow].status == batch::Status::Rename)
        return QCoreApplication::translate("ReviewModel", "to rename");
    return batchwords::worded(batch::shortReasonWords(m_queue->queue(), plan, queueRow));
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const
{
    if (!m_queue || !index.isValid() || static_cast<std::size_t>(index.row()) >= m_rows.size())
        return {};
    const std::size_t row = queueRow(index.row());
    const batch::RenameQueue& queue = m_queue->queue();
    // The number held may come from a longer queue than the present one, so it is checked against
    // the queue as well as against m_rows.
    if (row >= queue.size())
        return {};
    const batch::Plan& plan = m_queue->plan();
    if (role == Qt::ToolTipRole)
        return m_queue->data(m_queue->index(static_cast<int>(row)), Qt::ToolTipRole);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case FolderColumn:
        return decoded(queue.folderOf(row).path);
    case NameColumn:
        return decoded(queue[row].name);
    case NewNameColumn:
        // Until the plan covers the row, the cell is empty.
        return row < plan.newNames.size() ? decoded(plan.newName(row)) : QString();
    case StatusColumn:
        return statusText(row);
    default:
        return {};
    }
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case FolderColumn:
        return QCoreApplication::translate("ReviewModel", "Folder");
    case NameColumn:
        return QCoreApplication::translate("ReviewModel", "Name");
    case NewNameColumn:
        return QCoreApplication::translate("ReviewModel", "New name");
    case StatusColumn:
        return QCoreApplication::translate("ReviewModel", "Status");
    default:
        return {};
    }
}

QString ReviewModel::rowText(int row) const
{
    QStringList columns;
    // Built from data(), so the copied text is what the cells show. An empty cell still gets its
    // tab, which keeps the columns aligned when pasted.
    for (int column = 0; column < ColumnCount; ++column)
        columns.push_back(data(index(row, column), Qt::DisplayRole).toString());
    return columns.join(QLatin1Char('\t'));
}

void ReviewModel::sort(int column, Qt::SortOrder order)
{
    // The starting state is -1 ascending, so a first call asking for just that costs no reset.
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    // Any column outside the table is stored as -1, which sortQueue() takes as the queue's own
    // order.
    m_sortColumn = column < 0 || column >= ColumnCount ? -1 : column;
    m_sortOrder = order;
    m_orderCurrent = false;
    rebuild();
}

void ReviewModel::setShown(Show show)
{
    if (show == m_show)
        return;
    // The order does not depend on the filter, so m_orderCurrent stays set and nothing is sorted
    // again.
    m_show = show;
    rebuild();
}

void ReviewModel::setText(const QString& text)
{
    // Folded once here, because holds() folds only the text it searches. Comparing after folding
    // also means that going from "abc" to "ABC" resets nothing.
    QByteArray folded = text.toUtf8();
    for (char& c : folded)
        c = foldCase(c);
    if (folded == m_text)
        return;
    m_text = folded;
    rebuild();
}

void ReviewModel::setFollowing(bool following)
{
    if (following == m_following)
        return;
    m_following = following;
    if (!following) {
        // Nothing held while nobody looks.
        m_orderCurrent = false;
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<std::uint32_t>().swap(m_order);
        std::vector<std::uint32_t>().swap(m_byName);
    }
    rebuild();
}

void ReviewModel::queueChanged(bool structure)
{
    if (structure) {
        m_orderCurrent = false;
        std::vector<std::uint32_t>().swap(m_byName);
        // Sent before the reset below: the window must drop its selection first, or it would save
        // it by numbers that now mean other entries.
        emit queueRenumbered();
        // The rows held may be gone: none until the table is made again.
        if (!m_rows.empty()) {
            beginResetModel();
            m_rows.clear();
            endResetModel();
        }
    }
    postRebuild();
}

void ReviewModel::postRebuild()
{
    // One posted call serves all changes made before the event loop runs it. Unfollowed, a rebuild
    // would only yield an empty table.
    if (m_rebuildPosted || !m_following)
        return;
    m_rebuildPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        // A direct rebuild in the meantime, by a sort or a new plan for instance, has cleared the
        // flag, and this call then does nothing.
        if (m_rebuildPosted)
            rebuild();
    }, Qt::QueuedConnection);
}

namespace {

// order, stably regrouped by the small number key gives each of its rows.
std::vector<std::uint32_t> groupedBy(const std::vector<std::uint32_t>& order, const std::vector<std::uint32_t>& key,
                                     std::size_t keys)
{
    // A counting sort; each key must be below keys. With order {2, 0, 1}, key {1, 0, 1} and two
    // keys, the sums make start {0, 1, 3}: group 0 begins at 0 and group 1 at 1. The result is {1,
    // 2, 0}.
    std::vector<std::size_t> start(keys + 1, 0);
    for (const std::uint32_t row : order)
        ++start[key[row] + 1];
    for (std::size_t k = 1; k < start.size(); ++k)
        start[k] += start[k - 1];
    std::vector<std::uint32_t> grouped(order.size());
    for (const std::uint32_t row : order)
        grouped[start[key[row]]++] = row;
    return grouped;
}

} // namespace

void ReviewModel::sortQueue()
{
    const batch::RenameQueue& queue = m_queue->queue();
    const batch::Plan& plan = m_queue->plan();
    // The order by name serves the folder and status columns too: they regroup it.
    if (m_sortColumn == NameColumn || m_sortColumn == FolderColumn || m_sortColumn == StatusColumn) {
        // The size tells whether the name order is held; it is emptied when the queue is
        // renumbered or no longer followed.
        if (m_byName.size() != queue.size())
            m_byName = platform::naturalOrder(queue.names());
    }
    switch (m_sortColumn) {
    case FolderColumn: {
        // Only the folders are compared, not every row's path. The sorted list is then inverted:
        // folders {2, 0, 1} give folder 2 rank 0, folder 0 rank 1 and folder 1 rank 2.
        std::vector<std::uint32_t> folders(queue.folders().size());
        std::iota(folders.begin(), folders.end(), 0u);
        std::sort(folders.begin(), folders.end(), [&](std::uint32_t a, std::uint32_t b) {
            return platform::lessNaturally(queue.folder(a).path, queue.folder(b).path);
        });
        std::vector<std::uint32_t> rankOfFolder(folders.size());
        for (std::size_t i = 0; i < folders.size(); ++i)
            rankOfFolder[folders[i]] = static_cast<std::uint32_t>(i);
        std::vector<std::uint32_t> rank(queue.size());
        for (std::size_t row = 0; row < queue.size(); ++row)
            rank[row] = rankOfFolder[queue[row].folder];
        m_order = groupedBy(m_byName, rank, folders.size());
        break;
    }
    case NameColumn:
        m_order = m_byName;
        break;
    case NewNameColumn:
        // A plan of another length cannot order the queue's rows, so the queue's own order stands
        // in until planChanged has the table sorted again.
        if (plan.newNames.size() == queue.size()) {
            m_order = platform::naturalOrder(plan.newNames);
            break;
        }
        [[fallthrough]]; // not planned yet
    default:
        m_order.resize(queue.size());
        std::iota(m_order.begin(), m_order.end(), 0u);
        break;
    case StatusColumn: {
        // By kind, then by the plan's status, then by name.
        constexpr std::uint32_t statuses = 16;
        // The key is kind * 16 + status, so Conflict (1) takes 16 to 31. Status values must stay
        // below 16, or one kind's rows would run into the next kind's range; unplanned rows use
        // 15.
        std::vector<std::uint32_t> keys(queue.size());
        for (std::uint32_t row = 0; row < keys.size(); ++row) {
            const std::uint32_t status = row < plan.entries.size() ? static_cast<std::uint32_t>(plan.entries[row].status)
                                                                   : statuses - 1;
            keys[row] = static_cast<std::uint32_t>(kindOf(row)) * statuses + status;
        }
        m_order = groupedBy(m_byName, keys, static_cast<std::size_t>(Kind::KindCount) * statuses);
        break;
    }
    }
    // The whole order is turned round, ties included: descending by folder, the names within a
    // folder run backwards too.
    if (m_sortOrder == Qt::DescendingOrder)
        std::reverse(m_order.begin(), m_order.end());
    m_orderCurrent = true;
}

bool ReviewModel::passes(std::size_t queueRow, const std::vector<bool>& folderMatches) const
{
    if (m_show != Show::All) {
        // Indexed by Kind, so the entries must keep that enum's order: Conflict is 1 and finds
        // Show::Conflicts.
        static constexpr Show shownAs[] = {Show::ToRename, Show::Conflicts, Show::Failed, Show::LeftAlone};
        if (shownAs[static_cast<std::size_t>(kindOf(queueRow))] != m_show)
            return false;
    }
    if (m_text.isEmpty())
        return true;
    const batch::RenameQueue& queue = m_queue->queue();
    const batch::Plan& plan = m_queue->plan();
    // The folder's answer is looked up, as rebuild() searched each path once for all its rows.
    return folderMatches[queue[queueRow].folder] || holds(queue[queueRow].name, m_text)
           || (queueRow < plan.newNames.size() && holds(plan.newName(queueRow), m_text));
}

void ReviewModel::rebuild()
{
    // Cleared first, so that a call still waiting in the event loop finds its work done.
    m_rebuildPosted = false;
    // Must come before the rows are cleared: listeners to the coming reset still read the old rows
    // through queueRow().
    beginResetModel();
    m_rows.clear();
    m_counts.fill(0);
    if (m_following && m_queue) {
        const batch::RenameQueue& queue = m_queue->queue();
        if (!m_orderCurrent || m_order.size() != queue.size())
            sortQueue();
        std::vector<bool> folderMatches(queue.folders().size());
        for (std::size_t folder = 0; folder < folderMatches.size(); ++folder)
            folderMatches[folder] = !m_text.isEmpty() && holds(queue.folders()[folder].path, m_text);
        // Counted over the whole queue, before the filters, so the counts do not change with what
        // is shown.
        for (std::size_t row = 0; row < queue.size(); ++row)
            ++m_counts[static_cast<std::size_t>(kindOf(row))];
        for (const std::uint32_t row : m_order) {
            if (passes(row, folderMatches))
                m_rows.push_back(row);
        }
    }
    endResetModel();
    emit rebuilt();
}
