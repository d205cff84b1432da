#pragma once

#include "naming/ModoToMariName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// A fresh folder under the system's temporary folder, removed when done.
class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tile2udim-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The names of count tile files: a handful of textures over a grid of tiles.
inline std::vector<std::string> tileNames(std::size_t count)
{
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t tile = i % 10000;
        names.push_back("texture" + std::to_string(i / 10000) + "_u" + std::to_string(tile % 10 + 1) + "_v" +
                        std::to_string(tile / 10 + 1) + ".tif");
    }
    return names;
}

// Writes out what the volume of the folder open as dirFd holds in memory. A run starts
// on files already on disk, as a user's are: otherwise the first fsync of a run (the
// tools make their journal and their renames durable) would also write out the creation
// of the files, and the renames after it would have to log their folder afresh, while
// the bare loop renames inside the very transaction that created the files.
inline void settleOnDisk(int dirFd)
{
    if (::syncfs(dirFd) != 0)
        throw std::runtime_error(std::string("cannot sync the bench's files: ") + std::strerror(errno));
}

// Creates one empty file per name in folder, and has them reach the disk.
inline void createFiles(const std::string& folder, const std::vector<std::string>& names)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : names) {
        const int fd = ::openat(dirFd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot create " + name);
        ::close(fd);
    }
    settleOnDisk(dirFd);
    ::close(dirFd);
}

template <typename Work>
double seconds(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts program with args, its standard output on outputFd, and returns the seconds
// until it ended; whileRunning, when given, runs meanwhile (the reader of a pipe).
// Throws when the program cannot start or fails.
inline double timeProgram(const std::string& program, std::vector<std::string> args, int outputFd,
                          const std::function<void()>& whileRunning = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int status = -1;
    const double time = seconds([&] {
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + program);
        if (whileRunning)
            whileRunning();
        ::waitpid(pid, &status, 0);
    });
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " failed");
    return time;
}

// The same with the program's standard output sent to /dev/null, as a script's would be.
inline double timeProgramQuietly(const std::string& program, std::vector<std::string> args)
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        throw std::runtime_error("cannot open /dev/null");
    const double time = timeProgram(program, std::move(args), null);
    ::close(null);
    return time;
}

// Lists folder with a bare readdir loop into a vector of names, hidden ones left out,
// then sorted by less when one is given (as the window's file list sorts); returns the
// seconds it took.
template <typename Less = std::nullptr_t>
double bareReaddir(const std::string& folder, Less less = nullptr)
{
    std::vector<std::string> names;
    const double time = seconds([&] {
        DIR* listing = ::opendir(folder.c_str());
        if (!listing)
            throw std::runtime_error("cannot list " + folder);
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        ::closedir(listing);
        if constexpr (!std::is_same_v<Less, std::nullptr_t>)
            std::sort(names.begin(), names.end(), less);
    });
    if (names.empty())
        throw std::runtime_error("nothing listed");
    return time;
}

// The baseline: renames the files of folder, named names, with a bare renameat2 loop,
// the new names worked out beforehand; returns the seconds the loop took. It goes in the
// order of names, the order the files were made in, which on ext4 is mostly the order
// of their inodes (bench_file_order measures what that order gains when the two differ).
inline double bareRenameLoop(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> newNames;
    newNames.reserve(names.size());
    for (const std::string& name : names)
        newNames.push_back(ModoToMariName(name));
    const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const double time = seconds([&] {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (::renameat2(dirFd, names[i].c_str(), dirFd, newNames[i].c_str(), RENAME_NOREPLACE) != 0)
                throw std::runtime_error("bare rename failed");
        }
    });
    ::close(dirFd);
    return time;
}

// What a bare C program that renames a folder does: readdir the folder, work out each
// listed file's new name, then the renameat2 loop of bareRenameLoop (in the order the
// files were made in, as the tool's inode order is on ext4). Returns the seconds of the
// whole and of the renames alone.
struct BareSeconds {
    double whole = 0;
    double renames = 0;
};
inline BareSeconds bareListAndRenameLoop(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> listed, newNames;
    const double listing = seconds([&] {
        DIR* entries = ::opendir(folder.c_str());
        if (!entries)
            throw std::runtime_error("cannot list " + folder);
        while (const dirent* entry = ::readdir(entries)) {
            if (entry->d_name[0] != '.') {
                listed.emplace_back(entry->d_name);
                newNames.push_back(ModoToMariName(listed.back()));
            }
        }
        ::closedir(entries);
    });
    if (listed.size() != names.size())
        throw std::runtime_error("the bare listing missed files");
    const double renames = bareRenameLoop(folder, names);
    return {listing + renames, renames};
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times run (given a fresh folder of count tile files and their names, returning its
// seconds) against the bare C program of bareListAndRenameLoop on an identical folder,
// rounds times in turn, and prints both medians and their ratio, and the ratio to the
// renames alone. Each round's own ratio is printed too, and their median: on a shared
// disk whose speed drifts during a run, the two runs of one round meet the same disk.
template <typename Run>
void compareWithBareLoop(std::size_t count, int rounds, const char* what, const char* shortName, const char* note,
                         Run&& run)
{
    const std::vector<std::string> names = tileNames(count);
    const auto timed = [&](auto&& work) {
        Folder folder;
        createFiles(folder.path(), names);
        return work(folder.path(), names);
    };
    std::vector<double> bare, renames, measured, ratios;
    for (int round = 0; round < std::max(rounds, 1); ++round) {
        const BareSeconds loop = timed(bareListAndRenameLoop);
        bare.push_back(loop.whole);
        renames.push_back(loop.renames);
        measured.push_back(timed(run));
        ratios.push_back(measured.back() / bare.back());
    }
    const double bareTime = median(bare);
    const double time = median(measured);
    std::printf("files: %zu (median of %zu rounds)\n", count, bare.size());
    std::printf("bare loop (readdir, new names, renameat2): %.3f s, its renames alone %.3f s\n", bareTime,
                median(renames));
    std::printf("%s: %.3f s\n", what, time);
    std::printf("ratio %s / bare: %.2f%s; to the renames alone: %.2f\n", shortName, time / bareTime, note,
                time / median(renames));
    std::printf("each round's ratio:");
    for (const double ratio : ratios)
        std::printf(" %.2f", ratio);
    std::printf("; their median: %.2f\n", median(ratios));
}

inline std::size_t countArgument(int argc, char** argv, std::size_t fallback)
{
    return argc > 1 ? static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10)) : fallback;
}

} // namespace bench
