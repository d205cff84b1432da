#pragma once

// What tile2udim-rename-json(5) documents of the tool's JSON Lines, read from the page
// itself, and checks of printed objects against it: a key the page does not list for its
// object, or of another type, fails the test that printed it.
#include "JsonReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

struct JsonDocumentation {
    // By object type ("record"): each key and its type as the page writes it ("name").
    std::map<std::string, std::map<std::string, std::string>> keys;
    std::set<std::string> codes; // the words a "code" key may hold
};

// The page's lists: each object a section .SS "The TYPE object", each key a line
// \fBKEY\fR (\fITYPE\fR) after .TP, each code a line .B CODE after .TP under .SH CODES.
JsonDocumentation readJsonDocumentation(const std::string& path = TILE2UDIM_JSON_PAGE)
{
    std::ifstream page(path);
    if (!page)
        throw std::runtime_error("cannot read " + path);
    JsonDocumentation documentation;
    const auto between = [](const std::string& text, const std::string& start, const std::string& end) -> std::optional<std::string> {
        if (text.size() < start.size() + end.size() || !text.starts_with(start) || !text.ends_with(end))
            return std::nullopt;
        return text.substr(start.size(), text.size() - start.size() - end.size());
    };
    const auto word = [](const std::string& text, const std::string& letters) {
        return !text.empty() && text.find_first_not_of(letters) == std::string::npos;
    };
    std::string section, type, line;
    bool afterTp = false;
    while (std::getline(page, line)) {
        if (line.starts_with(".SH ")) {
            section = line.substr(4);
            type.clear();
        } else if (const auto object = between(line, ".SS \"The ", " object\""); object && word(*object, "abcdefghijklmnopqrstuvwxyz")) {
            type = *object;
        } else if (const auto key = between(line, "\\fB", "\\fR)"); afterTp && section == "OBJECTS" && !type.empty() && key) {
            // KEY\fR (\fITYPE
            const std::size_t middle = key->find("\\fR (\\fI");
            const std::string name = key->substr(0, middle);
            const std::string keyType = middle == std::string::npos ? std::string() : key->substr(middle + 8);
            if (!word(name, "abcdefghijklmnopqrstuvwxyz0123456789_") || !word(keyType, "abcdefghijklmnopqrstuvwxyz "))
                throw std::runtime_error("the page lists a key it does not name: " + line);
            if (!documentation.keys[type].emplace(name, keyType).second)
                throw std::runtime_error("the page lists " + type + "." + name + " twice");
        } else if (const auto code = between(line, ".B ", ""); afterTp && section == "CODES" && code) {
            std::string plain;
            for (std::size_t i = 0; i < code->size(); ++i) {
                if (code->compare(i, 2, "\\-") == 0)
                    ++i;
                plain += (*code)[i];
            }
            if (!word(plain, "abcdefghijklmnopqrstuvwxyz-"))
                throw std::runtime_error("the page lists a code that is no word: " + line);
            documentation.codes.insert(plain);
        }
        afterTp = line == ".TP";
    }
    return documentation;
}

const JsonDocumentation& jsonDocumentation()
{
    static const JsonDocumentation documentation = readJsonDocumentation();
    return documentation;
}

// Whether value is of the type the page names.
bool isOfType(const JsonValue& value, const std::string& type)
{
    const auto whole = [](const JsonValue& number) { return number.isNumber() && number.numberText.find_first_of(".eE") == std::string::npos; };
    const auto allOf = [&](const auto& test) {
        if (!value.isArray())
            return false;
        for (const JsonValue& one : value.array()) {
            if (!test(one))
                return false;
        }
        return true;
    };
    if (type == "string" || type == "name")
        return value.isString();
    if (type == "number")
        return whole(value);
    if (type == "boolean")
        return value.isFlag();
    if (type == "array of names")
        return allOf([](const JsonValue& one) { return one.isString(); });
    if (type == "array of numbers")
        return allOf(whole);
    if (type == "array of pairs")
        return allOf([&](const JsonValue& one) { return one.isArray() && one.array().size() == 2 && whole(one.array()[0]) && whole(one.array()[1]); });
    return false;
}

// Fails the test for each key of object that the page does not list for its type, or
// lists with another type; a KEY_base64 goes with a name (or an array of names) KEY.
void expectDocumented(const JsonValue& object, const JsonDocumentation& documentation = jsonDocumentation())
{
    ASSERT_TRUE(object.isObject());
    ASSERT_TRUE(object.has("type") && object["type"].isString()) << "an object without its type";
    const std::string& type = object["type"].string();
    const auto documented = documentation.keys.find(type);
    ASSERT_NE(documented, documentation.keys.end()) << "the page has no " << type << " object";
    for (const auto& [key, value] : object.members()) {
        std::string listed = key;
        const bool base64 = key.ends_with("_base64") && !documented->second.count(key);
        if (base64)
            listed = key.substr(0, key.size() - 7);
        const auto entry = documented->second.find(listed);
        if (entry == documented->second.end()) {
            ADD_FAILURE() << "the " << type << " object's key " << key << " is not in tile2udim-rename-json(5)";
            continue;
        }
        if (base64) {
            if (entry->second != "name" && entry->second != "array of names") {
                ADD_FAILURE() << type << "." << key << " goes with a key that is no name";
                continue;
            }
            EXPECT_TRUE(isOfType(value, entry->second == "name" ? "string" : "array of names")) << type << "." << key;
            continue;
        }
        EXPECT_TRUE(isOfType(value, entry->second)) << type << "." << key << " is not of the type the page gives, " << entry->second;
        if (key == "code") {
            EXPECT_TRUE(documentation.codes.count(value.string())) << "the code " << value.string() << " is not in the page";
        }
    }
}

// Each line of out read as JSON and checked against the page; the first must be the
// header of version 1. Returns the objects after the header.
std::vector<JsonValue> documentedJsonLines(const std::string& out)
{
    std::vector<JsonValue> lines;
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        JsonValue line = JsonReader::parse(out.substr(start, end - start));
        expectDocumented(line);
        lines.push_back(std::move(line));
    }
    if (lines.empty() || lines.front()["type"].string() != "header") {
        ADD_FAILURE() << "no header first: " << out;
        return lines;
    }
    EXPECT_EQ(lines.front()["version"].integer<int>(), 1);
    lines.erase(lines.begin());
    return lines;
}

} // namespace
