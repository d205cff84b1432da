#pragma once

#include "history/JournalFormat.h"
#include "naming/TileSets.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Words that tell the user which recorded batch an undo would take back: when it ran,
// how many files it renamed, where, and which tool ran it. now is the local time that
// "today" and "yesterday" are told by.
namespace batchwords {

// "today at 12:03", "yesterday at 18:40", "on 22 Dec 2026 at 08:45".
QString when(std::int64_t time, const QDateTime& now);

// "4 files in /home/me/tex, by this window today at 12:03"; "in 3 folders" for more than one.
QString batchText(const history::BatchSummary& batch, const QDateTime& now);

// The queue's menu item: "Undo last batch: 4 files in /home/me/tex, by tile2udim-rename
// today at 12:03", or "Undo last batch" alone when there is no batch to undo.
QString undoItemText(const std::optional<history::BatchSummary>& latest, const QDateTime& now);

// The question asked before an undo: "Undo the last batch?\n\n4 files in ... at 12:03 get
// their old names back." (latest says whether it is the last batch or an older one).
QString undoQuestion(const history::BatchSummary& batch, bool latest, const QDateTime& now);

// The question asked before a set of the other u/v base is renamed all the same, naming
// the set in folder: "Rename the set /tex/wood_u*_v*.tif (8 files) as ZBrush's names all
// the same?\n\nThis set has no tile in row v0 or column u0: its names are 1-based (Modo). Read
// as ZBrush's, every tile lands one column and one row off."
QString setAsGivenQuestion(const std::string& folder, const naming::UvSet& set, std::size_t files,
                           const naming::Conversion& conversion);

} // namespace batchwords
