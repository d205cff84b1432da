// Times what the window reads of the undo history, on a history of BATCHES batches of
// FILES files each, against one whole journal read (what an undo reads of its batch), in
// the same run, and prints the medians and their ratios:
//  - the newest batch not undone, for the undo item's text: each time the window comes to
//    the front and after each batch and undo;
//  - the newest 20 batches, for the recent batches menu as it opens;
//  - every batch, as `tile2udim-rename --history` lists them.
//   bench_history [FILES [BATCHES [ROUNDS]]]   (default 20000 100 5)
#include "BenchSupport.h"
#include "batch/Plan.h"
#include "history/Journal.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const std::size_t count = bench::countArgument(argc, argv, 20000);
    const std::size_t batches = argc > 2 ? std::stoul(argv[2]) : 100;
    const int rounds = argc > 3 ? std::stoi(argv[3]) : 5;
    if (batches == 0 || batches > history::Journal::kept || rounds < 1)
        throw std::runtime_error("BATCHES must be 1 to " + std::to_string(history::Journal::kept) + ", ROUNDS at least 1");

    // One plan of count files in one folder, recorded batches times over; the folder need
    // not exist for its journals to be written and read.
    const bench::Folder state;
    const history::Journal journal(state.path() + "/tile2udim");
    batch::RenameQueue queue;
    batch::QueueFolder folder{state.path() + "/textures", {}};
    folder.id.inode = 1;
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
    }

    std::vector<double> load, latest, recent, all;
    for (int round = 0; round < rounds; ++round) {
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
    }
    const double base = bench::median(load);
    std::printf("history of %zu batches of %zu files, medians of %d rounds\n", batches, count, rounds);
    std::printf("one journal read whole (the baseline): %.4f s\n", base);
    std::printf("newest batch not undone (the undo item): %.4f s (%.2f x)\n", bench::median(latest), bench::median(latest) / base);
    std::printf("newest 20 batches (the recent batches menu): %.4f s (%.2f x)\n", bench::median(recent), bench::median(recent) / base);
    std::printf("every batch (--history): %.4f s (%.2f x)\n", bench::median(all), bench::median(all) / base);
    return 0;
}
