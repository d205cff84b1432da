#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class QueueModel;

// The queue as a table of folder, name, new name and status, for reviewing a whole
// batch: any column sorted (names in natural order), rows filtered by what the batch
// does with them and by a text. Holds only the order of the queue's rows; the entries
// stay in the queue, and the table follows its changes while it is followed.
class ReviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { FolderColumn, NameColumn, NewNameColumn, StatusColumn, ColumnCount };
    // What the batch does with an entry, as the status filter tells entries apart.
    enum class Kind { ToRename, Conflict, Failed, LeftAlone, KindCount };
    // The rows shown: all, or those of one kind.
    enum class Show { All, ToRename, Conflicts, Failed, LeftAlone };

    explicit ReviewModel(QueueModel* queue, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sorts by column; -1 is the queue's own order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setShown(Show show);
    // Shows the rows whose folder, name or new name holds text, without regard to ASCII case.
    void setText(const QString& text);
    // Following, the table is kept current with the queue; otherwise it is empty, and
    // made again when followed again.
    void setFollowing(bool following);

    // The queue's row shown as row.
    std::size_t queueRow(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    Kind kindOf(std::size_t queueRow) const;
    QString statusText(std::size_t queueRow) const;
    // Folder, name, new name and status of row, separated by tabs.
    QString rowText(int row) const;
    // The queue's entries of each kind, as counted when the table was last made.
    std::size_t countOf(Kind kind) const { return m_counts[static_cast<std::size_t>(kind)]; }
    std::size_t queuedCount() const;

signals:
    // The table was made again: its rows, and the counts of each kind.
    void rebuilt();
    // The queue gained or lost rows: its rows are numbered anew, and the table is about
    // to be emptied until it is made again.
    void queueRenumbered();

private:
    void queueChanged(bool structure);
    void postRebuild();
    void rebuild();
    void sortQueue();
    bool passes(std::size_t queueRow, const std::vector<bool>& folderMatches) const;

    QueueModel* m_queue;
    std::vector<std::uint32_t> m_order; // every row of the queue, in the sort order
    bool m_orderCurrent = false;        // m_order is of the queue, its plan and the sort as they are
    std::vector<std::uint32_t> m_byName; // every row of the queue by name, once needed, until the queue changes
    std::vector<std::uint32_t> m_rows;  // the rows of m_order shown
    std::array<std::size_t, static_cast<std::size_t>(Kind::KindCount)> m_counts{};
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    Show m_show = Show::All;
    QByteArray m_text; // ASCII letters folded to lower case
    bool m_following = false;
    bool m_rebuildPosted = false;
};
