#include "history/Journal.h"
#include "history/JournalFormat.h"
#include "history/Undo.h"
#include "JournalBytes.h"
#include "QueueFolder.h"
#include "TempFolder.h"
#include "platform/fs/FileIdentity.h"
#include "platform/fs/Folder.h"
#include "platform/fs/RenameNoReplace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <unistd.h>
#include <string>
#include <string_view>
#include <vector>

namespace history {

// Found by argument-dependent lookup, so it has to stay in the namespace of JournalEntry. The
// names go through PrintToString because they may hold newlines or bytes that are not UTF-8, which
// it prints quoted and escaped.
void PrintTo(const JournalEntry& entry, std::ostream* out)
{
    *out << "{" << entry.folder << ", " << testing::PrintToString(std::string(entry.oldName)) << " -> "
         << testing::PrintToString(std::string(entry.newName)) << ", inode " << entry.inode << "}";
}

} // namespace history

namespace {

using namespace std::string_view_literals;

// A journal as the version before the codec wrote it: three renames in two folders (a
// third folder of the queue renamed nothing), names and a path not UTF-8.
constexpr std::string_view golden =
    "tile2udim journal\n\x01\x00\x00\x00<\xFD-k\x00\x00\x00\x00\x10\x00\x00\x00tile2udim-rename\x02"
    "\x00\x00\x00\x0B\x00\x00\x00/golden/tex\x01\x08\x00\x00\x00\x00\x00\x00\x0C\x00\x00\x00\x00"
    "\x00\x00\x00\x0D\x00\x00\x00/golden/st\xFFne\x02\x08\x00\x00\x00\x00\x00\x00\x0D\x00\x00\x00"
    "\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xC9\x00\x00\x00\x00\x00\x00"
    "\x00\x0E\x00\x00\x00wood_u1_v1.tif\x0D\x00\x00\x00wood.1001.tif\x00\x00\x00\x00\xCA\x00\x00"
    "\x00\x00\x00\x00\x00\x0E\x00\x00\x00"
    "caf\xE9_u2_v1.tif\x0D\x00\x00\x00"
    "caf\xE9.1002.tif\x01\x00\x00\x00\x08\x07\x06\x05\x04\x03\x02\x01\x0F\x00\x00\x00stone_u1_v1"
    ".tif\x0E\x00\x00\x00stone.1001.tifrDC\x93@A\xCD\x84"sv;
// Stored at offset 22 of golden as eight bytes, lowest first: 3C FD 2D 6B and four zeros, which is
// 0x6B2DFD3C. golden2 holds the same time.
constexpr std::int64_t goldenTime = 1798176060;

// A journal of format 2: two renames in two folders, the first on a volume whose listed
// inodes mean nothing (4294967295), so its entry carries the file's size and modification
// time, the second without them; a name not UTF-8.
constexpr std::string_view golden2 =
    "tile2udim journal\x0A\x02\x00\x00\x00<\xFD-k\x00\x00\x00\x00\x09\x00\x00\x00tile2udim\x02\x00\x00\x00\x0B"
    "\x00\x00\x00/golden/fat*\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x0C\x00\x00\x00/golden/"
    "ext4\x01\x08\x00\x00\x00\x00\x00\x00M\x00\x00\x00\x00\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x01\x00\x10\x00\x00\x00\x00\x00\x00\x15\xCD\xFD\x82\x8Bg\xF4\x18"
    "\x0E\x00\x00\x00rock_u1_v1.tif\x0D\x00\x00\x00rock.1001.tif\x01\x00\x00\x00,\x01\x00\x00\x00\x00\x00\x00\x00"
    "\x0F\x00\x00\x00moss\xFF_u2_v1.tif\x0E\x00\x00\x00moss\xFF.1002.tif\xA4\xEEKV7\x8D\xA1\xCE"sv;

// A journal of format 3 as the version before this one wrote it: a conversion, three
// renames in two folders, the first with its stamp and birth time, the second with its
// stamp alone, the third with neither; names and a path not UTF-8.
constexpr std::string_view golden3 =
    "tile2udim journal\x0A\x03\x00\x00\x00<\xFD-k\x00\x00\x00\x00\x10\x00\x00\x00tile2udim-rename\x01\x00\x02"
    ".\x00\x02\x00\x00\x00\x0B\x00\x00\x00/golden/tex\x01\x08\x00\x00\x00\x00\x00\x00\x0C\x00\x00\x00\x00\x00"
    "\x00\x00\x0D\x00\x00\x00/golden/st\xFFne\x02\x08\x00\x00\x00\x00\x00\x00\x0D\x00\x00\x00\x00\x00\x00\x00"
    "\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xC9\x00\x00\x00\x00\x00\x00\x00\x03\x00\x10\x00\x00\x00"
    "\x00\x00\x00\x15\xCD\xFD\x82\x8Bg\xF4\x18\x01\xF0\xFC\xA6\xA2\x66\xF4\x18\x0E\x00\x00\x00wood_u1_v1.t"
    "if\x0D\x00\x00\x00wood.1001.tif\x00\x00\x00\x00\xCA\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\xA2{\x8Bg\xF4\x18\x0E\x00\x00\x00\x63\x61\x66\xE9_u2_v1.tif\x0D\x00\x00\x00\x63\x61"
    "f\xE9.1002.tif\x01\x00\x00\x00\x08\x07\x06\x05\x04\x03\x02\x01\x00\x0F\x00\x00\x00stone_u1_v1.tif\x0E"
    "\x00\x00\x00stone.1001.tif\xF8\xF7\x61\x1D)\xCD !"sv;

// Where the golden journal keeps what the damage below changes.
constexpr std::size_t versionAt = 18;
// After the 18 bytes of the magic line come 4 of version and 8 of time: 18 + 4 + 8 = 30. A text is
// stored as a 4-byte length and then its bytes, without a closing NUL.
constexpr std::size_t toolLengthAt = 30;
// 30 + 4 for the length + 16 for "tile2udim-rename".
constexpr std::size_t folderCountAt = 50;
// The path's bytes, not its length, which lies four bytes earlier at 54.
constexpr std::size_t firstPathAt = 58;
// Each folder is a text, then 8 bytes of device and 8 of inode: 58 + 11 + 16 ends the first, and 4
// + 13 + 16 more ends the second at 118.
constexpr std::size_t entryCountAt = 118;
// The entry count takes 8 bytes, so the header ends here; a prefix of this length is a whole
// header.
constexpr std::size_t firstEntryAt = 126;
// A format 1 entry opens with 4 bytes of folder index, 8 of inode and 4 of name length: 126 + 16 =
// 142.
constexpr std::size_t firstOldNameAt = 142;
// Past the 14 bytes of "wood_u1_v1.tif" and the 4 of the next length.
constexpr std::size_t firstNewNameAt = 160;

// 64-bit FNV-1a, computed here apart from the library, so the tests can close changed bytes
// themselves.
std::uint64_t fnv1a(std::string_view bytes)
{
    // The standard offset basis, also the result for no bytes. The multiplication below is meant
    // to wrap modulo 2^64.
    std::uint64_t hash = 14695981039346656037ull;
    // The cast to unsigned char matters where char is signed: 0xE9 would otherwise widen to a
    // negative value and flip the upper 56 bits of the hash too.
    for (const char byte : bytes)
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    return hash;
}

// bytes with its closing hash made right again, so that only the change is wrong.
std::string rehashed(std::string bytes)
{
    // The last 8 bytes are taken to be the old hash and dropped, so bytes must hold at least 8;
    // with fewer the subtraction would wrap.
    bytes.resize(bytes.size() - 8);
    std::uint64_t hash = fnv1a(bytes);
    // Appends the hash lowest byte first, the order of the other numbers in the format.
    for (int i = 0; i < 8; ++i, hash >>= 8)
        bytes.push_back(static_cast<char>(hash & 0xFF));
    return bytes;
}

// bytes with length of them at at replaced by with (built by append: GCC 12 warns falsely
// on replace and + here).
std::string spliced(const std::string& bytes, std::size_t at, std::size_t length, std::string_view with)
{
    // The result is a new string, so a caller may assign it back to bytes. A length of 0 inserts
    // without removing, and at + length may not pass the end, or append throws.
    return std::string(bytes, 0, at).append(with).append(bytes, at + length);
}

// Overwrites size bytes in place, lowest first: value 3 with size 4 gives 03 00 00 00. The string
// does not grow and nothing checks the range, so at + size must lie within it.
void putLittle(std::string& bytes, std::size_t at, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i, value >>= 8)
        bytes[at + i] = static_cast<char>(value & 0xFF);
}

