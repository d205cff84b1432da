/*
 * Keeps the queue, its plan, the last failures and the user's set choices in step by row number,
 * and serves them to views through data(). Each change of rows goes into the queue first, marks
 * the plan as not current and raises m_changes; replan() then fetches a new plan and signals the
 * views. Callers that pass planNow as false must call replan() themselves. After a batch,
 * removeFinished() records where the files stood and queueRenamedBack() uses that record as long
 * as m_changes still matches it.
 */
#include "QueueModel.h"

#include "BatchWords.h"
#include "actions/PlanQueue.h"
#include "platform/widgets/Paths.h"

#include <QCoreApplication>
#include <QColor>

#include <algorithm>
#include <utility>

using platform::decoded;

QueueModel::QueueModel(const history::Journal& journal, QObject* parent) : QAbstractListModel(parent), m_journal(journal) {}

int QueueModel::rowCount(const QModelIndex& parent) const
{
    // A list's rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(m_queue.size());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_queue.size())
        return {};
    const std::size_t row = static_cast<std::size_t>(index.row());
    // The plan can be shorter than the queue: append() leaves the old plan in place until
    // replan(), and insert() and removeRows() empty it. Rows beyond its end count as unplanned, so
    // each read of m_plan.entries below needs this check first.
    const bool planned = row < m_plan.entries.size();
    switch (role) {
    case Qt::DisplayRole:
        return decoded(m_queue[row].name);
    case StatusRole:
        return planned ? static_cast<int>(m_plan.entries[row].status) : static_cast<int>(batch::Status::Missing);
    case PlanTextRole:
        if (!planned)
            return {};
        if (m_plan.entries[row].status == batch::Status::Rename)
            return decoded(m_plan.newName(row));
        return batchwords::worded(batch::shortReasonWords(m_queue, m_plan, row));
    case FailureRole: {
        const batch::Words* failure = failureOf(row);
        return failure ? QVariant(batchwords::worded(*failure)) : QVariant();
    }
    case EvidenceRole:
        if (!planned)
            return {};
        switch (m_plan.entries[row].status) {
        case batch::Status::Rename:
        case batch::Status::Taken:
            return decoded(m_plan.newName(row));
        // For SharedName, other is a row of the queue; for OtherConvention it is an index into
        // otherFormSets, as takeSetAsGiven() reads it.
        case batch::Status::SharedName:
            return decoded(m_queue[m_plan.entries[row].other].name);
        default:
            return {};
        }
    case Qt::AccessibleTextRole: {
        const QString name = decoded(m_queue[row].name);
        if (const batch::Words* failure = failureOf(row))
            return QCoreApplication::translate("QueueModel", "%1, failed: %2").arg(name, batchwords::worded(*failure));
        if (!planned)
            return name;
        if (m_plan.entries[row].status == batch::Status::Rename)
            return QCoreApplication::translate("QueueModel", "%1, new name %2").arg(name, decoded(m_plan.newName(row)));
        return QCoreApplication::translate("QueueModel", "%1, left alone: %2").arg(name, batchwords::worded(batch::shortReasonWords(m_queue, m_plan, row)));
    }
    case Qt::AccessibleDescriptionRole:
        return data(index, Qt::ToolTipRole);
    case Qt::ToolTipRole: {
        QString folder = QCoreApplication::translate("QueueModel", "Folder: ") + decoded(m_queue.folderOf(row).path);
        if (const batch::Words* failure = failureOf(row))
            folder += QCoreApplication::translate("QueueModel", "\nThe last batch could not rename it: ") + batchwords::worded(*failure);
        if (!planned)
            return folder;
        // Both values go into one arg() call, which replaces the markers together. With chained
        // calls, a file name that itself contains %2 would be filled in as a marker.
        if (m_plan.entries[row].status == batch::Status::Rename)
            return QCoreApplication::translate("QueueModel", "Will be renamed to %1\n%2").arg(decoded(m_plan.newName(row)), folder);
        return QCoreApplication::translate("QueueModel", "Left alone: %1\n%2").arg(batchwords::worded(batch::reasonWords(m_queue, m_plan, row)), folder);
    }
    default:
        return {};
    }
}

