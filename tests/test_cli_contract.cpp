// The contract of tile2udim-rename with scripts: its JSON Lines as
// tile2udim-rename-json(5) gives them, a reviewed plan run exactly (--apply), and a past
// batch read back (--history ID).
#include "JsonContract.h"
#include "JsonReader.h"
#include "PrivateStateHome.h"
#include "ReadOnlyBind.h"
#include "RenameToolRun.h"
#include "TempFolder.h"
#include "batch/FailureReason.h"
#include "batch/Plan.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Whether text is of the shape of pattern, where each 'd' stands for a digit and each '±'
// (written '~') for a sign.
bool ofShape(const std::string& text, const std::string& pattern)
{
    // Checking the length first keeps pattern[i] in range in the loop below and makes the match
    // cover the whole text, so trailing characters fail it.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // 'd' and '~' cannot be asked for literally; any other pattern character has to match
        // itself. Only the shape is checked, not the value: "9999-99-99T99:99:99Z" fits
        // "dddd-dd-ddTdd:dd:ddZ".
        const bool fits = pattern[i] == 'd' ? text[i] >= '0' && text[i] <= '9' : pattern[i] == '~' ? text[i] == '+' || text[i] == '-' : text[i] == pattern[i];
        if (!fits)
            return false;
    }
    return true;
}

// The objects of out (after its header) of type.
std::vector<JsonValue> ofType(const std::vector<JsonValue>& lines, const std::string& type)
{
    // The matches go into a vector of their own, in the order of lines, so a caller can pass the
    // result of documentedJsonLines straight in and loop over what comes back. With no match the
    // vector is empty, and a caller's .at(0) then throws and fails the test.
    std::vector<JsonValue> found;
    for (const JsonValue& line : lines) {
        if (line["type"].string() == type)
            found.push_back(line);
    }
    return found;
}

// The bytes of the name key of object.
std::string bytesOf(const JsonValue& object, const std::string& key)
{
    // A name that is not UTF-8 cannot stand in JSON as a plain string, so it comes under the key
    // with "_base64" added. That form is looked for first; comparing object[key] directly would
    // miss such names.
    return object.has(key + "_base64") ? fromBase64(object[key + "_base64"].string()) : object[key].string();
}

// The records of lines by their bare old name: status and code.
std::map<std::string, std::pair<std::string, std::string>> recordsByName(const std::vector<JsonValue>& lines)
{
    // The folder is not part of the key, so of two records with the same name in different folders
    // the later one replaces the earlier. A record without a code gets "", which lets one
    // comparison cover successes and failures.
    std::map<std::string, std::pair<std::string, std::string>> records;
    for (const JsonValue& record : ofType(lines, "record"))
        records[bytesOf(record, "name")] = {record["status"].string(), record.has("code") ? record["code"].string() : ""};
    return records;
}

TEST(JsonContract, ThePageListsEveryObjectAndGivesEachKeyNameOneType)
{
    const JsonDocumentation& page = jsonDocumentation();
    std::set<std::string> types;
    // Holds for each key name the type it was first met with, across all objects, so a script can
    // read a key the same way wherever it occurs.
    std::map<std::string, std::string> typeOfKey;
    for (const auto& [object, keys] : page.keys) {
        types.insert(object);
        EXPECT_EQ(keys.count("type"), 1u) << object;
        for (const auto& [key, type] : keys) {
            // emplace leaves an entry that is already there as it is, so at->second is the type
            // from the first object met. A key that is a string in one object and a number in a
            // later one therefore fails at the later one.
            const auto [at, added] = typeOfKey.emplace(key, type);
            EXPECT_EQ(at->second, type) << "the key " << key << " is " << at->second << " in one object and " << type << " in "
                                        << object;
        }
    }
    EXPECT_EQ(types, (std::set<std::string>{"header", "record", "counts", "set", "batch", "entry", "file", "problem"}));

    // Every word the tool can give beside a reason is in the page.
    std::set<std::string> codes{std::string(batch::badFolderCode), std::string(batch::changedCode),
                                std::string(batch::notPlannedCode), std::string(batch::damagedCode)};
    // The loop counts through the enum, so it needs its values to be without gaps and
    // OtherConvention to stay the last one that has a code. A status put after it would not be
    // checked against the page.
    for (int status = static_cast<int>(batch::Status::NotTile); status <= static_cast<int>(batch::Status::OtherConvention); ++status)
        codes.insert(std::string(batch::statusCode(static_cast<batch::Status>(status))));
    // These are errno values a rename can fail with. Several may share one word; the set keeps
    // each word once, so the page needs it only once.
    for (int error : {EEXIST, ENOTEMPTY, ENAMETOOLONG, ENOENT, EACCES, EPERM, EROFS, EBUSY, ETXTBSY, ENOSPC, EDQUOT, EIO, EOPNOTSUPP, EXDEV})
        codes.insert(std::string(batch::renameFailureCode(error)));
    for (const std::string& code : codes)
        EXPECT_EQ(page.codes.count(code), 1u) << "the code " << code << " is not in tile2udim-rename-json(5)";
    // A new name can be found in use while planning or only when the rename itself fails with
    // EEXIST. A script should not have to know which of the two happened.
    EXPECT_EQ(batch::statusCode(batch::Status::Taken), batch::renameFailureCode(EEXIST)) << "one word for one reason";
}

