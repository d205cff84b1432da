#pragma once

#include "batch/BatchRun.h"
#include "batch/Plan.h"
#include "cli/RecordOutput.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The records of parts that run at the same time, written in part order: the records of
// the lowest part not yet finished go out at once, those of later parts are held in
// memory until every part before them has finished. Safe for several threads.
class OrderedRecords {
public:
    OrderedRecords(RecordOutput& output, std::size_t parts);

    void write(std::size_t part, std::string_view text);
    // Says that part has no more records; each part once.
    void finish(std::size_t part);
    // Writes what every part still holds, in order, as if all had finished.
    void finishAll();

private:
    struct Part {
        std::mutex mutex;
        std::string held;
        bool direct = false; // its records go out at once
        bool finished = false;
    };
    void advance(); // with m_advance held

    RecordOutput& m_output;
    std::vector<std::unique_ptr<Part>> m_parts;
    std::mutex m_advance;
    std::size_t m_current = 0; // the lowest part not finished
};

// batch::planBatch of queue, each folder looked at and planned on its own, up to jobs
// folders at the same time: one listing of each folder, as planBatch has it. With disk,
// a folder already looked at there (FolderState::looked, as the listing that queued its
// files leaves it) is taken as it is; the others are looked at as batch::lookAtDisk
// does, and every folder of the queue ends up there.
batch::Plan planFolders(const batch::RenameQueue& queue, const naming::Conversion& conversion, unsigned jobs,
                        batch::DiskView* disk = nullptr);

struct FolderRunCallbacks {
    // On the part's thread, right after each rename.
    std::function<void(std::size_t part, const batch::RenamedFile& file)> renamed;
    // On the part's thread, once its renames are done; also for a part stopped early.
    std::function<void(std::size_t part)> finished;
    // Asked before each rename, from any thread; true stops every part before its next one.
    std::function<bool()> cancelled;
};

// Runs the parts of plan (batch::renamesByFolder) with batch::runRenames on up to jobs
// threads, one part per thread at a time, each thread taking the first part not yet
// started; with one job, or one part, on the calling thread. A failure that every
// further file would meet stops every part before its next rename, as a cancel does;
// parts not started then count as not tried. Returns the parts' results merged in part
// order, as one batch::runBatch over the whole plan would report them.
batch::BatchResult runFolders(const batch::RenameQueue& queue, const batch::Plan& plan,
                              const std::vector<std::vector<std::size_t>>& parts, unsigned jobs,
                              const batch::RenameFn& rename, const FolderRunCallbacks& callbacks = {});

} // namespace cli
