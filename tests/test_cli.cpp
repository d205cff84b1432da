/*
 * Runs the command-line rename tool on throwaway folder trees and compares its exit status, both
 * output streams and the names and contents left on disk, usually down to the exact text. Most
 * cases start the tool through runRename and judge the Outcome it returns. Cases that must act
 * while the tool is at work give it a pipe for its output: the full pipe holds it up, the test
 * acts, then drains the pipe before waiting for the exit. The undo cases share one history folder
 * between the commands of a test, so the order of those commands matters. Tables of rows drive the
 * parameterised tests, and the closing test calls the listing function directly.
 */
#include "FuseMount.h"
#include "PrivateStateHome.h"
#include "ReadOnlyBind.h"
#include "RenameToolRun.h"
#include "JournalBytes.h"
#include "TempFolder.h"
#include "ThisSystem.h"
#include "cli/FileListing.h"
#include "platform/fs/Output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::string_literals;

// The expected numbers follow from 1000 + u + 10 * (v - 1), where u and v count from 1: u1_v1
// gives 1001 and u2_v1 gives 1002. The notes file carries no tile, so it is the one counted as
// skipped.
TEST(RenameTool, DryRunPrintsThePlanAndChangesNothing)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/wood_u1_v1.tif");
    root.write("tex/wood_u2_v1.tif");
    root.write("tex/notes.txt");

    // Both spellings run on the same tree, one after the other. Had the first run renamed
    // anything, the second would find no tile names left and its output would differ, so the loop
    // itself checks that a dry run leaves the disk alone.
    for (const char* option : {"-n", "--dry-run"}) {
        const Outcome outcome = runRename({option, "tex"}, root.path());
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, "tex/wood_u1_v1.tif -> tex/wood.1001.tif\n"
                               "tex/wood_u2_v1.tif -> tex/wood.1002.tif\n"
                               "would rename 2, skipped 1, failed 0\n");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(root.names("tex"), (std::set<std::string>{"notes.txt", "wood_u1_v1.tif", "wood_u2_v1.tif"}));
    }
}

TEST(RenameTool, RenamesTheFilesOfAFolderAndTheFilesGiven)
{
    TempFolder root;
    root.makeFolder("tex/sub");
    root.write("tex/wood_u1_v2.tif", "wood");
    root.write("tex/notes.txt");
    root.write("tex/.hidden_u1_v1.tif");
    root.write("tex/sub/deeper_u1_v1.tif");
    root.write("stone_u2_v1.tif", "stone");

    // The folder is given with a trailing slash and must be printed with just one. The tile u1_v2
    // lies in the second row: 1000 + 1 + 10 = 1011. Of what is left alone in tex only notes.txt
    // counts as skipped; the hidden file and the subfolder are not counted.
    const Outcome outcome = runRename({"tex/", "stone_u2_v1.tif"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "tex/wood_u1_v2.tif -> tex/wood.1011.tif\n"
                           "stone_u2_v1.tif -> stone.1002.tif\n"
                           "renamed 2, skipped 1, failed 0\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{".hidden_u1_v1.tif", "notes.txt", "sub", "wood.1011.tif"}));
    EXPECT_EQ(root.names("tex/sub"), (std::set<std::string>{"deeper_u1_v1.tif"})) << "no -r, no subfolders";
    EXPECT_EQ(root.read("tex/wood.1011.tif"), "wood");
    EXPECT_EQ(root.read("stone.1002.tif"), "stone");
}

// Folder links are not followed, because they may lead out of the tree that was given or back into
// it. A link to a file has a name of its own, so that name is converted like any other.
TEST(RenameTool, RecursionSkipsHiddenFoldersAndLinkedFoldersButTakesLinkedFiles)
{
    TempFolder root;
    root.makeFolder("tex/sub/deeper");
    root.makeFolder("tex/.cache");
    root.makeFolder("outside");
    root.write("tex/a_u1_v1.tif");
    root.write("tex/sub/deeper/b_u1_v1.tif", "deep");
    root.write("tex/.cache/c_u1_v1.tif");
    root.write("outside/d_u1_v1.tif");
    root.write("outside/e.tif", "linked");
    // A relative link is resolved from the folder that holds it, here tex, so "../outside" leads
    // to the sibling folder. The file d_u1_v1.tif there has a name that would convert, which is
    // what would show that the tool had gone through the link.
    std::filesystem::create_directory_symlink("../outside", root.file("tex/linked"));
    std::filesystem::create_symlink("../outside/e.tif", root.file("tex/link_u2_v1.tif"));

    // The records expect the files of a folder before those of its subfolders: link_u2_v1.tif is
    // printed before anything under tex/sub. The hidden folder and the linked one add nothing to
    // the counts, not even a skip.
    const Outcome outcome = runRename({"-r", "tex"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "tex/a_u1_v1.tif -> tex/a.1001.tif\n"
                           "tex/link_u2_v1.tif -> tex/link.1002.tif\n"
                           "tex/sub/deeper/b_u1_v1.tif -> tex/sub/deeper/b.1001.tif\n"
                           "renamed 3, skipped 0, failed 0\n");
    EXPECT_EQ(root.read("tex/sub/deeper/b.1001.tif"), "deep");
    EXPECT_EQ(root.read("tex/link.1002.tif"), "linked") << "the link is renamed, not its target";
    EXPECT_EQ(root.names("tex/.cache"), (std::set<std::string>{"c_u1_v1.tif"}));
    EXPECT_EQ(root.names("outside"), (std::set<std::string>{"d_u1_v1.tif", "e.tif"}));
}

TEST(RenameTool, TreeOfMoreFoldersThanTheRunMayKeepOpenIsRenamedWhole)
{
    // Each listed folder stays open for its renames while the limit of open files leaves
    // room; the folders beyond it are opened again by their paths.
    TempFolder root;
    // 400 folders against a limit of 300 open files, so at least 100 of them cannot be held open
    // together with the rest. Lowering the folder count below the limit would leave the reopening
    // by path untested.
    constexpr int folders = 400;
    for (int i = 0; i < folders; ++i) {
        root.makeFolder("tex/set" + std::to_string(i));
        // The content is the folder's number, so the check at the end shows both that each file
        // was renamed and that it stayed in its own folder, which a reopened wrong folder would
        // not pass.
        root.write("tex/set" + std::to_string(i) + "/wood_u1_v1.tif", std::to_string(i));
    }
    const Outcome outcome = runRename({"-r", "-j", "1", "tex"}, root.path(), {.openFilesAtMost = 300});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.out.ends_with("renamed " + std::to_string(folders) + ", skipped 0, failed 0\n")) << outcome.out;
    for (int i = 0; i < folders; ++i)
        EXPECT_EQ(root.read("tex/set" + std::to_string(i) + "/wood.1001.tif"), std::to_string(i));
}

// Both u1_v1 and u01_v01 read as tile 1001, since leading zeros do not change the number. Neither
// file wins: each is refused with the other named as the reason, so the result does not depend on
// which one is listed first.
TEST(RenameTool, FilesThatWouldShareANameAreLeftAloneAndTheRestRenamed)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/wood_u1_v1.tif", "first");
    root.write("tex/wood_u01_v01.tif", "second");
    root.write("tex/wood_u2_v1.tif");

    const Outcome outcome = runRename({"tex"}, root.path());
    EXPECT_EQ(outcome.status, 1);
    // The refusal for u01 comes first because '0' sorts before '1' in byte order. Each of the two
    // files counts as a failure, which gives the failed 2 in the last line, while u2 in the same
    // folder goes on to be renamed.
    EXPECT_EQ(outcome.err, "tile2udim-rename: cannot rename tex/wood_u01_v01.tif: wood_u1_v1.tif would also be named wood.1001.tif\n"
                           "tile2udim-rename: cannot rename tex/wood_u1_v1.tif: wood_u01_v01.tif would also be named wood.1001.tif\n");
    EXPECT_EQ(outcome.out, "tex/wood_u2_v1.tif -> tex/wood.1002.tif\n"
                           "renamed 1, skipped 0, failed 2\n");
    EXPECT_EQ(root.read("tex/wood_u1_v1.tif"), "first");
    EXPECT_EQ(root.read("tex/wood_u01_v01.tif"), "second");
    EXPECT_FALSE(root.exists("tex/wood.1001.tif"));
}

// The same folder is reached by its name, by a path with a dot and a trailing slash, and through a
// link. Its two files are planned at the first of these; the other two times each adds 2 skips,
// which makes 4.
TEST(RenameTool, OneFolderWrittenTwoWaysIsPlannedAndRenamedOnce)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/wood_u1_v1.tif");
    root.write("tex/wood_u2_v1.tif");
    std::filesystem::create_directory_symlink("tex", root.file("alias"));

    // The dry run has to come first, as the real run uses up the old names. Both print the path as
    // it was written the first time, so "tex/" appears and neither "./tex/" nor "alias/" does.
    const Outcome dryRun = runRename({"-n", "tex", "./tex/", "alias"}, root.path());
    EXPECT_EQ(dryRun.out, "tex/wood_u1_v1.tif -> tex/wood.1001.tif\n"
                          "tex/wood_u2_v1.tif -> tex/wood.1002.tif\n"
                          "would rename 2, skipped 4, failed 0\n");
    const Outcome run = runRename({"tex", "./tex/", "alias"}, root.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "tex/wood_u1_v1.tif -> tex/wood.1001.tif\n"
                       "tex/wood_u2_v1.tif -> tex/wood.1002.tif\n"
                       "renamed 2, skipped 4, failed 0\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"wood.1001.tif", "wood.1002.tif"}));
}

TEST(RenameTool, ExistingTargetKeepsBothFilesWithAndWithoutDryRun)
{
    // One row for each way of running: the extra options, and the exact text expected on each
    // stream. The two rows differ only in wording, "cannot rename" against "would not rename" and
    // "renamed" against "would rename".
    struct Mode {
        std::vector<std::string> options;
        std::string err;
        std::string out;
    };
    const Mode modes[] = {
        {{}, "tile2udim-rename: cannot rename tex/stone_u1_v1.tif: a file named stone.1001.tif already exists\n",
         "renamed 0, skipped 0, failed 1\n"},
        {{"-n"}, "tile2udim-rename: would not rename tex/stone_u1_v1.tif: a file named stone.1001.tif already exists\n",
         "would rename 0, skipped 0, failed 1\n"},
    };
    for (const Mode& mode : modes) {
        // A new tree for each mode, so that the second does not depend on what the first left. The
        // distinct contents are what prove that neither file replaced the other, since the names
        // alone would look right after a wrong overwrite.
        TempFolder root;
        root.makeFolder("tex");
        root.write("tex/stone_u1_v1.tif", "tile");
        root.write("tex/stone.1001.tif", "already here");
        std::vector<std::string> args = mode.options;
        args.push_back("tex/stone_u1_v1.tif");

        const Outcome outcome = runRename(args, root.path());
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, mode.err);
        EXPECT_EQ(outcome.out, mode.out);
        EXPECT_EQ(root.read("tex/stone_u1_v1.tif"), "tile");
        EXPECT_EQ(root.read("tex/stone.1001.tif"), "already here");
    }
}

// A folder given as PATH is planned against the listing that queued its files: names
// of every kind in it, not only the files it queues, take a new name.
TEST(RenameTool, NamesTakenByAFolderOrALinkInTheListedFolderAreConflicts)
{
    // The options for a dry run must stand first in their set, because the flag below is read from
    // the first element alone. The check for an empty set has to come before front(), which has no
    // defined result on an empty vector.
    const std::vector<std::vector<std::string>> optionSets = {{}, {"-n"}, {"-r"}, {"-n", "-r"}};
    for (const std::vector<std::string>& options : optionSets) {
        const bool dryRun = !options.empty() && options.front() == "-n";
        TempFolder root;
        root.makeFolder("tex");
        root.write("tex/wood_u1_v1.tif", "1");
        root.write("tex/wood_u2_v1.tif", "2");
        root.write("tex/wood_u3_v1.tif", "3");
        root.makeFolder("tex/wood.1001.tif");
        // The link leads nowhere, so a check that follows links would report the name as free. The
        // name is taken all the same, and a rename onto it would replace the link.
        std::filesystem::create_symlink("nowhere", root.file("tex/wood.1002.tif"));
        std::vector<std::string> args = options;
        args.push_back("tex");

        const Outcome outcome = runRename(args, root.path());
        const std::string cannot = dryRun ? "tile2udim-rename: would not rename " : "tile2udim-rename: cannot rename ";
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, cannot + "tex/wood_u1_v1.tif: a file named wood.1001.tif already exists\n" + cannot +
                                   "tex/wood_u2_v1.tif: a file named wood.1002.tif already exists\n");
        // Only the third tile has a free name: u3_v1 becomes 1003. The two others are failures of
        // their own and do not hold the third back, in a dry run as in a real one.
        EXPECT_EQ(outcome.out, std::string("tex/wood_u3_v1.tif -> tex/wood.1003.tif\n") +
                                   (dryRun ? "would rename 1" : "renamed 1") + ", skipped 0, failed 2\n");
        EXPECT_EQ(root.read("tex/wood_u1_v1.tif"), "1");
        EXPECT_EQ(root.read("tex/wood_u2_v1.tif"), "2");
        // The one check that differs between the modes: the new name is on disk exactly when the
        // run was a real one.
        EXPECT_EQ(root.exists("tex/wood.1003.tif"), !dryRun);
    }
}

TEST(RenameTool, NameThatIsNotUtf8IsRenamedAndPrintedWithItsBytesEscaped)
{
    TempFolder root;
    root.makeFolder("tex");
    // The byte 0xE9 on its own is not valid UTF-8. The hex escape in the literal ends at the 't'
    // because that is no hex digit; a letter from a to f in its place would be taken into the
    // escape and change the byte.
    root.write("tex/b\xE9ton_u1_v2.tif", "concrete");

    const Outcome outcome = runRename({"tex"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    // The byte is printed in octal, 0xE9 being 351, inside $'...' between two ordinary quoted
    // parts, which a shell joins into one word. The name on disk keeps the raw byte, as the two
    // checks after this one show.
    EXPECT_EQ(outcome.out, "'tex/b'$'\\351''ton_u1_v2.tif' -> 'tex/b'$'\\351''ton.1011.tif'\n"
                           "renamed 1, skipped 0, failed 0\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"b\xE9ton.1011.tif"}));
    EXPECT_EQ(root.read("tex/b\xE9ton.1011.tif"), "concrete");
}

// Quiet drops the records and the line of counts but keeps the failures, and the exit status still
// tells of them. The folder holds one file that can be renamed and one whose new name is taken, so
// both kinds of result occur.
TEST(RenameTool, QuietPrintsOnlyFailures)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/a_u1_v1.tif");
    root.write("tex/b_u1_v1.tif");
    root.write("tex/b.1001.tif");

    const Outcome outcome = runRename({"--quiet", "tex"}, root.path());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "tile2udim-rename: cannot rename tex/b_u1_v1.tif: a file named b.1001.tif already exists\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a.1001.tif", "b.1001.tif", "b_u1_v1.tif"}));

    // A run with nothing to complain about must be silent on both streams. Joining the two strings
    // before the comparison checks that in one go.
    root.write("tex/c_u2_v1.tif");
    const Outcome clean = runRename({"-q", "tex/c_u2_v1.tif"}, root.path());
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out + clean.err, "");
    EXPECT_TRUE(root.exists("tex/c.1002.tif"));
}

