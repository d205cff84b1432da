// Times the delivery check of a folder of tile images (headers read, materials and sets
// compared) against a bare loop that opens each file by its path and reads its first
// 4 KiB, in interleaved rounds of the same run on a warm cache, and prints the medians
// and their ratio, for all the tiles and for each format's quarter of them. Beside it:
// the same loop opening each file relative to its opened folder, and the calls the check
// makes of each file without the libraries' work (open through the folder, fstat, the
// first 4 KiB and the last bytes), to tell the cost of the reads from the libraries'.
//   bench_check [TILES] [SIZE] [ROUNDS]   (default 1000 tiles of 512 × 512: a quarter
//                                          each EXR, TIFF, PNG and JPEG, two channels
//                                          per material; 7 rounds)
#include "BenchSupport.h"
#include "delivery/DeliveryCheck.h"
#include "delivery/ImageFileReader.h"
#include "tests/ImageFixtures.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens each name by its path, or relative to the folder opened once when relative,
// and reads its first 4 KiB.
double bareReads(const std::string& folder, const std::vector<std::string>& names, bool relative)
{
    char buffer[4096];
    std::size_t bytes = 0;
    const double time = bench::seconds([&] {
        const int dirFd = relative ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD;
        for (const std::string& name : names) {
            const int fd = relative ? ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC)
                                    : ::open(delivery::filePath(folder, name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("cannot open " + name);
            const ssize_t read = ::read(fd, buffer, sizeof buffer);
            bytes += read > 0 ? static_cast<std::size_t>(read) : 0;
            ::close(fd);
        }
        if (relative)
            ::close(dirFd);
    });
    if (bytes == 0)
        throw std::runtime_error("nothing read");
    return time;
}

// The calls the check makes of each file: opened through the folder opened once, its
// size, its first 4 KiB and, past them, its last 12 bytes.
double checkCalls(const std::string& folder, const std::vector<std::string>& names)
{
    char buffer[4096];
    std::size_t bytes = 0;
    const double time = bench::seconds([&] {
        const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (const std::string& name : names) {
            const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat status {};
            if (fd < 0 || ::fstat(fd, &status) != 0)
                throw std::runtime_error("cannot open " + name);
            const ssize_t read = ::pread(fd, buffer, sizeof buffer, 0);
            bytes += read > 0 ? static_cast<std::size_t>(read) : 0;
            if (status.st_size > static_cast<off_t>(sizeof buffer))
                bytes += ::pread(fd, buffer, 12, status.st_size - 12) > 0;
            ::close(fd);
        }
        ::close(dirFd);
    });
    if (bytes == 0)
        throw std::runtime_error("nothing read");
    return time;
}

double check(const std::string& folder, const std::vector<naming::SetMember>& members, std::size_t& problems)
{
    delivery::DeliveryReport report;
    const double time = bench::seconds(
        [&] { report = delivery::checkDelivery({folder}, members, naming::Form::Udim, delivery::ImageFileReader()); });
    problems = report.problems.size();
    if (report.fileCount != members.size())
        throw std::runtime_error("not every file was checked");
    return time;
}

// The medians of one set of files.
struct Figures {
    std::vector<double> bare, relative, calls, check;
};

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = bench::countArgument(argc, argv, 1000);
    const int size = argc > 2 ? std::atoi(argv[2]) : 512;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    const bench::Folder folder;
    const char* extensions[] = {".exr", ".tif", ".png", ".jpg"};
    // All the tiles, then each format's.
    std::vector<std::vector<std::string>> names(5);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t format = i * 4 / count;
        const std::size_t inFormat = i - format * count / 4;
        const char* channel = inFormat % 2 == 0 ? "BaseColor" : "Normal";
        const std::string name = std::string("skin_") + channel + "." + std::to_string(1001 + inFormat / 2) + extensions[format];
        const std::string path = delivery::filePath(folder.path(), name);
        switch (format) {
        case 0: fixtures::writeExr(path, size, size, 3); break;
        case 1: fixtures::writeTiff(path, size, size, 3); break;
        case 2: fixtures::writePng(path, size, size, 3); break;
        default: fixtures::writeJpeg(path, size, size, 3); break;
        }
        names[0].push_back(name);
        names[1 + format].push_back(name);
    }
    std::vector<std::vector<naming::SetMember>> members(names.size());
    for (std::size_t set = 0; set < names.size(); ++set) {
        for (const std::string& name : names[set])
            members[set].push_back({0, name});
    }

    std::size_t problems = 0, allProblems = 0;
    check(folder.path(), members[0], problems); // warms the cache
    std::vector<Figures> figures(names.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t set = 0; set < names.size(); ++set) {
            if (names[set].empty())
                continue;
            // The order turns each round, so that neither side always follows the other.
            for (int step = 0; step < 4; ++step) {
                switch ((step + round) % 4) {
                case 0: figures[set].bare.push_back(bareReads(folder.path(), names[set], false)); break;
                case 1: figures[set].relative.push_back(bareReads(folder.path(), names[set], true)); break;
                case 2: figures[set].calls.push_back(checkCalls(folder.path(), names[set])); break;
                default:
                    figures[set].check.push_back(check(folder.path(), members[set], problems));
                    if (set == 0)
                        allProblems = problems;
                    break;
                }
            }
        }
    }
    std::printf("tiles: %zu of %d x %d, warm cache (median of %d rounds), %zu problems\n", count, size, size, rounds, allProblems);
    const char* labels[] = {"all", "exr", "tiff", "png", "jpeg"};
    std::printf("%-5s %11s %11s %11s %11s %13s %13s %13s\n", "tiles", "bare s", "bare at s", "calls s", "check s", "check / bare",
                "check / at", "calls / bare");
    for (std::size_t set = 0; set < names.size(); ++set) {
        if (names[set].empty())
            continue;
        const double bare = bench::median(figures[set].bare), relative = bench::median(figures[set].relative);
        const double calls = bench::median(figures[set].calls), time = bench::median(figures[set].check);
        std::printf("%-5s %11.5f %11.5f %11.5f %11.5f %13.2f %13.2f %13.2f\n", labels[set], bare, relative, calls, time, time / bare,
                    time / relative, calls / bare);
    }
    const double ratio = bench::median(figures[0].check) / bench::median(figures[0].bare);
    std::printf("ratio check / bare open + read 4 KiB: %.2f (target: at most 2)\n", ratio);
}
