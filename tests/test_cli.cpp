#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// The tool keeps its undo history under XDG_STATE_HOME: every test gets a fresh one, so
// that none writes into the home folder or sees another's batches.
class PrivateStateHome : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        m_folder.emplace();
        ::setenv("XDG_STATE_HOME", m_folder->path().c_str(), 1);
    }
    void OnTestEnd(const testing::TestInfo&) override { m_folder.reset(); }

    std::optional<TempFolder> m_folder;
};
const bool privateStateHome = (testing::UnitTest::GetInstance()->listeners().Append(new PrivateStateHome), true);

// The undo history's folder of the running test.
std::string stateFolder() { return std::string(std::getenv("XDG_STATE_HOME")) + "/tile2udim"; }

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tile2udim-rename with args inside workingFolder and collects what it printed.
Outcome runRename(const std::vector<std::string>& args, const std::string& workingFolder)
{
    const TempFolder output;
    const std::string outPath = output.file("out");
    const std::string errPath = output.file("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<char*> argv{const_cast<char*>(TILE2UDIM_RENAME)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, TILE2UDIM_RENAME, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " TILE2UDIM_RENAME);

    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = output.read("out");
    outcome.err = output.read("err");
    return outcome;
}

TEST(RenameTool, DryRunPrintsThePlanAndChangesNothing)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/wood_u1_v1.tif");
    root.write("tex/wood_u2_v1.tif");
    root.write("tex/notes.txt");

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
    std::filesystem::create_directory_symlink("../outside", root.file("tex/linked"));
    std::filesystem::create_symlink("../outside/e.tif", root.file("tex/link_u2_v1.tif"));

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

TEST(RenameTool, FilesThatWouldShareANameAreLeftAloneAndTheRestRenamed)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/wood_u1_v1.tif", "first");
    root.write("tex/wood_u01_v01.tif", "second");
    root.write("tex/wood_u2_v1.tif");

    const Outcome outcome = runRename({"tex"}, root.path());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tile2udim-rename: cannot rename tex/wood_u01_v01.tif: wood_u1_v1.tif would also be named wood.1001.tif\n"
                           "tile2udim-rename: cannot rename tex/wood_u1_v1.tif: wood_u01_v01.tif would also be named wood.1001.tif\n");
    EXPECT_EQ(outcome.out, "tex/wood_u2_v1.tif -> tex/wood.1002.tif\n"
                           "renamed 1, skipped 0, failed 2\n");
    EXPECT_EQ(root.read("tex/wood_u1_v1.tif"), "first");
    EXPECT_EQ(root.read("tex/wood_u01_v01.tif"), "second");
    EXPECT_FALSE(root.exists("tex/wood.1001.tif"));
}

TEST(RenameTool, OneFolderWrittenTwoWaysIsPlannedAndRenamedOnce)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/wood_u1_v1.tif");
    root.write("tex/wood_u2_v1.tif");
    std::filesystem::create_directory_symlink("tex", root.file("alias"));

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

TEST(RenameTool, NameThatIsNotUtf8IsRenamedAndPrintedAsItsBytes)
{
    TempFolder root;
    root.makeFolder("tex");
    root.write("tex/b\xE9ton_u1_v2.tif", "concrete");

    const Outcome outcome = runRename({"tex"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "tex/b\xE9ton_u1_v2.tif -> tex/b\xE9ton.1011.tif\n"
                           "renamed 1, skipped 0, failed 0\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"b\xE9ton.1011.tif"}));
    EXPECT_EQ(root.read("tex/b\xE9ton.1011.tif"), "concrete");
}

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

    root.write("tex/c_u2_v1.tif");
    const Outcome clean = runRename({"-q", "tex/c_u2_v1.tif"}, root.path());
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out + clean.err, "");
    EXPECT_TRUE(root.exists("tex/c.1002.tif"));
}

// One command line against the same small folder: its exit status, the start of what
// it says on standard error, and whether tex/wood_u1_v1.tif was renamed.
struct ExitCase {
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
    EXPECT_EQ(outcome.err.substr(0, row.errStart.size()), row.errStart) << outcome.err;
    EXPECT_EQ(root.exists("tex/wood.1001.tif"), row.renamed || row.extraFile);
    EXPECT_EQ(root.exists("tex/wood_u1_v1.tif"), !row.renamed);
}

