/*
 * Keeps a click-through overlay as a sibling of one control, so that it can paint outside that
 * control's rectangle. follow() chooses the control and puts an event filter on it, which runs
 * place() again whenever the control moves, resizes, shows, hides or restacks. Painting then fills
 * whatever the mask set by place() leaves.
 */
#include "platform/widgets/FocusRing.h"

#include "platform/widgets/Contrast.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

namespace platform {

FocusRing::FocusRing(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("FocusRing"));
    setAccessibleName(QCoreApplication::translate("FocusRing", "Focus ring"));
    hide();
}

void FocusRing::follow(QWidget* control)
{
    if (control == m_control)
        return;
    if (m_control)
        m_control->removeEventFilter(this);
    m_control = control;
    // A control without a parent leaves no widget to hold the ring beside it, so no filter is
    // installed.
    if (!control || !control->parentWidget()) {
        hide();
        return;
    }
    // Both geometries must be in the same parent's coordinates. setParent() also hides the ring
    // until place() shows it.
    if (parentWidget() != control->parentWidget())
        setParent(control->parentWidget());
    control->installEventFilter(this);
    place();
}

QColor FocusRing::colour() const
{
    const QWidget* under = parentWidget() ? parentWidget() : this;
    const QColor background = under->palette().color(under->backgroundRole());
    return readableOn(palette().color(QPalette::Active, QPalette::Highlight), background, ReadableContrast);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            place();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::place()
{
    if (!m_control || !m_control->isVisible()) {
        hide();
        return;
    }
    // Reach is 3: a 100 by 20 control at (10, 10) gets a 106 by 26 ring at (7, 7).
    constexpr int Reach = Width + Gap;
    setGeometry(m_control->geometry().adjusted(-Reach, -Reach, Reach, Reach));
    // A mask keeps the ring off the control, so that it hides nothing of it.
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(Width, Width, -Width, -Width))));
    show();
    raise();
    update();
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colour());
}

} // namespace platform
