// A fuzz test of the image reading: files made here with the four libraries, mutated
// (bits flipped, cut, sizes made huge, bytes inserted) by a fixed seed, each through the
// header reader and the picture maker as the check and the tile map call them, in a
// child process held to a memory budget. Any abort, sanitizer report, exception, memory
// refused, or picture or header that breaks its promises fails. It runs Mutations
// mutated files, or as many as fit in Seconds, whichever comes first.
#include "delivery/ImageFileReader.h"
#include "delivery/ReadBudget.h"
#include "delivery/Thumbnail.h"
#include "ImageFixtures.h"
#include "MemoryLimit.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>

namespace {

constexpr std::uint32_t Seed = 20270104;
#if defined(__SANITIZE_ADDRESS__)
constexpr int Mutations = 300000; // where the sanitizers see what a mutation breaks
#else
constexpr int Mutations = 100000;
#endif
constexpr double Seconds = 75;
// The side of the tile map's pictures.
constexpr int Side = 60;
// A picture takes a few buffers of the budget at most; the child may take this much more
// than it had when it started.
constexpr std::uint64_t MemoryBudget = 8 * delivery::MaxBufferBytes;

struct SeedFile {
    std::string extension;
    std::string bytes;
};

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Small files of the layouts the check reads, each made with its format's library.
std::vector<SeedFile> seedFiles(const TempFolder& folder)
{
    using Write = std::function<void(const std::string&)>;
    const std::vector<std::pair<std::string, Write>> writers{
        {".exr", [](const std::string& p) { fixtures::writeExr(p, 40, 24, 3); }},
        {".exr", [](const std::string& p) { fixtures::writeExr(p, 16, 40, 4, true, Imf::DECREASING_Y); }},
        {".exr", [](const std::string& p) { fixtures::writeTiledExr(p, 40, 24, 16); }},
        {".exr", [](const std::string& p) { fixtures::writeTiledExr(p, 32, 32, 16, Imf::RIPMAP_LEVELS, Imf::RANDOM_Y); }},
        {".exr", [](const std::string& p) { fixtures::writeTiledExr(p, 24, 24, 16, Imf::ONE_LEVEL, Imf::DECREASING_Y); }},
        {".exr", [](const std::string& p) { fixtures::writeDeepExr(p, 8, 8); }},
        {".exr", [](const std::string& p) { fixtures::writeMultiPartExr(p, 16, 16, 2); }},
        {".tif", [](const std::string& p) { fixtures::writeTiff(p, 40, 24, 3); }},
        {".tif", [](const std::string& p) { fixtures::writeTiff(p, 32, 32, 1, 16, 1, 8); }},
        {".tif", [](const std::string& p) { fixtures::writeTiff(p, 48, 40, 4, 8, 1, 1, 16); }},
        {".tx", [](const std::string& p) { fixtures::writeTiff(p, 32, 32, 3, 8, 3, 4, 0, true); }},
        {".tif", [](const std::string& p) { fixtures::writeHostileTiff(p, 64, 64, true); }},
        {".tif", [](const std::string& p) { fixtures::writeHostileTiff(p, 65536, 64, true); }},
        {".png", [](const std::string& p) { fixtures::writePng(p, 40, 24, 3); }},
        {".png", [](const std::string& p) { fixtures::writePng(p, 24, 24, 4); }},
        {".png", [](const std::string& p) { fixtures::writeFewColoursPng(p, 24, 16, fixtures::FewColours::TransparentPalette); }},
        {".png", [](const std::string& p) { fixtures::writeFewColoursPng(p, 24, 16, fixtures::FewColours::OneBitGrey); }},
        {".jpg", [](const std::string& p) { fixtures::writeJpeg(p, 40, 24, 3); }},
        {".jpg", [](const std::string& p) { fixtures::writeJpeg(p, 24, 16, 1); }},
        {".jpg", [](const std::string& p) { fixtures::writeJpeg(p, 32, 24, 3, true); }},
    };
    std::vector<SeedFile> seeds;
    for (std::size_t i = 0; i < writers.size(); ++i) {
        const std::string path = folder.file("seed" + std::to_string(i) + writers[i].first);
        writers[i].second(path);
        seeds.push_back({writers[i].first, contentOf(path)});
    }
    return seeds;
}

// Mutates bytes by one to three of: bits flipped, a cut, a size made huge, bytes
// inserted; what describes what was done.
void mutate(std::string& bytes, std::mt19937& random, std::string& what)
{
    const auto below = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(random() % n); };
    static const std::array<std::uint32_t, 8> huge{0xffffffff, 0x7fffffff, 0x80000000, 0x00010000,
                                                   0x0000ffff, 0x40000000, 0x00100000, 0xfffffffe};
    for (int step = 0, steps = 1 + static_cast<int>(below(3)); step < steps; ++step) {
        switch (below(4)) {
        case 0: {
            const std::size_t flips = 1 + below(8);
            for (std::size_t f = 0; f < flips && !bytes.empty(); ++f)
                bytes[below(bytes.size())] ^= static_cast<char>(1 << below(8));
            what += " flip " + std::to_string(flips);
            break;
        }
        case 1:
            bytes.resize(below(bytes.size()));
            what += " cut to " + std::to_string(bytes.size());
            break;
        case 2: {
            // Sizes lie in the headers as small numbers of 32 (or 16) bits, little or big
            // endian: one of those in the first KiB made huge, in its own byte order.
            std::vector<std::pair<std::size_t, bool>> sizes; // place, big endian
            for (std::size_t at = 0; at + 4 <= std::min<std::size_t>(bytes.size(), 1024); ++at) {
                const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
                const std::uint32_t little = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
                const std::uint32_t big = byte(3) | byte(2) << 8 | byte(1) << 16 | byte(0) << 24;
                if (little >= 1 && little <= 65536)
                    sizes.push_back({at, false});
                else if (big >= 1 && big <= 65536)
                    sizes.push_back({at, true});
            }
            if (sizes.empty())
                break;
            const auto [at, bigEndian] = sizes[below(sizes.size())];
            std::uint32_t value = huge[below(huge.size())];
            if (bigEndian)
                value = __builtin_bswap32(value);
            std::memcpy(&bytes[at], &value, 4);
            what += " huge at " + std::to_string(at);
            break;
        }
        default: {
            const std::size_t at = below(bytes.size() + 1), count = 1 + below(64);
            std::string inserted(count, '\0');
            for (char& c : inserted)
                c = static_cast<char>(random());
            bytes.insert(at, inserted);
            what += " insert " + std::to_string(count) + " at " + std::to_string(at);
            break;
        }
        }
    }
}