std::vector<history::JournalEntry> entriesOf(const history::RecordedBatch& batch) { return ::entriesOf(batch.entries); }

std::string encode(const history::JournalHeader& header, const std::vector<history::JournalEntry>& entries)
{
    return encodeJournal(header, entries);
}

TEST(JournalFormat, ReadsAJournalOfFormat2WithItsStampsAndWritesItInThisFormat)
{
    ASSERT_EQ(golden2.size(), 240u);
    const platform::Result<history::RecordedBatch> decoded = history::decodeJournal(std::string(golden2));
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    const history::RecordedBatch& batch = *decoded;
    EXPECT_EQ(batch.summary.time, goldenTime);
    EXPECT_EQ(batch.summary.tool, "tile2udim");
    EXPECT_EQ(batch.summary.files, 2u);
    ASSERT_EQ(batch.folders.size(), 2u);
    EXPECT_EQ(batch.folders[0].path, "/golden/fat");
    EXPECT_EQ(batch.folders[0].id.device, 42u);
    EXPECT_EQ(batch.folders[0].id.inode, 1u);
    EXPECT_EQ(batch.folders[1].id.inode, 77u);
    const history::FileStamp stamp{4096, 1798176000123456789};
    EXPECT_EQ(entriesOf(batch), (std::vector<history::JournalEntry>{{0, "rock_u1_v1.tif", "rock.1001.tif", 4294967295u, stamp, {}},
                                                                    {1, "moss\xFF_u2_v1.tif", "moss\xFF.1002.tif", 300, {}, {}}}));
    EXPECT_FALSE(batch.summary.conversion) << "format 2 kept no conversion";
    // Format 3 wrote a journal without a conversion, its entries without a birth time,
    // in the bytes of format 2 but for its version and the conversion's marker byte.
    std::string format3(golden2);
    putLittle(format3, versionAt, 3, 4);
    format3.insert(versionAt + 4 + 8 + 4 + batch.summary.tool.size(), 1, '\0');
    const platform::Result<history::RecordedBatch> decoded3 = history::decodeJournal(rehashed(format3));
    ASSERT_TRUE(decoded3.ok()) << decoded3.error().text();
    EXPECT_EQ(entriesOf(*decoded3), entriesOf(batch));
    // This version writes it anew in its own format, which reads back the same.
    const history::JournalHeader header{batch.summary.time, batch.summary.tool, batch.folders, std::nullopt};
    const std::string again = encode(header, entriesOf(batch));
    EXPECT_EQ(again.substr(versionAt, 4), std::string("\x04\x00\x00\x00", 4));
    EXPECT_EQ(entriesOf(*history::decodeJournal(again)), entriesOf(batch));

    // A stamp's marker byte is 0 or 1, nothing else.
    std::string marker(golden2);
    marker[golden2.find("\xFF\xFF\xFF\xFF\x00\x00\x00\x00"sv) + 8] = 2;
    EXPECT_EQ(history::decodeJournal(rehashed(marker)).error().text(), "it is damaged");
}

