#include "cli/Quoting.h"

namespace cli {

namespace {

bool isControl(unsigned char byte)
{
    return (byte > 0 && byte < 0x20) || byte == 0x7F;
}

// Appends the control characters of run as $'...'.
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

// The length of the run of control characters (or, with controls false, of other
// bytes) at the start of text.
std::size_t runLength(std::string_view text, bool controls)
{
    std::size_t length = 0;
    while (length < text.size() && isControl(static_cast<unsigned char>(text[length])) == controls)
        ++length;
    return length;
}

} // namespace

bool needsQuoting(std::string_view name)
{
    for (const char c : name) {
        if (isControl(static_cast<unsigned char>(c)) || c == '\'' || c == '\\')
            return true;
    }
    return name.find(" -> ") != std::string_view::npos || name.ends_with(" ->");
}

std::string shellQuoted(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 8);
    out += '\'';
    while (!name.empty()) {
        if (const std::size_t controls = runLength(name, true); controls > 0) {
            out += '\'';
            appendEscaped(out, name.substr(0, controls));
            out += '\'';
            name.remove_prefix(controls);
            continue;
        }
        if (name.front() == '\'')
            out += "'\\''";
        else
            out += name.front();
        name.remove_prefix(1);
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
