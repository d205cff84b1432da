/*
 * Runs the durable file writers in a temporary folder and checks both the order of the system
 * calls and what the folder holds afterwards. A table of traced calls passes each step on to the
 * real one, so the disk really changes while the trace grows. Failures are mostly made by swapping
 * one entry of that table before the write; the test then compares the returned errno and the
 * names left in the folder. Folder, trace and table belong to the fixture, so each test starts
 * with fresh ones.
 */
#include "platform/fs/DurableFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Trace = std::vector<std::string>;

// The real calls, each noted in trace as it is made; fsync notes whether it synced the
// folder or a file.
platform::DurableFileCalls tracedCalls(Trace& trace)
{
    const platform::DurableFileCalls& real = platform::durableFileCalls();
    platform::DurableFileCalls calls;
    // real is captured by copy and trace by reference: the table outlives this function, but must
    // not be used after the caller's trace is gone.
    calls.createTemporary = [&trace, real](std::string& pattern) {
        trace.push_back("create");
        return real.createTemporary(pattern);
    };
    calls.writeAll = [&trace, real](int fd, std::string_view data) {
        trace.push_back("write");
        return real.writeAll(fd, data);
    };
    calls.fsync = [&trace, real](int fd) {
        struct stat status;
        ::fstat(fd, &status);
        // File and folder are synced through the same entry, so the mode behind the descriptor
        // tells the two apart.
        trace.push_back(S_ISDIR(status.st_mode) ? "fsync folder" : "fsync file");
        return real.fsync(fd);
    };
    calls.renameNoReplace = [&trace, real](int dirFd, const std::string& from, const std::string& to) {
        // Only the target name is noted, so an expected trace need not know what the temporary was
        // called.
        trace.push_back("rename " + to);
        return real.renameNoReplace(dirFd, from, to);
    };
    calls.unlink = [&trace, real](int dirFd, const std::string& name) {
        trace.push_back("unlink");
        return real.unlink(dirFd, name);
    };
    return calls;
}

class DurableFile : public testing::Test {
protected:
    TempFolder folder;
    Trace trace;
    // Declared after trace because its functions refer to trace: members are built in this order
    // and destroyed in reverse.
    platform::DurableFileCalls calls = tracedCalls(trace);
};

TEST_F(DurableFile, ReachesTheDiskBeforeItsNameAndItsNameAfter)
{
    // The newline and the byte 0xFF, which is never valid in UTF-8, show that the content is
    // stored byte for byte.
    EXPECT_EQ(platform::writeFileDurablyUsing(calls, folder.path(), "batch.journal", "plan\nbytes\xFF"), 0);
    // Syncing before the rename keeps the name from pointing at content that a crash could lose;
    // syncing the folder afterwards makes the name itself last. The exact match also shows that
    // success unlinks nothing.
    EXPECT_EQ(trace, (Trace{"create", "write", "fsync file", "rename batch.journal", "fsync folder"}));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"batch.journal"}));
    EXPECT_EQ(folder.read("batch.journal"), "plan\nbytes\xFF");
}

// A step that fails: the file never shows under its name, and nothing is left behind.
struct FailingStep {
    const char* name;
    // Gets the table by reference, so it can wrap the entry it replaces.
    std::function<void(platform::DurableFileCalls&)> breakIt;
    int error;
};

// GoogleTest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const FailingStep& step, std::ostream* out) { *out << step.name; }

class DurableFileStep : public DurableFile, public testing::WithParamInterface<FailingStep> {};

TEST_P(DurableFileStep, LeavesNoFileWhenItFails)
{
    // A bystander file: the exact set of names below then shows that cleaning up removes the
    // temporary and nothing else.
    folder.write("other", "untouched");
    GetParam().breakIt(calls);
    EXPECT_EQ(platform::writeFileDurablyUsing(calls, folder.path(), "batch.journal", "plan"), GetParam().error);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"other"}));
}

// The last argument turns each name into part of a test name, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    DurableFile, DurableFileStep,
    testing::Values(FailingStep{"DiskFullHalfWay",
                                [](platform::DurableFileCalls& calls) {
                                    // The capture copies the old entry before the assignment
                                    // replaces it. For "plan" it writes "pl" and then reports the
                                    // full disk, so there is a partly written temporary to remove.
                                    calls.writeAll = [write = calls.writeAll](int fd, std::string_view data) {
                                        write(fd, data.substr(0, 2));
                                        return ENOSPC;
                                    };
                                },
                                ENOSPC},
                    FailingStep{"SyncFails",
                                [](platform::DurableFileCalls& calls) { calls.fsync = [](int) { return EIO; }; }, EIO},
                    FailingStep{"CannotCreate",
                                [](platform::DurableFileCalls& calls) {
                                    // Creation returns a descriptor on success and a negative
                                    // errno on failure, while the writer is expected to return the
                                    // positive EROFS.
                                    calls.createTemporary = [](std::string&) { return -EROFS; };
                                },
                                EROFS}),
    [](const testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.name); });

