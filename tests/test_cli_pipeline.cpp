// tile2udim-rename in a pipeline: records that a shell reads back.
#include "JsonContract.h"
#include "JsonReader.h"
#include "PrivateStateHome.h"
#include "ReadOnlyBind.h"
#include "RenameToolRun.h"
#include "TempFolder.h"
#include "ThisSystem.h"
#include "cli/CommandLine.h"
#include "platform/fs/Processors.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <sched.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The word bash reads from pasted after printf inside folder, as its bytes.
std::string wordBashReads(const std::string& folder, const std::string& pasted)
{
    // The pasted text goes into a script file and not onto the command line, so that only bash
    // parses it; the shell behind popen sees just the script's path and folder. The script has a
    // folder of its own, which keeps it out of the one under test.
    const TempFolder scripts;
    // The '%s' format adds no newline, so the output is the word's bytes and nothing more. A path
    // quoted too little shows up as different bytes: sp ace without quotes is two words, for which
    // printf repeats its format and prints "space".
    scripts.write("paste.sh", "cd \"$1\" || exit 1\nprintf '%s' " + pasted + "\n");
    // The C locale makes bash take the text byte by byte, and no startup file can change how it
    // reads. The folder stands between single quotes, so its path must not hold one.
    const std::string command = "LC_ALL=C bash --norc --noprofile " + scripts.file("paste.sh") + " '" + folder + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // The empty word equals none of the paths that the callers expect, so a pipe that cannot be
    // opened fails their comparison.
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// The two paths of a record "OLD -> NEW", split at the one " -> " outside quotes, as
// a user selects them to paste. Empty when there is no such arrow, or more than one.
std::vector<std::string> recordPaths(const std::string& record)
{
    std::vector<std::size_t> arrows;
    bool quoted = false;
    // Follows the shell's quoting by parity: each single quote outside an escape turns quoted
    // over, and an arrow counts only while it is off. That is how the file "a -> b" keeps the
    // arrow in its own name from being taken for the separator.
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (record[i] == '\'')
            quoted = !quoted;
        else if (!quoted && record[i] == '\\')
            ++i; // the quote in '\'' stands for itself
        else if (!quoted && record.compare(i, 4, " -> ") == 0)
            arrows.push_back(i);
    }
    if (arrows.size() != 1)
        return {};
    // The arrow with its two blanks is 4 bytes long, so the new path starts 4 after the arrow's
    // position.
    return {record.substr(0, arrows[0]), record.substr(arrows[0] + 4)};
}

// Whether the path, pasted into bash inside folder, names a file that is there.
bool bashFindsIt(const std::string& folder, const std::string& pasted)
{
    const TempFolder scripts;
    // An unquoted blank or a syntax error also makes the script fail, as does a folder that cannot
    // be entered. False therefore means "not found as pasted", whatever the cause, and says little
    // alone unless the same text was found before.
    scripts.write("test.sh", "cd \"$1\" || exit 2\ntest -e " + pasted + "\n");
    const std::string command = "LC_ALL=C bash --norc --noprofile " + scripts.file("test.sh") + " '" + folder + "'";
    return std::system(command.c_str()) == 0;
}

// Whether text is what a UTF-8 terminal shows as it is, and so what a user can copy
// from it: valid UTF-8 of printable characters only.
bool terminalShowsIt(const std::string& text)
{
    // The character functions below follow the thread's locale, so the test brings its own UTF-8
    // one and does not depend on the environment it is started in.
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{})
        throw std::runtime_error("no C.UTF-8 locale");
    // uselocale changes the calling thread only. The previous locale is kept because it must be
    // back in use before the new one is freed.
    const locale_t before = ::uselocale(utf8);
    bool shown = true;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size() && shown;) {
        wchar_t c = 0;
        // mbrtowc reports an invalid or incomplete sequence as (size_t)-1 or -2, both far larger
        // than the bytes left, and a NUL character as 0. The next line turns all three away before
        // it looks at c.
        const std::size_t length = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        // Both conditions matter: in "b\xE9ton" the byte E9 asks for continuation bytes and gets a
        // "t", so decoding fails, while C2 85 decodes well as two bytes but is a control character
        // and not printable.
        shown = length != 0 && length <= text.size() - i && std::iswprint(static_cast<wint_t>(c));
        // The position moves on only after a good character; after a bad one the loop ends through
        // shown, so an error length is never added to i.
        i += shown ? length : 0;
    }
    ::uselocale(before);
    ::freelocale(utf8);
    return shown;
}

// One row of the quoting test: what labels its failures, and stem is put into both the old and the
// new file name.
struct OddName {
    const char* what;
    std::string stem; // the file is q/STEM_u1_v1.tif
};

