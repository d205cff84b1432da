// Times what the window reads of the undo history, on a history of BATCHES batches of
// FILES files each, against one whole journal read (what an undo reads of its batch), in
// the same run, and prints the medians and their ratios:
//  - the newest batch not undone, for the undo item's text: each time the window comes to
//    the front and after each batch and undo;
//  - the newest 20 batches, for the recent batches menu as it opens;
//  - every batch, as `tile2udim-rename --history` lists them (target: 100 batches of
//    100,000 files in 0.1 s), against reading every journal's bytes;
//  - every batch as `--history --verify` reads them, every byte checked.
// It also says how many bytes a file takes in a journal, in this format and in the one
// before (format 3: every integer of fixed size, each name whole).
//   bench_history [FILES [BATCHES [ROUNDS]]]   (default 20000 100 5)
#include "BenchSupport.h"
#include "batch/Plan.h"
#include "history/Journal.h"
#include "platform/fs/StateFolder.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    const std::size_t count = bench::countArgument(argc, argv, 20000);
    const std::size_t batches = argc > 2 ? std::stoul(argv[2]) : 100;
    const int rounds = argc > 3 ? std::stoi(argv[3]) : 5;
    if (batches == 0 || batches > history::Journal::kept || rounds < 1)
        throw std::runtime_error("BATCHES must be 1 to " + std::to_string(history::Journal::kept) + ", ROUNDS at least 1");

    // One plan of count files in one folder, recorded batches times over; the files are
    // there, so that each entry keeps the identity statx gives, as a user's batch does.
    const bench::Folder state;
    const history::Journal journal(state.path() + "/tile2udim", std::uint64_t(1) << 40);
    batch::RenameQueue queue;
    batch::QueueFolder folder{state.path() + "/textures", {}};
    std::filesystem::create_directory(folder.path);
    bench::createFiles(folder.path, bench::tileNames(count));
    const platform::Result<platform::Folder> opened = platform::Folder::open(folder.path);
    if (!opened.ok())
        throw std::runtime_error("cannot open the bench's folder");
    folder.id = opened->id();
    queue.append(folder, bench::tileNames(count));
    batch::DiskView disk;
    disk.folders.resize(1);
    for (std::size_t i = 0; i < count; ++i)
        disk.folders[0].names.add(queue[i].name, 1000 + i);
    const batch::Plan plan = batch::planBatch(queue, naming::Conversion{}, disk);
    if (plan.order.size() != count)
        throw std::runtime_error("the plan does not rename every file");
    std::string newest;
    for (std::size_t i = 0; i < batches; ++i) {
        const platform::Result<std::string> id = journal.record(queue, plan, disk, "bench_history");
        if (!id.ok())
            throw std::runtime_error("cannot record a batch: " + id.error().text());
        newest = *id;
        // Each run's end beside its journal, as --history prints its counts.
        const history::RunEnd end{std::vector<bool>(count, true), count, false, false};
        if (journal.recordEnd(*id, end).failed())
            throw std::runtime_error("cannot record a batch's end");
    }

    // The bytes a file takes: this format's, and format 3's from the same entries (21 bytes
    // of integers and lengths, 16 of a stamp, 8 of a birth time, and both names whole).
    const std::string newestPath = journal.folder() + "/" + newest + ".journal";
    const double thisFormat = static_cast<double>(*platform::fileSize(newestPath)) / static_cast<double>(count);
    double format3 = 0;
    {
        const platform::Result<history::RecordedBatch> loaded = journal.load(newest);
        if (!loaded.ok())
            throw std::runtime_error("the newest journal does not read");
        for (const history::JournalEntry& entry : loaded->entries)
            format3 += 21.0 + (entry.stamp ? 16 : 0) + (entry.born ? 8 : 0) + static_cast<double>(entry.oldName.size() + entry.newName.size());
        format3 /= static_cast<double>(count);
    }
    std::vector<std::string> paths;
    const platform::Result<std::vector<std::string>> names = platform::fileNamesIn(journal.folder());
    for (const std::string& name : *names) {
        if (name.ends_with(".journal"))
            paths.push_back(journal.folder() + "/" + name);
    }

    std::vector<double> load, bytes, latest, recent, all, verify;
    for (int round = 0; round < rounds; ++round) {
        bytes.push_back(bench::seconds([&] {
            for (const std::string& path : paths) {
                if (!platform::readFile(path).ok())
                    throw std::runtime_error("a journal does not read");
            }
        }));
        load.push_back(bench::seconds([&] {
            if (!journal.load(newest).ok())
                throw std::runtime_error("the newest journal does not read");
        }));
        latest.push_back(bench::seconds([&] {
            const auto found = journal.latestNotUndone();
            if (!found.ok() || !*found || (*found)->id != newest)
                throw std::runtime_error("the newest batch is not the one to undo");
        }));
        recent.push_back(bench::seconds([&] {
            if (journal.list(20)->size() != std::min<std::size_t>(20, batches))
                throw std::runtime_error("the recent batches are not listed");
        }));
        all.push_back(bench::seconds([&] {
            if (journal.list()->size() != batches)
                throw std::runtime_error("the history is not listed whole");
        }));
        verify.push_back(bench::seconds([&] {
            const auto listed = journal.list(SIZE_MAX, true);
            if (listed->size() != batches || listed->back().error.failed())
                throw std::runtime_error("the history does not verify");
        }));
    }
    const double base = bench::median(load);
    std::printf("history of %zu batches of %zu files, medians of %d rounds\n", batches, count, rounds);
    std::printf("one journal read whole (the baseline): %.4f s\n", base);
    std::printf("newest batch not undone (the undo item): %.4f s (%.2f x)\n", bench::median(latest), bench::median(latest) / base);
    std::printf("newest 20 batches (the recent batches menu): %.4f s (%.2f x)\n", bench::median(recent), bench::median(recent) / base);
    std::printf("every batch (--history): %.4f s (%.2f x; target <= 0.1 s at 100 batches of 100000 files)\n", bench::median(all),
                bench::median(all) / base);
    const double everyByte = bench::median(bytes);
    std::printf("every journal's bytes read: %.4f s; --history is %.3f x that\n", everyByte, bench::median(all) / everyByte);
    std::printf("every batch read whole (--history --verify): %.4f s (%.2f x every journal's bytes read)\n", bench::median(verify),
                bench::median(verify) / everyByte);
    std::printf("a journal takes %.1f B per file (format 3: %.1f B, %.2f x)\n", thisFormat, format3, thisFormat / format3);
    return 0;
}
