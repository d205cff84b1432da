#include "platform/fs/Folder.h"

#include "platform/fs/NameOrder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

enum class Kind { File, Folder, LinkedFolder, Other };

// Tells files (and links to files) from folders, asking the disk only where the
// listing's own type does not say.
Kind kindOf(int folderFd, const char* name, unsigned char type)
{
    struct stat status;
    if (type == DT_UNKNOWN) {
        if (::fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::Other;
        type = IFTODT(status.st_mode);
    }
    if (type == DT_REG)
        return Kind::File;
    if (type == DT_DIR)
        return Kind::Folder;
    if (type != DT_LNK || ::fstatat(folderFd, name, &status, 0) != 0)
        return Kind::Other; // also a dangling link, which names nothing
    return S_ISREG(status.st_mode) ? Kind::File : S_ISDIR(status.st_mode) ? Kind::LinkedFolder : Kind::Other;
}

// Reads the listing of the open folder |folderFd| from its start to its end into |entries|,
// straight from the folder's own descriptor: no second descriptor and no stream, which
// would cost a tree of small folders five calls a folder. A descriptor read before is
// taken back to its start first; a fresh one is there already.
void readListing(int folderFd, bool readBefore, const ListingRequest& request, FolderEntries& entries)
{
    const bool keepInodes = request.filesByNameUpTo != std::numeric_limits<std::size_t>::max();
    std::vector<std::uint64_t> fileInodes; // parallel to entries.files, when they may go by inode
    if (readBefore && ::lseek(folderFd, 0, SEEK_SET) != 0) {
        entries.error = lastSystemError();
        return;
    }
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(folderFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            entries.error = lastSystemError();
            break;
        }
        if (got == 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (request.allNames && std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                entries.allNames.add(entry->d_name, entry->d_ino);
            if (entry->d_name[0] == '.' || !(request.files || request.subfolders))
                continue;
            const Kind kind = kindOf(folderFd, entry->d_name, entry->d_type);
            if (kind == Kind::File && request.files) {
                entries.files.push_back(entry->d_name);
                if (keepInodes)
                    fileInodes.push_back(entry->d_ino);
            } else if ((kind == Kind::Folder || (kind == Kind::LinkedFolder && request.folderLinks)) && request.subfolders) {
                entries.subfolders.push_back(entry->d_name);
            }
        }
    }
    entries.allNames.shrinkToFit();
    if (entries.files.size() > request.filesByNameUpTo)
        sortByInode(entries.files, fileInodes);
    else
        sortIgnoringCase(entries.files);
    sortIgnoringCase(entries.subfolders);
}

} // namespace

Folder::~Folder() { close(); }

Folder::Folder(Folder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_id(other.m_id), m_read(std::exchange(other.m_read, false))
{
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_id = other.m_id;
        m_read = std::exchange(other.m_read, false);
    }
    return *this;
}

void Folder::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Result<Folder> Folder::open(const std::string& path, Links links)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::NoFollow ? O_NOFOLLOW : 0);
    return opened(::open(path.c_str(), flags));
}

