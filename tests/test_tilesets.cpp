/*
 * Checks how tile names are grouped into sets, how a set is summarized as a grid with holes, and
 * which naming forms read a list of names. Three tables each drive a parameterized test that
 * builds its input from one row and compares the result with the rest of that row. A randomized
 * test holds the grouping against an ordered map filled through parseTileName, and a short test
 * covers the text of ranges. Tiles refer to their names by position in the input, so reordering
 * the names of a row changes its expected entries.
 */
#include "naming/TileSets.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace naming {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stand in the
// namespace of the types they print. A failed comparison then shows a tile as {1001, 0}.
void PrintTo(const TileSetTile& tile, std::ostream* out) { *out << "{" << tile.udim << ", " << tile.entry << "}"; }
void PrintTo(const UdimRange& range, std::ostream* out) { *out << range.first << "-" << range.last; }
void PrintTo(const FormCount& count, std::ostream* out) { *out << formText(count.form) << ": " << count.names; }

} // namespace naming

namespace {

using naming::Form;
using naming::SetMember;
using naming::TileSet;
using naming::TileSetTile;
using naming::UdimRange;

// Keeps the order of the pairs: the index of a pair is the entry number that the expected tiles
// give.
std::vector<SetMember> membersOf(const std::vector<std::pair<std::size_t, std::string>>& names)
{
    std::vector<SetMember> members;
    for (const auto& [folder, name] : names)
        members.push_back({folder, name});
    return members;
}

struct ExpectedSet {
    std::size_t folder;
    std::string prefix;
    std::string extension;
    // Each tile is a UDIM number and the index of its name in the row, so {1002, 1} says that the
    // second name is tile 1002. They are ordered by number, and files of the same tile by index.
    std::vector<TileSetTile> tiles;
};

struct GroupCase {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> names;
    Form form;
    // The order counts: sets are expected by folder, then prefix, then extension, with an empty
    // extension first.
    std::vector<ExpectedSet> expected;
};

// In the Uv rows the number is 1001 + (u - 1) + 10 * (v - 1), so u1_v2 is 1011; in the Uv0 row it
// is 1001 + u + 10 * v, so u0_v3 is 1031. Prefixes compare as unsigned bytes, which puts B before
// a and \xE9 after b. Strings with a nul byte are built with an explicit length, because the plain
// constructor would stop at the nul.
const GroupCase groupCases[] = {
    {"one set", {{0, "wood_u1_v1.tif"}, {0, "wood_u2_v1.tif"}}, Form::Uv, {{0, "wood", ".tif", {{1001, 0}, {1002, 1}}}}},
    {"two folders with the same prefix are two sets",
     {{1, "wood_u1_v1.tif"}, {0, "wood_u2_v1.tif"}, {1, "wood_u1_v2.tif"}},
     Form::Uv,
     {{0, "wood", ".tif", {{1002, 1}}}, {1, "wood", ".tif", {{1001, 0}, {1011, 2}}}}},
    {"same prefix, other extension, two sets",
     {{0, "wood_u1_v1.tif"}, {0, "wood_u1_v1.exr"}, {0, "wood_u1_v1"}},
     Form::Uv,
     {{0, "wood", "", {{1001, 2}}}, {0, "wood", ".exr", {{1001, 1}}}, {0, "wood", ".tif", {{1001, 0}}}}},
    {"names not of the form are left out",
     {{0, "wood.1001.tif"}, {0, "readme.txt"}, {0, "wood_u1_v1.tif"}, {0, "wood_u11_v1.tif"}, {0, "wood_u1_v1_bump.tif"}},
     Form::Uv,
     {{0, "wood", ".tif", {{1001, 2}}}}},
    {"a single tile is a set", {{3, "wood.1041.tif"}, {3, "notes.txt"}}, Form::Udim, {{3, "wood", ".tif", {{1041, 0}}}}},
    {"two files of one tile are both kept",
     {{0, "wood_u1_v1.tif"}, {0, "wood_u2_v1.tif"}, {0, "wood_u01_v1.tif"}, {0, "wood_u1_v001.tif"}},
     Form::Uv,
     {{0, "wood", ".tif", {{1001, 0}, {1001, 2}, {1001, 3}, {1002, 1}}}}},
    {"udim dot and underscore of one prefix are one set",
     {{0, "wood_1002.tif"}, {0, "wood.1001.tif"}},
     Form::Udim,
     {{0, "wood", ".tif", {{1001, 1}, {1002, 0}}}}},
    {"tiles in order of their numbers",
     {{0, "w_u0_v3.png"}, {0, "w_u9_v0.png"}, {0, "w_u0_v1.png"}, {0, "w_u0_v0.png"}},
     Form::Uv0,
     {{0, "w", ".png", {{1001, 3}, {1010, 1}, {1011, 2}, {1031, 0}}}}},
    {"prefixes in byte order",
     {{0, "b.1001.tif"}, {0, "\xE9.1001.tif"}, {0, "a.1001.tif"}, {0, "B.1001.tif"}, {0, "a_x.1001.tif"},
      {0, "a\xE9.1001.tif"}},
     Form::Udim,
     {{0, "B", ".tif", {{1001, 3}}},
      {0, "a", ".tif", {{1001, 2}}},
      {0, "a_x", ".tif", {{1001, 4}}},
      {0, "a\xE9", ".tif", {{1001, 5}}},
      {0, "b", ".tif", {{1001, 0}}},
      {0, "\xE9", ".tif", {{1001, 1}}}}},
    {"long prefixes that share their first 16 bytes",
     {{0, "texture_set_0123_b.1001.tif"}, {0, "texture_set_0123.1001.tif"}, {0, "texture_set_0123_a.1001.tif"},
      {0, "texture_set_0124.1001.tif"}},
     Form::Udim,
     {{0, "texture_set_0123", ".tif", {{1001, 1}}},
      {0, "texture_set_0123_a", ".tif", {{1001, 2}}},
      {0, "texture_set_0123_b", ".tif", {{1001, 0}}},
      {0, "texture_set_0124", ".tif", {{1001, 3}}}}},
    {"a nul byte after a prefix sorts after it",
     {{0, std::string("a\0_1001.tif", 11)}, {0, "a_1001.tif"}, {0, "a\x01_1001.tif"}},
     Form::Udim,
     {{0, "a", ".tif", {{1001, 1}}}, {0, std::string("a\0", 2), ".tif", {{1001, 0}}}, {0, "a\x01", ".tif", {{1001, 2}}}}},
    {"the folder comes before the prefix",
     {{1, "a_1001.tif"}, {0, "b_1001.tif"}, {0, "b_1001.exr"}},
     Form::Udim,
     {{0, "b", ".exr", {{1001, 2}}}, {0, "b", ".tif", {{1001, 1}}}, {1, "a", ".tif", {{1001, 0}}}}},
    {"digits in the prefix are part of it",
     {{0, "wood2_u1_v1.tif"}, {0, "wood_u1_v1.tif"}},
     Form::Uv,
     {{0, "wood", ".tif", {{1001, 1}}}, {0, "wood2", ".tif", {{1001, 0}}}}},
    {"no names", {}, Form::Uv, {}},
    {"no tile names", {{0, "a.txt"}, {1, "b"}}, Form::Udim, {}},
};

// Lets a failure name its row by the description instead of dumping the struct.
void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.what; }