TEST(JournalFormat, ReadsAJournalOfTheVersionBeforeAndWritesItInThisFormat)
{
    ASSERT_EQ(golden.size(), 277u);
    const platform::Result<history::RecordedBatch> decoded = history::decodeJournal(std::string(golden));
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    const history::RecordedBatch& batch = *decoded;
    EXPECT_EQ(batch.summary.time, goldenTime);
    EXPECT_EQ(batch.summary.tool, "tile2udim-rename");
    EXPECT_EQ(batch.summary.files, 3u);
    EXPECT_EQ(batch.summary.folders, (std::vector<std::string>{"/golden/tex", "/golden/st\xFFne"}));
    ASSERT_EQ(batch.folders.size(), 2u);
    EXPECT_EQ(batch.folders[0].id.device, 0x801u);
    EXPECT_EQ(batch.folders[0].id.inode, 12u);
    EXPECT_EQ(batch.folders[1].path, "/golden/st\xFFne");
    EXPECT_EQ(batch.folders[1].id.device, 0x802u);
    EXPECT_EQ(batch.folders[1].id.inode, 13u);
    EXPECT_EQ(entriesOf(batch), (std::vector<history::JournalEntry>{{0, "wood_u1_v1.tif", "wood.1001.tif", 201, {}, {}},
                                                                    {0, "caf\xE9_u2_v1.tif", "caf\xE9.1002.tif", 202, {}, {}},
                                                                    {1, "stone_u1_v1.tif", "stone.1001.tif", 0x0102030405060708, {}, {}}}));

    // Written again, it is of this format, and reads back the same.
    const history::JournalHeader header{batch.summary.time, batch.summary.tool, batch.folders, std::nullopt};
    const std::string again = encode(header, entriesOf(batch));
    EXPECT_EQ(again.substr(versionAt, 4), std::string("\x04\x00\x00\x00", 4));
    const platform::Result<history::RecordedBatch> reread = history::decodeJournal(again);
    ASSERT_TRUE(reread.ok()) << reread.error().text();
    EXPECT_EQ(entriesOf(*reread), entriesOf(batch));

    // The header alone, as the history lists it, also from no more bytes than the header.
    for (const std::string_view start : {golden, golden.substr(0, firstEntryAt)}) {
        const platform::Result<history::BatchSummary> summary = history::decodeJournalHeader(start, golden.size());
        ASSERT_TRUE(summary.ok()) << summary.error().text();
        EXPECT_EQ(summary->time, goldenTime);
        EXPECT_EQ(summary->tool, "tile2udim-rename");
        EXPECT_EQ(summary->folders, batch.summary.folders);
        EXPECT_EQ(summary->files, 3u);
        EXPECT_EQ(summary->id, "");
        EXPECT_FALSE(summary->undone);
    }
}

// What golden3 holds.
const history::JournalHeader golden3Header{goldenTime, "tile2udim-rename",
                                           {{"/golden/tex", {0x801, 12}}, {"/golden/st\xFFne", {0x802, 13}}},
                                           naming::Conversion{naming::Form::Uv, naming::Form::Udim, naming::UdimSeparator::Dot, false}};
const std::vector<history::JournalEntry> golden3Entries = {
    {0, "wood_u1_v1.tif", "wood.1001.tif", 201, history::FileStamp{4096, 1798176000123456789}, std::int64_t(1798175000000000001)},
    {0, "caf\xE9_u2_v1.tif", "caf\xE9.1002.tif", 202, history::FileStamp{0, 1798176000000000000}, std::nullopt},
    {1, "stone_u1_v1.tif", "stone.1001.tif", 0x0102030405060708, std::nullopt, std::nullopt},
};

TEST(JournalFormat, ReadsAJournalOfFormat3AsTheVersionBeforeWroteIt)
{
    ASSERT_EQ(golden3.size(), 325u);
    EXPECT_EQ(encodeJournalOfFormat3(golden3Header, golden3Entries), golden3) << "the tests' writer of format 3 is that version's";
    const platform::Result<history::RecordedBatch> decoded = history::decodeJournal(std::string(golden3));
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    EXPECT_EQ(decoded->summary.time, goldenTime);
    EXPECT_EQ(decoded->summary.conversion, golden3Header.conversion);
    EXPECT_EQ(decoded->summary.folders, (std::vector<std::string>{"/golden/tex", "/golden/st\xFFne"}));
    EXPECT_EQ(entriesOf(*decoded), golden3Entries);
    // Its header alone, as the history lists it, from no more bytes than the header.
    const std::size_t entriesAt = journalEntryCountAt(std::string(golden3)) + 8;
    const platform::Result<history::BatchSummary> header = history::decodeJournalHeader(golden3.substr(0, entriesAt), golden3.size());
    ASSERT_TRUE(header.ok()) << header.error().text();
    EXPECT_EQ(header->files, 3u);
    EXPECT_EQ(header->conversion, golden3Header.conversion);
    EXPECT_EQ(header->tool, "tile2udim-rename");
}

