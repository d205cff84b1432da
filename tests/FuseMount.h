#pragma once

#include "TempFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Runs a program, its output appended to log; true when it ends with status 0.
inline bool runProgram(std::vector<std::string> arguments, const std::string& log)
{
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return error == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where program is installed: on the PATH, or in the system folders that a user's PATH
// often leaves out (mkfs.vfat lives in /usr/sbin). Empty when it is nowhere.
inline std::string findProgram(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(std::string(path ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return folder + "/" + program;
    }
    return {};
}

// A FAT volume through FUSE (fusefat), mounted on the folder "volume" of folder for as
// long as it lives: no RENAME_NOREPLACE, no hard links. Why it could not be mounted is in
// problem().
class FatVolume {
public:
    explicit FatVolume(const TempFolder& folder) : m_mountPoint(folder.file("volume"))
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_problem = "no usable /dev/fuse here, so no FUSE volume can be mounted";
            return;
        }
        const std::string fusefat = findProgram("fusefat");
        const std::string mkfs = findProgram("mkfs.vfat");
        m_unmounter = findProgram("fusermount");
        if (fusefat.empty() || mkfs.empty() || m_unmounter.empty()) {
            m_problem = "fusefat, mkfs.vfat or fusermount is not installed (Debian packages fusefat, dosfstools, fuse)";
            return;
        }
        m_log = folder.file("mount.log");
        folder.makeFolder("volume");
        const std::string image = folder.file("fat.img");
        m_mounted = runProgram({mkfs, "-C", image, "1024"}, m_log) && runProgram({fusefat, "-o", "rw+", image, m_mountPoint}, m_log);
        struct stat volume;
        struct stat parent;
        if (!m_mounted || ::stat(m_mountPoint.c_str(), &volume) != 0 || ::stat(folder.path().c_str(), &parent) != 0 ||
            volume.st_dev == parent.st_dev)
            m_problem = "fusefat could not mount a volume here: " + folder.read("mount.log");
    }
    ~FatVolume()
    {
        if (m_mounted && !runProgram({m_unmounter, "-u", m_mountPoint}, m_log))
            runProgram({m_unmounter, "-uz", m_mountPoint}, m_log);
    }
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    const std::string& problem() const { return m_problem; } // empty once mounted
    const std::string& path() const { return m_mountPoint; }

private:
    std::string m_mountPoint;
    std::string m_unmounter;
    std::string m_log;
    std::string m_problem;
    bool m_mounted = false;
};
