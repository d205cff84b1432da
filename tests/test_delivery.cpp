/*
 * Tests how image headers and thumbnails are read, how tile sets are grouped into materials, and
 * what the delivery check reports about them. The table-driven suites write a small file into a
 * temporary folder, in some cases damage it, read it back and compare the result with the row. The
 * check's rules are first tried with a fake reader that serves invented headers, then with real
 * files read through their folders. Problems are compared by text and in order, so a change of
 * wording or sorting in the check has to be made here as well. The thumbnail tests come last, and
 * one of them reads files with huge claimed sizes in a child process under a memory limit.
 */
#include "delivery/DeliveryCheck.h"
#include "delivery/ImageFileReader.h"
#include "CaseName.h"
#include "ImageFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace delivery {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// ImageHeader. With it a failed comparison of two headers prints their text instead of their raw
// bytes.
void PrintTo(const ImageHeader& header, std::ostream* out) { *out << headerText(header); }

} // namespace delivery

namespace {

using delivery::ImageHeader;
using delivery::ProblemKind;

// --- Headers of real files -------------------------------------------------------------

struct HeaderCase {
    const char* what;
    // The part from the last dot on is handed to the reader as the extension, so this name decides
    // which format the file is read as.
    const char* name;
    // Gets the full path inside the temporary folder and has to create the file there, because the
    // test reads it straight afterwards.
    std::function<void(const std::string&)> write;
    // The values the header must report, given by hand in each row and not taken from the fixture.
    int width, height, channels;
    const char* sampleType;
    // For a rip-mapped EXR this is the number of widths times the number of heights, since each
    // pair of them is a level of its own.
    int levels;
    // This field and the two after it have defaults so that ordinary rows can end at levels. The
    // rows are positional, so one that sets deep or palette must spell out the fields before it,
    // as in "1, 1, false, true" for levels, parts, deep and palette.
    int parts = 1;
    bool deep = false;
    bool palette = false;
};

// Needs no shared state: each test makes its own folder and file from its row.
class Headers : public testing::TestWithParam<HeaderCase> {};

// Runs once a row: writes the file, reads its header with the real reader and compares the fields
// one by one, so that a failure names the field that is wrong.
TEST_P(Headers, AreReadFromTheFileAsItsLibraryWroteThem)
{
    const HeaderCase& row = GetParam();
    const TempFolder folder;
    row.write(folder.file(row.name));
    // Cut at the last dot, not the first: "a.1001.exr" gives ".exr". The case is kept, so the row
    // with "a.1001.PNG" passes ".PNG" and shows that the reader accepts capitals.
    const std::string extension = std::string(row.name).substr(std::string(row.name).rfind('.'));
    // Image libraries may print warnings to standard error by themselves. Capturing it here and
    // expecting nothing below holds the reader to reporting through the header alone.
    testing::internal::CaptureStderr();
    const ImageHeader header = delivery::ImageFileReader().read(folder.file(row.name), extension);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // An ASSERT, because the other fields mean nothing unless the file was read. The problem text
    // is added so that the reason shows in the failure.
    ASSERT_EQ(header.state, ImageHeader::State::Read) << header.problem;
    EXPECT_EQ(header.width, row.width);
    EXPECT_EQ(header.height, row.height);
    EXPECT_EQ(header.channels, row.channels);
    EXPECT_EQ(header.sampleType, row.sampleType);
    EXPECT_EQ(header.levels, row.levels);
    EXPECT_EQ(header.parts, row.parts);
    EXPECT_EQ(header.deep, row.deep);
    EXPECT_EQ(header.palette, row.palette);
}

using Few = fixtures::FewColours;

// A mip-mapped EXR of 64 × 32 has 7 levels, as its longer side halves through 64, 32, 16, 8, 4, 2
// and 1. With rip levels the widths and heights halve apart, 7 widths by 6 heights, so 42. Palette
// and 1-bit PNGs are expected in their expanded form, 3 or 4 channels or 1 channel of 8 bits, with
// the palette flag kept beside it. The two JPEGs with bytes after their end marker must still
// count as whole files.
INSTANTIATE_TEST_SUITE_P(
    Delivery, Headers,
    testing::Values(
        HeaderCase{"exr half rgb", "a.1001.exr", [](const std::string& p) { fixtures::writeExr(p, 24, 16, 3); }, 24, 16, 3, "16-bit float", 1},
        HeaderCase{"exr float grey", "a.1001.exr", [](const std::string& p) { fixtures::writeExr(p, 8, 8, 1, true); }, 8, 8, 1, "32-bit float", 1},
        HeaderCase{"tiled exr with levels", "a.1001.exr", [](const std::string& p) { fixtures::writeTiledExr(p, 64, 32); }, 64, 32, 3, "16-bit float", 7},
        HeaderCase{"tiff 8-bit rgb", "a.1001.tif", [](const std::string& p) { fixtures::writeTiff(p, 32, 16, 3); }, 32, 16, 3, "8-bit", 1},
        HeaderCase{"tiff 16-bit grey", "a.1001.tiff", [](const std::string& p) { fixtures::writeTiff(p, 16, 16, 1, 16); }, 16, 16, 1, "16-bit", 1},
        HeaderCase{"tx with levels", "a.1001.tx", [](const std::string& p) { fixtures::writeTiff(p, 32, 32, 4, 8, 3); }, 32, 32, 4, "8-bit", 3},
        HeaderCase{"png rgba", "a.1001.png", [](const std::string& p) { fixtures::writePng(p, 20, 10, 4); }, 20, 10, 4, "8-bit", 1},
        HeaderCase{"png grey, extension in capitals", "a.1001.PNG", [](const std::string& p) { fixtures::writePng(p, 4, 4, 1); }, 4, 4, 1, "8-bit", 1},
        HeaderCase{"jpeg rgb", "a.1001.jpg", [](const std::string& p) { fixtures::writeJpeg(p, 40, 24, 3); }, 40, 24, 3, "8-bit", 1},
        HeaderCase{"jpeg grey", "a.1001.jpeg", [](const std::string& p) { fixtures::writeJpeg(p, 8, 8, 1); }, 8, 8, 1, "8-bit", 1},
        HeaderCase{"exr written bottom up", "a.exr", [](const std::string& p) { fixtures::writeExr(p, 24, 40, 3, false, Imf::DECREASING_Y); }, 24, 40, 3, "16-bit float", 1},
        HeaderCase{"tiled exr of one level", "a.exr", [](const std::string& p) { fixtures::writeTiledExr(p, 40, 24, 16, Imf::ONE_LEVEL); }, 40, 24, 3, "16-bit float", 1},
        HeaderCase{"tiled exr with rip levels", "a.exr", [](const std::string& p) { fixtures::writeTiledExr(p, 64, 32, 16, Imf::RIPMAP_LEVELS); }, 64, 32, 3, "16-bit float", 7 * 6},
        HeaderCase{"tiled exr with rip levels, tiles in random order", "a.exr",
                   [](const std::string& p) { fixtures::writeTiledExr(p, 64, 32, 16, Imf::RIPMAP_LEVELS, Imf::RANDOM_Y); }, 64, 32, 3, "16-bit float", 7 * 6},
        HeaderCase{"tiled exr with mip levels written bottom up", "a.exr",
                   [](const std::string& p) { fixtures::writeTiledExr(p, 64, 64, 16, Imf::MIPMAP_LEVELS, Imf::DECREASING_Y); }, 64, 64, 3, "16-bit float", 7},
        HeaderCase{"deep exr", "a.exr", [](const std::string& p) { fixtures::writeDeepExr(p, 16, 8); }, 16, 8, 1, "32-bit float", 1, 1, true},
        HeaderCase{"multi-part exr", "a.exr", [](const std::string& p) { fixtures::writeMultiPartExr(p, 32, 16, 3); }, 32, 16, 3, "16-bit float", 1, 3},
        HeaderCase{"tiled tiff", "a.tif", [](const std::string& p) { fixtures::writeTiff(p, 40, 24, 3, 8, 1, 1, 16); }, 40, 24, 3, "8-bit", 1},
        HeaderCase{"tiff of directories first", "a.tif", [](const std::string& p) { fixtures::writeTiff(p, 32, 32, 3, 8, 1, 8, 0, true); }, 32, 32, 3, "8-bit", 1},
        HeaderCase{"tiled tx of directories first", "a.tx", [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 4, 8, 3, 1, 16, true); }, 64, 64, 4, "8-bit", 3},
        HeaderCase{"palette png as rgb", "a.png", [](const std::string& p) { fixtures::writeFewColoursPng(p, 10, 6, Few::Palette); }, 10, 6, 3, "8-bit", 1, 1, false, true},
        HeaderCase{"palette png with transparency as rgba", "a.png", [](const std::string& p) { fixtures::writeFewColoursPng(p, 10, 6, Few::TransparentPalette); }, 10, 6, 4, "8-bit", 1, 1, false, true},
        HeaderCase{"1-bit png as 8-bit", "a.png", [](const std::string& p) { fixtures::writeFewColoursPng(p, 10, 6, Few::OneBitGrey); }, 10, 6, 1, "8-bit", 1},
        HeaderCase{"jpeg with bytes after its end marker", "a.jpg",
                   [](const std::string& p) { fixtures::writeJpeg(p, 40, 24, 3); fixtures::append(p, std::string(4, '\0')); }, 40, 24, 3, "8-bit", 1},
        HeaderCase{"jpeg with a trailer after its end marker", "a.jpg",
                   [](const std::string& p) { fixtures::writeJpeg(p, 40, 24, 3); fixtures::append(p, std::string(6000, '\x55')); }, 40, 24, 3, "8-bit", 1}),
    caseName<HeaderCase>);