// One conversion on the command line, on a real folder holding one tile name of each
// form and a name that is no tile: what each file becomes. Read 1-based, zero_u0_v1.tif
// is a set of ZBrush names, left alone and told; read 0-based, uv_u1_v2.tif, a set with no
// tile in column u0 or row v0, is one of Modo names, left alone and told.
enum class Refused { None, ZeroSet, OneSet, UnknownSet };

// A row describes one conversion: the options to give, the full set of names expected afterwards
// and which set, if any, is refused. The last two fields have defaults, so a row may leave them
// out when nothing is refused and no further option is needed.
struct FormCase {
    const char* name;
    std::vector<std::string> options;
    std::set<std::string> after;
    Refused refused = Refused::None;
    std::vector<std::string> more = {}; // further options, after those that say the conversion
};

// GoogleTest finds this by the type of its argument, so it must stay in the same namespace as the
// struct. Without it a failing row would be shown as raw bytes in place of its name.
void PrintTo(const FormCase& row, std::ostream* out)
{
    *out << row.name;
}

class Forms : public testing::TestWithParam<FormCase> {};

// Each of the five files forms a set of its own, since their stems differ. Every file holds its
// own old name as content. A refused set makes the exit status 1, though the other sets are
// renamed as usual.
TEST_P(Forms, RenameTheNamesOfTheFromFormToTheToForm)
{
    const FormCase& row = GetParam();
    TempFolder root;
    root.makeFolder("tex");
    for (const char* name : {"uv_u1_v2.tif", "zero_u0_v1.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"})
        root.write(std::string("tex/") + name, name);
    std::vector<std::string> args = row.options;
    // The further options go after the conversion and before the path. A row can therefore add
    // switches such as --ignore-base without repeating which conversion they belong to.
    args.insert(args.end(), row.more.begin(), row.more.end());
    args.push_back("tex");

    const Outcome outcome = runRename(args, root.path());
    EXPECT_EQ(outcome.status, row.refused == Refused::None ? 0 : 1) << outcome.err;
    // The expected message is chosen by which set the row refuses, and it stays empty for None.
    // Comparing the whole of standard error means that a set which should pass must not cause any
    // remark either.
    const char* said = "";
    if (row.refused == Refused::ZeroSet)
        said = "tile2udim-rename: cannot rename the set 'tex/zero_u*_v*.tif' (1 file): this set has a tile in column u0: "
               "its names are 0-based (ZBrush): pick a conversion from ZBrush\n";
    else if (row.refused == Refused::OneSet)
        said = "tile2udim-rename: cannot rename the set 'tex/uv_u*_v*.tif' (1 file): this set has no tile in row v0 or "
               "column u0: its names are 1-based (Modo): pick a conversion from Modo\n";
    else if (row.refused == Refused::UnknownSet)
        said = "tile2udim-rename: cannot rename the set 'tex/uv_u*_v*.tif' (1 file): this set has a single tile, not in "
               "column u0, column u10 or row v0: its names do not show their base: pick a conversion from Modo or from "
               "ZBrush\n";
    EXPECT_EQ(outcome.err, said);
    EXPECT_EQ(root.names("tex"), row.after);
    EXPECT_EQ(root.read("tex/plain.tif"), "plain.tif");
}

