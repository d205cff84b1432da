/*
 * Breaks seconds down in the local time zone and formats them; the text stays empty if that fails.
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

} // namespace platform