// Content made as it is written: each chunk goes to the file as it comes, all before the
// file's sync.
TEST_F(DurableFile, StreamedContentReachesTheDiskInItsChunksBeforeItsName)
{
    EXPECT_EQ(platform::streamFileDurablyUsing(calls, folder.path(), "batch.journal",
                                               [](const platform::WriteBytes& write) {
                                                   for (const char* chunk : {"plan\n", "bytes\xFF", "\n"}) {
                                                       // The producer passes on the first write error, and
                                                       // 0 means that its content is complete.
                                                       if (const int error = write(chunk); error != 0)
                                                           return error;
                                                   }
                                                   return 0;
                                               }),
              0);
    EXPECT_EQ(trace, (Trace{"create", "write", "write", "write", "fsync file", "rename batch.journal", "fsync folder"}));
    EXPECT_EQ(folder.names(), (std::set<std::string>{"batch.journal"}));
    EXPECT_EQ(folder.read("batch.journal"), "plan\nbytes\xFF\n");
}

// Streamed content that fails at any step, its own making included: no file under the
// name and no temporary left.
TEST_F(DurableFile, StreamedContentThatFailsLeavesNoFile)
{
    folder.write("other", "untouched");
    const auto twoChunks = [](const platform::WriteBytes& write) {
        const int error = write("first chunk");
        return error != 0 ? error : write("second chunk");
    };
    struct Case {
        const char* name;
        std::function<void(platform::DurableFileCalls&)> breakIt;
        platform::ProduceContent produce;
        int error;
    };
    const std::vector<Case> cases{
        {"the second chunk meets a full disk",
         [](platform::DurableFileCalls& calls) {
             // count lives in the lambda, hence mutable. Call 1 writes for real; call 2 returns
             // ENOSPC without writing.
             calls.writeAll = [write = calls.writeAll, count = 0](int fd, std::string_view data) mutable {
                 return ++count == 2 ? ENOSPC : write(fd, data);
             };
         },
         twoChunks, ENOSPC},
        {"the making fails after a chunk", [](platform::DurableFileCalls&) {},
         [](const platform::WriteBytes& write) {
             // The write succeeds, so the EIO can only come from the producer's own return value.
             write("first chunk");
             return EIO;
         },
         EIO},
        {"the sync fails", [](platform::DurableFileCalls& calls) { calls.fsync = [](int) { return EIO; }; }, twoChunks,
         EIO},
        {"the rename fails",
         [](platform::DurableFileCalls& calls) {
             calls.renameNoReplace = [](int, const std::string&, const std::string&) { return EXDEV; };
         },
         twoChunks, EXDEV},
    };
    for (const Case& step : cases) {
        // Each case breaks its own copy, so no fault carries over to the next. The folder is
        // shared, so a leftover would show in later cases too.
        platform::DurableFileCalls broken = calls;
        step.breakIt(broken);
        EXPECT_EQ(platform::streamFileDurablyUsing(broken, folder.path(), "batch.journal", step.produce), step.error)
            << step.name;
        EXPECT_EQ(folder.names(), (std::set<std::string>{"other"})) << step.name;
    }

    // Making that throws halfway: the exception goes on, and the temporary is gone.
    EXPECT_THROW(platform::streamFileDurablyUsing(calls, folder.path(), "batch.journal",
                                                  [](const platform::WriteBytes& write) -> int {
                                                      // Writing first makes sure that the throw comes with
                                                      // content already in the temporary.
                                                      write("first chunk");
                                                      throw std::bad_alloc();
                                                  }),
                 std::bad_alloc);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"other"}));
}

TEST_F(DurableFile, NeverReplacesAFileOfThatName)
{
    folder.write("batch.journal", "an earlier batch");
    // The refusal comes back as EEXIST, and the checks below show the old content intact and no
    // temporary beside it.
    EXPECT_EQ(platform::writeFileDurablyUsing(calls, folder.path(), "batch.journal", "plan"), EEXIST);
    EXPECT_EQ(folder.names(), (std::set<std::string>{"batch.journal"}));
    EXPECT_EQ(folder.read("batch.journal"), "an earlier batch");
}

TEST_F(DurableFile, AFolderThatIsNotThereFailsWithItsReason)
{
    // Uses the real calls without a trace; the path is never created, so the failure comes from
    // the system itself.
    EXPECT_EQ(platform::writeFileDurably(folder.file("missing"), "batch.journal", "plan"), ENOENT);
}

} // namespace
