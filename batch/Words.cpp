/*
 * Builds texts as trees of formats, names and counts, compares them by content, and flattens them
 * to English by wording the parts recursively.
 */
#include "batch/Words.h"

#include "batch/FailureReason.h"

namespace batch {

bool Words::operator==(const Words& other) const
{
    // Equal pointers also cover two null formats; the text is compared because equal literals may
    // have different addresses.
    const bool sameFormat = format == other.format || (format && other.format && std::string_view(format) == other.format);
    return sameFormat && parts == other.parts && name == other.name && count == other.count;
}

Words said(const char* format, std::vector<Words> parts)
{
    Words words;
    // Only the pointer is kept, so the format must outlive the words, as a literal does.
    words.format = format;
    words.parts = std::move(parts);
    return words;
}

Words named(std::string_view name)
{
    Words words;
    words.name = name;
    return words;
}

Words counted(std::size_t count)
{
    Words words;
    words.count = count;
    return words;
}

std::string english(const Words& words)
{
    // Tests presence, not value, so a count of 0 is still written.
    if (words.count)
        return withThousands(*words.count);
    if (!words.format)
        return words.name;
    // %1 to %9 filled in one pass, so that a part's own "%" stays as it is.
    const std::string_view format = words.format;
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // "%1" gives part 0. A character below '1' wraps to a huge index, and parts.size() marks
        // ordinary text; both fail the next test and are copied as they stand, as is "%3" with two
        // parts.
        const std::size_t part = i + 1 < format.size() && format[i] == '%' ? std::size_t(format[i + 1] - '1') : words.parts.size();
        if (part < words.parts.size()) {
            text += english(words.parts[part]);
            // Steps over the digit; the loop steps over the "%".
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

} // namespace batch