// --- Damaged files ---------------------------------------------------------------------

struct DamageCase {
    const char* what;
    const char* name;
    // Writes the file, whole in most rows. In a few rows the written file is already the broken
    // one, and then damage does nothing.
    std::function<void(const std::string&)> write;
    // Runs on the same path after write and changes the file in place, or leaves it as it is.
    std::function<void(const std::string&)> damage;
};

// Has no state of its own; the pair of write and damage in the row makes the whole case.
class DamagedFiles : public testing::TestWithParam<DamageCase> {};

// Whatever the damage, the reader must return a header in the Damaged state with some reason. The
// wording is left open here, because it may come from the image library.
TEST_P(DamagedFiles, AreReportedWithAReasonAndNothingOnStandardError)
{
    const DamageCase& row = GetParam();
    const TempFolder folder;
    const std::string path = folder.file(row.name);
    row.write(path);
    // Must follow write, since the cuts work on the file that is already there.
    row.damage(path);
    const std::string extension = std::string(row.name).substr(std::string(row.name).rfind('.'));
    testing::internal::CaptureStderr();
    const ImageHeader header = delivery::ImageFileReader().read(path, extension);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // If a damaged file is taken for a good one, the header text in the failure shows what the
    // reader believed it saw.
    EXPECT_EQ(header.state, ImageHeader::State::Damaged) << delivery::headerText(header);
    EXPECT_FALSE(header.problem.empty());
}

// The writers and damages below are named so that rows can pair them freely. Each takes only the
// path, which is the signature both function fields of DamageCase expect.
const auto exr = [](const std::string& p) { fixtures::writeExr(p, 64, 64, 3); };
const auto tiledExr = [](const std::string& p) { fixtures::writeTiledExr(p, 64, 64); };
const auto tiff = [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3); };
// Four levels for a width and height of 64, so 64, 32, 16 and 8 a side. The two rows that cut this
// file at 90 % and 99 % rely on there being several levels.
const auto tx = [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3, 8, 4); };
const auto png = [](const std::string& p) { fixtures::writePng(p, 64, 64, 3); };
const auto jpeg = [](const std::string& p) { fixtures::writeJpeg(p, 64, 64, 3); };
const auto half = [](const std::string& p) { fixtures::cutToShare(p, 0.5); };
// The second argument is the number of bytes that stay, here the first 20. Tests further down have
// local variables of this same name, which hide this one.
const auto header = [](const std::string& p) { fixtures::cutShort(p, 20); };
const auto empty = [](const std::string& p) { fixtures::cutShort(p, 0); };
// The mildest cut: the size is taken from the file as it is now, and one byte less is kept. It
// fails only a reader that checks where the data ends and not just that the header parses.
const auto lastByte = [](const std::string& p) { fixtures::cutShort(p, std::filesystem::file_size(p) - 1); };
const auto tenth = [](const std::string& p) { fixtures::cutToShare(p, 0.1); };
const auto bottomUpExr = [](const std::string& p) { fixtures::writeExr(p, 64, 64, 3, false, Imf::DECREASING_Y); };
const auto bottomUpTiledExr = [](const std::string& p) { fixtures::writeTiledExr(p, 64, 64, 16, Imf::MIPMAP_LEVELS, Imf::DECREASING_Y); };
// With a random tile order the place of a tile in the file says nothing about its place in the
// image, so a reader cannot judge a cut by looking at the last tile alone.
const auto randomTiledExr = [](const std::string& p) { fixtures::writeTiledExr(p, 64, 64, 16, Imf::MIPMAP_LEVELS, Imf::RANDOM_Y); };
const auto ripExr = [](const std::string& p) { fixtures::writeTiledExr(p, 64, 64, 16, Imf::RIPMAP_LEVELS); };
const auto multiPartExr = [](const std::string& p) { fixtures::writeMultiPartExr(p, 64, 64, 3); };
// The last argument puts the directories first. The end of the file is then pixel data, so taking
// away the last byte leaves the directories whole and shortens only a strip.
const auto tiffDataLast = [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3, 8, 1, 16, 0, true); };
const auto tiledTiffDataLast = [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3, 8, 1, 1, 16, true); };
// The same layout with four levels: the cut then falls into pixel data of the smallest level while
// the bigger ones stay whole.
const auto txDataLast = [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3, 8, 4, 4, 0, true); };
// Cut just after a 0xff byte of the scan data and the 0 that follows it.
const auto cutAfterStuffedFf = [](const std::string& p) {
    // Binary mode matters, as the search below is for exact byte values and the position found is
    // used as a file size.
    std::ifstream in(p, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length of 2 is given because the literal holds a zero byte; without it the string would
    // end after ff and match any marker. In JPEG scan data a data byte ff is followed by 00 to set
    // it apart from a marker.
    const std::size_t at = bytes.rfind(std::string("\xff\x00", 2));
    // ASSERT returns from the lambda only, which it can do because the lambda returns nothing. If
    // the pair is not found the file stays whole and the failure is reported here.
    ASSERT_NE(at, std::string::npos);
    // Keeps the pair itself, so the file ends in ff 00. That resembles the end marker ff d9 up to
    // the last byte, and a reader that looks only for ff in the last place but one would be
    // misled.
    fixtures::cutShort(p, at + 2);
};
// Replaces the whole content: 4096 bytes are plenty for a header, so the file must be refused for
// what it holds and not for its length.
const auto garbage = [](const std::string& p) { std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); };