// Why the header or picture of the file at path breaks a promise, or empty.
std::string readBoth(const std::string& path, const std::string& extension)
{
    const delivery::ImageHeader header = delivery::ImageFileReader().read(path, extension);
    if (header.state == delivery::ImageHeader::State::Read &&
        (header.width < 1 || header.height < 1 || header.channels < 1 || header.levels < 1 || header.parts < 1))
        return "a header of impossible sizes: " + delivery::headerText(header);
    if (header.state == delivery::ImageHeader::State::Damaged && header.problem.empty())
        return "damaged without a reason";
    const delivery::Thumbnail picture = delivery::readThumbnail(path, extension, Side);
    if (picture.problem == "out of memory")
        return "a picture beyond the memory budget";
    if (picture.rgba.empty() == picture.problem.empty())
        return "a picture and a problem, or neither";
    if (!picture.rgba.empty() &&
        (picture.width < 1 || picture.height < 1 || picture.width > Side || picture.height > Side ||
         picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4))
        return "a picture of " + std::to_string(picture.width) + " × " + std::to_string(picture.height);
    if (!picture.rgba.empty() && header.state != delivery::ImageHeader::State::Read)
        return "a picture of a file whose header does not read: " + delivery::headerText(header);
    return {};
}

TEST(ImageFuzz, MutatedFilesNeitherAbortNorBalloonNorBreakAPromise)
{
    const TempFolder folder;
    const std::vector<SeedFile> seeds = seedFiles(folder);
    // What the child is at, where the parent can read it when the child dies.
    auto* current = static_cast<char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(current, MAP_FAILED);
    current[0] = '\0';
    const memory_limit::ChildEnd end = memory_limit::runWithin(MemoryBudget, [&]() -> std::string {
        std::mt19937 random(Seed);
        const auto start = std::chrono::steady_clock::now();
        int done = 0;
        for (; done < Mutations && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < Seconds; ++done) {
            const SeedFile& seed = seeds[static_cast<std::size_t>(done) % seeds.size()];
            std::string bytes = seed.bytes;
            std::string what = "mutation " + std::to_string(done) + " of seed " + std::to_string(static_cast<std::size_t>(done) % seeds.size()) + ":";
            mutate(bytes, random, what);
            std::snprintf(current, 4096, "%s", what.c_str());
            const std::string path = folder.file("case" + seed.extension);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            if (const std::string broken = readBoth(path, seed.extension); !broken.empty())
                return what + ": " + broken;
        }
        return "ok " + std::to_string(done);
    });
    const std::string last = current;
    ::munmap(current, 4096);
    ASSERT_TRUE(end.exited) << "ended by signal " << end.status << " at " << last;
    ASSERT_NE(end.status, memory_limit::ExitOverLimit) << "over the memory budget at " << last;
    ASSERT_EQ(end.status, 0) << "at " << last;
    ASSERT_EQ(end.output.rfind("ok ", 0), 0u) << end.output;
    std::printf("%s mutated files read, %zu seeds, seed %u\n", end.output.substr(3).c_str(), seeds.size(), Seed);
}

} // namespace
