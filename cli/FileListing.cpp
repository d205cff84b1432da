#include "cli/FileListing.h"

#include "cli/Quoting.h"
#include "platform/fs/Folder.h"
#include "platform/fs/InParallel.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <numeric>

namespace cli {

namespace {

std::string cannotRead(const std::string& path, const platform::Error& error)
{
    // The system's words as it gives them, as other command-line tools print them.
    return "cannot read " + shellQuoted(path) + ": " + (error.code() != 0 ? std::strerror(error.code()) : error.text());
}

// How many listed folders may stay open for planning and renaming (each then opened
// once), handed out to the listing's threads as they come.
class KeptOpen {
public:
    // The folder may stay open.
    bool take() { return m_taken.fetch_add(1, std::memory_order_relaxed) < m_most; }

private:
    const std::size_t m_most = platform::foldersKeptOpenAtMost();
    std::atomic<std::size_t> m_taken = 0;
};

// A share of the listing, made apart from the others and added to the listing in order.
struct Piece {
    struct Folder {
        batch::QueueFolder folder;
        platform::NameList files;
        batch::FolderState state; // not looked at for a folder of single files
    };
    std::vector<Folder> folders;
    std::vector<std::string> problems;
    std::size_t skipped = 0;
    std::string error; // the PATH itself cannot be read

    void addTo(FileListing& listing)
    {
        for (auto& [folder, files, state] : folders) {
            const std::uint32_t index = listing.queue.addFolder(folder);
            listing.queue.append(folder, std::move(files));
            std::vector<batch::FolderState>& states = listing.disk.folders;
            states.resize(listing.queue.folders().size());
            if (state.looked && !states[index].looked)
                states[index] = std::move(state);
        }
        listing.problems.insert(listing.problems.end(), problems.begin(), problems.end());
        listing.skipped += skipped;
    }
};

// Queues the files of the open |folder| (shown as |path|, ending in a slash), then those of
// its subfolders when |recursive|, those up to |jobs| at a time; returns what kept it from
// being read.
platform::Error queueFolder(platform::Result<platform::Folder> opened, const std::string& path, bool recursive,
                            Piece& piece, KeptOpen& keptOpen, unsigned jobs = 1)
{
    if (!opened.ok())
        return opened.error();
    const auto folder = std::make_shared<const platform::Folder>(std::move(*opened));
    platform::FolderEntries entries = folder->list(
        {.files = true, .subfolders = recursive, .folderLinks = false, .allNames = true, .filesByNameUpTo = filesByNameUpTo});
    if (entries.error.failed())
        return entries.error;
    batch::FolderState state;
    state.names = std::move(entries.allNames);
    state.looked = true;
    if (keptOpen.take())
        state.open = folder;
    piece.folders.push_back({batch::QueueFolder{path, folder->id()}, std::move(entries.files), std::move(state)});
    std::vector<Piece> subfolders(entries.subfolders.size());
    platform::inParallel(subfolders.size(), jobs, [&](std::size_t i) {
        const std::string subfolder = path + std::string(entries.subfolders[i]) + '/';
        if (const platform::Error error =
                queueFolder(folder->openSubfolder(entries.subfolders.c_str(i)), subfolder, true, subfolders[i], keptOpen);
            error.failed())
            subfolders[i].problems.push_back(cannotRead(subfolder, error));
    });
    for (Piece& subfolder : subfolders) {
        std::move(subfolder.folders.begin(), subfolder.folders.end(), std::back_inserter(piece.folders));
        piece.problems.insert(piece.problems.end(), subfolder.problems.begin(), subfolder.problems.end());
    }
    return {};
}

// The share of the listing that path stands for; see listPaths.
Piece listOnePath(const std::string& path, bool recursive, unsigned jobs, KeptOpen& keptOpen)
{
    Piece piece;
    const platform::Result<platform::PathKind> kind = platform::kindOfPath(path);
    if (!kind.ok()) {
        piece.error = cannotRead(path, kind.error());
    } else if (*kind == platform::PathKind::Folder) {
        const std::string shown = path.back() == '/' ? path : path + '/';
        if (const platform::Error failure = queueFolder(platform::Folder::open(path), shown, recursive, piece, keptOpen, jobs);
            failure.failed())
            piece.error = cannotRead(path, failure);
    } else if (*kind == platform::PathKind::File) {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        const platform::Result<platform::Folder> opened = platform::Folder::open(folder);
        if (!opened.ok())
            piece.error = cannotRead(folder, opened.error());
        else
            piece.folders.push_back({batch::QueueFolder{folder, opened->id()},
                                     std::vector{slash == std::string::npos ? path : path.substr(slash + 1)},
                                     {}});
    } else {
        ++piece.skipped;
    }
    return piece;
}

// The folder part of |path| as listOnePath queues a file under it ("." for a bare name),
// when |path| can name a file; empty when it names a folder by its form ("x/", "x/..").
std::string_view fileFolderOf(std::string_view path)
{
    if (path.empty() || path.back() == '/')
        return {};
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..")
        return {};
    return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash + 1);
}

// Consecutive PATHs that name files of one folder (as a list of files gives them, folder
// by folder) share one look at it: the folder is opened and listed once, as for a PATH
// that names it, and each name its listing shows as a file (a link to one included) is
// queued without a look of its own. A name it does not show so (hidden, a folder,
// missing, or the folder changed meanwhile) goes the way of a PATH of its own.
Piece listFilesOfOneFolder(const platform::NameList& paths, std::size_t first, std::size_t count, bool recursive,
                           KeptOpen& keptOpen)
{
    const std::string folderPath(fileFolderOf(paths[first]));
    platform::Result<platform::Folder> folder = platform::Folder::open(folderPath);
    Piece piece;
    const auto alone = [&](const std::string& path) {
        Piece own = listOnePath(path, recursive, 1, keptOpen);
        if (!own.error.empty() && piece.error.empty())
            piece.error = std::move(own.error);
        std::move(own.folders.begin(), own.folders.end(), std::back_inserter(piece.folders));
        piece.problems.insert(piece.problems.end(), own.problems.begin(), own.problems.end());
        piece.skipped += own.skipped;
    };
    platform::FolderEntries entries;
    if (folder.ok())
        entries = folder->list({.files = true, .allNames = true});
    if (!folder.ok() || entries.error.failed()) {
        for (std::size_t i = first; i < first + count; ++i)
            alone(std::string(paths[i]));
        return piece;
    }
    // The folder's files in the order of their bytes, to look each name up in: rows of
    // the listing rather than a table of their own.
    std::vector<std::uint32_t> files(entries.files.size());
    std::iota(files.begin(), files.end(), 0U);
    const auto byName = [&](std::uint32_t a, std::uint32_t b) { return entries.files[a] < entries.files[b]; };
    std::sort(files.begin(), files.end(), byName);
    const auto listedAsFile = [&](std::string_view name) {
        const auto found = std::lower_bound(files.begin(), files.end(), name,
                                            [&](std::uint32_t row, std::string_view key) { return entries.files[row] < key; });
        return found != files.end() && entries.files[*found] == name;
    };
    const batch::QueueFolder queued{folderPath, folder->id()};
    bool stateGiven = false;
    for (std::size_t i = first; i < first + count; ++i) {
        const std::string_view path = paths[i];
        const std::string_view name = path.substr(path.rfind('/') + 1);
        if (!listedAsFile(name)) {
            alone(std::string(path));
            continue;
        }
        if (piece.folders.empty() || !(piece.folders.back().folder.id == queued.id) || piece.folders.back().folder.path != folderPath)
            piece.folders.push_back({queued, {}, {}});
        if (!stateGiven) {
            // Room for every name of the run at once, none to spare: its paths' bytes
            // (they lie side by side) without their folder's.
            const std::size_t last = first + count - 1;
            const auto runBytes = static_cast<std::size_t>(paths.c_str(last) - paths.c_str(first)) + paths[last].size() + 1;
            piece.folders.back().files.reserve(count, runBytes - std::min(runBytes, count * folderPath.size()));
        }
        piece.folders.back().files.push_back(name);
        if (!stateGiven) {
            // The listing goes with the first names, so that planning need not read the folder again.
            piece.folders.back().state.names = std::move(entries.allNames);
            piece.folders.back().state.looked = true;
            if (keptOpen.take())
                piece.folders.back().state.open = std::make_shared<const platform::Folder>(std::move(*folder));
            stateGiven = true;
        }
    }
    return piece;
}

} // namespace

