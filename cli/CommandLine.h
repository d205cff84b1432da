#pragma once

#include "naming/TileName.h"

#include "platform/fs/NameList.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum ExitStatus { Success = 0, SomeFailed = 1, UsageError = 2 };

struct Options {
    naming::Conversion conversion; // -f, -t, --udim-separator
    bool ignoreBase = false; // --ignore-base: rename sets of the other u/v base as --from reads them
    bool listSets = false; // --sets: list the texture sets instead of renaming
    bool check = false;    // --check: check the delivery's materials and images instead of renaming
    bool dryRun = false;
    bool recursive = false;
    bool quiet = false;
    bool undo = false;    // rename the latest batch not undone back
    std::string undoId;   // --undo ID: the one batch to rename back, as --history lists it
    bool noHistory = false; // --no-history: rename also when the undo history cannot be written
    bool history = false; // list the recorded batches
    std::string historyId; // --history ID: print that batch's renames
    bool verify = false;   // --history --verify: read every journal whole
    std::string applyPlan; // --apply PLAN: the file of a reviewed plan (-n --json) to run
    bool nullSeparated = false; // -0: records as NUL-ended OLD and NEW, unquoted
    bool json = false;          // --json: records as one JSON object a line
    unsigned jobs = 1;          // -j: folders renamed at the same time
    std::optional<std::string> filesFrom; // --files0-from: the file of NUL-ended PATHs, "-" for standard input
    std::vector<std::string> paths; // as given, bytes
    // Read from the --files0-from list, in its stead; given back once the files are
    // listed, by a command that has the options only to read.
    mutable platform::NameList listedPaths;
};

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, PrintCompletion, Refuse };
    Action action = Action::Run;
    Options options;
    std::string completionShell; // for PrintCompletion: bash, zsh or fish
};

// One option of the tool, as the command line reads it, --help shows it and the shells
// complete it: the one place where an option is named.
struct OptionEntry {
    enum class Argument { None, Required, Optional };
    // What the option's argument is, for completion.
    // FromForm: a form or uv-any, which --from alone takes.
    enum class Value { None, Form, FromForm, Separator, Count, BatchId, File, Shell };
    // What may follow the option on the command line, for completion: PATHs, no PATH
    // (--history), nothing at all (--help) or the id of a batch (--undo).
    enum class Operands { Paths, Nothing, Alone, BatchId };

    const char* name;            // the long name, without "--"
    char letter;                 // the short name, or 0
    Argument argument;
    const char* argumentName;    // "FORM", shown in --help; nullptr without argument
    Value value;
    Operands operands;
    const char* help;            // its lines in --help; nullptr for an option --help leaves out
    const char* summary;         // a few words on it, which the shells show beside it
    int id;                      // what getopt returns for it
};

// Every option, in the order --help lists them.
std::span<const OptionEntry> optionTable();

// Reads the options and PATHs in the GNU way (options may follow PATHs, "--" ends
// them). When the command line is wrong the reason is already on standard error and
// the action is Refuse.
CommandLine parseCommandLine(int argc, char** argv);

// Writes "tile2udim-rename: MESSAGE" (when there is one) and the pointer to --help
// on standard error.
void printUsageError(std::string_view message);

std::string helpText();
std::string_view versionText();

} // namespace cli
