/*
 * Sends every event through reportErrors, so one whose handling ends in a reported error counts as
 * not handled.
 */
#include "platform/TApplication.h"

#include "platform/ErrorBox.h"

namespace platform {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    reportErrors([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace platform
