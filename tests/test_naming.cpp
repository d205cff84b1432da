/*
 * Tests how a tile's place is read from a file name, written to one and converted between the
 * forms uv, uv0 and udim. Tables fix single cases for ModoToMariName, parseTileName, writeTileName
 * and convertName, and their limits follow from UDIM numbers having to fit a 32-bit int. Two
 * property tests then use NameGenerator: one converts thousands of valid names there and back, the
 * other damages names in a known way and expects them unchanged. A name that does not read as a
 * tile of the source form must come back byte for byte.
 */
#include "naming/ModoToMariName.h"
#include "naming/TileName.h"
#include "CaseName.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace naming {

// Stands in the type's own namespace, where GoogleTest's lookup finds it. PrintToString quotes the
// texts and escapes bytes that cannot be printed, so a failure on a NUL or a non-UTF-8 byte stays
// readable.
void PrintTo(const TileName& name, std::ostream* out)
{
    *out << testing::PrintToString(std::string(name.prefix)) << " (" << name.tile.u << ", " << name.tile.v << ") "
         << testing::PrintToString(std::string(name.extension));
}

} // namespace naming

namespace {

using namespace std::string_view_literals;

struct Case {
    const char* what;
    std::string input;
    std::string expected;
};

// The number is 1001 + (u - 1) + 10 * (v - 1): u3_v12 gives 1001 + 2 + 110 = 1113. At the upper
// edge u7_v214748265 gives 1001 + 6 + 2147482640 = 2147483647, which still fits, and u8 in the
// same row does not. Where input and expected are equal, the name must be left alone. The table is
// used a second time below, for convertName.
const Case cases[] = {
    {"first tile", "wood_u1_v1.tif", "wood.1001.tif"},
    {"last column", "wood_u10_v1.tif", "wood.1010.tif"},
    {"two-digit row", "wood_u3_v12.exr", "wood.1113.exr"},
    {"leading zeros", "wood_u01_v01.png", "wood.1001.png"},
    {"windows path keeps its folder", "D:\\tex\\wood_u1_v1.tif", "D:\\tex\\wood.1001.tif"},
    {"posix path keeps its folder", "/home/me/tex/velvet_u2_v3.png", "/home/me/tex/velvet.1022.png"},
    {"u and v inside the prefix", "uv_layout_u1_v1.png", "uv_layout.1001.png"},
    {"two-letter extension", "a_u1_v1.tx", "a.1001.tx"},
    {"two-letter extension, two-digit row", "wood_u1_v12.tx", "wood.1111.tx"},
    {"four-letter extension", "a_u1_v1.tiff", "a.1001.tiff"},
    {"no extension", "wood_u1_v1", "wood.1001"},
    {"text after the tile", "wood_u1_v1_bump.tif", "wood_u1_v1_bump.tif"},
    {"double extension", "wood_u1_v1.tar.gz", "wood_u1_v1.tar.gz"},
    {"uppercase markers", "wood_U1_V1.tif", "wood_U1_V1.tif"},
    {"no u", "wood_v1.tif", "wood_v1.tif"},
    {"already converted", "wood.1001.tif", "wood.1001.tif"},
    {"digits only", "123.tif", "123.tif"},
    {"path without a tile", "D:\\tex\\wood.tif", "D:\\tex\\wood.tif"},
    {"u0 is no tile", "wood_u0_v1.tif", "wood_u0_v1.tif"},
    {"u11 is no tile", "wood_u11_v1.tif", "wood_u11_v1.tif"},
    {"v0 is no tile", "wood_u1_v0.tif", "wood_u1_v0.tif"},
    {"empty text", "", ""},
    {"empty prefix", "_u1_v1.tif", "_u1_v1.tif"},
    {"prefix ends in a separator", "/tex/_u1_v1.tif", "/tex/_u1_v1.tif"},
    {"a colon is an ordinary byte", "D:_u1_v1.tif", "D:.1001.tif"},
    {"a colon before the tag", "colon:_u1_v1.tif", "colon:.1001.tif"},
    {"a backslash before the tag", "back\\_u1_v1.tif", "back\\.1001.tif"},
    {"a backslash does not end the extension", "old.v2\\wood_u1_v1", "old.v2\\wood_u1_v1"},
    {"dot in a folder, none in the name", "old.v2/wood_u1_v1", "old.v2/wood.1001"},
    {"name ending in a dot", "wood_u1_v1.", "wood.1001."},
    {"doubled underscore stays in the prefix", "wood__u1_v1.tif", "wood_.1001.tif"},
    {"sign before the digits", "wood_u+1_v1.tif", "wood_u+1_v1.tif"},
    {"missing u digits", "wood_u_v1.tif", "wood_u_v1.tif"},
    {"bytes that are not UTF-8", "b\xE9ton_u2_v1.tif", "b\xE9ton.1002.tif"},
    {"highest row that fits 32 bits", "w_u7_v214748265.tif", "w.2147483647.tif"},
    {"one row past 32 bits", "w_u8_v214748265.tif", "w_u8_v214748265.tif"},
    {"digit run far past 32 bits", "w_u1_v99999999999999999999.tif", "w_u1_v99999999999999999999.tif"},
};

// Makes a failure show the case's description instead of a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ModoToMariNameTest : public testing::TestWithParam<Case> {};

TEST_P(ModoToMariNameTest, Converts)
{
    const Case& c = GetParam();
    EXPECT_EQ(ModoToMariName(c.input), c.expected) << c.what << ": " << c.input;
}

INSTANTIATE_TEST_SUITE_P(Table, ModoToMariNameTest, testing::ValuesIn(cases),
                         caseName<Case>);

TEST(ModoToMariName, EmbeddedNulByteIsKept)
{
    // The length is given because a string made from a plain literal would end at the NUL. The
    // result is one byte shorter: "_u1_v1" has six bytes, ".1001" five.
    const std::string input("a\0b_u1_v1.tif", 13);
    EXPECT_EQ(ModoToMariName(input), std::string("a\0b.1001.tif", 12));
}

using naming::Conversion;
using naming::convertName;
using naming::Form;
using naming::parseTileName;
using naming::Tile;
using naming::TileName;
using naming::UdimSeparator;
using naming::writeTileName;

// Lists every form the tests loop over or draw from. A form added here also changes the counts
// expected at the end of the property tests.
constexpr Form allForms[] = {Form::Uv, Form::Uv0, Form::Udim};
constexpr UdimSeparator bothSeparators[] = {UdimSeparator::Dot, UdimSeparator::Underscore};

// The highest tile of the space: UDIM 2147483647, the largest 32-bit int.
constexpr Tile highestTile{6, 214748264};

// Keeps its texts in strings of its own, so that the table's rows stay valid for the whole run.
struct Parsed {
    std::string prefix;
    Tile tile;
    std::string extension;
};

struct ParseCase {
    const char* what;
    std::string name;
    Form form;
    // No value means that the name is not a tile name in this form, though it may be one in
    // another.
    std::optional<Parsed> expected;
};

// Tiles count from 0 in both directions, whatever the form: uv numbers lose 1, uv0 numbers stay,
// and a UDIM number splits as 1042 - 1001 = 41, column 1 and row 4. The extension starts at the
// last dot of the last path component, so in wood.1001 the number is the extension and no tile is
// left, while wood_1001 does hold one.
const ParseCase parseCases[] = {
    {"uv first tile", "wood_u1_v1.tif", Form::Uv, Parsed{"wood", {0, 0}, ".tif"}},
    {"uv second row", "wood_u1_v2.tif", Form::Uv, Parsed{"wood", {0, 1}, ".tif"}},
    {"uv last column", "wood_u10_v1.tif", Form::Uv, Parsed{"wood", {9, 0}, ".tif"}},
    {"uv u11 is past the last column", "wood_u11_v1.tif", Form::Uv, std::nullopt},
    {"uv u0 is no column", "wood_u0_v1.tif", Form::Uv, std::nullopt},
    {"uv v0 is no row", "wood_u1_v0.tif", Form::Uv, std::nullopt},
    {"uv leading zeros", "wood_u01_v001.tif", Form::Uv, Parsed{"wood", {0, 0}, ".tif"}},
    {"uv u10 with a leading zero", "wood_u010_v1.tif", Form::Uv, Parsed{"wood", {9, 0}, ".tif"}},
    {"digits in the prefix", "wood2_u1_v1.tif", Form::Uv, Parsed{"wood2", {0, 0}, ".tif"}},
    {"a tag inside the prefix", "a_u3_v3_u1_v1.tif", Form::Uv, Parsed{"a_u3_v3", {0, 0}, ".tif"}},
    {"dashes are no tag", "wood-u1-v1.tif", Form::Uv, std::nullopt},
    {"a tag without underscores", "woodu1v1.tif", Form::Uv, std::nullopt},
    {"underscore missing before u", "woodu1_v1.tif", Form::Uv, std::nullopt},
    {"uppercase markers", "wood_U1_V1.tif", Form::Uv, std::nullopt},
    {"text after the tag", "wood_u1_v1_bump.tif", Form::Uv, std::nullopt},
    {"uv empty prefix", "_u1_v1.tif", Form::Uv, std::nullopt},
    {"uv prefix ends in a slash", "tex/_u1_v1.tif", Form::Uv, std::nullopt},
    {"uv in a folder with a dot, no extension", "tex.old/wood_u3_v2", Form::Uv, Parsed{"tex.old/wood", {2, 1}, ""}},
    {"backslashes and colons are bytes of the prefix", "D:\\tex\\wood_u1_v1.tif", Form::Uv,
     Parsed{"D:\\tex\\wood", {0, 0}, ".tif"}},
    {"uv bytes that are not UTF-8", "b\xE9ton\xFF_u2_v1.tif", Form::Uv, Parsed{"b\xE9ton\xFF", {1, 0}, ".tif"}},
    {"uv highest row that fits 32 bits", "w_u7_v214748265.tif", Form::Uv, Parsed{"w", highestTile, ".tif"}},
    {"uv its UDIM one past 32 bits", "w_u8_v214748265.tif", Form::Uv, std::nullopt},
    {"uv V at the 32-bit limit", "w_u1_v2147483647.tif", Form::Uv, std::nullopt},
    {"uv V past 32 bits", "w_u1_v2147483648.tif", Form::Uv, std::nullopt},
    {"uv U past 32 bits", "w_u4294967297_v1.tif", Form::Uv, std::nullopt},

    {"uv0 first tile", "wood_u0_v0.tif", Form::Uv0, Parsed{"wood", {0, 0}, ".tif"}},
    {"uv0 second row", "wood_u0_v1.tif", Form::Uv0, Parsed{"wood", {0, 1}, ".tif"}},
    {"uv0 last column", "wood_u9_v0.tif", Form::Uv0, Parsed{"wood", {9, 0}, ".tif"}},
    {"uv0 u10 is past the last column", "wood_u10_v0.tif", Form::Uv0, std::nullopt},
    {"uv0 leading zeros", "w_u00_v007.png", Form::Uv0, Parsed{"w", {0, 7}, ".png"}},
    {"uv0 no extension", "wood_u0_v0", Form::Uv0, Parsed{"wood", {0, 0}, ""}},
    {"uv0 highest tile", "w_u6_v214748264.tif", Form::Uv0, Parsed{"w", highestTile, ".tif"}},
    {"uv0 its UDIM one past 32 bits", "w_u7_v214748264.tif", Form::Uv0, std::nullopt},
    {"uv0 v at the 32-bit limit", "w_u0_v2147483647.tif", Form::Uv0, std::nullopt},
    {"uv0 sign before the digits", "w_u+1_v0.tif", Form::Uv0, std::nullopt},

    {"udim with a dot", "wood.1011.tif", Form::Udim, Parsed{"wood", {0, 1}, ".tif"}},
    {"udim with an underscore", "wood_1011.tif", Form::Udim, Parsed{"wood", {0, 1}, ".tif"}},
    {"udim last column", "wood.1010.tif", Form::Udim, Parsed{"wood", {9, 0}, ".tif"}},
    {"udim first tile of a high row", "wood.1041.exr", Form::Udim, Parsed{"wood", {0, 4}, ".exr"}},
    {"udim dot without an extension is the extension", "wood.1001", Form::Udim, std::nullopt},
    {"udim underscore without an extension", "wood_1001", Form::Udim, Parsed{"wood", {0, 0}, ""}},
    {"udim name ending in a dot", "wood.1001.", Form::Udim, Parsed{"wood", {0, 0}, "."}},
    {"udim 1000 is below the first tile", "wood.1000.tif", Form::Udim, std::nullopt},
    {"udim 0999 is no tile", "wood.0999.tif", Form::Udim, std::nullopt},
    {"udim 01001 has a leading zero", "wood.01001.tif", Form::Udim, std::nullopt},
    {"udim highest tile", "w.2147483647.tif", Form::Udim, Parsed{"w", highestTile, ".tif"}},
    {"udim one past 32 bits", "w.2147483648.tif", Form::Udim, std::nullopt},
    {"udim far past 32 bits", "w.99999999999999999999.tif", Form::Udim, std::nullopt},
    {"udim digits in the prefix", "wood2.1001.tif", Form::Udim, Parsed{"wood2", {0, 0}, ".tif"}},
    {"udim dots and underscores in the prefix", "a_b.c_1042.exr", Form::Udim, Parsed{"a_b.c", {1, 4}, ".exr"}},
    {"udim a uv tag in the prefix", "wood_u1_v1.1001.tif", Form::Udim, Parsed{"wood_u1_v1", {0, 0}, ".tif"}},
    {"udim a dash is no separator", "wood-1001.tif", Form::Udim, std::nullopt},
    {"udim number without a separator", "wood1001.tif", Form::Udim, std::nullopt},
    {"udim text after the number", "wood.1001_bump.tif", Form::Udim, std::nullopt},
    {"udim empty prefix", ".1001.tif", Form::Udim, std::nullopt},
    {"udim empty prefix, underscore", "_1001.tif", Form::Udim, std::nullopt},
    {"udim prefix ends in a slash", "tex/.1001.tif", Form::Udim, std::nullopt},
    {"udim path with a dotted folder", "tex.v2/wood_1001", Form::Udim, Parsed{"tex.v2/wood", {0, 0}, ""}},
    {"udim colon and backslash are bytes", "c:\\w_1001.tif", Form::Udim, Parsed{"c:\\w", {0, 0}, ".tif"}},
    {"udim bytes that are not UTF-8", "\x80\xFE.1002.t\xE9x", Form::Udim, Parsed{"\x80\xFE", {1, 0}, ".t\xE9x"}},
    {"a udim name is no uv name", "wood.1001.tif", Form::Uv, std::nullopt},
    {"a uv name is no udim name", "wood_u1_v1.tif", Form::Udim, std::nullopt},
    {"empty name uv", "", Form::Uv, std::nullopt},
    {"empty name udim", "", Form::Udim, std::nullopt},
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.what; }

class ParseTileNameTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTileNameTest, Reads)
{
    const ParseCase& c = GetParam();
    const std::optional<TileName> parsed = parseTileName(c.name, c.form);
    // Stops the test when only one side has a value, so the accesses below cannot touch an empty
    // optional; when both are empty there is nothing more to compare.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.name;
    if (!parsed)
        return;
    EXPECT_EQ(parsed->prefix, c.expected->prefix);
    EXPECT_EQ(parsed->tile, c.expected->tile) << parsed->tile.u << ", " << parsed->tile.v;
    EXPECT_EQ(parsed->extension, c.expected->extension);
    EXPECT_TRUE(naming::isTile(parsed->tile));
}

