/*
 * Keeps a folder's names in a hash map whose keys are views into character blocks, and fills such
 * a map or a FolderEntries from an open descriptor. Both listings read through a second
 * descriptor, so closing the stream leaves the caller's one open. A listing that breaks off
 * returns the names read so far together with its errno value.
 */
#include "platform/FolderNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t BlockSize = 64 * 1024;

} // namespace

bool folderIdOf(const std::string& path, FolderId& id)
{
    const FolderHandle folder = FolderHandle::open(path);
    if (!folder.isOpen()) {
        errno = folder.error();
        return false;
    }
    id = folder.id();
    return true;
}

std::uint64_t FolderNames::inode(std::string_view name) const
{
    const auto found = m_inodes.find(name);
    return found == m_inodes.end() ? 0 : found->second;
}

void FolderNames::add(std::string_view name, std::uint64_t inode)
{
    // A name is never split: with 10 bytes free, a 12-byte name starts a new block of 65536,
    // leaving 65524, and the old rest stays unused. Blocks are never resized, which keeps the
    // views in m_inodes valid.
    if (name.size() > m_blockFree) {
        const std::size_t size = std::max(BlockSize, name.size());
        m_blocks.push_back(std::make_unique<char[]>(size));
        m_blockNext = m_blocks.back().get();
        m_blockFree = size;
    }
    std::memcpy(m_blockNext, name.data(), name.size());
    m_inodes.emplace(std::string_view(m_blockNext, name.size()), inode);
    m_blockNext += name.size();
    m_blockFree -= name.size();
}

namespace {

// A listing of the folder open as fd; fdopendir takes over the descriptor it is given,
// so it gets a copy of its own.
DIR* listingOf(int fd)
{
    // Opening "." gives the copy a read position of its own; a dup would share the position of fd
    // and move it while listing.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return nullptr;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        // close may overwrite errno, which the callers read to learn why no listing came back.
        const int error = errno;
        ::close(copy);
        errno = error;
    }
    return listing;
}

} // namespace

FolderEntries listFolderEntries(int fd, ListingRequest request)
{
    DIR* listing = listingOf(fd);
    if (!listing) {
        FolderEntries entries;
        entries.error = errno;
        return entries;
    }
    FolderEntries entries = listFolder(listing, request);
    ::closedir(listing);
    return entries;
}

FolderNames readFolderNames(int fd)
{
    FolderNames names;
    DIR* listing = listingOf(fd);
    if (!listing) {
        names.error = errno;
        return names;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            names.error = errno;
            break;
        }
        const std::string_view name(entry->d_name);
        // Only these two are skipped, so hidden names stay in, unlike in listFolder.
        if (name == "." || name == "..")
            continue;
        names.add(name, entry->d_ino);
    }
    ::closedir(listing);
    return names;
}

} // namespace platform
