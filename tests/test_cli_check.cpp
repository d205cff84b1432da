/*
 * Runs the tile2udim-rename program with --check as a child process and compares its exit status,
 * standard output and standard error with what a delivery of texture tiles should yield. A test
 * fills a temporary folder, spoils some of its tiles where needed, and hands the folder to
 * runTool, which starts the program there and returns a CheckRun. Plain output is compared as
 * text, while --json output is mostly parsed into JsonValue objects first. Statuses are 0 for no
 * problem, 1 for problems or no tile found, and 2 for a refused command line. Two parameterized
 * suites cover checks that find nothing and refused command lines.
 */
#include "ImageFixtures.h"
#include "JsonContract.h"
#include "JsonReader.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <OpenEXR/ImfMultiPartOutputFile.h>
#include <OpenEXR/ImfOutputPart.h>
#include <OpenEXR/ImfPartType.h>

#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves the declaration of environ to the program. It has to stay outside the unnamed
// namespace, where it would get internal linkage and no longer name the C library's variable.
extern char** environ;

namespace {

struct CheckRun {
    // Stays -1 unless the program exited by itself, so a crash matches none of the statuses 0, 1
    // and 2 that the tests expect.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs tile2udim-rename with args inside folder; what it printed and its exit status.
CheckRun runTool(const std::vector<std::string>& args, const TempFolder& folder)
{
    // A folder of its own for the captured output, so that the files out and err never turn up in
    // the folder being checked, where they would alter its names and file counts. Writing to files
    // instead of pipes also means that a long output cannot block the child while the parent
    // waits.
    const TempFolder output;
    // posix_spawn wants pointers to non-const char, hence the casts. The pointers refer to the
    // strings in args, which have to stay unchanged until the spawn is done.
    std::vector<char*> argv{const_cast<char*>(TILE2UDIM_RENAME)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // The argument list must end with a null pointer, since posix_spawn gets no count.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they were added, so both output files are opened
    // before the change of directory. The path strings are copied when an action is added, which
    // is why these temporaries may end with the statement.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, output.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    pid_t pid = 0;
    // The program is started after the child has changed directory and PATH is not searched, so
    // TILE2UDIM_RENAME has to be an absolute path. It must also be a string literal, because the
    // error text below is joined to it at compile time.
    const int spawned = posix_spawn(&pid, TILE2UDIM_RENAME, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " TILE2UDIM_RENAME);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The output is complete only after waitpid has returned, and both files are read before
    // output goes out of scope.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.read("out"), output.read("err")};
}

// A delivery of three channels of 16 × 16 PNG tiles, 1001, 1002, 1011 and 1012, and a
// height map of EXR tiles in a subfolder.
void writeDelivery(const TempFolder& folder)
{
    for (const char* channel : {"BaseColor", "Normal", "Roughness"})
        for (int udim : {1001, 1002, 1011, 1012})
            fixtures::writePng(folder.file("skin_" + std::string(channel) + "." + std::to_string(udim) + ".png"), 16, 16, 3);
    folder.makeFolder("rock");
    for (int udim : {1001, 1002})
        fixtures::writeExr(folder.file("rock/rock_Height." + std::to_string(udim) + ".exr"), 8, 8, 1, true);
    // Has no tile number in its name, so it must not enter the counts: 3 × 4 PNG and 2 EXR tiles
    // make the 14 files that a recursive check reports.
    folder.write("notes.txt", "not a tile");
}

// The three skin sets form the one material that is counted; the single rock set adds to the sets
// but not to the materials. The names are compared before and after, because a check must not
// rename, add or remove a file.
TEST(RenameToolCheck, CleanDeliveryPassesWithTheCountsAndChangesNothing)
{
    const TempFolder folder;
    writeDelivery(folder);
    const std::set<std::string> before = folder.names();
    const CheckRun run = runTool({"--check", "-r", "."}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "checked 14 files in 4 sets, 1 material: no problem\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.names(), before);
}

TEST(RenameToolCheck, EachProblemIsOneLineAndTheDeliveryFails)
{
    // The file count follows from the changes below: 14 files, less one removed, plus three new
    // 1991 tiles, gives 16. Replacing or cutting a tile leaves the count alone. The six problems
    // are three far tiles, one missing tile, one odd size and one unreadable file.
    const TempFolder folder;
    writeDelivery(folder);
    std::filesystem::remove(folder.file("skin_Normal.1011.png"));
    fixtures::writePng(folder.file("skin_Roughness.1002.png"), 8, 8, 3);
    fixtures::cutToShare(folder.file("rock/rock_Height.1002.exr"), 0.5);
    // Every skin channel gets the far tile 1991. If just one had it, the other two would lack a
    // tile that their sibling has, and more lines would appear.
    fixtures::writePng(folder.file("skin_BaseColor.1991.png"), 16, 16, 3);
    fixtures::writePng(folder.file("skin_Normal.1991.png"), 16, 16, 3);
    fixtures::writePng(folder.file("skin_Roughness.1991.png"), 16, 16, 3);

    const CheckRun run = runTool({"--check", "-r", "."}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    // The lines come set by set, with the top folder before its subfolder. A problem of a whole
    // set has no single file to name, so it shows prefix and extension with a gap between them, as
    // in "skin_Normal .png". The last line breaks off after "cannot be read: " because the reason
    // that follows is not pinned down here, so only the start of the output is compared.
    const std::string expected =
        "./skin_BaseColor.1991.png: 1991 lies far from the set's other tiles, 1001-1012\n"
        "./skin_Normal.1991.png: 1991 lies far from the set's other tiles, 1001-1012\n"
        "./skin_Normal .png: skin_Normal lacks 1011, which skin_BaseColor and skin_Roughness have\n"
        "./skin_Roughness.1002.png: 1002 is 8 × 8, the set is 16 × 16\n"
        "./skin_Roughness.1991.png: 1991 lies far from the set's other tiles, 1001-1012\n"
        "./rock/rock_Height.1002.exr: 1002 cannot be read: ";
    EXPECT_EQ(run.out.substr(0, expected.size()), expected);
    // The line breaks on both sides make sure that the counts stand on a line of their own.
    EXPECT_NE(run.out.find("\nchecked 16 files in 4 sets, 1 material: 6 problems\n"), std::string::npos) << run.out;
}

TEST(RenameToolCheck, WithJsonEachProblemAndTheCountsReadBackAsObjects)
{
    const TempFolder folder;
    writeDelivery(folder);
    std::filesystem::remove(folder.file("skin_Normal.1011.png"));
    fixtures::writePng(folder.file("skin_Roughness.1002.png"), 8, 8, 3);

    // There is no -r here, so the rock folder is left out and 12 - 1 = 11 files remain. Each gives
    // one file object, followed by two problems and the counts, which are the three entries in
    // lines.
    const CheckRun run = runTool({"--check", "--json", "."}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    std::vector<JsonValue> lines;
    std::size_t fileLines = 0; // the headers before the problems
    for (JsonValue& line : documentedJsonLines(run.out)) {
        if (line["type"].string() == "file") {
            EXPECT_TRUE(lines.empty()) << "a file after a problem";
            ++fileLines;
        } else {
            // Moving is possible because the loop takes the elements by non-const reference. The
            // moved-from element is not used again.
            lines.push_back(std::move(line));
        }
    }
    EXPECT_EQ(fileLines, 11u);
    // Stops the test here on a wrong size, since the lines below index lines[0] to lines[2].
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const JsonValue& missing = lines[0];
    EXPECT_EQ(missing["type"].string(), "problem");
    EXPECT_EQ(missing["kind"].string(), "missing-tiles");
    EXPECT_EQ(missing["prefix"].string(), "skin_Normal");
    EXPECT_EQ(missing["extension"].string(), ".png");
    ASSERT_EQ(missing["tiles"].array().size(), 1u);
    EXPECT_EQ(missing["tiles"].array()[0].number(), 1011);
    // A missing tile belongs to a set and not to a file, so the object carries prefix, extension
    // and tiles in place of file.
    EXPECT_FALSE(missing.has("file"));
    EXPECT_EQ(missing["message"].string(), "skin_Normal lacks 1011, which skin_BaseColor and skin_Roughness have");
    const JsonValue& odd = lines[1];
    EXPECT_EQ(odd["kind"].string(), "odd-header");
    EXPECT_EQ(odd["file"].string(), "./skin_Roughness.1002.png");
    EXPECT_EQ(odd["message"].string(), "1002 is 8 × 8, the set is 16 × 16");
    const JsonValue& counts = lines[2];
    EXPECT_EQ(counts["type"].string(), "counts");
    EXPECT_EQ(counts["action"].string(), "check");
    EXPECT_EQ(counts["files"].number(), 11);
    EXPECT_EQ(counts["problems"].number(), 2);
}

TEST(RenameToolCheck, WithoutRecursionOnlyTheFolderIsCheckedAndQuietLeavesTheCountsOut)
{
    const TempFolder folder;
    writeDelivery(folder);
    // The damage sits in the subfolder only. The run without -r must therefore still report no
    // problem, while the run with -r finds it.
    fixtures::cutShort(folder.file("rock/rock_Height.1001.exr"), 10);
    EXPECT_EQ(runTool({"--check", "."}, folder).out, "checked 12 files in 3 sets, 1 material: no problem\n");
    const CheckRun quiet = runTool({"-q", "--check", "-r", "."}, folder);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out.rfind("./rock/rock_Height.1001.exr: 1001 cannot be read: ", 0), 0u) << quiet.out;
    // Exactly one line break means one problem line and no counts after it.
    EXPECT_EQ(std::count(quiet.out.begin(), quiet.out.end(), '\n'), 1);
}

TEST(RenameToolCheck, ReadsTheFromFormWhenItIsGiven)
{
    const TempFolder folder;
    fixtures::writeJpeg(folder.file("wood_Color_u1_v1.jpg"), 16, 16);
    fixtures::writeJpeg(folder.file("wood_Color_u2_v1.jpg"), 16, 16);
    fixtures::writeJpeg(folder.file("wood_Gloss_u1_v1.jpg"), 16, 16, 1);
    const CheckRun run = runTool({"--check", "-f", "uv", "."}, folder);
    EXPECT_EQ(run.status, 1);
    // With -f uv, u1_v1 is tile 1001 and u2_v1 is 1002. The one absent Gloss tile gives two
    // problems: one against the sibling set wood_Color, one against the range that the material
    // covers.
    EXPECT_EQ(run.out, "./wood_Gloss .jpg: wood_Gloss lacks 1002, which wood_Color has\n"
                       "./wood_Gloss .jpg: wood_Gloss covers 1001, its material 1001-1002\n"
                       "checked 3 files in 2 sets, 1 material: 2 problems\n");
    const CheckRun asUdim = runTool({"--check", "."}, folder);
    EXPECT_EQ(asUdim.status, 1) << "u/v names read as UDIM names are no delivery that passes";
    EXPECT_EQ(asUdim.out, "");
    EXPECT_EQ(asUdim.err, "tile2udim-rename: --check found no tile name of the form udim among 3 files: 3 are u/v "
                          "names counted from 1, which -f uv reads\n");
}

// --- A check that finds no tile ---------------------------------------------------------

struct NothingCase {
    const char* what;
    std::vector<std::string> names; // empty files
    std::vector<std::string> args;  // before "."
    const char* line;               // on standard error
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NothingCase. A failure then shows the text of the case instead of the raw bytes of the struct.
void PrintTo(const NothingCase& row, std::ostream* out) { *out << row.what; }

class CheckOfNothing : public testing::TestWithParam<NothingCase> {};

TEST_P(CheckOfNothing, FailsWithOneLineThatNamesTheFormThatReadsTheNames)
{
    const TempFolder folder;
    for (const std::string& name : GetParam().names)
        folder.write(name, "");
    std::vector<std::string> args = GetParam().args;
    // The case's own options end up between --check and the folder, as in "--check -f uv .".
    args.insert(args.begin(), "--check");
    args.push_back(".");
    const CheckRun run = runTool(args, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "") << "no counts that say \"no problem\"";
    EXPECT_EQ(run.err, "tile2udim-rename: " + std::string(GetParam().line) + "\n");

    // With --json the counts still end the output, and the line is the same.
    args.insert(args.begin(), "--json");
    const CheckRun json = runTool(args, folder);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, run.err);
    const std::vector<JsonValue> objects = documentedJsonLines(json.out);
    ASSERT_EQ(objects.size(), 1u) << json.out;
    // The output has two lines, but documentedJsonLines returned one object, so the leading line
    // is not among the objects it hands back. Cutting after the first line break leaves the
    // counts, compared here as exact text, which also fixes the order of the keys.
    EXPECT_EQ(json.out.substr(json.out.find('\n') + 1),
              "{\"type\":\"counts\",\"action\":\"check\",\"files\":0,\"sets\":0,\"materials\":0,\"problems\":0}\n");
}

// The files are empty, so these results rest on names alone. Unlike the counts of a successful
// check, "among 3 files" includes files such as notes.txt that are no tiles. A zero in u or v
// marks a name as counted from 0: wood_u1_v0 is one, rock_u1_v1 is not. The cases also cover the
// singular wording, "1 file" and "1 is".
INSTANTIATE_TEST_SUITE_P(
    RenameToolCheck, CheckOfNothing,
    testing::Values(
        NothingCase{"an empty folder", {}, {}, "--check found no tile names at all: there are no files"},
        NothingCase{"files that are no tile in any form", {"notes.txt", "wood.tif"}, {},
                    "--check found no tile names at all among 2 files"},
        NothingCase{"u v names under the default udim form",
                    {"wood_u1_v1.tif", "wood_u2_v1.tif", "notes.txt"},
                    {},
                    "--check found no tile name of the form udim among 3 files: 2 are u/v names counted from 1, which -f uv reads"},
        NothingCase{"a 0-based set under the default form",
                    {"wood_u0_v0.exr", "wood_u1_v0.exr", "rock_u1_v1.exr"},
                    {},
                    "--check found no tile name of the form udim among 3 files: 2 are u/v names counted from 0, which "
                    "-f uv0 reads; 1 is a u/v name counted from 1, which -f uv reads"},
        NothingCase{"udim names read as u v", {"wood.1001.png"}, {"-f", "uv"},
                    "--check found no tile name of the form uv among 1 file: 1 is a UDIM name, which -f udim reads"},
        NothingCase{"0-based names read as 1-based", {"wood_u0_v0.png", "wood_u0_v1.png"}, {"-f", "uv"},
                    "--check found no tile name of the form uv among 2 files: 2 are u/v names counted from 0, which -f uv0 reads"}),
    [](const testing::TestParamInfo<NothingCase>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique: "an empty folder" becomes "an_empty_folder". Two texts that differ only in
        // punctuation would collide. The cast is needed because isalnum is undefined for negative
        // char values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// --- The headers for a pipeline ----------------------------------------------------------

// A scanline EXR of two parts, "beauty" and "depth", of one half channel each.
void writeTwoPartExr(const std::string& path, int width, int height)
{
    std::vector<Imf::Header> headers;
    for (const char* name : {"beauty", "depth"}) {
        Imf::Header header(width, height);
        header.channels().insert("R", Imf::Channel(Imf::HALF));
        // In a file of several parts, each header needs a type and a name that no other part has,
        // both set before the file is opened.
        header.setName(name);
        header.setType(Imf::SCANLINEIMAGE);
        headers.push_back(header);
    }
    Imf::MultiPartOutputFile file(path.c_str(), headers.data(), static_cast<int>(headers.size()));
    // One plane of pixels serves both parts, and it must outlive the writes because a Slice only
    // points into it.
    std::vector<half> plane(static_cast<std::size_t>(width * height), half(0.5f));
    for (int part = 0; part < file.parts(); ++part) {
        Imf::OutputPart output(file, part);
        Imf::FrameBuffer buffer;
        // Pixel (x, y) is found at base + x * 2 + y * 2 * width bytes, a half being 2 bytes. For a
        // width of 24, the rows are 48 bytes apart. The base needs no offset because a header made
        // from width and height starts at pixel (0, 0).
        buffer.insert("R", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(plane.data()), sizeof(half),
                                      sizeof(half) * static_cast<std::size_t>(width)));
        output.setFrameBuffer(buffer);
        // Writes all scanlines of this part in one call. The file is finished when its object is
        // destroyed at the end of the function.
        output.writePixels(height);
    }
}

TEST(RenameToolCheck, WithJsonEachTileFileComesWithItsHeader)
{
    const TempFolder folder;
    fixtures::writePng(folder.file("skin_BaseColor.1001.png"), 16, 8, 4);
    fixtures::writeTiff(folder.file("skin_BaseColor.1002.png"), 16, 8); // a TIFF named .png: damaged
    fixtures::writeTiledExr(folder.file("rock_Height.1001.exr"), 64, 32);
    writeTwoPartExr(folder.file("rock_Height.1002.exr"), 24, 12);
    fixtures::writeTiff(folder.file("wood.1001.tif"), 8, 8, 1, 16);
    // Its name is that of a tile, so it gets a file object, but its header is reported as
    // not-read. notes.txt gets no object at all.
    folder.write("wood.1002.tga", "not read");
    folder.write("notes.txt", "no tile");

    const CheckRun run = runTool({"--check", "--json", "."}, folder);
    EXPECT_EQ(run.status, 1) << "the damaged file is a problem";
    EXPECT_EQ(run.err, "");
    // The map finds an object by its file name but sorts its keys, which would put wood.1001.tif
    // before wood.1002.tga. The order of the output is therefore kept separately in order.
    std::map<std::string, JsonValue> files;
    std::vector<std::string> order;
    for (const JsonValue& line : documentedJsonLines(run.out)) {
        if (line["type"].string() == "file") {
            order.push_back(line["file"].string());
            files.emplace(line["file"].string(), line);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"./rock_Height.1001.exr", "./rock_Height.1002.exr", "./skin_BaseColor.1001.png",
                                               "./skin_BaseColor.1002.png", "./wood.1002.tga", "./wood.1001.tif"}))
        << "set by set (wood .tga before wood .tif), each in the order of its tiles, and only tile files" << run.out;
    // Has to stop the test on a wrong count, because files.at below throws for a name that is
    // absent.
    ASSERT_EQ(files.size(), 6u) << run.out;

    struct Expected {
        const char* file;
        int width, height, channels;
        const char* sampleType;
        int levels, parts;
    };
    // A size of 64 × 32 halves down through 32, 16, 8, 4 and 2 to 1 on its longer side, which
    // makes 7 levels. The file of two parts with one channel each reports 1 channel and not 2, so
    // channels are not added up over the parts.
    for (const Expected& row : {Expected{"./rock_Height.1001.exr", 64, 32, 3, "16-bit float", 7, 1},
                                Expected{"./rock_Height.1002.exr", 24, 12, 1, "16-bit float", 1, 2},
                                Expected{"./skin_BaseColor.1001.png", 16, 8, 4, "8-bit", 1, 1},
                                Expected{"./wood.1001.tif", 8, 8, 1, "16-bit", 1, 1}}) {
        SCOPED_TRACE(row.file);
        const JsonValue& file = files.at(row.file);
        EXPECT_EQ(file["header"].string(), "read");
        EXPECT_EQ(file["folder"].string(), "./");
        EXPECT_EQ(file["width"].number(), row.width);
        EXPECT_EQ(file["height"].number(), row.height);
        EXPECT_EQ(file["channels"].number(), row.channels);
        EXPECT_EQ(file["sample_type"].string(), row.sampleType);
        EXPECT_EQ(file["levels"].number(), row.levels);
        EXPECT_EQ(file["parts"].number(), row.parts);
        EXPECT_FALSE(file.has("reason"));
    }
    const JsonValue& height = files.at("./rock_Height.1002.exr");
    EXPECT_EQ(height["prefix"].string(), "rock_Height");
    EXPECT_EQ(height["extension"].string(), ".exr");
    EXPECT_EQ(height["tile"].number(), 1002);

    const JsonValue& damaged = files.at("./skin_BaseColor.1002.png");
    // A damaged file has a reason but no width, and a file that was not read has neither. A reader
    // of the output must look at header before it asks for a size.
    EXPECT_EQ(damaged["header"].string(), "damaged");
    EXPECT_FALSE(damaged["reason"].string().empty());
    EXPECT_FALSE(damaged.has("width"));
    const JsonValue& notRead = files.at("./wood.1002.tga");
    EXPECT_EQ(notRead["header"].string(), "not-read");
    EXPECT_FALSE(notRead.has("width"));
    EXPECT_FALSE(notRead.has("reason"));

    // Quiet: the problems and the counts, which a script reads also then.
    const CheckRun quiet = runTool({"--check", "--json", "-q", "."}, folder);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out.find("\"type\":\"file\""), std::string::npos) << quiet.out;
    const std::vector<JsonValue> quietLines = documentedJsonLines(quiet.out);
    ASSERT_FALSE(quietLines.empty());
    // Here -q drops the file objects but keeps the counts, whereas in the plain output it drops
    // the counts line.
    EXPECT_EQ(quietLines.back()["type"].string(), "counts") << quiet.out;
    EXPECT_NE(quiet.out.find("\"type\":\"problem\""), std::string::npos) << quiet.out;
}

struct UsageCase {
    const char* what;
    std::vector<std::string> args;
    // Compared with the start of standard error only. A message that ends in a line break fixes
    // the whole first line, while a shorter one leaves the rest open, as for the path that is not
    // there.
    const char* message;
};

class CheckUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(CheckUsage, IsRefusedWithExitStatusTwo)
{
    const TempFolder folder;
    const CheckRun run = runTool(GetParam().args, folder);
    // The folder is empty, and an accepted check of an empty folder ends with 1. Status 2 thus
    // shows that the command line itself was refused.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(GetParam().message, 0), 0u) << run.err;
}

// The history case gives no path either, yet it expects the message about the conflicting options,
// so that conflict has to be reported ahead of a missing path. The name "gone" must never be
// created in the folder.
INSTANTIATE_TEST_SUITE_P(
    RenameToolCheck, CheckUsage,
    testing::Values(UsageCase{"without a path", {"--check"}, "tile2udim-rename: missing PATH operand\n"},
                    UsageCase{"with sets", {"--check", "--sets", "."}, "tile2udim-rename: --check does not go with --sets, --undo or --history\n"},
                    UsageCase{"with history", {"--check", "--history"}, "tile2udim-rename: --check does not go with --sets, --undo or --history\n"},
                    UsageCase{"a path that is not there", {"--check", "gone"}, "tile2udim-rename: "},
                    UsageCase{"an unknown form", {"--check", "-f", "xy", "."}, "tile2udim-rename: invalid form 'xy'"},
                    UsageCase{"json with null", {"--check", "--json", "-0", "."}, "tile2udim-rename: --json and --null do not go together\n"}),
    [](const testing::TestParamInfo<UsageCase>& info) {
        // Turns the text into a valid and unique test name in the same way as for CheckOfNothing,
        // so "with sets" becomes "with_sets".
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

} // namespace
