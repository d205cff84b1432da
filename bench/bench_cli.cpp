// Times tile2udim-rename, started as a process on a folder of tile files, against a
// bare renameat2 loop over an identical folder, in the same run, and prints both and
// their ratio.
//   bench_cli [FILES]   (default 100000)
#include "BenchSupport.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {

// Runs the tool on folder with its listing sent to /dev/null, as a script would.
double toolRun(const std::string& folder, const std::vector<std::string>& names)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(TILE2UDIM_RENAME), const_cast<char*>(folder.c_str()), nullptr};
    int status = -1;
    const double time = bench::seconds([&] {
        pid_t pid = 0;
        if (::posix_spawn(&pid, TILE2UDIM_RENAME, &actions, nullptr, argv, environ) != 0)
            throw std::runtime_error("cannot start " TILE2UDIM_RENAME);
        ::waitpid(pid, &status, 0);
    });
    posix_spawn_file_actions_destroy(&actions);
    struct stat renamed;
    const std::string last = folder + "/" + ModoToMariName(names.back());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || ::stat(last.c_str(), &renamed) != 0)
        throw std::runtime_error("tile2udim-rename did not rename every file");
    return time;
}

} // namespace

int main(int argc, char** argv)
{
    bench::compareWithBareLoop(bench::countArgument(argc, argv, 100000), "tile2udim-rename (process: list, check, rename, print)", "tool", "", toolRun);
    return 0;
}
