/*
 * Turns argv into a CommandLine and builds the help and version texts. One constexpr table
 * describes the options: GetoptTable derives getopt's two forms from it, helpText prints it, and
 * optionTable lends it to callers. parseCommandLine works in two stages: the getopt loop records
 * what was given, then the checks after it judge the combinations, so these do not depend on the
 * order of the options. A new option needs a table entry, a case in the loop and a decision in the
 * checks of each mode. The scan uses getopt's global variables, so two threads must not parse at
 * once.
 */
#include "cli/CommandLine.h"

#include "cli/Quoting.h"
#include "platform/fs/Processors.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <getopt.h>
#include <optional>
#include <string>

namespace cli {

namespace {

// Used for getopt's messages and for usage errors. helpText and versionText spell the name out in
// their own literals, so a change of name has to be made there too.
constexpr char programName[] = "tile2udim-rename";
// The limit for -j, also quoted in the message that refuses a number. The default number of jobs
// has a lower cap of its own in parseCommandLine.
constexpr unsigned maxJobs = 256;

// Ids of the options without a short letter. They start at 1000, above every character code, so
// that none can equal a letter's id or the '?' getopt returns for an error.
enum LongOnly {
    UdimSeparatorOption = 1000,
    SetsOption,
    UndoOption,
    HistoryOption,
    VerifyOption,
    NoHistoryOption,
    FilesFromOption,
    JsonOption,
    CompletionOption,
    CheckOption,
    IgnoreBaseOption,
    ApplyOption,
};

using Argument = OptionEntry::Argument;
using Value = OptionEntry::Value;
using Operands = OptionEntry::Operands;

// Continuation lines of an option's help start at column 28. An option with a short
// name has that letter as its id, as getopt returns it for both names.
constexpr OptionEntry options[] = {
    {"from", 'f', Argument::Required, "FORM", Value::FromForm, Operands::Paths,
     "rename names of this tile form (default uv); uv-any\n"
     "reads each texture set's u/v base from its names",
     "the tile form to rename from", 'f'},
    {"to", 't', Argument::Required, "FORM", Value::Form, Operands::Paths, "to this tile form (default udim)", "the tile form to rename to", 't'},
    {"udim-separator", 0, Argument::Required, "C", Value::Separator, Operands::Paths,
     "write the UDIM number after C, '.' (the default,\n"
     "wood.1011.tif) or '_' (wood_1011.tif)",
     "the character before the UDIM number", UdimSeparatorOption},
    {"sets", 0, Argument::None, nullptr, Value::None, Operands::Paths,
     "rename nothing; print one line per texture set (the\n"
     "files of one folder, prefix and extension in the\n"
     "--from form): its tiles, the lowest and highest,\n"
     "the missing ones, and tiles with more than one file",
     "list the texture sets, rename nothing", SetsOption},
    {"check", 0, Argument::None, nullptr, Value::None, Operands::Paths,
     "rename nothing; check the delivery: the texture sets\n"
     "(in the --from form, here udim by default) whose\n"
     "prefixes differ only in their last word after a\n"
     "'_' or '.' are the channels of one material\n"
     "(skin_BaseColor, skin_Normal); print each tile a\n"
     "channel lacks that another has, each channel of\n"
     "another range, each file that does not read or\n"
     "is cut short, each tile whose size, channels or\n"
     "bit depth differ from most of its set, and each\n"
     "tile far from the rest of its set (EXR, TIFF,\n"
     ".tx, PNG and JPEG headers are read), then the\n"
     "counts; no tile name of the form at all is a\n"
     "failure too, said with the -f that reads the\n"
     "names; needs a tile2udim-rename built with the\n"
     "image libraries (refused with status 2 otherwise)",
     "check a delivery's materials and images, rename nothing", CheckOption},
    {"ignore-base", 0, Argument::None, nullptr, Value::None, Operands::Paths,
     "rename the texture sets whose names show the other\n"
     "u/v base than --from reads all the same (each of\n"
     "them is said on standard error); without it they\n"
     "are left alone, as every tile would move one place",
     "rename sets of the other u/v base all the same", IgnoreBaseOption},
    {"dry-run", 'n', Argument::None, nullptr, Value::None, Operands::Paths,
     "print what would be renamed, and change nothing", "only print what would be renamed", 'n'},
    {"recursive", 'r', Argument::None, nullptr, Value::None, Operands::Paths,
     "also rename in subfolders (hidden ones and links to\n"
     "folders left out)",
     "also rename in subfolders", 'r'},
    {"quiet", 'q', Argument::None, nullptr, Value::None, Operands::Paths, "print only failures", "print only failures", 'q'},
    {"jobs", 'j', Argument::Required, "N", Value::Count, Operands::Paths,
     "rename in up to N folders at the same time (default:\n"
     "the processors the tool may run on, as nproc counts\n"
     "them, at most 8); the output is that of -j 1",
     "how many folders to rename at the same time", 'j'},
    {"files0-from", 0, Argument::Required, "FILE", Value::File, Operands::Nothing,
     "take the PATHs from FILE (- for standard input), each\n"
     "ended by a NUL byte, as find -print0 writes them;\n"
     "all of them are one batch, undone by one --undo",
     "read the NUL-ended PATHs from a file", FilesFromOption},
    {"json", 0, Argument::None, nullptr, Value::None, Operands::Paths,
     "print a header, each record, each --history batch\n"
     "(and its renames with an ID) and each --sets line\n"
     "as one JSON object a line, and the counts also\n"
     "with -q; with --check each tile file with its\n"
     "header, then each problem",
     "print JSON objects, one a line", JsonOption},
    {"undo", 0, Argument::Optional, "ID", Value::BatchId, Operands::BatchId,
     "rename the files of the latest batch not yet undone\n"
     "back (a damaged one is skipped and said), or of\n"
     "batch ID, printing each as NEW -> OLD; with -n\n"
     "only print them",
     "rename the latest batch (or batch ID) back", UndoOption},
    {"history", 0, Argument::Optional, "ID", Value::BatchId, Operands::BatchId,
     "list the recent batches: ID, when, how many files\n"
     "were renamed of how many planned, where, and\n"
     "whether they were undone; with ID, that batch and\n"
     "each of its renames, renamed by its run or not and\n"
     "undone or not, as far as the history knows",
     "list the recent batches (or the renames of batch ID)", HistoryOption},
    {"verify", 0, Argument::None, nullptr, Value::None, Operands::Nothing,
     "with --history: read every byte of each journal,\n"
     "not its header alone, and list a batch whose\n"
     "journal is damaged anywhere as damaged, with why\n"
     "(exit status 1 then)",
     "with --history, read each journal whole and say the damaged", VerifyOption},
    {"apply", 0, Argument::Required, "PLAN", Value::File, Operands::Nothing,
     "rename exactly the renames of PLAN, the output of\n"
     "-n --json, from the same working folder: each only\n"
     "while its file is the one planned and the new name\n"
     "is free; every other entry is said with its reason,\n"
     "and an entry the plan would not make is refused;\n"
     "with -n only print what would be renamed",
     "rename exactly the renames of a reviewed plan", ApplyOption},
    {"no-history", 0, Argument::None, nullptr, Value::None, Operands::Paths,
     "rename even when the undo history cannot be\n"
     "written; that batch cannot be undone",
     "rename even when the undo history cannot be written", NoHistoryOption},
    {"null", '0', Argument::None, nullptr, Value::None, Operands::Paths,
     "print each rename as OLD and NEW, each ended by a\n"
     "NUL byte and never quoted, and the counts on\n"
     "standard error; --sets lines end in a NUL too",
     "print NUL-ended records, unquoted", '0'},
    {"help", 'h', Argument::None, nullptr, Value::None, Operands::Alone, "display this help and exit", "display the help and exit", 'h'},
    {"version", 'V', Argument::None, nullptr, Value::None, Operands::Alone, "output version information and exit", "output version information and exit", 'V'},
    // Prints the completion script of a shell from this table; the build installs them.
    {"completion", 0, Argument::Required, "SHELL", Value::Shell, Operands::Alone, nullptr, nullptr, CompletionOption},
};

// The number of jobs text gives, 1 to maxJobs; nullopt for anything else.
std::optional<unsigned> jobsArgument(std::string_view text)
{
    unsigned jobs = 0;
    // from_chars takes no leading blank or sign and reports a number too large for unsigned as an
    // error instead of wrapping it. It stops at the first character that is no digit, so the end
    // is compared as well: "8x" is read as 8 but refused for the x. "256" passes; "0", "257" and
    // an empty text do not.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > maxJobs)
        return std::nullopt;
    return jobs;
}

// getopt's forms of the table: its long options and its short ones ("f:t:nrq0j:hV").
struct GetoptTable {
    // Builds both forms in one pass, so the long and short names of an option cannot disagree
    // about its argument.
    GetoptTable()
    {
        for (const OptionEntry& entry : options) {
            const int has = entry.argument == Argument::None       ? no_argument
                            : entry.argument == Argument::Required ? required_argument
                                                                  : optional_argument;
            // The null flag pointer makes getopt_long return the id instead of storing it in a
            // variable. The name is only pointed to, which is sound because the options table
            // lasts for the whole run.
            longOptions.push_back({entry.name, has, nullptr, entry.id});
            if (entry.letter != 0) {
                shortOptions += entry.letter;
                // A colon tells getopt that the letter takes an argument: 'f' adds "f:", 'n' only
                // "n". An optional argument adds no colon here, so a letter for such an option
                // would need this branch extended to "::".
                if (entry.argument == Argument::Required)
                    shortOptions += ':';
            }
        }
        // getopt_long has no count of the long options; it stops at this all-zero entry.
        longOptions.push_back({nullptr, 0, nullptr, 0});
    }
    std::vector<option> longOptions;
    std::string shortOptions;
};

} // namespace

// Lends the static table without copying it, so the span stays valid for the whole run. An entry
// can have a null help, argumentName or description, as --completion does, and a caller has to
// test for that.
std::span<const OptionEntry> optionTable()
{
    return options;
}

// Returns either a command ready to run or one whose action is Refuse, with the message already
// printed. The checks after the loop run from the general ones to those of a single mode, and the
// first that fails gives the only message. Each mode (--check, --apply, --undo or --history)
// returns from its own block, so the rules for a plain rename at the end do not reach it.
CommandLine parseCommandLine(int argc, char** argv)
{
    // getopt names the program after argv[0] in its messages, so it gets the bare name.
    std::vector<char*> args(argv, argv + argc);
    // args[0] will point into this string, so it has to live as long as getopt uses args, which is
    // to the end of this function.
    std::string name = programName;
    // A program can be started with argc 0. The placeholder makes args[0] exist, and count is then
    // 1: a name and no arguments.
    if (args.empty())
        args.push_back(nullptr);
    args[0] = name.data();
    // Taken before the closing null is added, so count matches argc and the null stands at
    // args[count], as in a real argv.
    const int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    CommandLine command;
    Options& options = command.options;
    // With 0 usable processors reported this gives 1, with 4 it gives 4, with 64 it gives 8. An
    // explicit -j replaces the value and may go up to maxJobs.
    options.jobs = std::clamp(platform::usableProcessors(), 1u, 8u);
    // Prints the message and returns a copy of command marked Refuse, so that a check can be
    // written as one return statement. The copy still holds the options read so far, and only its
    // action says that they must not be used.
    const auto refuse = [&](std::string_view message) {
        printUsageError(message);
        command.action = CommandLine::Action::Refuse;
        return command;
    };
    // These flags tell an option that was given from a default of the same value. --check picks
    // its own form only without -f, and --apply refuses a conversion option even when it repeats
    // the default.
    bool fromGiven = false;
    bool undoIdGiven = false; // --undo=ID or --undo ID, even an empty one
    bool toGiven = false;
    bool separatorGiven = false;
    // Built on the first call and kept, since getopt_long is given pointers into its vector and
    // string.
    static const GetoptTable table;
    // getopt keeps its position and its message switch in globals. The scan begins after the
    // program name, and opterr lets getopt print its own messages, which the default case below
    // relies on.
    optind = 1;
    opterr = 1;
    for (int option; (option = ::getopt_long(count, args.data(), table.shortOptions.c_str(), table.longOptions.data(), nullptr)) != -1;) {
        switch (option) {
        case 'f':
        case 't': {
            // uv-any is recognised for --from alone; after --to the text goes to formFromText like
            // any other. It sets the form to Uv along with the flag, so code that acts on the form
            // has to look at eachSetsBase first.
            const bool eachSetsBase = option == 'f' && std::string_view(optarg) == naming::eachSetsBaseText;
            const std::optional<naming::Form> form = eachSetsBase ? naming::Form::Uv : naming::formFromText(optarg);
            if (!form)
                return refuse("invalid form " + shellQuoted(optarg) + " for " + (option == 'f' ? "--from" : "--to") +
                              (option == 'f' ? "; the forms are uv, uv0, uv-any and udim" : "; the forms are uv, uv0 and udim"));
            (option == 'f' ? options.conversion.from : options.conversion.to) = *form;
            // Written for each --from, also to false, so the last one wins: "-f uv-any -f uv0"
            // ends with uv0 and the flag cleared.
            if (option == 'f')
                options.conversion.eachSetsBase = eachSetsBase;
            fromGiven = fromGiven || option == 'f';
            toGiven = toGiven || option == 't';
            break;
        }
        case IgnoreBaseOption:
            options.ignoreBase = true;
            break;
        case UdimSeparatorOption:
            // The whole argument is compared, so an empty one or ".." is refused too. After that
            // its first character is enough to choose the separator.
            if (std::string_view(optarg) != "." && std::string_view(optarg) != "_")
                return refuse("invalid UDIM separator " + shellQuoted(optarg) + "; it is '.' or '_'");
            options.conversion.udimSeparator = optarg[0] == '_' ? naming::UdimSeparator::Underscore : naming::UdimSeparator::Dot;
            separatorGiven = true;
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
            // optarg is null when no ID is attached to the option. "--undo=" gives an empty text
            // instead, and undoIdGiven remembers that difference for the check of the ID further
            // down.
            if (optarg) {
                options.undoId = optarg;
                undoIdGiven = true;
            }
            break;
        case NoHistoryOption:
            options.noHistory = true;
            break;
        case HistoryOption:
            options.history = true;
            if (optarg)
                options.historyId = optarg;
            break;
        case VerifyOption:
            options.verify = true;
            break;
        case ApplyOption:
            options.applyPlan = optarg;
            // An empty applyPlan means that --apply was not given, which is how the checks below
            // test it. An empty argument let through here would turn the command into an ordinary
            // rename.
            if (options.applyPlan.empty())
                return refuse("--apply takes the file of a plan");
            break;
        case '0':
            options.nullSeparated = true;
            break;
        case JsonOption:
            options.json = true;
            break;
        case FilesFromOption:
            options.filesFrom = optarg;
            break;
        case 'j':
            // A bad number is refused, not clamped: "-j 300" is an error and does not run with 256
            // jobs.
            if (const std::optional<unsigned> jobs = jobsArgument(optarg); jobs)
                options.jobs = *jobs;
            else
                return refuse("invalid number of jobs " + shellQuoted(optarg) + "; it is 1 to " + std::to_string(maxJobs));
            break;
        // Help returns at once, so nothing after it is read and no combination is judged: "--help
        // --json --null" still shows the help. An error that stands before it on the command line
        // is met first. The version and completion cases return in the same way.
        case 'h':
            command.action = CommandLine::Action::ShowHelp;
            return command;
        case 'V':
            command.action = CommandLine::Action::ShowVersion;
            return command;
        case CompletionOption:
            if (std::string_view shell(optarg); shell != "bash" && shell != "zsh" && shell != "fish")
                return refuse("no completion for the shell " + shellQuoted(optarg) + "; there are bash, zsh and fish");
            command.action = CommandLine::Action::PrintCompletion;
            command.completionShell = optarg;
            return command;
        // getopt_long returns '?' for an unknown option or a missing argument, having printed the
        // message itself. The empty text makes printUsageError add only the hint about --help.
        default: // getopt has said what is wrong
            return refuse({});
        }
    }
    // getopt_long moves the operands behind the options as it scans, so they lie from optind up to
    // count. The range ends before the closing null, which must not become a path.
    options.paths.assign(args.begin() + optind, args.begin() + count);
    const std::string_view verifyAlone = "--verify goes with --history alone, which then reads every journal whole";
    // Tested here for --verify without --history, and again in the history block for --verify with
    // an ID, which may be known only once the operands have been looked at.
    if (options.verify && !options.history)
        return refuse(verifyAlone);
    // The uv-any rules come before the blocks of the modes because those return early; placed
    // after them, --check or --undo would accept the form unnoticed.
    if (options.conversion.eachSetsBase && (options.check || options.undo || options.history))
        return refuse("-f uv-any renames and lists sets; --check, --undo and --history read no u/v base");
    // Holds with --sets as well, although nothing is renamed then: "--sets -f uv-any -t uv" is
    // refused.
    if (options.conversion.eachSetsBase && options.conversion.to != naming::Form::Udim)
        return refuse("-f uv-any renames to udim only; for u/v names of one base give -f uv or -f uv0");
    if (options.conversion.eachSetsBase && options.ignoreBase)
        return refuse("--ignore-base goes with -f uv or -f uv0, not with uv-any, which takes each set in its own base");
    if (options.json && options.nullSeparated)
        return refuse("--json and --null do not go together");
    // Has to return before the test for equal forms below: --check reads udim names by default and
    // --to is udim by default too, so that test would refuse a plain --check.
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
    if (!options.applyPlan.empty()) {
        // The plan says what to rename and how: nothing else may.
        if (options.check || options.undo || options.history || options.listSets)
            return refuse("--apply does not go with --check, --sets, --undo or --history");
        // Whatever would choose files or change names is refused, even if it agrees with the plan.
        // Options about how to run or print, such as -n, -q, -0 and --json, are let through.
        if (fromGiven || toGiven || separatorGiven || options.ignoreBase || options.recursive || options.filesFrom)
            return refuse("--apply takes the files and the conversion from its plan: no --from, --to, --udim-separator, "
                          "--ignore-base, -r or --files0-from");
        if (!options.paths.empty())
            return refuse("--apply takes no PATH: the plan names the files");
        return command;
    }
    if (options.undo || options.history) {
        // The two share this block, which has a single id reference to work with, so they are told
        // apart before it is bound.
        if (options.undo && options.history)
            return refuse("--undo and --history do not go together");
        if (options.filesFrom)
            return refuse(options.undo ? "--undo takes no --files0-from" : "--history takes no --files0-from");
        // --undo ID: the one operand is the batch's id.
        std::string& id = options.undo ? options.undoId : options.historyId;
        // getopt hands over an optional argument only when it is attached, so "--undo 12" arrives
        // without an optarg and with 12 as an operand. A single operand is moved into id and paths
        // is emptied, which lets the next check pass. "--undo=12 x" and "--undo 12 13" keep their
        // operands and are refused there.
        if (id.empty() && !undoIdGiven && options.paths.size() == 1) {
            id = options.paths.front();
            options.paths.clear();
            undoIdGiven = true;
        }
        if (!options.paths.empty())
            return refuse(options.undo ? "--undo takes one batch ID and no PATH" : "--history takes one batch ID and no PATH");
        // An empty ID is a mistake (a variable left unset, say), never "the latest batch".
        if (options.undo && undoIdGiven && options.undoId.empty())
            return refuse("invalid batch ID ''; --history lists the IDs");
        // all_of is true for an empty text, so --undo or --history without an ID passes. Only
        // digits are accepted, which also stops a file name given by mistake: "--undo wood.tif" is
        // refused here. Whether a batch of that ID exists is not looked at.
        if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse("invalid batch ID " + shellQuoted(id) + "; --history lists the IDs");
        if (options.verify && !id.empty())
            return refuse(verifyAlone);
        return command;
    }
    // Equal forms would leave a rename nothing to do. --sets is exempt because it reads only the
    // --from form, so "--sets -f udim" works although --to is udim as well.
    if (options.conversion.from == options.conversion.to && !options.listSets) {
        const std::string form(naming::formText(options.conversion.from));
        return refuse("--from and --to are both " + form + ", so no name would change");
    }
    // Returns before the test for a missing PATH, since the paths are still to be read from the
    // file.
    if (options.filesFrom) {
        // As du: the names come from the file or from the command line, not from both.
        if (!options.paths.empty())
            return refuse("extra operand " + shellQuoted(options.paths.front()) + "\nfile operands cannot be combined with --files0-from");
        return command;
    }
    if (options.paths.empty())
        return refuse("missing PATH operand");
    return command;
}

// An empty message prints the hint alone, for the case in which getopt has already said what is
// wrong.
void printUsageError(std::string_view message)
{
    // A string_view need not end in a NUL, so its length is passed as the precision of %.*s.
    if (!message.empty())
        std::fprintf(stderr, "%s: %.*s\n", programName, static_cast<int>(message.size()), message.data());
    std::fprintf(stderr, "Try '%s --help'.\n", programName);
}

std::string helpText()
{
    // Put together from three parts: the fixed usage text, one block for each table entry that has
    // help, and the fixed notes on forms, output and exit status. Only the middle part follows the
    // table; the usage lines and the notes have to be kept in step by hand.
    std::string text = "Usage: tile2udim-rename [OPTION]... PATH...\n"
                       "  or:  tile2udim-rename [OPTION]... --files0-from=FILE\n"
                       "  or:  tile2udim-rename [-n] [-q] [-0] [--json] --undo [ID]\n"
                       "  or:  tile2udim-rename [--json] --history [--verify | ID]\n"
                       "  or:  tile2udim-rename [-n] [-q] [-0] [--json] --apply=PLAN\n"
                       "Rename UV-tile textures from one tile naming to another, by default from u/v\n"
                       "names (wood_u1_v2.tif) to UDIM names (wood.1011.tif).\n"
                       "\n"
                       "Each PATH is a file or a folder; a folder stands for the files in it, hidden\n"
                       "ones (names starting with a dot) left out, and a PATH that is neither (a FIFO,\n"
                       "a device) is skipped. Names that are not tile names are left alone. A rename\n"
                       "never replaces a file: files that would get the same new name, or whose new\n"
                       "name is already taken, are reported and left as they are.\n"
                       "\n";
    for (const OptionEntry& entry : options) {
        // An entry with a null help, such as --completion, is parsed like the others but not
        // shown.
        if (!entry.help)
            continue;
        // An option without a letter gets blanks of the same width, so that the long names line
        // up.
        std::string head = entry.letter != 0 ? std::string("  -") + entry.letter + ", --" : std::string("      --");
        head += entry.name;
        if (entry.argument == Argument::Required)
            head += std::string("=") + entry.argumentName;
        else if (entry.argument == Argument::Optional)
            head += std::string(" [") + entry.argumentName + "]";
        // Pads the option to 26 columns but leaves at least two blanks after a long one. "  -f,
        // --from=FORM" has 17 characters and is filled up to 26, while "      --files0-from=FILE"
        // has 24 and just reaches 26.
        head.resize(std::max<std::size_t>(head.size() + 2, 26), ' ');
        text += head;
        for (std::string_view lines = entry.help; !lines.empty();) {
            // find gives npos on the last line, which min turns into the length of the rest. The
            // newline is skipped with end + 1, again held to the length so that remove_prefix
            // never goes past the end. The last line gets its newline from the append, and no
            // indent follows it.
            const std::size_t end = std::min(lines.find('\n'), lines.size());
            text.append(lines.substr(0, end)) += '\n';
            lines.remove_prefix(std::min(end + 1, lines.size()));
            if (!lines.empty())
                text += std::string(28, ' ');
        }
    }
    // The examples must go on naming one tile. Counted from 1, u1_v2 is the first column and
    // second row, so 1001 + 0 + 10 = 1011; counted from 0 the same place is u0_v1. A UDIM row has
    // ten columns, u0 to u9 or u1 to u10, which is why u0 shows one base and u10 the other.
    text += "\n"
            "Tile forms (FORM), each example naming the same tile:\n"
            "  uv    u/v counted from 1, as Modo and Mudbox write them: wood_u1_v2.tif\n"
            "  uv0   u/v counted from 0, as ZBrush writes them:         wood_u0_v1.tif\n"
            "  udim  the UDIM number, as Mari writes it:                wood.1011.tif\n"
            "        (wood_1011.tif is read as well)\n"
            "  uv-any  (--from only, to udim) each texture set in the u/v base its\n"
            "        names show: counted from 0 when a tile is in column u0 or row v0,\n"
            "        from 1 when one is in column u10 or none is in column u0 or row v0;\n"
            "        a set of a single tile shows neither and is left alone\n"
            "A set whose names show the other u/v base than -f uv or -f uv0 reads is left\n"
            "alone whole, and said: converted so, every tile would move one place.\n"
            "For example, -f udim -t uv renames wood.1011.tif to wood_u1_v2.tif, and\n"
            "-f uv0 renames wood_u0_v1.tif to wood.1011.tif.\n"
            "\n"
            "Each file is printed as OLD -> NEW once it is renamed, each failure on\n"
            "standard error, and the counts last (with the folders not read, if any).\n"
            "With --sets, a line reads\n"
            "  textures/wood .tif (udim): 29 tiles, 1001-1030, missing 1013\n"
            "A name that the shell would read otherwise (a blank, a quote, $, *, a control\n"
            "character, a byte that is not UTF-8, ...) is printed quoted as ls\n"
            "--quoting-style=shell-escape quotes it, so that it can be pasted into a shell:\n"
            "'sp ace.tif', 'a'$'\\n''b.tif', ''$'\\377''.tif', 'it'\\''s.tif'. So one record\n"
            "is one line, and a record that starts with a quote starts with a quoted name.\n"
            "With --json a header of the format's version comes first, and each record is\n"
            "an object such as\n"
            "  {\"type\":\"record\",\"status\":\"renamed\",\"old\":\"tex/wood_u1_v1.tif\",\n"
            "   \"new\":\"tex/wood.1001.tif\",\"folder\":\"tex/\",\"name\":\"wood_u1_v1.tif\",\n"
            "   \"new_name\":\"wood.1001.tif\"}\n"
            "and a name that is not valid UTF-8 has its bytes in base64 beside it\n"
            "(\"old_base64\"); tile2udim-rename-json(5) lists every object and key.\n"
            "When the output is closed (| head -1), the renames go on;\n"
            "the exit status is then 1. Ctrl+C stops the renames before the next one and\n"
            "reports those done.\n"
            "\n"
            "Before renaming, the plan of the batch is written to the undo history in\n"
            "$XDG_STATE_HOME/tile2udim (~/.local/state/tile2udim), which keeps the last 100\n"
            "batches of this tool and of the window tile2udim, as far as they take 1 GiB\n"
            "together (the latest batch whatever its size). Each --undo goes one batch\n"
            "further back, also after a batch that was stopped half-way; a batch whose\n"
            "files could not all go back stays to be undone. When the history cannot be\n"
            "written (or its folder is not the user's alone), nothing is renamed unless\n"
            "the option --no-history is given.\n"
            "\n"
            "Exit status:\n"
            " 0  if nothing failed (with --sets: every folder was read; with --check: the\n"
            "      delivery has tiles and no problem),\n"
            " 1  if a file could not be renamed (or back), or was left alone for a name\n"
            "      conflict or not tried, or a subfolder could not be read, or there is\n"
            "      nothing to undo, or the undo history cannot be written (nothing\n"
            "      renamed), or the output could not be written, or --check found a\n"
            "      problem or no tile,\n"
            " 2  if the command line is wrong, a PATH cannot be read, or the PLAN of --apply\n"
            "      cannot be read or is no dry run's (nothing renamed).\n";
    return text;
}

// TILE2UDIM_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
// The result is one literal, so the returned view stays valid for the whole run.
std::string_view versionText()
{
    return "tile2udim-rename " TILE2UDIM_VERSION "\n"
           "Copyright (C) 2026 tile2udim developers\n"
           "License Expat (the MIT License): <https://opensource.org/license/mit>\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace cli