// Rows with an empty damage are broken as written: a PNG under a JPEG name, an EXR whose writer
// stopped at row 32 of 64, and TIFFs that claim far more than they hold. For the two cuts of the
// tx, count pixels alone: the levels hold 4096, 1024, 256 and 64, together 5440. 90 % is 4896,
// inside the second level, which ends at 5120; 99 % is 5385, just past the third, which ends at
// 5376.
INSTANTIATE_TEST_SUITE_P(
    Delivery, DamagedFiles,
    testing::Values(DamageCase{"exr cut in half", "a.exr", exr, half}, DamageCase{"exr cut in its header", "a.exr", exr, header},
                    DamageCase{"exr empty", "a.exr", exr, empty}, DamageCase{"exr of other bytes", "a.exr", exr, garbage},
                    DamageCase{"exr without its last byte", "a.exr", exr, lastByte},
                    DamageCase{"tiled exr cut in half", "a.exr", tiledExr, half},
                    DamageCase{"tiled exr without its last byte", "a.exr", tiledExr, lastByte},
                    DamageCase{"tiff cut in half", "a.tif", tiff, half}, DamageCase{"tiff cut in its header", "a.tif", tiff, header},
                    DamageCase{"tiff empty", "a.tif", tiff, empty}, DamageCase{"tiff of other bytes", "a.tx", tiff, garbage},
                    DamageCase{"tx cut in its last level", "a.tx", tx, [](const std::string& p) { fixtures::cutToShare(p, 0.99); }},
                    DamageCase{"tx cut in its second level", "a.tx", tx, [](const std::string& p) { fixtures::cutToShare(p, 0.9); }},
                    DamageCase{"tiff without its last byte", "a.tif", tiff, lastByte},
                    DamageCase{"png cut in half", "a.png", png, half}, DamageCase{"png cut in its header", "a.png", png, header},
                    DamageCase{"png empty", "a.png", png, empty}, DamageCase{"png of other bytes", "a.png", png, garbage},
                    DamageCase{"png without its last byte", "a.png", png, lastByte},
                    DamageCase{"jpeg cut in half", "a.jpg", jpeg, half}, DamageCase{"jpeg cut in its header", "a.jpg", jpeg, header},
                    DamageCase{"jpeg empty", "a.jpg", jpeg, empty}, DamageCase{"jpeg of other bytes", "a.jpg", jpeg, garbage},
                    DamageCase{"a png named jpeg", "a.jpg", png, [](const std::string&) {}},
                    // Cut files of every layout: whatever order the blocks were written
                    // in, the cut loses some block's end.
                    DamageCase{"exr written bottom up cut to a tenth", "a.exr", bottomUpExr, tenth},
                    DamageCase{"exr of a writer that stopped half way", "a.exr",
                               [](const std::string& p) { fixtures::writeExr(p, 64, 64, 3, false, Imf::INCREASING_Y, 32); }, [](const std::string&) {}},
                    DamageCase{"exr written bottom up cut in half", "a.exr", bottomUpExr, half},
                    DamageCase{"exr written bottom up without its last byte", "a.exr", bottomUpExr, lastByte},
                    DamageCase{"tiled exr written bottom up cut in half", "a.exr", bottomUpTiledExr, half},
                    DamageCase{"tiled exr of random order cut in half", "a.exr", randomTiledExr, half},
                    DamageCase{"tiled exr of random order without its last byte", "a.exr", randomTiledExr, lastByte},
                    DamageCase{"rip-mapped exr without its last byte", "a.exr", ripExr, lastByte},
                    DamageCase{"multi-part exr cut at 99 %", "a.exr", multiPartExr, [](const std::string& p) { fixtures::cutToShare(p, 0.99); }},
                    DamageCase{"multi-part exr without its last byte", "a.exr", multiPartExr, lastByte},
                    DamageCase{"deep exr without its last byte", "a.exr", [](const std::string& p) { fixtures::writeDeepExr(p, 16, 8); }, lastByte},
                    DamageCase{"tiff cut inside its last strip", "a.tif", tiffDataLast, lastByte},
                    DamageCase{"tiled tiff cut inside its last tile", "a.tif", tiledTiffDataLast, lastByte},
                    DamageCase{"tx cut inside its smallest level", "a.tx", txDataLast, lastByte},
                    DamageCase{"tiff of raw strips of 32768 rows in a few bytes each", "a.tif",
                               [](const std::string& p) { fixtures::writeHostileTiff(p, 4096, 65536, false, 2); }, [](const std::string&) {}},
                    DamageCase{"tiff of one raw strip of 65536 × 65536 in a few bytes", "a.tif",
                               [](const std::string& p) { fixtures::writeHostileTiff(p, 65536, 65536, false); }, [](const std::string&) {}},
                    DamageCase{"tiff of a side beyond 2^31", "a.tif",
                               [](const std::string& p) { fixtures::writeHostileTiff(p, 0x80000000u, 1, true); }, [](const std::string&) {}},
                    DamageCase{"jpeg cut to end in ff and another byte", "a.jpg", jpeg, cutAfterStuffedFf}),
    caseName<DamageCase>);

// The sides are unsigned 32-bit numbers in the TIFF but int in the header. Taken as int,
// 2147483648 would turn negative and 4294967295 would become -1, so the message must be made from
// the unsigned values.
TEST(DeliveryHeaders, OfSidesBeyondWhatAnImageCanHaveAreDamagedAndSaySoInPositiveNumbers)
{
    const TempFolder folder;
    // Here the width is the side out of range and in the second file it is the height, so that
    // both are checked apart from each other.
    fixtures::writeHostileTiff(folder.file("a.tif"), 0x80000000u, 3, true);
    EXPECT_EQ(delivery::headerText(delivery::ImageFileReader().read(folder.file("a.tif"), ".tif")),
              "cannot be read: its header claims 2147483648 × 3 pixels, which no image can have");
    fixtures::writeHostileTiff(folder.file("b.tif"), 7, 0xffffffffu, true);
    EXPECT_EQ(delivery::headerText(delivery::ImageFileReader().read(folder.file("b.tif"), ".tif")),
              "cannot be read: its header claims 7 × 4294967295 pixels, which no image can have");
}

// Keeps two states apart: NotRead for an extension the reader does not handle, and Damaged for a
// handled extension whose file cannot be read.
TEST(DeliveryHeaders, FileOfAnotherFormatIsNotReadAndAMissingFileIsDamaged)
{
    const TempFolder folder;
    // The content is not a real picture, yet the result is NotRead and not Damaged.
    folder.write("a.1001.tga", "tga");
    EXPECT_EQ(delivery::ImageFileReader().read(folder.file("a.1001.tga"), ".tga").state, ImageHeader::State::NotRead);
    const ImageHeader missing = delivery::ImageFileReader().read(folder.file("gone.png"), ".png");
    EXPECT_EQ(missing.state, ImageHeader::State::Damaged);
    // This is the system's own text for a missing file, so the reader has to keep the error of the
    // failed open and not replace it with a complaint about the format.
    EXPECT_EQ(missing.problem, "No such file or directory");
}

// --- Materials -------------------------------------------------------------------------

struct ChannelCase {
    const char* what;
    // The part of a file name before the tile number, separator and extension, as TileSet holds it
    // in prefix.
    const char* prefix;
    // An empty string means that the prefix names no channel.
    const char* channel;
};

// Needs no fixture state, since channelOf works on the text alone.
class Channels : public testing::TestWithParam<ChannelCase> {};

TEST_P(Channels, AreTheLastWordOfThePrefix)
{
    EXPECT_EQ(delivery::channelOf(GetParam().prefix), GetParam().channel);
}

// The last underscore or dot splits the prefix, and there must be text on both sides of it.
// "hero_skin_v2_Roughness" gives "Roughness", while "_wood" has nothing before its separator and
// "wood_" nothing after it, so both give no channel.
INSTANTIATE_TEST_SUITE_P(Delivery, Channels,
                         testing::Values(ChannelCase{"after an underscore", "skin_BaseColor", "BaseColor"},
                                         ChannelCase{"after a dot", "skin.Normal", "Normal"},
                                         ChannelCase{"the last of several words", "hero_skin_v2_Roughness", "Roughness"},
                                         ChannelCase{"none without a separator", "wood", ""},
                                         ChannelCase{"none after a leading separator", "_wood", ""},
                                         ChannelCase{"none after a trailing separator", "wood_", ""}),
                         caseName<ChannelCase>);

// Turns pairs of folder number and file name into set members in the same order. The order counts
// because the tiles of a set refer to their members by position.
std::vector<naming::SetMember> membersOf(const std::vector<std::pair<std::size_t, std::string>>& names)
{
    std::vector<naming::SetMember> members;
    for (const auto& [folder, name] : names)
        members.push_back({folder, name});
    return members;
}