void QueueModel::append(const batch::QueueFolder& folder, const platform::NameList& names)
{
    if (names.empty())
        return;
    const int first = rowCount();
    // Qt wants the last new row inclusive: 3 names added to 5 rows announce 5 to 7. No names would
    // give a last row before the first, hence the early return.
    beginInsertRows({}, first, first + static_cast<int>(names.size()) - 1);
    m_queue.append(folder, names);
    m_planCurrent = false;
    ++m_changes;
    endInsertRows();
    // Comes after endInsertRows(), since replan() emits dataChanged for rows the views must
    // already know.
    replan();
}

void QueueModel::append(const batch::RenameQueue& entries, bool planNow)
{
    if (entries.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(entries.size()) - 1);
    // An entry's folder number counts within entries, not within this queue. This table, indexed
    // by the former, gives the latter.
    std::vector<std::uint32_t> folders;
    folders.reserve(entries.folders().size());
    for (const batch::QueueFolder& folder : entries.folders())
        folders.push_back(m_queue.addFolder(folder));
    for (const batch::QueueEntry entry : entries)
        m_queue.append(folders[entry.folder], entry.name);
    m_planCurrent = false;
    ++m_changes;
    endInsertRows();
    if (planNow)
        replan();
}

void QueueModel::insert(const batch::RenameQueue& entries, const std::vector<std::size_t>& at, bool planNow)
{
    if (entries.empty())
        return;
    // The new rows may be scattered, so one reset stands in for many insert ranges; views drop
    // their selection with it.
    beginResetModel();
    // The queue made anew, its folders first so that their indexes stay.
    batch::RenameQueue merged;
    for (const batch::QueueFolder& folder : m_queue.folders())
        merged.addFolder(folder);
    std::vector<std::uint32_t> folders;
    folders.reserve(entries.folders().size());
    for (const batch::QueueFolder& folder : entries.folders())
        folders.push_back(merged.addFolder(folder));
    std::size_t next = 0; // the next entry to put in
    // Runs one step past the last row so that entries meant for the end get in. With rows A B C
    // and at = {1, 1, 3}, entries X Y Z give A X Y B C Z. Entries for the same row keep their
    // order.
    for (std::size_t row = 0; row <= m_queue.size(); ++row) {
        for (; next < entries.size() && at[next] <= row; ++next)
            merged.append(folders[entries[next].folder], entries[next].name);
        if (row < m_queue.size())
            merged.append(m_queue[row].folder, m_queue[row].name);
    }
    m_queue = std::move(merged);
    // The failures move down by the entries put in before them.
    for (std::size_t& failed : m_failedRows)
        failed += static_cast<std::size_t>(std::upper_bound(at.begin(), at.end(), failed) - at.begin());
    // Plan entries are matched to files by row alone, so after a shift the old ones would describe
    // the wrong files.
    m_plan = {};
    m_planCurrent = false;
    ++m_changes;
    endResetModel();
    if (planNow)
        replan();
}

void QueueModel::removeRows(const std::vector<std::size_t>& rows, bool planNow)
{
    if (rows.empty())
        return;
    beginResetModel();
    m_queue.removeRows(rows);
    // The failures that stay move up by the rows removed before them.
    std::size_t kept = 0;
    auto removed = rows.begin();
    // Walks both ascending lists once and packs the kept failures to the front. Removing rows {1,
    // 3} from failures {0, 3, 5} keeps 0, drops 3 and turns 5 into 5 - 2 = 3, leaving {0, 3}.
    for (std::size_t i = 0; i < m_failedRows.size(); ++i) {
        while (removed != rows.end() && *removed < m_failedRows[i])
            ++removed;
        if (removed != rows.end() && *removed == m_failedRows[i])
            continue;
        m_failedRows[kept] = m_failedRows[i] - static_cast<std::size_t>(removed - rows.begin());
        if (kept != i)
            m_failureReasons[kept] = std::move(m_failureReasons[i]);
        ++kept;
    }
    m_failedRows.resize(kept);
    m_failureReasons.resize(kept);
    m_plan = {};
    m_planCurrent = false;
    ++m_changes;
    endResetModel();
    if (planNow)
        replan();
}

