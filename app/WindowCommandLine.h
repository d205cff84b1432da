#pragma once

#include <QByteArray>

#include <optional>

// What the window's command line asks for: the folder (or file) to open, as bytes, or
// an answer printed and an exit status (help and version 0, no display to open the
// window on 1, a wrong command line 2). Qt's own options (-style, -platform and the
// rest) are known and left for Qt; the answers need no display, as the window's
// platform has not started yet. Without DISPLAY or WAYLAND_DISPLAY there is no display,
// unless QT_QPA_PLATFORM or -platform names the platform to use.
struct WindowCommandLine {
    std::optional<int> exitStatus;
    QByteArray folder;
};
WindowCommandLine readCommandLine(int argc, char** argv);
