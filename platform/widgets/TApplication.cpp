#include "platform/widgets/TApplication.h"

#include "platform/widgets/ErrorBox.h"
#include "platform/fs/Memory.h"

namespace platform {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The program ends when its main form closes (TForm sees to it), never because a
    // dialog closed while the main form, a tool window, is not counted as a window.
    setQuitOnLastWindowClosed(false);
    // A folder of a million files makes blocks of tens of megabytes, read and dropped.
    giveLargeBlocksBack();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    reportErrors([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace platform