TEST(JsonContract, AKeyThePageDoesNotListOrOfAnotherTypeFails)
{
    // This object has to pass, or the failures expected below could come from something other than
    // the one mistake each of them holds.
    const JsonValue fine = JsonReader::parse(R"({"type":"counts","action":"rename","dry_run":true,"renamed":3,"not_tried":0})");
    expectDocumented(fine);
    // EXPECT_NONFATAL_FAILURE wants exactly one failure with this text and keeps it from failing
    // this test. These objects leave out many keys of their type, so a missing key must not be
    // reported, only a key that is unknown or wrong.
    EXPECT_NONFATAL_FAILURE(expectDocumented(JsonReader::parse(R"({"type":"counts","renamed":3,"would_rename":3})")),
                            "would_rename is not in tile2udim-rename-json(5)");
    EXPECT_NONFATAL_FAILURE(expectDocumented(JsonReader::parse(R"({"type":"set","folder":"d/","tiles":4})")),
                            "tiles is not in tile2udim-rename-json(5)");
    EXPECT_NONFATAL_FAILURE(expectDocumented(JsonReader::parse(R"({"type":"batch","id":"1","time":1766392501})")),
                            "batch.time is not of the type the page gives, string");
    EXPECT_NONFATAL_FAILURE(expectDocumented(JsonReader::parse(R"({"type":"record","status":"failed","code":"oops"})")),
                            "the code oops is not in the page");
    // "AA==" is valid base64 for one zero byte, so the value itself is in order. What has to be
    // reported is that renamed is a count, and only names may have a base64 form.
    EXPECT_NONFATAL_FAILURE(expectDocumented(JsonReader::parse(R"({"type":"counts","renamed_base64":"AA=="})")),
                            "goes with a key that is no name");
}