void QueueModel::clear()
{
    beginResetModel();
    m_queue.clear();
    m_asGiven.clear();
    m_failedRows.clear();
    m_failureReasons.clear();
    m_plan = {};
    m_planCurrent = false;
    ++m_changes;
    endResetModel();
    // An empty queue needs no look at the disk, so the signal is sent here without replan().
    emit planChanged();
}

void QueueModel::setConversion(const naming::Conversion& conversion)
{
    if (conversion == m_conversion)
        return;
    m_conversion = conversion;
    m_planCurrent = false;
    replan();
}

void QueueModel::takeSetAsGiven(std::size_t row)
{
    // The sizes must agree, because a plan that does not cover the queue could pair this row with
    // another file's entry.
    if (row >= m_queue.size() || m_plan.entries.size() != m_queue.size() ||
        m_plan.entries[row].status != batch::Status::OtherConvention)
        return;
    // This reference points into m_plan, so its strings are copied into m_asGiven before replan()
    // replaces the plan.
    const naming::UvSet& set = m_plan.otherFormSets[m_plan.entries[row].other];
    m_asGiven.push_back({m_queue.folder(m_queue[row].folder).path, set.prefix, set.extension, m_conversion.from});
    m_planCurrent = false;
    replan();
}

batch::DiskView QueueModel::replan(batch::DiskView known)
{
    batch::AsGiven asGiven;
    if (!m_asGiven.empty()) {
        asGiven.set = [this](std::uint32_t folder, std::string_view prefix, std::string_view extension) {
            return std::any_of(m_asGiven.begin(), m_asGiven.end(), [&](const SetAsGiven& set) {
                // The stored form is compared too, so a choice has no effect while the conversion
                // reads from another form and counts again when that form returns.
                return set.from == m_conversion.from && set.prefix == prefix && set.extension == extension &&
                       set.folder == m_queue.folder(folder).path;
            });
        };
    }
    actions::Replanned replanned =
        actions::replanQueue(m_queue, m_conversion, std::move(known), m_journal, asGiven,
                             m_planCurrent ? std::optional(m_plannedDisk) : std::nullopt, [this] { m_plan = {}; });
    if (!replanned.plan) {
        emit planConfirmed(); // the plan would come out the same
        return std::move(replanned.disk);
    }
    m_plan = std::move(*replanned.plan);
    m_plannedDisk = replanned.fingerprint;
    m_planCurrent = true;
    // An empty queue has no valid index to report, but planChanged still goes out so that counts
    // are refreshed.
    if (!m_queue.empty())
        emit dataChanged(index(0), index(rowCount() - 1));
    emit planChanged();
    return std::move(replanned.disk);
}

const batch::Words* QueueModel::failureOf(std::size_t row) const
{
    // The binary search relies on m_failedRows being ascending. The pointer returned holds only
    // until the failures next change.
    const auto found = std::lower_bound(m_failedRows.begin(), m_failedRows.end(), row);
    if (found == m_failedRows.end() || *found != row)
        return nullptr;
    return &m_failureReasons[static_cast<std::size_t>(found - m_failedRows.begin())];
}

void QueueModel::setFailures(const std::vector<batch::Failure>& failures)
{
    std::vector<std::pair<std::size_t, batch::Words>> sorted;
    sorted.reserve(failures.size());
    for (const batch::Failure& failure : failures) {
        // Rows are checked against the queue as it stands, so this has to run before
        // removeFinished() takes rows off; that removal then renumbers the failures.
        if (failure.row < m_queue.size())
            sorted.emplace_back(failure.row, failure.words);
    }
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_failedRows.clear();
    m_failureReasons.clear();
    for (auto& [row, reason] : sorted) {
        if (!m_failedRows.empty() && m_failedRows.back() == row)
            continue; // one reason a row
        m_failedRows.push_back(row);
        m_failureReasons.push_back(std::move(reason));
    }
    if (!m_queue.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {FailureRole, Qt::ToolTipRole});
}

