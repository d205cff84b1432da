#include "platform/widgets/TForm.h"

#include "platform/widgets/FlatComboBox.h"
#include "platform/widgets/FocusRing.h"
#include "platform/widgets/ItemHeightDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace platform {

QRect fittedGeometry(const QRect& wanted, const QMargins& frame, const QRect& available)
{
    const QRect outer = wanted.marginsAdded(frame);
    if (outer.width() <= available.width() && outer.height() <= available.height())
        return wanted;
    // An inside of 1200 × 600 wanted at (100, 50), with a frame of 5 and a title of 30, on an area
    // of 1000 × 800 at (0, 0): the outside, 1210 × 635 at (95, 20), becomes 1000 × 635 at (0, 20),
    // and the inside returned is 990 × 600 at (5, 50).
    const QSize size = outer.size().boundedTo(available.size());
    // Bounding the size first keeps the upper limit from falling below the lower one, which
    // std::clamp requires.
    const int x = std::clamp(outer.x(), available.left(), available.left() + available.width() - size.width());
    const int y = std::clamp(outer.y(), available.top(), available.top() + available.height() - size.height());
    return QRect(QPoint(x, y), size).marginsRemoved(frame);
}

TForm::TForm(QWidget* parent)
    : QWidget(parent), m_horizontal(new QScrollBar(Qt::Horizontal, this)), m_vertical(new QScrollBar(Qt::Vertical, this)),
      m_focusRing(new FocusRing(this))
{
    m_horizontal->hide();
    m_vertical->hide();
    m_horizontal->setFocusPolicy(Qt::NoFocus);
    m_vertical->setFocusPolicy(Qt::NoFocus);
    m_horizontal->setAccessibleName(QCoreApplication::translate("TForm", "Scroll the form sideways"));
    m_vertical->setAccessibleName(QCoreApplication::translate("TForm", "Scroll the form"));
    // A turn of the wheel or a click on an arrow moves about a line of text.
    m_horizontal->setSingleStep(16);
    m_vertical->setSingleStep(16);
    connect(m_horizontal, &QScrollBar::valueChanged, this, &TForm::placeControls);
    connect(m_vertical, &QScrollBar::valueChanged, this, &TForm::placeControls);
    m_focusFollowed = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

TForm::~TForm()
{
    disconnect(m_focusFollowed);
}

QRect TForm::viewRect() const
{
    return QRect(0, 0, width() - (m_vertical->isVisibleTo(this) ? m_vertical->width() : 0),
                 height() - (m_horizontal->isVisibleTo(this) ? m_horizontal->height() : 0));
}

void TForm::focusMoved(QWidget* now)
{
    // The control of the form that holds the focus: a list's viewport stands for its list.
    // A box or window of its own (a dialog has the form as its parent) holds no control of
    // the form, so the ring leaves the form until the focus comes back.
    QWidget* control = now;
    while (control && !control->isWindow() && control->parentWidget() != this)
        control = control->parentWidget();
    if (!now || !control || control->isWindow() || control->parentWidget() != this || control == m_horizontal
        || control == m_vertical) {
        m_focusRing->follow(nullptr);
        return;
    }
    scrollIntoView(control);
    m_focusRing->follow(control);
}

void TForm::scrollIntoView(QWidget* control)
{
    const auto placed = std::find_if(m_designPlaces.begin(), m_designPlaces.end(),
                                     [&](const auto& design) { return design.first == control; });
    if (placed == m_designPlaces.end())
        return;
    // The control as designed, with room for the focus ring, inside the view: the least
    // scroll that shows it, its top-left corner first where it is larger than the view.
    constexpr int Room = FocusRing::Width + FocusRing::Gap;
    const QRect wanted = QRect(placed->second, control->size()).adjusted(-Room, -Room, Room, Room);
    const QRect view = viewRect();
    const auto scrolled = [](QScrollBar* bar, int first, int last, int visible) {
        int value = bar->value();
        if (last - value > visible)
            value = last - visible;
        if (first < value)
            value = first;
        bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
    };
    scrolled(m_horizontal, wanted.left(), wanted.right() + 1, view.width());
    scrolled(m_vertical, wanted.top(), wanted.bottom() + 1, view.height());
}

void TForm::wheelEvent(QWheelEvent* event)
{
    // A turn of the wheel that no control took scrolls the form; a sideways turn, or a
    // form that scrolls only sideways, scrolls it sideways.
    QScrollBar* bar = event->angleDelta().y() != 0 && m_vertical->isVisibleTo(this) ? m_vertical
                      : m_horizontal->isVisibleTo(this)                             ? m_horizontal
                                                                                    : nullptr;
    if (!bar) {
        QWidget::wheelEvent(event);
        return;
    }
    QCoreApplication::sendEvent(bar, event);
    event->accept();
}

// Changing the window flags hides a window that is already shown, so the style belongs before
// show().
void TForm::setBorderStyle(BorderStyle style)
{
    m_borderStyle = style;
    if (style == SizeToolWin)
        setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    else
        setWindowFlags(Qt::Window);
}

bool TForm::event(QEvent* event)
{
    if (event->type() == QEvent::Polish && !m_adopted)
        adoptDesign();
    if (event->type() == QEvent::ApplicationPaletteChange && m_adopted) {
        // The desktop's palette changed (a dark theme chosen, say): the light colour too.
        const bool handled = QWidget::event(event);
        for (const auto& [control, place] : m_designPlaces) {
            if (control->property("color").toString() == QLatin1String("cl3DLight"))
                useLightColour(control);
        }
        return handled;
    }
    // Left to the event loop, so that the fit's setGeometry does not run inside the handling of
    // the move or resize it answers.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_frameAwaited)
        QTimer::singleShot(0, this, &TForm::fitToScreen);
    return QWidget::event(event);
}

void TForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Qt leaves tool windows out of its last-window-closed rule.
    if (event->isAccepted())
        QCoreApplication::quit();
}

void TForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Before the design is adopted there is no extent to compare with; adoptDesign sets the bars
    // itself.
    if (m_adopted)
        updateScrollBars();
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_fitted || event->spontaneous())
        return;
    m_fitted = true;
    // The designed size is the window's outer size, frame and caption included.
    m_outerSize = size();
    m_outerPlace = pos();
    // A window manager frames the window some time after it is mapped: until the frame is
    // known (for a second at most), each move or resize fits the window again with it.
    m_frameAwaited = true;
    QTimer::singleShot(1000, this, [this] { m_frameAwaited = false; });
    fitToScreen();
}

void TForm::fitToScreen()
{
    const QScreen* shownOn = screen();
    if (!shownOn || isMaximized() || isFullScreen())
        return;
    const QRect inside = geometry();
    QMargins frame(inside.left() - frameGeometry().left(), inside.top() - frameGeometry().top(),
                   frameGeometry().right() - inside.right(), frameGeometry().bottom() - inside.bottom());
    QRect wanted = inside;
    if (!frame.isNull()) {
        m_frameAwaited = false;
        // Once the window manager has framed the window, the frame comes off the designed
        // size, once: the user may size the window as he likes afterwards.
        if (m_outerSize.isValid()) {
            wanted = QRect(m_outerPlace + QPoint(frame.left(), frame.top()), m_outerSize.shrunkBy(frame));
            m_outerSize = QSize();
        }
    } else if (m_frameAwaited) {
        // Until the window manager says, a frame as the style draws one: a title bar and
        // borders.
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        frame = QMargins(border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), border, border);
    }
    const QRect fitted = fittedGeometry(wanted, frame, shownOn->availableGeometry());
    if (fitted != inside)
        setGeometry(fitted);
}

void TForm::useLightColour(QWidget* control)
{
    // The system's 3-D light colour, whatever the palette in use makes of it; taken anew
    // from the palette the control would have without it.
    control->setPalette(QPalette());
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Midlight));
    palette.setColor(QPalette::Button, palette.color(QPalette::Midlight));
    control->setPalette(palette);
}

void TForm::adoptDesign()
{
    m_adopted = true;
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control == m_horizontal || control == m_vertical || control == m_focusRing)
            continue;
        m_designPlaces.emplace_back(control, control->pos());

        if (control->property("color").toString() == QLatin1String("cl3DLight"))
            useLightColour(control);
        // A combo box designed without a frame is a flat one.
        if (auto* box = qobject_cast<QComboBox*>(control); box && !box->hasFrame())
            drawFlat(box);
        if (auto* label = qobject_cast<QLabel*>(control); label && label->property("autoSize").toBool())
            label->adjustSize();
        if (auto* list = qobject_cast<QAbstractItemView*>(control)) {
            if (const int height = list->property("itemHeight").toInt(); height > 0) {
                // A list that draws its rows itself keeps its delegate, which sizes them too.
                if (auto* sized = dynamic_cast<ItemHeightDelegate*>(list->itemDelegate()))
                    sized->setHeight(height);
                else
                    list->setItemDelegate(new ItemHeightDelegate(height, list));
                if (auto* listView = qobject_cast<QListView*>(list))
                    listView->setUniformItemSizes(true);
            }
        }
        const QRect place = control->geometry();
        m_extent = m_extent.expandedTo(QSize(place.right() + 1, place.bottom() + 1));
    }
    if (QWidget* focus = findChild<QWidget*>(m_activeControl))
        focus->setFocus();
    updateScrollBars();
}

void TForm::updateScrollBars()
{
    const int barWidth = m_vertical->sizeHint().width();
    const int barHeight = m_horizontal->sizeHint().height();
    bool needHorizontal = width() < m_extent.width();
    bool needVertical = height() < m_extent.height();
    needHorizontal = needHorizontal || (needVertical && width() - barWidth < m_extent.width());
    needVertical = needVertical || (needHorizontal && height() - barHeight < m_extent.height());

    const int viewWidth = width() - (needVertical ? barWidth : 0);
    const int viewHeight = height() - (needHorizontal ? barHeight : 0);
    // Scrolled to its end, the form shows the focus ring around its furthest controls too.
    constexpr int Room = FocusRing::Width + FocusRing::Gap;
    m_horizontal->setRange(0, needHorizontal ? std::max(0, m_extent.width() + Room - viewWidth) : 0);
    m_horizontal->setPageStep(viewWidth);
    m_horizontal->setGeometry(0, viewHeight, viewWidth, barHeight);
    m_horizontal->setVisible(needHorizontal);
    m_vertical->setRange(0, needVertical ? std::max(0, m_extent.height() + Room - viewHeight) : 0);
    m_vertical->setPageStep(viewHeight);
    m_vertical->setGeometry(viewWidth, 0, barWidth, viewHeight);
    m_vertical->setVisible(needVertical);
    m_horizontal->raise();
    m_vertical->raise();
    placeControls();
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        scrollIntoView(m_focusRing->followed());
}

// Starts from the designed places, not the current ones, so repeated scrolling adds up no shift.
void TForm::placeControls()
{
    const QPoint offset(m_horizontal->value(), m_vertical->value());
    for (const auto& [control, place] : m_designPlaces)
        control->move(place - offset);
}

} // namespace platform
