#include "platform/fs/Output.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

void Output::write(std::string_view text)
{
    while (!text.empty() && m_error == 0) {
        const ssize_t written = ::write(m_fd, text.data(), text.size());
        if (written > 0)
            text.remove_prefix(static_cast<std::size_t>(written));
        else if (written == 0)
            m_error = EIO; // no progress, and no reason given
        else if (errno != EINTR)
            m_error = errno;
    }
}

} // namespace platform
