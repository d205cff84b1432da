#pragma once

// Reads bytes of an open file at any offset through a window of 4 KiB, so that a walk
// over a header and its tables costs a read or two, and never more than the file holds.
#include "platform/fs/ReadOnlyFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace delivery {

class FileWindow {
public:
    // Reads file, which must outlive the window.
    explicit FileWindow(const platform::ReadOnlyFile& file) : m_file(&file), m_size(file.size()) {}

    std::uint64_t size() const { return m_size; }

    // The count bytes at offset into out; false when the file holds fewer.
    bool read(std::uint64_t offset, void* out, std::size_t count)
    {
        if (offset > m_size || count > m_size - offset)
            return false;
        if (offset < m_start || offset + count > m_start + m_length) {
            if (count > sizeof m_bytes)
                return m_file->readAt(offset, out, count);
            m_start = offset;
            m_length = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof m_bytes, m_size - offset));
            if (!m_file->readAt(offset, m_bytes, m_length)) {
                m_length = 0;
                return false;
            }
        }
        std::memcpy(out, m_bytes + (offset - m_start), count);
        return true;
    }

    // How many of the bytes from offset on the window holds already; 0 when it does not
    // hold the one at offset.
    std::size_t held(std::uint64_t offset) const
    {
        return offset >= m_start && offset < m_start + m_length ? static_cast<std::size_t>(m_start + m_length - offset) : 0;
    }

    // As read, of the bytes the file holds of those count: how many.
    std::size_t readSome(std::uint64_t offset, void* out, std::size_t count)
    {
        if (offset >= m_size)
            return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
        return read(offset, out, count) ? count : 0;
    }

private:
    const platform::ReadOnlyFile* m_file;
    std::uint64_t m_size;
    std::uint64_t m_start = 0;
    std::size_t m_length = 0;
    unsigned char m_bytes[4096];
};

} // namespace delivery