// Each name goes through a dry run and then a real run in a fresh folder. The paths cut from the
// dry run's record serve for the checks after the real run too, which holds because the two
// records are compared first.
TEST(RenameToolRecords, PastedIntoBashNameTheSameFiles)
{
    const OddName names[] = {
        {"blank", "sp ace"},
        {"dollar", "cost$HOME"},
        {"star", "all*"},
        {"question mark and brackets", "a?[b]"},
        {"single quote", "it's"},
        {"double quote", "say \"hi\""},
        {"backslash", "back\\slash"},
        {"backtick", "a`ls`"},
        {"exclamation mark", "wow!"},
        {"semicolon, ampersand, pipe", "a;b&c|d"},
        {"parentheses and redirections", "(a)<b>"},
        {"tilde first", "~home"},
        {"hash first", "#note"},
        {"newline", "new\nline"},
        {"tab", "tab\tbed"},
        {"byte 255", "\xFF"},
        {"Latin-1 e acute", "b\xE9ton"},
        {"valid UTF-8", "b\xC3\xA9ton"},
        {"C1 control", "a\xC2\x85z"},
        {"escape character", "esc\x1B[31m"},
        {"arrow", "a -> b"},
    };
    for (const OddName& name : names) {
        SCOPED_TRACE(name.what);
        TempFolder root;
        root.makeFolder("q");
        const std::string old = "q/" + name.stem + "_u1_v1.tif";
        // Column u and row v give tile 1000 + u + 10 * (v - 1), so u1 and v1 give 1001.
        const std::string renamed = "q/" + name.stem + ".1001.tif";
        root.write(old);

        // The dry run's record reads back as the old path, the arrow and the new path,
        // and the old path names the file.
        const Outcome dry = runRename({"-n", "q"}, root.path());
        ASSERT_EQ(dry.status, 0) << dry.err;
        // Cutting at the first newline is itself a check: if the name "new\nline" were printed
        // raw, the record would end inside the name, before its arrow, and the count of paths
        // below would be wrong.
        const std::string dryRecord = dry.out.substr(0, dry.out.find('\n'));
        // Bytes such as FF or an escape character must therefore appear in the record in some
        // printable spelling, which bash then has to turn back into the byte.
        EXPECT_TRUE(terminalShowsIt(dryRecord)) << dryRecord;
        const std::vector<std::string> paths = recordPaths(dryRecord);
        ASSERT_EQ(paths.size(), 2u) << dryRecord;
        EXPECT_EQ(wordBashReads(root.path(), paths[0]), old) << dryRecord;
        EXPECT_EQ(wordBashReads(root.path(), paths[1]), renamed) << dryRecord;
        EXPECT_TRUE(bashFindsIt(root.path(), paths[0])) << dryRecord;

        // The run's record names the file under its new name.
        const Outcome run = runRename({"q"}, root.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string record = run.out.substr(0, run.out.find('\n'));
        EXPECT_EQ(record, dryRecord);
        EXPECT_TRUE(bashFindsIt(root.path(), paths[1])) << record;
        // This means something because the same text was found before the run: now it can only
        // fail because the old name is gone.
        EXPECT_FALSE(bashFindsIt(root.path(), paths[0])) << record;
        EXPECT_TRUE(root.exists(renamed));
    }
}

// With -0 each path is followed by a NUL and there is neither arrow nor quoting, so a name with a
// blank, a quote, a newline and a byte that is not UTF-8 must come out unchanged.
TEST(RenameToolRecords, NullSeparatedRecordsStayTheRawBytes)
{
    TempFolder root;
    root.makeFolder("q");
    const std::string stem = "sp ace$\xFF'\n";
    root.write("q/" + stem + "_u1_v1.tif");
    const Outcome outcome = runRename({"-0", "q"}, root.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The NULs are built with std::string(1, '\0') because a "\0" literal would be read as a C
    // string and add nothing.
    EXPECT_EQ(outcome.out, "q/" + stem + "_u1_v1.tif" + std::string(1, '\0') + "q/" + stem + ".1001.tif" + std::string(1, '\0'));
}

// Each line of out read as JSON (throws when one is not) and checked against
// tile2udim-rename-json(5); the objects after the header.
std::vector<JsonValue> jsonLines(const std::string& out)
{
    return documentedJsonLines(out);
}

// The bytes of the name member key: its base64 companion where there is one, else the
// string. Checks that the companion comes exactly when the bytes are not UTF-8.
std::string bytesOf(const JsonValue& object, const std::string& key)
{
    if (!object.has(key + "_base64"))
        return object[key].string();
    // Where there is a companion, the plain string is only for showing: it must differ from the
    // real bytes and hold U+FFFD, the replacement character, in place of what could not be
    // decoded.
    const std::string bytes = fromBase64(object[key + "_base64"].string());
    EXPECT_NE(bytes, object[key].string()) << key << " has a base64 companion, but is UTF-8";
    EXPECT_NE(object[key].string().find("\xEF\xBF\xBD"), std::string::npos) << key << ": no U+FFFD where bytes are not UTF-8";
    return bytes;
}

// The records of lines (type "record") as old path -> {status, new path}; the other
// lines in others.
std::map<std::string, std::pair<std::string, std::string>> records(const std::vector<JsonValue>& lines, std::vector<JsonValue>* others = nullptr)
{
    // A map forgets the order of the lines, so the tests that care about order look at the vector
    // itself.
    std::map<std::string, std::pair<std::string, std::string>> byOld;
    for (const JsonValue& line : lines) {
        if (line["type"].string() != "record") {
            if (others)
                others->push_back(line);
            continue;
        }
        const std::string old = bytesOf(line, "old");
        // emplace refuses a key that is already there, so a second record for the same old path
        // fails the test here and does not silently replace the first. A record without a new path
        // gets "" as its new path.
        EXPECT_TRUE(byOld.emplace(old, std::pair{line["status"].string(), line.has("new") ? bytesOf(line, "new") : ""}).second) << old;
    }
    return byOld;
}

// One set of files is taken through dry run, run, history, dry undo and undo. The expected records
// are built once and then only their status is changed, so each step must name the same paths as
// the one before.
TEST(RenameToolJson, RecordsOfTheDryRunTheRunAndTheUndoReadBackAsTheirBytes)
{
    TempFolder root;
    const std::string folder = "t\xFF/"; // a folder whose name is not UTF-8 either
    root.makeFolder(folder);
    // The literal before "ctl" is split because a hex escape takes as many hex digits as follow:
    // in one piece, the c would become part of \x01.
    const std::vector<std::string> stems = {"wood", "b\xE9ton", "q\"uote\\back\nline\t", "\x7F\x01" "ctl", "caf\xC3\xA9", "sp ace$"};
    std::map<std::string, std::pair<std::string, std::string>> planned;
    for (const std::string& stem : stems) {
        // The content is the stem, so reading a file after the run or the undo shows that it is
        // the right file under that name, not merely that the name exists.
        root.write(folder + stem + "_u1_v1.tif", stem);
        planned[folder + stem + "_u1_v1.tif"] = {"would-rename", folder + stem + ".1001.tif"};
    }
    // Both names of this file exist, so its rename would overwrite another file. It must be left
    // alone, and it alone makes the dry run and the run end with status 1.
    root.write(folder + "taken_u1_v1.tif");
    root.write(folder + "taken.1001.tif");
    planned[folder + "taken_u1_v1.tif"] = {"left-alone", folder + "taken.1001.tif"};

    // The dry run: a record per file, the one left alone with its reason, the counts last.
    const Outcome dry = runRename({"-n", "--json", folder}, root.path());
    EXPECT_EQ(dry.status, 1);
    EXPECT_EQ(dry.err, "");
    std::vector<JsonValue> others;
    const std::vector<JsonValue> dryLines = jsonLines(dry.out);
    EXPECT_EQ(records(dryLines, &others), planned);
    for (const JsonValue& line : dryLines) {
        if (line["type"].string() == "record") {
            EXPECT_EQ(bytesOf(line, "folder"), folder);
            EXPECT_EQ(line.has("reason"), line["status"].string() == "left-alone");
        }
    }
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(dryLines.back()["type"].string(), "counts");
    // Six are the stems; the seventh file, taken, is counted as failed.
    EXPECT_EQ(others[0]["renamed"].number(), 6) << "a dry run counts under the keys of a run";
    EXPECT_EQ(others[0]["failed"].number(), 1);
    EXPECT_TRUE(others[0]["dry_run"].flag());
    // The order is part of the check: the record of the file left alone comes ahead of those that
    // would be renamed.
    EXPECT_EQ(dryLines.front()["reason"].string(), "a file named taken.1001.tif already exists");

    // The run renames what the dry run said.
    const Outcome run = runRename({"--json", folder}, root.path());
    EXPECT_EQ(run.status, 1);
    auto done = planned;
    // Only the records that were to be renamed change status; the one for taken stays left-alone,
    // since the run meets the same obstacle.
    for (auto& [old, record] : done)
        record.first = record.first == "would-rename" ? "renamed" : record.first;
    EXPECT_EQ(records(jsonLines(run.out)), done);
    for (const std::string& stem : stems)
        EXPECT_EQ(root.read(folder + stem + ".1001.tif"), stem);

    // --history: the one batch, its folder as bytes.
    const Outcome history = runRename({"--history", "--json"}, root.path());
    EXPECT_EQ(history.status, 0) << history.err;
    const std::vector<JsonValue> batches = jsonLines(history.out);
    ASSERT_EQ(batches.size(), 1u);
    const JsonValue& batch = batches[0];
    EXPECT_EQ(batch["type"].string(), "batch");
    // The batch holds the six files that were renamed; the one left alone is no part of it, which
    // is also why the undo below ends with status 0.
    EXPECT_EQ(batch["files"].number(), 6);
    EXPECT_EQ(batch["renamed"].number(), 6);
    EXPECT_EQ(batch["tool"].string(), "tile2udim-rename");
    EXPECT_FALSE(batch["undone"].flag());
    ASSERT_EQ(batch["folders"].array().size(), 1u);
    ASSERT_TRUE(batch.has("folders_base64"));
    // The history gives the folder as an absolute path ending in a slash, although the run was
    // given a relative one.
    EXPECT_EQ(fromBase64(batch["folders_base64"].array()[0].string()), root.file("t\xFF") + "/");
    // The id is first compared with the one the dry undo reports and then passed to --undo, to
    // show that it names the batch.
    const std::string id = batch["id"].string();

    // The undo, dry and done: NEW -> OLD, as absolute paths.
    std::map<std::string, std::pair<std::string, std::string>> back;
    // The undo's records run the other way: the present name is the key, and the name before the
    // run is the new one.
    for (const std::string& stem : stems)
        back[root.file(folder + stem + ".1001.tif")] = {"would-rename-back", root.file(folder + stem + "_u1_v1.tif")};
    const Outcome dryUndo = runRename({"-n", "--json", "--undo"}, root.path());
    EXPECT_EQ(dryUndo.status, 0) << dryUndo.err;
    std::vector<JsonValue> undoCounts;
    EXPECT_EQ(records(jsonLines(dryUndo.out), &undoCounts), back);
    ASSERT_EQ(undoCounts.size(), 1u);
    EXPECT_EQ(undoCounts[0]["batch"].string(), id);
    EXPECT_EQ(undoCounts[0]["renamed"].number(), 6);

    const Outcome undo = runRename({"--json", "--undo", id}, root.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    for (auto& [current, record] : back)
        record.first = "renamed-back";
    EXPECT_EQ(records(jsonLines(undo.out)), back);
    for (const std::string& stem : stems)
        EXPECT_EQ(root.read(folder + stem + "_u1_v1.tif"), stem);
    // An undone batch stays in the history and is marked there. at(0) throws if it has gone, which
    // fails the test.
    EXPECT_TRUE(jsonLines(runRename({"--history", "--json"}, root.path()).out).at(0)["undone"].flag());
}

TEST(RenameToolJson, SetsReadBackWithTheirRangesAndNames)
{
    TempFolder root;
    root.makeFolder("d");
    // The wood files cover tiles 1001, 1003, 1004 and 1007, with 1004 there twice under two
    // separators. notes.txt has no tile number and must not show up as a set.
    for (const char* name : {"d/wood.1001.tif", "d/wood.1003.tif", "d/wood.1004.tif", "d/wood.1007.tif", "d/wood_1004.tif",
                             "d/b\xE9ton.1001.exr", "d/notes.txt"})
        root.write(name);
    const Outcome outcome = runRename({"--sets", "--json", "-f", "udim", "d"}, root.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<JsonValue> sets = jsonLines(outcome.out);
    ASSERT_EQ(sets.size(), 2u) << outcome.out;
    // The map points into sets, which must stay alive and unchanged while it is used.
    std::map<std::string, const JsonValue*> byPrefix;
    for (const JsonValue& set : sets) {
        EXPECT_EQ(set["type"].string(), "set");
        EXPECT_EQ(set["folder"].string(), "d/");
        EXPECT_EQ(set["form"].string(), "udim");
        byPrefix[bytesOf(set, "prefix")] = &set;
    }
    // The prefixes are checked before they are looked up, because operator[] would add a null
    // pointer for a missing one and the code below would follow it.
    ASSERT_EQ(byPrefix.count("wood"), 1u);
    ASSERT_EQ(byPrefix.count("b\xE9ton"), 1u);
    const JsonValue& wood = *byPrefix["wood"];
    EXPECT_EQ(wood["extension"].string(), ".tif");
    // Tiles are counted, not files: five files make four tiles, as 1004 has two.
    EXPECT_EQ(wood["tile_count"].number(), 4);
    EXPECT_EQ(wood["lowest"].number(), 1001);
    EXPECT_EQ(wood["highest"].number(), 1007);
    const auto pairs = [](const JsonValue& ranges) {
        std::vector<std::pair<double, double>> out;
        for (const JsonValue& range : ranges.array())
            out.emplace_back(range.array().at(0).number(), range.array().at(1).number());
        return out;
    };
    // Both ends of a range belong to it. Between 1001 and 1007 the tiles 1002, 1005 and 1006 have
    // no file, so the gaps are 1002 to 1002 and 1005 to 1006.
    EXPECT_EQ(pairs(wood["missing"]), (std::vector<std::pair<double, double>>{{1002, 1002}, {1005, 1006}}));
    EXPECT_EQ(pairs(wood["more_than_one_file"]), (std::vector<std::pair<double, double>>{{1004, 1004}}));
    EXPECT_EQ((*byPrefix["b\xE9ton"])["extension"].string(), ".exr");
    EXPECT_TRUE((*byPrefix["b\xE9ton"])["missing"].array().empty());
}

TEST(RenameToolJson, ARefusedRenameIsAFailedRecordOnStandardOutput)
{
    TempFolder root;
    root.makeFolder("store/r");
    root.write("store/r/a_u1_v1.tif");
    root.makeFolder("ro");
    // The file must be in place before the bind, for nothing can be written through ro afterwards.
    // Being declared after root, the bind is also destroyed before the folder that holds it.
    const ReadOnlyBind bind(root.file("store"), root.file("ro"));
    if (!bind.problem().empty())
        GTEST_SKIP() << bind.problem();
    const Outcome outcome = runRename({"--json", "ro/r"}, root.path());
    EXPECT_EQ(outcome.status, 1);
    const std::vector<JsonValue> lines = jsonLines(outcome.out);
    ASSERT_EQ(lines.size(), 2u) << outcome.out;
    EXPECT_EQ(lines[0]["status"].string(), "failed");
    EXPECT_EQ(lines[0]["old"].string(), "ro/r/a_u1_v1.tif");
    EXPECT_EQ(lines[0]["new"].string(), "ro/r/a.1001.tif");
    EXPECT_EQ(lines[0]["reason"].string(), "the disk is read-only");
    EXPECT_EQ(lines[1]["failed"].number(), 1);
    // The failure is already told as a record on standard output, so standard error must not tell
    // it again.
    EXPECT_EQ(outcome.err.find("cannot rename"), std::string::npos) << outcome.err;
}

TEST(RenameToolJson, AFailureThatAFullOutputCannotTakeGoesToStandardError)
{
    if (const std::string why = whyNoFullDevice(); !why.empty())
        GTEST_SKIP() << why;
    TempFolder root;
    root.makeFolder("t");
    for (const char* name : {"t/a_u1_v1.tif", "t/a.1001.tif", "t/b_u1_v1.tif"})
        root.write(name);
    // The first pass is a dry run and the second a real one, in which --json is simply given
    // twice. The dry run has to come first, as it leaves the folder as it was for the run.
    for (const char* dryRun : {"-n", "--json"}) {
        const Outcome outcome = runRename({dryRun, "--json", "t"}, root.path(), {.stdoutPath = "/dev/full"});
        EXPECT_EQ(outcome.status, 1);
        // The second character tells the passes apart: it is n in "-n" and a dash in "--json".
        const std::string failure = std::string("tile2udim-rename: ") + (dryRun[1] == 'n' ? "would not" : "cannot") +
                                    " rename t/a_u1_v1.tif: a file named a.1001.tif already exists\n";
        // rfind from position 0 can only match at the start, so the failure has to be the first
        // thing on standard error, ahead of the message about the output.
        EXPECT_EQ(outcome.err.rfind(failure, 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find("cannot write the output: No space left on device"), std::string::npos) << outcome.err;
    }
}

TEST(RenameToolJson, NamesAreEscapedAsJsonAsksAndTheRestLeftAsItIs)
{
    // What the tool writes, read back by a JSON reader: every byte from 1 to 255.
    std::string name;
    // The counter is an int because a char could not count up to 256. Byte 0 is left out, as no
    // file name can hold it.
    for (int byte = 1; byte < 256; ++byte)
        name += static_cast<char>(byte);
    TempFolder root;
    root.makeFolder("x");
    // File systems commonly limit a name to 255 bytes, so the bytes are spread over stems of 40:
    // six full ones and a last one of 15.
    for (std::size_t i = 0; i < name.size(); i += 40) {
        std::string stem = name.substr(i, 40);
        // A slash would be read as a folder separator, so an underscore takes its place.
        for (char& c : stem)
            c = c == '/' ? '_' : c;
        root.write("x/" + stem + "_u1_v1.tif");
    }
    const Outcome outcome = runRename({"-n", "--json", "x"}, root.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::set<std::string> olds;
    for (const auto& [old, record] : records(jsonLines(outcome.out)))
        olds.insert(old);
    // The records are compared with the names read back from the disk, so the replaced slash needs
    // no special case.
    std::set<std::string> onDisk;
    for (const std::string& file : root.names("x"))
        onDisk.insert("x/" + file);
    EXPECT_EQ(olds, onDisk);

    // And by another reader, where there is one.
    if (std::system("command -v python3 >/dev/null") == 0) {
        root.write("out.jsonl", outcome.out);
        // The newline inside the program is needed, since Python does not allow a for statement on
        // the same line after an import. The strict decoding makes a byte that is not UTF-8 an
        // error.
        const std::string check = "python3 -c 'import json, sys\nfor line in open(sys.argv[1], \"rb\"): json.loads(line.decode(\"utf-8\", \"strict\"))' " +
                                  root.file("out.jsonl");
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
}

TEST(RenameToolFilesFrom, NamesFromStandardInputAreOneBatchThatOneUndoRenamesBack)
{
    // 3,600 names in 6 folders, as find -print0 writes them, one of the folders given
    // as a folder and the rest as files, odd names among them.
    TempFolder root;
    std::string list;
    std::set<std::string> before;
    const std::vector<std::string> folders = {"a/", "b/", "c c/", "d\xFF/", "e/", "f/"};
    constexpr int filesPerFolder = 600;
    for (const std::string& folder : folders) {
        root.makeFolder(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            std::string name = "t";
            // Six files of each folder, numbers 7, 107 and so on up to 507, have a newline, a
            // dollar sign and a quote in their names, which only a list separated by NULs can
            // carry.
            name.append(std::to_string(i)).append(i % 100 == 7 ? "\n$x'" : "");
            // The last number, 599, gives u10 and v60, and so tile 1000 + 10 + 590 = 1600.
            name.append("_u").append(std::to_string(1 + i % 10)).append("_v").append(std::to_string(1 + i / 10)).append(".tif");
            root.write(folder + name, name);
            before.insert(folder + name);
            // The files of e/ are not listed one by one; they come in through the folder's own
            // name at the end of the list.
            if (folder != "e/")
                list += folder + name + '\0';
        }
    }
    list += "e"; // the folder itself, and the last name without its NUL, as du takes it
    const auto onDisk = [&] {
        std::set<std::string> names;
        for (const std::string& folder : folders) {
            for (const std::string& name : root.names(folder))
                names.insert(folder + name);
        }
        return names;
    };

    const Outcome run = runRename({"-q", "--files0-from=-"}, root.path(), {.input = list});
    // The message is cut to 500 bytes, for with thousands of files it could be very long.
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 500);
    EXPECT_EQ(run.err, "");
    const std::set<std::string> renamed = onDisk();
    EXPECT_EQ(renamed.size(), before.size());
    // No stem contains "_u", so a path without it has been renamed. ASSERT stops at the first one
    // left, where EXPECT could report thousands.
    for (const std::string& path : renamed)
        ASSERT_EQ(path.find("_u"), std::string::npos) << path;

    // One batch in the history, with every file.
    const Outcome history = runRename({"--history", "--json"}, root.path());
    const std::vector<JsonValue> batches = jsonLines(history.out);
    ASSERT_EQ(batches.size(), 1u) << history.out;
    EXPECT_EQ(batches[0]["files"].number(), static_cast<double>(before.size()));
    EXPECT_EQ(batches[0]["folders"].array().size(), folders.size());

    // One --undo brings every file back.
    const Outcome undo = runRename({"-q", "--undo"}, root.path());
    EXPECT_EQ(undo.status, 0) << undo.err.substr(0, 500);
    EXPECT_EQ(onDisk(), before);
    // Nothing is left to undo after one --undo, so the whole list was a single batch.
    EXPECT_EQ(runRename({"--undo"}, root.path()).err, "tile2udim-rename: nothing to undo\n");
}

// One row of the list test: what the tool is given, and the exact status, messages and folder it
// must leave behind.
struct ListCase {
    const char* what;
    std::vector<std::string> args;
    std::string input;                 // standard input
    std::string file;                  // the file "list", when not empty
    int status;
    std::string err;                   // standard error, exactly
    std::set<std::string> names;       // the folder "tex" afterwards
};

TEST(RenameToolFilesFrom, ReadsTheListAsDuDoesAndRenamesNothingFromAWrongOne)
{
    using namespace std::string_literals;
    // Adding "\0" to a string would add nothing, so the separator is a string object of length
    // one.
    const std::string nul(1, '\0');
    // These names serve twice: as the files each row starts with, and as the expected folder
    // wherever the list is wrong.
    const std::set<std::string> untouched = {"a_u1_v1.tif", "b_u1_v1.tif"};
    const std::set<std::string> renamed = {"a.1001.tif", "b.1001.tif"};
    // In the rows with status 2 a good name often stands before the bad one and must still not be
    // renamed: the list is accepted as a whole or not at all. The number in messages such as "-:2"
    // is the position of the name in the list, counted from 1.
    const ListCase cases[] = {
        {"standard input", {"--files0-from=-"}, "tex/a_u1_v1.tif"s + nul + "tex/b_u1_v1.tif"s + nul, "", 0, "", renamed},
        {"a file, its name apart", {"--files0-from", "list"}, "", "tex/a_u1_v1.tif"s + nul + "tex/b_u1_v1.tif", 0, "", renamed},
        {"a folder", {"--files0-from=list"}, "", "tex"s + nul, 0, "", renamed},
        {"the same file twice", {"--files0-from=-"}, "tex/a_u1_v1.tif"s + nul + "tex/a_u1_v1.tif"s + nul + "tex/b_u1_v1.tif", "", 0, "",
         renamed},
        {"nothing", {"--files0-from=-"}, "", "", 0, "", untouched},
        {"an empty name", {"--files0-from=-"}, "tex/a_u1_v1.tif"s + nul + nul + "tex/b_u1_v1.tif"s + nul, "", 2,
         "tile2udim-rename: -:2: invalid zero-length file name\n", untouched},
        {"an empty name first, in a file", {"--files0-from=list"}, "", nul + "tex/a_u1_v1.tif", 2,
         "tile2udim-rename: list:1: invalid zero-length file name\n", untouched},
        {"a name that cannot be read", {"--files0-from=-"}, "tex/a_u1_v1.tif"s + nul + "tex/gone_u1_v1.tif"s + nul, "", 2,
         "tile2udim-rename: cannot read 'tex/gone_u1_v1.tif': No such file or directory\nTry 'tile2udim-rename --help'.\n", untouched},
        {"a list that is not there", {"--files0-from=missing"}, "", "", 2,
         "tile2udim-rename: cannot open 'missing' for reading: No such file or directory\n", untouched},
        {"a PATH beside the list", {"--files0-from=-", "tex"}, "tex/a_u1_v1.tif"s + nul, "", 2,
         "tile2udim-rename: extra operand 'tex'\nfile operands cannot be combined with --files0-from\nTry 'tile2udim-rename --help'.\n",
         untouched},
        {"an odd PATH beside the list", {"--files0-from=-", "a\nb"}, "", "", 2,
         "tile2udim-rename: extra operand 'a'$'\\n''b'\nfile operands cannot be combined with --files0-from\n"
         "Try 'tile2udim-rename --help'.\n",
         untouched},
        {"with --undo", {"--undo", "--files0-from=-"}, "", "", 2,
         "tile2udim-rename: --undo takes no --files0-from\nTry 'tile2udim-rename --help'.\n", untouched},
    };
    for (const ListCase& row : cases) {
        SCOPED_TRACE(row.what);
        TempFolder root;
        root.makeFolder("tex");
        for (const std::string& name : untouched)
            root.write("tex/" + name);
        // A row without file content gets no list at all, so only the rows that fill it in can
        // read one.
        if (!row.file.empty())
            root.write("list", row.file);
        const Outcome outcome = runRename(row.args, root.path(), {.input = row.input});
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        EXPECT_EQ(outcome.err, row.err);
        EXPECT_EQ(root.names("tex"), row.names);
    }
}

// Runs on the first count processors of the affinity for as long as it lives.
class PinnedThread {
public:
    explicit PinnedThread(int count)
    {
        ::sched_getaffinity(0, sizeof m_before, &m_before);
        // The processors are picked from those the thread may already use, not simply numbered
        // from 0: with 2, 3 and 5 allowed and a count of 2, the set is 2 and 3. If fewer are
        // allowed than asked for, all of them are taken.
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
        }
        // Process id 0 means the calling thread, so threads that are already running keep their
        // affinity.
        m_pinned = ::sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~PinnedThread() { ::sched_setaffinity(0, sizeof m_before, &m_before); }
    // A copy would put the old affinity back when it was destroyed, while the first object still
    // counted on the smaller one.
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;
    bool pinned() const { return m_pinned; }

private:
    cpu_set_t m_before;
    bool m_pinned = false;
};

TEST(RenameToolOptions, DefaultJobsAreTheProcessorsOfTheAffinityAsNprocCountsThem)
{
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const int available = CPU_COUNT(&all);
    for (const int count : {1, 2, 3}) {
        // A machine with fewer processors cannot be made to show this count, so the count is
        // passed over.
        if (count > available)
            continue;
        // The thread has to be pinned before the processors are counted and the command line is
        // read, for both take the affinity as it is at that moment. Each round restores it at its
        // end, so the next one picks from the full set again.
        const PinnedThread pinned(count);
        ASSERT_TRUE(pinned.pinned());
        EXPECT_EQ(platform::usableProcessors(), static_cast<unsigned>(count));
        std::vector<std::string> args = {"tile2udim-rename", "tex"};
        std::vector<char*> argv;
        // The parser takes char* arguments, so argv points into the strings of args, which must
        // not be changed or moved until it has returned.
        for (std::string& arg : args)
            argv.push_back(arg.data());
        const cli::CommandLine command = cli::parseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(command.options.jobs, static_cast<unsigned>(count));
    }
}

TEST(RenameToolOptions, ShortHelpAndVersionAreTheLongOnes)
{
    TempFolder root;
    EXPECT_EQ(runRename({"-h"}, root.path()).out, runRename({"--help"}, root.path()).out);
    const Outcome version = runRename({"-V"}, root.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, runRename({"--version"}, root.path()).out);
    // As above, rfind from 0 tests for a prefix.
    EXPECT_EQ(version.out.rfind("tile2udim-rename ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("Copyright (C) 2026 tile2udim developers\n"), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("License Expat (the MIT License)"), std::string::npos) << version.out;
}

TEST(RenameToolOptions, HelpVersionAndCompletionFailOnAFullOutput)
{
    if (const std::string why = whyNoFullDevice(); !why.empty())
        GTEST_SKIP() << why;
    TempFolder root;
    for (const char* option : {"--help", "-h", "--version", "-V", "--completion=bash"}) {
        // Each write to /dev/full fails with "No space left on device", so even these plain texts
        // must end in status 1 and a message, not in a silent success.
        const Outcome outcome = runRename({option}, root.path(), {.stdoutPath = "/dev/full"});
        EXPECT_EQ(outcome.status, 1) << option;
        EXPECT_EQ(outcome.err, "tile2udim-rename: cannot write the output: No space left on device\n") << option;
    }
}

TEST(RenameToolOptions, HelpListsEveryOptionOfTheTable)
{
    TempFolder root;
    const std::string help = runRename({"--help"}, root.path()).out;
    // The length leaves out the newline, so a line may have at most 79 bytes.
    for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
    for (const cli::OptionEntry& entry : cli::optionTable()) {
        const std::string name = std::string("--") + entry.name;
        // The two sides must agree: an entry with a help text is listed, and one whose help is
        // null must stay out of the help.
        EXPECT_EQ(help.find(name) != std::string::npos, entry.help != nullptr) << name;
        // A letter of 0 stands for an option without a short form; the others are listed with both
        // forms, as in "-h, --help".
        if (entry.letter != 0) {
            EXPECT_NE(help.find(std::string("-") + entry.letter + ", " + name), std::string::npos) << name;
        }
    }
}

} // namespace

// The tile in column u0 marks the whole zb_head set as 0-based, so its u1_v1 file stays too,
// although that name alone would fit. The wood set is judged apart and is renamed all the same.
TEST(RenameToolJson, EachFileOfASetOfTheOtherBaseHasItsRecordAndTheSetIsToldOnce)
{
    TempFolder root;
    root.makeFolder("tex");
    for (const char* name : {"zb_head_u0_v0.exr", "zb_head_u1_v1.exr", "wood_u1_v2.tif"})
        root.write(std::string("tex/") + name, name);
    const std::string reason = "this set has a tile in column u0: its names are 0-based (ZBrush): pick a conversion from ZBrush";
    const Outcome outcome = runRename({"--json", "tex"}, root.path());
    EXPECT_EQ(outcome.status, 1);
    // Standard error is compared whole, so the reason appears there once for the two files
    // together, while each of them has its own record below.
    EXPECT_EQ(outcome.err, "tile2udim-rename: cannot rename the set 'tex/zb_head_u*_v*.exr' (2 files): " + reason + "\n");
    const std::vector<JsonValue> lines = jsonLines(outcome.out);
    // The files left alone have no new path, which records() gives as "". For wood, u1 and v2 make
    // 1000 + 1 + 10 = 1011.
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"tex/zb_head_u0_v0.exr", {"left-alone", ""}},
        {"tex/zb_head_u1_v1.exr", {"left-alone", ""}},
        {"tex/wood_u1_v2.tif", {"renamed", "tex/wood.1011.tif"}},
    };
    EXPECT_EQ(records(lines), expected);
    for (const JsonValue& line : lines) {
        if (line["type"].string() == "record" && line["status"].string() == "left-alone") {
            EXPECT_EQ(line["reason"].string(), reason);
        }
    }
    EXPECT_EQ(root.read("tex/zb_head_u1_v1.exr"), "zb_head_u1_v1.exr");
}
