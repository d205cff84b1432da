#include "cli/CommandLine.h"

#include <cstdio>
#include <getopt.h>

namespace cli {

namespace {

constexpr char programName[] = "tile2udim-rename";

enum LongOnly { HelpOption = 1000, VersionOption, UndoOption, HistoryOption };

constexpr option longOptions[] = {
    {"dry-run", no_argument, nullptr, 'n'},
    {"recursive", no_argument, nullptr, 'r'},
    {"quiet", no_argument, nullptr, 'q'},
    {"undo", no_argument, nullptr, UndoOption},
    {"history", no_argument, nullptr, HistoryOption},
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
};

} // namespace

CommandLine parseCommandLine(int argc, char** argv)
{
    // getopt names the program after argv[0] in its messages, so it gets the bare name.
    std::vector<char*> args(argv, argv + argc);
    std::string name = programName;
    if (args.empty())
        args.push_back(nullptr);
    args[0] = name.data();
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    CommandLine command;
    Options& options = command.options;
    optind = 1;
    opterr = 1;
    for (int option; (option = ::getopt_long(count, args.data(), "nrq", longOptions, nullptr)) != -1;) {
        switch (option) {
        case 'n':
            options.dryRun = true;
            break;
        case 'r':
            options.recursive = true;
            break;
        case 'q':
            options.quiet = true;
            break;
        case UndoOption:
            options.undo = true;
            break;
        case HistoryOption:
            options.history = true;
            break;
        case HelpOption:
            command.action = CommandLine::Action::ShowHelp;
            return command;
        case VersionOption:
            command.action = CommandLine::Action::ShowVersion;
            return command;
        default: // getopt has said what is wrong
            printUsageError({});
            command.action = CommandLine::Action::Refuse;
            return command;
        }
    }
    options.paths.assign(args.begin() + optind, args.begin() + count);
    const bool renames = !options.undo && !options.history;
    const char* wrong = nullptr;
    if (options.undo && options.history)
        wrong = "--undo and --history do not go together";
    else if (!renames && !options.paths.empty())
        wrong = "--undo and --history take no PATH";
    else if (renames && options.paths.empty())
        wrong = "missing PATH operand";
    if (wrong) {
        printUsageError(wrong);
        command.action = CommandLine::Action::Refuse;
    }
    return command;
}

void printUsageError(std::string_view message)
{
    if (!message.empty())
        std::fprintf(stderr, "%s: %.*s\n", programName, static_cast<int>(message.size()), message.data());
    std::fprintf(stderr, "Try '%s --help'.\n", programName);
}

std::string_view helpText()
{
    return "Usage: tile2udim-rename [OPTION]... PATH...\n"
           "  or:  tile2udim-rename [-n] [-q] --undo\n"
           "  or:  tile2udim-rename --history\n"
           "Rename UV-tile textures (wood_u1_v2.tif) to UDIM names (wood.1011.tif).\n"
           "\n"
           "Each PATH is a file or a folder; a folder stands for the files in it, hidden\n"
           "ones (names starting with a dot) left out. Names that are not tile names are\n"
           "left alone. A rename never replaces a file: files that would get the same new\n"
           "name, or whose new name is already taken, are reported and left as they are.\n"
           "\n"
           "  -n, --dry-run     print what would be renamed, and change nothing\n"
           "  -r, --recursive   also rename in subfolders (hidden ones and links to\n"
           "                      folders left out)\n"
           "  -q, --quiet       print only failures\n"
           "      --undo        rename the files of the latest batch not yet undone back,\n"
           "                      printing each as NEW -> OLD; with -n only print them\n"
           "      --history     list the recent batches: when, how many files, where,\n"
           "                      and whether they were undone\n"
           "      --help        display this help and exit\n"
           "      --version     output version information and exit\n"
           "\n"
           "Each renamed file is printed as OLD -> NEW, each failure on standard error,\n"
           "and the counts last.\n"
           "\n"
           "Before renaming, the plan of the batch is written to the undo history in\n"
           "$XDG_STATE_HOME/tile2udim (~/.local/state/tile2udim), which keeps the last 100\n"
           "batches of this tool and of the window tile2udim. Each --undo goes one batch\n"
           "further back, also after a batch that was stopped half-way.\n"
           "\n"
           "Exit status:\n"
           " 0  if nothing failed,\n"
           " 1  if a file could not be renamed (or back), or was left alone for a name\n"
           "      conflict, or there is nothing to undo,\n"
           " 2  if the command line is wrong or a PATH cannot be read (nothing renamed).\n";
}

std::string_view versionText()
{
    return "tile2udim-rename " TILE2UDIM_VERSION "\n";
}

} // namespace cli