TEST(JsonContract, EveryObjectOfEveryActionReadsBackAsThePageSays)
{
    TempFolder root;
    // Of these six files three can be renamed: the two wood tiles and the bare one. rock_u1_v1.tif
    // would become rock.1001.tif, which is there already, and notes.txt is no tile. The counts of
    // 3 and the exit status 1 below come from this.
    root.makeFolder("tex");
    for (const char* name : {"tex/wood_u1_v1.tif", "tex/wood_u2_v1.tif", "tex/rock_u1_v1.tif", "tex/rock.1001.tif", "tex/notes.txt",
                             "bare_u1_v1.tif"})
        root.write(name, name);
    // Gathers the object types met over all the runs of this test; the last check compares it with
    // the full list, so a run taken out here can make that check fail.
    std::set<std::string> seen;
    std::vector<JsonValue> all;
    const auto run = [&](const std::vector<std::string>& args, int status) {
        const Outcome outcome = runRename(args, root.path());
        EXPECT_EQ(outcome.status, status) << outcome.err;
        const std::string firstLine = outcome.out.substr(0, outcome.out.find('\n'));
        std::vector<JsonValue> lines = documentedJsonLines(outcome.out);
        const JsonValue header = JsonReader::parse(firstLine);
        // dry_run has to say whether -n was given. The search is for "-n" as an argument by
        // itself, so a call through this lambda must not join it with other options as in "-nq".
        EXPECT_EQ(header["dry_run"].flag(), std::find(args.begin(), args.end(), "-n") != args.end()) << firstLine;
        // The lines from documentedJsonLines do not include the header, which is why it is parsed
        // from the first line of the output and put into seen by hand.
        seen.insert("header");
        for (const JsonValue& line : lines) {
            seen.insert(line["type"].string());
            all.push_back(line);
        }
        return lines;
    };

    // The dry run and the run: the same counts' keys, folder + name the file's path, a
    // bare operand's folder "./", a code beside each reason.
    const std::vector<JsonValue> dry = run({"-n", "--json", "tex", "bare_u1_v1.tif"}, 1);
    const std::vector<JsonValue> quiet = run({"-n", "-q", "--json", "tex", "bare_u1_v1.tif"}, 1);
    // The one record left is that of rock_u1_v1.tif, whose new name is taken. The renames that
    // would work and notes.txt are not reported with -q.
    EXPECT_EQ(ofType(quiet, "record").size(), 1u) << "the failure alone, as without --json";
    ASSERT_EQ(ofType(quiet, "counts").size(), 1u) << "the counts also with -q";
    // The tool runs in the root folder and root.exists looks from there too, so folder and name
    // put together must lead to the file with nothing added between them. This is why the folder
    // has to end in a slash.
    for (const JsonValue& record : ofType(dry, "record")) {
        const std::string folder = bytesOf(record, "folder");
        EXPECT_TRUE(folder.ends_with('/')) << folder;
        EXPECT_TRUE(root.exists(folder + bytesOf(record, "name"))) << folder << bytesOf(record, "name");
        if (bytesOf(record, "name") == "bare_u1_v1.tif") {
            EXPECT_EQ(folder, "./");
            EXPECT_EQ(bytesOf(record, "old"), "bare_u1_v1.tif") << "the path as the operand spelled it";
        }
        // A code is the word for programs and a reason the text for people; a record has both or
        // neither.
        EXPECT_EQ(record.has("reason"), record.has("code"));
        // The device belongs to the file's identity, which --apply compares later. Only a record
        // that is to be renamed needs it.
        EXPECT_EQ(record.has("device"), record["status"].string() == "would-rename");
    }
    EXPECT_EQ(recordsByName(dry).at("rock_u1_v1.tif"), (std::pair<std::string, std::string>{"left-alone", "taken"}));
    // The same operands as the dry run, now for real. That three files can still be renamed also
    // shows that the two dry runs before it moved nothing.
    const std::vector<JsonValue> done = run({"--json", "tex", "bare_u1_v1.tif"}, 1);
    const JsonValue dryCounts = ofType(dry, "counts").at(0);
    const JsonValue doneCounts = ofType(done, "counts").at(0);
    // The names of the keys are compared, not their values, so a script can read the counts of a
    // dry run and of a real run with the same code. The number in a dry run is under renamed as
    // well.
    std::set<std::string> dryKeys, doneKeys;
    for (const auto& [key, value] : dryCounts.members())
        dryKeys.insert(key);
    for (const auto& [key, value] : doneCounts.members())
        doneKeys.insert(key);
    EXPECT_EQ(dryKeys, doneKeys);
    EXPECT_EQ(dryCounts["renamed"].number(), 3);
    EXPECT_EQ(doneCounts["renamed"].number(), 3);
    EXPECT_EQ(doneCounts["not_tried"].number(), 0);
    EXPECT_FALSE(ofType(done, "record").at(0).has("device")) << "only a dry run's records are a plan";

    // The history, its batch and the batch's renames; times in RFC 3339.
    const std::vector<JsonValue> history = run({"--history", "--json"}, 0);
    // One batch although the run had two operands and two dry runs came before it: a run is one
    // batch, and a dry run leaves none.
    ASSERT_EQ(history.size(), 1u);
    const JsonValue& batch = history[0];
    EXPECT_TRUE(ofShape(batch["time"].string(), "dddd-dd-ddTdd:dd:ddZ")) << batch["time"].string();
    EXPECT_TRUE(ofShape(batch["local_time"].string(), "dddd-dd-ddTdd:dd:dd~dd:dd")) << batch["local_time"].string();
    for (const JsonValue& folder : batch["folders"].array())
        EXPECT_TRUE(folder.string().ends_with('/')) << folder.string();
    const std::string id = batch["id"].string();
    // With an id the output holds the batch itself and then its entries, so the entries are picked
    // out by type. rock_u1_v1.tif was left alone and is not among the three.
    EXPECT_EQ(ofType(run({"--history", "--json", id}, 0), "entry").size(), 3u);

    // The undo, dry and done, with the counts' keys of a rename's.
    const std::vector<JsonValue> dryUndo = run({"-n", "--json", "--undo"}, 0);
    // The dry undo counts what would go back. It has to come before the real one, after which this
    // batch has nothing left to undo.
    EXPECT_EQ(ofType(dryUndo, "counts").at(0)["renamed"].number(), 3);
    const std::vector<JsonValue> undo = run({"--json", "--undo", id}, 0);
    for (const JsonValue& record : ofType(undo, "record"))
        EXPECT_TRUE(bytesOf(record, "folder").ends_with('/')) << "an undo record's folder ends in a slash too";

    // The sets.
    run({"--sets", "--json", "tex"}, 0);
    // Needs the tiles to be back under their old names for nothing but the sets run; each other
    // type comes from one of the runs above.
    EXPECT_EQ(seen, (std::set<std::string>{"header", "record", "counts", "batch", "entry", "set"}))
        << "the check's file and problem objects are read back by its own tests";
}