// Sets form a material when folder, extension and stem agree, the stem being the prefix up to and
// including the separator before its last word. A stem with a single set makes no material.
TEST(DeliveryMaterials, GroupSetsOfOneFolderAndExtensionThatDifferInTheirLastWordOnly)
{
    // Five sets must stay out. skin_Height has another extension, skin.Mask has the stem "skin."
    // and not "skin_", and wood names no channel. In folder 1 eye_Normal has no partner. The skin
    // sets of folder 1 must not join those of folder 0.
    const std::vector<std::pair<std::size_t, std::string>> names{
        {0, "skin_BaseColor.1001.png"}, {0, "skin_Normal.1001.png"}, {0, "skin_Roughness.1001.png"},
        {0, "skin_Height.1001.exr"},    {0, "skin.Mask.1001.png"},   {0, "wood.1001.png"},
        {1, "skin_BaseColor.1001.png"}, {1, "eye_Normal.1001.png"},  {1, "skin_Normal.1001.png"},
    };
    const std::vector<naming::SetMember> members = membersOf(names);
    // Has to stay alive while the materials are looked at, because they refer to these sets by
    // index.
    const std::vector<naming::TileSet> sets = naming::groupTileSets(members, naming::Form::Udim);
    std::vector<std::vector<std::string>> grouped;
    for (const delivery::Material& material : delivery::groupMaterials(sets)) {
        // Each material is flattened into a row of strings, folder, stem, extension and then its
        // channels' prefixes, so that one comparison covers everything and a failure prints
        // readably.
        grouped.push_back({std::to_string(material.folder), material.stem, material.extension});
        for (std::size_t set : material.channels)
            grouped.back().push_back(sets[set].prefix);
    }
    // The order is part of the expectation: materials by folder, and channels in the order of
    // their sets.
    const std::vector<std::vector<std::string>> expected{
        {"0", "skin_", ".png", "skin_BaseColor", "skin_Normal", "skin_Roughness"},
        {"1", "skin_", ".png", "skin_BaseColor", "skin_Normal"},
    };
    EXPECT_EQ(grouped, expected);
}

// --- The check over headers given by a fake reader -------------------------------------

// Headers by file name; every other file reads as 64 × 64, 3 channels, 8-bit.
class FakeReader : public delivery::HeaderReader {
public:
    // Keyed by the bare file name, so equal names in two folders would get the same header. The
    // rows that use it keep to one folder.
    std::map<std::string, ImageHeader> headers;
    // Records each path asked for, in order, so that a test can tell how often and where the check
    // read. It is mutable because read is const in the interface.
    mutable std::vector<std::string> paths;

    // Answers from the table without touching the disk, so the files named in the rows need not
    // exist. The extension is ignored: a row that wants a format to be unread has to give that
    // header itself.
    ImageHeader read(const std::string& path, const std::string&) const override
    {
        paths.push_back(path);
        // For "tex/wood.1001.exr" this gives "wood.1001.exr". Without a slash rfind returns npos,
        // and npos + 1 wraps to 0, so the whole path is taken.
        const std::string name = path.substr(path.rfind('/') + 1);
        if (const auto found = headers.find(name); found != headers.end())
            return found->second;
        return shaped(64, 64, 3, "8-bit");
    }
    // Builds the header of a file that was read, with just the fields the rows vary. The rest keep
    // their defaults, so two calls with equal arguments give equal headers.
    static ImageHeader shaped(int width, int height, int channels, const char* type)
    {
        ImageHeader header;
        // Must be set by hand, as a default ImageHeader stands for a file that was not read. The
        // last row of the checks relies on that default.
        header.state = ImageHeader::State::Read;
        header.width = width;
        header.height = height;
        header.channels = channels;
        header.sampleType = type;
        return header;
    }
};

// Works on its own copy, so it can wrap a call of shaped inside a row.
ImageHeader paletted(ImageHeader header)
{
    header.palette = true;
    return header;
}

// A Problem in a form that can be written by hand: the set is given by its prefix and not by its
// index in the report, which would shift whenever sets are added.
struct ProblemLine {
    ProblemKind kind;
    std::string set;
    // What this holds depends on the kind. Missing tiles are listed one by one, a differing range
    // is given as its first and last tile, so {1001, 1001} is a range of one tile, and the kinds
    // about a file name that file's tile.
    std::vector<int> tiles;
    // Empty for problems of a whole set, such as missing tiles, which no file can be blamed for.
    std::string file;
    std::string message;
    // Compares the members one by one, so a row must match in kind, set, tiles, file and the exact
    // message.
    bool operator==(const ProblemLine&) const = default;
};

// Found by argument-dependent lookup like the one for ImageHeader, here in the unnamed namespace
// that holds ProblemLine.
void PrintTo(const ProblemLine& line, std::ostream* out)
{
    *out << delivery::kindText(line.kind) << " " << line.set << " [" << line.file << "] " << line.message;
}

struct CheckCase {
    const char* what;
    std::vector<std::string> names;
    // Only the files that differ from the fake reader's usual 64 × 64, 3 channels and 8-bit need
    // an entry.
    std::map<std::string, ImageHeader> headers;
    // In the order the check reports them. An empty list is a claim too: the check must stay
    // silent.
    std::vector<ProblemLine> problems;
};

// The row carries the whole input, so the fixture stays empty.
class Checks : public testing::TestWithParam<CheckCase> {};

// Runs the check on names and invented headers, which tries its rules apart from the image
// libraries. It also checks how the reader is used.
TEST_P(Checks, FindEachProblemOfTheDelivery)
{
    const CheckCase& row = GetParam();
    std::vector<naming::SetMember> members;
    for (const std::string& name : row.names)
        members.push_back({0, name});
    FakeReader reader;
    reader.headers = row.headers;
    // The folder ends in a slash and the paths are expected as "tex/" plus the name, so joining
    // must not add a second slash. All members carry folder number 0, the index into this list.
    const delivery::DeliveryReport report = delivery::checkDelivery({"tex/"}, members, naming::Form::Udim, reader);
    std::vector<ProblemLine> found;
    // A problem holds the index of its set in the report, so the prefix is looked up in
    // report.sets.
    for (const delivery::Problem& problem : report.problems)
        found.push_back({problem.kind, report.sets[problem.set].prefix, problem.tiles, problem.file, problem.message});
    EXPECT_EQ(found, row.problems);
    EXPECT_EQ(report.fileCount, row.names.size());
    // As many reads as files: none is skipped because of a problem in its set, and none is read a
    // second time to find the shape of the set.
    EXPECT_EQ(reader.paths.size(), row.names.size());
    // Needs at least one name in a row, and the first name listed must be the file the check reads
    // first. A new row has to keep to that.
    EXPECT_EQ(reader.paths.front(), "tex/" + row.names.front());
}

// Three channels of one material with tiles 1001 to 1003 each. By itself it is free of problems,
// and most rows about channels change just one thing in it.
const std::vector<std::string> threeChannels{
    "skin_BaseColor.1001.png", "skin_BaseColor.1002.png", "skin_BaseColor.1003.png",
    "skin_Normal.1001.png",    "skin_Normal.1002.png",    "skin_Normal.1003.png",
    "skin_Roughness.1001.png", "skin_Roughness.1002.png", "skin_Roughness.1003.png",
};

// Takes the names by value and shrinks the copy, so the shared list stays as it is for the other
// rows. A name in gone that is not in the list is passed over without notice.
std::vector<std::string> without(std::vector<std::string> names, const std::vector<std::string>& gone)
{
    std::erase_if(names, [&](const std::string& name) { return std::find(gone.begin(), gone.end(), name) != gone.end(); });
    return names;
}

// Added names go to the end and not to their sorted place. Thus skin_BaseColor.1005.png follows
// the Roughness tiles, and the grouping has to find its set without the names being neighbours.
std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string>& added)
{
    names.insert(names.end(), added.begin(), added.end());
    return names;
}

