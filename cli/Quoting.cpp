#include "cli/Quoting.h"

namespace cli {

namespace {

bool isControl(unsigned char byte)
{
    return (byte > 0 && byte < 0x20) || byte == 0x7F;
}

// Characters the shell reads specially anywhere in a word.
bool isShellSpecial(char c)
{
    return std::string_view(" !\"$&'()*;<=>?[\\^`|").find(c) != std::string_view::npos;
}

// The length of the character at the start of text that the shell can be given as it
// is, or 0 when its first byte must be escaped: a control character, a C1 control, or
// a byte that starts no valid UTF-8 character.
std::size_t shownLength(std::string_view text)
{
    const unsigned char byte = static_cast<unsigned char>(text.front());
    if (byte < 0x80)
        return isControl(byte) ? 0 : 1;
    const std::size_t length = utf8Length(text);
    if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0)
        return 0; // U+0080 to U+009F
    return length;
}

// Appends the bytes of |run| as $'...'.
void appendEscaped(std::string& out, std::string_view run)
{
    out += "$'";
    for (const char c : run) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        }
    }
    out += '\'';
}

// The length of the run of control characters (or, with |controls| false, of other
// bytes) at the start of text.
std::size_t runLength(std::string_view text, bool controls)
{
    std::size_t length = 0;
    while (length < text.size() && isControl(static_cast<unsigned char>(text[length])) == controls)
        ++length;
    return length;
}

} // namespace

std::size_t utf8Length(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    }
    return length;
}

bool needsQuoting(std::string_view name)
{
    if (name.empty())
        return false;
    if (name.front() == '#' || name.front() == '~' || name == "{" || name == "}")
        return true;
    for (std::size_t i = 0; i < name.size();) {
        if (isShellSpecial(name[i]))
            return true;
        const std::size_t length = shownLength(name.substr(i));
        if (length == 0)
            return true;
        i += length;
    }
    return false;
}

std::string shellQuoted(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 8);
    out += '\'';
    while (!name.empty()) {
        // A run of bytes that cannot be shown goes out escaped, between quotes.
        std::size_t escaped = 0;
        while (escaped < name.size() && shownLength(name.substr(escaped)) == 0)
            ++escaped;
        if (escaped > 0) {
            out += '\'';
            appendEscaped(out, name.substr(0, escaped));
            out += '\'';
            name.remove_prefix(escaped);
            continue;
        }
        const std::size_t length = shownLength(name);
        if (name.front() == '\'')
            out += "'\\''";
        else
            out.append(name.substr(0, length));
        name.remove_prefix(length);
    }
    out += '\'';
    return out;
}

std::string shownName(std::string_view name)
{
    return needsQuoting(name) ? shellQuoted(name) : std::string(name);
}

std::string lineSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t plain = runLength(text, false);
        out.append(text.substr(0, plain));
        text.remove_prefix(plain);
        const std::size_t controls = runLength(text, true);
        if (controls > 0)
            appendEscaped(out, text.substr(0, controls));
        text.remove_prefix(controls);
    }
    return out;
}

} // namespace cli
