#include "cli/OrderedRecords.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// text followed by number, written out.
std::string numbered(std::string text, std::size_t number)
{
    text += std::to_string(number);
    return text;
}

// Reads what was written to the file open as fd.
std::string contents(int fd)
{
    std::string text(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    ::pread(fd, text.data(), text.size(), 0);
    return text;
}

TEST(OrderedRecords, WritesTheFirstUnfinishedPartAtOnceAndHoldsTheLaterOnes)
{
    TempFolder folder;
    const int fd = ::open(folder.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    platform::Output output(fd);
    cli::OrderedRecords records(output, 3);
    records.write(1, "b1 ");
    records.write(2, "c1 ");
    records.write(0, "a1 ");
    EXPECT_EQ(contents(fd), "a1 ");
    records.finish(2);
    records.write(0, "a2 ");
    EXPECT_EQ(contents(fd), "a1 a2 ");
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

TEST(OrderedRecords, PartsWrittenFromManyThreadsComeOutInPartOrder)
{
    TempFolder folder;
    const int fd = ::open(folder.file("out").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    platform::Output output(fd);
    const std::size_t parts = 8;
    cli::OrderedRecords records(output, parts);
    std::string expected;
    for (std::size_t part = 0; part < parts; ++part) {
        for (int i = 0; i < 2000; ++i)
            expected += numbered(numbered("", part) + ":", i) + "\n";
    }
    {
        std::vector<std::jthread> threads;
        for (std::size_t part = parts; part-- > 0;) {
            threads.emplace_back([&records, part] {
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

} // namespace