// A channel is measured against the tiles its material's channels have together. Lacking 1002
// leaves the range 1001-1003 intact, so only lacking an end tile adds a range problem. 1004 is not
// missed when 1005 is added, as no channel has it. Sizes are compared within a set: the two sound
// 32 × 32 Normal tiles agree, though other channels are 64 × 64. UDIM numbers grow by 10 a row, so
// 1191 lies 18 rows above 1011 and is stray, while 1101 is 10 rows above 1001 and is not.
INSTANTIATE_TEST_SUITE_P(
    Delivery, Checks,
    testing::Values(
        CheckCase{"a clean delivery", threeChannels, {}, {}},
        CheckCase{"a channel without a middle tile",
                  without(threeChannels, {"skin_Normal.1002.png"}),
                  {},
                  {{ProblemKind::MissingTiles, "skin_Normal", {1002}, "", "skin_Normal lacks 1002, which skin_BaseColor and skin_Roughness have"}}},
        CheckCase{"a channel without its last tiles lacks them and covers less",
                  without(threeChannels, {"skin_Roughness.1002.png", "skin_Roughness.1003.png"}),
                  {},
                  {{ProblemKind::MissingTiles, "skin_Roughness", {1002, 1003}, "", "skin_Roughness lacks 1002-1003, which skin_BaseColor and skin_Normal have"},
                   {ProblemKind::RangeDiffers, "skin_Roughness", {1001, 1001}, "", "skin_Roughness covers 1001, its material 1001-1003"}}},
        CheckCase{"a tile only one channel has",
                  with(threeChannels, {"skin_BaseColor.1005.png"}),
                  {},
                  {{ProblemKind::MissingTiles, "skin_Normal", {1005}, "", "skin_Normal lacks 1005, which skin_BaseColor has"},
                   {ProblemKind::RangeDiffers, "skin_Normal", {1001, 1003}, "", "skin_Normal covers 1001-1003, its material 1001-1005"},
                   {ProblemKind::MissingTiles, "skin_Roughness", {1005}, "", "skin_Roughness lacks 1005, which skin_BaseColor has"},
                   {ProblemKind::RangeDiffers, "skin_Roughness", {1001, 1003}, "", "skin_Roughness covers 1001-1003, its material 1001-1005"}}},
        CheckCase{"one tile of a lower resolution",
                  threeChannels,
                  {{"skin_Normal.1002.png", FakeReader::shaped(32, 32, 3, "8-bit")}},
                  {{ProblemKind::OddHeader, "skin_Normal", {1002}, "skin_Normal.1002.png", "1002 is 32 × 32, the set is 64 × 64"}}},
        CheckCase{"one tile of other channels and bit depth",
                  threeChannels,
                  {{"skin_BaseColor.1003.png", FakeReader::shaped(64, 64, 4, "16-bit")}},
                  {{ProblemKind::OddHeader, "skin_BaseColor", {1003}, "skin_BaseColor.1003.png", "1003 has 4 channels, the set 3; is 16-bit, the set is 8-bit"}}},
        CheckCase{"an odd first tile: the set's shape is most tiles'",
                  {"wood.1001.exr", "wood.1002.exr", "wood.1003.exr", "wood.1004.exr"},
                  {{"wood.1001.exr", FakeReader::shaped(32, 32, 3, "8-bit")}},
                  {{ProblemKind::OddHeader, "wood", {1001}, "wood.1001.exr", "1001 is 32 × 32, the set is 64 × 64"}}},
        CheckCase{"an 8-bit first tile among 16-bit tiles",
                  {"wood.1001.tif", "wood.1002.tif", "wood.1003.tif", "wood.1004.tif"},
                  {{"wood.1002.tif", FakeReader::shaped(64, 64, 3, "16-bit")},
                   {"wood.1003.tif", FakeReader::shaped(64, 64, 3, "16-bit")},
                   {"wood.1004.tif", FakeReader::shaped(64, 64, 3, "16-bit")}},
                  {{ProblemKind::OddHeader, "wood", {1001}, "wood.1001.tif", "1001 is 8-bit, the set is 16-bit"}}},
        CheckCase{"a palette png in a set of rgb pngs",
                  {"wood.1001.png", "wood.1002.png", "wood.1003.png"},
                  {{"wood.1002.png", paletted(FakeReader::shaped(64, 64, 3, "8-bit"))}},
                  {}},
        CheckCase{"an rgb png in a set of palette pngs",
                  {"wood.1001.png", "wood.1002.png", "wood.1003.png"},
                  {{"wood.1001.png", paletted(FakeReader::shaped(64, 64, 3, "8-bit"))},
                   {"wood.1003.png", paletted(FakeReader::shaped(64, 64, 3, "8-bit"))}},
                  {{ProblemKind::OddHeader, "wood", {1002}, "wood.1002.png", "1002 is not of a palette, the set is"}}},
        CheckCase{"a damaged tile is left out of the set's shape",
                  threeChannels,
                  {{"skin_Normal.1001.png", delivery::damagedHeader("not a PNG file")},
                   {"skin_Normal.1002.png", FakeReader::shaped(32, 32, 3, "8-bit")},
                   {"skin_Normal.1003.png", FakeReader::shaped(32, 32, 3, "8-bit")}},
                  {{ProblemKind::Unreadable, "skin_Normal", {1001}, "skin_Normal.1001.png", "1001 cannot be read: not a PNG file"}}},
        CheckCase{"a stray tile far above the rest",
                  {"wood.1001.exr", "wood.1002.exr", "wood.1011.exr", "wood.1191.exr"},
                  {},
                  {{ProblemKind::StrayTile, "wood", {1191}, "wood.1191.exr", "1191 lies far from the set's other tiles, 1001-1011"}}},
        CheckCase{"tiles ten rows apart are not stray",
                  {"wood.1001.exr", "wood.1101.exr"},
                  {},
                  {}},
        CheckCase{"files of a format not read are only counted",
                  {"wood.1001.tga", "wood.1002.tga"},
                  {{"wood.1001.tga", ImageHeader{}}, {"wood.1002.tga", ImageHeader{}}},
                  {}}),
    caseName<CheckCase>);

// --- The check over real files ---------------------------------------------------------

TEST(DeliveryCheck, FindsEachProblemInRealFilesAndNoneInACleanDelivery)
{
    // Both folders get the same delivery, except for three faults put into the second. The clean
    // one shows that the check does not raise those problems without cause.
    const TempFolder clean;
    const TempFolder faulty;
    const std::vector<std::string> channels{"BaseColor", "Normal", "Roughness"};
    // Two lists, because the faulty delivery has one name less: a tile that was never delivered is
    // not listed either.
    std::vector<std::string> cleanNames, faultyNames;
    for (const std::string& channel : channels)
        for (int udim : {1001, 1002, 1011, 1012}) {
            const std::string name = "skin_" + channel + "." + std::to_string(udim) + ".png";
            fixtures::writePng(clean.file(name), 16, 16, 3);
            cleanNames.push_back(name);
            // Skipped after the clean copy is written. 1011 lies between the first and last tile,
            // so it gives a missing tile but no differing range.
            if (channel == "Normal" && udim == 1011)
                continue; // a tile this channel lacks
            // One Roughness tile is 8 × 8 among tiles of 16 × 16, which makes it the odd one
            // against the three others of its set.
            fixtures::writePng(faulty.file(name), channel == "Roughness" && udim == 1002 ? 8 : 16, channel == "Roughness" && udim == 1002 ? 8 : 16, 3);
            faultyNames.push_back(name);
        }
    // A set with no partner of the same stem, so it is compared with no other channel and only the
    // state of its own files can give a problem.
    for (int udim : {1001, 1002, 1003}) {
        const std::string name = "rock_Height." + std::to_string(udim) + ".exr";
        fixtures::writeExr(clean.file(name), 8, 8, 1, true);
        fixtures::writeExr(faulty.file(name), 8, 8, 1, true);
        cleanNames.push_back(name);
        faultyNames.push_back(name);
    }
    // Done after the loop, on a file that was written whole. The name stays in the list, so the
    // check meets a file that is there but cut.
    fixtures::cutToShare(faulty.file("rock_Height.1002.exr"), 0.6);

    // Runs the check with the real reader on one folder and gives back a line a problem, its kind
    // followed by its message.
    const auto check = [](const TempFolder& folder, const std::vector<std::string>& names) {
        std::vector<naming::SetMember> members;
        for (const std::string& name : names)
            members.push_back({0, name});
        std::vector<std::string> lines;
        const delivery::DeliveryReport report =
            delivery::checkDelivery({folder.path()}, members, naming::Form::Udim, delivery::ImageFileReader());
        // The message is cut at its first colon, which drops the reason after "cannot be read"
        // because the test does not fix that wording. Without a colon find returns npos and substr
        // keeps the whole message.
        for (const delivery::Problem& problem : report.problems)
            lines.push_back(std::string(delivery::kindText(problem.kind)) + " " + problem.message.substr(0, problem.message.find(':')));
        return lines;
    };
    EXPECT_EQ(check(clean, cleanNames), std::vector<std::string>{});
    // The order follows the sets and not the order the faults were made in: rock_Height comes
    // before the skin sets, and Normal before Roughness.
    const std::vector<std::string> expected{
        "unreadable 1002 cannot be read",
        "missing-tiles skin_Normal lacks 1011, which skin_BaseColor and skin_Roughness have",
        "odd-header 1002 is 8 × 8, the set is 16 × 16",
    };
    EXPECT_EQ(check(faulty, faultyNames), expected);
}

