/*
 * Shows a window whose child controls stay where they were designed, while scroll bars move them
 * together as one sheet. The first Polish event runs adoptDesign, which records the controls'
 * places and their common extent; from then on a resize sets the scroll bars anew, and the bars'
 * values place the controls. The first show fits the window with its frame into the free area of
 * the screen, and this is repeated while the window manager's frame is awaited. Controls have to
 * be direct children of the form before that Polish event, since later ones are not recorded.
 */
#include "platform/widgets/TForm.h"

#include "platform/widgets/ItemHeightDelegate.h"

#include <QAbstractItemView>
#include <QCloseEvent>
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
    : QWidget(parent), m_horizontal(new QScrollBar(Qt::Horizontal, this)), m_vertical(new QScrollBar(Qt::Vertical, this))
{
    m_horizontal->hide();
    m_vertical->hide();
    m_horizontal->setFocusPolicy(Qt::NoFocus);
    m_vertical->setFocusPolicy(Qt::NoFocus);
    m_horizontal->setAccessibleName(QStringLiteral("Scroll the form sideways"));
    m_vertical->setAccessibleName(QStringLiteral("Scroll the form"));
    // A turn of the wheel or a click on an arrow moves about a line of text.
    m_horizontal->setSingleStep(16);
    m_vertical->setSingleStep(16);
    connect(m_horizontal, &QScrollBar::valueChanged, this, &TForm::placeControls);
    connect(m_vertical, &QScrollBar::valueChanged, this, &TForm::placeControls);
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
    // A spontaneous show comes from the window system, as after a minimize; a form hidden and
    // shown again keeps its size too.
    if (m_fitted || event->spontaneous())
        return;
    m_fitted = true;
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
    if (!frame.isNull()) {
        m_frameAwaited = false;
    } else if (m_frameAwaited) {
        // Until the window manager says, a frame as the style draws one: a title bar and
        // borders.
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        frame = QMargins(border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), border, border);
    }
    const QRect fitted = fittedGeometry(inside, frame, shownOn->availableGeometry());
    // Setting the geometry brings another move or resize, and so another fit while the frame is
    // awaited; an unchanged result ends that round.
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
        if (control == m_horizontal || control == m_vertical)
            continue;
        // The unscrolled place is kept with a plain pointer, so a recorded control has to live as
        // long as the form uses it.
        m_designPlaces.emplace_back(control, control->pos());

        if (control->property("color").toString() == QLatin1String("cl3DLight"))
            useLightColour(control);
        // Sized before the geometry is read below, so that the extent counts the label's final
        // size.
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
        // QRect's right() and bottom() name the last pixel inside: a control at 10 that is 100
        // wide has right() 109 and needs an extent of 110.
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
    // Each bar takes room from the other direction, so one can make the other necessary. With an
    // extent of 400 × 300, a window of 405 × 290 and bars 16 thick, the height needs the vertical
    // bar, which leaves a width of 389 and so needs the horizontal one; the ranges become 0 to 11
    // and 0 to 26.
    bool needHorizontal = width() < m_extent.width();
    bool needVertical = height() < m_extent.height();
    needHorizontal = needHorizontal || (needVertical && width() - barWidth < m_extent.width());
    needVertical = needVertical || (needHorizontal && height() - barHeight < m_extent.height());

    const int viewWidth = width() - (needVertical ? barWidth : 0);
    const int viewHeight = height() - (needHorizontal ? barHeight : 0);
    m_horizontal->setRange(0, std::max(0, m_extent.width() - viewWidth));
    m_horizontal->setPageStep(viewWidth);
    m_horizontal->setGeometry(0, viewHeight, viewWidth, barHeight);
    m_horizontal->setVisible(needHorizontal);
    m_vertical->setRange(0, std::max(0, m_extent.height() - viewHeight));
    m_vertical->setPageStep(viewHeight);
    m_vertical->setGeometry(viewWidth, 0, barWidth, viewHeight);
    m_vertical->setVisible(needVertical);
    m_horizontal->raise();
    m_vertical->raise();
    // Called outright, because the bars signal only when their value changes.
    placeControls();
}

// Starts from the designed places, not the current ones, so repeated scrolling adds up no shift.
void TForm::placeControls()
{
    const QPoint offset(m_horizontal->value(), m_vertical->value());
    for (const auto& [control, place] : m_designPlaces)
        control->move(place - offset);
}

} // namespace platform