// This format keeps a new name as what it shares with the old one, its common start and
// end, and the bytes between: each case comes back as it went, in the bytes it should take.
TEST(JournalFormat, ANewNameIsKeptByWhatItSharesWithTheOldOne)
{
    struct Names {
        std::string oldName, newName;
        std::size_t start, end; // what the two share
    };
    const std::vector<Names> cases = {
        {"wood_u1_v2.tif", "wood.1011.tif", 4, 4},
        {"wood.1011.tif", "wood_u1_v2.tif", 4, 4},
        {"a_u1_v1.tif", "a.1001.tif", 1, 5},
        {"x", "y", 0, 0},
        {"aa", "aaa", 2, 0}, // a start and an end never overlap
        {"aaa", "aa", 2, 0},
        {"tex_u1_v1", "tex_u1_v1.tif", 9, 0},
        {"1001.tif", "u1_v1.1001.tif", 0, 8},
        {std::string(300, 'n') + "_u1_v1.tif", std::string(300, 'n') + ".1001.tif", 300, 5}, // numbers of two bytes
        {"caf\xE9_u2_v1.tif", "caf\xE9.1002.tif", 4, 4},
    };
    const auto numberBytes = [](std::size_t value) { return value < 128 ? 1u : 2u; };
    for (const Names& names : cases) {
        SCOPED_TRACE(names.oldName + " -> " + names.newName);
        const history::JournalHeader header{1, "t", {{"/a", {1, 2}}}, std::nullopt};
        const std::vector<history::JournalEntry> entries = {{0, names.oldName, names.newName, 5, {}, {}}};
        const std::string bytes = encode(header, entries);
        const platform::Result<history::RecordedBatch> decoded = history::decodeJournal(bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error().text();
        EXPECT_EQ(entriesOf(*decoded), entries);
        const std::size_t between = names.newName.size() - names.start - names.end;
        // folder, inode, flags; the old name; the new one
        const std::size_t expected = 3 + numberBytes(names.oldName.size()) + names.oldName.size() + numberBytes(names.start) +
                                     numberBytes(names.end) + numberBytes(between) + between;
        EXPECT_EQ(bytes.size() - (journalEntryCountAt(bytes) + 16) - 8, expected);
    }
}

// Bytes of this format changed, each with its hashes made right again, so that only the
// change is wrong; what each decoder says of them (empty: the header reads).
TEST(JournalFormat, AnEntryOfThisFormatThatCannotBeReadIsDamage)
{
    const history::JournalHeader header{1, "t", {{"/a", {1, 2}}}, std::nullopt};
    const std::string good = encode(header, {{0, "wood_u1_v1.tif", "wood.1001.tif", 300, {}, {}}});
    const std::size_t entryAt = journalEntryCountAt(good) + 16;
    // folder 0, inode 300 (two bytes), flags, old name's length and bytes, start, end, length between
    const std::size_t startAt = entryAt + 1 + 2 + 1 + 1 + 14;
    ASSERT_EQ(good.substr(startAt, 7), std::string("\x04\x05\x04.100", 7));
    struct Change {
        const char* name;
        std::function<void(std::string&)> change;
        std::string journal, header;
    };
    const std::vector<Change> changes = {
        {"StartLongerThanTheOldName", [&](std::string& b) { b[startAt] = 15; }, "it is damaged", ""},
        {"EndOverlappingTheStart", [&](std::string& b) { b[startAt + 1] = 11; }, "it is damaged", ""},
        {"EndLongerThanTheOldName", [&](std::string& b) { b[startAt] = 0; b[startAt + 1] = 15; }, "it is damaged", ""},
        {"NewNameTheOldOne", [&](std::string& b) { b[startAt] = 14; b[startAt + 1] = 0; b[startAt + 2] = 0; b.erase(startAt + 3, 4); },
         "it is damaged", ""},
        {"NumberOfElevenBytes", [&](std::string& b) { b.replace(entryAt + 1, 2, std::string(10, '\x80') + '\x01'); }, "it is damaged", ""},
        {"NumberPast64Bits", [&](std::string& b) { b.replace(entryAt + 1, 2, std::string(9, '\xFF') + '\x02'); }, "it is damaged", ""},
        {"FolderPastTheFolders", [&](std::string& b) { b[entryAt] = 1; }, "it is damaged", ""},
        {"HeaderChangedUnderItsHash", [&](std::string& b) { b[journalEntryCountAt(b) - 1] ^= 1; }, "the journal is damaged",
         "the journal is damaged"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        std::string bytes = good;
        change.change(bytes);
        if (std::string_view(change.name) != "HeaderChangedUnderItsHash")
            rehashJournalHeader(bytes);
        bytes = rehashed(bytes);
        EXPECT_EQ(history::decodeJournal(bytes).error().text(), change.journal);
        EXPECT_EQ(history::decodeJournalHeader(bytes).error().text(), change.header);
    }
    EXPECT_TRUE(history::decodeJournal(good).ok());
}

TEST(JournalFormat, EveryNameAndNumberComesBackAsItWent)
{
    const std::string longName(4000, 'x');
    const history::JournalHeader header{-5, "tool \xC3\x28 not UTF-8",
                                        {{"/a/two\nlines", {1, 2}}, {"/b/\xFF\xFE", {~dev_t(0), ~ino_t(0)}}, {"/", {0, 0}}},
                                        std::nullopt};
    const std::vector<history::JournalEntry> entries = {
        {0, "two\nlines_u1_v1.tif", "two\nlines.1001.tif", 0, {}, {}},
        {1, "byte\xFF_u2_v1.tif", "byte\xFF.1002.tif", ~std::uint64_t(0), {}, {}},
        {2, "a -> b_u3_v1.tif", "a -> b.1003.tif", 7, history::FileStamp{12, -3}, std::int64_t(-1)},
        {2, "born_u4_v1.tif", "born.1004.tif", 10, {}, std::int64_t(1798176000123456789)},
        {0, longName, "short", 8, {}, {}},
        {1, " ", "-", 9, {}, {}},
    };
    std::vector<std::size_t> asked;
    std::string bytes;
    history::writeJournal(header, entries.size(), [&](std::size_t i) {
        asked.push_back(i);
        return entries[i];
    }, [&bytes](std::string_view chunk) {
        bytes.append(chunk);
        return 0;
    });
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << "each entry once, in order";

    const platform::Result<history::RecordedBatch> decoded = history::decodeJournal(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    EXPECT_EQ(decoded->summary.time, -5);
    EXPECT_EQ(decoded->summary.tool, header.tool);
    EXPECT_EQ(decoded->summary.files, entries.size());
    ASSERT_EQ(decoded->folders.size(), header.folders.size());
    for (std::size_t i = 0; i < header.folders.size(); ++i) {
        EXPECT_EQ(decoded->folders[i].path, header.folders[i].path);
        EXPECT_EQ(decoded->folders[i].id, header.folders[i].id);
    }
    EXPECT_EQ(entriesOf(*decoded), entries);
    EXPECT_EQ(encode(header, entriesOf(*decoded)), bytes);

    // A batch of no renames is a journal too.
    const platform::Result<history::RecordedBatch> none = history::decodeJournal(encode(header, {}));
    ASSERT_TRUE(none.ok()) << none.error().text();
    EXPECT_TRUE(none->entries.empty());
}

TEST(JournalFormat, AnEntryFlagOfNoMeaningIsDamage)
{
    const history::JournalHeader header{1, "t", {{"/a", {1, 2}}}, std::nullopt};
    const std::string bytes = encode(header, {{0, "a_u1_v1.tif", "a.1001.tif", 5, {}, std::int64_t(9)}});
    const std::size_t flagsAt = bytes.find("a_u1_v1.tif") - 1 - 8 - 1; // its length, the birth time
    ASSERT_EQ(bytes[flagsAt], 2) << "the birth time's flag alone";
    std::string unknown(bytes);
    unknown[flagsAt] = 4 | 2;
    EXPECT_EQ(history::decodeJournal(rehashed(unknown)).error().text(), "it is damaged");
}

// The run's record of renames: whole records come back by entry, whatever their order;
// a record cut short or damaged ends what is read, as a kill or a full disk leaves it.
TEST(JournalFormat, RenamedRecordsReadBackUpToTheFirstRecordCutShort)
{
    const history::RenamedAs first{11, {100, 1798176000123456789}, 1798176000223456789, std::int64_t(1798176000000000001)};
    const history::RenamedAs second{12, {0, -1}, 5, std::nullopt};
    const std::string bytes = history::encodeRenamedRecord(2, first) + history::encodeRenamedRecord(0, second);
    ASSERT_EQ(bytes.size(), 2u * 61);

    std::vector<std::optional<history::RenamedAs>> expected(3);
    expected[2] = first;
    expected[0] = second;
    EXPECT_EQ(history::decodeRenamedRecords(bytes, 3), expected);

    std::vector<std::optional<history::RenamedAs>> firstOnly(3);
    firstOnly[2] = first;
    EXPECT_EQ(history::decodeRenamedRecords(bytes.substr(0, bytes.size() - 1), 3), firstOnly) << "cut short";
    std::string flipped(bytes);
    flipped[61 + 20] ^= 1;
    EXPECT_EQ(history::decodeRenamedRecords(flipped, 3), firstOnly) << "damaged";
    EXPECT_EQ(history::decodeRenamedRecords(bytes, 2), std::vector<std::optional<history::RenamedAs>>(2))
        << "an entry the journal lacks ends it";
}

// A batch long enough to be written in many chunks, bare names of random bytes (not UTF-8, and
// some long enough to cross a chunk's end): the chunks are bounded, and joined they are the
// journal, its hash taken over all of them.
TEST(JournalFormat, KeepsTheBatchsConversionAndRefusesADamagedOne)
{
    using naming::Form;
    const std::vector<history::JournalEntry> entries = {{0, "a_u1_v1.tif", "a.1001.tif", 5, {}, {}}};
    for (const naming::Conversion conversion : {naming::Conversion{Form::Uv, Form::Udim},
                                                naming::Conversion{Form::Uv0, Form::Uv, naming::UdimSeparator::Dot},
                                                naming::Conversion{Form::Udim, Form::Uv0, naming::UdimSeparator::Underscore},
                                                naming::Conversion{Form::Uv, Form::Udim, naming::UdimSeparator::Underscore, true}}) {
        const history::JournalHeader header{7, "tile2udim", {{"/tex", {1, 2}}}, conversion};
        const std::string bytes = encode(header, entries);
        const platform::Result<history::RecordedBatch> decoded = history::decodeJournal(bytes);
        ASSERT_TRUE(decoded.ok()) << decoded.error().text();
        EXPECT_EQ(decoded->summary.conversion, conversion);
        EXPECT_EQ(history::decodeJournalHeader(bytes)->conversion, conversion) << "the history's list has it too";
    }
    // Each byte of the conversion holds only what it may.
    const history::JournalHeader header{7, "tile2udim", {{"/tex", {1, 2}}}, naming::Conversion{Form::Uv0, Form::Udim}};
    const std::string bytes = encode(header, entries);
    const std::size_t at = bytes.find("tile2udim", versionAt) + 9; // the marker byte after the tool's name
    for (const auto& [offset, value] : std::vector<std::pair<std::size_t, char>>{{0, 2}, {1, 3}, {2, 3}, {3, 'x'}, {4, 2}}) {
        std::string damaged = bytes;
        damaged[at + offset] = value;
        EXPECT_EQ(history::decodeJournal(rehashed(damaged)).error().text(), "the journal is damaged") << "byte " << offset;
    }
}

TEST(JournalFormat, ALongBatchIsWrittenInBoundedChunksThatReadBackWhole)
{
    std::mt19937 random(20261225);
    const auto randomName = [&random] {
        std::string name(1 + random() % (random() % 50 == 0 ? 3000 : 40), '\0');
        for (char& byte : name) {
            byte = static_cast<char>(1 + random() % 255);
            if (byte == '/' || byte == '.')
                byte = '_'; // no path and no "." or ".."
        }
        return name;
    };
    const history::JournalHeader header{1766620800, "tile2udim-rename", {{"/tex/a", {3, 4}}, {"/tex/\xFF", {5, 6}}}, std::nullopt};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 2 * 20000; ++i)
        names.push_back(randomName());
    std::vector<history::JournalEntry> entries;
    for (std::size_t i = 0; i < 20000; ++i) {
        std::optional<history::FileStamp> stamp;
        if (i % 3 == 0)
            stamp = history::FileStamp{random(), -static_cast<std::int64_t>(random())};
        entries.push_back({static_cast<std::uint32_t>(i % 2), names[2 * i], names[2 * i + 1], random(), stamp, {}});
    }

    std::vector<std::string> chunks;
    EXPECT_EQ(history::writeJournal(header, entries.size(), [&](std::size_t i) { return entries[i]; },
                                    [&](std::string_view chunk) {
                                        chunks.emplace_back(chunk);
                                        return 0;
                                    }),
              0);
    ASSERT_GT(chunks.size(), 10u);
    std::string joined;
    for (const std::string& chunk : chunks) {
        EXPECT_FALSE(chunk.empty());
        EXPECT_LE(chunk.size(), 80u * 1024) << "a chunk is one buffer's worth";
        joined += chunk;
    }
    EXPECT_EQ(joined, encode(header, entries));
    const platform::Result<history::RecordedBatch> decoded = history::decodeJournal(joined);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    EXPECT_EQ(entriesOf(*decoded), entries);

    // The first failure of a write is the result, and nothing is written after it.
    std::size_t writes = 0;
    EXPECT_EQ(history::writeJournal(header, entries.size(), [&](std::size_t i) { return entries[i]; },
                                    [&](std::string_view) { return ++writes == 2 ? ENOSPC : 0; }),
              ENOSPC);
    EXPECT_EQ(writes, 2u);
}

// A journal's bytes changed, and what each decoder says of them (empty: the header reads).
struct Damage {
    // Also the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // A function and not the bytes themselves, so they are built only when the case runs.
    std::function<std::string()> bytes;
    std::string journalProblem;
    std::string headerProblem;
};

// Without it googletest would print the raw bytes of the object as the parameter.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// Changes a copy and leaves the closing hash as it was. A case that is to get past the hash check
// has to wrap the result in rehashed.
std::string goldenWith(const std::function<void(std::string&)>& change)
{
    std::string bytes(golden);
    change(bytes);
    return bytes;
}

class DamagedBytes : public testing::TestWithParam<Damage> {};

TEST_P(DamagedBytes, AreRefusedWithTheirReason)
{
    const std::string bytes = GetParam().bytes();
    batch::Words why;
    const platform::Result<history::RecordedBatch> journal = history::decodeJournal(bytes, &why);
    EXPECT_FALSE(journal.ok());
    EXPECT_EQ(journal.error().text(), GetParam().journalProblem);
    EXPECT_TRUE(journal->entries.empty());
    // The same words as a value, for the window to translate: a format of its own.
    EXPECT_NE(why.format, nullptr);
    EXPECT_EQ(batch::english(why), GetParam().journalProblem);
    batch::Words headerWhy;
    const platform::Result<history::BatchSummary> header = history::decodeJournalHeader(bytes, bytes.size(), nullptr, &headerWhy);
    EXPECT_EQ(header.error().text(), GetParam().headerProblem);
    EXPECT_EQ(header.ok() ? std::string() : batch::english(headerWhy), GetParam().headerProblem);
}

INSTANTIATE_TEST_SUITE_P(
    JournalFormat, DamagedBytes,
    testing::Values(
        Damage{"Empty", [] { return std::string(); }, "it is cut short", "it is cut short"},
        Damage{"OnlyTheMagic", [] { return std::string(golden.substr(0, 18)); }, "it is cut short", "it is cut short"},
        Damage{"CutInTheHeader", [] { return std::string(golden.substr(0, 40)); }, "the journal is cut short",
               "the journal is cut short"},
        Damage{"CutInTheEntries", [] { return std::string(golden.substr(0, firstEntryAt + 30)); }, "the journal is damaged",
               "the journal is damaged"},
        Damage{"LastByteGone", [] { return std::string(golden.substr(0, golden.size() - 1)); }, "it is damaged", ""},
        Damage{"ByteFlippedInAName", [] { return goldenWith([](std::string& b) { b[firstNewNameAt] ^= 0x20; }); },
               "it is damaged", ""},
        Damage{"WrongMagic", [] { return goldenWith([](std::string& b) { b[0] = 'T'; }); }, "it is not a tile2udim journal",
               "it is not a tile2udim journal"},
        Damage{"LaterVersion", [] { return rehashed(goldenWith([](std::string& b) { putLittle(b, versionAt, 5, 4); })); },
               "it was written by another version of tile2udim (format 5)",
               "it was written by another version of tile2udim (format 5)"},
        Damage{"HugeEntryCount",
               [] { return rehashed(goldenWith([](std::string& b) { putLittle(b, entryCountAt, std::uint64_t(1) << 60, 8); })); },
               "the journal is damaged", "the journal is damaged"},
        Damage{"EntryCountOneMoreThanFits",
               [] { return rehashed(goldenWith([](std::string& b) { putLittle(b, entryCountAt, (277 - 126 - 8) / 20 + 1, 8); })); },
               "the journal is damaged", "the journal is damaged"},
        Damage{"AllOnesEntryCount",
               [] { return rehashed(goldenWith([](std::string& b) { putLittle(b, entryCountAt, ~std::uint64_t(0), 8); })); },
               "the journal is damaged", "the journal is damaged"},
        Damage{"EntryCountOneShort", [] { return rehashed(goldenWith([](std::string& b) { putLittle(b, entryCountAt, 2, 8); })); },
               "it is damaged", ""},
        Damage{"HugeFolderCount",
               [] { return rehashed(goldenWith([](std::string& b) { putLittle(b, folderCountAt, 0xFFFFFFFF, 4); })); },
               "the journal is damaged", "the journal is damaged"},
        Damage{"HugeTextLength",
               [] { return rehashed(goldenWith([](std::string& b) { putLittle(b, toolLengthAt, 0xFFFFFFF0, 4); })); },
               "the journal is cut short", "the journal is cut short"},
        Damage{"RelativeFolder", [] { return rehashed(goldenWith([](std::string& b) { b[firstPathAt] = 'g'; })); },
               "the journal is damaged", "the journal is damaged"},
        Damage{"FolderBeyondTheFolders", [] { return rehashed(goldenWith([](std::string& b) { putLittle(b, firstEntryAt, 2, 4); })); },
               "it is damaged", ""},
        Damage{"NameWithASlash", [] { return rehashed(goldenWith([](std::string& b) { b[firstOldNameAt + 4] = '/'; })); },
               "it is damaged", ""},
        Damage{"NameWithANul", [] { return rehashed(goldenWith([](std::string& b) { b[firstOldNameAt + 4] = '\0'; })); },
               "it is damaged", ""},
        Damage{"NameOfDotDot",
               [] {
                   return rehashed(goldenWith([](std::string& b) {
                       // "wood_u1_v1.tif" shrunk to "..", the rest of the entry moved up behind it.
                       putLittle(b, firstOldNameAt - 4, 2, 4);
                       b = spliced(b, firstOldNameAt, 14, "..");
                   }));
               },
               "it is damaged", ""},
        Damage{"RenameToItsOwnName",
               [] {
                   return rehashed(goldenWith([](std::string& b) {
                       // The old name "wood_u1_v1.tif" made the new one, "wood.1001.tif".
                       putLittle(b, firstOldNameAt - 4, 13, 4);
                       b = spliced(b, firstOldNameAt, 14, "wood.1001.tif");
                   }));
               },
               "it is damaged", ""},
        Damage{"BytesAfterTheEntries", [] { return rehashed(goldenWith([](std::string& b) { b = spliced(b, b.size() - 8, 0, "x"); })); },
               "it is damaged", ""}),
    [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A single changed byte cannot slip past FNV-1a: xor with a byte and multiplication by an odd
// number are both reversible, so two states that differ once stay different to the end. A change
// in the last 8 bytes alters the stored hash instead.
TEST(JournalFormat, NoCutAndNoChangedByteOfAJournalIsTakenForOne)
{
    for (const std::string_view journal : {golden, golden2}) {
        for (std::size_t size = 0; size < journal.size(); ++size)
            EXPECT_FALSE(history::decodeJournal(std::string(journal.substr(0, size))).ok()) << "cut to " << size << " bytes";
        for (std::size_t at = 0; at < journal.size(); ++at) {
            // The lowest bit, the highest bit and all bits; none is 0, so the byte really changes
            // each time.
            for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
                std::string bytes(journal);
                bytes[at] = static_cast<char>(bytes[at] ^ flip);
                EXPECT_FALSE(history::decodeJournal(bytes).ok()) << "byte " << at << " ^ " << int(flip);
            }
        }
    }
}

TEST(JournalFormat, AJournalOfTheVersionBeforeIsListedLoadedAndPlannedForUndo)
{
    const TempFolder state;
    state.makeFolder("tile2udim");
    // The file's name without its extension is the id that the journal reports and that load
    // takes.
    state.write("tile2udim/00000000000000000042.journal", std::string(golden));
    const history::Journal journal(state.file("tile2udim"));

    const platform::Result<std::optional<history::BatchSummary>> latest = journal.latestNotUndone();
    ASSERT_TRUE(latest.ok() && *latest) << latest.error().text();
    EXPECT_EQ((*latest)->id, "00000000000000000042");
    EXPECT_EQ((*latest)->time, goldenTime);
    EXPECT_EQ((*latest)->files, 3u);
    EXPECT_FALSE((*latest)->error.failed()) << (*latest)->error.text();

    // Not const, because the batch is moved into planUndo below; loaded is not read after that.
    platform::Result<history::RecordedBatch> loaded = journal.load((*latest)->id);
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    EXPECT_EQ(loaded->summary.id, "00000000000000000042");
    EXPECT_EQ(loaded->entries.size(), 3u);
    // Its folders are nowhere on this machine: undo leaves every file and says why.
    const history::UndoPlan plan = history::planUndo(std::move(*loaded));
    EXPECT_TRUE(plan.plan.order.empty());
    ASSERT_EQ(plan.problems.size(), 3u);
    // The stone rename is the last of the three entries and comes first here: undo works from the
    // end back. name is what the file is called after the rename, oldName what undo would give it
    // back.
    EXPECT_EQ(plan.problems[0].name, "stone.1001.tif");
    EXPECT_EQ(plan.problems[0].oldName, "stone_u1_v1.tif");
    EXPECT_EQ(plan.problems[0].folder, "/golden/st\xFFne");
}

// A batch the version before recorded, in format 3, with each file's identity, and run:
// this version lists it and renames its files back, but for one saved anew since.
TEST(JournalFormat, ABatchOfFormat3IsListedAndUndone)
{
    const TempFolder state;
    const TempFolder files;
    state.makeFolder("tile2udim");
    const std::vector<std::pair<std::string, std::string>> renames = {
        {"wood_u1_v1.tif", "wood.1001.tif"}, {"wood_u2_v1.tif", "wood.1002.tif"}, {"caf\xE9_u1_v2.tif", "caf\xE9.1011.tif"}};
    const batch::QueueFolder folder = queueFolder(files.path());
    const platform::Result<platform::Folder> open = platform::Folder::open(files.path());
    ASSERT_TRUE(open.ok());
    std::vector<history::JournalEntry> entries;
    for (const auto& [oldName, newName] : renames) {
        files.write(oldName, oldName);
        const std::optional<platform::FileIdentity> identity = platform::identityOf(platform::systemCalls(), open->fd(), oldName);
        ASSERT_TRUE(identity);
        entries.push_back({0, oldName, newName, identity->inode, history::FileStamp{identity->size, identity->modified}, identity->born});
    }
    const history::JournalHeader header{1798176060, "tile2udim-rename", {{files.path(), folder.id}},
                                        naming::Conversion{naming::Form::Uv, naming::Form::Udim}};
    state.write("tile2udim/01798176060000000000.journal", encodeJournalOfFormat3(header, entries));
    for (const auto& [oldName, newName] : renames)
        ASSERT_EQ(::renameat(open->fd(), oldName.c_str(), open->fd(), newName.c_str()), 0);
    ASSERT_EQ(::unlinkat(open->fd(), "wood.1002.tif", 0), 0);
    files.write("wood.1002.tif", "saved anew"); // another file under its new name

    const history::Journal journal(state.file("tile2udim"));
    for (const bool whole : {false, true}) {
        const platform::Result<std::vector<history::BatchSummary>> listed = journal.list(SIZE_MAX, whole);
        ASSERT_TRUE(listed.ok() && listed->size() == 1u) << listed.error().text();
        EXPECT_FALSE(listed->front().error.failed()) << listed->front().error.text();
        EXPECT_EQ(listed->front().files, 3u);
        EXPECT_EQ(listed->front().conversion, header.conversion);
    }
    platform::Result<history::RecordedBatch> loaded = journal.load("01798176060000000000");
    ASSERT_TRUE(loaded.ok()) << loaded.error().text();
    const history::UndoPlan plan = history::planUndo(std::move(*loaded));
    const history::UndoResult undone =
        history::undoResultOf(plan, batch::renameRows(plan.queue, plan.plan, plan.plan.order, platform::renameNoReplace, {}));
    EXPECT_EQ(undone.renamedBack.size(), 2u);
    ASSERT_EQ(undone.failures.size(), 1u);
    EXPECT_EQ(undone.failures[0].reason, "wood.1002.tif is not the file the batch renamed: it changed since the batch");
    EXPECT_EQ(files.names(), (std::set<std::string>{"wood_u1_v1.tif", "wood.1002.tif", "caf\xE9_u1_v2.tif"}));
}

TEST(RunEnd, EveryEntrysBitAndTheFlagsComeBack)
{
    // The counts lie around a byte's edge: 7 and 8 bits fit in one byte, 9 need a second, and 0
    // needs none.
    for (const std::size_t entries : {0u, 1u, 7u, 8u, 9u, 100u}) {
        for (const bool cancelled : {false, true}) {
            history::RunEnd end;
            end.renamed.resize(entries);
            // Leaves out entries 1, 4, 7 and so on, a pattern that does not repeat with the bytes,
            // so bits moved by a whole byte would show.
            for (std::size_t i = 0; i < entries; ++i)
                end.renamed[i] = i % 3 != 1;
            end.renamedCount = static_cast<std::size_t>(std::count(end.renamed.begin(), end.renamed.end(), true));
            end.cancelled = cancelled;
            // The opposite of cancelled, so each flag is seen set while the other is clear, and a
            // mix-up of the two would show.
            end.stopped = !cancelled;
            const platform::Result<history::RunEnd> back = history::decodeRunEnd(history::encodeRunEnd(end), entries);
            ASSERT_TRUE(back.ok()) << entries << ": " << back.error().text();
            EXPECT_EQ(back->renamed, end.renamed) << entries;
            EXPECT_EQ(back->renamedCount, end.renamedCount) << entries;
            EXPECT_EQ(back->cancelled, cancelled) << entries;
            EXPECT_EQ(back->stopped, !cancelled) << entries;
        }
    }
}

TEST(RunEnd, ACountThatDoesNotMatchItsBitsOrItsJournalIsDamaged)
{
    // Entries 0, 2, 3, 6, 8 and 9 are renamed, which makes the 6 that follows; the decoder
    // compares the two.
    const history::RunEnd end{{true, false, true, true, false, false, true, false, true, true}, 6, false, false};
    const std::string good = history::encodeRunEnd(end);
    ASSERT_TRUE(history::decodeRunEnd(good, 10).ok());
    const auto rehashedEnd = [](std::string bytes) { return rehashed(std::move(bytes)); };
    // The entry count and the renamed count take 8 bytes each and the flags 4: 22, 30, 38, 42. Ten
    // entries need two bytes of bits, at 42 and 43.
    constexpr std::size_t entriesAt = 22, countAt = 30, flagsAt = 38, bitsAt = 42;
    std::vector<std::pair<const char*, std::string>> damaged;
    // Starts from a fresh copy of good each time, so changes do not add up. The hash is left stale
    // unless the change closes with rehashedEnd.
    const auto with = [&](const char* name, const std::function<void(std::string&)>& change) {
        std::string bytes = good;
        change(bytes);
        damaged.emplace_back(name, bytes);
    };
    with("Empty", [](std::string& b) { b.clear(); });
    with("CutShort", [](std::string& b) { b.pop_back(); });
    with("ByteFlipped", [](std::string& b) { b[bitsAt] ^= 0x10; });
    // The first byte has four bits set and the second two, so the swap changes the bytes but keeps
    // the total at 6: only the hash can tell.
    with("BitsSwapped", [](std::string& b) { std::swap(b[bitsAt], b[bitsAt + 1]); });
    with("CountTooLarge", [&](std::string& b) { putLittle(b, countAt, 7, 8); b = rehashedEnd(b); });
    with("CountHuge", [&](std::string& b) { putLittle(b, countAt, ~std::uint64_t(0), 8); b = rehashedEnd(b); });
    // 11 entries need two bytes of bits just as 10 do, so the record's length does not give the
    // change away.
    with("OtherEntryCount", [&](std::string& b) { putLittle(b, entriesAt, 11, 8); b = rehashedEnd(b); });
    with("UnknownFlag", [&](std::string& b) { putLittle(b, flagsAt, 4, 4); b = rehashedEnd(b); });
    // Ten entries fill one byte and two bits of the next, so six bits there belong to no entry.
    // The count rises to 7 along with the bit, as a wrong total is already refused for its own
    // sake.
    with("BitPastTheEntries", [&](std::string& b) { b[bitsAt + 1] = static_cast<char>(b[bitsAt + 1] | 0x80); putLittle(b, countAt, 7, 8); b = rehashedEnd(b); });
    with("WrongMagic", [&](std::string& b) { b[0] = 'T'; b = rehashedEnd(b); });
    for (const auto& [name, bytes] : damaged) {
        const platform::Result<history::RunEnd> read = history::decodeRunEnd(bytes, 10);
        EXPECT_EQ(read.error().text(), "the record of its end is damaged") << name;
    }
    // The record itself is intact here; it is refused because it stores 10 entries and the
    // caller's journal has 9.
    EXPECT_FALSE(history::decodeRunEnd(good, 9).ok()) << "a journal of another count";
}

} // namespace
