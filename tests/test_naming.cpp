#include "naming/ModoToMariName.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

struct Case {
    const char* what;
    std::string input;
    std::string expected;
};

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
    {"prefix ends in a drive colon", "D:_u1_v1.tif", "D:_u1_v1.tif"},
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

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ModoToMariNameTest : public testing::TestWithParam<Case> {};

TEST_P(ModoToMariNameTest, Converts)
{
    const Case& c = GetParam();
    EXPECT_EQ(ModoToMariName(c.input), c.expected) << c.what << ": " << c.input;
}

INSTANTIATE_TEST_SUITE_P(Table, ModoToMariNameTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(ModoToMariName, EmbeddedNulByteIsKept)
{
    const std::string input("a\0b_u1_v1.tif", 13);
    EXPECT_EQ(ModoToMariName(input), std::string("a\0b.1001.tif", 12));
}

} // namespace