class GroupTileSetsTest : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupTileSetsTest, Groups)
{
    const GroupCase& c = GetParam();
    const std::vector<SetMember> members = membersOf(c.names);
    const std::vector<TileSet> sets = naming::groupTileSets(members, c.form);
    // A wrong number of sets must end the test here, since the loop indexes both lists with the
    // same i.
    ASSERT_EQ(sets.size(), c.expected.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        EXPECT_EQ(sets[i].folder, c.expected[i].folder) << i;
        EXPECT_EQ(sets[i].prefix, c.expected[i].prefix) << i;
        EXPECT_EQ(sets[i].extension, c.expected[i].extension) << i;
        EXPECT_EQ(sets[i].tiles, c.expected[i].tiles) << i;
    }
}

// ValuesIn makes a separate test of each row, so a failing row does not keep the others from
// running.
INSTANTIATE_TEST_SUITE_P(Table, GroupTileSetsTest, testing::ValuesIn(groupCases), caseName<GroupCase>);

// Many names over a few folders, prefixes and extensions, shuffled, grouped against a
// plain ordered map built from the same names.
TEST(GroupTileSets, MatchesAnOrderedMapOverManyNames)
{
    // The fixed seed gives the same names on every run. The standard fixes the output of mt19937
    // but not that of the distributions, so the draws below use the remainder instead.
    std::mt19937 random(4711);
    // Chosen to be easily confused: they differ only in case, extend one another, contain a dot or
    // look like a tile name themselves. The long ones share their first 16 bytes, and the last is
    // one of them plus a nul byte, kept by the length 17.
    const std::string prefixes[] = {"wood", "wood2", "Wood", "w\xE9", "a.b", "metal_u1_v1", "a_very_long_prefix",
                                    "a_very_long_pref", "a_very_long_prefiy", std::string("a_very_long_pref\0", 17)};
    const std::string extensions[] = {".tif", ".exr", ""};
    std::vector<std::pair<std::size_t, std::string>> names;
    // The names fall into at most 4 * 10 * 3 = 120 sets, so a set gets about 38 tiles on average.
    for (int i = 0; i < 5000; ++i) {
        const std::size_t folder = random() % 4;
        const std::string& prefix = prefixes[random() % std::size(prefixes)];
        const std::string& extension = extensions[random() % std::size(extensions)];
        const unsigned u = random() % 11; // 10 is no tile of uv0
        // With v up to 11 the tiles run from 1001 to 1120, as u9_v11 is 1001 + 9 + 110.
        const unsigned v = random() % 12;
        names.push_back({folder, prefix + "_u" + std::to_string(u) + "_v" + std::to_string(v) + extension});
    }
    const std::vector<SetMember> members = membersOf(names);

    // The key compares folder, then prefix, then extension, with strings compared as unsigned
    // bytes. Walking the map therefore yields the sets in the order the grouping must return.
    std::map<std::tuple<std::size_t, std::string, std::string>, std::vector<TileSetTile>> expected;
    for (std::size_t entry = 0; entry < members.size(); ++entry) {
        const std::optional<naming::TileName> name = naming::parseTileName(members[entry].name, Form::Uv0);
        // A name that does not parse adds no tile but still uses up its entry number.
        if (name) {
            expected[{members[entry].folder, std::string(name->prefix), std::string(name->extension)}].push_back(
                {naming::udimNumber(name->tile), entry});
        }
    }
    // Files of one tile were added in input order, and only a stable sort is sure to keep them so.
    for (auto& [key, tiles] : expected)
        std::stable_sort(tiles.begin(), tiles.end(), [](auto& a, auto& b) { return a.udim < b.udim; });

    const std::vector<TileSet> sets = naming::groupTileSets(members, Form::Uv0);
    // Equal sizes are needed before the walk below, or want could run past the end of the map.
    ASSERT_EQ(sets.size(), expected.size());
    auto want = expected.begin();
    for (const TileSet& set : sets) {
        EXPECT_EQ(std::tie(set.folder, set.prefix, set.extension), want->first);
        EXPECT_EQ(set.tiles, want->second);
        ++want;
    }
}

