#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QScrollBar;

namespace platform {

class FocusRing;

// Where a window goes whose inside wants |wanted| and whose frame adds |frame|, on a screen
// whose free area is |available|: as |wanted| when it is no larger than that area, else
// made as large as the area allows and placed inside it, as near to where it wanted
// to be as it can.
QRect fittedGeometry(const QRect& wanted, const QMargins& frame, const QRect& available);

// A window built from a form description: its controls keep their designed place and
// size whatever the window's size, and scroll bars appear when the window is smaller
// than the controls' extent. It also applies the form's settings that Qt has
// no property for: the border style, the control that has the focus at start, and the
// per-control settings "color" ("cl3DLight", the system's 3-D light colour), "itemHeight"
// (lists) and "autoSize" (labels). Closing the form ends the event loop, tool window or not.
// A form larger than the free area of its screen is made to fit in it when it is shown,
// and scrolls: the mouse wheel over it scrolls it, and a control that gets the focus is
// scrolled into view. A ring around the control that has the focus shows where it is.
class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(BorderStyle borderStyle READ borderStyle WRITE setBorderStyle)
    Q_PROPERTY(QString activeControl READ activeControl WRITE setActiveControl)

public:
    enum BorderStyle { Sizeable, SizeToolWin };
    Q_ENUM(BorderStyle)

    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    QString activeControl() const { return m_activeControl; }
    void setActiveControl(const QString& name) { m_activeControl = name; }

    // The bottom-right corner of the furthest control, as designed.
    QSize designExtent() const { return m_extent; }
    // The part of the form's area that shows the controls, between the scroll bars.
    QRect viewRect() const;
    const FocusRing* focusRing() const { return m_focusRing; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void adoptDesign();
    void updateScrollBars();
    void placeControls();
    void fitToScreen();
    void focusMoved(QWidget* now);
    void scrollIntoView(QWidget* control);
    static void useLightColour(QWidget* control);

    BorderStyle m_borderStyle = Sizeable;
    QString m_activeControl;
    QScrollBar* m_horizontal;
    QScrollBar* m_vertical;
    FocusRing* m_focusRing;
    QMetaObject::Connection m_focusFollowed; // ended before the controls go, whose going moves the focus
    std::vector<std::pair<QWidget*, QPoint>> m_designPlaces;
    QSize m_extent;
    QSize m_outerSize; // the designed outer size, until the window manager's frame is known
    QPoint m_outerPlace; // where the frame was placed
    bool m_adopted = false;
    bool m_fitted = false; // fitted to the screen when first shown
    bool m_frameAwaited = false; // fitted again once the window manager's frame is known
};

} // namespace platform
