/*
 * Builds the shell scripts that complete the tool's command line in bash, zsh and fish.
 * completionScript picks one builder by shell name, and the builder walks optionTable() and turns
 * its entries into text in that shell's own syntax. A fixed frame around that text holds the parts
 * that run at completion time, such as looking up batch ids in the state folder. valueWords
 * supplies the argument words for all three builders, while quoting is done per shell. Nothing is
 * kept between calls, so a script depends on the table and the form names alone.
 */
#include "cli/Completion.h"

#include "cli/CommandLine.h"
#include "naming/TileName.h"

#include <string>

namespace cli {

namespace {

using Argument = OptionEntry::Argument;
using Value = OptionEntry::Value;
using Operands = OptionEntry::Operands;

// The options a user is offered: those --help lists.
template <typename Each>
void eachShown(Each each)
{
    for (const OptionEntry& entry : optionTable()) {
        if (entry.help)
            each(entry);
    }
}

// The words an argument of this kind may be, for the shells to offer; empty when it
// is not a list of words.
std::string valueWords(Value value)
{
    // The words are joined by single spaces and go between single quotes in the bash and zsh
    // scripts without escaping, so none may hold a quote or a space.
    switch (value) {
    case Value::Form:
    case Value::FromForm: {
        std::string words;
        for (const naming::Form form : {naming::Form::Uv, naming::Form::Uv0, naming::Form::Udim})
            words.append(words.empty() ? "" : " ").append(naming::formText(form));
        // The extra word is for --from alone; other options that take a form must not offer it.
        if (value == Value::FromForm)
            words.append(" ").append(naming::eachSetsBaseText);
        return words;
    }
    case Value::Separator: return ". _";
    case Value::Shell: return "bash zsh fish";
    // An empty result is a signal: callers then look at the kind themselves, for File or BatchId,
    // and otherwise offer nothing.
    default: return {};
    }
}

// The bash case patterns that match a word holding the option (and its argument).
std::string bashPatterns(const OptionEntry& entry, bool withArgument)
{
    // For an entry "from" with letter f and a required argument, withArgument gives "--from |
    // --from=* | -!(-*)f*".
    std::string patterns = std::string("--") + entry.name;
    if (withArgument && entry.argument != Argument::None)
        patterns += std::string(" | --") + entry.name + "=*";
    // The -!(-*) part is an extended glob: a dash, then any run of characters not starting with
    // another dash. So the letter is also found at the end of a bundle such as -nf, but not inside
    // a long option. The trailing * takes in an argument glued to the letter.
    if (entry.letter != 0)
        patterns += std::string(" | -!(-*)") + entry.letter + (withArgument && entry.argument == Argument::Required ? "*" : "");
    return patterns;
}

// Collects four pieces from the table (option words, argument cases and two operand patterns) and
// sets them into one function. The generated code tests in a fixed order: a "--" earlier on the
// line, then the word before the cursor, then a word starting with a dash, and last the options
// that limit what operands may follow.
std::string bashScript()
{
    std::string options;
    eachShown([&](const OptionEntry& entry) {
        // The "=" marks options that need an argument; the script looks for it at the end of a
        // match and then adds no space, so that the value can follow directly.
        options.append(options.empty() ? "--" : " --").append(entry.name).append(entry.argument == Argument::Required ? "=" : "");
        if (entry.letter != 0)
            options.append(" -").push_back(entry.letter);
    });

    std::string arguments; // what follows an option that takes one
    // Both lists become case patterns in the script, so the table needs at least one entry for
    // each: an empty list would leave a bare ")" that bash cannot parse.
    std::string noOperands, batchOperands;
    // This loop takes the whole table, not just the options shown in --help, so an option that is
    // not offered still gets its argument completed once typed.
    for (const OptionEntry& entry : optionTable()) {
        if (entry.operands == Operands::Nothing || entry.operands == Operands::Alone)
            noOperands.append(noOperands.empty() ? "" : " | ").append(bashPatterns(entry, true));
        // Matched without its argument: after --undo=ID the id is already given, and no second one
        // should be offered.
        if (entry.operands == Operands::BatchId)
            batchOperands.append(batchOperands.empty() ? "" : " | ").append(bashPatterns(entry, false));
        // An optional argument has to be glued on with "=", so the next word is not its argument
        // and must not be completed as one.
        if (entry.argument != Argument::Required)
            continue;
        // No "=*" pattern is needed here, because _init_completion -s splits --name=value and
        // leaves --name in prev.
        std::string prev = std::string("--") + entry.name;
        if (entry.letter != 0)
            prev += std::string(" | -!(-*)") + entry.letter;
        arguments += "        " + prev + ")\n";
        if (const std::string words = valueWords(entry.value); !words.empty())
            arguments += "            COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))\n";
        else if (entry.value == Value::File)
            arguments += "            _filedir\n";
        // The return stands for every kind of argument, so one with neither words nor files, such
        // as a count, offers nothing instead of falling through to file names.
        arguments += "            return\n            ;;\n";
    }

    // When no journal matches, the glob normally stays as literal text, hence the -e test on the
    // first id. The list given to the last compgen -W is in single quotes because compgen expands
    // it itself. A relative XDG_STATE_HOME is passed over for ~/.local/state.
    return "# bash completion for tile2udim-rename                     -*- shell-script -*-\n"
           "# Made by \"tile2udim-rename --completion=bash\" from the program's table of options.\n"
           "\n"
           "_tile2udim_rename()\n"
           "{\n"
           "    local cur prev words cword split\n"
           "    _init_completion -s || return\n"
           "\n"
           "    # After \"--\" every word is a file or a folder.\n"
           "    local i\n"
           "    for ((i = 1; i < cword; i++)); do\n"
           "        if [[ ${words[i]} == -- ]]; then\n"
           "            _filedir\n"
           "            return\n"
           "        fi\n"
           "    done\n"
           "\n"
           "    case $prev in\n" +
           arguments +
           "    esac\n"
           "    $split && return\n"
           "\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W '" + options + "' -- \"$cur\"))\n"
           "        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace\n"
           "        return\n"
           "    fi\n"
           "\n"
           "    for ((i = 1; i < cword; i++)); do\n"
           "        case ${words[i]} in\n"
           "            " + noOperands + ")\n"
           "                return\n"
           "                ;;\n"
           "            " + batchOperands + ")\n"
           "                local state=${XDG_STATE_HOME:-}\n"
           "                [[ $state == /* ]] || state=~/.local/state\n"
           "                local ids=(\"$state\"/tile2udim/*.journal)\n"
           "                [[ -e ${ids[0]} ]] || return\n"
           "                ids=(\"${ids[@]##*/}\")\n"
           "                COMPREPLY=($(compgen -W '${ids[*]%.journal}' -- \"$cur\"))\n"
           "                return\n"
           "                ;;\n"
           "        esac\n"
           "    done\n"
           "    _filedir\n"
           "} &&\n"
           "    complete -F _tile2udim_rename tile2udim-rename\n"
           "\n"
           "# ex: filetype=sh\n";
}

// text for the brackets of a single-quoted _arguments option, which show it beside the option.
std::string zshDescription(const std::string& text)
{
    // A quote closes the string, adds an escaped quote and opens it again, while brackets, colons
    // and backslashes get a backslash because _arguments reads them as syntax. One pass over the
    // input keeps added backslashes from being escaped again: it's [x] becomes it'\''s \[x\].
    std::string out;
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '[' || c == ']' || c == ':' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out;
}

// Writes one _arguments specification per shown option, made of exclusions, names, description and
// argument, in that order.
std::string zshScript()
{
    std::string zshArguments;
    eachShown([&](const OptionEntry& entry) {
        const std::string longName = std::string("--") + entry.name;
        // Nothing else after --help; no PATH after --history, nor after --undo but its ID.
        std::string exclusions = entry.operands == Operands::Alone   ? "(- *)"
                                 : entry.operands != Operands::Paths ? "(*)"
                                                                    : "";
        std::string names;
        const std::string suffix = entry.argument == Argument::Required ? "=" : "";
        if (entry.letter != 0) {
            const std::string letter = std::string("-") + entry.letter;
            // With no wider exclusion, the short and long names exclude each other, so that -f on
            // the line stops --from being offered.
            if (exclusions.empty())
                exclusions = "(" + letter + " " + longName + ")";
            // The braces stay outside the quotes so that zsh expands them into two specifications,
            // as in '(-f --from)'{-f+,--from=}'[...]'. The "+" and "=" let the argument be in the
            // same word or the next.
            names = "'" + exclusions + "'{" + letter + (entry.argument == Argument::Required ? "+" : "") + "," + longName + suffix + "}";
        } else {
            // The quote is closed here because the description opens its own; zsh joins the
            // adjacent strings into one word.
            names = "'" + exclusions + longName + suffix + "'";
        }
        std::string argument;
        const std::string what = entry.argumentName ? entry.argumentName : "";
        if (entry.argument != Argument::None) {
            std::string action;
            if (const std::string words = valueWords(entry.value); !words.empty())
                action = "(" + words + ")";
            else if (entry.value == Value::File)
                action = "_files";
            else if (entry.value == Value::BatchId)
                action = "_tile2udim_rename_batch_ids";
            else
                action = " ";
            // Two colons mark the argument as optional. The argument's name goes in unescaped, so
            // it must not hold a colon or a quote.
            argument = std::string(entry.argument == Argument::Optional ? "::" : ":") + what + ":" + action;
        }
        // Each line ends in a backslash, which carries the _arguments command on to the next
        // option and finally to the operand line in the frame below.
        zshArguments += "  " + names + "'[" + zshDescription(entry.summary) + "]" + argument + "' \\\n";
    });
    // The #compdef tag has to be the first line for zsh to pick the file up. In the glob, N gives
    // an empty list when there are no journals, and :t:r cuts each path down to the bare id.
    return "#compdef tile2udim-rename\n"
           "# zsh completion for tile2udim-rename, made by \"tile2udim-rename --completion=zsh\"\n"
           "# from the program's table of options.\n"
           "\n"
           "# The ids of the batches in the undo history.\n"
           "_tile2udim_rename_batch_ids() {\n"
           "  local state=${XDG_STATE_HOME:-}\n"
           "  [[ $state == /* ]] || state=$HOME/.local/state\n"
           "  local -a ids\n"
           "  ids=($state/tile2udim/*.journal(N:t:r))\n"
           "  _wanted batches expl 'batch ID' compadd -a ids\n"
           "}\n"
           "\n"
           "_arguments -s -S \\\n" +
           zshArguments +
           "  '*:file or folder:_files'\n";
}

// text inside single quotes for fish.
std::string fishQuoted(const std::string& text)
{
    // Inside fish single quotes only the quote and the backslash need escaping: it's becomes
    // 'it\'s'.
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// Defines the helper functions first, then adds one complete command per shown option, and ends
// with two commands that govern operands.
std::string fishScript()
{
    std::string script = "# fish completion for tile2udim-rename, made by \"tile2udim-rename --completion=fish\"\n"
                         "# from the program's table of options.\n"
                         "\n"
                         "# Whether the command line has a \"--\" before the word being completed.\n"
                         "function __tile2udim_rename_after_dashes\n"
                         "    contains -- -- (commandline -opc)\n"
                         "end\n"
                         "\n"
                         "# Whether the command line holds one of the options given (long names).\n"
                         "function __tile2udim_rename_seen\n"
                         "    for word in (commandline -opc)\n"
                         "        test \"$word\" = --; and return 1\n"
                         "        for name in $argv\n"
                         "            string match -q -- \"--$name\" $word; and return 0\n"
                         "            string match -q -- \"--$name=*\" $word; and return 0\n"
                         "        end\n"
                         "    end\n"
                         "    return 1\n"
                         "end\n"
                         "\n"
                         "# The ids of the batches in the undo history.\n"
                         "function __tile2udim_rename_batch_ids\n"
                         "    set -l state $XDG_STATE_HOME\n"
                         "    string match -q '/*' -- \"$state\"; or set state ~/.local/state\n"
                         "    for journal in $state/tile2udim/*.journal\n"
                         "        string replace -r '^.*/(.*)\\.journal$' '$1' -- $journal\n"
                         "    end\n"
                         "end\n"
                         "\n";
    const std::string command = "complete -c tile2udim-rename";
    // Put on every option line, so that words after "--" are not completed as options.
    const std::string optionsAllowed = " -n 'not __tile2udim_rename_after_dashes'";
    std::string noOperands, batchOperands;
    eachShown([&](const OptionEntry& entry) {
        std::string line = command + optionsAllowed;
        if (entry.letter != 0)
            line += std::string(" -s ") + entry.letter;
        line += std::string(" -l ") + entry.name;
        // -x asks for an argument and shuts out file names, while -r -F asks for one and allows
        // them. An option with an optional argument gets neither and is declared like a plain
        // switch.
        if (entry.argument == Argument::Required) {
            if (const std::string words = valueWords(entry.value); !words.empty())
                line += " -x -a " + fishQuoted(words);
            else if (entry.value == Value::File)
                line += " -r -F";
            else
                line += " -x";
        }
        line += " -d " + fishQuoted(entry.summary);
        script += line + '\n';
        // Each name is added with a leading space and without dashes, so the list can follow the
        // helper's name directly as its arguments.
        if (entry.operands == Operands::Nothing || entry.operands == Operands::Alone)
            noOperands += std::string(" ") + entry.name;
        if (entry.operands == Operands::BatchId)
            batchOperands += std::string(" ") + entry.name;
    });
    script += "\n# No PATH after these; the id of a batch after --undo.\n";
    script += command + " -n '__tile2udim_rename_seen" + noOperands + "' -f\n";
    // The parentheses are inside single quotes, so fish runs the lookup at each completion and
    // sees the batches present at that moment.
    script += command + " -n '__tile2udim_rename_seen" + batchOperands + "' -f -a '(__tile2udim_rename_batch_ids)' -d 'batch ID'\n";
    return script;
}

} // namespace

// The names are matched exactly, in lower case. A new shell needs a branch here and its name in
// the Shell words of valueWords.
std::string completionScript(std::string_view shell)
{
    if (shell == "bash")
        return bashScript();
    if (shell == "zsh")
        return zshScript();
    if (shell == "fish")
        return fishScript();
    // An unknown name gives an empty string, which the caller can tell from a real script, as
    // those are never empty.
    return {};
}

} // namespace cli