std::vector<std::string> QueueModel::usedFolders() const
{
    // The queue can list folders without entries, since append() and insert() add each folder of
    // their argument, used or not.
    std::vector<bool> used(m_queue.folders().size(), false);
    for (const batch::QueueEntry entry : m_queue)
        used[entry.folder] = true;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < used.size(); ++i) {
        if (used[i])
            paths.push_back(m_queue.folders()[i].path);
    }
    return paths;
}

void QueueModel::removeFinished(const std::string& id, const batch::Plan& plan, const std::vector<std::size_t>& finished)
{
    m_places = {};
    if (!id.empty()) {
        m_places.id = id;
        m_places.rowOfEntry.assign(plan.order.begin(), plan.order.end());
        m_places.rowOfQueued.reserve(plan.entries.size() - finished.size());
        // Lists the rows that stay: with 5 rows and finished {1, 3}, rowOfQueued becomes {0, 2,
        // 4}.
        for (std::size_t row = 0, next = 0; row < plan.entries.size(); ++row) {
            if (next < finished.size() && finished[next] == row)
                ++next;
            else
                m_places.rowOfQueued.push_back(static_cast<std::uint32_t>(row));
        }
    }
    removeRows(finished, false);
    // Taken after the removal, which itself raises m_changes; an earlier value would make the
    // record look outdated at once.
    m_places.queueChanges = m_changes;
}

void QueueModel::queueRenamedBack(const std::string& id, std::vector<history::RenamedBack>& renamedBack)
{
    if (renamedBack.empty())
        return;
    bool inPlace = id == m_places.id && m_changes == m_places.queueChanges;
    for (std::size_t i = 0; inPlace && i < renamedBack.size(); ++i)
        inPlace = renamedBack[i].entry < m_places.rowOfEntry.size();
    batch::RenameQueue again;
    if (!inPlace) {
        // Walks backwards, as an undo lists its files in the reverse of the batch's order.
        for (auto file = renamedBack.rbegin(); file != renamedBack.rend(); ++file)
            again.append(again.addFolder(file->folder), std::move(file->oldName));
        append(again, false);
        return;
    }
    std::vector<std::pair<std::uint32_t, std::size_t>> byRow; // a file's row in the batch's queue, the file
    byRow.reserve(renamedBack.size());
    for (std::size_t i = 0; i < renamedBack.size(); ++i)
        byRow.emplace_back(m_places.rowOfEntry[renamedBack[i].entry], i);
    // Ascending batch rows make the positions in at ascending too, which insert() requires.
    std::sort(byRow.begin(), byRow.end());
    std::vector<std::size_t> at;
    at.reserve(byRow.size());
    std::vector<std::uint32_t> rows; // by row of the queue as it becomes: its row in the batch's queue
    rows.reserve(m_places.rowOfQueued.size() + byRow.size());
    std::size_t left = 0; // the next row left by the batch
    // Merges the returning files with the rows that stayed. With rowOfQueued {0, 2, 4} and files
    // from rows 1 and 3, at becomes {1, 2} and rows ends as {0, 1, 2, 3, 4}.
    for (const auto& [row, file] : byRow) {
        again.append(again.addFolder(renamedBack[file].folder), renamedBack[file].oldName);
        while (left < m_places.rowOfQueued.size() && m_places.rowOfQueued[left] < row)
            rows.push_back(m_places.rowOfQueued[left++]);
        at.push_back(left);
        rows.push_back(row);
    }
    rows.insert(rows.end(), m_places.rowOfQueued.begin() + static_cast<std::ptrdiff_t>(left), m_places.rowOfQueued.end());
    insert(again, at, false);
    // Brings the record up to date with the insertion, so that a further undo of the same batch
    // can still put files back in place.
    m_places.rowOfQueued = std::move(rows);
    m_places.queueChanges = m_changes;
}