// A folder of tiles and the dry run's plan of it, kept as plan.jsonl.
struct Planned {
    TempFolder root;
    std::string plan;

    // Takes the files to make, as paths from the root, and the arguments of the dry run. Each
    // file's content is its own path, so a test can tell later which file ended up under a name.
    explicit Planned(const std::vector<std::string>& files, const std::vector<std::string>& args = {"tex"})
    {
        root.makeFolder("tex");
        for (const std::string& file : files)
            root.write(file, file);
        std::vector<std::string> command{"-n", "--json"};
        command.insert(command.end(), args.begin(), args.end());
        const Outcome dry = runRename(command, root.path());
        // Status 1 is allowed, since a plan may hold files that are left alone, such as one whose
        // new name is taken. Only 2, a refused command, would leave no usable plan. A constructor
        // cannot use the ASSERT macros, so a failure here does not stop the test.
        EXPECT_NE(dry.status, 2) << dry.err;
        plan = dry.out;
        keep();
    }
    // The tool reads the file and not the member, so each change of plan has to be followed by
    // this. The file lies beside tex and not in it, which keeps it out of the listings of tex that
    // the tests compare.
    void keep() const { root.write("plan.jsonl", plan); }
    // The plan without the record of name.
    void remove(const std::string& name)
    {
        // The quote before name keeps this from finding the new_name member. A name that is given
        // in base64 is not found this way.
        const std::size_t at = plan.find("\"name\":\"" + name + "\"");
        ASSERT_NE(at, std::string::npos) << name;
        // From the line break before the match to the one after it, so the whole line goes and no
        // empty line stays. The counts line is not adjusted and still gives the numbers of the
        // full plan; --apply has to accept that.
        const std::size_t start = plan.rfind('\n', at) + 1;
        plan.erase(start, plan.find('\n', at) + 1 - start);
        keep();
    }
    // The plan's record of name, as a line.
    std::string recordOf(const std::string& name) const
    {
        // The name must be in the plan, as nothing checks it here. The line comes back with its
        // line break, ready to be given to add.
        const std::size_t at = plan.find("\"name\":\"" + name + "\"");
        const std::size_t start = plan.rfind('\n', at) + 1;
        return plan.substr(start, plan.find('\n', at) + 1 - start);
    }
    // Adds line before the counts.
    void add(const std::string& line)
    {
        // The counts are the last line, hence the search from the end. The line added must end in
        // its own line break, or the counts would run on in the same line.
        plan.insert(plan.rfind("{\"type\":\"counts\""), line);
        keep();
    }
    Outcome apply(const std::vector<std::string>& more = {}) const
    {
        // The tool is started in the root folder, as for the dry run, because both plan.jsonl and
        // the plan's folder "tex/" are relative to it.
        std::vector<std::string> args{"--json", "--apply", "plan.jsonl"};
        args.insert(args.end(), more.begin(), more.end());
        return runRename(args, root.path());
    }
};

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced. If there is none the test fails and the text goes on
    // unchanged, so a record of another layout is noticed here and does not silently test nothing.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " in " << text;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(RenameToolApply, RenamesExactlyTheReviewedPlanAsOneBatchThatOneUndoTakesBack)
{
    // The byte E9 before a 't' is not UTF-8, so this name has to survive the way through the plan,
    // the rename, the history and the undo without being a plain JSON string. c is left alone in
    // the plan because c.1001.tif is there.
    Planned planned({"tex/a_u1_v1.tif", "tex/a_u2_v1.tif", "tex/b\xE9ton_u1_v1.tif", "tex/c_u1_v1.tif", "tex/c.1001.tif",
                     "tex/d_u1_v1.tif"});
    // Reviewed: d is taken out by hand. Since the plan: c's new name came free, and a
    // new tile came.
    planned.remove("d_u1_v1.tif");
    // A fresh run would now rename c and e too. --apply must do neither: c is in the plan only as
    // left alone, and e is not in it at all.
    std::filesystem::remove(planned.root.file("tex/c.1001.tif"));
    planned.root.write("tex/e_u1_v1.tif");

    const Outcome applied = planned.apply();
    // The record of c in the plan, left alone already when it was made, is no failure of --apply,
    // so the status is 0.
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.err, "");
    EXPECT_EQ(planned.root.names("tex"), (std::set<std::string>{"a.1001.tif", "a.1002.tif", "b\xE9ton.1001.tif", "c_u1_v1.tif",
                                                                 "d_u1_v1.tif", "e_u1_v1.tif"}))
        << "the plan's renames and nothing else";
    // The content is the path the file was made with, which shows that the right file has come
    // under this name.
    EXPECT_EQ(planned.root.read("tex/b\xE9ton.1001.tif"), "tex/b\xE9ton_u1_v1.tif");
    const std::vector<JsonValue> lines = documentedJsonLines(applied.out);
    // Two for a and one for b\xE9ton. The plan's line for c gives no record of its own.
    EXPECT_EQ(ofType(lines, "record").size(), 3u);
    EXPECT_EQ(ofType(lines, "counts").at(0)["renamed"].number(), 3);

    // One batch, undone by one undo.
    const std::vector<JsonValue> batches = documentedJsonLines(runRename({"--history", "--json"}, planned.root.path()).out);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]["files"].number(), 3);
    const Outcome undo = runRename({"--undo"}, planned.root.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    // c.1001.tif is not back, since the test removed it and not the tool; all else is as before
    // the renames.
    EXPECT_EQ(planned.root.names("tex"), (std::set<std::string>{"a_u1_v1.tif", "a_u2_v1.tif", "b\xE9ton_u1_v1.tif", "c_u1_v1.tif",
                                                                 "d_u1_v1.tif", "e_u1_v1.tif"}));
}

