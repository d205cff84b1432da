#pragma once

#include "batch/RenameQueue.h"

class QListWidget;
namespace platform {
class TFileListBox;
}

// The file list as the queue operations read it.
class FileListSource : public batch::SourceList {
public:
    explicit FileListSource(const platform::TFileListBox& list) : m_list(list) {}
    std::string folder() const override;
    std::size_t count() const override;
    std::string name(std::size_t row) const override;
    std::vector<std::size_t> selectedRows() const override;

private:
    const platform::TFileListBox& m_list;
};

// The queue list box: each entry shows its bare name and keeps its name and folder as bytes.
class ListBoxQueue : public batch::QueueList {
public:
    explicit ListBoxQueue(QListWidget& list) : m_list(list) {}
    std::size_t count() const override;
    batch::QueueEntry entry(std::size_t row) const override;
    std::vector<std::size_t> selectedRows() const override;
    void append(std::vector<batch::QueueEntry> entries) override;
    void removeRows(const std::vector<std::size_t>& rows) override;
    void clear() override;

private:
    QListWidget& m_list;
};
