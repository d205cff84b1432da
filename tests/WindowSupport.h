#pragma once

#include "QtTestSupport.h"
#include "TileMapCanvas.h"
#include "Unit1.h"

#include <QApplication>
#include <QHelpEvent>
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