// Traced for uv_u1_v2.tif: counted from 1 it is 1000 + 1 + 10 = 1011; counted from 0 it is 1001 +
// 1 + 20 = 1022, which the forced row expects. In the same way zero_u0_v1 counted from 0 is 1001 +
// 0 + 10 = 1011. The separator option changes only the UDIM names that are written: the last row
// still reads both the dot and the underscore. The names made from the rows must be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    RenameTool, Forms,
    testing::Values(
        FormCase{"DefaultIsUvToUdim", {}, {"uv.1011.tif", "zero_u0_v1.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"}, Refused::ZeroSet},
        FormCase{"UvToUdimNamed", {"--from=uv", "--to=udim"}, {"uv.1011.tif", "zero_u0_v1.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"}, Refused::ZeroSet},
        FormCase{"UdimToUv", {"-f", "udim", "-t", "uv"}, {"uv_u1_v2.tif", "zero_u0_v1.tif", "dot_u1_v2.tif", "under_u1_v2.tif", "plain.tif"}},
        FormCase{"Uv0ToUdim", {"-f", "uv0"}, {"uv_u1_v2.tif", "zero.1011.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"}, Refused::OneSet},
        FormCase{"Uv0ToUdimForced", {"-f", "uv0"}, {"uv.1022.tif", "zero.1011.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"}, Refused::None, {"--ignore-base", "-q"}},
        FormCase{"EachSetsBaseToUdim", {"-f", "uv-any"}, {"uv_u1_v2.tif", "zero.1011.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"}, Refused::UnknownSet},
        FormCase{"UdimToUv0", {"--from", "udim", "--to", "uv0"}, {"uv_u1_v2.tif", "zero_u0_v1.tif", "dot_u0_v1.tif", "under_u0_v1.tif", "plain.tif"}},
        FormCase{"Uv0ToUv", {"-f", "uv0", "-t", "uv"}, {"uv_u1_v2.tif", "zero_u1_v2.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"}, Refused::OneSet},
        FormCase{"UvToUv0", {"-t", "uv0"}, {"uv_u0_v1.tif", "zero_u0_v1.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"}, Refused::ZeroSet},
        FormCase{"UnderscoreSeparator", {"--udim-separator=_"}, {"uv_1011.tif", "zero_u0_v1.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"}, Refused::ZeroSet},
        FormCase{"DotSeparatorNamed", {"--udim-separator", ".", "-f", "uv0"}, {"uv_u1_v2.tif", "zero.1011.tif", "dot.1011.tif", "under_1011.tif", "plain.tif"}, Refused::OneSet},
        FormCase{"SeparatorDoesNotLimitReading", {"--udim-separator=_", "-f", "udim", "-t", "uv"}, {"uv_u1_v2.tif", "zero_u0_v1.tif", "dot_u1_v2.tif", "under_u1_v2.tif", "plain.tif"}}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// A real folder of a plain Modo set (u1-u4 x v1-v2, no u10) and a ZBrush set, under each
// way of choosing a base: what the folder holds after, the exit status and what is said.
TEST(RenameTool, EachSetsBaseIsReadFromItsNamesUnderEveryChoice)
{
    // Four columns by two rows with no column u10 and no column u0, so neither base is shown by a
    // telling column. The base has to be concluded from what the whole set lacks, which is why the
    // expected message speaks of no tile in row v0 or column u0.
    const std::vector<std::string> modo{"wood_u1_v1.tif", "wood_u2_v1.tif", "wood_u3_v1.tif", "wood_u4_v1.tif",
                                        "wood_u1_v2.tif", "wood_u2_v2.tif", "wood_u3_v2.tif", "wood_u4_v2.tif"};
    const std::vector<std::string> zbrush{"zb_u0_v0.exr", "zb_u1_v0.exr", "zb_u0_v1.exr"};
    const std::set<std::string> modoAsMari{"wood.1001.tif", "wood.1002.tif", "wood.1003.tif", "wood.1004.tif",
                                           "wood.1011.tif", "wood.1012.tif", "wood.1013.tif", "wood.1014.tif"};
    // Every tile lands one column and one row too far when names counted from 1 are read as
    // counted from 0: u1_v1 becomes 1001 + 1 + 10 = 1012 where 1001 is meant, a shift of 11 for
    // each tile.
    const std::set<std::string> modoAsZbrush{"wood.1012.tif", "wood.1013.tif", "wood.1014.tif", "wood.1015.tif",
                                             "wood.1022.tif", "wood.1023.tif", "wood.1024.tif", "wood.1025.tif"};
    const std::set<std::string> zbrushAsMari{"zb.1001.exr", "zb.1002.exr", "zb.1011.exr"};
    const std::string modoStopped = "tile2udim-rename: cannot rename the set 'tex/wood_u*_v*.tif' (8 files): this set has no "
                                    "tile in row v0 or column u0: its names are 1-based (Modo): pick a conversion from Modo\n";
    // The names expected afterwards are kept apart for the two sets, because a choice of base may
    // stop one of them and rename the other in the same run. The text in what is shown with a
    // failed check to tell the rows apart.
    struct Case {
        const char* what;
        std::vector<std::string> options;
        int status;
        std::set<std::string> modoAfter;
        std::set<std::string> zbrushAfter;
        std::string err;
    };
    const std::set<std::string> modoBefore(modo.begin(), modo.end());
    const std::set<std::string> zbrushBefore(zbrush.begin(), zbrush.end());
    const std::vector<Case> cases = {
        {"read 0-based, the Modo set is stopped whole", {"-f", "uv0"}, 1, modoBefore, zbrushAsMari, modoStopped},
        {"the same towards Modo names", {"-f", "uv0", "-t", "uv"}, 1, modoBefore,
         {"zb_u1_v1.exr", "zb_u2_v1.exr", "zb_u1_v2.exr"}, modoStopped},
        {"asked to, it is read 0-based all the same and said so", {"-f", "uv0", "--ignore-base"}, 0, modoAsZbrush,
         zbrushAsMari,
         "tile2udim-rename: renaming the set 'tex/wood_u*_v*.tif' as uv0 names, as --ignore-base asks, though this set has "
         "no tile in row v0 or column u0\n"},
        {"each set from its own base", {"-f", "uv-any"}, 0, modoAsMari, zbrushAsMari, ""},
        {"a dry run of it renames nothing", {"-n", "-f", "uv0"}, 1, modoBefore, zbrushBefore,
         "tile2udim-rename: would not rename the set 'tex/wood_u*_v*.tif' (8 files): this set has no tile in row v0 or "
         "column u0: its names are 1-based (Modo): pick a conversion from Modo\n"},
    };
    for (const Case& c : cases) {
        TempFolder root;
        root.makeFolder("tex");
        for (const std::string& name : modo)
            root.write("tex/" + name, name);
        for (const std::string& name : zbrush)
            root.write("tex/" + name, name);
        std::vector<std::string> args = c.options;
        args.push_back("tex");
        const Outcome outcome = runRename(args, root.path());
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(outcome.err, c.err) << c.what;
        std::set<std::string> modoAfter, zbrushAfter;
        // Every name starting with "wood" belongs to the first set and the rest to the second, so
        // a stray file of any other name would also show up, as a surplus in the second.
        for (const std::string& name : root.names("tex"))
            (name.starts_with("wood") ? modoAfter : zbrushAfter).insert(name);
        EXPECT_EQ(modoAfter, c.modoAfter) << c.what;
        EXPECT_EQ(zbrushAfter, c.zbrushAfter) << c.what;
        // Tile 1012 exists under both readings but comes from different files: u2_v2 when counted
        // from 1, as 1000 + 2 + 10, and u1_v1 when counted from 0. The names alone cannot tell a
        // file put under the wrong number, so the content is compared. Rows that leave the set as
        // it was have no such file and pass over this.
        if (c.modoAfter.contains("wood.1012.tif")) {
            EXPECT_EQ(root.read("tex/wood.1012.tif"), c.modoAfter == modoAsMari ? "wood_u2_v2.tif" : "wood_u1_v1.tif") << c.what;
        }
    }
}

TEST(RenameTool, ASetOfTheOtherBaseIsLeftAloneOnceToldAndTheRestRenamed)
{
    // Each direction: the set that the conversion would shift, its files on disk, and
    // what is said of it once; a set of the conversion's own base beside it is renamed.
    struct Direction {
        // The options leave out -n, which the loop adds by itself. The text in said is written for
        // a real run and reworded for the dry one, so it has to contain "cannot rename" or the
        // search for it finds nothing to replace.
        std::vector<std::string> options;
        std::vector<std::string> shifted;
        std::string said;
        std::string fitting;
        std::string renamedTo;
    };
    // One telling tile speaks for its whole set. In the first row zb_head_u1_v1 would make a valid
    // tile counted from 1, but it stays with the two in column u0. In the second row u10 marks the
    // set as counted from 1, because columns counted from 0 end at u9. The fitting file of that
    // row, zb_u0_v1, gains one in each number and becomes zb_u1_v2.
    const std::vector<Direction> directions = {
        {{}, {"zb_head_u0_v0.exr", "zb_head_u1_v1.exr", "zb_head_u0_v1.exr"},
         "tile2udim-rename: cannot rename the set 'tex/zb_head_u*_v*.exr' (3 files): this set has a tile in column u0: "
         "its names are 0-based (ZBrush): pick a conversion from ZBrush\n",
         "wood_u1_v2.tif", "wood.1011.tif"},
        {{"-f", "uv0", "-t", "uv"}, {"modo_u10_v1.tif", "modo_u1_v1.tif"},
         "tile2udim-rename: cannot rename the set 'tex/modo_u*_v*.tif' (2 files): this set has a tile in column u10: "
         "its names are 1-based (Modo): pick a conversion from Modo\n",
         "zb_u0_v1.exr", "zb_u1_v2.exr"},
    };
    for (const Direction& direction : directions) {
        TempFolder root;
        root.makeFolder("tex");
        std::set<std::string> before{direction.fitting};
        for (const std::string& name : direction.shifted) {
            root.write("tex/" + name, name);
            before.insert(name);
        }
        root.write("tex/" + direction.fitting, direction.fitting);
        // The dry run goes first on the same tree, and the empty string stands for the real run.
        // Turned round, the real run would have renamed the fitting file and the dry run would
        // have nothing to announce.
        for (const char* option : {"-n", ""}) {
            std::vector<std::string> args = direction.options;
            if (*option != '\0')
                args.push_back(option);
            args.push_back("tex");
            const Outcome outcome = runRename(args, root.path());
            const bool dry = *option != '\0';
            EXPECT_EQ(outcome.status, 1);
            std::string said = direction.said;
            if (dry)
                said.replace(said.find("cannot rename"), std::string("cannot rename").size(), "would not rename");
            EXPECT_EQ(outcome.err, said) << "once for the set, not once a file";
            // The message is printed once for the set, while the count of failures goes by files:
            // with the first row that is one line on standard error and "failed 3" here.
            EXPECT_EQ(outcome.out, std::string("tex/") + direction.fitting + " -> tex/" + direction.renamedTo + "\n" +
                                       (dry ? "would rename 1" : "renamed 1") + ", skipped 0, failed " +
                                       std::to_string(direction.shifted.size()) + "\n");
            if (dry) {
                EXPECT_EQ(root.names("tex"), before);
            }
        }
        // The files held back keep their names and the fitting one has its new name. This is built
        // after the loop because it describes the folder once the real run is over.
        std::set<std::string> after(direction.shifted.begin(), direction.shifted.end());
        after.insert(direction.renamedTo);
        EXPECT_EQ(root.names("tex"), after);
        for (const std::string& name : direction.shifted)
            EXPECT_EQ(root.read("tex/" + name), name) << "each file left as it was";
    }
}

// The way back from UDIM: 1011 less 1001 is 10, so column 1 and row 2 counted from 1, which gives
// u1_v2. The folder is given with its slash and printed with a single one.
TEST(RenameTool, ConvertedNameKeepsTheFileAndIsPrinted)
{
    TempFolder root;
    root.makeFolder("export");
    root.write("export/wood.1001.tif", "first");
    root.write("export/wood.1011.tif", "second");
    const Outcome outcome = runRename({"--from=udim", "--to=uv", "export/"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "export/wood.1001.tif -> export/wood_u1_v1.tif\n"
                           "export/wood.1011.tif -> export/wood_u1_v2.tif\n"
                           "renamed 2, skipped 0, failed 0\n");
    EXPECT_EQ(root.read("export/wood_u1_v1.tif"), "first");
    EXPECT_EQ(root.read("export/wood_u1_v2.tif"), "second");
}

// A listing of sets treats the tiles as a rectangle from 1001 up to the widest column and the
// highest row in use, and names the gaps in it. It reads only names of the form asked for and has
// no line of counts, so a folder without such names prints nothing and still exits with 0.
TEST(RenameTool, SetsPrintsEachTextureSetOfTheFromFormAndRenamesNothing)
{
    TempFolder root;
    root.makeFolder("textures/sub");
    // Leaves out 1013 from three full rows of ten, so the set has 29 tiles and a single gap inside
    // its range.
    for (int udim = 1001; udim <= 1030; ++udim) {
        if (udim != 1013)
            root.write("textures/wood." + std::to_string(udim) + ".tif");
    }
    for (const int udim : {1001, 1002, 1003, 1011, 1012, 1013}) // a 3 x 2 layout: nothing is missing
        root.write("textures/rock." + std::to_string(udim) + ".tif");
    // The separator is not part of what makes a set: wood_1005 joins the set of wood.1005. The set
    // still has 29 tiles, as tiles are counted and not files, and 1005 is reported as held by two
    // of them.
    root.write("textures/wood_1005.tif");  // a second file for 1005
    root.write("textures/stone.1041.tif"); // a set of one tile
    root.write("textures/bare_1003");      // no extension
    root.write("textures/wood_u1_v1.tif"); // a tile of another form
    root.write("textures/notes.txt");
    root.write("textures/odd\nname.1001.tif");
    root.write("textures/sub/crate.1002.exr");
    const std::set<std::string> before = root.names("textures");

    // The file wood.1001.tif is given a second time, after the folder that holds it. It must not
    // be taken for a second file of tile 1001, and the expected line does name 1005 alone.
    const Outcome outcome = runRename({"--sets", "-f", "udim", "-r", "textures", "textures/wood.1001.tif"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // The rectangle explains the gaps. For stone, tile 1041 is column 1 of row 5, so one column is
    // wide enough and the four tiles below it are reported. For rock, three columns by two rows
    // are all there, and the jump from 1003 to 1011 is no gap. The folder of a set comes before
    // its subfolders.
    EXPECT_EQ(outcome.out, "textures/bare (udim): 1 tile, 1003, missing 1001-1002\n"
                           "'textures/odd'$'\\n''name' .tif (udim): 1 tile, 1001\n"
                           "textures/rock .tif (udim): 6 tiles, 1001-1013\n"
                           "textures/stone .tif (udim): 1 tile, 1041, missing 1001, 1011, 1021, 1031\n"
                           "textures/wood .tif (udim): 29 tiles, 1001-1030, missing 1013, more than one file for 1005\n"
                           "textures/sub/crate .exr (udim): 1 tile, 1002, missing 1001\n");
    EXPECT_EQ(root.names("textures"), before);

    const Outcome uv = runRename({"--sets", "textures"}, root.path());
    EXPECT_EQ(uv.status, 0);
    EXPECT_EQ(uv.out, "textures/wood .tif (uv): 1 tile, 1001\n");
    // Counted from 0, u1_v1 is 1001 + 1 + 10 = 1012. That makes a rectangle of two columns and two
    // rows, of which 1001, 1002 and 1011 are absent. Listing renames nothing, so a set of the
    // other base gets a remark on its line and the exit status stays 0.
    const Outcome zero = runRename({"--sets", "-f", "uv0", "textures"}, root.path());
    EXPECT_EQ(zero.status, 0);
    EXPECT_EQ(zero.out, "textures/wood .tif (uv0): 1 tile, 1012, missing 1001-1002, 1011; this set has no tile in row v0 or "
                        "column u0: its names are 1-based (Modo): pick a conversion from Modo\n")
        << "read in the other base, the set is said to be so";
    const Outcome own = runRename({"--sets", "-f", "uv-any", "textures"}, root.path());
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(own.out, "") << "a single tile tells no base, so no set is read";
    const Outcome none = runRename({"--sets", "textures/sub"}, root.path());
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
}

// A record is meant to be read line by line and split at its arrow, so a name with a line break, a
// tab, a quote, a backslash, a space or an arrow is printed quoted. Pasted into a shell, each
// quoted name gives back the exact bytes of the file name.
TEST(RenameTool, NameThatWouldBreakTheLineIsPrintedQuotedAsTheShellReadsIt)
{
    TempFolder root;
    root.makeFolder("tex");
    for (const char* name : {"a -> b_u1_v1.tif", "back\\slash_u1_v1.tif", "it's_u1_v1.tif", "new\nline_u1_v1.tif",
                             "plain wood_u1_v1.tif", "tab\tx_u1_v1.tif", "taken\n_u1_v1.tif", "taken\n.1001.tif"})
        root.write(std::string("tex/") + name, name);

    const Outcome outcome = runRename({"tex"}, root.path());
    EXPECT_EQ(outcome.status, 1);
    // The quote in it's is written by closing the quotes, adding an escaped quote and opening them
    // again. The file taken\n.1001.tif is already in UDIM form, so it is the one skip, and it is
    // also what makes its neighbour fail.
    EXPECT_EQ(outcome.out, "'tex/a -> b_u1_v1.tif' -> 'tex/a -> b.1001.tif'\n"
                           "'tex/back\\slash_u1_v1.tif' -> 'tex/back\\slash.1001.tif'\n"
                           "'tex/it'\\''s_u1_v1.tif' -> 'tex/it'\\''s.1001.tif'\n"
                           "'tex/new'$'\\n''line_u1_v1.tif' -> 'tex/new'$'\\n''line.1001.tif'\n"
                           "'tex/plain wood_u1_v1.tif' -> 'tex/plain wood.1001.tif'\n"
                           "'tex/tab'$'\\t''x_u1_v1.tif' -> 'tex/tab'$'\\t''x.1001.tif'\n"
                           "renamed 6, skipped 1, failed 1\n");
    // The name in the reason is quoted by itself, without its folder. Only the line break needs
    // escaping there, so the plain parts around $'\n' stand without quotes, unlike in the path
    // before it.
    EXPECT_EQ(outcome.err, "tile2udim-rename: cannot rename 'tex/taken'$'\\n''_u1_v1.tif': a file named "
                           "taken$'\\n'.1001.tif already exists\n");
    // The contents are the old names, so these checks show that the escaping is a matter of
    // printing only: the files on disk carry the real line break and the real quote.
    EXPECT_EQ(root.read("tex/new\nline.1001.tif"), "new\nline_u1_v1.tif");
    EXPECT_EQ(root.read("tex/it's.1001.tif"), "it's_u1_v1.tif");
}

// Beyond a certain number of files the tool goes by inode number, and up to that number by name.
// The two sizes stand on either side of the limit that the listing code declares, so the test
// follows when that constant changes.
TEST(RenameTool, AFolderOfManyFilesIsRenamedInTheOrderOfTheirInodes)
{
    // Just over the limit: by inode, the dry run as the run. At the limit: by name.
    for (const std::size_t count : {cli::filesByNameUpTo + 1, cli::filesByNameUpTo}) {
        TempFolder root;
        root.makeFolder("tex");
        std::vector<std::pair<ino_t, std::string>> files;
        for (std::size_t i = 0; i < count; ++i) {
            // Names made in the reverse of their order, so that the orders differ.
            const std::size_t tile = count - 1 - i;
            // Each number gets a name of its own: 257 becomes t2_u8_v6, its hundreds in the stem,
            // its last digit plus 1 as the column and its middle digit plus 1 as the row. Columns
            // and rows stay within 1 to 10, so all the names are valid tiles and no two of them
            // share a new name.
            const std::string name = std::string("t").append(std::to_string(tile / 100)).append("_u").append(std::to_string(tile % 10 + 1))
                                         .append("_v").append(std::to_string(tile / 10 % 10 + 1)).append(".tif");
            root.write("tex/" + name);
            // The word struct is needed because the function stat hides the type of the same name.
            // The inode numbers are read back from the disk, as the order in which files are made
            // does not guarantee the order of their numbers.
            struct stat status;
            ASSERT_EQ(::stat(root.file("tex/" + name).c_str(), &status), 0);
            files.emplace_back(status.st_ino, name);
        }
        // Pairs sort by their first member, so this gives the order by inode. At the limit a
        // second sort by name replaces it, comparing bytes, which puts u10 before u1_ because '0'
        // is smaller than the underscore.
        std::sort(files.begin(), files.end());
        if (count <= cli::filesByNameUpTo)
            std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        std::string expected;
        for (const auto& [inode, name] : files)
            expected += "tex/" + name + "\n";

        // Takes the old path from each record and leaves out the line of counts, which has no
        // arrow. The names used here hold neither an arrow nor a line break, so splitting in this
        // simple way is enough.
        const auto oldNames = [](const std::string& out) {
            std::string names;
            for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
                const std::string line = out.substr(at, end - at);
                if (const std::size_t arrow = line.find(" -> "); arrow != std::string::npos)
                    names += line.substr(0, arrow) + "\n";
            }
            return names;
        };
        // The dry run must give the same order as the run after it, so that it can be taken as a
        // preview. It has to come first, while the old names are still there.
        const Outcome dryRun = runRename({"-n", "tex"}, root.path());
        EXPECT_EQ(oldNames(dryRun.out), expected) << count << " files, dry run";
        const Outcome run = runRename({"tex"}, root.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(oldNames(run.out), expected) << count << " files";
    }
}

TEST(RenameTool, AFolderThatNeedsQuotingHasEveryPathInItQuoted)
{
    // A folder ending in " ->" is followed by a slash in every path: no arrow there.
    TempFolder root;
    // A quote, an arrow, a space and a tab, each in the folder's name while the file name is
    // plain. The folder's part must be judged as well, and the quotes have to enclose the whole
    // path and not the folder alone.
    for (const char* folder : {"it's", "a -> b", "x ->", "tab\tbed"}) {
        root.makeFolder(folder);
        root.write(std::string(folder) + "/wood_u1_v1.tif");
    }
    const Outcome outcome = runRename({"it's", "a -> b", "x ->", "tab\tbed"}, root.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "'it'\\''s/wood_u1_v1.tif' -> 'it'\\''s/wood.1001.tif'\n"
                           "'a -> b/wood_u1_v1.tif' -> 'a -> b/wood.1001.tif'\n"
                           "'x ->/wood_u1_v1.tif' -> 'x ->/wood.1001.tif'\n"
                           "'tab'$'\\t''bed/wood_u1_v1.tif' -> 'tab'$'\\t''bed/wood.1001.tif'\n"
                           "renamed 4, skipped 0, failed 0\n");
}

TEST(RenameTool, NullSeparatedRecordsAreTheBytesAndTheCountsGoToStandardError)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/new\nline_u1_v1.tif");
    root.write("tex/it's_u2_v1.tif");
    // The s suffix builds the string with its full length. From a plain literal, std::string would
    // stop at the first NUL and the comparison would cover one path only. A digit right after \0
    // would be read as part of the escape, so the text that follows has to start with something
    // else.
    const std::string records = "tex/it's_u2_v1.tif\0tex/it's.1002.tif\0tex/new\nline_u1_v1.tif\0tex/new\nline.1001.tif\0"s;

    const Outcome dryRun = runRename({"-n", "-0", "tex"}, root.path());
    EXPECT_EQ(dryRun.status, 0);
    EXPECT_EQ(dryRun.out, records);
    // With NUL records the counts leave standard output, since a reader of that stream would take
    // them for another path. On standard error they carry the tool's name in front.
    EXPECT_EQ(dryRun.err, "tile2udim-rename: would rename 2, skipped 0, failed 0\n");

    // A set's line ends in NUL too and keeps the raw line break of the name. The gap arises
    // because it's has only column 2, so tile 1001 is reported as absent.
    const Outcome sets = runRename({"--sets", "--null", "tex"}, root.path());
    EXPECT_EQ(sets.out, "tex/it's .tif (uv): 1 tile, 1002, missing 1001\0tex/new\nline .tif (uv): 1 tile, 1001\0"s);

    const Outcome run = runRename({"--null", "tex"}, root.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, records);
    EXPECT_EQ(run.err, "tile2udim-rename: renamed 2, skipped 0, failed 0\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"it's.1002.tif", "new\nline.1001.tif"}));

    // The folder is already converted here, so this run has nothing but skips. Quiet must silence
    // the counts on standard error as well, where -0 sends them.
    const Outcome quiet = runRename({"-0q", "tex"}, root.path());
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// Runs the tool with its standard output a pipe that is read to the end, as "| cat" does.
Outcome runThroughPipe(const std::vector<std::string>& args, const std::string& workingFolder)
{
    // Both ends are closed on exec, so the tool holds no stray copy of them. The parent has to
    // close its write end as soon as the tool is started, or reading would never come to an end.
    // Standard error goes to a file, which leaves one pipe to drain and no chance that the tool
    // waits on the other.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    const TempFolder output;
    const int errFd = ::open(output.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t pid = startRename(args, workingFolder, pipe[1], errFd, false);
    ::close(pipe[1]);
    ::close(errFd);
    Outcome outcome;
    char buffer[4096];
    // Reads until the tool has closed its end. This must come before waitFor: a tool with more
    // output than the pipe holds would block in its write, and waiting for it first would never
    // return.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        outcome.out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    waitFor(pid, outcome);
    outcome.err = output.read("err");
    return outcome;
}

// The record is a pattern in which each % is replaced by the file's number, so it cannot hold a %
// for any other purpose. It is a std::string because the -0 row has NUL bytes in it, while the two
// other texts have none.
struct PipeCase {
    std::vector<std::string> options;
    const char* stem;    // of each file's name: i plus this
    std::string record;  // what each file's record is, with % for i
    const char* counts;  // the last line on standard output, or "" when -0 sends it to standard error
};

void PrintTo(const PipeCase& row, std::ostream* out) { *out << row.record; }

class RecordsThroughAPipe : public testing::TestWithParam<PipeCase> {};

// Many more records than one block of output, each whole and as the shell reads it.
TEST_P(RecordsThroughAPipe, AreTheSameBytesAsEver)
{
    const PipeCase& row = GetParam();
    TempFolder root;
    root.makeFolder("tex");
    const int count = 3000;
    std::multiset<std::string> expected;
    for (int i = 0; i < count; ++i) {
        root.write("tex/" + std::to_string(i) + row.stem + "_u1_v1.tif");
        std::string record = row.record;
        // Replaces every %, as the number occurs in both the old and the new path. For 7 the first
        // row gives "tex/7_wood_u1_v1.tif -> tex/7_wood.1001.tif". The loop ends because the
        // digits put in never hold another %.
        for (std::size_t at; (at = record.find('%')) != std::string::npos;)
            record.replace(at, 1, std::to_string(i));
        expected.insert(record);
    }
    std::vector<std::string> args = row.options;
    args.push_back("tex");
    const Outcome outcome = runThroughPipe(args, root.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const bool nul = std::find(row.options.begin(), row.options.end(), "-0") != row.options.end();
    std::string out = outcome.out;
    // An assertion and not an expectation, since the next line cuts that many bytes off and would
    // remove part of a record if the text did not end this way. With -0 the text is empty, so the
    // check holds and nothing is cut.
    ASSERT_TRUE(out.ends_with(row.counts));
    out.resize(out.size() - std::strlen(row.counts));
    // A record is one line, or with -0 two NUL-ended paths.
    std::multiset<std::string> printed;
    // Walks through the records by their ends. With -0 the first NUL closes the old path and the
    // second closes the record. The test against npos matters: npos + 1 wraps to 0, and the second
    // search would start again at the beginning of the output.
    for (std::size_t start = 0; start < out.size();) {
        std::size_t end = out.find(nul ? '\0' : '\n', start);
        if (nul && end != std::string::npos)
            end = out.find('\0', end + 1);
        ASSERT_NE(end, std::string::npos) << "a record cut short";
        printed.insert(out.substr(start, end + 1 - start));
        start = end + 1;
    }
    // A multiset ignores the order in which the records came but still notices one that was
    // printed twice, lost or torn where two blocks of output meet.
    EXPECT_EQ(printed, expected);
}

// The rows cover a name printed as it is, one in quotes, one with an escaped line break and the
// raw NUL form, because each is written differently. Without the s suffix the last pattern would
// end at its first NUL.
INSTANTIATE_TEST_SUITE_P(
    Forms, RecordsThroughAPipe,
    testing::Values(PipeCase{{}, "_wood", "tex/%_wood_u1_v1.tif -> tex/%_wood.1001.tif\n", "renamed 3000, skipped 0, failed 0\n"},
                    PipeCase{{"-n"}, "_wood", "tex/%_wood_u1_v1.tif -> tex/%_wood.1001.tif\n",
                             "would rename 3000, skipped 0, failed 0\n"},
                    PipeCase{{}, "_it's", "'tex/%_it'\\''s_u1_v1.tif' -> 'tex/%_it'\\''s.1001.tif'\n",
                             "renamed 3000, skipped 0, failed 0\n"},
                    PipeCase{{"-n"}, "_new\nline", "'tex/%_new'$'\\n''line_u1_v1.tif' -> 'tex/%_new'$'\\n''line.1001.tif'\n",
                             "would rename 3000, skipped 0, failed 0\n"},
                    PipeCase{{"-0"}, "_new\nline", "tex/%_new\nline_u1_v1.tif\0tex/%_new\nline.1001.tif\0"s, ""}));

// A folder tex of count tile files with long names, whose records run well past what a
// pipe holds; returns the new names.
std::set<std::string> manyTiles(const TempFolder& root, int count)
{
    root.makeFolder("tex");
    std::set<std::string> renamed;
    for (int i = 0; i < count; ++i) {
        // Counting from 100000 keeps all the numbers at six digits, so the order by name equals
        // the order of the numbers and every record has the same length: 63 bytes for the old
        // path, 4 for the arrow, 62 for the new path and the line break, 130 in all.
        const std::string prefix = "a_rather_long_texture_name_of_the_delivery_" + std::to_string(100000 + i);
        root.write("tex/" + prefix + "_u1_v1.tif", prefix);
        renamed.insert(prefix + ".1001.tif");
    }
    return renamed;
}

TEST(RenameTool, ClosedOutputStopsThePrintingButNotTheRenames)
{
    TempFolder root;
    // The new names are kept for the end, to show that all 4000 files were renamed although the
    // reader went away after one record.
    const std::set<std::string> renamed = manyTiles(root, 4000);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    // Checks the premise of the test against the actual pipe: 100 bytes a record is an estimate
    // below the true 130. If twice the pipe's size were not smaller than the output, the tool
    // could finish its writing before the reader leaves, and nothing would break.
    ASSERT_LT(::fcntl(pipe[0], F_GETPIPE_SZ) * 2, 4000 * 100) << "the records must overflow the pipe";
    const TempFolder output;
    const int errFd = ::open(output.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t pid = startRename({"tex"}, root.path(), pipe[1], errFd, false);
    ::close(pipe[1]);
    ::close(errFd);

    // Read the first record, then go away as "| head -1" does.
    std::string first;
    // One byte at a time, so that nothing beyond the first line is taken. Closing the read end
    // afterwards makes the tool's next write fail with EPIPE.
    for (char c; first.empty() || first.back() != '\n';) {
        ASSERT_EQ(::read(pipe[0], &c, 1), 1);
        first += c;
    }
    ::close(pipe[0]);
    Outcome outcome;
    waitFor(pid, outcome);

    EXPECT_EQ(first, "tex/a_rather_long_texture_name_of_the_delivery_100000_u1_v1.tif -> "
                     "tex/a_rather_long_texture_name_of_the_delivery_100000.1001.tif\n");
    // The tool must get over the broken pipe and exit by itself with 1, and not die of SIGPIPE.
    // Since standard output is gone, the counts go to standard error behind the reason, and they
    // show that the renames went on to the end.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(output.read("err"), "tile2udim-rename: cannot write the output: Broken pipe; renamed 4000, skipped 0, failed 0\n");
    EXPECT_EQ(root.names("tex"), renamed);
}

TEST(RenameTool, FullOutputStopsThePrintingButNotTheRenames)
{
    // Writes to /dev/full fail with ENOSPC, which imitates a full disk. Where the device is absent
    // the test is skipped with the reason.
    if (const std::string why = whyNoFullDevice(); !why.empty())
        GTEST_SKIP() << why;
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/wood_u1_v1.tif");
    root.write("tex/wood_u2_v1.tif");
    root.write("tex/wood.1002.tif");
    const Outcome outcome = runRename({"tex"}, root.path(), {.stdoutPath = "/dev/full"});
    EXPECT_EQ(outcome.status, 1);
    // The failed rename is told first and the lost output last, with the counts added to it. The
    // one skip is wood.1002.tif, already in UDIM form, which is also the name that u2 cannot take.
    EXPECT_EQ(outcome.err, "tile2udim-rename: cannot rename tex/wood_u2_v1.tif: a file named wood.1002.tif already exists\n"
                           "tile2udim-rename: cannot write the output: No space left on device; renamed 1, skipped 1, failed 1\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"wood.1001.tif", "wood.1002.tif", "wood_u2_v1.tif"}));

    // A listing of sets has no counts to save, so its message ends after the reason. It still
    // exits with 1, because the caller did not get the output asked for.
    const Outcome sets = runRename({"--sets", "tex"}, root.path(), {.stdoutPath = "/dev/full"});
    EXPECT_EQ(sets.status, 1);
    EXPECT_EQ(sets.err, "tile2udim-rename: cannot write the output: No space left on device\n");
}

TEST(RenameTool, KilledRunHasPrintedEveryRenameItDid)
{
    TempFolder root;
    // At 130 bytes a record the whole output is 2.6 million bytes, far more than a pipe holds. The
    // tool is therefore still at work when the signal comes, which the assertion on SIGKILL and
    // the count below both rely on.
    const int count = 20000;
    manyTiles(root, count);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = startRename({"tex"}, root.path(), pipe[1], devNull, false);
    ::close(pipe[1]);
    ::close(devNull);

    // Take a few hundred records, so that the tool runs on until the pipe is full, then kill it.
    std::string out;
    char buffer[4096];
    // 300 records are about 39,000 bytes. Reading them makes room in the pipe, so the tool goes on
    // renaming and printing before the kill.
    while (std::count(out.begin(), out.end(), '\n') < 300) {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0);
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::kill(pid, SIGKILL);
    // What the tool had written before it died is still in the pipe and can be read. It counts as
    // printed, so it has to be collected before the records are compared with the disk.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    Outcome outcome;
    waitFor(pid, outcome);
    ASSERT_EQ(outcome.signal, SIGKILL);

    // Every whole record printed is a rename done. Records go out in blocks, so the kill may
    // cut the last one short and lose the block in flight: at most that block's records
    // and the one rename in flight are unprinted.
    out.erase(out.rfind('\n') + 1);
    std::size_t printed = 0;
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string record = out.substr(start, end - start);
        const std::size_t arrow = record.find(" -> ");
        ASSERT_NE(arrow, std::string::npos) << record;
        // Each record is split at the arrow, and 4 is the length of " -> ". The old path must be
        // gone and the new one there: a record printed ahead of its rename would fail here if the
        // kill came between the two.
        EXPECT_FALSE(root.exists(record.substr(0, arrow))) << record;
        EXPECT_TRUE(root.exists(record.substr(arrow + 4))) << record;
        ++printed;
    }
    std::size_t done = 0;
    // Each comparison adds 1 for a file that has its new name and 0 for another, as bool converts
    // to a number.
    for (const std::string& name : root.names("tex"))
        done += name.ends_with(".1001.tif");
    EXPECT_LT(printed, static_cast<std::size_t>(count)) << "killed before the end";
    // Kept below the true 130 bytes, so the division gives at least as many records as one block
    // can hold. The allowance for unprinted renames is then that number plus the one under way,
    // and a larger gap means that renames ran ahead of their records.
    const std::size_t shortestRecord = 120;
    EXPECT_GE(printed + platform::Output::blockSize / shortestRecord + 1, done);
    EXPECT_LE(printed, done);
}

TEST(RenameTool, SameNameFromTwoFoldersIsRenamedInBoth)
{
    TempFolder root;
    root.makeFolder("a");
    root.makeFolder("b");
    root.write("a/wood_u1_v1.tif", "a");
    root.write("b/wood_u1_v1.tif", "b");
    root.write("b/wood_u2_v1.tif", "b2");

    // The file b/wood_u1_v1.tif is given by itself and met again in folder b, which makes the one
    // skip. The equal names in a and b are no conflict, since names are compared within their own
    // folder.
    const Outcome outcome = runRename({"a/wood_u1_v1.tif", "b/wood_u1_v1.tif", "b"}, root.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "a/wood_u1_v1.tif -> a/wood.1001.tif\n"
                           "b/wood_u1_v1.tif -> b/wood.1001.tif\n"
                           "b/wood_u2_v1.tif -> b/wood.1002.tif\n"
                           "renamed 3, skipped 1, failed 0\n");
    EXPECT_EQ(root.read("a/wood.1001.tif"), "a");
    EXPECT_EQ(root.read("b/wood.1001.tif"), "b");
    EXPECT_EQ(root.read("b/wood.1002.tif"), "b2");
}

TEST(RenameTool, NamesWithTheTagWrittenOtherwiseAreNotTiles)
{
    TempFolder root;
    root.makeFolder("tex");
    // The first four differ from the tile form in one point each: the separators, their absence, a
    // mixed pair and capital letters. Only the last is a tile. The four others are skipped without
    // any message, as a name that is no tile is not an error.
    for (const char* name : {"wood-u1-v1.tif", "woodu1v1.tif", "wood_u1-v1.tif", "wood_U1_V1.tif", "wood_u1_v1.tif"})
        root.write(std::string("tex/") + name);

    const Outcome outcome = runRename({"tex"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "tex/wood_u1_v1.tif -> tex/wood.1001.tif\n"
                           "renamed 1, skipped 4, failed 0\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"wood-u1-v1.tif", "woodu1v1.tif", "wood_u1-v1.tif", "wood_U1_V1.tif",
                                                        "wood.1001.tif"}));
}

TEST(RenameTool, PathThatIsNeitherFileNorFolderIsSkippedWithoutOpeningIt)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/wood_u1_v1.tif");
    ASSERT_EQ(::mkfifo(root.file("tex/pipe_u1_v1.tif").c_str(), 0644), 0);

    // Opening the FIFO would wait for a writer for ever; the test's timeout would catch it.
    const Outcome outcome = runRename({"tex/pipe_u1_v1.tif", "/dev/null", "tex"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, "tex/wood_u1_v1.tif -> tex/wood.1001.tif\n"
                           "renamed 1, skipped 2, failed 0\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"pipe_u1_v1.tif", "wood.1001.tif"}));
    EXPECT_TRUE(std::filesystem::is_fifo(root.file("tex/pipe_u1_v1.tif")));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// Whether the tool can run where permissions bind it: as root, as the user nobody, with
// root's tree and the test's state folder handed over to nobody; otherwise as the user
// the tests run as.
bool permissionsBind(const TempFolder& root, Start& how)
{
    // Root passes over permission bits, so a locked folder would not be locked for it. An ordinary
    // user is already bound by them and needs no preparation.
    if (::geteuid() != 0)
        return true;
    std::error_code error;
    // Must run after the tree is complete, as files made later would still belong to root. The
    // call changes links themselves and not what they lead to. 65534 is the usual number of the
    // user and group nobody on Linux. XDG_STATE_HOME has to be set by this time.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path(), error))
        ::lchown(entry.path().c_str(), 65534, 65534);
    ::lchown(root.path().c_str(), 65534, 65534);
    ::lchown(std::getenv("XDG_STATE_HOME"), 65534, 65534);
    how.asNobody = true;
    // A trial run, because the program may lie where nobody cannot reach it. The caller then skips
    // the test, as the failure would have nothing to do with what is tested.
    return runRename({"--version"}, root.path(), how).status == 0;
}

TEST(RenameTool, UnreadableFolderIsReportedWithTheExitStatusAndTheCounts)
{
    TempFolder root;
    root.makeFolder("tex/locked");
    root.makeFolder("tex/open");
    root.write("tex/wood_u1_v1.tif");
    root.write("tex/locked/stone_u1_v1.tif");
    root.write("tex/open/brick_u1_v1.tif");
    Start how;
    if (!permissionsBind(root, how))
        GTEST_SKIP() << "cannot run " TILE2UDIM_RENAME " as the user nobody";
    // Locked only after the ownership was handed over. From here on the folder can be named but
    // not listed.
    ASSERT_EQ(::chmod(root.file("tex/locked").c_str(), 0), 0);

    // A locked subfolder met on the way is reported and passed over: its neighbours are renamed,
    // the counts gain an entry for folders not read, and the exit status is 1.
    const Outcome subfolder = runRename({"-r", "tex"}, root.path(), how);
    EXPECT_EQ(subfolder.status, 1);
    EXPECT_EQ(subfolder.err, "tile2udim-rename: cannot read 'tex/locked/': Permission denied\n");
    EXPECT_EQ(subfolder.out, "tex/wood_u1_v1.tif -> tex/wood.1001.tif\n"
                             "tex/open/brick_u1_v1.tif -> tex/open/brick.1001.tif\n"
                             "renamed 2, skipped 0, failed 0, folders not read 1\n");

    const Outcome sets = runRename({"--sets", "-r", "tex"}, root.path(), how);
    EXPECT_EQ(sets.status, 1);
    EXPECT_EQ(sets.err, "tile2udim-rename: cannot read 'tex/locked/': Permission denied\n");

    // The same folder given as a PATH is a mistake in the command line: status 2, the hint at the
    // help and no run at all. Even the line of counts is absent, though tex itself could be read.
    const Outcome top = runRename({"tex", "tex/locked"}, root.path(), how);
    EXPECT_EQ(top.status, 2);
    EXPECT_EQ(top.err, "tile2udim-rename: cannot read 'tex/locked': Permission denied\nTry 'tile2udim-rename --help'.\n");
    EXPECT_EQ(top.out, "");

    // The rights are given back before the folder is listed, or an ordinary user could not look
    // inside to see that the file there kept its name.
    ASSERT_EQ(::chmod(root.file("tex/locked").c_str(), 0755), 0);
    EXPECT_EQ(root.names("tex/locked"), std::set<std::string>{"stone_u1_v1.tif"});
}

// Starts the tool on args, waits until it has printed its first record (so it has listed
// and planned everything, and is held up by the full pipe before it reaches the last
// folder), runs change, then lets it finish.
Outcome runChangingTheDiskMidway(const std::vector<std::string>& args, const TempFolder& root,
                                 const std::function<void()>& change)
{
    // The pause works only if the records of the first folder are more than the pipe holds plus
    // the first 4096 bytes read here; the caller has to provide that many files. Standard error
    // goes to a file so that it cannot block the tool.
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    const TempFolder output;
    const int errFd = ::open(output.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t pid = startRename(args, root.path(), pipe[1], errFd, false);
    ::close(pipe[1]);
    ::close(errFd);
    Outcome outcome;
    char buffer[4096];
    ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
    // The change is made between the first read and the next, while the tool waits for room in the
    // pipe. If no output came at all the change is left out, and the caller's checks fail on the
    // empty result.
    if (got > 0) {
        outcome.out.append(buffer, static_cast<std::size_t>(got));
        change();
    }
    for (; got > 0; got = ::read(pipe[0], buffer, sizeof buffer))
        outcome.out.append(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    ::close(pipe[0]);
    // Only after the pipe is drained, since the tool cannot finish while it waits to write.
    waitFor(pid, outcome);
    outcome.err = output.read("err");
    return outcome;
}

TEST(RenameTool, FolderSwappedForALinkWhileTheToolRunsIsNotTouchedNorWhatItLeadsTo)
{
    // Each row names a folder that is listed at the start but reached last. The tool must notice
    // that the path now leads to another folder than the one it listed, both for a second PATH and
    // for a subfolder found with -r.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string swapped;
    };
    const Case cases[] = {
        // One job, so that the last folder is opened only once the first is done.
        {"a later PATH", {"-j", "1", "tex", "late"}, "late"},
        {"a subfolder, with -r", {"--jobs=1", "-r", "tex"}, "tex/sub"},
    };
    for (const Case& row : cases) {
        TempFolder root;
        const std::set<std::string> renamed = manyTiles(root, 3000); // tex: enough records to fill the pipe
        root.makeFolder(row.swapped);
        root.makeFolder("outside");
        // The folder outside has a file of the same name as the listed one, so a rename by path
        // through the new link would succeed on the wrong file. The different contents tell the
        // two apart.
        root.write(row.swapped + "/wood_u1_v1.tif", "listed");
        root.write("outside/wood_u1_v1.tif", "outside");

        // The listed folder is moved aside and a link takes its path. The path still works and
        // still shows the expected file name; only the identity of the folder has changed.
        const Outcome outcome = runChangingTheDiskMidway(row.args, root, [&] {
            std::filesystem::rename(root.file(row.swapped), root.file("moved"));
            std::filesystem::create_directory_symlink(root.file("outside"), root.file(row.swapped));
        });
        EXPECT_EQ(outcome.status, 1) << row.what;
        EXPECT_EQ(outcome.err, "tile2udim-rename: cannot rename " + row.swapped +
                                   "/wood_u1_v1.tif: the folder was replaced since it was listed\n")
            << row.what;
        EXPECT_NE(outcome.out.find("renamed 3000, skipped 0, failed 1\n"), std::string::npos) << row.what;
        EXPECT_EQ(root.names("outside"), std::set<std::string>{"wood_u1_v1.tif"}) << row.what;
        EXPECT_EQ(root.read("moved/wood_u1_v1.tif"), "listed") << row.what;
        // The link that replaced tex/sub is itself an entry of tex and stays there, so it is added
        // to the expected names for that row only.
        std::set<std::string> texAfter = renamed;
        if (row.swapped == "tex/sub")
            texAfter.insert("sub");
        EXPECT_EQ(root.names("tex"), texAfter) << row.what;
    }
}

// A tree of several folders, the same each time it is made: tiles in UDIM form, a name
// that becomes too long in u/v form (it fails, also for root), a new name that is taken,
// a name that needs quoting, and folders of different sizes.
void makeLibrary(const TempFolder& root)
{
    // The sizes add up to 2336. With the name that needs quoting and lib/top that makes 2338
    // renames. The overlong name and the taken one are the 2 failures, and taken_u1_v1.tif is the
    // 1 skip. Folders from 0 to 1200 files make jobs finish in another order than they started.
    const int sizes[] = {300, 5, 1200, 0, 40, 700, 1, 90};
    for (int folder = 0; folder < 8; ++folder) {
        const std::string path = "lib/set" + std::to_string(folder) + "/";
        root.makeFolder(path);
        // Numbers from 1001 to 1100 repeat every 100 files, but the stem holds the file's own
        // number, so no two names clash. The content is the folder's path, so a file that ended up
        // in the wrong folder would be noticed.
        for (int i = 0; i < sizes[folder]; ++i)
            root.write(path + "tex" + std::to_string(i) + "." + std::to_string(1001 + i % 100) + ".exr", path);
    }
    root.makeFolder("lib/set2/deeper");
    // 246 letters and the 9 of ".1001.tif" make 255 bytes, the longest name common Linux file
    // systems take. In u/v form the 5 bytes of ".1001" become the 6 of "_u1_v1", one too many.
    // This failure does not depend on permissions.
    root.write("lib/set2/deeper/" + std::string(246, 'x') + ".1001.tif"); // 255 bytes; 256 as u/v
    root.write("lib/set4/taken.1001.tif");
    root.write("lib/set4/taken_u1_v1.tif");
    root.write("lib/set5/new\nline.1002.tif");
    root.write("lib/top.1003.tif");
}

// Every path under root with what its file holds, to compare two trees.
std::map<std::string, std::string> treeOf(const TempFolder& root)
{
    // A map puts the paths in order, which the directory iterator does not. The keys start with
    // the slash left over from cutting off the root, so two trees in different places compare
    // equal, and the slash is removed again to read the file.
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
        const std::string path = entry.path().string().substr(root.path().size());
        tree[path] = entry.is_regular_file() ? root.read(path.substr(1)) : "(folder)";
    }
    return tree;
}

TEST(RenameTool, SeveralJobsGiveTheOutputTheCountsAndTheRenamesOfOne)
{
    TempFolder one;
    makeLibrary(one);
    // The run with one job is the yardstick. Its counts and messages are checked by themselves
    // first, or all the runs could agree on the same wrong result.
    const Outcome sequential = runRename({"-j", "1", "-r", "-f", "udim", "-t", "uv", "lib"}, one.path());
    EXPECT_EQ(sequential.status, 1);
    EXPECT_NE(sequential.out.find("renamed 2338, skipped 1, failed 2\n"), std::string::npos) << sequential.out;
    EXPECT_NE(sequential.err.find("the new name is too long"), std::string::npos) << sequential.err;
    EXPECT_NE(sequential.err.find("a file named taken_u1_v1.tif already exists"), std::string::npos) << sequential.err;
    EXPECT_NE(sequential.out.find("'lib/set5/new'$'\\n''line.1002.tif' -> 'lib/set5/new'$'\\n''line_u2_v1.tif'\n"),
              std::string::npos);

    // Output, messages and tree must be byte for byte those of one job, even with far more jobs
    // than folders. Records therefore have to come in the order of the folders and not in the
    // order in which the jobs finish.
    for (const char* jobs : {"2", "4", "8", "256"}) {
        TempFolder many;
        makeLibrary(many);
        const Outcome parallel = runRename({"--jobs", jobs, "-r", "-f", "udim", "-t", "uv", "lib"}, many.path());
        EXPECT_EQ(parallel.status, sequential.status) << jobs;
        EXPECT_EQ(parallel.out, sequential.out) << jobs;
        EXPECT_EQ(parallel.err, sequential.err) << jobs;
        EXPECT_EQ(treeOf(many), treeOf(one)) << jobs;
    }
    TempFolder byDefault;
    makeLibrary(byDefault);
    const Outcome parallel = runRename({"-r", "-f", "udim", "-t", "uv", "lib"}, byDefault.path());
    EXPECT_EQ(parallel.out, sequential.out);
    EXPECT_EQ(parallel.err, sequential.err);

    // Many PATHs, one of them twice and one a file, are listed side by side too.
    const std::vector<std::string> paths{"-f", "udim", "-t", "uv", "lib/set2", "lib/set0/", "lib/top.1003.tif",
                                         "lib/set5", "lib/set0", "lib/set7", "-r", "lib/set4"};
    TempFolder onePaths;
    makeLibrary(onePaths);
    std::vector<std::string> args = paths;
    // The number of jobs is put in front so that it can be exchanged in place for the second run,
    // with all the other arguments left equal.
    args.insert(args.begin(), "-j1");
    const Outcome sequentialPaths = runRename(args, onePaths.path());
    EXPECT_NE(sequentialPaths.out.find("lib/set0/tex0.1001.exr -> lib/set0/tex0_u1_v1.exr\n"), std::string::npos);
    EXPECT_NE(sequentialPaths.out.find("renamed 2332, skipped 301, failed 2\n"), std::string::npos) << sequentialPaths.out;
    TempFolder manyPaths;
    makeLibrary(manyPaths);
    args[0] = "-j5";
    const Outcome parallelPaths = runRename(args, manyPaths.path());
    EXPECT_EQ(parallelPaths.status, sequentialPaths.status);
    EXPECT_EQ(parallelPaths.out, sequentialPaths.out);
    EXPECT_EQ(parallelPaths.err, sequentialPaths.err);
    EXPECT_EQ(treeOf(manyPaths), treeOf(onePaths));
}

// Starts the tool on args with its records in a pipe; once the first records are there
// (the tool is then held up by the full pipe in its first folder), sends SIGINT, and reads
// the rest.
TEST(RenameTool, AReadOnlyBindMountIsStoppedAndNamedWhileTheWritableFoldersAreRenamed)
{
    // Six folders of three files: four can be written and two are reached through a mount that is
    // read-only. The first failure there shows that no other rename on that mount can work, so the
    // rest are left untried, while the folders elsewhere are still finished.
    for (const char* jobs : {"1", "8"}) {
        TempFolder root;
        for (const char* folder : {"w0", "w1", "w2", "w3", "store/r0", "store/r1"}) {
            root.makeFolder(folder);
            for (const char* name : {"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif"})
                root.write(std::string(folder) + "/" + name, folder);
        }
        root.makeFolder("ro");
        // Declared after root and therefore destroyed before it. Where such a mount cannot be
        // made, the test is skipped with the reason it reports.
        const ReadOnlyBind bind(root.file("store"), root.file("ro"));
        if (!bind.problem().empty())
            GTEST_SKIP() << bind.problem();
        const Outcome outcome = runRename({"-j", jobs, "w0", "ro/r0", "w1", "w2", "ro/r1", "w3"}, root.path());
        EXPECT_EQ(outcome.status, 1) << jobs;
        for (const char* folder : {"w0", "w1", "w2", "w3"})
            EXPECT_EQ(root.names(folder), (std::set<std::string>{"a.1001.tif", "a.1002.tif", "a.1003.tif"})) << jobs;
        // Looks at the files through store, the writable side of the mount, and finds all six
        // under their old names.
        for (const char* folder : {"store/r0", "store/r1"})
            EXPECT_EQ(root.names(folder), (std::set<std::string>{"a_u1_v1.tif", "a_u2_v1.tif", "a_u3_v1.tif"})) << jobs;
        // 4 times 3 files are renamed. Of the 6 on the read-only side one was tried and failed,
        // which leaves 5 not tried. These numbers are the same for one job and for eight.
        EXPECT_TRUE(outcome.out.ends_with("renamed 12, skipped 0, failed 1, not tried 5\n")) << jobs << ": " << outcome.out;
        // With one job the first file of ro/r0 is sure to be the one that fails, so the whole text
        // can be compared. With eight either folder may come first, so only the fixed part is
        // looked for. The conversion to std::string makes this a comparison of text and not of
        // pointers.
        if (std::string(jobs) == "1") {
            EXPECT_EQ(outcome.err, "tile2udim-rename: cannot rename ro/r0/a_u1_v1.tif: the disk is read-only\n"
                                   "tile2udim-rename: stopped: the disk is read-only; 5 files were not tried in ro/r0/, ro/r1/\n");
        } else {
            EXPECT_NE(outcome.err.find("tile2udim-rename: stopped: the disk is read-only; "), std::string::npos) << outcome.err;
        }
    }
}

TEST(RenameTool, AVolumeWithoutARenameThatCannotReplaceIsToldOnceAndItsTakenNamesAreKept)
{
    TempFolder root;
    const FatVolume fat(root);
    if (!fat.problem().empty())
        GTEST_SKIP() << fat.problem();
    for (const char* folder : {"volume/a", "volume/b", "local"}) {
        // Two folders on the mounted volume and one beside it: two, to show that the remark is
        // made once per volume, and the local one, to show that it is not made for a disk that
        // needs none.
        root.makeFolder(folder);
        root.write(std::string(folder) + "/s_u1_v1.tif", "one");
        root.write(std::string(folder) + "/s_u2_v1.tif", "two");
    }
    // The new name of s_u2_v1.tif is already in use on the volume that has no rename which refuses
    // to replace. The content shows whether the file survived, which its name alone could not.
    root.write("volume/b/s.1002.tif", "taken");
    const Outcome outcome = runRename({"volume/a", "volume/b", "local"}, root.path());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(root.names("volume/a"), (std::set<std::string>{"s.1001.tif", "s.1002.tif"}));
    EXPECT_EQ(root.names("volume/b"), (std::set<std::string>{"s.1001.tif", "s.1002.tif", "s_u2_v1.tif"}));
    EXPECT_EQ(root.read("volume/b/s.1002.tif"), "taken");
    EXPECT_EQ(root.read("volume/b/s_u2_v1.tif"), "two");
    EXPECT_EQ(root.names("local"), (std::set<std::string>{"s.1001.tif", "s.1002.tif"}));
    // The taken name is a failure, told by the plan or by the rename.
    EXPECT_TRUE(outcome.out.ends_with(", failed 1; 1 volume offers no rename that cannot replace\n")) << outcome.out;
    EXPECT_TRUE(outcome.out.starts_with("volume/a/s_u1_v1.tif -> volume/a/s.1001.tif\n")) << outcome.out;
    const std::string note = "tile2udim-rename: the volume of volume/a/ offers no rename that cannot replace; "
                             "tile2udim reserved each new name first\n";
    // The remark closes standard error and names the volume by the first of its folders. The first
    // and the last place where the phrase occurs being equal proves that it stands there once.
    EXPECT_TRUE(outcome.err.ends_with(note)) << outcome.err;
    EXPECT_EQ(outcome.err.find("offers no rename"), outcome.err.rfind("offers no rename")) << "once per volume";
}

// The signal is sent after the first read, when the tool has begun to rename and is waiting for
// room in the pipe. The rest is then read to the end, because the tool still prints its counts
// after the signal and could not finish if nobody took them.
Outcome interruptMidway(const std::vector<std::string>& args, const TempFolder& root, int signal = SIGINT)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    const TempFolder output;
    const int errFd = ::open(output.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const pid_t pid = startRename(args, root.path(), pipe[1], errFd, false);
    ::close(pipe[1]);
    ::close(errFd);
    Outcome outcome;
    char buffer[4096];
    ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
    if (got > 0)
        ::kill(pid, signal);
    for (; got > 0; got = ::read(pipe[0], buffer, sizeof buffer))
        outcome.out.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    waitFor(pid, outcome);
    outcome.err = output.read("err");
    return outcome;
}

TEST(RenameTool, InterruptOrTermStopsEveryFolderBeforeItsNextRenameAndReportsWhatWasDone)
{
    for (const auto& [jobs, signal] : {std::pair{"1", SIGINT}, std::pair{"2", SIGINT}, std::pair{"4", SIGINT}, std::pair{"4", SIGTERM}}) {
        TempFolder root;
        // 20,000 files in four folders, with more records in each folder than a pipe usually
        // holds. The tool is thus held up in its first folder, while other jobs may already be at
        // work in the later ones.
        const int folders = 4, perFolder = 5000;
        std::vector<std::string> args{"-j", jobs};
        for (int folder = 0; folder < folders; ++folder) {
            const std::string path = "f" + std::to_string(folder);
            root.makeFolder(path);
            args.push_back(path);
            for (int i = 0; i < perFolder; ++i)
                root.write(path + "/a_rather_long_texture_name_of_the_delivery_" + std::to_string(100000 + i) + "_u1_v1.tif");
        }
        const Outcome outcome = interruptMidway(args, root, signal);
        // The tool prints its records and counts first and yet ends by the signal itself, so a
        // calling shell sees that it was interrupted and not that it exited normally.
        EXPECT_EQ(outcome.signal, signal) << jobs;

        // The records, in folder order, are exactly the renames on disk.
        std::vector<std::string> printed, renamedOnDisk;
        // Declared outside the loop because it is used after it: once the loop ends it stands
        // behind the last line break, and a check below demands that nothing follows there.
        std::size_t start = 0;
        for (std::size_t end; (end = outcome.out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string record = outcome.out.substr(start, end - start);
            if (record.find(" -> ") != std::string::npos)
                printed.push_back(record.substr(record.find(" -> ") + 4));
        }
        for (int folder = 0; folder < folders; ++folder) {
            const std::string path = "f" + std::to_string(folder);
            for (const std::string& name : root.names(path)) {
                if (name.ends_with(".1001.tif"))
                    renamedOnDisk.push_back(path + "/" + name);
            }
        }
        // Both are vectors, so the order is compared too: folder by folder, and by name within
        // each. A rename without its record would be unknown to the user, and a record without its
        // rename would be wrong.
        EXPECT_EQ(printed, renamedOnDisk) << jobs;
        const auto renamedInFirst = std::count_if(printed.begin(), printed.end(),
                                                  [](const std::string& path) { return path.starts_with("f0/"); });
        EXPECT_GT(renamedInFirst, 0) << jobs;
        EXPECT_LT(renamedInFirst, perFolder) << jobs << ": the first folder, held up by the pipe, stops before its end";
        const std::size_t notTried = folders * perFolder - renamedOnDisk.size();
        ASSERT_GT(notTried, 0u) << jobs;
        std::string notTriedText = std::to_string(notTried);
        // Puts a comma before each group of three digits, from the right, as the message does:
        // 18250 becomes 18,250. It stops at three digits or fewer, so no number begins with a
        // comma. The counts on standard output carry no commas.
        for (std::size_t i = notTriedText.size(); i > 3; i -= 3)
            notTriedText.insert(i - 3, 1, ',');
        EXPECT_EQ(outcome.err, "tile2udim-rename: stopped: interrupted; " + notTriedText + " files were not tried\n") << jobs;
        EXPECT_EQ(outcome.out.substr(start), "")  << jobs;
        // The files not tried are not failures: they are counted apart.
        EXPECT_TRUE(outcome.out.ends_with("renamed " + std::to_string(renamedOnDisk.size()) + ", skipped 0, failed 0, not tried " +
                                          std::to_string(notTried) + "\n"))
            << jobs << ": " << outcome.out.substr(outcome.out.rfind('\n', outcome.out.size() - 2));
    }
}

// One command line against the same small folder: its exit status, the start of what
// it says on standard error, and whether tex/wood_u1_v1.tif was renamed.
struct ExitCase {
    // An errStart of "" matches any text, so rows with it check nothing on standard error. The
    // extra file, where a row has one, is made in addition to the common ones before the tool
    // runs.
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errStart;
    bool renamed;
    const char* extraFile = nullptr;
};

void PrintTo(const ExitCase& row, std::ostream* out)
{
    *out << row.name;
}

class ExitStatus : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, MatchesWhatHappened)
{
    const ExitCase& row = GetParam();
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/wood_u1_v1.tif");
    root.write("tex/notes.txt");
    root.write("-n_u1_v1.tif");
    if (row.extraFile)
        root.write(row.extraFile);

    const Outcome outcome = runRename(row.args, root.path());
    EXPECT_EQ(outcome.status, row.status);
    // Only the start is compared, which lets a row leave out what follows its message. On a
    // mismatch the whole of standard error is shown.
    EXPECT_EQ(outcome.err.substr(0, row.errStart.size()), row.errStart) << outcome.err;
    // The new name may be there for two reasons: the file was renamed, or the row made the target
    // beforehand to provoke a conflict. The check on the old name after it tells the two apart.
    EXPECT_EQ(root.exists("tex/wood.1001.tif"), row.renamed || row.extraFile);
    EXPECT_EQ(root.exists("tex/wood_u1_v1.tif"), !row.renamed);
}

// The second line of a mistake in the command line, where the exit status is 2. The rows with
// status 1 do not have it, because there the command was right and the work failed.
const std::string tryHelp = "Try 'tile2udim-rename --help'.\n";

// Status 0 covers having nothing to do, 1 a task that could not be done and 2 a wrong command
// line, which is refused before any file is touched: such rows expect the tile name unchanged even
// when tex is a valid path. Options count wherever they stand, also after a PATH, and of two --to
// the later one holds. Job numbers are tried just outside their range, at 0 and 257.
INSTANTIATE_TEST_SUITE_P(
    RenameTool, ExitStatus,
    testing::Values(
        ExitCase{"AllRenamed", {"tex"}, 0, "", true},
        ExitCase{"NothingToRename", {"tex/notes.txt"}, 0, "", false},
        ExitCase{"Help", {"--help", "tex"}, 0, "", false},
        ExitCase{"Version", {"--version"}, 0, "", false},
        ExitCase{"OptionAfterPath", {"tex", "-n"}, 0, "", false},
        ExitCase{"TargetExists", {"tex"}, 1, "tile2udim-rename: cannot rename tex/wood_u1_v1.tif: a file named wood.1001.tif already exists\n", false, "tex/wood.1001.tif"},
        ExitCase{"UnknownLongOption", {"--force", "tex"}, 2, "tile2udim-rename: unrecognized option '--force'\n" + tryHelp, false},
        ExitCase{"UnknownShortOption", {"-nx", "tex"}, 2, "tile2udim-rename: invalid option -- 'x'\n" + tryHelp, false},
        ExitCase{"OptionWithArgument", {"--quiet=yes", "tex"}, 2, "tile2udim-rename: option '--quiet' doesn't allow an argument\n" + tryHelp, false},
        ExitCase{"MissingPath", {"-n"}, 2, "tile2udim-rename: missing PATH operand\n" + tryHelp, false},
        ExitCase{"PathThatDoesNotExist", {"tex", "nowhere"}, 2, "tile2udim-rename: cannot read 'nowhere': No such file or directory\n" + tryHelp, false},
        ExitCase{"FileUsedAsFolder", {"tex/notes.txt/", "tex"}, 2, "tile2udim-rename: cannot read 'tex/notes.txt/': Not a directory\n" + tryHelp, false},
        ExitCase{"EmptyPath", {""}, 2, "tile2udim-rename: cannot read '': No such file or directory\n", false},
        ExitCase{"UndoWithPath", {"--undo", "tex"}, 2, "tile2udim-rename: invalid batch ID 'tex'; --history lists the IDs\n" + tryHelp, false},
        ExitCase{"UndoWithIdAndPath", {"--undo", "123", "tex"}, 2, "tile2udim-rename: --undo takes one batch ID and no PATH\n" + tryHelp, false},
        ExitCase{"UndoOfNoSuchBatch", {"--undo=123"}, 1, "tile2udim-rename: cannot undo batch 123: there is no batch 123 in the undo history\n", false},
        ExitCase{"HistoryWithPath", {"--history", "1", "tex"}, 2, "tile2udim-rename: --history takes one batch ID and no PATH\n" + tryHelp, false},
        ExitCase{"HistoryWithAWrongId", {"--history", "tex"}, 2, "tile2udim-rename: invalid batch ID 'tex'; --history lists the IDs\n" + tryHelp, false},
        ExitCase{"HistoryOfNoSuchBatch", {"--history", "123"}, 1, "tile2udim-rename: cannot read batch 123: there is no batch 123 in the undo history\n", false},
        ExitCase{"UndoAndHistory", {"--undo", "--history"}, 2, "tile2udim-rename: --undo and --history do not go together\n" + tryHelp, false},
        ExitCase{"UndoOfAnEmptyId", {"--undo", ""}, 2, "tile2udim-rename: invalid batch ID ''; --history lists the IDs\n" + tryHelp, false},
        ExitCase{"UndoOfAnEmptyIdAfterEquals", {"--undo="}, 2, "tile2udim-rename: invalid batch ID ''; --history lists the IDs\n" + tryHelp, false},
        ExitCase{"NothingToUndo", {"--undo"}, 1, "tile2udim-rename: nothing to undo\n", false},

        ExitCase{"UnknownForm", {"--from=modo", "tex"}, 2, "tile2udim-rename: invalid form 'modo' for --from; the forms are uv, uv0, uv-any and udim\n" + tryHelp, false},
        ExitCase{"UnknownToForm", {"-t", "UDIM", "tex"}, 2, "tile2udim-rename: invalid form 'UDIM' for --to; the forms are uv, uv0 and udim\n" + tryHelp, false},
        ExitCase{"EmptyForm", {"--to=", "tex"}, 2, "tile2udim-rename: invalid form '' for --to; the forms are uv, uv0 and udim\n" + tryHelp, false},
        ExitCase{"MissingForm", {"tex", "-f"}, 2, "tile2udim-rename: option requires an argument -- 'f'\n" + tryHelp, false},
        ExitCase{"SameForms", {"-f", "uv0", "-t", "uv0", "tex"}, 2, "tile2udim-rename: --from and --to are both uv0, so no name would change\n" + tryHelp, false},
        ExitCase{"FromTheDefaultTo", {"--from=udim", "tex"}, 2, "tile2udim-rename: --from and --to are both udim, so no name would change\n" + tryHelp, false},
        ExitCase{"SameFormsFoundAfterPaths", {"tex", "-t", "uv"}, 2, "tile2udim-rename: --from and --to are both uv, so no name would change\n" + tryHelp, false},
        ExitCase{"BadSeparator", {"--udim-separator=-", "tex"}, 2, "tile2udim-rename: invalid UDIM separator '-'; it is '.' or '_'\n" + tryHelp, false},
        ExitCase{"LongSeparator", {"--udim-separator=__", "tex"}, 2, "tile2udim-rename: invalid UDIM separator '__'; it is '.' or '_'\n" + tryHelp, false},
        ExitCase{"SetsWithUnknownForm", {"--sets", "-f", "mari", "tex"}, 2, "tile2udim-rename: invalid form 'mari' for --from; the forms are uv, uv0, uv-any and udim\n" + tryHelp, false},
        ExitCase{"SetsNeedAPath", {"--sets"}, 2, "tile2udim-rename: missing PATH operand\n" + tryHelp, false},
        ExitCase{"SetsRenameNothing", {"--sets", "tex"}, 0, "", false},
        ExitCase{"JobsZero", {"-j", "0", "tex"}, 2, "tile2udim-rename: invalid number of jobs '0'; it is 1 to 256\n" + tryHelp, false},
        ExitCase{"JobsTooMany", {"--jobs=257", "tex"}, 2, "tile2udim-rename: invalid number of jobs '257'; it is 1 to 256\n" + tryHelp, false},
        ExitCase{"JobsNotANumber", {"--jobs=four", "tex"}, 2, "tile2udim-rename: invalid number of jobs 'four'; it is 1 to 256\n" + tryHelp, false},
        ExitCase{"JobsTrailing", {"-j4x", "tex"}, 2, "tile2udim-rename: invalid number of jobs '4x'; it is 1 to 256\n" + tryHelp, false},
        ExitCase{"JobsNegative", {"-j", "-1", "tex"}, 2, "tile2udim-rename: invalid number of jobs '-1'; it is 1 to 256\n" + tryHelp, false},
        // An argument echoed back keeps the message one line and the terminal's state alone.
        ExitCase{"JobsWithControls", {"-j", "\033[2J4", "tex"}, 2, "tile2udim-rename: invalid number of jobs ''$'\\033''[2J4'; it is 1 to 256\n" + tryHelp, false},
        ExitCase{"BatchIdOnTwoLines", {"--undo", "1\n2"}, 2, "tile2udim-rename: invalid batch ID '1'$'\\n''2'; --history lists the IDs\n" + tryHelp, false},
        ExitCase{"FormWithAQuote", {"--from=it's", "tex"}, 2, "tile2udim-rename: invalid form 'it'\\''s' for --from; the forms are uv, uv0, uv-any and udim\n" + tryHelp, false},
        ExitCase{"JobsGiven", {"-j", "3", "tex"}, 0, "", true},
        ExitCase{"LaterFormWins", {"-t", "uv0", "--to=udim", "tex"}, 0, "", true}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST(RenameTool, DoubleDashLetsANameStartWithADash)
{
    TempFolder root;
    // Without the double dash this name would be read as the option -n followed by further
    // letters. The new name starts with a dash too, and it is printed as it is.
    root.write("-n_u1_v1.tif");
    const Outcome outcome = runRename({"--", "-n_u1_v1.tif"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "-n_u1_v1.tif -> -n.1001.tif\nrenamed 1, skipped 0, failed 0\n");
    EXPECT_EQ(root.names(), (std::set<std::string>{"-n.1001.tif"}));
}

TEST(RenameTool, HelpFollowsTheGnuForm)
{
    TempFolder root;
    const Outcome outcome = runRename({"--help"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    // rfind with position 0 looks at the beginning only, so this asks whether the text starts with
    // the usage line without searching the rest.
    EXPECT_EQ(outcome.out.rfind("Usage: tile2udim-rename [OPTION]... PATH...\n", 0), 0u);
    for (const char* option : {"-f, --from=FORM", "-t, --to=FORM", "--udim-separator=C", "--sets", "-n, --dry-run", "-r, --recursive",
                               "-q, --quiet", "-j, --jobs=N", "-0, --null", "--undo", "--history", "--help", "--version", "Exit status:", "Tile forms (FORM)",
                               "  uv  ", "wood_u1_v2.tif", "  uv0  ", "wood_u0_v1.tif", "  udim  ", "wood.1011.tif"})
        EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
}

// True for a time written as "2026-12-22 09:12:40".
bool isTimestamp(const std::string& text)
{
    // A 0 in the pattern stands for any digit, and every other character for itself. Only the
    // shape is checked: 9999-99-99 99:99:99 would pass as well. The length is compared first, so
    // the loop cannot run past the end of the text.
    const std::string form = "0000-00-00 00:00:00";
    if (text.size() != form.size())
        return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != form[i])
            return false;
    }
    return true;
}

// A folder of files renamed by the tool.
class RenameToolHistory : public testing::Test {
protected:
    // Each test gets a folder of its own. Undo prints absolute paths, while the renames print them
    // as they were given, which is why the expected texts below use tex for the one and "tex/" for
    // the other.
    void SetUp() override { tex = root.makeFolder("tex") + "/"; }
    TempFolder root;
    std::string tex; // its absolute path, as undo prints it
};

TEST_F(RenameToolHistory, UndoRenamesTheLatestBatchBackAndHistoryListsIt)
{
    root.write("tex/a_u1_v1.tif", "a");
    root.write("tex/b_u1_v1.tif", "b");
    ASSERT_EQ(runRename({"tex"}, root.path()).status, 0);
    const Outcome listed = runRename({"--history"}, root.path());
    EXPECT_EQ(listed.status, 0);
    // The batch's id (as --undo ID takes it), when, and what it did.
    ASSERT_GT(listed.out.size(), 42u) << listed.out;
    // A line consists of 20 digits for the id, two spaces, 19 characters for the time and then the
    // description, which starts at 20 + 2 + 19 = 41. Tests further down cut the line at the same
    // places.
    EXPECT_EQ(listed.out.find_first_not_of("0123456789"), 20u) << listed.out;
    EXPECT_EQ(listed.out.substr(20, 2), "  ");
    EXPECT_TRUE(isTimestamp(listed.out.substr(22, 19))) << listed.out;
    EXPECT_EQ(listed.out.substr(41), "  2 of 2 files renamed, in " + root.path() + "/tex by tile2udim-rename\n");

    // Undo goes through the batch from its end, so b comes before a. The dry run prints these same
    // lines and must not mark the batch, or the real undo after it would find nothing to do.
    const std::string back = tex + "b.1001.tif -> " + tex + "b_u1_v1.tif\n" + tex + "a.1001.tif -> " + tex + "a_u1_v1.tif\n";
    const Outcome dryRun = runRename({"-n", "--undo"}, root.path());
    EXPECT_EQ(dryRun.status, 0);
    EXPECT_EQ(dryRun.out, back + "would rename back 2, skipped 0, failed 0\n");
    EXPECT_EQ(dryRun.err, "");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));

    const Outcome undone = runRename({"--undo"}, root.path());
    EXPECT_EQ(undone.status, 0);
    EXPECT_EQ(undone.out, back + "renamed back 2, skipped 0, failed 0\n");
    EXPECT_EQ(undone.err, "");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif"}));
    EXPECT_EQ(root.read("tex/a_u1_v1.tif"), "a");
    EXPECT_NE(runRename({"--history"}, root.path()).out.find(" by tile2udim-rename, undone\n"), std::string::npos);

    // An undone batch stays in the history with its mark but is not offered again, and an undo is
    // not itself a batch that could be undone.
    const Outcome again = runRename({"--undo"}, root.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "tile2udim-rename: nothing to undo\n");
}

TEST_F(RenameToolHistory, EachUndoGoesOneBatchFurtherBack)
{
    root.write("tex/a_u1_v1.tif");
    root.write("tex/b_u1_v1.tif");
    ASSERT_EQ(runRename({"tex/a_u1_v1.tif"}, root.path()).status, 0);
    // The file a is already converted and only skipped here, so this second batch consists of b
    // alone. The first undo must therefore bring back b and the second one a.
    ASSERT_EQ(runRename({"-q", "tex"}, root.path()).status, 0);
    const std::vector<std::string> lines = {
        tex + "b.1001.tif -> " + tex + "b_u1_v1.tif\nrenamed back 1, skipped 0, failed 0\n",
        tex + "a.1001.tif -> " + tex + "a_u1_v1.tif\nrenamed back 1, skipped 0, failed 0\n",
    };
    for (const std::string& expected : lines) {
        const Outcome undone = runRename({"--undo"}, root.path());
        EXPECT_EQ(undone.status, 0) << undone.err;
        EXPECT_EQ(undone.out, expected);
    }
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif"}));
    EXPECT_EQ(runRename({"--undo"}, root.path()).status, 1);
}

TEST_F(RenameToolHistory, UndoSaysWhichFilesCannotGoBackAndRenamesTheRest)
{
    for (const char* name : {"a_u1_v1.tif", "b_u1_v1.tif", "c_u1_v1.tif"})
        root.write(std::string("tex/") + name, name);
    ASSERT_EQ(runRename({"-q", "tex"}, root.path()).status, 0);
    // Two obstacles are set up after the rename: the old name of a is taken by a newer file, and
    // the renamed b is gone. Only c can still go back.
    root.write("tex/a_u1_v1.tif", "a newer a");
    std::filesystem::remove(root.file("tex/b.1001.tif"));

    // The dry run finds the same obstacles without changing anything, so both rounds expect the
    // same files and differ only in wording. Messages come in the order of undoing, b before a.
    for (const bool dryRun : {true, false}) {
        const Outcome undone = runRename(dryRun ? std::vector<std::string>{"-n", "--undo"} : std::vector<std::string>{"--undo"},
                                         root.path());
        const std::string verb = dryRun ? "would not rename back " : "cannot rename back ";
        EXPECT_EQ(undone.status, 1);
        EXPECT_EQ(undone.err, "tile2udim-rename: " + verb + tex + "b.1001.tif: b.1001.tif is no longer there\n" +
                                  "tile2udim-rename: " + verb + tex + "a.1001.tif: the name a_u1_v1.tif is taken\n");
        EXPECT_EQ(undone.out, tex + "c.1001.tif -> " + tex + "c_u1_v1.tif\n" + (dryRun ? "would rename back" : "renamed back") +
                                  " 1, skipped 0, failed 2\n");
    }
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a.1001.tif", "a_u1_v1.tif", "c_u1_v1.tif"}));
    EXPECT_EQ(root.read("tex/a_u1_v1.tif"), "a newer a");
    EXPECT_EQ(root.read("tex/a.1001.tif"), "a_u1_v1.tif");
    EXPECT_NE(runRename({"--history"}, root.path()).out.find(" by tile2udim-rename, undone in part\n"), std::string::npos);

    // What is left stays to be undone, and goes back once it can.
    std::filesystem::remove(root.file("tex/a_u1_v1.tif"));
    // The undo is repeated on a batch that was undone in part. c is already back and counts as
    // skipped, b still fails, and a can return now that its old name is free.
    const Outcome rest = runRename({"--undo"}, root.path());
    EXPECT_EQ(rest.status, 1) << "b.1001.tif is still missing";
    EXPECT_EQ(rest.out, tex + "a.1001.tif -> " + tex + "a_u1_v1.tif\nrenamed back 1, skipped 1, failed 1\n");
    EXPECT_EQ(root.read("tex/a_u1_v1.tif"), "a_u1_v1.tif");
}

std::vector<std::string> namesIn(const std::string& folder)
{
    // The names come in whatever order the directory yields them. Callers that need an order sort
    // them themselves.
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(folder))
        names.push_back(file.path().filename().string());
    return names;
}

// The line --history prints for its only batch, from after its time on.
std::string historyOfOne(const TempFolder& root)
{
    const Outcome listed = runRename({"--history"}, root.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    // Expects a single line, so the caller's test must have made exactly one batch. The cut at 41
    // removes the id and the time, which differ on each run; the length is tested first because
    // substr throws when it starts beyond the end.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1) << listed.out;
    return listed.out.size() > 41 ? listed.out.substr(41) : listed.out;
}

// files tile names in tex, long enough that an interrupt finds the run half-way.
void writeLongDelivery(const TempFolder& root, int files)
{
    // The folder tex must exist already. At 5000 files the records are well over what a pipe
    // usually holds, which is what lets interruptMidway catch the tool at work.
    for (int i = 0; i < files; ++i)
        root.write("tex/a_rather_long_texture_name_of_the_delivery_" + std::to_string(100000 + i) + "_u1_v1.tif");
}

TEST_F(RenameToolHistory, HistoryCountsWhatWasRenamedOfWhatWasPlanned)
{
    const int files = 5000;
    writeLongDelivery(root, files);
    const Outcome interrupted = interruptMidway({"tex"}, root);
    ASSERT_EQ(interrupted.signal, SIGINT);
    std::size_t renamed = 0;
    for (const std::string& name : root.names("tex"))
        renamed += name.ends_with(".1001.tif");
    ASSERT_GT(renamed, 0u);
    ASSERT_LT(renamed, std::size_t(files));
    const std::string where = ", in " + root.path() + "/tex by tile2udim-rename";
    // The number of files really renamed is counted on disk and must stand in the history beside
    // the 5000 planned, along with the word that the batch was cancelled.
    EXPECT_EQ(historyOfOne(root), "  " + std::to_string(renamed) + " of 5000 files renamed, cancelled" + where + "\n");

    // Killed before its end was recorded: what it renamed is not known.
    std::string id;
    // The id is the file's name without the 4 characters of ".end". Removing that file puts the
    // history in the state of a run that was killed before it could write its end.
    for (const std::string& name : namesIn(stateFolder()))
        if (name.ends_with(".end"))
            id = name.substr(0, name.size() - 4);
    ASSERT_FALSE(id.empty());
    std::filesystem::remove(stateFolder() + "/" + id + ".end");
    EXPECT_EQ(historyOfOne(root), "  5000 files planned, end not recorded" + where + "\n");

    // A count that cannot fit in the journal's size is damage, never printed.
    const std::string journal = stateFolder() + "/" + id + ".journal";
    std::string bytes;
    {
        // The inner block closes the file before it is written again below.
        std::ifstream in(journal, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t countAt = journalEntryCountAt(bytes);
    // Sets all eight bytes of the count to 0xFF, the largest number they can hold. The header's
    // hash is then computed anew, so that the hash matches and the count itself is what has to be
    // found impossible.
    for (int i = 0; i < 8; ++i)
        bytes[countAt + i] = '\xFF';
    rehashJournalHeader(bytes);
    // The stream is a temporary that is destroyed at the end of the statement, which writes out
    // and closes the file before the tool is started again.
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(historyOfOne(root), "  damaged: the journal is damaged\n");
}

// --history reads each journal's header; damage past it shows with --verify, which reads
// every byte, and when the batch is undone.
TEST_F(RenameToolHistory, VerifySaysWhichJournalIsDamagedPastItsHeader)
{
    root.write("tex/a_u1_v1.tif");
    root.write("tex/b_u1_v1.tif");
    ASSERT_EQ(runRename({"-q", "tex/a_u1_v1.tif"}, root.path()).status, 0);
    ASSERT_EQ(runRename({"-q", "tex/b_u1_v1.tif"}, root.path()).status, 0);
    std::vector<std::string> journals;
    for (const std::string& name : namesIn(stateFolder()))
        if (name.ends_with(".journal"))
            journals.push_back(stateFolder() + "/" + name);
    // The ids all have the same number of digits, so sorting by name also sorts by age, and the
    // second journal is the newer one.
    std::sort(journals.begin(), journals.end());
    ASSERT_EQ(journals.size(), 2u);
    const Outcome whole = runRename({"--history", "--verify"}, root.path());
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.out, runRename({"--history"}, root.path()).out) << "nothing damaged: the same lines";

    // A letter of the newer batch's new name changed.
    std::string bytes;
    {
        std::ifstream in(journals[1], std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Flips the lowest bit of one byte. The length of the file and its header stay as they were,
    // so only a reading of every byte can notice it.
    bytes[bytes.size() - 9] ^= 1;
    std::ofstream(journals[1], std::ios::binary | std::ios::trunc) << bytes;

    const Outcome listed = runRename({"--history"}, root.path());
    EXPECT_EQ(listed.status, 0) << listed.err;
    // The plain listing must not notice the damage, as it reads the headers alone. That is what
    // sets it apart from the listing with --verify that follows.
    EXPECT_EQ(listed.out.find("damaged"), std::string::npos) << listed.out;
    const Outcome verified = runRename({"--history", "--verify"}, root.path());
    EXPECT_EQ(verified.status, 1);
    // The newest batch is listed first, so the damaged one is on the first line. The rest is
    // compared with the plain listing from its second line on, which shows that one damaged
    // journal does not affect how the others are told.
    const std::size_t firstEnd = verified.out.find('\n');
    ASSERT_NE(firstEnd, std::string::npos) << verified.out;
    EXPECT_TRUE(verified.out.substr(0, firstEnd).ends_with("  damaged: it is damaged")) << verified.out;
    EXPECT_EQ(verified.out.substr(firstEnd + 1), listed.out.substr(listed.out.find('\n') + 1)) << "the older batch as listed";
    const Outcome json = runRename({"--history", "--verify", "--json"}, root.path());
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.out.find("\"damaged\":\"it is damaged\""), std::string::npos) << json.out;

    // The damaged batch is newest but cannot be trusted to say what was renamed, so undo names it
    // and goes on to the one before. That is why a is back under its old name and b is not, while
    // the status is still 0.
    const Outcome undo = runRename({"--undo"}, root.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_NE(undo.err.find("it is damaged"), std::string::npos) << "the damaged batch is skipped and said: " << undo.err;
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a_u1_v1.tif", "b.1001.tif"}));

    // The option goes with the full history listing and nothing else: alone, with one batch, with
    // --undo or with a PATH it is a wrong command line.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{{"--verify"}, {"--history", "1", "--verify"},
                                                                                      {"--undo", "--verify"}, {"--verify", "tex"}})
        EXPECT_EQ(runRename(wrong, root.path()).status, 2) << wrong.front();
}

TEST_F(RenameToolHistory, AnUndoInterruptedByCtrlCIsNotMarkedAndTheNextFinishesIt)
{
    const int files = 5000;
    writeLongDelivery(root, files);
    ASSERT_EQ(runRename({"-q", "tex"}, root.path()).status, 0);

    // The undo is stopped by the same means as a rename, held up by its own records in the pipe.
    // Counting the old names on disk proves that it had begun and had not ended.
    const Outcome interrupted = interruptMidway({"--undo"}, root);
    ASSERT_EQ(interrupted.signal, SIGINT);
    std::size_t back = 0;
    for (const std::string& name : root.names("tex"))
        back += name.ends_with("_u1_v1.tif");
    ASSERT_GT(back, 0u);
    ASSERT_LT(back, std::size_t(files)) << "the undo was stopped half-way";
    EXPECT_TRUE(historyOfOne(root).ends_with(" by tile2udim-rename, undone in part\n"));

    // The second undo must pass over the files that the first one already brought back without
    // calling them failures, hence status 0 and an empty standard error. Only then may the history
    // call the batch undone.
    const Outcome rest = runRename({"-q", "--undo"}, root.path());
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(rest.err, "");
    for (const std::string& name : root.names("tex"))
        EXPECT_TRUE(name.ends_with("_u1_v1.tif")) << name;
    EXPECT_EQ(root.names("tex").size(), std::size_t(files));
    EXPECT_TRUE(historyOfOne(root).ends_with(" by tile2udim-rename, undone\n"));
}

TEST_F(RenameToolHistory, UndoSkipsADamagedNewestBatchAndSaysSo)
{
    root.write("tex/a_u1_v1.tif");
    root.write("tex/b_u1_v1.tif");
    ASSERT_EQ(runRename({"-q", "tex/a_u1_v1.tif"}, root.path()).status, 0);
    ASSERT_EQ(runRename({"-q", "tex/b_u1_v1.tif"}, root.path()).status, 0);
    std::vector<std::string> ids;
    for (const std::string& name : namesIn(stateFolder()))
        if (name.ends_with(".journal"))
            ids.push_back(name.substr(0, name.size() - 8));
    ASSERT_EQ(ids.size(), 2u);
    std::sort(ids.begin(), ids.end());
    // Leaves only a first line in the newer journal, so the file is recognised as a journal but
    // ends before its contents.
    std::ofstream(stateFolder() + "/" + ids[1] + ".journal", std::ios::binary | std::ios::trunc) << "tile2udim journal\n";

    const Outcome listed = runRename({"--history"}, root.path());
    EXPECT_EQ(listed.out.substr(0, 20), ids[1]);
    // The damaged batch keeps its place in the listing with its id and the reason, taken from
    // behind the time up to the end of the first line.
    EXPECT_EQ(listed.out.substr(41, listed.out.find('\n') - 41), "  damaged: it is cut short");
    const Outcome undone = runRename({"--undo"}, root.path());
    EXPECT_EQ(undone.status, 0);
    EXPECT_EQ(undone.err, "tile2udim-rename: skipped the damaged batch " + ids[1] + ": it is cut short\n");
    EXPECT_EQ(undone.out, tex + "a.1001.tif -> " + tex + "a_u1_v1.tif\nrenamed back 1, skipped 0, failed 0\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a_u1_v1.tif", "b.1001.tif"}));

    // A batch asked for by its id is not replaced by an older one as above: the undo fails with
    // status 1 and the reason.
    const Outcome chosen = runRename({"--undo", ids[1]}, root.path());
    EXPECT_EQ(chosen.status, 1);
    EXPECT_EQ(chosen.err, "tile2udim-rename: cannot undo batch " + ids[1] + ": it is cut short\n");
}

// A state folder that cannot hold the undo history, and the reason the tool gives.
struct UnusableState {
    const char* name;
    std::function<void(const TempFolder& home)> make; // XDG_STATE_HOME is home.file("state")
    std::string reason; // FOLDER stands for the state folder's path
};

void PrintTo(const UnusableState& row, std::ostream* out) { *out << row.name; }

// Takes the parameter through WithParamInterface, since the fixture already derives from
// testing::Test and TestWithParam would bring in that base a second time.
class UnwritableHistory : public RenameToolHistory, public testing::WithParamInterface<UnusableState> {};

TEST_P(UnwritableHistory, RenamesNothingAndSaysWhyUnlessNoHistoryIsGiven)
{
    ::setenv("XDG_STATE_HOME", root.file("state").c_str(), 1);
    GetParam().make(root);
    std::string reason = GetParam().reason;
    // Puts the real path where the row says FOLDER. Every reason has to contain that word: if it
    // did not, find would return npos and replace would throw. Only its first occurrence is
    // replaced.
    reason.replace(reason.find("FOLDER"), 6, root.file("state/tile2udim"));
    root.write("tex/a_u1_v1.tif");
    root.write("tex/b_u1_v1.tif");

    // The tool gives up before the first rename when it cannot record the batch, because the files
    // could not be brought back afterwards. The message names the option that allows the run all
    // the same.
    const Outcome refused = runRename({"tex"}, root.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tile2udim-rename: the undo history cannot be written: " + reason +
                               "; nothing renamed (--no-history renames without undo)\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a_u1_v1.tif", "b_u1_v1.tif"}));

    // The same folder with --no-history: the files are renamed and the status is 0, but the reason
    // is still told, so the user knows that the undo below has nothing to go back to.
    const Outcome renamed = runRename({"--no-history", "tex"}, root.path());
    EXPECT_EQ(renamed.status, 0);
    EXPECT_EQ(renamed.err, "tile2udim-rename: this batch cannot be undone: the undo history cannot be written (" + reason + ")\n");
    EXPECT_EQ(renamed.out, "tex/a_u1_v1.tif -> tex/a.1001.tif\ntex/b_u1_v1.tif -> tex/b.1001.tif\nrenamed 2, skipped 0, failed 0\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));
    EXPECT_EQ(runRename({"--undo"}, root.path()).status, 1);
}

// Four ways in which the folder is unusable: its parent is a file, it is a link to nothing, it is
// a file itself, or others may write in it. The assertions in the functions return only from the
// function itself, so after such a failure the test body goes on. The mode in the last row is set
// by chmod, because the umask limits the mode a new folder gets.
INSTANTIATE_TEST_SUITE_P(
    RenameToolHistory, UnwritableHistory,
    testing::Values(UnusableState{"StateIsAFile", [](const TempFolder& home) { home.write("state"); },
                                  "cannot create FOLDER: not a directory"},
                    UnusableState{"FolderIsADanglingLink",
                                  [](const TempFolder& home) {
                                      home.makeFolder("state");
                                      ASSERT_EQ(::symlink("gone", home.file("state/tile2udim").c_str()), 0);
                                  },
                                  "cannot use FOLDER: no such file or directory"},
                    UnusableState{"FolderIsAFile",
                                  [](const TempFolder& home) {
                                      home.makeFolder("state");
                                      home.write("state/tile2udim");
                                  },
                                  "cannot use FOLDER: not a directory"},
                    UnusableState{"FolderIsOpenToOthers",
                                  [](const TempFolder& home) {
                                      home.makeFolder("state/tile2udim");
                                      ASSERT_EQ(::chmod(home.file("state/tile2udim").c_str(), 0777), 0);
                                  },
                                  "the undo history folder FOLDER is writable by others; tile2udim will not use it"}),
    [](const testing::TestParamInfo<UnusableState>& info) { return std::string(info.param.name); });

TEST_F(RenameToolHistory, OnlyABatchThatRenamesIsRecorded)
{
    root.write("tex/a_u1_v1.tif");
    root.write("tex/notes.txt");
    ASSERT_EQ(runRename({"-n", "tex"}, root.path()).status, 0);
    ASSERT_EQ(runRename({"tex/notes.txt"}, root.path()).status, 0);
    // Not even the folder may have been made yet, so a look at what would happen leaves no trace
    // in the user's state folder.
    EXPECT_FALSE(std::filesystem::exists(stateFolder())) << "neither a dry run nor a batch with nothing to rename";
    ASSERT_EQ(runRename({"tex"}, root.path()).status, 0);
    // The empty braces stand for a default-constructed directory iterator, which is the end of any
    // listing.
    const auto journals = std::count_if(std::filesystem::directory_iterator(stateFolder()), {},
                                        [](const auto& file) { return file.path().extension() == ".journal"; });
    EXPECT_EQ(journals, 1);
}

} // namespace

namespace {

// What a listing queued, in order, as folder path and name, with its skips and problems.
std::vector<std::string> queuedOf(const cli::FileListing& listing)
{
    // Turns a listing into lines of text, so that two of them can be compared as a whole and a
    // difference can be read in the output of the test. A queue entry refers to its folder by an
    // index, which is resolved here, as the indexes need not be equal in two listings.
    std::vector<std::string> lines;
    for (std::size_t row = 0; row < listing.queue.size(); ++row)
        lines.push_back(listing.queue.folder(listing.queue[row].folder).path + "|" + std::string(listing.queue[row].name));
    lines.push_back("skipped " + std::to_string(listing.skipped));
    for (const std::string& problem : listing.problems)
        lines.push_back(problem);
    return lines;
}

} // namespace

TEST(FileListing, NamesOfOneFolderListedTogetherQueueAsEachListedAlone)
{
    TempFolder root;
    root.makeFolder("tex");
    root.makeFolder("tex/sub");
    root.makeFolder("other");
    for (const char* name : {"tex/a_u1_v1.tif", "tex/b_u1_v1.tif", "tex/.hidden_u1_v1.tif", "tex/sub/c_u1_v1.tif",
                             "other/d_u1_v1.tif"})
        root.write(name);
    // Both link targets are relative to tex, where the links lie.
    ASSERT_EQ(::symlink("a_u1_v1.tif", root.file("tex/link_u2_v1.tif").c_str()), 0);
    ASSERT_EQ(::symlink("sub", root.file("tex/linkedsub").c_str()), 0);
    ASSERT_EQ(::mkfifo(root.file("tex/pipe_u1_v1.tif").c_str(), 0600), 0);
    const std::string tex = root.file("tex") + "/";
    // Each list aims at one way in which names of a folder might be handled together: two plain
    // neighbours; a hidden name and one given twice; a folder, links and a FIFO in between; names
    // of one folder interrupted by those of others; and the same file reached by a path with "..".
    const std::vector<std::vector<std::string>> lists{
        {tex + "a_u1_v1.tif", tex + "b_u1_v1.tif"},
        {tex + "a_u1_v1.tif", tex + ".hidden_u1_v1.tif", tex + "b_u1_v1.tif", tex + "a_u1_v1.tif"},
        {tex + "sub", tex + "a_u1_v1.tif", tex + "linkedsub", tex + "link_u2_v1.tif", tex + "pipe_u1_v1.tif"},
        {tex + "a_u1_v1.tif", root.file("other/d_u1_v1.tif"), tex + "b_u1_v1.tif", tex + "sub/c_u1_v1.tif"},
        {tex + "b_u1_v1.tif", root.file("tex/../tex/a_u1_v1.tif"), tex + "a_u1_v1.tif"},
    };
    for (const bool recursive : {false, true}) {
        for (const std::vector<std::string>& paths : lists) {
            // Both listings start empty. The paths given one by one all go into the same object,
            // which gathers them over the calls, so that repeated names are recognised there just
            // as in the single call.
            cli::FileListing together, alone;
            ASSERT_EQ(cli::listPaths(paths, recursive, 1, together).text(), "");
            for (const std::string& path : paths)
                ASSERT_EQ(cli::listPaths({path}, recursive, 1, alone).text(), "") << path;
            EXPECT_EQ(queuedOf(together), queuedOf(alone)) << paths.size() << " paths, recursive " << recursive;
            // Guards against two listings that are equal only because both are empty.
            EXPECT_GT(together.queue.size(), 0u);
        }
    }
    // A name that cannot be read fails the whole list as it fails alone.
    const std::vector<std::string> missing{tex + "a_u1_v1.tif", tex + "gone_u1_v1.tif", tex + "b_u1_v1.tif"};
    cli::FileListing together, alone;
    // The unreadable name stands between two good ones. The list must fail with the same text as
    // that name alone and queue nothing, not even the file before it, so that a mistyped path does
    // not lead to half a batch.
    const std::string failure = cli::listPaths(missing, false, 1, together).text();
    EXPECT_EQ(failure, cli::listPaths({tex + "gone_u1_v1.tif"}, false, 1, alone).text());
    EXPECT_NE(failure, "");
    EXPECT_EQ(together.queue.size(), 0u);
}
