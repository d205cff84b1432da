// Whether renaming a large folder's files in the order of their inodes pays against the
// order of their names. Each round makes two identical folders of tile files, lists one
// with its files put in inode order and the other in name order (both through the
// listing the tool uses), renames each folder's files in that order with renameat2 and
// syncs the volume; it times listing, renames and sync together, and prints the medians
// and the ratio inode order / name order of each round, both measured in the same round.
//   bench_file_order [--rounds R] [--made-in name|shuffled] [FILES...]
//     (default 3 rounds, files made in a shuffled order, 100000 1000000 files)
// The folders are made under $TMPDIR (TMPDIR=/dev/shm for tmpfs).
#include "BenchSupport.h"
#include "platform/fs/Folder.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <sys/stat.h>

namespace {

struct Timing {
    double listing = 0;
    double total = 0;
};

// Lists folder through the tool's listing, its files in inode order or in name order,
// renames them all to their UDIM names in that order and syncs the volume.
Timing listAndRename(const std::string& folder, bool byInode)
{
    Timing timing;
    const auto start = std::chrono::steady_clock::now();
    const platform::Result<platform::Folder> opened = platform::Folder::open(folder);
    if (!opened.ok())
        throw std::runtime_error("cannot open " + folder);
    const platform::FolderEntries entries =
        opened->list({.files = true, .filesByNameUpTo = byInode ? 0 : std::numeric_limits<std::size_t>::max()});
    if (entries.error.failed())
        throw std::runtime_error("cannot list " + folder);
    timing.listing = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t i = 0; i < entries.files.size(); ++i) {
        const char* name = entries.files.c_str(i);
        const std::string newName = ModoToMariName(name);
        if (::renameat2(opened->fd(), name, opened->fd(), newName.c_str(), RENAME_NOREPLACE) != 0)
            throw std::runtime_error(std::string("rename failed: ") + name);
    }
    bench::settleOnDisk(opened->fd());
    timing.total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timing;
}

void makeFolder(const std::string& path, const std::vector<std::string>& names)
{
    if (::mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + path);
    bench::createFiles(path, names);
}

void runSize(std::size_t count, int rounds, bool shuffled)
{
    std::vector<std::string> names = bench::tileNames(count);
    if (shuffled)
        std::shuffle(names.begin(), names.end(), std::mt19937(20260101));
    std::vector<double> inodeTimes, nameTimes, ratios, inodeListing, nameListing;
    for (int round = 0; round < rounds; ++round) {
        bench::Folder root;
        makeFolder(root.path() + "/inode", names);
        makeFolder(root.path() + "/name", names);
        // Each order goes first in every other round, so that neither always meets a colder cache.
        Timing inode, name;
        if (round % 2 == 0) {
            inode = listAndRename(root.path() + "/inode", true);
            name = listAndRename(root.path() + "/name", false);
        } else {
            name = listAndRename(root.path() + "/name", false);
            inode = listAndRename(root.path() + "/inode", true);
        }
        inodeTimes.push_back(inode.total);
        nameTimes.push_back(name.total);
        inodeListing.push_back(inode.listing);
        nameListing.push_back(name.listing);
        ratios.push_back(inode.total / name.total);
    }
    std::printf("files: %zu, made in %s order, under %s (median of %d rounds)\n", count, shuffled ? "a shuffled" : "name",
                std::filesystem::temp_directory_path().c_str(), rounds);
    std::printf("  name order:  %.3f s (listing %.3f s)\n", bench::median(nameTimes), bench::median(nameListing));
    std::printf("  inode order: %.3f s (listing %.3f s)\n", bench::median(inodeTimes), bench::median(inodeListing));
    std::printf("  ratio inode / name, each round:");
    for (const double ratio : ratios)
        std::printf(" %.3f", ratio);
    std::printf("; median %.3f\n", bench::median(ratios));
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    bool shuffled = true;
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--made-in") == 0 && i + 1 < argc)
            shuffled = std::strcmp(argv[++i], "name") != 0;
        else
            sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    }
    if (sizes.empty())
        sizes = {100000, 1000000};
    for (const std::size_t count : sizes)
        runSize(count, rounds, shuffled);
    return 0;
}
