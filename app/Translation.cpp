/*
 * Swaps the application's two translators, one for Qt's own texts and one for the window's, for
 * new ones loaded for a locale; file-level pointers keep the current pair so the next call can
 * replace it.
 */
#include "Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

QTranslator* windowTexts = nullptr;
QTranslator* qtTexts = nullptr;

// A new translator for the application in place of |slot|'s.
QTranslator* replaced(QTranslator*& slot)
{
    if (slot) {
        QCoreApplication::removeTranslator(slot);
        delete slot;
    }
    // The application owns the translator, so it must exist before this runs.
    slot = new QTranslator(QCoreApplication::instance());
    return slot;
}

} // namespace

bool installTranslation(const QLocale& locale)
{
    QTranslator* qt = replaced(qtTexts);
    // A miss here leaves Qt's texts untranslated and doesn't affect the returned value.
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    QTranslator* window = replaced(windowTexts);
    const QString folders[] = {QCoreApplication::applicationDirPath() + QStringLiteral("/../translations"),
                               QStringLiteral(TILE2UDIM_TRANSLATIONS)};
    // The first folder with a match wins, so the build tree goes before the installed path.
    for (const QString& folder : folders) {
        if (window->load(locale, QStringLiteral("tile2udim"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(window);
            return true;
        }
    }
    return false;
}
