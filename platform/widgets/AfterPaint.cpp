/*
 * Waits for a widget's next paint event with an event filter, then queues the work on the widget's
 * event loop. The filter object is a child of the widget, so it goes when the widget does, as does
 * work still queued.
 */
#include "platform/widgets/AfterPaint.h"

#include <QEvent>

namespace platform {

namespace {

class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<void()> work) : QObject(widget), m_widget(widget), m_work(std::move(work))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // Removed at once, since deleteLater acts only later and another paint before then would
        // queue the work again, already moved from.
        m_widget->removeEventFilter(this);
        // Queued: the paint under way is done and on screen first.
        QMetaObject::invokeMethod(m_widget, std::move(m_work), Qt::QueuedConnection);
        deleteLater();
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void()> m_work;
};

} // namespace

void afterNextPaint(QWidget* widget, std::function<void()> work)
{
    new PaintWatch(widget, std::move(work));
}

} // namespace platform
