#include "platform/fs/FolderListing.h"

#include "platform/fs/FolderNames.h"
#include "platform/fs/InParts.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

enum class Kind { File, Folder, LinkedFolder, Other };

// Tells files (and links to files) from folders, asking the disk only where the
// listing's own type does not say.
Kind kindOf(int folderFd, const dirent& entry)
{
    unsigned char type = entry.d_type;
    struct stat status;
    if (type == DT_UNKNOWN) {
        if (::fstatat(folderFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::Other;
        type = IFTODT(status.st_mode);
    }
    if (type == DT_REG)
        return Kind::File;
    if (type == DT_DIR)
        return Kind::Folder;
    if (type != DT_LNK || ::fstatat(folderFd, entry.d_name, &status, 0) != 0)
        return Kind::Other; // also a dangling link, which names nothing
    return S_ISREG(status.st_mode) ? Kind::File : S_ISDIR(status.st_mode) ? Kind::LinkedFolder : Kind::Other;
}

constexpr std::uint64_t bigEndian(std::uint64_t word)
{
    return std::endian::native == std::endian::big ? word : __builtin_bswap64(word);
}

constexpr unsigned char foldCase(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The first bytes of a folded name as two big-endian words, so that comparing the
// words compares those bytes; a shorter name is padded with zero bytes, which no name holds.
constexpr std::size_t HeadBytes = 16;

struct SortKey {
    std::uint64_t head[2];
    std::uint32_t rest; // where the folded bytes after the head start in the buffer
    std::uint32_t name; // its place in the unsorted list
};

// An inode and the place of its name in the unsorted list.
struct InodeKey {
    std::uint64_t inode;
    std::uint32_t name;
};

// The names of keys (their places in the unsorted list, key.name) in the order less
// gives. A long list is sorted in parts side by side, one thread each, and the parts
// merged; the merge writes the order out directly, so it needs no second copy of the keys.
template <typename Key, typename Less>
std::vector<std::uint32_t> sortedOrder(std::vector<Key>& keys, const Less& less)
{
    const std::size_t parts = partsFor(keys.size());
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    if (parts == 1) {
        std::sort(keys.begin(), keys.end(), less);
        for (const Key& key : keys)
            order.push_back(key.name);
        return order;
    }
    forEachPart(keys.size(), parts,
                [&](std::size_t, std::size_t begin, std::size_t end) { std::sort(keys.begin() + begin, keys.begin() + end, less); });
    // Each part's next key and its end, in a heap with the least next key on top.
    std::vector<std::pair<std::size_t, std::size_t>> next;
    for (std::size_t part = 0; part < parts; ++part)
        next.emplace_back(partStart(keys.size(), parts, part), partStart(keys.size(), parts, part + 1));
    const auto later = [&](const auto& a, const auto& b) { return less(keys[b.first], keys[a.first]); };
    std::make_heap(next.begin(), next.end(), later);
    while (!next.empty()) {
        std::pop_heap(next.begin(), next.end(), later);
        auto& [at, end] = next.back();
        order.push_back(keys[at].name);
        if (++at == end)
            next.pop_back();
        else
            std::push_heap(next.begin(), next.end(), later);
    }
    return order;
}

// Rewrites names in the given order of their places.
void putInOrder(NameList& names, const std::vector<std::uint32_t>& order)
{
    NameList sorted;
    sorted.reserve(names.size(), names.bytes());
    for (const std::uint32_t name : order)
        sorted.push_back(names[name]);
    names = std::move(sorted);
}

} // namespace

// Folds each name once instead of at every comparison. Most comparisons are settled by
// the keys' heads; the folded bytes after them wait in one buffer, and names equal but
// for case fall back to their bytes.
void sortIgnoringCase(NameList& names)
{
    if (names.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many names in one folder");
    std::size_t restBytes = 0;
    for (const std::string_view name : names)
        restBytes += name.size() > HeadBytes ? name.size() - HeadBytes : 0;
    if (restBytes > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too long names in one folder");
    std::vector<char> folded(restBytes);
    std::vector<SortKey> keys(names.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view name = names[i];
        unsigned char head[HeadBytes] = {};
        const std::size_t headLength = std::min(name.size(), HeadBytes);
        for (std::size_t j = 0; j < headLength; ++j)
            head[j] = foldCase(static_cast<unsigned char>(name[j]));
        for (std::size_t j = HeadBytes; j < name.size(); ++j)
            folded[at + j - HeadBytes] = static_cast<char>(foldCase(static_cast<unsigned char>(name[j])));
        SortKey& key = keys[i];
        std::memcpy(key.head, head, HeadBytes);
        key.head[0] = bigEndian(key.head[0]);
        key.head[1] = bigEndian(key.head[1]);
        key.rest = static_cast<std::uint32_t>(at);
        key.name = static_cast<std::uint32_t>(i);
        at += name.size() > HeadBytes ? name.size() - HeadBytes : 0;
    }
    const auto rest = [&](const SortKey& key) {
        const std::size_t length = names[key.name].size();
        return std::string_view(folded.data() + key.rest, length > HeadBytes ? length - HeadBytes : 0);
    };
    const auto less = [&](const SortKey& a, const SortKey& b) {
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        if (const int order = rest(a).compare(rest(b)); order != 0)
            return order < 0;
        return names[a.name] < names[b.name];
    };
    if (std::is_sorted(keys.begin(), keys.end(), less))
        return;
    // The order alone, then the keys go before the sorted copy is made.
    std::vector<std::uint32_t> order = sortedOrder(keys, less);
    std::vector<SortKey>().swap(keys);
    std::vector<char>().swap(folded);
    putInOrder(names, order);
}

bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = foldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = foldCase(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

Folder openFolder(const char* path)
{
    return Folder(::opendir(path), ::closedir);
}

namespace {

// Puts names in the order of inodes (parallel to names), and names of one inode (hard
// links) in the order of their bytes.
void sortByInode(NameList& names, const std::vector<std::uint64_t>& inodes)
{
    if (names.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many names in one folder");
    std::vector<InodeKey> keys(names.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = {inodes[i], static_cast<std::uint32_t>(i)};
    std::vector<std::uint32_t> order = sortedOrder(keys, [&](const InodeKey& a, const InodeKey& b) {
        return a.inode != b.inode ? a.inode < b.inode : names[a.name] < names[b.name];
    });
    std::vector<InodeKey>().swap(keys);
    putInOrder(names, order);
}

} // namespace

FolderEntries listFolder(DIR* folder, ListingRequest request)
{
    FolderEntries entries;
    const bool keepInodes = request.filesByNameUpTo != std::numeric_limits<std::size_t>::max();
    std::vector<std::uint64_t> fileInodes; // parallel to entries.files, when they may go by inode
    const int folderFd = ::dirfd(folder);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            entries.error = errno;
            break;
        }
        if (request.allNames && std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            request.allNames->add(entry->d_name, entry->d_ino);
        if (entry->d_name[0] == '.' || !(request.files || request.subfolders))
            continue;
        const Kind kind = kindOf(folderFd, *entry);
        if (kind == Kind::File && request.files) {
            entries.files.push_back(entry->d_name);
            if (keepInodes)
                fileInodes.push_back(entry->d_ino);
        } else if ((kind == Kind::Folder || (kind == Kind::LinkedFolder && request.folderLinks)) && request.subfolders)
            entries.subfolders.push_back(entry->d_name);
    }
    if (request.allNames)
        request.allNames->error = entries.error;
    if (entries.files.size() > request.filesByNameUpTo)
        sortByInode(entries.files, fileInodes);
    else
        sortIgnoringCase(entries.files);
    sortIgnoringCase(entries.subfolders);
    return entries;
}

} // namespace platform
