// Times the plan of a folder of tile files with the look at each set's u/v base
// that it makes, against that look alone, in the same run, and prints the two and the
// share of the plan the look takes.
//   bench_convention_guard [FILES]   (default 100000)
#include "BenchSupport.h"
#include "batch/Plan.h"
#include "naming/TileSets.h"
#include "platform/fs/Folder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    const std::size_t count = bench::countArgument(argc, argv, 100000);
    const std::vector<std::string> names = bench::tileNames(count);
    bench::Folder folder;
    bench::createFiles(folder.path(), names);
    batch::RenameQueue queue;
    queue.append({folder.path(), platform::Folder::open(folder.path())->id()}, names);
    const batch::DiskView disk = batch::lookAtDisk(queue);

    std::vector<double> plan, look;
    std::size_t renames = 0, sets = 0;
    for (int round = 0; round < 7; ++round) {
        plan.push_back(bench::seconds([&] {
            renames = batch::planBatch(queue, {naming::Form::Uv, naming::Form::Udim}, disk).counts.rename;
        }));
        // The look as the plan makes it: the folder's listing, which holds the queued names.
        look.push_back(bench::seconds([&] {
            naming::UvSetBases found;
            const platform::FolderNames& listed = disk.folders[0].names;
            for (std::uint32_t index = 0; index < listed.size(); ++index)
                found.look(0, listed.nameAt(index));
            sets = 0;
            for (std::size_t set = 0; set < found.size(); ++set)
                sets += !naming::uvReadingOf(found.seen(set).base(), naming::Form::Uv, false);
        }));
    }
    if (renames != count || sets != 0)
        throw std::runtime_error("the plan did not rename every file");
    const double planTime = bench::median(plan);
    const double lookTime = bench::median(look);
    std::printf("files: %zu\nplan (with the look): %.4f s\nthe look alone: %.4f s\nlook / plan: %.3f\n", count, planTime,
                lookTime, lookTime / planTime);
}
