#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

// How long a test waits for what must come, in milliseconds: long enough for a machine
// under load, as each wait ends as soon as what it waits for has come.
constexpr int Patience = 30000;

// Lets a failed comparison show Qt strings as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// What an error box showed.
struct ShownBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon;
    Qt::TextFormat format; // PlainText, so that a name with "<" or "&" shows as it is
};

// Runs action and returns the first error box it shows, which is closed at once; its
// details, when it has any, go to details.
inline std::optional<ShownBox> errorBoxDuring(const std::function<void()>& action, QString* details = nullptr)
{
    std::optional<ShownBox> shown;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (!shown) {
                shown = ShownBox{box->text(), box->windowTitle(), box->icon(), box->textFormat()};
                if (details)
                    *details = box->detailedText();
            }
            box->accept();
        }
    });
    watcher.start();
    action();
    return shown;
}

// Shows window and waits until it is on screen and ready() holds, then lets it handle
// what else is pending. The folder browser's lists read their folder just after their
// first paint; ready() says when that is done.
inline bool showAndWait(QWidget* window, const std::function<bool()>& ready)
{
    window->show();
    if (!QTest::qWaitForWindowExposed(window, Patience) || !QTest::qWaitFor(ready, Patience))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// Clicks row of a list as a user would, with the given keys held.
inline void clickRow(QAbstractItemView* list, int row, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    const QRect place = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, place.center());
}

inline void doubleClickRow(QAbstractItemView* list, int row)
{
    const QPoint centre = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

// Presses key in window as a user would. A window's shortcuts (F5, Ctrl+Z) reach it only
// while it is the active window, which it may not be yet, or no longer after a dialog:
// it is activated first, and waited for.
inline void pressInActiveWindow(QWidget* window, Qt::Key key, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, Patience)) << "the window never became active";
    QTest::keyClick(window, key, keys);
}

