/*
 * Puts counts, times, recorded batches and the batch layer's Words into the user's language.
 * grouped gives counts their separators, and worded fills a translated format with its parts.
 * batchText describes a batch by its files, folders, tool and time, and undoItemText and
 * undoQuestion set that description into a menu item and a question. Nothing is stored: the texts
 * follow the arguments, the default locale and the translators installed at the call, so a text
 * made before a change of language keeps its old words.
 */
#include "BatchWords.h"

#include "batch/FailureReason.h"
#include "platform/widgets/Paths.h"

#include <QCoreApplication>
#include <QLocale>

namespace batchwords {

namespace {

// The tool as the user knows it; a journal that does not say is "an unknown tool".
QString toolText(const std::string& tool)
{
    // Only this window's own name gets words of its own; another tool's name is shown as the
    // journal has it.
    if (tool == "tile2udim")
        return QCoreApplication::translate("BatchWords", "this window");
    if (tool.empty())
        return QCoreApplication::translate("BatchWords", "an unknown tool");
    return platform::decoded(tool);
}

// How many files the batch renamed, as far as its journal knows.
QString filesText(const history::BatchSummary& batch)
{
    // Without an end record the number really renamed is not known, so the batch's file count
    // stands as the upper bound: 24 files read "up to 24 files".
    const std::size_t files = batch.end ? batch.end->renamedCount : batch.files;
    QString text = counted(files, QT_TRANSLATE_NOOP("BatchWords", "file"), QT_TRANSLATE_NOOP("BatchWords", "files"));
    if (!batch.end)
        text = QCoreApplication::translate("BatchWords", "up to ") + text;
    return text;
}

} // namespace

QString grouped(std::size_t number)
{
    QLocale locale;
    // Clears this one flag in a copy, so the locale's other options and the application's default
    // locale stay as they are. In an English locale 1234567 gives "1,234,567".
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qulonglong>(number));
}

