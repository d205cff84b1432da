/*
 * Checks the order in which file names are listed: numbers by value, letters without regard to
 * case, with fixed rules for what is then still equal. Pairs of names go through compareNaturally
 * and lessNaturally in both directions, and a small list is sorted with lessNaturally. The last
 * test then holds naturalOrder, which orders a whole NameList at once, to the same result as a
 * sort by the comparison.
 */
#include "platform/fs/NameOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct NaturalCase {
    const char* what;
    std::string before;
    std::string after;
};

class NaturalOrder : public testing::TestWithParam<NaturalCase> {};

// Each pair is asked both ways round, so a comparison that says "less" for either order fails, and
// the two functions are held to the same answer.
TEST_P(NaturalOrder, PutsTheFirstBeforeTheSecond)
{
    const NaturalCase& c = GetParam();
    EXPECT_LT(platform::compareNaturally(c.before, c.after), 0) << c.what;
    EXPECT_GT(platform::compareNaturally(c.after, c.before), 0) << c.what;
    EXPECT_TRUE(platform::lessNaturally(c.before, c.after)) << c.what;
    EXPECT_FALSE(platform::lessNaturally(c.after, c.before)) << c.what;
}

// The tests are numbered because the descriptions contain spaces and colons, which a test name may
// not have. The last case gives its length, 5 + 2 = 7 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, NaturalOrder,
    testing::Values(NaturalCase{"a number by its value", "wood_u2_v1.tif", "wood_u10_v1.tif"},
                    NaturalCase{"the second number when the first are equal", "wood_u1_v9.tif", "wood_u1_v10.tif"},
                    NaturalCase{"UDIM numbers", "wood.1009.tif", "wood.1010.tif"},
                    NaturalCase{"letters without regard to case", "apple_u1_v1.tif", "Brick_u1_v1.tif"},
                    NaturalCase{"equal but for case: by the bytes", "Wood.tif", "wood.tif"},
                    NaturalCase{"equal in value: fewer leading zeros first", "wood_u01_v1.tif", "wood_u1_v1.tif"},
                    NaturalCase{"zero before one", "wood_u0_v0.tif", "wood_u1_v0.tif"},
                    NaturalCase{"a long number after a short one", "t9", "t00000000000000000000000000010"},
                    NaturalCase{"a name before its longer self", "wood", "wood2"},
                    NaturalCase{"a digit before a letter", "wood1", "wooda"},
                    NaturalCase{"bytes that are not text after ASCII", "wood_a", std::string("wood_\xff\xfe", 7)}),
    [](const testing::TestParamInfo<NaturalCase>& info) { return "Case" + std::to_string(info.index); });

TEST(NaturalOrder, IsAStrictOrderThatSortsTilesAsAPersonReadsThem)
{
    std::vector<std::string> names{"wood_u10_v1.tif", "wood_u2_v1.tif", "Wood_u3_v1.tif", "wood_u1_v10.tif",
                                   "wood_u1_v2.tif", "wood_u1_v1.tif", "wood_u01_v1.tif"};
    std::sort(names.begin(), names.end(), platform::lessNaturally);
    EXPECT_EQ(names, (std::vector<std::string>{"wood_u01_v1.tif", "wood_u1_v1.tif", "wood_u1_v2.tif", "wood_u1_v10.tif",
                                               "wood_u2_v1.tif", "Wood_u3_v1.tif", "wood_u10_v1.tif"}));
    // std::sort needs an order in which no name comes before itself; otherwise its behaviour is
    // undefined.
    for (const std::string& name : names)
        EXPECT_EQ(platform::compareNaturally(name, name), 0) << name;
}

} // namespace

namespace {

TEST(NaturalOrder, TheOrderOfAListIsTheOrderOfTheComparison)
{
    // Names that differ past the keys' first bytes, in digits of every length (leading
    // zeros, a run of 300 digits), in case, and in bytes that are not text.
    std::vector<std::string> names{"wood_u10_v1.tif", "wood_u2_v1.tif", "Wood_u2_v1.tif", "wood_u02_v1.tif", "wood.1001.tif",
                                   "a_very_long_texture_name_of_a_prop_u1_v1.tif", "a_very_long_texture_name_of_a_prop_u1_v10.tif",
                                   "a_very_long_texture_name_of_a_prop_u1_v9.tif", std::string("t").append(300, '9'),
                                   std::string("t").append(299, '9'), std::string("t1").append(299, '0'), std::string("x\xff", 2),
                                   "x_", "x", "x0", "x00", "0", "wood_u1_v1.TIF", "wood_u1_v1.tif"};
    // Each pair of i % 11 and i / 11 occurs once, so the 200 names are all different, with rows
    // from 0 to 18 to mix one and two digits. They also share long beginnings, which forces the
    // comparison past the first bytes.
    for (int i = 0; i < 200; ++i)
        names.push_back(std::string("texture").append(std::to_string(i % 13)).append("_u").append(std::to_string(i % 11))
                            .append("_v").append(std::to_string(i / 11)).append(".tif"));
    platform::NameList list;
    for (const std::string& name : names)
        list.push_back(name);

    // Holds positions in names rather than names: expected[0] is the index of the name that comes
    // first, the form in which naturalOrder answers.
    std::vector<std::uint32_t> expected(names.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i)
        expected[i] = i;
    // A stable sort keeps names that compare equal in the order they were added, so the expected
    // result is fully determined.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return platform::lessNaturally(names[a], names[b]); });
    EXPECT_EQ(platform::naturalOrder(list), expected);
}

} // namespace
