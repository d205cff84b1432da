#pragma once

#include "batch/Words.h"
#include "history/JournalFormat.h"
#include "naming/TileSets.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// Words that tell the user which recorded batch an undo would take back: when it ran,
// how many files it renamed, where, and which tool ran it. now is the local time that
// "today" and "yesterday" are told by.
namespace batchwords {

// |number| with the locale's group separators ("1,000,000"), also where the locale leaves
// them out by default: every count the window shows.
QString grouped(std::size_t number);
// The batch layer's words in the user's language: each format translated in the batch
// context, names decoded, counts grouped.
QString worded(const batch::Words& words);
// The same, or |english| as it stands where a lower layer gave no words for it.
QString wordedOr(const batch::Words& words, const std::string& english);

// "1 file", "1,234 files".
QString counted(std::size_t number, const char* one, const char* many);

// A result for the summary line, and its fewer words for a line too narrow for it.
struct ResultText {
    QString text;
    QString brief;
};

// What a batch's run did.
struct BatchDone {
    std::size_t renamed = 0;
    std::size_t leftAlone = 0; // by the plan
    std::size_t failed = 0;
    std::size_t stillQueued = 0; // after a cancel
    bool cancelled = false;
    std::vector<std::string> reservingFolders; // on volumes without a rename that cannot replace
    bool withoutUndo = false; // it ran although its plan could not go to the undo history
};
// "Renamed 24 files, left 3 alone, 1 failed", "Cancelled: renamed 12 files, 13 stay queued", …
ResultText batchResultText(const BatchDone& done);

// "Renamed 24 files back, 1 could not be, skipped 1 damaged batch", …
ResultText undoResultText(std::size_t renamedBack, bool cancelled, std::size_t failed, std::size_t skipped);

// "today at 12:03", "yesterday at 18:40", "on 22 Dec 2026 at 08:45".
QString when(std::int64_t time, const QDateTime& now);

// "4 files in /home/me/tex, by this window today at 12:03"; "in 3 folders" for more than one.
QString batchText(const history::BatchSummary& batch, const QDateTime& now);

// The queue's menu item: "Undo last batch: 4 files in /home/me/tex, by tile2udim-rename
// today at 12:03", or "Undo last batch" alone when there is no batch to undo.
QString undoItemText(const std::optional<history::BatchSummary>& latest, const QDateTime& now);

// The question asked before an undo: "Undo the last batch?\n\n4 files in ... at 12:03 get
// their old names back." (|latest| says whether it is the last batch or an older one).
QString undoQuestion(const history::BatchSummary& batch, bool latest, const QDateTime& now);

// The question asked before a set of the other u/v base is renamed all the same, naming
// the set in |folder|: "Rename the set /tex/wood_u*_v*.tif (8 files) as ZBrush's names all
// the same?\n\nThis set has no tile in row v0 or column u0: its names are 1-based (Modo). Read
// as ZBrush's, every tile lands one column and one row off."
QString setAsGivenQuestion(const std::string& folder, const naming::UvSet& set, std::size_t files,
                           const naming::Conversion& conversion);

} // namespace batchwords
