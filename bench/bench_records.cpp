// Times tile2udim-rename, started as a process, with its standard output a pipe that a
// reader drains (as "| cat > /dev/null"), and prints the ratios measured in the same run:
//  1. FILES files renamed with their records against the same run with -q
//     (target: at most 1.10);
//  2. the dry run (-n) listing FILES records against the same dry run with -q;
//  3. and 4. the same two with the records as JSON (--json).
// Each case takes ROUNDS rounds, on a fresh folder each time; medians are printed.
//   bench_records [FILES [ROUNDS [TOOL]]]   (default 100000 5, the tool built here)
#include "BenchSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

const char* tool = TILE2UDIM_RENAME;

// Runs the tool with args, its standard output a pipe read to the end meanwhile;
// returns the seconds until it ended.
double timeThroughPipe(std::vector<std::string> args)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    const double time = bench::timeProgram(tool, std::move(args), pipe[1], [&] {
        ::close(pipe[1]);
        static char buffer[64 * 1024];
        while (::read(pipe[0], buffer, sizeof buffer) > 0) {
        }
    });
    ::close(pipe[0]);
    return time;
}

// The median of rounds runs of the tool with options on a fresh folder of names.
double medianRun(const std::vector<std::string>& names, std::vector<std::string> options, int rounds)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        bench::Folder folder;
        bench::createFiles(folder.path(), names);
        options.push_back(folder.path());
        times.push_back(timeThroughPipe(options));
        options.pop_back();
    }
    return bench::median(times);
}

void compare(const std::vector<std::string>& names, const std::vector<std::string>& options, int rounds,
             const char* what, const char* target)
{
    std::vector<std::string> quiet = options;
    quiet.push_back("-q");
    const double printed = medianRun(names, options, rounds);
    const double silent = medianRun(names, quiet, rounds);
    std::printf("%s: with records %.3f s, with -q %.3f s, ratio %.2f x%s\n", what, printed, silent, printed / silent, target);
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t files = bench::countArgument(argc, argv, 100000);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (argc > 3)
        tool = argv[3];
    // The undo history of the bench's batches goes to a folder of the bench's own.
    const bench::Folder state;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    const std::vector<std::string> names = bench::tileNames(files);
    std::printf("%zu files through a pipe, median of %d rounds, %s\n", files, rounds, tool);
    compare(names, {}, rounds, "rename", " (target <= 1.10)");
    compare(names, {"-n"}, rounds, "dry run (-n)", "");
    compare(names, {"--json"}, rounds, "rename, JSON", "");
    compare(names, {"-n", "--json"}, rounds, "dry run (-n), JSON", "");
    return 0;
}
