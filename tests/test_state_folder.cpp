/*
 * Checks the platform file functions against a real file system. The cases lay out files, links
 * and modes in a temporary folder, call one function and compare its Result or Error with what was
 * put there. Errors are compared by errno code, and by text where the message has to name the
 * folder at fault. Folder privacy is a table whose rows carry both the function that builds the
 * folder and the verdict expected. Environment variables and the current folder belong to the
 * whole process, so the cases that change them set the old value again at their end.
 */
#include "platform/fs/StateFolder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The mask keeps the permission, set-ID and sticky bits and drops the file type, so a folder made
// 0700 gives exactly 0700. A failed stat gives 0, which makes a folder that was never created fail
// the comparison.
unsigned modeOf(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Sets an environment variable for the length of a test, or unsets it (nullptr).
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        // The value is copied because the text getenv points to may change once setenv or unsetenv
        // has run.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Kept as a pointer and used again in the destructor, so the name must outlive this object; a
    // string literal does.
    const char* m_name;
    // Without a value when the variable was not set at all, which the destructor restores by
    // unsetting it; a variable set to an empty text gets that empty text back.
    std::optional<std::string> m_old;
};

TEST(StateFolder, CreatesTheMissingFoldersPrivateAndLeavesTheOthersAsTheyAre)
{
    const TempFolder temp;
    // The umask can take bits from the mode of a new folder, so the chmod after it settles 0755.
    // That differs from the 0700 expected below, which shows whether an existing folder was
    // touched.
    temp.makeFolder("shared");
    ::chmod(temp.file("shared").c_str(), 0755);
    ASSERT_FALSE(platform::createPrivateFolder(temp.file("shared/state/tile2udim")).failed());
    EXPECT_EQ(modeOf(temp.file("shared")), 0755u);
    EXPECT_EQ(modeOf(temp.file("shared/state")), 0700u);
    EXPECT_EQ(modeOf(temp.file("shared/state/tile2udim")), 0700u);
    // A second time finds it all there.
    EXPECT_FALSE(platform::createPrivateFolder(temp.file("shared/state/tile2udim")).failed());
}

TEST(StateFolder, SaysWhichFolderCannotBeCreatedOrUsed)
{
    const TempFolder temp;
    temp.write("afile");
    // The path asked for goes two levels below a plain file. The error names afile/state, the
    // first folder that could not be made, not the whole path.
    const platform::Error below = platform::createPrivateFolder(temp.file("afile/state/tile2udim"));
    EXPECT_EQ(below.code(), ENOTDIR);
    EXPECT_EQ(below.text(), "cannot create " + temp.file("afile/state") + ": not a directory");
    // Here nothing has to be created: the path exists but is a file, hence the other wording,
    // "cannot use".
    const platform::Error itself = platform::createPrivateFolder(temp.file("afile"));
    EXPECT_EQ(itself.text(), "cannot use " + temp.file("afile") + ": not a directory");
    EXPECT_FALSE(fs::exists(temp.file("afile/state")));
}

// A folder as another program may have left it, and what whyNotPrivate says of it.
struct Privacy {
    const char* name;
    // Called with a path where nothing exists yet; it leaves there whatever the row is about.
    std::function<void(const std::string& path)> make;
    std::string why; // empty: private enough
    // For rows that give the folder to another user, which an ordinary user may not do; the test
    // skips them unless the effective user is root.
    bool needsRoot = false;
};

// GoogleTest finds this by argument lookup and prints the row's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const Privacy& row, std::ostream* out) { *out << row.name; }

class FolderPrivacy : public testing::TestWithParam<Privacy> {};

// An unfit folder is not an error: the Result is ok and its text holds the reason, empty when
// there is no objection. A missing path is also answered with the empty text.
TEST_P(FolderPrivacy, IsJudgedOnTheFolderItselfAsSshJudgesItsOwn)
{
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const TempFolder root;
    const std::string path = root.file("state");
    GetParam().make(path);
    const platform::Result<std::string> why = platform::whyNotPrivate(path);
    ASSERT_TRUE(why.ok()) << why.error().text();
    EXPECT_EQ(*why, GetParam().why);
}

