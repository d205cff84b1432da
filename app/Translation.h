#pragma once

class QLocale;

// Loads the window's texts, and Qt's own (the buttons of its boxes), in the language of
// |locale| into the application, in place of any loaded before. English, the language
// the texts are written in, loads nothing. Returns whether the window's texts were found:
// next to the program in the build tree (../translations) or where the package installs them.
bool installTranslation(const QLocale& locale);
