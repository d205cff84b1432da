/*
 * Builds JSON text by appending to strings. Values pass through appendJsonString, which escapes
 * them and reports whether their bytes were valid UTF-8. Where a name was not, a second member
 * with "_base64" added to its key carries the exact bytes, so that a reader can recover them.
 * JsonObject gathers members in m_text, and its methods return the object so that calls can be
 * chained.
 */
#include "cli/Json.h"

#include "cli/Quoting.h"

namespace cli {

// "tex" becomes "tex/", while "/" and "tex/" stay as they are.
std::string jsonFolder(std::string_view folder)
{
    if (folder.empty() || folder == ".")
        return "./";
    std::string out(folder);
    if (!out.ends_with('/'))
        out += '/';
    return out;
}

bool isUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8Length(bytes.substr(i));
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// Appends to what out already holds. False means that at least one byte was replaced, so the text
// no longer gives back the value; the string is still complete, with both quotes.
bool appendJsonString(std::string& out, std::string_view value)
{
    static constexpr char hex[] = "0123456789abcdef";
    bool valid = true;
    out += '"';
    while (!value.empty()) {
        // A run of printable ASCII that needs no escape goes out as it is.
        std::size_t plain = 0;
        while (plain < value.size()) {
            const unsigned char c = static_cast<unsigned char>(value[plain]);
            // 0x7F and above end the run too: DEL gets an escape, and longer characters must first
            // be checked as UTF-8.
            if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
                break;
            ++plain;
        }
        out.append(value.substr(0, plain));
        value.remove_prefix(plain);
        if (value.empty())
            break;
        const unsigned char byte = static_cast<unsigned char>(value.front());
        const std::size_t length = utf8Length(value);
        if (length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            valid = false;
            // Only one byte is dropped, so the next one is tried as the start of a character: a,
            // 0xFF, b keeps both letters.
            value.remove_prefix(1);
            continue;
        }
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 15];
            } else {
                out.append(value.substr(0, length));
            }
        }
        value.remove_prefix(length);
    }
    out += '"';
    return valid;
}

std::string jsonString(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + 2);
    appendJsonString(out, value);
    return out;
}

// The key is written without escaping, so it must need none. For the key "name" and the single
// byte 0xFF, the members are "name" with U+FFFD and "name_base64" with "/w==".
void appendNameMember(std::string& out, std::string_view key, std::string_view bytes, bool first)
{
    if (!first)
        out += ',';
    out.append("\"").append(key).append("\":");
    if (!appendJsonString(out, bytes))
        out.append(",\"").append(key).append("_base64\":\"").append(base64(bytes)).append("\"");
}

std::string base64(std::string_view bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each started group of three bytes: 4 bytes give 6 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Bytes past the end count as zero, which fills the low bits of the last real digit;
        // digits made only of such bytes become '='.
        const auto at = [&](std::size_t k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
        const unsigned group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += digits[group >> 18];
        out += digits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
}

void JsonObject::key(std::string_view key)
{
    // A text of one character counts as having no member yet, so the first key gets no comma.
    if (m_text.size() > 1)
        m_text += ',';
    m_text += '"';
    m_text += key;
    m_text += "\":";
}

JsonObject& JsonObject::text(std::string_view key, std::string_view value)
{
    this->key(key);
    m_text += jsonString(value);
    return *this;
}

JsonObject& JsonObject::name(std::string_view key, std::string_view bytes)
{
    appendNameMember(m_text, key, bytes, m_text.size() == 1);
    return *this;
}

// One invalid name is enough to add the base64 array, which then holds every name, valid ones too,
// so that both arrays match index by index.
JsonObject& JsonObject::names(std::string_view key, const std::vector<std::string>& bytes)
{
    const auto array = [&](bool encoded) {
        std::string out = "[";
        for (const std::string& one : bytes) {
            if (out.size() > 1)
                out += ',';
            if (encoded)
                out.append("\"").append(base64(one)).append("\"");
            else
                out += jsonString(one);
        }
        return out + ']';
    };
    raw(key, array(false));
    for (const std::string& one : bytes) {
        if (!isUtf8(one))
            return raw(std::string(key) + "_base64", array(true));
    }
    return *this;
}

JsonObject& JsonObject::number(std::string_view key, std::int64_t value)
{
    return raw(key, std::to_string(value));
}

JsonObject& JsonObject::flag(std::string_view key, bool value)
{
    return raw(key, value ? "true" : "false");
}

// The value goes in unchecked and must already be complete JSON.
JsonObject& JsonObject::raw(std::string_view key, std::string_view json)
{
    this->key(key);
    m_text += json;
    return *this;
}

} // namespace cli