TEST(RenameToolApply, LeavesAloneWithItsReasonEachEntryThatNoLongerHolds)
{
    Planned planned({"tex/a_u1_v1.tif", "tex/grown_u1_v1.tif", "tex/swapped_u1_v1.tif", "tex/taken_u1_v1.tif", "tex/gone_u1_v1.tif",
                     "tex/notes.txt", "tex/f_u1_v1.tif"});
    // Since the plan: one file grew, one was put in another's place (same content, so
    // the same size), one's new name was taken, one went.
    planned.root.write("tex/grown_u1_v1.tif", "tex/grown_u1_v1.tif and more");
    // The old file is moved and not deleted: while it exists its inode number cannot be given to
    // the new file. The size is the same, so a check of the size alone would take the new file for
    // the planned one.
    std::filesystem::rename(planned.root.file("tex/swapped_u1_v1.tif"), planned.root.file("tex/kept"));
    planned.root.write("tex/swapped_u1_v1.tif", "tex/swapped_u1_v1.tif");
    planned.root.write("tex/taken.1001.tif", "another");
    std::filesystem::remove(planned.root.file("tex/gone_u1_v1.tif"));
    // Added by hand: a file that is no tile, with the identity of a planned one, and a
    // tile under a new name the planner would not give it.
    const std::string fRecord = planned.recordOf("f_u1_v1.tif");
    // The innermost call works first: it changes the name, the next the new name, the last the
    // path. Device, inode, size and time stay those of f. The answer expected below is not-planned
    // and not changed, so a name that the planner would not rename is refused before the identity
    // matters.
    planned.add(replaced(replaced(replaced(fRecord, "\"name\":\"f_u1_v1.tif\"", "\"name\":\"notes.txt\""),
                                  "\"new_name\":\"f.1001.tif\"", "\"new_name\":\"notes.1001.txt\""),
                         "tex/f_u1_v1.tif", "tex/notes.txt"));
    // The original goes before its altered copy is added, or the plan would hold f twice. It was
    // copied into fRecord before, because recordOf can no longer find it after this.
    planned.remove("f_u1_v1.tif");
    // u1 and v1 give tile 1001, so 1002 is free and well formed but not what the planner gives
    // this file. An edited plan may leave renames out, not make up new ones.
    planned.add(replaced(fRecord, "\"new_name\":\"f.1001.tif\"", "\"new_name\":\"f.1002.tif\""));

    const Outcome applied = planned.apply();
    // Status 1 says that part of the plan was not done; the rename of a is made all the same.
    EXPECT_EQ(applied.status, 1) << applied.err;
    const std::vector<JsonValue> lines = documentedJsonLines(applied.out);
    using Record = std::pair<std::string, std::string>;
    // The whole map is compared, so a record for a file beyond these seven fails as well.
    EXPECT_EQ(recordsByName(lines), (std::map<std::string, Record>{{"a_u1_v1.tif", {"renamed", ""}},
                                                                   {"grown_u1_v1.tif", {"left-alone", "changed"}},
                                                                   {"swapped_u1_v1.tif", {"left-alone", "changed"}},
                                                                   {"taken_u1_v1.tif", {"left-alone", "taken"}},
                                                                   {"gone_u1_v1.tif", {"left-alone", "missing"}},
                                                                   {"notes.txt", {"left-alone", "not-planned"}},
                                                                   {"f_u1_v1.tif", {"left-alone", "not-planned"}}}));
    EXPECT_EQ(planned.root.names("tex"), (std::set<std::string>{"a.1001.tif", "grown_u1_v1.tif", "kept", "swapped_u1_v1.tif",
                                                                 "taken_u1_v1.tif", "taken.1001.tif", "notes.txt", "f_u1_v1.tif"}));
    // The file that took the new name must keep its content: a rename may not replace it.
    EXPECT_EQ(planned.root.read("tex/taken.1001.tif"), "another");
    const JsonValue counts = ofType(lines, "counts").at(0);
    EXPECT_EQ(counts["renamed"].number(), 1);
    // Two changed, one taken, one missing and two not planned make six. What was to be renamed and
    // is left alone by --apply counts as failed.
    EXPECT_EQ(counts["failed"].number(), 6);
    EXPECT_EQ(counts["action"].string(), "apply");

    // The plan as it now holds, with -n: the one rename that holds, as a plan again.
    planned.root.write("tex/z_u1_v1.tif");
    // A tile that came after the plan must not get into the output of a dry --apply either, which
    // would make it part of the next plan.
    const Outcome again = runRename({"-n", "--json", "--apply", "plan.jsonl"}, planned.root.path());
    EXPECT_EQ(recordsByName(documentedJsonLines(again.out)).count("z_u1_v1.tif"), 0u);
    EXPECT_TRUE(planned.root.exists("tex/z_u1_v1.tif"));
}