// mkdir alone would not do, since the umask trims its mode: 0770 under a umask of 022 becomes
// 0750, which the group cannot write. chmod is not subject to the umask.
void folderOfMode(const std::string& path, mode_t mode)
{
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Read access is no objection (0755), but a write bit for the group (0770) or for others (0702)
// is. The sticky bit in 01777 does not excuse the write bits.
INSTANTIATE_TEST_SUITE_P(
    StateFolder, FolderPrivacy,
    testing::Values(Privacy{"Missing", [](const std::string&) {}, ""},
                    Privacy{"Private", [](const std::string& path) { folderOfMode(path, 0700); }, ""},
                    Privacy{"ReadableByAll", [](const std::string& path) { folderOfMode(path, 0755); }, ""},
                    Privacy{"WritableByItsGroup", [](const std::string& path) { folderOfMode(path, 0770); }, "is writable by others"},
                    Privacy{"WritableByOthersOnly", [](const std::string& path) { folderOfMode(path, 0702); }, "is writable by others"},
                    Privacy{"WritableByAllWithTheStickyBit", [](const std::string& path) { folderOfMode(path, 01777); },
                            "is writable by others"},
                    Privacy{"OwnedByAnotherUser",
                            [](const std::string& path) {
                                // With mode 0700 there is no write bit to object to, so the
                                // verdict can come from the owner alone.
                                folderOfMode(path, 0700);
                                ASSERT_EQ(::chown(path.c_str(), ::geteuid() + 1000, ::getegid()), 0);
                            },
                            "belongs to another user", true},
                    Privacy{"LinkToAPrivateFolder",
                            [](const std::string& path) {
                                // The target is itself private, so the complaint has to be about
                                // the link and not about what it leads to.
                                folderOfMode(path + ".real", 0700);
                                ASSERT_EQ(::symlink((path + ".real").c_str(), path.c_str()), 0);
                            },
                            "is a symbolic link"},
                    Privacy{"DanglingLink", [](const std::string& path) { ASSERT_EQ(::symlink("gone", path.c_str()), 0); },
                            "is a symbolic link"},
                    Privacy{"AFile", [](const std::string& path) { std::ofstream(path) << "x"; }, "is not a folder"}),
    [](const testing::TestParamInfo<Privacy>& info) { return std::string(info.param.name); });

TEST(StateFolder, ReadsAWholeFileAsBytes)
{
    const TempFolder temp;
    std::string content;
    // 7 and 256 share no factor, so each full run of 256 bytes holds every byte value once: 0, 7,
    // 14 and so on, with i = 37 giving 259 % 256 = 3.
    for (int i = 0; i < 100000; ++i)
        content.push_back(static_cast<char>(i * 7 % 256)); // NULs and bytes past ASCII among them
    temp.write("long", content);
    temp.write("empty", "");

    const platform::Result<std::string> whole = platform::readFile(temp.file("long"));
    ASSERT_TRUE(whole.ok()) << whole.error().text();
    EXPECT_EQ(*whole, content);
    const platform::Result<std::string> empty = platform::readFile(temp.file("empty"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, "");

    EXPECT_EQ(platform::readFile(temp.file("missing")).error().code(), ENOENT);
    // A folder must give an error, as an empty text would look like the empty file above.
    EXPECT_EQ(platform::readFile(temp.path()).error().code(), EISDIR);
}

TEST(StateFolder, ListsEveryNameOfAFolderAsItsBytes)
{
    const TempFolder temp;
    // A leading dot, a byte that is not valid UTF-8, a line break and a subfolder must all come
    // back unchanged. The entries "." and ".." are not in the set, so listing them would fail the
    // test.
    const std::set<std::string> names = {"plain", ".hidden", "byte\xFF", "two\nlines", "sub"};
    // The cast gives both branches of the conditional the type void, which it needs to compile.
    for (const std::string& name : names)
        name == "sub" ? (void)temp.makeFolder(name) : temp.write(name);
    const platform::Result<std::vector<std::string>> listed = platform::fileNamesIn(temp.path());
    ASSERT_TRUE(listed.ok()) << listed.error().text();
    EXPECT_EQ(std::set<std::string>(listed->begin(), listed->end()), names);
    // The set above would swallow a name listed twice; the count does not.
    EXPECT_EQ(listed->size(), names.size());

    EXPECT_EQ(platform::fileNamesIn(temp.file("missing")).error().code(), ENOENT);
    EXPECT_EQ(platform::fileNamesIn(temp.file("plain")).error().code(), ENOTDIR);
}

TEST(StateFolder, TellsWhetherAFileIsThereAndRemovesIt)
{
    const TempFolder temp;
    temp.write("file");
    ASSERT_EQ(::symlink("nowhere", temp.file("dangling").c_str()), 0);
    struct Case {
        std::string path;
        bool exists;
    };
    // The dangling link counts as there, since the question is about the link itself. A path that
    // runs through a plain file is answered with false and not with an error.
    for (const Case& c : {Case{temp.file("file"), true}, Case{temp.file("dangling"), true}, Case{temp.file("missing"), false},
                          Case{temp.file("file/below"), false}}) {
        const platform::Result<bool> exists = platform::fileExists(c.path);
        ASSERT_TRUE(exists.ok()) << c.path << ": " << exists.error().text();
        EXPECT_EQ(*exists, c.exists) << c.path;
    }

    EXPECT_FALSE(platform::removeFile(temp.file("file")).failed());
    EXPECT_FALSE(*platform::fileExists(temp.file("file")));
    EXPECT_FALSE(platform::removeFile(temp.file("dangling")).failed()) << "the link goes, not what it names";
    EXPECT_EQ(platform::removeFile(temp.file("file")).code(), ENOENT);
    temp.makeFolder("folder");
    // Folders are refused, and the check after this makes sure that the refusal left the folder in
    // place.
    EXPECT_EQ(platform::removeFile(temp.file("folder")).code(), EISDIR);
    EXPECT_TRUE(temp.exists("folder"));
}

TEST(StateFolder, GivesTheTimeAFileLastChanged)
{
    const TempFolder temp;
    temp.write("old");
    // The file clock may count from another epoch than the system clock, so the same moment is
    // taken from each. The five seconds below allow for the time between the two readings and for
    // coarse file times.
    const auto twoHoursAgo = std::chrono::system_clock::now() - std::chrono::hours(2);
    fs::last_write_time(temp.file("old"), fs::file_time_type::clock::now() - std::chrono::hours(2));
    const platform::Result<std::chrono::system_clock::time_point> changed = platform::modificationTime(temp.file("old"));
    ASSERT_TRUE(changed.ok()) << changed.error().text();
    EXPECT_LT(std::chrono::abs(*changed - twoHoursAgo), std::chrono::seconds(5));
    EXPECT_EQ(platform::modificationTime(temp.file("missing")).error().code(), ENOENT);
}

TEST(StateFolder, MakesAPathAbsoluteResolvingLinks)
{
    const TempFolder temp;
    temp.makeFolder("real");
    ASSERT_EQ(::symlink(temp.file("real").c_str(), temp.file("link").c_str()), 0);
    // The temporary folder may itself lie behind a link, so the expected path is made canonical
    // too.
    const std::string real = fs::canonical(temp.file("real")).string();
    EXPECT_EQ(*platform::absolutePath(temp.file("link")), real);
    EXPECT_EQ(*platform::absolutePath(temp.file("link/../real")), real);
    // A path that does not exist is still made absolute, by putting the current folder before it.
    EXPECT_EQ(*platform::absolutePath("no such folder"), (fs::current_path() / "no such folder").string());
}

TEST(StateFolder, ManyPathsResolveAsEachAlone)
{
    const TempFolder temp;
    temp.makeFolder("real");
    temp.makeFolder("real/sub");
    temp.makeFolder("real/other");
    ASSERT_EQ(::symlink(temp.file("real").c_str(), temp.file("link").c_str()), 0);
    ASSERT_EQ(::symlink(temp.file("real/other").c_str(), temp.file("real/linked").c_str()), 0);
    const std::string cwd = fs::current_path().string();
    // The relative paths below are resolved against real: "../link/other/" goes up to the
    // temporary folder, through the link back into real, and ends at real/other.
    fs::current_path(temp.file("real"));
    platform::AbsolutePaths paths;
    // Each twice, so that the second meets the parents resolved by the first.
    for (int pass = 0; pass < 2; ++pass) {
        // The spellings differ in trailing slashes, dots and links though many name the same
        // folder, so a parent remembered under the wrong spelling would show as a difference from
        // the path resolved alone.
        for (const std::string& path :
             {temp.file("real/sub/"), temp.file("real/sub"), temp.file("link/sub/"), temp.file("link/sub"),
              temp.file("real/linked/"), temp.file("link/linked"), temp.file("real/sub/.."), temp.file("real/."),
              temp.file("real/missing/"), std::string("sub/"), std::string("./sub/"), std::string("../link/other/"),
              std::string("."), std::string("sub"), std::string("/"), std::string("//")}) {
            const platform::Result<std::string> alone = platform::absolutePath(path);
            const platform::Result<std::string> many = paths.of(path);
            ASSERT_TRUE(alone.ok() && many.ok()) << path;
            EXPECT_EQ(*many, *alone) << path;
        }
    }
    fs::current_path(cwd);
}

TEST(StateFolder, HomeIsHomeElseThePasswordDatabasesFolder)
{
    {
        // The inner block ends this override before the next one begins, so HOME has its old value
        // again in between.
        const ScopedVariable home("HOME", "/home/someone");
        EXPECT_EQ(*platform::homeFolder(), "/home/someone");
    }
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_TRUE(entry && entry->pw_dir);
    // The cast gives both items the type const char*, without which the list has no common type.
    // An unset HOME and an empty one must both lead to the password database.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        const ScopedVariable home("HOME", value);
        const platform::Result<std::string> found = platform::homeFolder();
        ASSERT_TRUE(found.ok()) << found.error().text();
        EXPECT_EQ(*found, entry->pw_dir);
    }
}

} // namespace