// The check opens each folder once and each file through it: what it reads of a file is
// what reading that file by its path gives, in whatever order the sets come back to its
// folder, and a folder or file gone since it was listed says so as by its path.
TEST(DeliveryCheck, ReadsEachFileThroughItsFolderAsByItsPath)
{
    const TempFolder root;
    // The third path is only named and never created, so it plays a folder that vanished after it
    // was listed.
    const std::vector<std::string> folders{root.makeFolder("first"), root.makeFolder("second"), root.file("gone")};
    // One list a folder, with the same index as in folders, which later becomes the folder number
    // of the members.
    std::vector<std::string> names[3];
    for (int udim : {1001, 1002}) {
        // The same names in the first two folders, of other sizes, so that a file read
        // in the wrong folder shows.
        for (int f = 0; f < 2; ++f) {
            // 16 in the first folder and 8 in the second. As the file names are equal, the size is
            // what tells which folder a file was read from.
            const int side = f == 0 ? 16 : 8;
            const std::string base = "skin_BaseColor." + std::to_string(udim) + ".png";
            const std::string normal = "skin_Normal." + std::to_string(udim) + ".jpg";
            fixtures::writePng(delivery::filePath(folders[f], base), side, side, 3);
            fixtures::writeJpeg(delivery::filePath(folders[f], normal), side, side, 3);
            names[f].insert(names[f].end(), {base, normal});
        }
        const std::string height = "rock_Height." + std::to_string(udim) + ".tif";
        // Only the first folder gets a third set, so the folders have 3, 2 and 1 sets and the
        // turns taken below have uneven lengths.
        fixtures::writeTiff(delivery::filePath(folders[0], height), 4, 4, 1);
        names[0].push_back(height);
        // Listed without a file being written, as the folder itself does not exist.
        names[2].push_back("skin_BaseColor." + std::to_string(udim) + ".png");
    }
    // Removed from the disk but not from names, so the check still has to report on it.
    std::filesystem::remove(delivery::filePath(folders[1], "skin_Normal.1002.jpg")); // listed, then gone
    std::vector<naming::SetMember> members;
    for (std::size_t f = 0; f < 3; ++f)
        for (const std::string& name : names[f])
            members.push_back({f, name});

    // The sets taken in turns from each folder: first, second, gone, first, second, first.
    std::vector<naming::TileSet> sets = naming::groupTileSets(members, naming::Form::Udim);
    // The rank of a set is how many sets of its own folder come before it. Folders 0, 0, 0, 1, 1,
    // 2 give the ranks 0, 1, 2, 0, 1, 0.
    std::vector<std::size_t> rank(sets.size());
    // Counts the sets met so far in each folder. The index operator starts a new folder at zero.
    std::map<std::size_t, std::size_t> seen;
    for (std::size_t s = 0; s < sets.size(); ++s)
        rank[s] = seen[sets[s].folder]++;
    std::vector<std::size_t> order(sets.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting by rank puts the first set of each folder first, then the second ones, then the
    // third. The sort has to be stable so that sets of equal rank keep the order of their folders.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank[a] < rank[b]; });
    std::vector<naming::TileSet> turns;
    std::vector<std::size_t> folderOrder;
    for (std::size_t s : order) {
        turns.push_back(sets[s]);
        folderOrder.push_back(sets[s].folder);
    }
    // Guards the point of the test. The order must leave a folder and come back to it, or a check
    // that loses track of its open folder would pass unseen.
    ASSERT_EQ(folderOrder, (std::vector<std::size_t>{0, 1, 2, 0, 1, 0}));

    // This call takes ready sets in place of a naming form, which is what lets the test choose the
    // order in which the folders are visited.
    const delivery::DeliveryReport report = delivery::checkDelivery(folders, members, turns, delivery::ImageFileReader());
    // Header text by path below the root, filled from the report to be looked up afterwards.
    std::map<std::string, std::string> read;
    for (std::size_t s = 0; s < report.sets.size(); ++s) {
        const naming::TileSet& set = report.sets[s];
        for (std::size_t t = 0; t < set.tiles.size(); ++t) {
            // Leads from a tile back to its file: the entry of the tile is a position in members,
            // and the folder of the set is a position in folders.
            const std::string path = delivery::filePath(folders[set.folder], members[set.tiles[t].entry].name);
            // Compares whole headers, failed ones included, so a missing file must give the same
            // state and the same reason both ways.
            EXPECT_EQ(report.headers[s][t], delivery::ImageFileReader().read(path, set.extension)) << path;
            // Drops the root's path and the slash after it, which leaves keys such as
            // "first/skin_BaseColor.1002.png".
            read[path.substr(root.path().size() + 1)] = delivery::headerText(report.headers[s][t]);
        }
    }
    // Twelve members, 6, 4 and 2 by folder, must give twelve different paths, so no file was
    // dropped or taken twice. It has to come before the lookups below, as indexing a map adds a
    // missing key.
    EXPECT_EQ(read.size(), members.size());
    // These fixed texts are needed besides the comparison above, which would also hold if both
    // ways of reading were wrong in the same manner.
    EXPECT_EQ(read["first/skin_BaseColor.1002.png"], "16 × 16, 3 channels, 8-bit");
    EXPECT_EQ(read["second/skin_BaseColor.1002.png"], "8 × 8, 3 channels, 8-bit");
    EXPECT_EQ(read["second/skin_Normal.1001.jpg"], "8 × 8, 3 channels, 8-bit");
    EXPECT_EQ(read["second/skin_Normal.1002.jpg"], "cannot be read: No such file or directory");
    EXPECT_EQ(read["first/rock_Height.1001.tif"], "4 × 4, 1 channel, 8-bit");
    EXPECT_EQ(read["gone/skin_BaseColor.1001.png"], "cannot be read: No such file or directory");
}

} // namespace

// --- Thumbnails ------------------------------------------------------------------------

#include "delivery/ReadBudget.h"
#include "delivery/Thumbnail.h"