TEST(RenameToolApply, TakesTheConversionFromThePlan)
{
    // The options are given to the dry run alone. With uv0 the count starts at 0, so u0 v0 is tile
    // 1001 and u1 v0 is 1002, and the separator gives wood_1001.tif. apply repeats neither option,
    // so both have to come from the plan.
    Planned planned({"tex/wood_u0_v0.tif", "tex/wood_u1_v0.tif"}, {"-f", "uv0", "--udim-separator", "_", "tex"});
    const Outcome applied = planned.apply();
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(planned.root.names("tex"), (std::set<std::string>{"wood_1001.tif", "wood_1002.tif"}));
}

struct WrongPlan {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores only.
    const char* what;
    std::string plan; // %HEADER% stands for a dry run's header
    // What follows "plan.jsonl: " on the error output, without the line break; it is compared in
    // full.
    std::string error;
};

class RenameToolApplyRefuses : public testing::TestWithParam<WrongPlan> {};

TEST_P(RenameToolApplyRefuses, APlanItCannotTrustAndRenamesNothing)
{
    Planned planned({"tex/a_u1_v1.tif"});
    // Header and record are taken from a real dry run with their line breaks, so a case is wrong
    // in just the one point it is about, and the line numbers in the errors can be counted from
    // the marks.
    const std::string header = planned.plan.substr(0, planned.plan.find('\n') + 1);
    const std::string record = planned.recordOf("a_u1_v1.tif");
    std::string plan = GetParam().plan;
    // The inner loop replaces each occurrence, as the case with two headers needs. It ends because
    // the text put in does not contain its own mark.
    for (const auto& [mark, text] : {std::pair{"%HEADER%", header}, std::pair{"%RECORD%", record}}) {
        for (std::size_t at; (at = plan.find(mark)) != std::string::npos;)
            plan.replace(at, std::string(mark).size(), text);
    }
    planned.plan = plan;
    planned.keep();
    const Outcome applied = planned.apply();
    EXPECT_EQ(applied.status, 2);
    EXPECT_EQ(applied.err, "tile2udim-rename: plan.jsonl: " + GetParam().error + "\n");
    // Not even a header is written, so a script that reads the output finds nothing to take for a
    // result.
    EXPECT_EQ(applied.out, "");
    EXPECT_TRUE(planned.root.exists("tex/a_u1_v1.tif"));
}

