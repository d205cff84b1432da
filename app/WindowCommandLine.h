#pragma once

#include <QByteArray>

#include <optional>

// What the window's command line asks for: the folder (or file) to open, as bytes, or
// an answer printed and an exit status (help and version 0, a wrong command line 2).
// Qt's own options (-style, -platform and the rest) are known and left for Qt; the
// answers need no display, as the window's platform has not started yet.
struct WindowCommandLine {
    std::optional<int> exitStatus;
    QByteArray folder;
};
WindowCommandLine readCommandLine(int argc, char** argv);