const std::string tryHelp = "Try 'tile2udim-rename --help'.\n";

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
        ExitCase{"UndoWithPath", {"--undo", "tex"}, 2, "tile2udim-rename: --undo and --history take no PATH\n" + tryHelp, false},
        ExitCase{"UndoAndHistory", {"--undo", "--history"}, 2, "tile2udim-rename: --undo and --history do not go together\n" + tryHelp, false},
        ExitCase{"NothingToUndo", {"--undo"}, 1, "tile2udim-rename: nothing to undo\n", false}),
    [](const testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST(RenameTool, DoubleDashLetsANameStartWithADash)
{
    TempFolder root;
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
    EXPECT_EQ(outcome.out.rfind("Usage: tile2udim-rename [OPTION]... PATH...\n", 0), 0u);
    for (const char* option : {"-n, --dry-run", "-r, --recursive", "-q, --quiet", "--undo", "--history", "--help", "--version", "Exit status:"})
        EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
}

// True for a time written as "2026-12-22 09:12:40".
bool isTimestamp(const std::string& text)
{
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
    EXPECT_TRUE(isTimestamp(listed.out.substr(0, 19))) << listed.out;
    EXPECT_EQ(listed.out.substr(19), "  2 files in " + root.path() + "/tex by tile2udim-rename\n");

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

    const Outcome again = runRename({"--undo"}, root.path());
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "tile2udim-rename: nothing to undo\n");
}

TEST_F(RenameToolHistory, EachUndoGoesOneBatchFurtherBack)
{
    root.write("tex/a_u1_v1.tif");
    root.write("tex/b_u1_v1.tif");
    ASSERT_EQ(runRename({"tex/a_u1_v1.tif"}, root.path()).status, 0);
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
    root.write("tex/a_u1_v1.tif", "a newer a");
    std::filesystem::remove(root.file("tex/b.1001.tif"));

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
    EXPECT_EQ(runRename({"--undo"}, root.path()).err, "tile2udim-rename: nothing to undo\n") << "the batch was undone as far as it goes";
}

TEST_F(RenameToolHistory, AHistoryThatCannotBeWrittenStopsNoBatchAndIsSaidOnce)
{
    root.write("afile");
    ::setenv("XDG_STATE_HOME", root.file("afile/state").c_str(), 1);
    root.write("tex/a_u1_v1.tif");
    root.write("tex/b_u1_v1.tif");
    const Outcome outcome = runRename({"tex"}, root.path());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "tile2udim-rename: this batch cannot be undone: the undo history cannot be written (cannot create " +
                               root.file("afile/state") + ": not a directory)\n");
    EXPECT_EQ(outcome.out, "tex/a_u1_v1.tif -> tex/a.1001.tif\ntex/b_u1_v1.tif -> tex/b.1001.tif\nrenamed 2, skipped 0, failed 0\n");
    EXPECT_EQ(root.names("tex"), (std::set<std::string>{"a.1001.tif", "b.1001.tif"}));

    const Outcome undo = runRename({"--undo"}, root.path());
    EXPECT_EQ(undo.status, 1);
    EXPECT_EQ(undo.err, "tile2udim-rename: cannot read the undo history in " + root.file("afile/state/tile2udim") +
                            ": not a directory\n");
}

TEST_F(RenameToolHistory, OnlyABatchThatRenamesIsRecorded)
{
    root.write("tex/a_u1_v1.tif");
    root.write("tex/notes.txt");
    ASSERT_EQ(runRename({"-n", "tex"}, root.path()).status, 0);
    ASSERT_EQ(runRename({"tex/notes.txt"}, root.path()).status, 0);
    EXPECT_FALSE(std::filesystem::exists(stateFolder())) << "neither a dry run nor a batch with nothing to rename";
    ASSERT_EQ(runRename({"tex"}, root.path()).status, 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(stateFolder()), {}), 1);
}

} // namespace