namespace {

struct ThumbnailCase {
    const char* what;
    const char* name;
    // Writes an image whose longer side is 64. The pixel test counts on that for its step of 4.
    std::function<void(const std::string&)> write;
    int width, height; // of the picture for a side of 16
    // A negative value turns the pixel comparison off, and then only the size of the picture is
    // checked.
    int tolerance;     // how far a sample may be from the pattern (lossy formats, half floats)
};

// Has no members, since each row brings its own file.
class Thumbnails : public testing::TestWithParam<ThumbnailCase> {};

// Asks for a picture of at most 16 pixels a side, checks its size and, where the row allows it,
// compares its pixels with the fixture's pattern.
TEST_P(Thumbnails, FitTheSideAndShowThePixels)
{
    const ThumbnailCase& row = GetParam();
    const TempFolder folder;
    row.write(folder.file(row.name));
    const std::string extension = std::string(row.name).substr(std::string(row.name).rfind('.'));
    testing::internal::CaptureStderr();
    const delivery::Thumbnail thumbnail = delivery::readThumbnail(folder.file(row.name), extension, 16);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Stops here on a failure, because a thumbnail with a problem has no pixels to look at.
    ASSERT_EQ(thumbnail.problem, "");
    EXPECT_EQ(thumbnail.width, row.width);
    EXPECT_EQ(thumbnail.height, row.height);
    // Four bytes a pixel, so 16 × 8 gives 512. It is an ASSERT because the loops below index up to
    // this size.
    ASSERT_EQ(thumbnail.rgba.size(), static_cast<std::size_t>(row.width * row.height * 4));
    if (row.tolerance < 0)
        return; // values not in the pattern's scale
    // Pixel (x, y) of the picture is pixel (x, y) times the step of the image, in every row.
    const int step = 64 / 16;
    // Pixels are picked and not averaged: picture pixel (3, 2) has to match image pixel (12, 8).
    // Going through all rows catches a strip or a row of tiles put in the wrong place.
    for (int y = 0; y < row.height; ++y)
        for (int x = 0; x < row.width; ++x) {
            // Rows follow each other without padding. In a picture 16 wide, pixel (3, 2) starts at
            // (2 × 16 + 3) × 4 = 140.
            const std::size_t at = static_cast<std::size_t>((y * row.width + x) * 4);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(thumbnail.rgba[at + static_cast<std::size_t>(c)], fixtures::sample(x * step, y * step, c), row.tolerance)
                    << x << ", " << y << ", " << c;
            // None of the rows compared here has alpha, so the picture must be opaque. A pixel
            // that was never filled would show here.
            ASSERT_EQ(thumbnail.rgba[at + 3], 255);
        }
}

// The lossless 8-bit RGB files are compared exactly, with a tolerance of 0. Some rows have strips
// or tiles that do not divide the image evenly: strips of 24 rows split 64 into 24, 24 and 16, and
// tiles of 48 reach to 96 over a width of 64, so the part beyond the edge must be left out. The 64
// × 32 images give 16 × 8, which shows that the proportions are kept.
INSTANTIATE_TEST_SUITE_P(
    Delivery, Thumbnails,
    testing::Values(ThumbnailCase{"png", "a.png", [](const std::string& p) { fixtures::writePng(p, 64, 32, 3); }, 16, 8, 0},
                    ThumbnailCase{"grey png", "a.png", [](const std::string& p) { fixtures::writePng(p, 64, 64, 1); }, 16, 16, -1},
                    ThumbnailCase{"tiff", "a.tif", [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3); }, 16, 16, 0},
                    ThumbnailCase{"tiff of strips of 24 rows", "a.tif", [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3, 8, 1, 24); }, 16, 16, 0},
                    ThumbnailCase{"tx from its level of 16", "a.tx", [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3, 8, 4); }, 16, 16, -1},
                    ThumbnailCase{"jpeg at a reduced scale", "a.jpg", [](const std::string& p) { fixtures::writeJpeg(p, 64, 64, 3); }, 16, 16, -1},
                    ThumbnailCase{"exr", "a.exr", [](const std::string& p) { fixtures::writeExr(p, 64, 64, 3); }, 16, 16, -1},
                    ThumbnailCase{"tiled exr from its level of 16", "a.exr", [](const std::string& p) { fixtures::writeTiledExr(p, 64, 64); }, 16, 16, -1},
                    ThumbnailCase{"rip-mapped exr from its level of 16", "a.exr",
                                  [](const std::string& p) { fixtures::writeTiledExr(p, 64, 64, 16, Imf::RIPMAP_LEVELS); }, 16, 16, -1},
                    ThumbnailCase{"exr written bottom up", "a.exr", [](const std::string& p) { fixtures::writeExr(p, 64, 64, 3, false, Imf::DECREASING_Y); }, 16, 16, -1},
                    ThumbnailCase{"multi-part exr from its first part", "a.exr", [](const std::string& p) { fixtures::writeMultiPartExr(p, 64, 64, 2); }, 16, 16, -1},
                    ThumbnailCase{"tiled tiff", "a.tif", [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3, 8, 1, 1, 16); }, 16, 16, 0},
                    ThumbnailCase{"tiled tiff of tiles cut by its edges", "a.tif", [](const std::string& p) { fixtures::writeTiff(p, 64, 32, 3, 8, 1, 1, 48); }, 16, 8, 0},
                    ThumbnailCase{"tiff of directories first", "a.tif", [](const std::string& p) { fixtures::writeTiff(p, 64, 64, 3, 8, 1, 7, 0, true); }, 16, 16, 0},
                    ThumbnailCase{"palette png", "a.png", [](const std::string& p) { fixtures::writeFewColoursPng(p, 64, 64, fixtures::FewColours::Palette); }, 16, 16, -1}),
    caseName<ThumbnailCase>);

// Checks which level is picked and that reading goes on past the first row of tiles.
TEST(DeliveryThumbnails, OfALargerTiledExrComeFromItsLevelReadTileRowByTileRow)
{
    const TempFolder folder;
    fixtures::writeTiledExr(folder.file("a.exr"), 256, 128, 16);
    // The levels are 256 × 128, 128 × 64, 64 × 32 and smaller. For a side of 60 the third is still
    // large enough, and as 64 does not fit into 60, taking every other pixel gives 32 × 16.
    const delivery::Thumbnail thumbnail = delivery::readThumbnail(folder.file("a.exr"), ".exr", 60);
    ASSERT_EQ(thumbnail.problem, "");
    // Level 2 (64 × 32) is the smallest of at least 60 pixels a side; every other pixel of it.
    EXPECT_EQ(thumbnail.width, 32);
    EXPECT_EQ(thumbnail.height, 16);
    // The fixture's levels hold the same value in each channel, so each row read, of
    // every row of tiles, shows grey: a row not read would stay black and clear.
    for (int y = 0; y < thumbnail.height; ++y) {
        // One pixel a row, the sixth, speaks for its row. With tiles of 16 the 32 rows of the
        // level lie in two rows of tiles, and the 16 rows of the picture draw on both.
        const std::size_t at = static_cast<std::size_t>((y * thumbnail.width + 5) * 4);
        EXPECT_EQ(thumbnail.rgba[at], thumbnail.rgba[at + 1]) << y;
        EXPECT_EQ(thumbnail.rgba[at], thumbnail.rgba[at + 2]) << y;
        // Equal channels alone would also hold for an untouched black pixel, so the alpha value is
        // what proves that the row was read.
        EXPECT_EQ(thumbnail.rgba[at + 3], 255) << "row " << y << " was read";
    }
}

// Half a file could still give half a picture. The rule tested is that there is none at all, and a
// reason in its place.
TEST(DeliveryThumbnails, OfADamagedFileAreNoneWithTheReason)
{
    const TempFolder folder;
    for (const char* name : {"a.png", "a.jpg", "a.tif", "a.exr"}) {
        const std::string path = folder.file(name);
        // Takes off the single letter before the dot, so "a.png" gives ".png". The extension then
        // picks the writer as well as the reader.
        const std::string extension = std::string(name).substr(1);
        if (extension == ".png")
            fixtures::writePng(path, 64, 64);
        else if (extension == ".jpg")
            fixtures::writeJpeg(path, 64, 64);
        else if (extension == ".tif")
            fixtures::writeTiff(path, 64, 64);
        else
            fixtures::writeExr(path, 64, 64);
        fixtures::cutToShare(path, 0.5);
        // The capture starts and ends within each turn of the loop, as only one can be open at a
        // time, and so a stray message is blamed on the right format.
        testing::internal::CaptureStderr();
        const delivery::Thumbnail thumbnail = delivery::readThumbnail(path, extension, 16);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        EXPECT_TRUE(thumbnail.rgba.empty()) << name;
        EXPECT_NE(thumbnail.problem, "") << name;
    }
}

} // namespace

#include "MemoryLimit.h"

