#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

#include <stdexcept>
#include <string>

namespace platform {

// The title of the application: the executable's file name without its folder, cut at
// its first ".", with its first character in upper case and the rest in lower case.
QString applicationTitleFor(const QString& executablePath);
QString applicationTitle();

// The error box's text: the message with a "." added, unless it is empty or already
// ends in a character at or below "." in code order (".", "!", ")", a space, ...).
QString withPeriod(const QString& message);

// The window a dialog belongs to: the modal dialog or window in front, else the
// application's main form, so that a dialog is centred on it and never stands alone.
QWidget* dialogParent();

// Shows the application's error box: stop icon, one OK button, the application title as
// caption, modal to the whole application, centred on its window. |details|, when given,
// can be unfolded and copied.
void showErrorBox(const QString& message, const QString& details = {});

// A folder or drive that could not be entered, with the text for its errno value and,
// when given, the path (as bytes) it is about: "File not found: /home/a/tex".
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code, const QByteArray& path = {});
    int code() const { return m_code; }

private:
    int m_code;
};

std::string inOutErrorText(int code);

// Runs |action|; an error escaping it is shown in the error box, and the program goes on.
template <typename Action>
void reportErrors(Action&& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showErrorBox(QString());
    }
}

} // namespace platform
