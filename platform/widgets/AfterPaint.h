#pragma once

#include <QWidget>

#include <functional>

namespace platform {

// Runs |work| once, just after the next paint of |widget| has reached the screen, unless
// |widget| is gone by then: for what takes a moment (listing a large folder) and can be
// shown a moment later, so that the window is on screen at once.
void afterNextPaint(QWidget* widget, std::function<void()> work);

} // namespace platform
