#include "cli/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <getopt.h>
#include <optional>
#include <string>
#include <thread>

namespace cli {

namespace {

constexpr char programName[] = "tile2udim-rename";
constexpr unsigned maxJobs = 256;

enum LongOnly { HelpOption = 1000, VersionOption, UdimSeparatorOption, SetsOption, UndoOption, HistoryOption, NoHistoryOption, CheckOption };

constexpr option longOptions[] = {
    {"from", required_argument, nullptr, 'f'},
    {"to", required_argument, nullptr, 't'},
    {"udim-separator", required_argument, nullptr, UdimSeparatorOption},
    {"sets", no_argument, nullptr, SetsOption},
    {"check", no_argument, nullptr, CheckOption},
    {"dry-run", no_argument, nullptr, 'n'},
    {"recursive", no_argument, nullptr, 'r'},
    {"quiet", no_argument, nullptr, 'q'},
    {"null", no_argument, nullptr, '0'},
    {"jobs", required_argument, nullptr, 'j'},
    {"undo", optional_argument, nullptr, UndoOption},
    {"history", no_argument, nullptr, HistoryOption},
    {"no-history", no_argument, nullptr, NoHistoryOption},
    {"help", no_argument, nullptr, HelpOption},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
};

// The number of jobs text gives, 1 to maxJobs; nullopt for anything else.
std::optional<unsigned> jobsArgument(std::string_view text)
{
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > maxJobs)
        return std::nullopt;
    return jobs;
}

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
    options.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    const auto refuse = [&](std::string_view message) {
        printUsageError(message);
        command.action = CommandLine::Action::Refuse;
        return command;
    };
    bool fromGiven = false;
    optind = 1;
    opterr = 1;
    for (int option; (option = ::getopt_long(count, args.data(), "f:t:nrq0j:", longOptions, nullptr)) != -1;) {
        switch (option) {
        case 'f':
        case 't': {
            const std::optional<naming::Form> form = naming::formFromText(optarg);
            if (!form)
                return refuse(std::string("invalid form '") + optarg + "' for " + (option == 'f' ? "--from" : "--to") +
                              "; the forms are uv, uv0 and udim");
            (option == 'f' ? options.conversion.from : options.conversion.to) = *form;
            fromGiven = fromGiven || option == 'f';
            break;
        }
        case UdimSeparatorOption:
            if (std::string_view(optarg) != "." && std::string_view(optarg) != "_")
                return refuse(std::string("invalid UDIM separator '") + optarg + "'; it is '.' or '_'");
            options.conversion.udimSeparator = optarg[0] == '_' ? naming::UdimSeparator::Underscore : naming::UdimSeparator::Dot;
            break;
        case SetsOption:
            options.listSets = true;
            break;
        case CheckOption:
            options.check = true;
            break;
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
            if (optarg)
                options.undoId = optarg;
            break;
        case NoHistoryOption:
            options.noHistory = true;
            break;
        case HistoryOption:
            options.history = true;
            break;
        case '0':
            options.nullSeparated = true;
            break;
        case 'j':
            if (const std::optional<unsigned> jobs = jobsArgument(optarg); jobs)
                options.jobs = *jobs;
            else
                return refuse(std::string("invalid number of jobs '") + optarg + "'; it is 1 to " + std::to_string(maxJobs));
            break;
        case HelpOption:
            command.action = CommandLine::Action::ShowHelp;
            return command;
        case VersionOption:
            command.action = CommandLine::Action::ShowVersion;
            return command;
        default: // getopt has said what is wrong
            return refuse({});
        }
    }
    options.paths.assign(args.begin() + optind, args.begin() + count);
    if (options.check) {
        if (options.undo || options.history || options.listSets)
            return refuse("--check does not go with --sets, --undo or --history");
        // A delivery is named in UDIM numbers unless -f says otherwise.
        if (!fromGiven)
            options.conversion.from = naming::Form::Udim;
        if (options.paths.empty())
            return refuse("missing PATH operand");
        return command;
    }
    if (options.undo || options.history) {
        if (options.undo && options.history)
            return refuse("--undo and --history do not go together");
        // --undo ID: the one operand is the batch's id.
        if (options.undo && options.undoId.empty() && options.paths.size() == 1) {
            options.undoId = options.paths.front();
            options.paths.clear();
        }
        if (!options.paths.empty())
            return refuse(options.undo ? "--undo takes one batch ID and no PATH" : "--history takes no PATH");
        if (options.undo && !std::all_of(options.undoId.begin(), options.undoId.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse("invalid batch ID '" + options.undoId + "'; --history lists the IDs");
        return command;
    }
    if (options.conversion.from == options.conversion.to && !options.listSets) {
        const std::string form(naming::formText(options.conversion.from));
        return refuse("--from and --to are both " + form + ", so no name would change");
    }
    if (options.paths.empty())
        return refuse("missing PATH operand");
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
           "  or:  tile2udim-rename [-n] [-q] [-0] --undo [ID]\n"
           "  or:  tile2udim-rename --history\n"
           "Rename UV-tile textures from one tile naming to another, by default from u/v\n"
           "names (wood_u1_v2.tif) to UDIM names (wood.1011.tif).\n"
           "\n"
           "Each PATH is a file or a folder; a folder stands for the files in it, hidden\n"
           "ones (names starting with a dot) left out, and a PATH that is neither (a FIFO,\n"
           "a device) is skipped. Names that are not tile names are left alone. A rename\n"
           "never replaces a file: files that would get the same new name, or whose new\n"
           "name is already taken, are reported and left as they are.\n"
           "\n"
           "  -f, --from=FORM         rename names of this tile form (default uv)\n"
           "  -t, --to=FORM           to this tile form (default udim)\n"
           "      --udim-separator=C  write the UDIM number after C, '.' (the default,\n"
           "                            wood.1011.tif) or '_' (wood_1011.tif)\n"
           "      --sets              rename nothing; print one line per texture set (the\n"
           "                            files of one folder, prefix and extension in the\n"
           "                            --from form): its tiles, the lowest and highest,\n"
           "                            the missing ones, and tiles with more than one file\n"
           "      --check             rename nothing; check the delivery: the texture sets\n"
           "                            (in the --from form, here udim by default) whose\n"
           "                            prefixes differ only in their last word after a\n"
           "                            '_' or '.' are the channels of one material\n"
           "                            (skin_BaseColor, skin_Normal); print each tile a\n"
           "                            channel lacks that another has, each channel of\n"
           "                            another range, each file that does not read or\n"
           "                            is cut short, each tile whose size, channels or\n"
           "                            bit depth differ from most of its set, and each\n"
           "                            tile far from the rest of its set (EXR, TIFF,\n"
           "                            .tx, PNG and JPEG headers are read), then the\n"
           "                            counts\n"
           "  -n, --dry-run           print what would be renamed, and change nothing\n"
           "  -r, --recursive         also rename in subfolders (hidden ones and links to\n"
           "                            folders left out)\n"
           "  -q, --quiet             print only failures\n"
           "  -j, --jobs=N            rename in up to N folders at the same time (default:\n"
           "                            the number of cores, at most 8); the output is the\n"
           "                            same as with -j 1\n"
           "      --undo [ID]         rename the files of the latest batch not yet undone\n"
           "                            back (a damaged one is skipped and said), or of\n"
           "                            batch ID, printing each as NEW -> OLD; with -n\n"
           "                            only print them\n"
           "      --history           list the recent batches: ID, when, how many files\n"
           "                            were renamed of how many planned, where, and\n"
           "                            whether they were undone\n"
           "      --no-history        rename even when the undo history cannot be\n"
           "                            written; that batch cannot be undone\n"
           "  -0, --null              print each rename as OLD and NEW, each ended by a\n"
           "                            NUL byte and never quoted, and the counts on\n"
           "                            standard error; --sets lines end in a NUL too\n"
           "      --help              display this help and exit\n"
           "      --version           output version information and exit\n"
           "\n"
           "Tile forms (FORM), each example naming the same tile:\n"
           "  uv    u/v counted from 1, as Modo and Mudbox write them: wood_u1_v2.tif\n"
           "  uv0   u/v counted from 0, as ZBrush writes them:         wood_u0_v1.tif\n"
           "  udim  the UDIM number, as Mari writes it:                wood.1011.tif\n"
           "        (wood_1011.tif is read as well)\n"
           "For example, -f udim -t uv renames wood.1011.tif to wood_u1_v2.tif, and\n"
           "-f uv0 renames wood_u0_v1.tif to wood.1011.tif.\n"
           "\n"
           "Each file is printed as OLD -> NEW once it is renamed, each failure on\n"
           "standard error, and the counts last (with the folders not read, if any).\n"
           "With --sets, a line reads\n"
           "  textures/wood .tif (udim): 23 tiles, 1001-1024, missing 1013\n"
           "A name that holds a control character, a quote, a backslash or \" -> \" is\n"
           "printed in single quotes as the shell reads it back, with $'\\n' for a\n"
           "newline and '\\'' for a quote: 'a'$'\\n''b.tif'. So one record is one line,\n"
           "and a record that starts with a quote starts with a quoted name. When the\n"
           "output is closed (| head -1), the renames go on; the exit status is then 1.\n"
           "Ctrl+C stops the renames before the next one and reports those done.\n"
           "\n"
           "Before renaming, the plan of the batch is written to the undo history in\n"
           "$XDG_STATE_HOME/tile2udim (~/.local/state/tile2udim), which keeps the last 100\n"
           "batches of this tool and of the window tile2udim. Each --undo goes one batch\n"
           "further back, also after a batch that was stopped half-way; a batch whose\n"
           "files could not all go back stays to be undone. When the history cannot be\n"
           "written (or its folder is not the user's alone), nothing is renamed unless\n"
           "the option --no-history is given.\n"
           "\n"
           "Exit status:\n"
           " 0  if nothing failed (with --sets: every folder was read; with --check: the\n"
           "      delivery has no problem),\n"
           " 1  if a file could not be renamed (or back), or was left alone for a name\n"
           "      conflict, or a subfolder could not be read, or there is nothing to undo,\n"
           "      or the undo history cannot be written (nothing renamed), or --check\n"
           "      found a problem,\n"
           " 2  if the command line is wrong or a PATH cannot be read (nothing renamed).\n";
}

std::string_view versionText()
{
    return "tile2udim-rename " TILE2UDIM_VERSION "\n";
}

} // namespace cli
