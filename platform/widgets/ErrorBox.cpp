/*
 * Builds the caption, text and parent window of the application's error box and shows it. The
 * helpers can be used alone, and showErrorBox combines them; EInOutError turns an errno value into
 * a message that such a box can show.
 */
#include "platform/widgets/ErrorBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cerrno>

namespace platform {

QString applicationTitleFor(const QString& executablePath)
{
    QString title = QFileInfo(executablePath).fileName();
    // Without a dot indexOf gives -1, and left(-1) keeps the whole name. /opt/My.Tool.bin becomes
    // "my" here and "My" below; a name that starts with a dot becomes empty.
    title = title.left(title.indexOf(QLatin1Char('.'))).toLower();
    if (!title.isEmpty())
        title[0] = title[0].toUpper();
    return title;
}

QString applicationTitle()
{
    return applicationTitleFor(QCoreApplication::applicationFilePath());
}

QString withPeriod(const QString& message)
{
    // The digit that ends "I/O error 5" comes after "." in code order, so that message gets its
    // period.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QWidget* dialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // inherits goes by class name and also matches classes derived from the one named.
        if (window->inherits("platform::TForm") && window->isVisible())
            return window;
    }
    return nullptr;
}

void showErrorBox(const QString& message, const QString& details)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), withPeriod(message), QMessageBox::Ok, dialogParent());
    // With automatic detection, a message or path that looks like HTML would be rendered instead
    // of shown as it is.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

std::string inOutErrorText(int code)
{
    switch (code) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
        return "File access denied";
    default:
        return "I/O error " + std::to_string(code);
    }
}

EInOutError::EInOutError(int code, const QByteArray& path)
    : std::runtime_error(path.isEmpty() ? inOutErrorText(code) : inOutErrorText(code) + ": " + path.toStdString()),
      m_code(code)
{
}

} // namespace platform
