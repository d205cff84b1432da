/*
 * Runs the real tile2udim-rename program with --check on small texture folders made for each test,
 * and compares its exit status, standard output and standard error with exact expectations. Each
 * test fills a fresh TempFolder, in most cases through writeDelivery, may then damage a few tiles,
 * and hands the folder to runTool, which returns a CheckRun. The expected counts follow from the
 * files writeDelivery makes, so a change there shifts the numbers in several tests. Status 0
 * stands for no problem, 1 for problems found and 2 for a refused command line.
 */
#include "ImageFixtures.h"
#include "JsonReader.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The status stays -1 unless the program exits by itself, so a run ended by a signal matches none
// of the expected 0, 1 or 2.
struct CheckRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tile2udim-rename with args inside folder; what it printed and its exit status.
CheckRun runTool(const std::vector<std::string>& args, const TempFolder& folder)
{
    // The captured output goes to a folder of its own, so that it neither changes the names in the
    // tested folder nor is seen by the check.
    const TempFolder output;
    // argv holds pointers into args, not copies, so args must outlive the spawn call. The list has
    // to end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(TILE2UDIM_RENAME)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child changes folder, not the test process, so "." in args means the tested folder and
    // the messages begin with "./".
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so the result itself is
    // tested.
    const int spawned = posix_spawn(&pid, TILE2UDIM_RENAME, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " TILE2UDIM_RENAME);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The output files are read only after waitpid has returned, when the child has written all it
    // will write.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.read("out"), output.read("err")};
}

// A delivery of three channels of 16 × 16 PNG tiles, 1001, 1002, 1011 and 1012, and a
// height map of EXR tiles in a subfolder.
void writeDelivery(const TempFolder& folder)
{
    // Three channels of four tiles give 12 files in 3 sets; the two EXR tiles below bring a
    // recursive check to 14 files in 4 sets.
    for (const char* channel : {"BaseColor", "Normal", "Roughness"})
        for (int udim : {1001, 1002, 1011, 1012})
            fixtures::writePng(folder.file("skin_" + std::string(channel) + "." + std::to_string(udim) + ".png"), 16, 16, 3);
    folder.makeFolder("rock");
    for (int udim : {1001, 1002})
        fixtures::writeExr(folder.file("rock/rock_Height." + std::to_string(udim) + ".exr"), 8, 8, 1, true);
    // A file without a tile number, which must not show up in the counts.
    folder.write("notes.txt", "not a tile");
}

TEST(RenameToolCheck, CleanDeliveryPassesWithTheCountsAndChangesNothing)
{
    const TempFolder folder;
    writeDelivery(folder);
    const std::set<std::string> before = folder.names();
    const CheckRun run = runTool({"--check", "-r", "."}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    // The three skin sets make up the one material; the lone rock_Height set adds a set but no
    // material.
    EXPECT_EQ(run.out, "checked 14 files in 4 sets, 1 material: no problem\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.names(), before);
}

TEST(RenameToolCheck, EachProblemIsOneLineAndTheDeliveryFails)
{
    const TempFolder folder;
    writeDelivery(folder);
    std::filesystem::remove(folder.file("skin_Normal.1011.png"));
    fixtures::writePng(folder.file("skin_Roughness.1002.png"), 8, 8, 3);
    fixtures::cutToShare(folder.file("rock/rock_Height.1002.exr"), 0.5);
    // 1991 is added to all three channels, so that no set lacks a tile the others have and only
    // its distance from 1001-1012 is reported. With one tile removed and three added, 14 files
    // become 16.
    fixtures::writePng(folder.file("skin_BaseColor.1991.png"), 16, 16, 3);
    fixtures::writePng(folder.file("skin_Normal.1991.png"), 16, 16, 3);
    fixtures::writePng(folder.file("skin_Roughness.1991.png"), 16, 16, 3);

    const CheckRun run = runTool({"--check", "-r", "."}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    // The order is part of the expectation: set by set, the top folder before rock. A missing tile
    // has no file to name, so its line shows the set with a gap where the number would be. The
    // text ends before the reason for the unreadable EXR, whose wording is left open.
    const std::string expected =
        "./skin_BaseColor.1991.png: 1991 lies far from the set's other tiles, 1001-1012\n"
        "./skin_Normal.1991.png: 1991 lies far from the set's other tiles, 1001-1012\n"
        "./skin_Normal .png: skin_Normal lacks 1011, which skin_BaseColor and skin_Roughness have\n"
        "./skin_Roughness.1002.png: 1002 is 8 × 8, the set is 16 × 16\n"
        "./skin_Roughness.1991.png: 1991 lies far from the set's other tiles, 1001-1012\n"
        "./rock/rock_Height.1002.exr: 1002 cannot be read: ";
    EXPECT_EQ(run.out.substr(0, expected.size()), expected);
    // The leading newline makes sure that the counts start a line of their own, after the
    // open-ended reason.
    EXPECT_NE(run.out.find("\nchecked 16 files in 4 sets, 1 material: 6 problems\n"), std::string::npos) << run.out;
}

TEST(RenameToolCheck, WithJsonEachProblemAndTheCountsReadBackAsObjects)
{
    const TempFolder folder;
    writeDelivery(folder);
    std::filesystem::remove(folder.file("skin_Normal.1011.png"));
    fixtures::writePng(folder.file("skin_Roughness.1002.png"), 8, 8, 3);

    const CheckRun run = runTool({"--check", "--json", "."}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    std::vector<JsonValue> lines;
    // Takes one JSON value per line; text after the last newline would not be parsed.
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(JsonReader::parse(run.out.substr(start, end - start)));
    // Asserted, not just expected, because the lines are indexed below: two problems, then the
    // counts.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const JsonValue& missing = lines[0];
    EXPECT_EQ(missing["type"].string(), "problem");
    EXPECT_EQ(missing["kind"].string(), "missing-tiles");
    EXPECT_EQ(missing["prefix"].string(), "skin_Normal");
    EXPECT_EQ(missing["extension"].string(), ".png");
    ASSERT_EQ(missing["tiles"].array().size(), 1u);
    EXPECT_EQ(missing["tiles"].array()[0].number(), 1011);
    // A missing tile is described by prefix, extension and tile numbers, since there is no file to
    // point to.
    EXPECT_FALSE(missing.has("file"));
    EXPECT_EQ(missing["message"].string(), "skin_Normal lacks 1011, which skin_BaseColor and skin_Roughness have");
    const JsonValue& odd = lines[1];
    EXPECT_EQ(odd["kind"].string(), "odd-header");
    EXPECT_EQ(odd["file"].string(), "./skin_Roughness.1002.png");
    EXPECT_EQ(odd["message"].string(), "1002 is 8 × 8, the set is 16 × 16");
    const JsonValue& counts = lines[2];
    EXPECT_EQ(counts["type"].string(), "counts");
    EXPECT_EQ(counts["action"].string(), "check");
    // Without -r the rock folder stays out: 12 PNG tiles less the removed one.
    EXPECT_EQ(counts["files"].number(), 11);
    EXPECT_EQ(counts["problems"].number(), 2);
}

TEST(RenameToolCheck, WithoutRecursionOnlyTheFolderIsCheckedAndQuietLeavesTheCountsOut)
{
    const TempFolder folder;
    writeDelivery(folder);
    // The damage lies in the subfolder, so the first run passing shows that it was not entered,
    // and the second run failing shows that -r does enter it.
    fixtures::cutShort(folder.file("rock/rock_Height.1001.exr"), 10);
    EXPECT_EQ(runTool({"--check", "."}, folder).out, "checked 12 files in 3 sets, 1 material: no problem\n");
    const CheckRun quiet = runTool({"-q", "--check", "-r", "."}, folder);
    EXPECT_EQ(quiet.status, 1);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(quiet.out.rfind("./rock/rock_Height.1001.exr: 1001 cannot be read: ", 0), 0u) << quiet.out;
    // One newline means the problem line alone, with no counts after it.
    EXPECT_EQ(std::count(quiet.out.begin(), quiet.out.end(), '\n'), 1);
}

TEST(RenameToolCheck, ReadsTheFromFormWhenItIsGiven)
{
    const TempFolder folder;
    // u1_v1 is tile 1001 and u2_v1 is 1002, the numbers the messages use.
    fixtures::writeJpeg(folder.file("wood_Color_u1_v1.jpg"), 16, 16);
    fixtures::writeJpeg(folder.file("wood_Color_u2_v1.jpg"), 16, 16);
    fixtures::writeJpeg(folder.file("wood_Gloss_u1_v1.jpg"), 16, 16, 1);
    const CheckRun run = runTool({"--check", "-f", "uv", "."}, folder);
    EXPECT_EQ(run.status, 1);
    // The one absent tile is reported twice: against the other set that has it, and against the
    // range the whole material covers.
    EXPECT_EQ(run.out, "./wood_Gloss .jpg: wood_Gloss lacks 1002, which wood_Color has\n"
                       "./wood_Gloss .jpg: wood_Gloss covers 1001, its material 1001-1002\n"
                       "checked 3 files in 2 sets, 1 material: 2 problems\n");
    // Without -f uv these names are not taken for tiles, and a folder with no tiles counts as no
    // problem.
    EXPECT_EQ(runTool({"--check", "."}, folder).out, "checked 0 files in 0 sets, 0 materials: no problem\n");
}

// message is only the start of the expected error text; what becomes the test's name.
struct UsageCase {
    const char* what;
    std::vector<std::string> args;
    const char* message;
};

class CheckUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CheckUsage, IsRefusedWithExitStatusTwo)
{
    const TempFolder folder;
    const CheckRun run = runTool(GetParam().args, folder);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(GetParam().message, 0), 0u) << run.err;
}

// The history case gives no path either, yet expects the message about options that do not go
// together, so that check has to come before the one for a missing path.
INSTANTIATE_TEST_SUITE_P(
    RenameToolCheck, CheckUsage,
    testing::Values(UsageCase{"without a path", {"--check"}, "tile2udim-rename: missing PATH operand\n"},
                    UsageCase{"with sets", {"--check", "--sets", "."}, "tile2udim-rename: --check does not go with --sets, --undo or --history\n"},
                    UsageCase{"with history", {"--check", "--history"}, "tile2udim-rename: --check does not go with --sets, --undo or --history\n"},
                    UsageCase{"a path that is not there", {"--check", "gone"}, "tile2udim-rename: "},
                    UsageCase{"an unknown form", {"--check", "-f", "xy", "."}, "tile2udim-rename: invalid form 'xy'"}),
    [](const testing::TestParamInfo<UsageCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "with sets"
        // becomes "with_sets". Two cases must not end up with the same name. The cast is needed
        // because isalnum is undefined for negative char values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
