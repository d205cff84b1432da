#pragma once

#include <QElapsedTimer>

#include <cstddef>
#include <memory>

class QProgressDialog;
class QWidget;

// Reports a batch's progress: once the batch has run for about half a second, a modal
// dialog shows how far it is and offers Cancel.
class BatchProgress {
public:
    explicit BatchProgress(QWidget* parent);
    ~BatchProgress();

    // Returns false once the user has pressed Cancel.
    bool operator()(std::size_t done, std::size_t total);

private:
    QWidget* m_parent;
    QElapsedTimer m_running;
    QElapsedTimer m_sinceUpdate;
    std::unique_ptr<QProgressDialog> m_dialog;
};