// The numbers in the errors count from 0 within the line. {"type":"record", has 17 characters, so
// the missing quote is expected at 17. Of the opening brackets those at 0 to 63 are accepted and
// the one at 64 is the 65th level; the limit keeps 200000 of them from using up the stack of a
// recursive reader. The name with a slash comes with all identity members, so only the name can be
// the cause.
INSTANTIATE_TEST_SUITE_P(
    , RenameToolApplyRefuses,
    testing::Values(WrongPlan{"Empty", "", "the plan is empty: it has no header"},
                    WrongPlan{"NoHeader", "%RECORD%", "line 1 of the plan: the plan does not start with its header"},
                    WrongPlan{"AnotherVersion", "{\"type\":\"header\",\"version\":2}\n%RECORD%",
                              "line 1 of the plan: the plan is of version 2; this tile2udim-rename reads version 1"},
                    WrongPlan{"NotADryRun",
                              "{\"type\":\"header\",\"version\":1,\"action\":\"rename\",\"dry_run\":false}\n%RECORD%",
                              "line 1 of the plan: the plan is not the output of a dry run of renames (-n --json)"},
                    WrongPlan{"TwoPlansInOne", "%HEADER%%RECORD%%HEADER%", "line 3 of the plan: a second header: the plan is two outputs in one"},
                    WrongPlan{"NotJson", "%HEADER%{\"type\":\"record\",\n", "line 2 of the plan: not JSON at 17: expected \""},
                    WrongPlan{"NestedDeeperThanAnyPlan", "%HEADER%" + std::string(200000, '[') + "\n",
                              "line 2 of the plan: not JSON at 64: values nested more than 64 deep"},
                    WrongPlan{"ARecordWithoutItsIdentity",
                              "%HEADER%{\"type\":\"record\",\"status\":\"would-rename\",\"folder\":\"tex/\",\"name\":\"a_u1_v1.tif\","
                              "\"new_name\":\"a.1001.tif\"}\n",
                              "line 2 of the plan: no member device"},
                    WrongPlan{"ANameWithASlash",
                              "%HEADER%{\"type\":\"record\",\"status\":\"would-rename\",\"folder\":\"tex/\",\"name\":\"../a_u1_v1.tif\","
                              "\"new_name\":\"a.1001.tif\",\"device\":1,\"inode\":1,\"size\":1,\"modified_ns\":1}\n",
                              "line 2 of the plan: a record whose folder or names are not those of a plan"}),
    [](const testing::TestParamInfo<WrongPlan>& info) { return std::string(info.param.what); });

TEST(RenameToolApply, GoesWithNoPathAndNoConversionOfItsOwn)
{
    Planned planned({"tex/a_u1_v1.tif"});
    // The plan is a good one each time, so the refusal comes from what stands beside it: a path, a
    // conversion or another action. The plan already settles all of these.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--apply", "plan.jsonl", "tex"}, {"--apply", "plan.jsonl", "-f", "uv0"}, {"--apply", "plan.jsonl", "--undo"}}) {
        const Outcome outcome = runRename(args, planned.root.path());
        EXPECT_EQ(outcome.status, 2) << args.back();
        // Only the start is compared, since the rest of the message differs with the argument.
        EXPECT_TRUE(outcome.err.starts_with("tile2udim-rename: --apply ")) << outcome.err;
    }
    EXPECT_TRUE(planned.root.exists("tex/a_u1_v1.tif"));
}

TEST(RenameToolBatchHistory, ABatchIsReadBackRenameByRenameUndoneOrNot)
{
    TempFolder root;
    root.makeFolder("tex");
    for (const char* name : {"tex/a_u1_v1.tif", "tex/b_u2_v1.tif"})
        root.write(name);
    ASSERT_EQ(runRename({"tex"}, root.path()).status, 0);
    const std::string id = documentedJsonLines(runRename({"--history", "--json"}, root.path()).out).at(0)["id"].string();
    // The run was given the relative "tex", but the history shows full paths, so a batch can be
    // understood and undone from any folder.
    const std::string tex = root.file("tex/");

    const Outcome text = runRename({"--history", id}, root.path());
    EXPECT_EQ(text.status, 0) << text.err;
    // The first line is about the batch and holds its time, which differs from run to run. Only
    // its start is checked; the lines after it are compared exactly.
    const std::string entries = text.out.substr(text.out.find('\n') + 1);
    EXPECT_TRUE(text.out.starts_with(id + "  ")) << text.out;
    EXPECT_EQ(entries, tex + "a_u1_v1.tif -> " + tex + "a.1001.tif  (renamed, not undone)\n" + tex + "b_u2_v1.tif -> " + tex +
                           "b.1002.tif  (renamed, not undone)\n");

    ASSERT_EQ(runRename({"--undo"}, root.path()).status, 0);
    // The id found before the undo must still lead to the batch.
    const Outcome undone = runRename({"--history", id}, root.path());
    EXPECT_EQ(undone.out.substr(undone.out.find('\n') + 1),
              tex + "a_u1_v1.tif -> " + tex + "a.1001.tif  (renamed, undone)\n" + tex + "b_u2_v1.tif -> " + tex +
                  "b.1002.tif  (renamed, undone)\n")
        << "an undone batch is read back all the same";
    const std::vector<JsonValue> json = documentedJsonLines(runRename({"--history", "--json", id}, root.path()).out);
    // The batch and its two renames. The loop below starts at 1 to pass over the batch.
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["type"].string(), "batch");
    EXPECT_TRUE(json[0]["undone"].flag());
    for (std::size_t i = 1; i < json.size(); ++i) {
        EXPECT_EQ(json[i]["batch"].string(), id);
        EXPECT_EQ(bytesOf(json[i], "folder"), tex);
        // For entries too, the folder ends in a slash and goes before the name with nothing
        // between.
        EXPECT_EQ(bytesOf(json[i], "folder") + bytesOf(json[i], "name"), bytesOf(json[i], "old"));
        EXPECT_TRUE(json[i]["renamed_by_run"].flag());
        EXPECT_TRUE(json[i]["undone"].flag());
    }
    EXPECT_EQ(bytesOf(json[1], "new_name"), "a.1001.tif");
}

