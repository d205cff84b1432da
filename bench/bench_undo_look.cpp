// Times the two ways an undo can look at a folder before it renames a batch back, each
// followed by the renames back (the last renamed first), on identical folders in turn:
//  - one listing of the folder (platform::Folder::names, which the undo uses);
//  - fstatat of each renamed file's two names, its new one and its old one.
// Each folder holds FILES tile files, every other one's new name taken by a file of its
// own, and the batch has renamed the other half. Prints the medians and their ratio.
//   bench_undo_look [FILES [ROUNDS]]   (default 100000 3)
#include "BenchSupport.h"
#include "platform/fs/Folder.h"

#include <sys/stat.h>

namespace {

struct Renamed {
    std::string oldName;
    std::string newName;
};

// A folder as a batch leaves it: names created, every other new name taken, the rest
// renamed; returns the batch's renames in the order they ran.
std::vector<Renamed> afterBatch(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> all = names;
    for (std::size_t i = 1; i < names.size(); i += 2)
        all.push_back(ModoToMariName(names[i]));
    bench::createFiles(folder, all);
    std::vector<Renamed> batch;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; i < names.size(); i += 2) {
        batch.push_back({names[i], ModoToMariName(names[i])});
        if (::renameat2(dirFd, batch.back().oldName.c_str(), dirFd, batch.back().newName.c_str(), RENAME_NOREPLACE) != 0)
            throw std::runtime_error("the batch's rename failed");
    }
    bench::settleOnDisk(dirFd);
    ::close(dirFd);
    return batch;
}

struct LookAndRenames {
    double look = 0;
    double renames = 0;
};

template <typename Look>
LookAndRenames undoWith(const std::string& folder, const std::vector<Renamed>& batch, Look&& look)
{
    LookAndRenames times;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    times.look = bench::seconds([&] { look(dirFd); });
    times.renames = bench::seconds([&] {
        for (auto file = batch.rbegin(); file != batch.rend(); ++file) {
            if (::renameat2(dirFd, file->newName.c_str(), dirFd, file->oldName.c_str(), RENAME_NOREPLACE) != 0)
                throw std::runtime_error("a rename back failed");
        }
    });
    ::close(dirFd);
    return times;
}

LookAndRenames byListing(const std::string& folder, const std::vector<Renamed>& batch, std::size_t files)
{
    return undoWith(folder, batch, [&](int) {
        const platform::Result<platform::FolderNames> names = platform::Folder::open(folder)->names();
        if (!names.ok() || names->size() != files + files / 2)
            throw std::runtime_error("the listing missed names");
    });
}

LookAndRenames byNames(const std::string& folder, const std::vector<Renamed>& batch)
{
    return undoWith(folder, batch, [&](int dirFd) {
        std::size_t found = 0;
        struct stat status;
        for (auto file = batch.rbegin(); file != batch.rend(); ++file) {
            found += ::fstatat(dirFd, file->newName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
            found += ::fstatat(dirFd, file->oldName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        }
        if (found != batch.size())
            throw std::runtime_error("fstatat found other names than the batch left");
    });
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t files = bench::countArgument(argc, argv, 100000);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::vector<std::string> names = bench::tileNames(files);
    std::vector<double> listLook, listRenames, listWhole, nameLook, nameRenames, nameWhole;
    for (int round = 0; round < rounds; ++round) {
        bench::Folder listed, looked;
        const std::vector<Renamed> batch = afterBatch(listed.path(), names);
        afterBatch(looked.path(), names);
        // The two go first in turn: a shared disk drifts during a run.
        LookAndRenames list, byName;
        if (round % 2 == 0) {
            list = byListing(listed.path(), batch, files);
            byName = byNames(looked.path(), batch);
        } else {
            byName = byNames(looked.path(), batch);
            list = byListing(listed.path(), batch, files);
        }
        listLook.push_back(list.look);
        listRenames.push_back(list.renames);
        listWhole.push_back(list.look + list.renames);
        nameLook.push_back(byName.look);
        nameRenames.push_back(byName.renames);
        nameWhole.push_back(byName.look + byName.renames);
    }
    std::printf("files: %zu, renamed back: %zu (medians of %d rounds)\n", files, (files + 1) / 2, rounds);
    std::printf("one listing: %.3f s, then the renames back: %.3f s; together %.3f s\n", bench::median(listLook),
                bench::median(listRenames), bench::median(listWhole));
    std::printf("fstatat of each file's two names: %.3f s, then the renames back: %.3f s; together %.3f s\n",
                bench::median(nameLook), bench::median(nameRenames), bench::median(nameWhole));
    std::printf("ratio fstatat / listing, together: %.2f\n", bench::median(nameWhole) / bench::median(listWhole));
    return 0;
}