INSTANTIATE_TEST_SUITE_P(Table, ParseTileNameTest, testing::ValuesIn(parseCases), caseName<ParseCase>);

struct WriteCase {
    const char* what;
    std::string prefix;
    Tile tile;
    std::string extension;
    Form form;
    // Matters for the udim form alone; one row checks that an underscore asked for with uv changes
    // nothing.
    UdimSeparator separator;
    std::string expected;
};

// Writing adds back what reading takes off: tile {9, 12} is u10_v13 in uv and 1001 + 9 + 120 =
// 1130 in udim. Writing is also freer than reading: a udim name with a dot and no extension is
// written as w.1001, which parseTileName would not accept.
const WriteCase writeCases[] = {
    {"uv", "wood", {0, 1}, ".tif", Form::Uv, UdimSeparator::Dot, "wood_u1_v2.tif"},
    {"uv0", "wood", {0, 1}, ".tif", Form::Uv0, UdimSeparator::Dot, "wood_u0_v1.tif"},
    {"udim with a dot", "wood", {0, 1}, ".tif", Form::Udim, UdimSeparator::Dot, "wood.1011.tif"},
    {"udim with an underscore", "wood", {0, 1}, ".tif", Form::Udim, UdimSeparator::Underscore, "wood_1011.tif"},
    {"uv last column, two-digit row", "w", {9, 12}, ".exr", Form::Uv, UdimSeparator::Dot, "w_u10_v13.exr"},
    {"udim last column, two-digit row", "w", {9, 12}, ".exr", Form::Udim, UdimSeparator::Dot, "w.1130.exr"},
    {"the separator does not touch uv", "w", {0, 0}, ".tif", Form::Uv, UdimSeparator::Underscore, "w_u1_v1.tif"},
    {"uv without an extension", "w", {2, 3}, "", Form::Uv0, UdimSeparator::Dot, "w_u2_v3"},
    {"udim dot without an extension", "w", {0, 0}, "", Form::Udim, UdimSeparator::Dot, "w.1001"},
    {"uv highest tile", "w", highestTile, ".tif", Form::Uv, UdimSeparator::Dot, "w_u7_v214748265.tif"},
    {"uv0 highest tile", "w", highestTile, ".tif", Form::Uv0, UdimSeparator::Dot, "w_u6_v214748264.tif"},
    {"udim highest tile", "w", highestTile, ".tif", Form::Udim, UdimSeparator::Underscore, "w_2147483647.tif"},
    {"udim bytes kept", std::string("a\0/\xE9", 4), {0, 0}, ".\x80", Form::Udim, UdimSeparator::Dot,
     std::string("a\0/\xE9.1001.\x80", 11)},
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.what; }

class WriteTileNameTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteTileNameTest, Writes)
{
    const WriteCase& c = GetParam();
    EXPECT_EQ(writeTileName(c.prefix, c.tile, c.extension, c.form, c.separator), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WriteTileNameTest, testing::ValuesIn(writeCases), caseName<WriteCase>);

struct ConvertCase {
    const char* what;
    std::string name;
    Conversion conversion;
    std::string expected;
};

// Conversions to uv and uv0 name no separator, since it plays no part in their result. Nor does a
// conversion say which separator the source has: udimToUv reads both wood.1011.tif and
// wood_1011.tif.
constexpr Conversion uvToUdim{Form::Uv, Form::Udim, UdimSeparator::Dot};
constexpr Conversion uvToUdimUnderscore{Form::Uv, Form::Udim, UdimSeparator::Underscore};
constexpr Conversion uvToUv0{Form::Uv, Form::Uv0};
constexpr Conversion uv0ToUv{Form::Uv0, Form::Uv};
constexpr Conversion uv0ToUdim{Form::Uv0, Form::Udim, UdimSeparator::Dot};
constexpr Conversion uv0ToUdimUnderscore{Form::Uv0, Form::Udim, UdimSeparator::Underscore};
constexpr Conversion udimToUv{Form::Udim, Form::Uv};
constexpr Conversion udimToUv0{Form::Udim, Form::Uv0};

// A changed name goes through the tile: wood_u010_v02 in uv is tile {9, 1}, which uv0 writes as
// u9_v1, so leading zeros drop out. With the same form on both sides nothing is rewritten:
// wood_u01_v1.tif keeps its zero and wood_1001.tif its underscore, though the conversion asks for
// a dot.
const ConvertCase convertCases[] = {
    {"uv to udim", "wood_u1_v2.tif", uvToUdim, "wood.1011.tif"},
    {"uv to udim with an underscore", "wood_u1_v2.tif", uvToUdimUnderscore, "wood_1011.tif"},
    {"uv to uv0", "wood_u1_v2.tif", uvToUv0, "wood_u0_v1.tif"},
    {"uv0 to uv", "wood_u0_v1.tif", uv0ToUv, "wood_u1_v2.tif"},
    {"uv0 to udim", "wood_u0_v1.tif", uv0ToUdim, "wood.1011.tif"},
    {"uv0 to udim with an underscore", "wood_u0_v1.tif", uv0ToUdimUnderscore, "wood_1011.tif"},
    {"udim to uv", "wood.1011.tif", udimToUv, "wood_u1_v2.tif"},
    {"udim to uv0", "wood.1011.tif", udimToUv0, "wood_u0_v1.tif"},
    {"udim underscore to uv", "wood_1011.tif", udimToUv, "wood_u1_v2.tif"},
    {"udim underscore to uv0", "wood_1011.tif", udimToUv0, "wood_u0_v1.tif"},
    {"uv leading zeros dropped", "wood_u010_v02.tif", uvToUv0, "wood_u9_v1.tif"},
    {"uv0 leading zeros dropped", "wood_u09_v01.tif", uv0ToUv, "wood_u10_v2.tif"},
    {"uv0 last column to udim", "wood_u9_v0.tif", uv0ToUdim, "wood.1010.tif"},
    {"uv0 u10 unchanged", "wood_u10_v0.tif", uv0ToUdim, "wood_u10_v0.tif"},
    {"uv u11 unchanged", "wood_u11_v1.tif", uvToUv0, "wood_u11_v1.tif"},
    {"uv v0 unchanged", "wood_u1_v0.tif", uvToUv0, "wood_u1_v0.tif"},
    {"uv0 tile that is no uv tile", "wood_u0_v0.tif", uv0ToUv, "wood_u1_v1.tif"},
    {"uv0 name read as uv is unchanged", "wood_u0_v0.tif", uvToUdim, "wood_u0_v0.tif"},
    {"udim 1000 unchanged", "wood.1000.tif", udimToUv, "wood.1000.tif"},
    {"udim 0999 unchanged", "wood.0999.tif", udimToUv0, "wood.0999.tif"},
    {"udim 01001 unchanged", "wood.01001.tif", udimToUv, "wood.01001.tif"},
    {"udim dot without an extension unchanged", "wood.1001", udimToUv, "wood.1001"},
    {"udim underscore without an extension", "wood_1001", udimToUv, "wood_u1_v1"},
    {"uv without an extension to udim underscore", "wood_u1_v1", uvToUdimUnderscore, "wood_1001"},
    {"udim highest tile to uv", "w.2147483647.tif", udimToUv, "w_u7_v214748265.tif"},
    {"udim highest tile to uv0", "w_2147483647.tif", udimToUv0, "w_u6_v214748264.tif"},
    {"uv highest tile to uv0", "w_u7_v214748265.tif", uvToUv0, "w_u6_v214748264.tif"},
    {"uv0 highest tile to udim", "w_u6_v214748264.tif", uv0ToUdimUnderscore, "w_2147483647.tif"},
    {"uv0 past 32 bits unchanged", "w_u7_v214748264.tif", uv0ToUv, "w_u7_v214748264.tif"},
    {"udim past 32 bits unchanged", "w.2147483648.tif", udimToUv0, "w.2147483648.tif"},
    {"a path keeps its folder", "/home/me/tex.v1/velvet.1022.png", udimToUv, "/home/me/tex.v1/velvet_u2_v3.png"},
    {"a backslash is a byte", "back\\_1001.tif", udimToUv0, "back\\_u0_v0.tif"},
    {"a colon is a byte", "colon:_u0_v0.tif", uv0ToUdim, "colon:.1001.tif"},
    {"bytes that are not UTF-8", "\xE9\xFF_u0_v3.\x81", uv0ToUdim, "\xE9\xFF.1031.\x81"},
    {"a nul byte is kept", std::string("a\0b_1002.t\0f", 12), udimToUv0, std::string("a\0b_u1_v0.t\0f", 13)},
    {"the same form changes nothing", "wood_1001.tif", Conversion{Form::Udim, Form::Udim, UdimSeparator::Dot},
     "wood_1001.tif"},
    {"the same uv form changes nothing", "wood_u01_v1.tif", Conversion{Form::Uv, Form::Uv}, "wood_u01_v1.tif"},
    {"empty name", "", udimToUv, ""},
};

void PrintTo(const ConvertCase& c, std::ostream* out) { *out << c.what; }

class ConvertNameTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertNameTest, Converts)
{
    const ConvertCase& c = GetParam();
    EXPECT_EQ(convertName(c.name, c.conversion), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertNameTest, testing::ValuesIn(convertCases), caseName<ConvertCase>);

// A Conversion made without arguments must mean uv to udim with a dot, or the shared table would
// fail here.
TEST(ModoToMariName, IsTheUvToUdimConversion)
{
    for (const Case& c : cases)
        EXPECT_EQ(convertName(c.input, Conversion{}), c.expected) << c.what;
}

TEST(FormText, NamesEveryFormAndReadsItBack)
{
    EXPECT_EQ(naming::formText(Form::Uv), "uv");
    EXPECT_EQ(naming::formText(Form::Uv0), "uv0");
    EXPECT_EQ(naming::formText(Form::Udim), "udim");
    for (const Form form : allForms)
        EXPECT_EQ(naming::formFromText(naming::formText(form)), form);
    // Reading is exact: capitals, a trailing space and an unknown word all give no form, and none
    // is guessed.
    for (const std::string_view text : {"", "UV", "uv1", "udim ", "UDIM", "mari"})
        EXPECT_EQ(naming::formFromText(text), std::nullopt) << text;
}

TEST(TileSpace, UdimNumbersAndTilesMatch)
{
    EXPECT_EQ(naming::tileFromUdim(1000), std::nullopt);
    EXPECT_EQ(naming::tileFromUdim(0), std::nullopt);
    EXPECT_EQ(naming::tileFromUdim(-5), std::nullopt);
    EXPECT_EQ(naming::tileFromUdim(1001), (Tile{0, 0}));
    EXPECT_EQ(naming::tileFromUdim(1010), (Tile{9, 0}));
    EXPECT_EQ(naming::tileFromUdim(1011), (Tile{0, 1}));
    EXPECT_EQ(naming::tileFromUdim(2147483647), highestTile);
    // Runs through 1001 to 2999, rows 0 to 199, and checks that the two functions undo each other
    // with no number skipped or used twice.
    for (int udim = 1001; udim < 3000; ++udim) {
        const std::optional<Tile> tile = naming::tileFromUdim(udim);
        // The test for a value comes before the dereference, and ASSERT leaves the loop before the
        // next line could use an empty optional.
        ASSERT_TRUE(tile && naming::isTile(*tile)) << udim;
        EXPECT_EQ(naming::udimNumber(*tile), udim);
    }
    EXPECT_EQ(naming::udimNumber(highestTile), 2147483647);
    EXPECT_TRUE(naming::isTile(highestTile));
    // One row below the highest all ten columns fit: 1001 + 9 + 2147482630 = 2147483640. In the
    // highest row column 7 would be 2147483648, one too many.
    EXPECT_TRUE(naming::isTile({9, 214748263}));
    EXPECT_FALSE(naming::isTile({7, 214748264}));
    // Ten times this row is far beyond 32 bits, so the check must come to its answer without
    // overflowing on the way.
    EXPECT_FALSE(naming::isTile({0, 2147483647}));
    EXPECT_FALSE(naming::isTile({10, 0}));
    EXPECT_FALSE(naming::isTile({-1, 0}));
    EXPECT_FALSE(naming::isTile({0, -1}));
}

// Random tile names of every form, built from a fixed seed so that a failure repeats.
class NameGenerator {
public:
    // Gives a number from 0 to count - 1. The distribution includes both ends, hence the
    // subtraction, and count must be at least 1, as 0 would wrap round to the largest value. Each
    // call moves the generator on, so a draw added anywhere changes all names made after it.
    std::uint32_t below(std::uint32_t count) { return std::uniform_int_distribution<std::uint32_t>(0, count - 1)(m_random); }
    bool chance(int percent) { return below(100) < static_cast<std::uint32_t>(percent); }
    // Takes a named array or a list in braces, and finds the length by itself. With a list in
    // braces the result refers into a temporary, so it has to be used within the same expression.
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N]) { return items[below(N)]; }

    // A prefix of any bytes (digits, underscores, dots, slashes, NUL, bytes that are not
    // UTF-8), neither empty nor ending in a slash. With noDot, its last path component
    // holds no dot, so that a name without an extension does not get one from the prefix.
    std::string prefix(bool noDot)
    {
        // The sv suffix counts the NUL as a byte; without it the view would end there and the
        // bytes after it would not be drawn. Underscores, dots and slashes are repeated to turn up
        // more often, since they are what a parser can stumble over.
        static constexpr std::string_view bytes = "abuvUVxz0123456789___...//-+ \\:\0\x80\xE9\xFF"sv;
        std::string text;
        const std::uint32_t length = 1 + below(12);
        for (std::uint32_t i = 0; i < length; ++i)
            text += bytes[below(bytes.size())];
        // A slash at the end would leave the file name without a prefix, which is no tile name.
        if (text.back() == '/')
            text.back() = 'w';
        if (noDot) {
            // Only the part after the last slash is changed, or all of it when there is none. Dots
            // in folder names stay, as they must not be taken for the start of an extension.
            const std::size_t slash = text.rfind('/');
            for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < text.size(); ++i) {
                if (text[i] == '.')
                    text[i] = 'd';
            }
        }
        return text;
    }

    // An extension: none, a bare dot, or a dot and a few bytes that are neither dots nor slashes.
    std::string extension()
    {
        static constexpr std::string_view bytes = "tifexrpng0123_-uv\0\x80\xFF"sv;
        // One name in five has no extension, the case in which a udim name with a dot stops being
        // a tile name.
        if (chance(20))
            return {};
        std::string text = ".";
        // From 0 to 5 bytes follow; with none, the extension is the bare dot.
        const std::uint32_t length = below(6);
        for (std::uint32_t i = 0; i < length; ++i)
            text += bytes[below(bytes.size())];
        return text;
    }

    // A tile, mostly low in the space, sometimes anywhere up to its 32-bit edge.
    Tile tile()
    {
        Tile tile{static_cast<int>(below(10)), 0};
        // Each of the four ranges is equally likely: the first three rows, the first hundred, any
        // row, and the last three. Drawing from the whole space alone would hardly ever meet
        // either end.
        switch (below(4)) {
        case 0:
            tile.v = static_cast<int>(below(3));
            break;
        case 1:
            tile.v = static_cast<int>(below(100));
            break;
        case 2:
            tile.v = static_cast<int>(below(highestTile.v + 1));
            break;
        default:
            tile.v = highestTile.v - static_cast<int>(below(3));
            break;
        }
        // This happens only in the highest row with column 7, 8 or 9, whose UDIM number is too
        // large. Columns 0 to 6 fit there, so one new draw is enough.
        if (!naming::isTile(tile))
            tile.u = static_cast<int>(below(highestTile.u + 1));
        return tile;
    }

    // value in decimal, sometimes with leading zeros.
    std::string digits(std::int64_t value, bool padded)
    {
        // Adds none, one or two zeros, so even a padded number may come out plain.
        std::string text = padded ? std::string(below(3), '0') : std::string();
        return text + std::to_string(value);
    }