TEST(RenameToolBatchHistory, ABatchUndoneInPartLeavesUndoneUnsaid)
{
    TempFolder root;
    root.makeFolder("tex");
    for (const char* name : {"tex/a_u1_v1.tif", "tex/b_u2_v1.tif"})
        root.write(name);
    ASSERT_EQ(runRename({"tex"}, root.path()).status, 0);
    // The new file blocks the way back for a, while b can go back, so the undo is done in part and
    // ends with status 1.
    root.write("tex/a_u1_v1.tif", "a new file under the old name");
    EXPECT_EQ(runRename({"--undo"}, root.path()).status, 1);
    const std::vector<JsonValue> batches = documentedJsonLines(runRename({"--history", "--json"}, root.path()).out);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_TRUE(batches[0]["undone_in_part"].flag());
    const std::string id = batches[0]["id"].string();
    for (const JsonValue& entry : ofType(documentedJsonLines(runRename({"--history", "--json", id}, root.path()).out), "entry")) {
        EXPECT_TRUE(entry["renamed_by_run"].flag());
        // The key has to be absent and not false: false would claim that the rename still stands,
        // which is wrong for b.
        EXPECT_FALSE(entry.has("undone")) << "the history does not say which went back";
    }
    const Outcome text = runRename({"--history", id}, root.path());
    EXPECT_NE(text.out.find("a.1001.tif  (renamed, undone or not: the history does not say)\n"), std::string::npos) << text.out;
}

TEST(RenameToolBatchHistory, ARenameTheRunDidNotMakeIsSaidSo)
{
    TempFolder root;
    for (const char* folder : {"w", "store"}) {
        // w and store get a tile of the same name. ro stays empty, as the place where store is
        // shown read-only.
        root.makeFolder(folder);
        root.write(std::string(folder) + "/a_u1_v1.tif");
    }
    root.makeFolder("ro");
    const ReadOnlyBind bind(root.file("store"), root.file("ro"));
    // Not every system lets a test make such a mount. The test is then skipped with the reason and
    // does not fail.
    if (!bind.problem().empty())
        GTEST_SKIP() << bind.problem();
    // The tile in w is renamed and the one under ro cannot be, so one batch holds both outcomes.
    EXPECT_EQ(runRename({"w", "ro"}, root.path()).status, 1);
    const std::vector<JsonValue> batches = documentedJsonLines(runRename({"--history", "--json"}, root.path()).out);
    ASSERT_EQ(batches.size(), 1u);
    const std::vector<JsonValue> entries = ofType(
        documentedJsonLines(runRename({"--history", "--json", batches[0]["id"].string()}, root.path()).out), "entry");
    ASSERT_EQ(entries.size(), 2u);
    // Keyed by the full old path, because both files have the same bare name and would fall
    // together under it.
    std::map<std::string, bool> renamed;
    for (const JsonValue& entry : entries) {
        renamed[bytesOf(entry, "old")] = entry["renamed_by_run"].flag();
        // Here the key is there and false for both: nothing was undone, and unlike after an undo
        // in part the history knows it.
        EXPECT_FALSE(entry["undone"].flag());
    }
    EXPECT_EQ(renamed, (std::map<std::string, bool>{{root.file("w/a_u1_v1.tif"), true}, {root.file("ro/a_u1_v1.tif"), false}}));
    const Outcome text = runRename({"--history", batches[0]["id"].string()}, root.path());
    // A rename that was not made has no word about undoing, as there is nothing to take back.
    EXPECT_NE(text.out.find(root.file("ro/a_u1_v1.tif") + " -> " + root.file("ro/a.1001.tif") + "  (not renamed)\n"),
              std::string::npos)
        << text.out;
}

} // namespace
