#pragma once

#include "QtTestSupport.h"
#include "TileMapCanvas.h"
#include "Unit1.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

#include <cstddef>

// Shows the main window (Form1) and waits until it is on screen with its folder read.
inline bool showMainWindow()
{
    return showAndWait(Form1, [] { return Form1->FileListBox1->hasRead(); });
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