platform::Error listPaths(const std::vector<std::string>& paths, bool recursive, unsigned jobs, FileListing& listing)
{
    return listPaths(platform::NameList(paths), recursive, jobs, listing);
}

platform::Error listPaths(const platform::NameList& paths, bool recursive, unsigned jobs, FileListing& listing)
{
    // Runs of PATHs naming files of one folder, each listed as one.
    struct Run {
        std::size_t first = 0, count = 0;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string_view folder = fileFolderOf(paths[i]);
        if (!runs.empty() && !folder.empty() && fileFolderOf(paths[runs.back().first]) == folder)
            ++runs.back().count;
        else
            runs.push_back({i, 1});
    }
    // Several PATHs are listed side by side; one PATH has its subfolders listed side by side.
    std::vector<Piece> pieces(runs.size());
    KeptOpen keptOpen;
    platform::inParallel(runs.size(), jobs, [&](std::size_t i) {
        const Run run = runs[i];
        pieces[i] = run.count > 1 ? listFilesOfOneFolder(paths, run.first, run.count, recursive, keptOpen)
                                  : listOnePath(std::string(paths[run.first]), recursive, paths.size() == 1 ? jobs : 1, keptOpen);
    });
    for (Piece& piece : pieces) {
        if (!piece.error.empty())
            return platform::Error::inWords(piece.error);
    }
    for (Piece& piece : pieces)
        piece.addTo(listing);
    return {};
}

std::string displayPath(const std::string& folder, std::string_view name)
{
    if (folder == ".")
        return std::string(name);
    std::string path = folder;
    if (!folder.ends_with('/'))
        path += '/';
    return path += name;
}

} // namespace cli
