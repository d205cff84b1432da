#include "platform/fs/NameOrder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace platform {

namespace {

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

// The places of |keys|' names in the unsorted list, in the order |less| gives.
template <typename Key, typename Less>
std::vector<std::uint32_t> sortedOrder(std::vector<Key>& keys, const Less& less)
{
    std::sort(keys.begin(), keys.end(), less);
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(key.name);
    return order;
}

// Rewrites |names| in the given |order| of their places.
void putInOrder(NameList& names, const std::vector<std::uint32_t>& order)
{
    NameList sorted;
    sorted.reserve(names.size(), names.bytes());
    for (const std::uint32_t name : order)
        sorted.push_back(names[name]);
    names = std::move(sorted);
}

// Appends the key of |name| to |key|: its bytes folded, and each run of digits as '0', the
// count of its digits without leading zeros (one byte below 255, else 255 and four
// bytes), and those digits; keys then compare as bytes as compareNaturally compares
// the names, but for names it finds equal only by their bytes.
void appendNaturalKey(std::string& key, std::string_view name)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < name.size();) {
        if (!isDigit(name[i])) {
            key.push_back(static_cast<char>(foldCase(static_cast<unsigned char>(name[i]))));
            ++i;
            continue;
        }
        while (i + 1 < name.size() && name[i] == '0' && isDigit(name[i + 1]))
            ++i;
        std::size_t end = i;
        while (end < name.size() && isDigit(name[end]))
            ++end;
        const std::size_t digits = end - i;
        key.push_back('0');
        if (digits < 255) {
            key.push_back(static_cast<char>(digits));
        } else {
            key.push_back(static_cast<char>(255));
            for (int shift = 24; shift >= 0; shift -= 8)
                key.push_back(static_cast<char>((digits >> shift) & 0xFF));
        }
        key.append(name.substr(i, digits));
        i = end;
    }
}

// A natural key's first bytes as big-endian words, and where the rest waits in a buffer.
constexpr std::size_t NaturalHeadWords = 3;
struct NaturalKey {
    std::uint64_t head[NaturalHeadWords];
    std::uint32_t rest;
    std::uint32_t restLength;
    std::uint32_t name;
};

} // namespace

std::vector<std::uint32_t> naturalOrder(const NameList& names)
{
    if (names.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many names to sort");
    constexpr std::size_t headBytes = NaturalHeadWords * sizeof(std::uint64_t);
    std::vector<NaturalKey> keys(names.size());
    std::vector<char> rests;
    std::string key;
    for (std::size_t i = 0; i < names.size(); ++i) {
        key.clear();
        appendNaturalKey(key, names[i]);
        unsigned char head[headBytes] = {};
        std::memcpy(head, key.data(), std::min(key.size(), headBytes));
        NaturalKey& entry = keys[i];
        std::memcpy(entry.head, head, headBytes);
        for (std::uint64_t& word : entry.head)
            word = bigEndian(word);
        entry.rest = static_cast<std::uint32_t>(rests.size());
        entry.restLength = key.size() > headBytes ? static_cast<std::uint32_t>(key.size() - headBytes) : 0;
        if (entry.restLength > 0) {
            if (rests.size() + entry.restLength > std::numeric_limits<std::uint32_t>::max())
                throw std::length_error("too long names to sort");
            rests.insert(rests.end(), key.begin() + headBytes, key.end());
        }
        entry.name = static_cast<std::uint32_t>(i);
    }
    const auto less = [&](const NaturalKey& a, const NaturalKey& b) {
        for (std::size_t word = 0; word < NaturalHeadWords; ++word) {
            if (a.head[word] != b.head[word])
                return a.head[word] < b.head[word];
        }
        const std::string_view restA(rests.data() + a.rest, a.restLength);
        const std::string_view restB(rests.data() + b.rest, b.restLength);
        if (const int order = restA.compare(restB); order != 0)
            return order < 0;
        if (const int order = names[a.name].compare(names[b.name]); order != 0)
            return order < 0;
        return a.name < b.name;
    };
    return sortedOrder(keys, less);
}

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

// Puts |names| in the order of |inodes| (parallel to |names|), and names of one inode (hard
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

int compareNaturally(std::string_view a, std::string_view b)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // A number: fewer digits once its leading zeros are dropped is smaller, as
            // many digits compare as bytes do.
            while (i + 1 < a.size() && a[i] == '0' && isDigit(a[i + 1]))
                ++i;
            while (j + 1 < b.size() && b[j] == '0' && isDigit(b[j + 1]))
                ++j;
            std::size_t endA = i;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            std::size_t endB = j;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            if (const int order = a.substr(i, endA - i).compare(b.substr(j, endB - j)); order != 0)
                return order;
            i = endA;
            j = endB;
            continue;
        }
        const unsigned char x = foldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = foldCase(static_cast<unsigned char>(b[j]));
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return a.compare(b);
}

} // namespace platform
