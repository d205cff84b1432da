// Times the delivery check of a folder of tile images (headers read, materials and sets
// compared) against a bare loop that opens each file and reads its first 4 KiB, in the
// same run and on a warm cache, and prints both and their ratio.
//   bench_check [TILES] [SIZE]   (default 1000 tiles of 512 × 512: a quarter each EXR,
//                                 TIFF, PNG and JPEG, two channels per material)
#include "BenchSupport.h"
#include "delivery/DeliveryCheck.h"
#include "delivery/ImageFileReader.h"
#include "tests/ImageFixtures.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

double bareReads(const std::string& folder, const std::vector<std::string>& names)
{
    char buffer[4096];
    std::size_t bytes = 0;
    const double time = bench::seconds([&] {
        for (const std::string& name : names) {
            const int fd = ::open(delivery::filePath(folder, name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("cannot open " + name);
            const ssize_t read = ::read(fd, buffer, sizeof buffer);
            bytes += read > 0 ? static_cast<std::size_t>(read) : 0;
            ::close(fd);
        }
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

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = bench::countArgument(argc, argv, 1000);
    const int size = argc > 2 ? std::atoi(argv[2]) : 512;
    const bench::Folder folder;
    std::vector<std::string> names;
    const char* extensions[] = {".exr", ".tif", ".png", ".jpg"};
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
        names.push_back(name);
    }
    std::vector<naming::SetMember> members;
    for (const std::string& name : names)
        members.push_back({0, name});

    std::size_t problems = 0;
    check(folder.path(), members, problems); // warms the cache
    std::vector<double> bare, measured;
    for (int round = 0; round < 5; ++round) {
        bare.push_back(bareReads(folder.path(), names));
        measured.push_back(check(folder.path(), members, problems));
    }
    const double bareTime = bench::median(bare);
    const double time = bench::median(measured);
    std::printf("tiles: %zu of %d x %d, warm cache (median of %zu rounds), %zu problems\n", count, size, size, bare.size(), problems);
    std::printf("bare open + read 4 KiB loop: %.4f s\n", bareTime);
    std::printf("delivery check: %.4f s (target: within 2 s for 1,000 tiles)\n", time);
    std::printf("ratio check / bare: %.2f\n", time / bareTime);
}