struct SummaryCase {
    const char* what;
    std::vector<int> udims;
    // Counts different tiles, while duplicateCount counts the further files: 1001 twice, 1002 once
    // and 1004 three times make 3 tiles and 3 duplicates.
    std::size_t tileCount;
    std::size_t duplicateCount;
    int lowest;
    int highest;
    // The highest column in use, from 1 to 10, in whichever row it occurs: 1001, 1011 and 1012
    // make 2 columns.
    int columns;
    // Rows count from the one that starts at 1001, not from the lowest tile: 1041 alone makes 5
    // rows and leaves 4 holes.
    int rows;
    std::vector<UdimRange> holes;
    std::int64_t holeCount;
    std::string holesText;
};

// Both ends are included, so range(1001, 1030, {1013}) gives 29 numbers. The value of last must be
// below the largest int, because n is raised once past it.
std::vector<int> range(int first, int last, std::vector<int> except = {})
{
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) {
        if (std::find(except.begin(), except.end(), n) == except.end())
            numbers.push_back(n);
    }
    return numbers;
}

// The hole count is columns * rows - tiles. For the highest tile, 2147483647 - 1001 = 2147482646
// gives column 7 of row 214748265, and 7 * 214748265 - 3 = 1503237852. Short runs of empty rows
// are listed row by row, while the 14 empty rows of the 1151 row become one range.
const SummaryCase summaryCases[] = {
    {"one hole", range(1001, 1030, {1013}), 29, 0, 1001, 1030, 10, 3, {{1013, 1013}}, 1, "1013"},
    {"holes and runs", {1001, 1003, 1007, 1008, 1010}, 5, 0, 1001, 1010, 10, 1, {{1002, 1002}, {1004, 1006}, {1009, 1009}}, 5,
     "1002, 1004-1006, 1009"},
    {"a 3 x 2 layout has no holes", {1001, 1002, 1003, 1011, 1012, 1013}, 6, 0, 1001, 1013, 3, 2, {}, 0, ""},
    {"a hole inside a 3 x 2 layout", {1001, 1002, 1003, 1011, 1013}, 5, 0, 1001, 1013, 3, 2, {{1012, 1012}}, 1, "1012"},
    {"the top row short of the last used column", {1001, 1002, 1003, 1011}, 4, 0, 1001, 1011, 3, 2, {{1012, 1013}}, 2,
     "1012-1013"},
    {"a lower row short of the last used column", {1001, 1011, 1012}, 3, 0, 1001, 1012, 2, 2, {{1002, 1002}}, 1, "1002"},
    {"rows below the lowest tile count", {1041}, 1, 0, 1041, 1041, 1, 5,
     {{1001, 1001}, {1011, 1011}, {1021, 1021}, {1031, 1031}}, 4, "1001, 1011, 1021, 1031"},
    {"a few empty rows are listed row by row", {1001, 1002, 1041}, 3, 0, 1001, 1041, 2, 5,
     {{1011, 1012}, {1021, 1022}, {1031, 1032}, {1042, 1042}}, 7, "1011-1012, 1021-1022, 1031-1032, 1042"},
    {"a long run of empty rows is one range", {1001, 1002, 1151}, 3, 0, 1001, 1151, 2, 16, {{1011, 1142}, {1152, 1152}}, 29,
     "1011-1142, 1152"},
    {"a full row has no holes", range(1001, 1010), 10, 0, 1001, 1010, 10, 1, {}, 0, ""},
    {"a full-width layout joins its rows' holes", {1001, 1010, 1030}, 3, 0, 1001, 1030, 10, 3, {{1002, 1009}, {1011, 1029}},
     27, "1002-1009, 1011-1029"},
    {"two files of one tile", {1001, 1001, 1002, 1004, 1004, 1004}, 3, 3, 1001, 1004, 4, 1, {{1003, 1003}}, 1, "1003"},
    {"the highest tile of the space", {1001, 1002, 2147483647}, 3, 0, 1001, 2147483647, 7, 214748265,
     {{1003, 1007}, {1011, 2147483637}, {2147483641, 2147483646}}, 1503237852, "1003-1007, 1011-2147483637, 2147483641-2147483646"},
    {"a set without tiles", {}, 0, 0, 0, 0, 0, 0, {}, 0, ""},
};

