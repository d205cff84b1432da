#pragma once

#include <QString>

class QLabel;
class QueueModel;

// The line at the top right: what the last batch or undo did, until the queue changes,
// else the sum of the queue's plan. It keeps its place and size: a text too long for it
// is said in its fewer words, and cut only when even those do not fit; its tooltip holds
// it in full, with what is still queued after a result.
class SummaryLine {
public:
    SummaryLine(QLabel* label, const QueueModel* queue) : m_label(label), m_queue(queue) {}

    // A result, and its fewer words for a line too narrow for it (none: it is cut).
    void setResult(const QString& text, const QString& brief = {});
    void clearResult();
    // Shows the result, or the plan's sum, as it is now.
    void show();

private:
    QLabel* m_label;
    const QueueModel* m_queue;
    QString m_result;
    QString m_brief;
};
