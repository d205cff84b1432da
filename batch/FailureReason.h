#pragma once

#include "naming/TileName.h"
#include "naming/TileSets.h"

#include "batch/BatchRun.h"
#include "batch/Words.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

enum class Status : std::uint8_t;

// A short word for each reason a file is left alone or fails, stable across versions,
// for scripts to branch on beside the reason's words: "taken", "too-long", "missing".
// Each word is listed in tile2udim-rename-json(5).
// Why the plan leaves an entry of status alone; empty for a rename.
std::string_view statusCode(Status status);
// Why a rename failed with the errno value error.
std::string_view renameFailureCode(int error);
// The folder of a queued file cannot be opened, or was replaced since it was listed.
inline constexpr std::string_view badFolderCode = "bad-folder";
// The file is not the one a plan or a batch saw: another file now bears its name.
inline constexpr std::string_view changedCode = "changed";
// An entry of a reviewed plan that the planner would not make (added or edited by hand).
inline constexpr std::string_view notPlannedCode = "not-planned";
// A tile file whose header cannot be read.
inline constexpr std::string_view damagedCode = "damaged";

// Each text below is said as Words, for the window to word in the user's language, and in
// English, as the tool writes it (english() of the same Words).

// Says in plain words why renaming a file to newName failed with the errno value error.
Words renameFailureWords(int error, std::string_view newName);
std::string renameFailureReason(int error, std::string_view newName);

// Says in plain words that otherName, queued in the same folder, would get newName too.
Words sharedNameWords(std::string_view otherName, std::string_view newName);

// Says in plain words what a texture set's names show (seen) and why conversion leaves
// it alone: "this set has no tile in row v0 or column u0: its names are 1-based (Modo):
// pick a conversion from Modo". Its two halves, what was seen and what follows, apart.
Words otherConventionWords(const naming::UvSeen& seen, const naming::Conversion& conversion);
std::string otherConventionReason(const naming::UvSeen& seen, const naming::Conversion& conversion);
Words otherConventionSeenWords(const naming::UvSeen& seen, const naming::Conversion& conversion);
std::string otherConventionSeen(const naming::UvSeen& seen, const naming::Conversion& conversion);
// "its names are 1-based (Modo): pick a conversion from Modo"
Words otherConventionVerdictWords(const naming::UvSeen& seen, const naming::Conversion& conversion);
// The same with what to do first, so that it stays when the text is cut at its end:
// "pick a conversion from Modo: this set's names are 1-based, with no tile in row v0 or
// column u0". A set whose names fit neither base has no advice.
// What to do alone, "pick a conversion from Modo"; for a set without advice, as above.
Words otherConventionAdviceWords(const naming::UvSeen& seen, const naming::Conversion& conversion);
Words otherConventionAdviceFirstWords(const naming::UvSeen& seen, const naming::Conversion& conversion);
// The verdict of |sets| sets alike in it, said together: "2 sets' names are 1-based
// (Modo): pick a conversion from Modo"; with adviceFirst, what to do first: "pick a
// conversion from Modo (2 sets)".
Words otherConventionSetsVerdictWords(const naming::UvSeen& seen, const naming::Conversion& conversion, std::size_t sets,
                                      bool adviceFirst);

// 1234567 as "1,234,567", as the tool's words write counts.
std::string withThousands(std::size_t number);

// "1 file was not tried", "12,345 files were not tried".
Words notTriedWords(std::size_t count);
std::string notTriedText(std::size_t count);

// Says that an undo passed over the batch |id|, whose journal is damaged, and why:
// "skipped the damaged batch 0179…: it is cut short".
std::string skippedBatchReason(std::string_view id, const std::string& why);
Words skippedBatchWords(std::string_view id, Words why);

// Says in plain words what stopped a volume of a run: "the disk is read-only; 12 files
// were not tried in /mnt/ro".
Words stopWords(const RunStop& stop);
std::string stopText(const RunStop& stop);
// "the renames in /mnt/usb/tex may not survive a crash: the disk could not be read or written"
Words syncProblemWords(const SyncProblem& problem);
std::string syncProblemText(const SyncProblem& problem);

// Says in plain words why the folder of a queued file could not be opened.
Words folderFailureWords(int error);
// That the folder of a queued file is not the one listed.
Words folderReplacedWords();

// True for a failure that will come back for every further file of the batch (a disk
// that is read-only, full or failing), so that going on would only repeat it.
bool failsForEveryFile(int error);

// Says in plain words why the batch stopped at a failure and how many files it left
// untried, and where, for example "the disk is read-only; 99,999 files were not tried in
// /mnt/a, /mnt/b, /mnt/c and 2 more folders". With no file left untried, only the cause.
Words stoppedBatchWords(int error, std::size_t notTried, const std::vector<std::string>& folders = {});

// Says in plain words that a file of a reviewed plan is not the one the plan saw, and
// that the planner would not give a file of a reviewed plan its new name.
Words changedSincePlanWords();
std::string changedSincePlanReason();
Words notPlannedWords(std::string_view plannedName);
std::string notPlannedReason(std::string_view plannedName);

// Says in plain words that the volume of folder offers no rename that cannot replace,
// so each new name on it was reserved first.
Words reservedNamesWords(std::string_view folder);
std::string reservedNamesNote(std::string_view folder);

} // namespace batch
