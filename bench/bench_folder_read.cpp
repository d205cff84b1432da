// Times reading a folder of tile files into the window's file list against a bare
// readdir loop plus a case-insensitive sort of the same folder, in the same run, and
// prints both and their ratio; also the folder listing alone against a bare readdir
// loop without sorting, which shows what the listing's sort costs; and what the folder
// list adds each time the folder changes (a listing of its subfolders) against what the
// file list spends on the same change (a listing of its files).
//   bench_folder_read [FILES]   (default 100000)
#include "BenchSupport.h"
#include "platform/fs/Folder.h"
#include "platform/widgets/TFileListBox.h"

#include <QApplication>

#include <dirent.h>
#include <strings.h>

namespace {

double folderListing(const std::string& folder)
{
    platform::FolderEntries entries;
    const double time = bench::seconds([&] {
        entries = platform::Folder::open(folder)->list({.files = true});
    });
    if (entries.files.empty())
        throw std::runtime_error("nothing listed");
    return time;
}

double subfolderListing(const std::string& folder)
{
    platform::FolderEntries entries;
    const double time = bench::seconds([&] {
        entries = platform::Folder::open(folder)->list({.subfolders = true});
    });
    if (entries.error.failed())
        throw std::runtime_error("not listed");
    return time;
}

double bareListing(const std::string& folder)
{
    std::vector<std::string> names;
    const double time = bench::seconds([&] {
        DIR* listing = ::opendir(folder.c_str());
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        ::closedir(listing);
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; });
    });
    if (names.empty())
        throw std::runtime_error("nothing listed");
    return time;
}

double fileListReading(const std::string& folder, platform::TFileListBox& list)
{
    list.setDirectory("/");
    QApplication::processEvents();
    const double time = bench::seconds([&] {
        list.setDirectory(QByteArray::fromStdString(folder));
        QApplication::processEvents(); // lets the list lay out its entries
    });
    if (list.count() == 0)
        throw std::runtime_error("nothing read");
    return time;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const std::size_t count = bench::countArgument(argc, argv, 100000);
    bench::Folder folder;
    bench::createFiles(folder.path(), bench::tileNames(count));

    platform::TFileListBox list;
    list.resize(393, 241);
    list.show();
    std::vector<double> bare, read, unsorted, listed, subfolders;
    for (int round = 0; round < 5; ++round) {
        bare.push_back(bareListing(folder.path()));
        read.push_back(fileListReading(folder.path(), list));
        unsorted.push_back(bench::bareReaddir(folder.path()));
        listed.push_back(folderListing(folder.path()));
        subfolders.push_back(subfolderListing(folder.path()));
    }
    const double bareTime = bench::median(bare);
    const double readTime = bench::median(read);
    const double unsortedTime = bench::median(unsorted);
    const double listedTime = bench::median(listed);
    std::printf("files: %zu (median of %zu rounds)\n", count, bare.size());
    std::printf("bare readdir + case-insensitive sort: %.3f s\n", bareTime);
    std::printf("file list reading the folder: %.3f s\n", readTime);
    std::printf("ratio file list / bare: %.2f (target <= 2.00)\n", readTime / bareTime);
    std::printf("bare readdir, unsorted: %.3f s\n", unsortedTime);
    std::printf("folder listing (kinds + sort): %.3f s\n", listedTime);
    std::printf("ratio folder listing / unsorted readdir: %.2f\n", listedTime / unsortedTime);
    const double subfolderTime = bench::median(subfolders);
    std::printf("folder list following a change (its subfolders listed): %.3f s\n", subfolderTime);
    std::printf("ratio folder list's / file list's listing on a change: %.2f\n", subfolderTime / listedTime);
    return 0;
}
