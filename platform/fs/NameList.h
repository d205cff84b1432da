#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Goes through a list by row, giving what the list's operator[] gives for each.
template <typename List>
class RowIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = decltype(std::declval<const List&>()[0]);
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    RowIterator() = default;
    RowIterator(const List* list, std::size_t row) : m_list(list), m_row(row) {}
    value_type operator*() const { return (*m_list)[m_row]; }
    RowIterator& operator++()
    {
        ++m_row;
        return *this;
    }
    RowIterator operator++(int)
    {
        const RowIterator was = *this;
        ++m_row;
        return was;
    }
    bool operator==(const RowIterator& other) const { return m_row == other.m_row; }

private:
    const List* m_list = nullptr;
    std::size_t m_row = 0;
};

// A list of names (byte strings), packed back to back in one buffer, each followed by a
// NUL so that it is also a C string: a million names cost their bytes plus four bytes
// each. Appending grows the buffers geometrically; removing any set of rows is one pass.
// A list holds at most 4 GiB of names (16 million of the longest a Linux volume takes);
// appending beyond throws std::length_error.
class NameList {
public:
    NameList() = default;
    NameList(const std::vector<std::string>& names);

    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    std::string_view operator[](std::size_t row) const
    {
        const std::size_t start = startOf(row);
        return {m_bytes.data() + start, m_ends[row] - start - 1};
    }
    // The bytes of every name, with their NULs.
    std::size_t bytes() const { return m_bytes.size(); }
    // The name at |row| as a C string.
    const char* c_str(std::size_t row) const { return m_bytes.data() + startOf(row); }

    void reserve(std::size_t names, std::size_t bytes);
    void push_back(std::string_view name);
    void append(const NameList& names);
    // Removes the given |rows| (ascending, no repeats); the rest keep their order.
    void removeRows(const std::vector<std::size_t>& rows);
    // Empties the list and gives its memory back.
    void clear();

    bool operator==(const NameList& other) const { return m_ends == other.m_ends && m_bytes == other.m_bytes; }

    using const_iterator = RowIterator<NameList>;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::size_t startOf(std::size_t row) const { return row == 0 ? 0 : m_ends[row - 1]; }
    void makeRoomFor(std::size_t bytes) const;

    std::vector<char> m_bytes;
    std::vector<std::uint32_t> m_ends; // of each name, its NUL included
};

} // namespace platform
