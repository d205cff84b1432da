/*
 * Checks the sentences that tell a user why a rename, a folder or a whole batch failed. Tables
 * pair an errno value with the exact English expected, and parameterized tests compare each row
 * with what the batch functions return. Some of these functions return finished text and others
 * return Words, which batch::english turns into text; the last test covers how Words are filled.
 */
#include "batch/FailureReason.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace {

struct RenameFailureCase {
    const char* what;
    int error;
    std::string reason;
};
// googletest finds PrintTo by the type of its argument, so it has to stand in the namespace of the
// struct; without it a failing row would be printed as raw bytes.
void PrintTo(const RenameFailureCase& c, std::ostream* out) { *out << c.what; }

const RenameFailureCase renameFailureCases[] = {
    {"a taken name", EEXIST, "a file named wood.1001.tif already exists"},
    {"an immutable file", EPERM, "operation not permitted"},
    {"a folder that is not writable", EACCES, "permission denied"},
    {"a read-only disk", EROFS, "the disk is read-only"},
    {"a full disk", ENOSPC, "the disk is full"},
    {"a used-up quota", EDQUOT, "the disk quota is used up"},
    {"a volume that refuses the call", EOPNOTSUPP, "the file system does not support this"},
    {"an overlong name", ENAMETOOLONG, "the new name is too long"},
};

class RenameFailureReasonTest : public testing::TestWithParam<RenameFailureCase> {};

TEST_P(RenameFailureReasonTest, NamesTheTrueCause)
{
    // The name goes into the EEXIST sentence alone; the other rows show that it is left out.
    EXPECT_EQ(batch::renameFailureReason(GetParam().error, "wood.1001.tif"), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Table, RenameFailureReasonTest, testing::ValuesIn(renameFailureCases));

struct FolderFailureCase {
    int error;
    std::string reason;
};
void PrintTo(const FolderFailureCase& c, std::ostream* out) { *out << c.reason; }

// ENOENT and ENOTDIR share a sentence, since either way the path no longer leads to a folder.
const FolderFailureCase folderFailureCases[] = {
    {ENOENT, "the folder is no longer there"},
    {ENOTDIR, "the folder is no longer there"},
    {EACCES, "permission denied"},
    {EPERM, "operation not permitted"},
};

class FolderFailureReasonTest : public testing::TestWithParam<FolderFailureCase> {};

TEST_P(FolderFailureReasonTest, NamesTheTrueCause)
{
    EXPECT_EQ(batch::english(batch::folderFailureWords(GetParam().error)), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Table, FolderFailureReasonTest, testing::ValuesIn(folderFailureCases));

TEST(FailsForEveryFile, OnlyForADiskThatIsReadOnlyFullOrFailing)
{
    // The error is printed on failure because EXPECT_TRUE alone would not say which one it was.
    for (const int error : {EROFS, EIO, ENOSPC, EDQUOT})
        EXPECT_TRUE(batch::failsForEveryFile(error)) << error;
    for (const int error : {0, EEXIST, ENOENT, EPERM, EACCES, EBUSY, ENAMETOOLONG, EOPNOTSUPP, EINVAL})
        EXPECT_FALSE(batch::failsForEveryFile(error)) << error;
}

struct StoppedCase {
    int error;
    std::size_t notTried;
    std::string reason;
    // Left out in the rows without folders, where the sentence then ends after the count.
    std::vector<std::string> folders = {};
};
void PrintTo(const StoppedCase& c, std::ostream* out) { *out << c.reason; }

// At most three folders are named and the rest counted: five folders give /a, /b, /c and 5 - 3 = 2
// more. A count of 0 drops the clause about files, and 1 changes the wording to "1 file was".
const StoppedCase stoppedCases[] = {
    {EROFS, 99'999, "the disk is read-only; 99,999 files were not tried"},
    {ENOSPC, 1, "the disk is full; 1 file was not tried"},
    {EIO, 2, "the disk could not be read or written; 2 files were not tried"},
    {EDQUOT, 999, "the disk quota is used up; 999 files were not tried"},
    {EROFS, 1'000, "the disk is read-only; 1,000 files were not tried"},
    {EROFS, 1'234'567, "the disk is read-only; 1,234,567 files were not tried"},
    {EROFS, 100'000, "the disk is read-only; 100,000 files were not tried"},
    {ENOSPC, 0, "the disk is full"},
    {EROFS, 12, "the disk is read-only; 12 files were not tried in /mnt/ro", {"/mnt/ro"}},
    {EIO, 5, "the disk could not be read or written; 5 files were not tried in /a, /b, /c", {"/a", "/b", "/c"}},
    {EROFS, 4, "the disk is read-only; 4 files were not tried in /a, /b, /c and 1 more folder", {"/a", "/b", "/c", "/d"}},
    {EDQUOT, 1'500, "the disk quota is used up; 1,500 files were not tried in /a, /b, /c and 2 more folders",
     {"/a", "/b", "/c", "/d", "/e"}},
};

class StoppedBatchReasonTest : public testing::TestWithParam<StoppedCase> {};

TEST_P(StoppedBatchReasonTest, SaysWhyAndHowManyFilesWereLeft)
{
    EXPECT_EQ(batch::english(batch::stoppedBatchWords(GetParam().error, GetParam().notTried, GetParam().folders)), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedBatchReasonTest, testing::ValuesIn(stoppedCases));

// A name is put in as it is: a "%2" or a lone "%" in it is not filled again, and neither
// are the parts of a text inside another.
TEST(Words, FillEachPartInOnePass)
{
    EXPECT_EQ(batch::english(batch::sharedNameWords("wood%2_u1_v1.tif", "wood.1001.tif")), "wood%2_u1_v1.tif would also be named wood.1001.tif");
    EXPECT_EQ(batch::renameFailureReason(EEXIST, "100%.1001.tif"), "a file named 100%.1001.tif already exists");
    // The first part's text is itself "%2". Filling in a second pass would turn it into the count
    // and give "1,234; 1,234".
    const batch::Words nested = batch::said("%1; %2", {batch::named("%2"), batch::counted(1'234)});
    EXPECT_EQ(batch::english(nested), "%2; 1,234");
    EXPECT_EQ(batch::english(batch::said("%1 (%2)", {nested, batch::named("%1")})), "%2; 1,234 (%1)");
}

} // namespace
