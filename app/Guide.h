#pragma once

class QWidget;
class TForm1;

// What helps a user learn the window: a tooltip and an accessible name on each control,
// the help (F1) and the About box (Shift+F1), both also in the form's context menu.
void explainControls(TForm1& form);

// The help: the keys, and what the colours and reasons of the queue rows and the tile
// map mean. One box, not modal, raised again when asked for again.
void showHelp(TForm1& form);
void showAbout(QWidget* parent);
