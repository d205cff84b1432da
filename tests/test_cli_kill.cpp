// tile2udim-rename killed with SIGKILL at random moments of a large batch: no file is
// lost, doubled or changed, --undo brings every file back, and a rerun finishes the rest.
// The seed is printed; TILE2UDIM_KILL_SEED=N repeats a run.
#include "FuseMount.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// tile2udim-rename started with args in folder, its output going to outPath.
pid_t startRename(const std::vector<std::string>& args, const std::string& folder, const std::string& outPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(TILE2UDIM_RENAME)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, TILE2UDIM_RENAME, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " TILE2UDIM_RENAME);
    return pid;
}

// The exit status of pid, or -1 when a signal ended it.
int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files of a batch, each known by its old name, its new name and its content.
class KillTest {
public:
    KillTest(std::string folder, std::size_t count) : m_folder(std::move(folder))
    {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t u = i % 10 + 1;
            const std::size_t v = i / 10 % 100 + 1;
            const std::string base = "t" + std::to_string(i / 1000);
            m_old.push_back(base + "_u" + std::to_string(u) + "_v" + std::to_string(v) + ".tif");
            m_new.push_back(base + "." + std::to_string(1000 + u + 10 * (v - 1)) + ".tif");
            std::ofstream(m_folder + "/" + m_old.back(), std::ios::binary) << contentOf(i);
        }
    }

    // Each file is there under its old name or its new name, with its content, and
    // nothing else is in the folder; with twoNamesAllowed, a rename cut short between
    // its link and its unlink may show one file under both names, as one file. Returns
    // how many files have their new names.
    std::size_t expectEachFileOnce(bool twoNamesAllowed) const
    {
        std::unordered_map<std::string, bool> seen;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            seen.emplace(entry.path().filename().string(), false);
        std::size_t renamed = 0;
        std::size_t twoNames = 0;
        std::size_t problems = 0;
        const auto problem = [&](const std::string& what) {
            if (++problems <= 5)
                ADD_FAILURE() << what;
        };
        for (std::size_t i = 0; i < m_old.size(); ++i) {
            const auto atOld = seen.find(m_old[i]);
            const auto atNew = seen.find(m_new[i]);
            const bool hasOld = atOld != seen.end();
            const bool hasNew = atNew != seen.end();
            if (hasOld)
                atOld->second = true;
            if (hasNew)
                atNew->second = true;
            if (!hasOld && !hasNew) {
                problem(m_old[i] + " is lost: neither it nor " + m_new[i] + " is there");
                continue;
            }
            if (hasOld && hasNew) {
                ++twoNames;
                if (!twoNamesAllowed || !sameFile(m_old[i], m_new[i]))
                    problem(m_old[i] + " and " + m_new[i] + " are both there");
            }
            renamed += hasNew ? 1 : 0;
            const std::string content = readAll(m_folder + "/" + (hasNew ? m_new[i] : m_old[i]));
            if (content != contentOf(i))
                problem(m_old[i] + " holds \"" + content + "\"");
        }
        EXPECT_LE(twoNames, twoNamesAllowed ? 1u : 0u) << "only the rename under way when killed can be cut short";
        for (const auto& [name, known] : seen) {
            if (!known)
                problem("a stray file " + name);
        }
        EXPECT_EQ(problems, 0u);
        m_cutShort += twoNames;
        return renamed;
    }

    // Every file has its old names (or every file its new name), and nothing else is there.
    void expectAll(bool renamed) const
    {
        EXPECT_EQ(expectEachFileOnce(false), renamed ? m_old.size() : 0u) << (renamed ? "all renamed" : "all back");
    }

    std::size_t cutShort() const { return m_cutShort; }

private:
    static std::string contentOf(std::size_t i) { return "file " + std::to_string(i) + "\n"; }
    bool sameFile(const std::string& a, const std::string& b) const
    {
        struct stat first;
        struct stat second;
        return ::lstat((m_folder + "/" + a).c_str(), &first) == 0 && ::lstat((m_folder + "/" + b).c_str(), &second) == 0
               && first.st_ino == second.st_ino && first.st_dev == second.st_dev;
    }

    std::string m_folder;
    std::vector<std::string> m_old;
    std::vector<std::string> m_new;
    mutable std::size_t m_cutShort = 0;
};

struct Run {
    int status;
    std::string output;
};

