// Times tile2udim-rename -r -j 1, started as a process, on a tree of FOLDERS folders of
// FILES tile files each, against bare loops over an identical tree in the same run
// (readdir each folder, work out the new names, renameat2 RENAME_NOREPLACE), and prints
// the figures and their ratios to the first:
//  - the bare loop with one syncfs at the end (the baseline; target for the tool <= 1.15);
//  - the bare loop with each folder's fsync in turn after its renames;
//  - the bare loop with every folder's fsync at the end, JOBS threads at once.
// Run it on the disk to be measured: the tree goes under TMPDIR. With
// TILE2UDIM_RENAME_BEFORE naming another build of the tool (the one before a change), that
// one is timed too in each round, for a before and after in the same run.
//   bench_tree [FILES [FOLDERS [ROUNDS [JOBS]]]]   (default 20 10000 3 8)
#include "BenchSupport.h"

#include <atomic>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

enum class Sync { OneSyncfs, FsyncEachFolder, FsyncsAtTheEnd };

// A tree of count folders of tile files under one fresh folder.
class Tree {
public:
    Tree(std::size_t count, const std::vector<std::string>& names)
    {
        for (std::size_t i = 0; i < count; ++i) {
            m_folders.push_back(m_root.path() + "/set" + std::to_string(i));
            std::filesystem::create_directory(m_folders.back());
            const int dirFd = ::open(m_folders.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (const std::string& name : names)
                ::close(::openat(dirFd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
            ::close(dirFd);
        }
        const int rootFd = ::open(m_root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bench::settleOnDisk(rootFd);
        ::close(rootFd);
    }
    const std::string& root() const { return m_root.path(); }
    const std::vector<std::string>& folders() const { return m_folders; }

    void checkRenamed(const std::vector<std::string>& names) const
    {
        for (const std::string& folder : m_folders) {
            if (::access((folder + "/" + ModoToMariName(names.back())).c_str(), F_OK) != 0)
                throw std::runtime_error("not every file was renamed in " + folder);
        }
    }

private:
    bench::Folder m_root;
    std::vector<std::string> m_folders;
};

void fsyncOrThrow(int fd)
{
    if (::fsync(fd) != 0)
        throw std::runtime_error("fsync failed");
}

// The bare loop over every folder of tree, synced as sync says; returns its seconds.
double bareTree(const Tree& tree, Sync sync, unsigned jobs)
{
    std::vector<int> fds;
    const double time = bench::seconds([&] {
        std::vector<std::string> names;
        for (const std::string& folder : tree.folders()) {
            const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            DIR* listing = ::fdopendir(::dup(dirFd));
            names.clear();
            while (const dirent* entry = ::readdir(listing)) {
                if (entry->d_name[0] != '.')
                    names.emplace_back(entry->d_name);
            }
            ::closedir(listing);
            for (const std::string& name : names) {
                if (::renameat2(dirFd, name.c_str(), dirFd, ModoToMariName(name).c_str(), RENAME_NOREPLACE) != 0)
                    throw std::runtime_error("bare rename failed");
            }
            if (sync == Sync::FsyncEachFolder)
                fsyncOrThrow(dirFd);
            fds.push_back(dirFd);
        }
        if (sync == Sync::OneSyncfs)
            bench::settleOnDisk(fds.front());
        if (sync == Sync::FsyncsAtTheEnd) {
            std::atomic<std::size_t> next = 0;
            std::vector<std::jthread> threads;
            for (unsigned i = 0; i < jobs; ++i)
                threads.emplace_back([&] {
                    for (std::size_t at = next++; at < fds.size(); at = next++)
                        fsyncOrThrow(fds[at]);
                });
        }
    });
    for (const int fd : fds)
        ::close(fd);
    return time;
}

// tool -r -j 1 on the tree, its records sent to /dev/null; returns its seconds.
double toolOnTree(const Tree& tree, const std::string& tool = TILE2UDIM_RENAME)
{
    return bench::timeProgramQuietly(tool, {"-r", "-j", "1", tree.root()});
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t files = bench::countArgument(argc, argv, 20);
    const std::size_t folders = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const unsigned jobs = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : 8;
    // The tool keeps the undo history of the bench's batches in a folder of the bench's own.
    const bench::Folder state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::vector<std::string> names = bench::tileNames(files);

    const char* before = std::getenv("TILE2UDIM_RENAME_BEFORE");
    std::vector<double> baseline, eachFolder, atTheEnd, tool, toolBefore;
    const auto timed = [&](std::vector<double>& times, auto run) {
        const Tree tree(folders, names);
        times.push_back(run(tree));
        tree.checkRenamed(names);
    };
    for (int round = 0; round < rounds; ++round) {
        timed(baseline, [](const Tree& tree) { return bareTree(tree, Sync::OneSyncfs, 1); });
        timed(eachFolder, [](const Tree& tree) { return bareTree(tree, Sync::FsyncEachFolder, 1); });
        timed(atTheEnd, [&](const Tree& tree) { return bareTree(tree, Sync::FsyncsAtTheEnd, jobs); });
        timed(tool, [](const Tree& tree) { return toolOnTree(tree); });
        if (before)
            timed(toolBefore, [&](const Tree& tree) { return toolOnTree(tree, before); });
    }
    const double base = bench::median(baseline);
    std::printf("tree: %zu folders x %zu files (median of %d rounds)\n", folders, files, rounds);
    std::printf("bare loop, one syncfs at the end: %.3f s\n", base);
    std::printf("bare loop, each folder's fsync after its renames: %.3f s (%.2f x)\n", bench::median(eachFolder),
                bench::median(eachFolder) / base);
    std::printf("bare loop, every folder's fsync at the end, %u threads: %.3f s (%.2f x)\n", jobs,
                bench::median(atTheEnd), bench::median(atTheEnd) / base);
    if (before)
        std::printf("%s -r -j 1: %.3f s (%.2f x)\n", before, bench::median(toolBefore), bench::median(toolBefore) / base);
    std::printf("tile2udim-rename -r -j 1: %.3f s (%.2f x, target <= 1.15)\n", bench::median(tool),
                bench::median(tool) / base);
    return 0;
}
