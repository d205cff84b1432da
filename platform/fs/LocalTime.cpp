/*
 * Turns seconds since 1970 into text by way of calendar fields; a time that cannot be split into
 * them gives an empty string.
 */
#include "platform/fs/LocalTime.h"

#include <ctime>

namespace platform {

std::string localTimeText(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = "";
    if (::localtime_r(&time, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string utcTimeRfc3339(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[32] = "";
    if (::gmtime_r(&time, &utc))
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string localTimeRfc3339(std::int64_t seconds)
{
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[40] = "";
    // When strftime returns 0 the buffer's contents are unspecified, so the text is not used.
    if (!::localtime_r(&time, &local) || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
        return {};
    // strftime writes the offset as +0100; RFC 3339 asks for +01:00.
    std::string out = text;
    // Counted from the end, whatever the year's length: +0100 becomes +01:00.
    if (out.size() >= 5)
        out.insert(out.size() - 2, 1, ':');
    return out;
}

} // namespace platform