// Kills tile2udim-rename at random moments of batches over the files in workFolder/tex,
// and after each kill checks the files, undoes, reruns and undoes again. Every other
// round undoes the killed batch at once; the others first finish it with a rerun, then
// undo both batches, the rerun's first.
void killAtRandomMoments(const std::string& workFolder, std::size_t files, int rounds, bool linkPath)
{
    const std::string tex = workFolder + "/tex";
    std::filesystem::create_directory(tex);
    const KillTest test(tex, files);
    const TempFolder logs;
    const auto run = [&](const std::vector<std::string>& args) {
        const std::string out = logs.file("out");
        return Run{waitFor(startRename(args, workFolder, out)), readAll(out)};
    };

    unsigned seed = std::random_device()();
    if (const char* given = std::getenv("TILE2UDIM_KILL_SEED"))
        seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    std::printf("kill test seed %u (TILE2UDIM_KILL_SEED=%u repeats it)\n", seed, seed);
    std::fflush(stdout);
    testing::Test::RecordProperty("seed", std::to_string(seed));
    std::mt19937 random(seed);

    // One whole batch and its undo, to learn how long a batch takes.
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(run({"-q", "tex"}).status, 0);
    const double batchSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(run({"-q", "--undo"}).status, 0);
    test.expectAll(false);
    std::uniform_real_distribution<double> moment(0.0, batchSeconds);

    std::size_t killedMidway = 0;
    std::size_t cutShortRounds = 0;
    for (int round = 0; round < rounds && !testing::Test::HasFailure(); ++round) {
        const double delay = moment(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delay) + " s");
        const pid_t pid = startRename({"tex"}, workFolder, logs.file("killed"));
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        ::kill(pid, SIGKILL);
        const bool killed = waitFor(pid) == -1;
        const std::size_t cutShortBefore = test.cutShort();
        const std::size_t renamed = test.expectEachFileOnce(linkPath);
        killedMidway += killed && renamed > 0 && renamed < files ? 1 : 0;
        // A rename cut short is finished by the undo and by the rerun in turn.
        const bool cutShort = test.cutShort() > cutShortBefore;
        const bool undoFirst = (cutShort ? cutShortRounds++ : round) % 2 == 0;

        // Without a journal the killed batch cannot have renamed anything, for the
        // journal is written before the first rename.
        const auto undoKilled = [&] {
            const Run undo = run({"-q", "--undo"});
            if (undo.status != 0) {
                EXPECT_EQ(undo.output, "tile2udim-rename: nothing to undo\n");
                EXPECT_EQ(renamed, 0u) << "renamed files without a journal";
            }
        };
        if (undoFirst) {
            undoKilled();
            test.expectAll(false);
            const Run rerun = run({"-q", "tex"});
            EXPECT_EQ(rerun.status, 0) << rerun.output;
            test.expectAll(true);
            EXPECT_EQ(run({"-q", "--undo"}).status, 0);
        } else {
            const Run rerun = run({"-q", "tex"});
            EXPECT_EQ(rerun.status, 0) << rerun.output;
            test.expectAll(true);
            if (renamed < files) { // else the rerun had nothing to rename, and no journal
                const Run undoRerun = run({"-q", "--undo"});
                EXPECT_EQ(undoRerun.status, 0) << undoRerun.output;
            }
            undoKilled();
        }
        test.expectAll(false);
    }
    std::printf("%d rounds: %zu killed half-way, %zu renames cut short between link and unlink\n", rounds, killedMidway,
                test.cutShort());
}

TEST(RenameToolKilled, LosesNoFileAndIsUndoneAndFinished)
{
    const TempFolder work;
    killAtRandomMoments(work.path(), 20000, 8, false);
}

// A bindfs mount of a fresh folder, unmounted when it goes.
class BindfsVolume {
public:
    // Empty when it cannot be mounted here, with why.
    static std::optional<BindfsVolume> mount(const TempFolder& folder, std::string& why)
    {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why = "no usable /dev/fuse here, so no FUSE volume can be mounted";
            return std::nullopt;
        }
        const std::string bindfs = findProgram("bindfs");
        const std::string fusermount = findProgram("fusermount");
        if (bindfs.empty() || fusermount.empty()) {
            why = bindfs.empty() ? "bindfs is not installed (Debian package bindfs)"
                                 : "fusermount is not installed (Debian package fuse3)";
            return std::nullopt;
        }
        BindfsVolume volume;
        volume.m_unmount = fusermount;
        volume.m_log = folder.file("mount.log");
        volume.m_path = folder.makeFolder("volume");
        if (!runProgram({bindfs, folder.makeFolder("backing"), volume.m_path}, volume.m_log)) {
            why = "bindfs could not mount a volume here: " + readAll(volume.m_log);
            return std::nullopt;
        }
        volume.m_mounted = true;
        return volume;
    }
    BindfsVolume(BindfsVolume&& other) noexcept
        : m_unmount(other.m_unmount), m_log(other.m_log), m_path(other.m_path), m_mounted(std::exchange(other.m_mounted, false))
    {
    }
    ~BindfsVolume()
    {
        if (m_mounted && !runProgram({m_unmount, "-u", m_path}, m_log))
            runProgram({m_unmount, "-uz", m_path}, m_log);
    }
    const std::string& path() const { return m_path; }

private:
    BindfsVolume() = default;
    std::string m_unmount;
    std::string m_log;
    std::string m_path;
    bool m_mounted = false;
};

TEST(RenameToolKilled, OnTheLinkAndUnlinkPathLosesNoFileAndIsUndoneAndFinished)
{
    const TempFolder work;
    std::string why;
    std::optional<BindfsVolume> volume = BindfsVolume::mount(work, why);
    if (!volume)
        GTEST_SKIP() << why;
    // The tool goes by link and unlink where the volume refuses RENAME_NOREPLACE.
    std::ofstream(volume->path() + "/probe") << "probe";
    const int flag = ::renameat2(AT_FDCWD, (volume->path() + "/probe").c_str(), AT_FDCWD,
                                 (volume->path() + "/probed").c_str(), RENAME_NOREPLACE);
    if (flag == 0 || errno != EINVAL)
        GTEST_SKIP() << "bindfs takes RENAME_NOREPLACE here, so the tool would not go by link and unlink";
    std::filesystem::remove(volume->path() + "/probe");
    // A rename through FUSE takes three round trips to the bindfs process, some 20 times
    // as long as on a local volume: fewer files, so that the rounds take about as long.
    killAtRandomMoments(volume->path(), 2000, 8, true);
}

} // namespace