namespace {

// Makes the frame header of the JPEG at path claim width × height pixels.
void claimJpegSize(const std::string& path, int width, int height)
{
    // Open for both reading and writing, which keeps the content; with out alone the file would be
    // emptied.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // ff c2 starts the frame header of a progressive JPEG and ff c0 that of a baseline one. The
    // progressive marker is looked for first, the other only if it is not found.
    std::size_t frame = bytes.find("\xff\xc2");
    if (frame == std::string::npos)
        frame = bytes.find("\xff\xc0");
    // Returns from this helper only, so after a failure the calling test goes on with a file whose
    // size was not changed.
    ASSERT_NE(frame, std::string::npos);
    // Marker, length, precision, then height and width, big endian.
    const char size[4] = {static_cast<char>(height >> 8), static_cast<char>(height & 0xff), static_cast<char>(width >> 8),
                          static_cast<char>(width & 0xff)};
    // Two bytes of marker, two of length and one of precision come before the height, hence 5. The
    // seek is also needed between reading from and writing to the same stream.
    file.seekp(static_cast<std::streamoff>(frame + 5));
    // Overwrites four bytes and leaves the length of the file alone. For 30000 × 4000 they are 0f
    // a0 for the height and then 75 30 for the width.
    file.write(size, 4);
}

// What a picture of the file costs at most, beyond the test's own memory: a few buffers of
// the budget.
constexpr std::uint64_t PictureMemory = 4 * delivery::MaxBufferBytes;

// The claimed size alone must be enough to refuse a file, before memory is taken for it. That is
// why the limit is put on the process and not only on the result.
TEST(DeliveryThumbnails, OfAFileClaimingHugeSizesAreTooLargeToShowWithinTheMemoryBudget)
{
    const TempFolder folder;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        // The exact text expected. Most rows are too large to show, but the raw strip is refused
        // earlier, since uncompressed data of that size cannot be in so small a file.
        std::string problem;
    };
    // The rows reach the limit in different ways: by the size of one strip or tile, by the length
    // of a row, by the whole image, or by what a progressive decode has to keep. A check of the
    // pixel count alone would let the 64 × 64 EXR through.
    const std::vector<Case> cases{
        // 150 bytes that claim one compressed strip of 65536 × 65536 RGB: 16 GiB at once.
        {"strip.tif", [](const std::string& p) { fixtures::writeHostileTiff(p, 65536, 65536, true); },
         "too large to show: 65536 × 65536 pixels"},
        {"raw strip.tif", [](const std::string& p) { fixtures::writeHostileTiff(p, 65536, 65536, false); },
         "some of its pixel data is missing (cut short?)"},
        {"wide.tif", [](const std::string& p) { fixtures::writeHostileTiff(p, 0x7fffffff, 1, true); },
         "too large to show: 2147483647 × 1 pixels"},
        // Few enough pixels, but one strip of 16-bit RGBA: 128 MiB at once.
        {"deep strip.tif", [](const std::string& p) { fixtures::writeHostileTiff(p, 4096, 4096, true, 1, 4, 16); },
         "too large to show: 4096 × 4096 pixels"},
        // Tiles of 4096 × 4096 half RGB: 96 MiB a tile, in a file of a few KiB.
        {"tiles.exr", [](const std::string& p) { fixtures::writeTiledExr(p, 64, 64, 4096, Imf::ONE_LEVEL); },
         "too large to show: 64 × 64 pixels"},
        {"wide.png", [](const std::string& p) { fixtures::writePng(p, 20000, 1000, 1); }, "too large to show: 20000 × 1000 pixels"},
        // A reduced decode small enough, but the coefficients of a progressive file are
        // held whole: 720 MB.
        {"progressive.jpg", [](const std::string& p) { fixtures::writeJpeg(p, 24, 16, 3, true); claimJpegSize(p, 30000, 4000); },
         "too large to show: 30000 × 4000 pixels"},
    };
    for (const Case& row : cases) {
        const std::string path = folder.file(row.name);
        row.write(path);
        const std::string extension = path.substr(path.rfind('.'));
        // Reads in a child process, so that going over the limit ends the child and not the whole
        // test run. The result comes back as text in the output.
        const memory_limit::ChildEnd end = memory_limit::runWithin(PictureMemory, [&] {
            const delivery::Thumbnail thumbnail = delivery::readThumbnail(path, extension, 60);
            // If a picture is given after all, its width is returned as text, so the comparison
            // below fails and says what happened.
            return thumbnail.rgba.empty() ? thumbnail.problem : "a picture of " + std::to_string(thumbnail.width);
        });
        // Three separate questions: whether the child ended by itself, whether it ended without an
        // error, the memory limit being one that is named, and whether it gave the right reason.
        EXPECT_TRUE(end.exited) << row.name << " ended by signal " << end.status;
        EXPECT_EQ(end.status, 0) << row.name << (end.status == memory_limit::ExitOverLimit ? ": over the memory limit" : "");
        EXPECT_EQ(end.output, row.problem) << row.name;
    }
    // Confirms that the file is tiny, so the refusal was due to what its header claims and not to
    // its real size.
    EXPECT_LT(std::filesystem::file_size(folder.file("strip.tif")), 400u);
}

// A deep EXR is a sound file whose header reads well, as the header cases show. The missing
// picture therefore needs a reason of its own and must not be put down to damage.
TEST(DeliveryThumbnails, OfADeepExrIsNoneAndSaysSo)
{
    const TempFolder folder;
    fixtures::writeDeepExr(folder.file("a.exr"), 16, 8);
    const delivery::Thumbnail thumbnail = delivery::readThumbnail(folder.file("a.exr"), ".exr", 16);
    EXPECT_TRUE(thumbnail.rgba.empty());
    EXPECT_EQ(thumbnail.problem, "deep image: no picture");
}

// The picture comes from the first part, which this cut leaves alone. The file is refused all the
// same, so thumbnails and header check agree on what counts as damaged.
TEST(DeliveryThumbnails, OfAMultiPartExrCutInItsLastPartIsNone)
{
    const TempFolder folder;
    fixtures::writeMultiPartExr(folder.file("a.exr"), 64, 64, 3);
    fixtures::cutToShare(folder.file("a.exr"), 0.99);
    const delivery::Thumbnail thumbnail = delivery::readThumbnail(folder.file("a.exr"), ".exr", 16);
    EXPECT_TRUE(thumbnail.rgba.empty());
    // The same text as for the raw strip in the size cases, although the formats differ.
    EXPECT_EQ(thumbnail.problem, "some of its pixel data is missing (cut short?)");
}

} // namespace

namespace {

// Covers the damage that a look at sizes and offsets cannot find: the file is complete, but
// decoding its pixels fails, and the failure must come back as a problem and not as a picture.
TEST(DeliveryThumbnails, OfAnExrOfGarbledPixelsAreNoneWithTheLibrarysReason)
{
    const TempFolder folder;
    const std::string path = folder.file("a.exr");
    fixtures::writeExr(path, 64, 256, 3);
    // Its blocks stay where its tables say; what they hold does not decode.
    const auto size = std::filesystem::file_size(path);
    {
        // Opened for both directions so that the rest of the file is kept; the inner block closes
        // it before the file is read again.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        // Overwrites the stretch from 40 % to 60 %. In a file of 1000 bytes that is 400 to 599, so
        // the header at the front and the last blocks stay as written and the length does not
        // change.
        file.seekp(static_cast<std::streamoff>(size * 4 / 10));
        file << std::string(size / 5, '\x55');
    }
    // Makes sure the test reaches the decoder: were the header already reported as damaged, the
    // thumbnail could fail for that reason and the test would prove nothing about garbled pixels.
    ASSERT_EQ(delivery::ImageFileReader().read(path, ".exr").state, ImageHeader::State::Read);
    testing::internal::CaptureStderr();
    const delivery::Thumbnail thumbnail = delivery::readThumbnail(path, ".exr", 16);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(thumbnail.rgba.empty());
    // Any reason will do, since its wording is left to the library.
    EXPECT_NE(thumbnail.problem, "");
}

} // namespace
