#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <memory>

class QProgressDialog;
class QWidget;

// Reports a batch's progress: once the batch has run for about half a second, a modal
// dialog on the window shows "n of m" and offers Cancel. The dialog goes with this object.
class BatchProgress {
public:
    // The dialog is redrawn at most four times a second: a batch of a million renames
    // would otherwise spend a tenth of its time drawing it.
    static constexpr qint64 RedrawIntervalMs = 250;

    BatchProgress(QWidget* parent, QString what);
    ~BatchProgress();

    // Returns false once the user has pressed Cancel.
    bool operator()(std::size_t done, std::size_t total);

private:
    QWidget* m_parent;
    QString m_what;
    QElapsedTimer m_running;
    QElapsedTimer m_sinceUpdate;
    std::unique_ptr<QProgressDialog> m_dialog;
};
