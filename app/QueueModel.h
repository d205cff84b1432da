#pragma once

#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "batch/RenameQueue.h"
#include "history/Journal.h"
#include "history/Undo.h"
#include "naming/TileName.h"

#include <QAbstractListModel>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The rename queue as the queue list shows it: each row a queued file with what the
// plan will do with it. The entries live once, in the batch layer's queue; the plan is
// worked out again whenever the queue, the conversion or the disk changes.
class QueueModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        StatusRole = Qt::UserRole, // int(batch::Status)
        PlanTextRole,              // the new name, or in a few words why the file is left alone
        FailureRole,               // why the last batch could not rename the file, or nothing
        EvidenceRole,              // the part of the plan text that may be cut in its middle (a name), or nothing
    };
    // Qt::AccessibleTextRole gives a row's name with its new name, its reason or its
    // failure; Qt::AccessibleDescriptionRole the tooltip's full words.

    // Plans with |journal|'s batches, which may have left a rename to finish.
    explicit QueueModel(const history::Journal& journal, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const batch::RenameQueue& queue() const { return m_queue; }
    const batch::Plan& plan() const { return m_plan; }
    const naming::Conversion& conversion() const { return m_conversion; }

    void append(const batch::QueueFolder& folder, const platform::NameList& names);
    // Appends every entry of entries, each with its own folder, and plans once.
    // Without planNow the plan waits for the caller's replan(disk), for a caller that is
    // about to look at the disk anyway.
    void append(const batch::RenameQueue& entries, bool planNow = true);
    // Puts each entry of entries into the queue before the row at[i] of the queue as it
    // is (at ascending, rowCount() for the end), in one pass; planNow as for append.
    void insert(const batch::RenameQueue& entries, const std::vector<std::size_t>& at, bool planNow = true);
    // Removes rows (ascending, no repeats) in one pass; planNow as for append.
    void removeRows(const std::vector<std::size_t>& rows, bool planNow = true);
    void clear();
    void setConversion(const naming::Conversion& conversion);
    // Renames the queued set of the other u/v base at row (prefix and extension in its
    // folder) all the same under conversions from the form the conversion reads now,
    // as the user chose; kept until the queue is cleared.
    void takeSetAsGiven(std::size_t row);

    // Looks at the queued folders again (those that known looked at already are taken
    // from there) and plans every entry anew, unless neither they nor the queue nor the
    // conversion changed since the last plan. Returns the view the plan holds for.
    batch::DiskView replan(batch::DiskView known = {});

    // Why the last batch could not rename the entry of row, or empty; kept while the
    // entry stays queued, until setFailures.
    const batch::Words* failureOf(std::size_t row) const; // nullptr when it did not fail
    bool hasFailures() const { return !m_failedRows.empty(); }
    // The rows a batch could not rename, as rows of the queue it ran, with the reasons;
    // they replace those of the batch before.
    void setFailures(const std::vector<batch::Failure>& failures);
    // Goes up with every change of the queue's rows: while it stays, so do the rows.
    std::uint64_t changes() const { return m_changes; }

    // Takes the rows that batch |id| finished (ascending) off the queue, its plan |plan|,
    // remembering where each of its files stood, so that undo can put them back there.
    // Planned again only by the caller's replan.
    void removeFinished(const std::string& id, const batch::Plan& plan, const std::vector<std::size_t>& finished);
    // Queues again what an undo of batch |id| renamed back: each file before the first row
    // that stood after it in that batch's queue, when the queue still holds what the batch
    // left; else at the end, in the order the batch renamed them. Planned again only by
    // the caller's replan.
    void queueRenamedBack(const std::string& id, std::vector<history::RenamedBack>& renamedBack);

    // The folders that queued entries use, as paths.
    std::vector<std::string> usedFolders() const;

signals:
    // The plan changed: rows, counts or both.
    void planChanged();
    // replan() looked at the disk and found the queue's folders as the plan had them, so
    // the plan holds; what the files hold may have changed all the same.
    void planConfirmed();

private:
    batch::RenameQueue m_queue;
    batch::Plan m_plan;
    const history::Journal& m_journal;
    naming::Conversion m_conversion;
    // The sets the user chose to rename in a form whatever their names show.
    struct SetAsGiven {
        std::string folder; // its path
        std::string prefix;
        std::string extension;
        naming::Form from;
    };
    std::vector<SetAsGiven> m_asGiven;
    // The last batch's failures: the rows ascending, and parallel to them the reasons.
    std::vector<std::size_t> m_failedRows;
    std::vector<batch::Words> m_failureReasons;
    // Where each file of the last batch that removeFinished took off stood in its queue.
    struct BatchPlaces {
        std::string id;                        // the batch's id in the history
        std::vector<std::uint32_t> rowOfEntry;  // by journal entry: its row in the batch's queue
        std::vector<std::uint32_t> rowOfQueued; // by row of the queue now: its row in the batch's queue
        std::uint64_t queueChanges = 0;        // the changes() for which rowOfQueued holds
    };
    BatchPlaces m_places;
    bool m_planCurrent = false;     // the plan is of the queue and conversion as they are
    std::uint64_t m_plannedDisk = 0; // the fingerprint of the folders the plan was made against
    std::uint64_t m_changes = 0;
};