void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.what; }

class SummarizeTileSetTest : public testing::TestWithParam<SummaryCase> {};

TEST_P(SummarizeTileSetTest, Summarizes)
{
    const SummaryCase& c = GetParam();
    TileSet set{0, "wood", ".tif", Form::Uv, {}};
    // The set is built by hand, without the grouping, so each row of the table lists its numbers
    // in ascending order, as grouped tiles would come. The entry is just the position in the row.
    for (const int udim : c.udims)
        set.tiles.push_back({udim, set.tiles.size()});
    const naming::TileSetSummary summary = naming::summarizeTileSet(set);
    EXPECT_EQ(summary.tileCount, c.tileCount);
    EXPECT_EQ(summary.duplicateCount, c.duplicateCount);
    EXPECT_EQ(summary.lowest, c.lowest);
    EXPECT_EQ(summary.highest, c.highest);
    EXPECT_EQ(summary.columns, c.columns);
    EXPECT_EQ(summary.rows, c.rows);
    EXPECT_EQ(summary.holes, c.holes);
    // A range may pass over numbers in unused columns, but it must start and end on tiles of the
    // layout: with 2 columns, 1011-1142 ends in column 2.
    for (const UdimRange& hole : summary.holes) {
        EXPECT_TRUE(naming::insideLayout(summary, hole.first)) << hole.first;
        EXPECT_TRUE(naming::insideLayout(summary, hole.last)) << hole.last;
    }
    // This is not the sum of the range lengths: 1011-1142 spans 132 numbers, but only 28 of them
    // lie in the 2 columns.
    EXPECT_EQ(summary.holeCount, c.holeCount);
    EXPECT_EQ(naming::udimRangesText(summary.holes), c.holesText);
}