private:
    // A fixed start makes every generator give the same names in each run, and each test makes its
    // own, so tests do not shift one another's names.
    std::mt19937 m_random{20240611};
};

constexpr int generatedNames = 20000;

// Converting a tile name to another form and back gives the name again, written
// without leading zeros; the name in the other form reads as the same tile.
TEST(ConvertNameProperty, ThereAndBackGivesTheNameAgain)
{
    NameGenerator generate;
    std::map<std::pair<Form, Form>, int> conversionsSeen;
    for (int i = 0; i < generatedNames; ++i) {
        // Drawn before the prefix, because a prefix for a name without an extension must not bring
        // a dot of its own.
        const std::string extension = generate.extension();
        const std::string prefix = generate.prefix(extension.empty());
        const Tile tile = generate.tile();
        const Form from = generate.pick(allForms);
        Form to = generate.pick(allForms);
        // Draws again until the forms differ, as a conversion to the same form returns the name as
        // it is, leading zeros included, and not in its canonical writing.
        while (to == from)
            to = generate.pick(allForms);
        const UdimSeparator fromSeparator = generate.pick(bothSeparators);
        const UdimSeparator toSeparator = generate.pick(bothSeparators);
        ++conversionsSeen[{from, to}];

        std::string name;
        if (from == Form::Udim && fromSeparator == UdimSeparator::Dot && extension.empty())
            continue; // such a name is no tile name; the near-miss test covers it
        if (from == Form::Udim) {
            name = writeTileName(prefix, tile, extension, from, fromSeparator);
        } else {
            // The uv names are put together by hand, not by writeTileName, so that reading is
            // tested apart from writing and with leading zeros. A udim number may have no leading
            // zero, so the branch above needs no padding.
            const int base = from == Form::Uv ? 1 : 0;
            name = prefix + "_u" + generate.digits(tile.u + base, generate.chance(20)) + "_v" +
                   generate.digits(std::int64_t{tile.v} + base, generate.chance(20)) + extension;
        }
        // What the way back must give: the same tile written without leading zeros. u01_v1 comes
        // back as u1_v1.
        const std::string canonical = writeTileName(prefix, tile, extension, from, fromSeparator);
        const TileName expected{prefix, tile, extension};
        ASSERT_EQ(parseTileName(name, from), expected) << i << ": " << testing::PrintToString(name);

        const std::string there = convertName(name, {from, to, toSeparator});
        // The way back is told the separator the name began with, since a uv name in between does
        // not carry it.
        const std::string back = convertName(there, {to, from, fromSeparator});
        if (to == Form::Udim && toSeparator == UdimSeparator::Dot && extension.empty()) {
            // prefix.N reads as prefix with the extension .N: no tile name to come back from.
            EXPECT_EQ(there, prefix + "." + std::to_string(naming::udimNumber(tile)));
            // As there is no longer a tile name, the second conversion must leave it alone.
            EXPECT_EQ(back, there);
            continue;
        }
        EXPECT_EQ(parseTileName(there, to), expected) << i << ": " << testing::PrintToString(there);
        EXPECT_EQ(back, canonical) << i << ": " << testing::PrintToString(name);
    }
    // Three forms give 3 * 2 = 6 ordered pairs; fewer would mean that a conversion was never
    // drawn.
    EXPECT_EQ(conversionsSeen.size(), 6u);
}

