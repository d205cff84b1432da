#pragma once

#include "QtTestSupport.h"
#include "TileMapCanvas.h"
#include "TileMapWindow.h"
#include "Unit1.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include <cstddef>

// Shows the main window (Form1) and waits until it is on screen with its folder read,
// and active, as a desktop makes a window it shows: its focus and shortcuts work then.
inline bool showMainWindow()
{
    if (!showAndWait(Form1, [] { return Form1->FileListBox1->hasRead(); }))
        return false;
    Form1->activateWindow();
    return QTest::qWaitForWindowActive(Form1, Patience);
}

// What hovering over the tile udim of set on the tile map's canvas shows.
inline QString toolTipOver(TileMapCanvas* canvas, std::size_t set, int udim)
{
    QToolTip::hideText();
    const QPoint centre = canvas->cellRect(set, udim).center();
    QHelpEvent help(QEvent::ToolTip, centre, canvas->mapToGlobal(centre));
    QApplication::sendEvent(canvas, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The tile map's heading, as its window shows it.
inline QString headingOf(const TileMapWindow* window)
{
    return window->findChild<QLabel*>(QStringLiteral("heading"))->text();
}

// The problems the last check found, as listed above the grid; empty while none are shown.
inline QString problemsOf(const TileMapWindow* window)
{
    const QLabel* problems = window->findChild<QLabel*>(QStringLiteral("problems"));
    return problems->isVisible() ? problems->text() : QString();
}

// Where the tiles of a set are drawn on the canvas: the smallest rectangle round them all.
inline QRect tilesOf(const TileMapCanvas* canvas, std::size_t set)
{
    QRect tiles;
    for (const TileRows& rows : canvas->map().sets[set].rows) {
        for (int row = rows.first; row <= rows.last; ++row) {
            for (int column = 0; column < 10; ++column) // a UDIM row's ten tiles
                tiles |= canvas->cellRect(set, 1001 + row * 10 + column);
        }
    }
    return tiles;
}
