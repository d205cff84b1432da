#pragma once

// Runs the real tile2udim-rename as a subprocess and collects what it printed.
#include "TempFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Outcome {
    int status = -1; // the exit status, or -1 for a run ended by a signal
    int signal = 0;  // the signal that ended it
    std::string out;
    std::string err;
};

// How to start the tool: where its standard output goes, and as whom it runs.
struct Start {
    int stdoutFd = -1;      // a descriptor to write to; -1 for a file that is read back
    std::string stdoutPath = {}; // or a path to open for writing (/dev/full)
    bool asNobody = false;  // run as the user nobody (when the tests run as root)
    std::optional<std::string> input = std::nullopt; // standard input, when not the test's own
    rlim_t openFilesAtMost = 0; // when not 0, the run's limit of open files, which it cannot raise
};

// Starts tile2udim-rename with args inside workingFolder, standard error going to errFd.
pid_t startRename(const std::vector<std::string>& args, const std::string& workingFolder, int outFd, int errFd,
                  bool asNobody, int inFd = -1, rlim_t openFilesAtMost = 0)
{
    std::vector<char*> argv{const_cast<char*>(TILE2UDIM_RENAME)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("cannot fork");
    if (pid == 0) {
        if (::chdir(workingFolder.c_str()) != 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::dup2(errFd, STDERR_FILENO) < 0 ||
            (inFd >= 0 && ::dup2(inFd, STDIN_FILENO) < 0))
            ::_exit(127);
        ::closefrom(3);
        const struct rlimit openFiles{openFilesAtMost, openFilesAtMost};
        if (openFilesAtMost != 0 && ::setrlimit(RLIMIT_NOFILE, &openFiles) != 0)
            ::_exit(127);
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(127);
        ::execv(TILE2UDIM_RENAME, argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for the run started as pid; fills in how it ended.
void waitFor(pid_t pid, Outcome& outcome)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Runs tile2udim-rename with args inside workingFolder and collects what it printed.
Outcome runRename(const std::vector<std::string>& args, const std::string& workingFolder, const Start& how = {})
{
    const TempFolder output;
    const auto openFile = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot open " + path);
        return fd;
    };
    const int outFd = how.stdoutFd >= 0 ? how.stdoutFd : openFile(how.stdoutPath.empty() ? output.file("out") : how.stdoutPath);
    const int errFd = openFile(output.file("err"));
    int inFd = -1;
    if (how.input) {
        output.write("in", *how.input);
        inFd = ::open(output.file("in").c_str(), O_RDONLY | O_CLOEXEC);
    }
    const pid_t pid = startRename(args, workingFolder, outFd, errFd, how.asNobody, inFd, how.openFilesAtMost);
    if (inFd >= 0)
        ::close(inFd);
    if (how.stdoutFd < 0)
        ::close(outFd);
    ::close(errFd);
    Outcome outcome;
    waitFor(pid, outcome);
    if (how.stdoutFd < 0 && how.stdoutPath.empty())
        outcome.out = output.read("out");
    outcome.err = output.read("err");
    return outcome;
}

} // namespace
