#pragma once

#include "naming/TileName.h"

#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum ExitStatus { Success = 0, SomeFailed = 1, UsageError = 2 };

struct Options {
    naming::Conversion conversion; // -f, -t, --udim-separator
    bool listSets = false; // --sets: list the texture sets instead of renaming
    bool check = false;    // --check: check the delivery's materials and images instead of renaming
    bool dryRun = false;
    bool recursive = false;
    bool quiet = false;
    bool undo = false;    // rename the latest batch not undone back
    std::string undoId;   // --undo ID: the one batch to rename back, as --history lists it
    bool noHistory = false; // --no-history: rename also when the undo history cannot be written
    bool history = false; // list the recorded batches
    bool nullSeparated = false; // -0: records as NUL-ended OLD and NEW, unquoted
    unsigned jobs = 1;          // -j: folders renamed at the same time
    std::vector<std::string> paths; // as given, bytes
};

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Action::Run;
    Options options;
};

// Reads the options and PATHs in the GNU way (options may follow PATHs, "--" ends
// them). When the command line is wrong the reason is already on standard error and
// the action is Refuse.
CommandLine parseCommandLine(int argc, char** argv);

// Writes "tile2udim-rename: MESSAGE" (when there is one) and the pointer to --help
// on standard error.
void printUsageError(std::string_view message);

std::string_view helpText();
std::string_view versionText();

} // namespace cli
