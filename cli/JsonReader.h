/*
 * Turns a JSON text into a tree of JsonValue, and base64 text into bytes. JsonReader::parse is the
 * way in: it sets a reader on the text, and the private methods call one another by the kind of
 * value they meet, moving one shared position forward and never back. A failure throws, which
 * discards the reader and what it had built so far. The finished tree owns its strings and keeps
 * no reference to the text; its kind tests tell which accessor fits a value.
 */
#pragma once

// A small, strict JSON reader: it reads what a JSON reader must read (RFC 8259) and
// refuses the rest, throwing std::runtime_error with where and why. The tool reads the
// plans of --apply with it; the tests check with it that each line it prints is JSON.
#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace cli {

// Declared ahead because the containers below have JsonValue as their element, while JsonValue in
// turn holds those containers.
struct JsonValue;
using JsonArray = std::vector<JsonValue>;
using JsonMembers = std::map<std::string, JsonValue>;

struct JsonValue {
    // Arrays and objects sit behind shared_ptr, which may name a type that is not complete yet. A
    // copy of a JsonValue therefore shares its nested values with the original instead of copying
    // them.
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>, std::shared_ptr<JsonMembers>> value;
    // A number as written, which a double cannot always hold exactly (an inode, a time
    // in nanoseconds).
    std::string numberText = {};

    bool isNumber() const { return std::holds_alternative<double>(value); }
    bool isFlag() const { return std::holds_alternative<bool>(value); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<JsonArray>>(value); }
    bool isObject() const { return std::holds_alternative<std::shared_ptr<JsonMembers>>(value); }
    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
    // The number as an integer of type T, exactly as written; throws when it is none.
    template <typename T>
    T integer() const
    {
        // This parses the written digits, not the double, which rounds above 2^53:
        // 9007199254740993 would come back as 9007199254740992. from_chars stops at the first
        // character that cannot belong to a T, so "1.5" and "1e3" leave text unread and are
        // refused by the check on end; "-1" for an unsigned T, or a value too large for T, gives
        // an error code.
        T out{};
        const auto [end, error] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), out);
        if (!isNumber() || error != std::errc() || end != numberText.data() + numberText.size())
            throw std::runtime_error("not a whole number in range: " + numberText);
        return out;
    }

    bool isString() const { return std::holds_alternative<std::string>(value); }
    // This accessor and the ones below throw std::bad_variant_access when the value is of another
    // kind, so the kind is to be tested first. The references they return live only as long as the
    // tree does.
    const std::string& string() const { return std::get<std::string>(value); }
    double number() const { return std::get<double>(value); }
    bool flag() const { return std::get<bool>(value); }
    const JsonArray& array() const { return *std::get<std::shared_ptr<JsonArray>>(value); }
    const JsonMembers& members() const { return *std::get<std::shared_ptr<JsonMembers>>(value); }
    bool has(const std::string& key) const { return members().count(key) > 0; }
    const JsonValue& operator[](const std::string& key) const
    {
        // The lookup uses find because the map's own operator[] would insert a missing key, which
        // a const map does not allow. On a value that is not an object, members() has already
        // thrown.
        const auto found = members().find(key);
        if (found == members().end())
            throw std::runtime_error("no member " + key);
        return found->second;
    }
};