// A name that is nearly a tile name of a form, but is not one, built by one of the
// mistakes below; kinds counts how often each mistake was made.
std::string nearMiss(NameGenerator& generate, Form form, std::map<std::string, int>& kinds)
{
    // Starts from the parts of a valid name and spoils one thing, so that each mistake alone has
    // to be enough for a refusal. The parts are random, so each branch must make sure that the
    // result does not happen to be valid in another way.
    const std::string extension = generate.extension();
    std::string prefix = generate.prefix(extension.empty());
    const Tile tile = generate.tile();
    // A prefix that cannot end a tag itself, for mistakes that leave it standing alone
    // before the extension or glue it to the digits.
    const auto plainPrefix = [&] {
        // Changes the shared prefix itself; it has at least one byte, so back() exists. A prefix
        // such as a_1002 followed by .tif would be a tile name of its own, and ending it in w
        // rules that out.
        prefix.back() = 'w';
        return prefix;
    };

    if (form == Form::Udim) {
        // The enumerators' values are the separator characters themselves, so the cast gives the
        // dot or the underscore.
        const std::string separator(1, static_cast<char>(generate.pick(bothSeparators)));
        const std::string number = std::to_string(naming::udimNumber(tile));
        // These texts are compared one by one below, and the last kind, "sign", has no comparison
        // of its own. A new mistake needs its branch before that final return, and the count at
        // the end of the test raised by one.
        static const char* const mistakes[] = {"leading zero", "below 1001", "past 32 bits", "other separator",
                                               "no separator", "dot and no extension", "text after the number",
                                               "no digits", "empty prefix", "prefix ends in a slash", "sign"};
        const std::string kind = generate.pick(mistakes);
        ++kinds[kind];
        if (kind == "leading zero")
            return prefix + separator + std::string(1 + generate.below(2), '0') + number + extension;
        // Gives 0 to 1000; 1001 is the first valid number.
        if (kind == "below 1001")
            return prefix + separator + std::to_string(generate.below(1001)) + extension;
        // Starts one past the largest int and goes up in steps of 7 to about 17 thousand million,
        // so that numbers which would wrap round to a plausible value are met too. The ull
        // suffixes keep the sum itself from wrapping.
        if (kind == "past 32 bits")
            return prefix + separator + std::to_string(2147483648ull + generate.below(1u << 31) * 7ull) + extension;
        if (kind == "other separator")
            return prefix + generate.pick({"-", " ", "u", "v", "/", "+"}) + number + extension;
        if (kind == "no separator") {
            // A prefix ending in an underscore or a dot would supply the missing separator: a_ and
            // 1001 make a_1001.
            prefix.back() = 'w';
            return prefix + number + extension;
        }
        if (kind == "dot and no extension")
            return plainPrefix() + "." + number;
        // An extension is forced here because .tar right behind the number would otherwise be a
        // proper one: wood.1001.tar is a tile name, wood.1001.tar.tif is not.
        if (kind == "text after the number")
            return prefix + separator + number + generate.pick({"_bump", "x", ".tar", "_", "-v"}) +
                   (extension.empty() ? ".tif" : extension);
        if (kind == "no digits")
            return plainPrefix() + separator + extension;
        if (kind == "empty prefix")
            return separator + number + extension;
        if (kind == "prefix ends in a slash")
            return prefix + "/" + separator + number + extension;
        return prefix + separator + "+" + number + extension;
    }

    const int base = form == Form::Uv ? 1 : 0;
    const std::string u = generate.digits(tile.u + base, generate.chance(20));
    const std::string v = generate.digits(std::int64_t{tile.v} + base, generate.chance(20));
    // As above, the last kind is made by the final return, and the count at the end of the test
    // follows the length of this list.
    static const char* const mistakes[] = {"uppercase u", "uppercase v", "no u digits", "no v digits",
                                           "text after the tag", "dashes", "no underscore before u",
                                           "no underscores", "u past the columns", "below the base",
                                           "number past 32 bits", "udim past 32 bits", "empty prefix",
                                           "prefix ends in a slash", "tag inside the extension"};
    const std::string kind = generate.pick(mistakes);
    ++kinds[kind];
    if (kind == "uppercase u")
        return prefix + "_U" + u + "_v" + v + extension;
    if (kind == "uppercase v")
        return prefix + "_u" + u + "_V" + v + extension;
    if (kind == "no u digits")
        return prefix + "_u_v" + v + extension;
    if (kind == "no v digits")
        return prefix + "_u" + u + "_v" + extension;
    // Here too .tar needs an extension behind it, or it would itself be the extension of a valid
    // name.
    if (kind == "text after the tag")
        return prefix + "_u" + u + "_v" + v + generate.pick({"_bump", "x", ".tar", "_", "_v", "_u1_v"}) +
               (extension.empty() ? ".tif" : extension);
    // The first dash is optional but the second is always there, so the name is wrong either way.
    if (kind == "dashes")
        return prefix + generate.pick({"-u", "_u"}) + u + "-v" + v + extension;
    // The plain prefix keeps an underscore at its end from standing in for the missing one. The
    // next mistake can do without it, as it leaves out the underscore before v too.
    if (kind == "no underscore before u")
        return plainPrefix() + "u" + u + "_v" + v + extension;
    if (kind == "no underscores")
        return prefix + "u" + u + "v" + v + extension;
    // Begins at the first column past the last, u11 in uv and u10 in uv0, and stays below
    // 2147483647, so the name is refused for its column and not for a number that is too large.
    if (kind == "u past the columns")
        return prefix + "_u" + generate.digits(base + 10 + generate.below(2147483647u - 10 - base), true) + "_v" +
               v + extension;
    // In uv a 0 on either side is below the base. In uv0 the base is 0 itself, so the only smaller
    // number has a minus sign, tried on v.
    if (kind == "below the base") {
        if (form == Form::Uv)
            return prefix + (generate.chance(50) ? "_u0_v" + v : "_u" + u + "_v0") + extension;
        return prefix + "_u" + u + "_v-1" + extension;
    }
    if (kind == "number past 32 bits")
        return prefix + "_u" + u + "_v" + std::to_string(2147483648ull + generate.below(1u << 31) * 3ull) + extension;
    if (kind == "udim past 32 bits") {
        // Tiles whose UDIM number no longer fits: the highest row from column 7 on, or any higher row.
        const bool highestRow = generate.chance(50);
        // In the highest row column 7 gives 1001 + 7 + 2147482640 = 2147483648. The higher rows
        // stay under 1288490090, so u and v both fit an int and only the UDIM number made from
        // them does not.
        const std::int64_t column = highestRow ? 7 + generate.below(3) : generate.below(10);
        const std::int64_t row = highestRow ? highestTile.v : highestTile.v + 1 + generate.below(1u << 30);
        return prefix + "_u" + std::to_string(column + base) + "_v" + std::to_string(row + base) + extension;
    }
    if (kind == "empty prefix")
        return "_u" + u + "_v" + v + extension;
    if (kind == "prefix ends in a slash")
        return prefix + "/_u" + u + "_v" + v + extension;
    // The tag stands behind the last dot, as in wood.tif_u1_v1, and so belongs to the extension. A
    // dot is needed for that, so .x is used where the drawn extension is empty.
    return plainPrefix() + (extension.empty() ? ".x" : extension) + "_u" + u + "_v" + v;
}

// A name that is not a tile name of the conversion's from form is never changed.
TEST(ConvertNameProperty, NearMissesAreNeverChanged)
{
    NameGenerator generate;
    for (const Form from : allForms) {
        // Counted afresh for each form, since udim has its own list of mistakes.
        std::map<std::string, int> kinds;
        for (int i = 0; i < generatedNames; ++i) {
            const std::string name = nearMiss(generate, from, kinds);
            // Checked first, so that a damaged name which is valid after all is reported as such
            // and not as a failure of the conversion.
            ASSERT_EQ(parseTileName(name, from), std::nullopt)
                << naming::formText(from) << " " << i << ": " << testing::PrintToString(name);
            // The source form is among the targets as well: a conversion to the same form may not
            // tidy up a bad name either.
            for (const Form to : allForms) {
                for (const UdimSeparator separator : bothSeparators)
                    EXPECT_EQ(convertName(name, {from, to, separator}), name);
            }
        }
        // Shows that each mistake in the form's list was made at least once; otherwise a kind
        // could go untested without notice.
        EXPECT_EQ(kinds.size(), from == Form::Udim ? 11u : 15u);
    }
}

} // namespace