Result<Folder> Folder::openSubfolder(const char* name) const
{
    return opened(::openat(m_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Result<Folder> Folder::opened(int fd)
{
    Folder folder;
    folder.m_fd = fd;
    struct stat status;
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return lastSystemError();
    folder.m_id = {status.st_dev, status.st_ino};
    return folder;
}

FolderEntries Folder::list(const ListingRequest& request) const
{
    FolderEntries entries;
    readListing(m_fd, m_read, request, entries);
    m_read = true;
    return entries;
}

Result<FolderNames> Folder::names() const
{
    FolderEntries entries = list({.allNames = true});
    if (entries.error.failed())
        return entries.error;
    return std::move(entries.allNames);
}

VolumeBehaviour Folder::behaviour(const FolderNames& listing) const
{
    VolumeBehaviour volume;
    if (const long nameMax = ::fpathconf(m_fd, _PC_NAME_MAX); nameMax > 0)
        volume.nameMax = static_cast<std::size_t>(nameMax);

    // Case: the first listed name with ASCII letters whose other spelling (each letter
    // in the other case) is not listed itself; the volume folds case when that spelling
    // leads to an entry all the same. A folder of names listed in both spellings (or
    // without letters) says nothing, and is taken for one that keeps case.
    constexpr std::uint32_t caseCandidates = 64;
    std::string flipped;
    struct stat status;
    for (std::uint32_t index = 0; index < listing.size() && index < caseCandidates; ++index) {
        flipped.assign(listing.nameAt(index));
        bool letters = false;
        for (char& c : flipped) {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                c = static_cast<char>(c ^ 0x20);
                letters = true;
            }
        }
        if (!letters || listing.contains(flipped))
            continue;
        volume.foldsCase = ::fstatat(m_fd, flipped.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        break;
    }

    // Inodes: none a placeholder, and those of the first, the middle and the last name
    // as fstatat gives them. A name of another device (a volume mounted on a subfolder)
    // lists the inode of the folder beneath and says nothing.
    for (std::uint32_t index = 0; index < listing.size(); ++index) {
        const std::uint64_t inode = listing.inodeAt(index);
        if (inode == 0 || inode == 0xFFFFFFFFULL || inode == ~std::uint64_t(0)) {
            volume.listedInodesTrusted = false;
            return volume;
        }
    }
    if (listing.size() == 0)
        return volume;
    const std::uint32_t last = static_cast<std::uint32_t>(listing.size() - 1);
    for (const std::uint32_t index : {std::uint32_t(0), last / 2, last}) {
        const std::string name(listing.nameAt(index));
        if (::fstatat(m_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && status.st_dev == m_id.device
            && static_cast<std::uint64_t>(status.st_ino) != listing.inodeAt(index)) {
            volume.listedInodesTrusted = false;
            break;
        }
    }
    return volume;
}

Error Folder::sync() const { return folderSyncError(fsyncFolder(m_fd)); }

int fsyncFolder(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int syncVolumeOf(int fd) { return ::syncfs(fd) == 0 ? 0 : errno; }

Error folderSyncError(int error)
{
    // EINVAL and EROFS: this file system cannot sync a folder at all (some network and
    // FUSE volumes, and special files). EIO, ENOSPC and the rest: the renames may not
    // have reached the disk.
    if (error == 0 || error == EINVAL || error == EROFS)
        return {};
    return Error(error);
}

Error Folder::enter() const
{
    return ::fchdir(m_fd) == 0 ? Error() : lastSystemError();
}

Result<FolderId> folderIdAt(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return lastSystemError();
    if (!S_ISDIR(status.st_mode))
        return Error(ENOTDIR);
    return FolderId{status.st_dev, status.st_ino};
}

std::size_t foldersKeptOpenAtMost()
{
    // Room for the journal, the output, the history's lock and the folders that several
    // jobs open at once, with plenty to spare.
    constexpr rlim_t reserve = 256;
    static const std::size_t most = [] {
        struct rlimit limit;
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return std::size_t(0);
        if (limit.rlim_cur < limit.rlim_max) {
            // Nothing here waits on descriptors with select(), whose sets end at 1024.
            struct rlimit raised = limit;
            raised.rlim_cur = limit.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                limit = raised;
        }
        if (limit.rlim_cur == RLIM_INFINITY)
            return std::numeric_limits<std::size_t>::max();
        return limit.rlim_cur > reserve ? static_cast<std::size_t>(limit.rlim_cur - reserve) : std::size_t(0);
    }();
    return most;
}

Result<PathKind> kindOfPath(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return lastSystemError();
    return S_ISDIR(status.st_mode) ? PathKind::Folder : S_ISREG(status.st_mode) ? PathKind::File : PathKind::Other;
}

int openFolderName(const std::string& path)
{
    return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void releaseKeepingNumber(int fd)
{
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0)
        return;
    ::dup3(null, fd, O_CLOEXEC);
    ::close(null);
}

void closeDescriptor(int fd)
{
    ::close(fd);
}

std::string removedCurrentFolderPath()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/cwd", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));
    constexpr std::string_view Removed = " (deleted)";
    if (!path.starts_with('/') || !path.ends_with(Removed))
        return {};
    path.resize(path.size() - Removed.size());
    return path;
}

Result<std::string> currentFolderPath()
{
    std::string path(PATH_MAX, '\0');
    while (!::getcwd(path.data(), path.size())) {
        if (errno != ERANGE)
            return lastSystemError();
        path.resize(path.size() * 2);
    }
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
}

Result<std::uint64_t> deviceOfPath(const std::string& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return lastSystemError();
    return std::uint64_t{status.st_dev};
}

} // namespace platform
