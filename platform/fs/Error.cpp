/*
 * Supplies an Error's words: its own if given, otherwise the system's for a non-zero code. A
 * default Error gives an empty string.
 */
#include "platform/fs/Error.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string Error::text() const
{
    return m_text.empty() && m_code != 0 ? systemText(m_code) : m_text;
}

Error lastSystemError() { return Error(errno); }

std::string systemText(int code)
{
    std::string text = std::strerror(code);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace platform