// Each reading method starts with m_at on the first byte of its item and leaves it just past the
// last one. Blanks are skipped by the callers, between items, so a new method must keep to the
// same split.
class JsonReader {
public:
    // The one value that text holds; throws on anything that is not exactly that.
    static JsonValue parse(const std::string& text)
    {
        JsonReader reader(text);
        reader.blanks();
        JsonValue value = reader.value();
        // value() stops right after the value, so trailing blanks are skipped before the end is
        // checked. For "{} {}" m_at is then 3 of 5, and the second object is refused.
        reader.blanks();
        if (reader.m_at != text.size())
            reader.fail("text after the value");
        return value;
    }

private:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::runtime_error("not JSON at " + std::to_string(m_at) + ": " + why);
    }
    // The end of the text reads as NUL, which matches no JSON token, so loops and expect() stop
    // there without a bounds check of their own. A real NUL byte in the text looks the same;
    // string() has to tell the two apart.
    char peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
    void expect(char c)
    {
        if (peek() != c)
            fail(std::string("expected ") + c);
        ++m_at;
    }
    void blanks()
    {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
            ++m_at;
    }
    void word(const char* text)
    {
        for (; *text; ++text)
            expect(*text);
    }

    // Values nest no deeper than this: a plan holds objects of plain values, and a file of
    // brackets alone must end in a refusal, not in the stack running out.
    static constexpr int deepest = 64;

    JsonValue value()
    {
        switch (peek()) {
        case '{':
        case '[': {
            // m_depth counts the levels already open, so 64 nested brackets are read and the 65th
            // is refused before object() or array() recurses again.
            if (m_depth == deepest)
                fail("values nested more than " + std::to_string(deepest) + " deep");
            ++m_depth;
            JsonValue nested = peek() == '{' ? JsonValue{object()} : JsonValue{array()};
            --m_depth;
            return nested;
        }
        case '"': return {string()};
        case 't': word("true"); return {true};
        case 'f': word("false"); return {false};
        case 'n': word("null"); return {nullptr};
        default: {
            const std::size_t start = m_at;
            // The local variable hides the method of the same name, hence this->. Any character
            // that starts no other value lands here too, and so does the end of the text; number()
            // refuses them with "expected a digit".
            JsonValue number{this->number()};
            number.numberText = m_text.substr(start, m_at - start);
            return number;
        }
        }
    }

    std::shared_ptr<JsonMembers> object()
    {
        auto members = std::make_shared<JsonMembers>();
        expect('{');
        blanks();
        if (peek() == '}') {
            ++m_at;
            return members;
        }
        for (;;) {
            // A comma leads back here, where string() demands a quote, so a trailing comma as in
            // {"a":1,} is refused. Only the check before the loop accepts an empty object.
            blanks();
            std::string key = string();
            blanks();
            expect(':');
            blanks();
            // emplace keeps the first value and reports the second, so a repeated key is an error
            // instead of one value silently winning. The position in the message is the one after
            // the second value.
            if (!members->emplace(key, value()).second)
                fail("member " + key + " twice");
            blanks();
            if (peek() == '}') {
                ++m_at;
                return members;
            }
            expect(',');
        }
    }

    std::shared_ptr<JsonArray> array()
    {
        auto values = std::make_shared<JsonArray>();
        expect('[');
        blanks();
        if (peek() == ']') {
            ++m_at;
            return values;
        }
        for (;;) {
            blanks();
            // After a comma another value must follow: in "[1,]" value() meets the bracket and
            // fails.
            values->push_back(value());
            blanks();
            if (peek() == ']') {
                ++m_at;
                return values;
            }
            expect(',');
        }
    }

    double number()
    {
        const std::size_t start = m_at;
        const auto digits = [&] {
            const std::size_t from = m_at;
            while (peek() >= '0' && peek() <= '9')
                ++m_at;
            // At least one digit is required wherever this is called, which refuses "-", "1." and
            // "1e".
            if (m_at == from)
                fail("expected a digit");
        };
        if (peek() == '-')
            ++m_at;
        // A leading zero stands alone. In "01" the number ends after the 0, and the caller then
        // fails on the 1, which is neither a comma, a closing bracket nor the end.
        if (peek() == '0')
            ++m_at;
        else
            digits();
        if (peek() == '.') {
            ++m_at;
            digits();
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            digits();
        }
        return std::stod(m_text.substr(start, m_at - start));
    }

    unsigned hex4()
    {
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                fail("expected a hex digit");
            code = code * 16 + static_cast<unsigned>(digit);
            ++m_at;
        }
        return code;
    }

    // Expects a code point that is no surrogate and at most U+10FFFF, which string() sees to.
    // U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3 A9.
    static void appendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 63));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | ((code >> 6) & 63));
            out += static_cast<char>(0x80 | (code & 63));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | ((code >> 12) & 63));
            out += static_cast<char>(0x80 | ((code >> 6) & 63));
            out += static_cast<char>(0x80 | (code & 63));
        }
    }

    // One UTF-8 character of the text, checked, appended to |out|.
    void utf8Character(std::string& out)
    {
        const unsigned char lead = static_cast<unsigned char>(peek());
        // 0xC0 and 0xC1 could only start overlong forms and 0xF5 upwards only values past
        // U+10FFFF, so they get length 0, as do continuation bytes. The length is compared with
        // the text left before any later byte is read.
        const int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || m_at + static_cast<std::size_t>(length) > m_text.size())
            fail("not UTF-8");
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4
        // bytes. E2 82 AC starts as 2, then becomes 0x82 and at last 0x20AC.
        unsigned code = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(m_text[m_at + static_cast<std::size_t>(i)]);
            if ((next & 0xC0) != 0x80)
                fail("not UTF-8");
            code = code << 6 | (next & 63);
        }
        // Indexed by length: the smallest code point that needs that many bytes. E0 80 80 decodes
        // to 0, below 0x800, and is refused as overlong.
        const unsigned lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < lowest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            fail("not UTF-8");
        out.append(m_text, m_at, static_cast<std::size_t>(length));
        m_at += static_cast<std::size_t>(length);
    }

    std::string string()
    {
        expect('"');
        std::string out;
        for (;;) {
            const char c = peek();
            // The position decides, not the character, since peek() gives NUL at the end as well
            // as for a NUL byte. The latter falls to the control character check below.
            if (m_at >= m_text.size())
                fail("unended string");
            if (c == '"') {
                ++m_at;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                utf8Character(out);
                continue;
            }
            ++m_at;
            const char escaped = peek();
            ++m_at;
            switch (escaped) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = hex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    expect('\\');
                    expect('u');
                    const unsigned low = hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("lone surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    fail("lone surrogate");
                }
                appendUtf8(out, code);
                break;
            }
            default: fail("unknown escape");
            }
        }
    }

    // A reference, so the text must outlive the reader; parse() keeps its reader local.
    const std::string& m_text;
    std::size_t m_at = 0;
    int m_depth = 0; // the objects and arrays open around m_at
};

// The bytes that base64 text (RFC 4648, with padding) stands for; throws on bad text.
inline std::string fromBase64(const std::string& text)
{
    // A character's index in this string is its 6-bit value.
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0)
        throw std::runtime_error("base64 of a length not a multiple of 4");
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned group = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group. It shifts in zero
            // bits, so the bytes keep their places in the 24-bit group.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++padding;
                group <<= 6;
                continue;
            }
            const std::size_t digit = digits.find(c);
            // A digit after padding, as in "TW=E", is refused here.
            if (digit == std::string::npos || padding > 0)
                throw std::runtime_error("not base64");
            group = group << 6 | static_cast<unsigned>(digit);
        }
        // Each "=" drops one byte from the end. "TWE=" makes the group 0x4D6100 with one padding,
        // so 4D and 61 go out: "Ma".
        out += static_cast<char>(group >> 16);
        if (padding < 2)
            out += static_cast<char>((group >> 8) & 255);
        if (padding < 1)
            out += static_cast<char>(group & 255);
    }
    return out;
}

} // namespace cli