QString worded(const batch::Words& words)
{
    // A count goes before a format, and a format before a name. Words with neither count nor
    // format are a bare name, which is decoded but not translated.
    if (words.count)
        return grouped(*words.count);
    if (!words.format)
        return platform::decoded(words.name);
    // %1 to %9 filled in one pass, so that a part's own "%" stays as it is.
    const QString format = QCoreApplication::translate(batch::wordsContext, words.format);
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A "%" that ends the format or has no digit after it gives -1 and is copied. With one
        // part "a", "100% of %1" becomes "100% of a", while "%2" stays as written because there is
        // no second part. Only one digit is read, so "%12" is part 1 followed by "2".
        const int digit = i + 1 < format.size() && format[i] == QLatin1Char('%') ? format[i + 1].digitValue() : -1;
        if (digit >= 1 && static_cast<std::size_t>(digit) <= words.parts.size()) {
            // A part is Words too and may have a format with parts of its own, hence the call to
            // itself.
            text += worded(words.parts[static_cast<std::size_t>(digit - 1)]);
            // Steps over the digit; the loop steps over the "%".
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

QString wordedOr(const batch::Words& words, const std::string& english)
{
    return words.empty() ? platform::decoded(english) : worded(words);
}

QString counted(std::size_t number, const char* one, const char* many)
{
    // Only exactly 1 takes the singular, so 0 reads "0 files". Callers mark both words with
    // QT_TRANSLATE_NOOP in this context, since the translation tools cannot find them through a
    // variable.
    return QStringLiteral("%1 %2").arg(grouped(number), QCoreApplication::translate("BatchWords", number == 1 ? one : many));
}

ResultText batchResultText(const BatchDone& done)
{
    ResultText result;
    // After a cancel only the renamed and the still queued are told, not those left alone or
    // failed: 12 renamed and 13 queued give the brief "Cancelled: 12 renamed, 13 queued".
    if (done.cancelled) {
        const QString queued = grouped(done.stillQueued);
        result.text = QCoreApplication::translate("BatchWords", "Cancelled: renamed %1, %2 stay queued").arg(counted(done.renamed, QT_TRANSLATE_NOOP("BatchWords", "file"), QT_TRANSLATE_NOOP("BatchWords", "files")), queued);
        result.brief = QCoreApplication::translate("BatchWords", "Cancelled: %1 renamed, %2 queued").arg(grouped(done.renamed), queued);
    } else {
        result.text = QCoreApplication::translate("BatchWords", "Renamed %1, left %2 alone").arg(counted(done.renamed, QT_TRANSLATE_NOOP("BatchWords", "file"), QT_TRANSLATE_NOOP("BatchWords", "files")), grouped(done.leftAlone));
        result.brief = QCoreApplication::translate("BatchWords", "%1 renamed, %2 alone").arg(grouped(done.renamed), grouped(done.leftAlone));
        if (done.failed > 0) {
            result.text += QCoreApplication::translate("BatchWords", ", %1 failed").arg(grouped(done.failed));
            result.brief += QCoreApplication::translate("BatchWords", ", %1 failed").arg(grouped(done.failed));
        }
    }
    // The full text names the folders one by one; the brief one says it once, however many there
    // are.
    for (const std::string& folder : done.reservingFolders)
        result.text += QStringLiteral("; ") + worded(batch::reservedNamesWords(folder));
    if (!done.reservingFolders.empty())
        result.brief += QCoreApplication::translate("BatchWords", "; new names reserved first");
    // Where nothing was renamed there is nothing to undo, so the warning is left out.
    if (done.withoutUndo && done.renamed > 0) {
        result.text += QCoreApplication::translate("BatchWords", " (cannot be undone)");
        result.brief += QCoreApplication::translate("BatchWords", " (no undo)");
    }
    return result;
}

ResultText undoResultText(std::size_t renamedBack, bool cancelled, std::size_t failed, std::size_t skipped)
{
    // The count renamed back is told even when it is 0; the other parts only when they apply. 24
    // back, 1 failed and 1 skipped give the brief "24 renamed back, 1 not, 1 damaged skipped".
    ResultText result{QCoreApplication::translate("BatchWords", "Renamed %1 back").arg(counted(renamedBack, QT_TRANSLATE_NOOP("BatchWords", "file"), QT_TRANSLATE_NOOP("BatchWords", "files"))),
                      QCoreApplication::translate("BatchWords", "%1 renamed back").arg(grouped(renamedBack))};
    if (cancelled) {
        result.text += QCoreApplication::translate("BatchWords", ", cancelled");
        result.brief += QCoreApplication::translate("BatchWords", ", cancelled");
    }
    if (failed > 0) {
        result.text += QCoreApplication::translate("BatchWords", ", %1 could not be").arg(grouped(failed));
        result.brief += QCoreApplication::translate("BatchWords", ", %1 not").arg(grouped(failed));
    }
    if (skipped > 0) {
        result.text += QCoreApplication::translate("BatchWords", ", skipped %1").arg(counted(skipped, QT_TRANSLATE_NOOP("BatchWords", "damaged batch"), QT_TRANSLATE_NOOP("BatchWords", "damaged batches")));
        result.brief += QCoreApplication::translate("BatchWords", ", %1 damaged skipped").arg(grouped(skipped));
    }
    return result;
}

QString when(std::int64_t time, const QDateTime& now)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    const QString clock = at.toString(QStringLiteral("HH:mm"));
    // Counts calendar days, not spans of 24 hours: a batch run at 23:50 is "yesterday" at 00:10. A
    // time later than today gives a negative number and is told by its date.
    const qint64 days = at.date().daysTo(now.date());
    if (days == 0)
        return QCoreApplication::translate("BatchWords", "today at ") + clock;
    if (days == 1)
        return QCoreApplication::translate("BatchWords", "yesterday at ") + clock;
    // The date's pattern is translated as well, so that a language can order day, month and year
    // its own way.
    return QCoreApplication::translate("BatchWords", "on %1 at %2").arg(QLocale().toString(at.date(), QCoreApplication::translate("BatchWords", "d MMM yyyy", "the date of a batch, as QDate::toString reads it")), clock);
}

QString batchText(const history::BatchSummary& batch, const QDateTime& now)
{
    // A single folder is shown by its path, any other number as a count.
    const QString where = batch.folders.size() == 1 ? platform::decoded(batch.folders.front())
                                                    : QCoreApplication::translate("BatchWords", "%1 folders").arg(grouped(batch.folders.size()));
    // All four texts go into one arg call, which fills them in one pass: a "%2" in a folder's name
    // stays as it is.
    QString text = QCoreApplication::translate("BatchWords", "%1 in %2, by %3 %4").arg(filesText(batch), where, toolText(batch.tool), when(batch.time, now));
    // As the tool's history says it: a batch that did not run to its end says why.
    if (batch.end && batch.end->cancelled)
        text += QCoreApplication::translate("BatchWords", ", cancelled");
    else if (batch.end && batch.end->stopped)
        text += QCoreApplication::translate("BatchWords", ", stopped");
    if (batch.undoneInPart)
        text += QCoreApplication::translate("BatchWords", ", undone in part");
    return text;
}

QString undoItemText(const std::optional<history::BatchSummary>& latest, const QDateTime& now)
{
    if (!latest)
        return QCoreApplication::translate("BatchWords", "Undo last batch");
    return QCoreApplication::translate("BatchWords", "Undo last batch: ") + batchText(*latest, now);
}

QString undoQuestion(const history::BatchSummary& batch, bool latest, const QDateTime& now)
{
    return QCoreApplication::translate("BatchWords", "%1\n\n%2: they get their old names back.")
        .arg(latest ? QCoreApplication::translate("BatchWords", "Undo the last batch?") : QCoreApplication::translate("BatchWords", "Undo this earlier batch?"), batchText(batch, now));
}

QString setAsGivenQuestion(const std::string& folder, const naming::UvSet& set, std::size_t files,
                           const naming::Conversion& conversion)
{
    // The words come as a clause but stand as a sentence of their own in the question, so the
    // first letter is raised.
    QString reason = worded(batch::otherConventionWords(set.seen, conversion));
    reason[0] = reason[0].toUpper();
    // Expects a conversion that starts from a u/v form: whatever is not Uv0 is worded as Modo's.
    const QString names = conversion.from == naming::Form::Uv0 ? QCoreApplication::translate("BatchWords", "ZBrush's") : QCoreApplication::translate("BatchWords", "Modo's");
    // A folder that ends with a slash, such as the root, gets no second one: "/" and "wood" give
    // "/wood_u*_v*.tif".
    const QString path = platform::decoded(folder + (folder.ends_with('/') ? "" : "/") + set.prefix + "_u*_v*" + set.extension);
    return QCoreApplication::translate("BatchWords", "Rename the set %1 (%2) as %3 names all the same?\n\n%4.\n\nIf they are not %3 names, every tile "
                          "lands one column and one row off.")
        .arg(path, files == 1 ? QCoreApplication::translate("BatchWords", "1 file") : QCoreApplication::translate("BatchWords", "%1 files").arg(grouped(files)), names, reason);
}

} // namespace batchwords