INSTANTIATE_TEST_SUITE_P(Table, SummarizeTileSetTest, testing::ValuesIn(summaryCases), caseName<SummaryCase>);

// Ranges include both ends. One whose ends are equal is written as a single number, and one of
// just two numbers still gets a dash.
TEST(UdimRangesText, WritesSingleNumbersAndRuns)
{
    EXPECT_EQ(naming::udimRangesText({}), "");
    EXPECT_EQ(naming::udimRangesText({{1001, 1024}}), "1001-1024");
    EXPECT_EQ(naming::udimRangesText({{1013, 1013}, {1015, 1017}}), "1013, 1015-1017");
    EXPECT_EQ(naming::udimRangesText({{1002, 1003}, {1005, 1005}, {1041, 1041}}), "1002-1003, 1005, 1041");
}

struct FormsReadingCase {
    const char* what;
    std::vector<std::pair<std::size_t, std::string>> names;
    // Highest count first, ties in the order Uv, Uv0, Udim; a form that reads none of the names is
    // left out.
    std::vector<naming::FormCount> expected;
};

// A u/v name such as u1_v1 fits both bases, so its set decides: one u0 or v0 among the names with
// the same folder, prefix and extension makes them all Uv0. In the row on the set's base, only the
// first name has a zero and the other three differ from it in one part each, hence Uv 3 and Uv0 1.
const FormsReadingCase formsReadingCases[] = {
    {"no names", {}, {}},
    {"names that are no tile", {{0, "notes.txt"}, {0, "wood.tif"}, {0, "wood_u1.tif"}}, {}},
    {"udim names", {{0, "wood.1001.tif"}, {0, "wood_1002.tif"}, {0, "notes.txt"}}, {{Form::Udim, 2}}},
    {"u/v names without u0 or v0 are 1-based", {{0, "wood_u1_v1.tif"}, {0, "wood_u2_v1.tif"}}, {{Form::Uv, 2}}},
    {"a u10 is 1-based", {{0, "wood_u10_v1.tif"}}, {{Form::Uv, 1}}},
    {"a u0 tile makes its whole set 0-based", {{0, "wood_u1_v1.tif"}, {0, "wood_u0_v1.tif"}, {0, "wood_u1_v0.tif"}}, {{Form::Uv0, 3}}},
    {"the base is the set's: one folder, prefix and extension",
     {{0, "wood_u0_v0.tif"}, {0, "wood_u1_v1.exr"}, {1, "wood_u1_v1.tif"}, {0, "rock_u1_v1.tif"}},
     {{Form::Uv, 3}, {Form::Uv0, 1}}},
    {"the most read first", {{0, "a.1001.tif"}, {0, "b_u1_v1.tif"}, {0, "b_u2_v1.tif"}}, {{Form::Uv, 2}, {Form::Udim, 1}}},
    {"a tie in the order of the forms", {{0, "a.1001.tif"}, {0, "b_u0_v0.tif"}, {0, "c_u1_v1.tif"}},
     {{Form::Uv, 1}, {Form::Uv0, 1}, {Form::Udim, 1}}},
};

class FormsReadingTest : public testing::TestWithParam<FormsReadingCase> {};

TEST_P(FormsReadingTest, CountsTheNamesEachFormReads)
{
    // Comparing the whole lists checks the order of the forms along with their counts.
    EXPECT_EQ(naming::formsReading(membersOf(GetParam().names)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FormsReadingTest, testing::ValuesIn(formsReadingCases), caseName<FormsReadingCase>);

} // namespace
