#include "platform/RenameNoReplace.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct RenamePath {
    const char* name;
    int (*call)(int, const std::string&, const std::string&);
};
void PrintTo(const RenamePath& path, std::ostream* out) { *out << path.name; }

class RenameNoReplaceTest : public testing::TestWithParam<RenamePath> {
protected:
    void SetUp() override { dirFd = ::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }
    void TearDown() override { ::close(dirFd); }
    int rename(const std::string& from, const std::string& to) { return GetParam().call(dirFd, from, to); }

    TempFolder folder;
    int dirFd = -1;
};

TEST_P(RenameNoReplaceTest, MovesTheFileToItsNewName)
{
    folder.write("wood_u1_v1.tif", "tile");
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), 0);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood.1001.tif"}));
    EXPECT_EQ(folder.read("wood.1001.tif"), "tile");
}

TEST_P(RenameNoReplaceTest, NeverReplacesAnExistingFile)
{
    folder.write("wood_u1_v1.tif", "tile");
    folder.write("wood.1001.tif", "keep me");
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), EEXIST);
    EXPECT_EQ(folder.read("wood_u1_v1.tif"), "tile");
    EXPECT_EQ(folder.read("wood.1001.tif"), "keep me");
}

TEST_P(RenameNoReplaceTest, MissingSourceFailsWithoutEffect)
{
    EXPECT_EQ(rename("wood_u1_v1.tif", "wood.1001.tif"), ENOENT);
    EXPECT_TRUE(folder.names().empty());
}

TEST_P(RenameNoReplaceTest, OverlongNewNameFailsWithoutEffect)
{
    folder.write("wood_u1_v1.tif");
    EXPECT_EQ(rename("wood_u1_v1.tif", std::string(300, 'x')), ENAMETOOLONG);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"wood_u1_v1.tif"}));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, RenameNoReplaceTest,
                         testing::Values(RenamePath{"Kernel", &platform::renameNoReplace},
                                         RenamePath{"HardLink", &platform::renameByLink}),
                         [](const testing::TestParamInfo<RenamePath>& info) { return info.param.name; });

} // namespace
