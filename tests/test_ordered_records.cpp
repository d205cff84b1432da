#include "cli/OrderedRecords.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// text followed by number, written out.
std::string numbered(std::string text, std::size_t number)
{
    // Taking text by value lets calls nest: numbered(numbered("", 3) + ":", 5) gives "3:5".
    text += std::to_string(number);
    return text;
}

// Reads what was written to the file open as fd.
std::string contents(int fd)
{
    // Seeking to the end yields the size and leaves the offset there, where the next write
    // belongs; pread then reads from 0 without moving it.
    std::string text(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    ::pread(fd, text.data(), text.size(), 0);
    return text;
}

TEST(OrderedRecords, WritesTheFirstUnfinishedPartAtOnceAndHoldsTheLaterOnes)
{
    TempFolder folder;
    const int fd = ::open(folder.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    platform::Output output(fd, platform::Output::Mode::AtOnce);
    cli::OrderedRecords records(output, 3);
    records.write(1, "b1 ");
    records.write(2, "c1 ");
    records.write(0, "a1 ");
    EXPECT_EQ(contents(fd), "a1 ");
    // Part 2 is finished while part 0 is still open, so "c1 " must stay held; it appears only once
    // part 1 finishes too.
    records.finish(2);
    records.write(0, "a2 ");
    EXPECT_EQ(contents(fd), "a1 a2 ");
    // Finishing part 0 releases the held "b1 " and makes part 1 the first unfinished one, so "b2 "
    // goes straight out.
    records.finish(0);
    EXPECT_EQ(contents(fd), "a1 a2 b1 ");
    records.write(1, "b2 ");
    EXPECT_EQ(contents(fd), "a1 a2 b1 b2 ");
    records.finish(1);
    EXPECT_EQ(contents(fd), "a1 a2 b1 b2 c1 ");
    records.finishAll();
    EXPECT_EQ(contents(fd), "a1 a2 b1 b2 c1 ");
    ::close(fd);
}

TEST(OrderedRecords, FinishingAllWritesWhatIsHeldBehindAPartThatNeverFinished)
{
    // Part 1 never started, so never finished; part 2 ran and holds its records.
    TempFolder folder;
    const int fd = ::open(folder.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    platform::Output output(fd, platform::Output::Mode::AtOnce);
    cli::OrderedRecords records(output, 4);
    records.write(0, "a1 ");
    records.write(2, "c1 ");
    records.finish(2);
    records.write(3, "d1 ");
    records.finish(0);
    EXPECT_EQ(contents(fd), "a1 ");
    records.finishAll();
    EXPECT_EQ(contents(fd), "a1 c1 d1 ");
    ::close(fd);
}

TEST(OrderedRecords, PartsWrittenFromManyThreadsComeOutInPartOrder)
{
    TempFolder folder;
    const int fd = ::open(folder.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    platform::Output output(fd, platform::Output::Mode::AtOnce);
    const std::size_t parts = 8;
    cli::OrderedRecords records(output, parts);
    std::string expected;
    for (std::size_t part = 0; part < parts; ++part) {
        for (int i = 0; i < 2000; ++i)
            expected += numbered(numbered("", part) + ":", i) + "\n";
    }
    {
        // The inner scope joins the threads as the vector is destroyed, so the file is read only
        // after every part has finished.
        std::vector<std::jthread> threads;
        // Counts down from 7 to 0, starting the last part first so that later parts are likely to
        // have records to hold.
        for (std::size_t part = parts; part-- > 0;) {
            threads.emplace_back([&records, part] {
                // Seeding by part number repeats the same yield pattern for a part on each run,
                // though thread scheduling still varies.
                std::mt19937 random(static_cast<unsigned>(part));
                for (int i = 0; i < 2000; ++i) {
                    records.write(part, numbered(numbered("", part) + ":", i) + "\n");
                    if (random() % 64 == 0)
                        std::this_thread::yield();
                }
                records.finish(part);
            });
        }
    }
    EXPECT_EQ(contents(fd), expected);
    ::close(fd);
}

// What an Output handed to the write seam: each call's bytes, and a way to wait for them.
struct Written {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> calls;
    int failWith = 0; // errno the seam gives instead of writing

    std::string text()
    {
        const std::lock_guard lock(mutex);
        std::string all;
        for (const std::string& call : calls)
            all += call;
        return all;
    }
    std::size_t count()
    {
        const std::lock_guard lock(mutex);
        return calls.size();
    }
};
// The seam has no parameter for test state, so it finds the current test's Written through this
// pointer.
Written* written = nullptr; // the seam below writes here

ssize_t writeToSeam(int, const void* data, std::size_t size)
{
    const std::lock_guard lock(written->mutex);
    if (written->failWith != 0) {
        // An empty entry records the failed attempt, so count() includes it while text() is
        // unchanged.
        written->calls.emplace_back();
        errno = written->failWith;
        return -1;
    }
    // Take at most 1000 bytes a call, as a pipe may, so that partial writes are resumed.
    const std::size_t taken = std::min<std::size_t>(size, 1000);
    // Copies only the bytes taken: a 2500-byte write that is resumed shows up as calls of 1000,
    // 1000 and 500.
    written->calls.emplace_back(static_cast<const char*>(data), taken);
    written->arrived.notify_all();
    return static_cast<ssize_t>(taken);
}

struct SeamCase {
    platform::Output::Mode mode;
    std::size_t maxCalls; // for 10,000 records of 21 bytes
};

class OutputWrites : public testing::TestWithParam<SeamCase> {};

TEST_P(OutputWrites, KeepEveryByteInOrderAndBufferedGatherThemIntoFewCalls)
{
    Written seen;
    written = &seen;
    std::string expected;
    {
        platform::Output output(-1, GetParam().mode, writeToSeam);
        for (std::size_t i = 0; i < 10000; ++i) {
            // Starting at 10000 keeps the number at five digits, so each record has 22 bytes.
            const std::string record = numbered("tex/a_u1_v1.tif ", 10000 + i) + "\n";
            output.write(record);
            expected += record;
        }
        output.write(std::string(3 * platform::Output::blockSize, 'x')); // larger than a block
        expected += std::string(3 * platform::Output::blockSize, 'x');
        output.write("end\n");
        expected += "end\n";
    }
    // Compared after the Output's scope has closed, since no flush is called and buffered bytes
    // may arrive as late as its destruction.
    EXPECT_EQ(seen.text(), expected);
    EXPECT_LE(seen.count(), GetParam().maxCalls);
    written = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Modes, OutputWrites,
                         testing::Values(
                             // at once: one call a record (each under 1000 bytes), the long text in pieces
                             SeamCase{platform::Output::Mode::AtOnce, 10000 + 3 * platform::Output::blockSize / 1000 + 2},
                             // buffered: the seam's 1000-byte calls for the whole text, and no more
                             SeamCase{platform::Output::Mode::Buffered,
                                      (10000 * 22 + 3 * platform::Output::blockSize) / 1000 + 12}));

TEST(Output, BufferedRecordsReachTheDescriptorWhileTheWriterIsStalled)
{
    Written seen;
    written = &seen;
    {
        platform::Output output(-1, platform::Output::Mode::Buffered, writeToSeam);
        cli::OrderedRecords records(output, 2);
        records.write(0, "tex/a_u1_v1.tif -> tex/a.1001.tif\n");
        // The writer stalls here (a rename that hangs): nothing more is written nor flushed.
        std::unique_lock lock(seen.mutex);
        // The wait releases the mutex so the seam can store its call, and the predicate also
        // catches a call made before the wait began. Five seconds is only the limit for failing.
        const bool arrived =
            seen.arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !seen.calls.empty(); });
        EXPECT_TRUE(arrived) << "the record waited in the buffer";
        // text() locks the same non-recursive mutex, so it must be released first.
        lock.unlock();
        EXPECT_EQ(seen.text(), "tex/a_u1_v1.tif -> tex/a.1001.tif\n");
    }
    written = nullptr;
}

// The threads of this process.
std::size_t threadsNow()
{
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

TEST(Output, ABufferedOutputStartsItsFlusherWithItsFirstWrite)
{
    // Until then the process keeps one thread, which grows its table of descriptors
    // without waiting on the kernel (a tree's listing keeps its folders open).
    Written seen;
    written = &seen;
    {
        const std::size_t before = threadsNow();
        platform::Output output(-1, platform::Output::Mode::Buffered, writeToSeam);
        EXPECT_EQ(threadsNow(), before);
        output.write("tex/a_u1_v1.tif -> tex/a.1001.tif\n");
        EXPECT_EQ(threadsNow(), before + 1);
    }
    EXPECT_EQ(seen.text(), "tex/a_u1_v1.tif -> tex/a.1001.tif\n");
    written = nullptr;
}

TEST(Output, AFailedWriteIsKeptAndNothingMoreIsTried)
{
    Written seen;
    seen.failWith = ENOSPC;
    written = &seen;
    for (platform::Output::Mode mode : {platform::Output::Mode::AtOnce, platform::Output::Mode::Buffered}) {
        seen.calls.clear();
        platform::Output output(-1, mode, writeToSeam);
        output.write("first\n");
        output.flush();
        output.write("second\n");
        output.flush();
        EXPECT_TRUE(output.failed());
        EXPECT_EQ(output.error().code(), ENOSPC);
        // One call for two writes and two flushes shows that the error stuck after the first
        // attempt.
        EXPECT_EQ(seen.count(), 1u);
    }
    written = nullptr;
}

TEST(Output, ATerminalGetsEachWriteAtOnce)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The terminal side can be opened only after grantpt and unlockpt have succeeded.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    {
        // No mode is given, so the choice is left to Output.
        platform::Output output(terminal);
        output.write("tex/a_u1_v1.tif -> tex/a.1001.tif");
        // Written before write() returned: there to read now, with nothing flushed.
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[256];
        // With the master non-blocking, a missing record makes read return -1 and fail the test
        // instead of hanging it.
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        ASSERT_GT(got, 0) << "the record waited in a buffer";
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "tex/a_u1_v1.tif -> tex/a.1001.tif");
    }
    ::close(terminal);
    ::close(master);
}

} // namespace
