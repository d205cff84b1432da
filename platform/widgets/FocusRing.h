#pragma once

#include <QPointer>
#include <QWidget>

namespace platform {

// A ring drawn around the control that has the focus, in the margin around it, so that
// whatever the style draws of focus, where the focus is can be seen at a glance: two
// pixels wide, at least 4.5 : 1 against the background it lies on.
class FocusRing : public QWidget {
public:
    static constexpr int Width = 2;
    static constexpr int Gap = 1; // between the control and the ring

    explicit FocusRing(QWidget* parent = nullptr);

    // Follows |control| (placed in its parent, above it), or hides with none.
    void follow(QWidget* control);
    QWidget* followed() const { return m_control; }
    // The ring's colour on the background it is drawn on.
    QColor colour() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QPointer<QWidget> m_control;
};

} // namespace platform
