// Built only without the image libraries: --check cannot read a tile, so it refuses
// rather than pass (or fail) a delivery whose images it never looked at.
#include "RenameToolRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class CheckWithoutImages : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(CheckWithoutImages, IsRefusedWithExitStatusTwoAndReadsNothing)
{
    // A delivery whose tiles are not images at all: a check that read nothing would pass it.
    const TempFolder folder;
    for (const char* name : {"skin_BaseColor.1001.png", "skin_BaseColor.1002.png", "skin_Normal.1001.png",
                             "skin_Normal.1002.png"})
        folder.write(name, "not an image");
    const std::set<std::string> before = folder.names();

    const Outcome run = runRename(GetParam(), folder.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tile2udim-rename: this tile2udim-rename was built without the image libraries (OpenEXR, "
                       "libtiff, libpng, libjpeg); --check cannot read the tiles\n");
    EXPECT_EQ(folder.names(), before);
}

INSTANTIATE_TEST_SUITE_P(RenameTool, CheckWithoutImages,
                         testing::Values(std::vector<std::string>{"--check", "."},
                                         std::vector<std::string>{"--check", "--json", "-r", "."},
                                         std::vector<std::string>{"-q", "--check", "-f", "udim", "."}));

} // namespace
