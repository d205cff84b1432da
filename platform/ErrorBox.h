#pragma once

#include <QString>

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

// Shows the application's error box: stop icon, one OK button, the application title as
// caption, modal to the whole application.
void showErrorBox(const QString& message);

// A folder or drive that could not be entered, with the text for its errno value.
class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(int code);
    int code() const { return m_code; }

private:
    int m_code;
};

std::string inOutErrorText(int code);

// Runs action; an error escaping it is shown in the error box, and the program goes on.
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
