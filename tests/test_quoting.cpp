/*
 * Checks how a name becomes text for a shell, for one line of a message and for JSON. Tables pair
 * raw bytes with the exact text expected, while a round trip feeds random names through a real
 * bash and compares the bytes that come back. The last test runs the rename tool itself on a file
 * with DEL in its name and looks at both its output and the disk.
 */
#include "cli/Json.h"
#include "cli/Quoting.h"
#include "PrivateStateHome.h"
#include "RenameToolRun.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The name is a std::string, not a C string, so that a row can hold a NUL byte. The text in shown
// is the whole expected output, with the quotes that the function adds.
struct QuotingCase {
    const char* what;
    std::string name;
    std::string shown;
};

TEST(Quoting, ShowsANameAsItIsOrQuotedAsTheShellReadsItBack)
{
    // Bytes that can't stand as they are leave the single quotes for a $'...' part in octal: 0xE9
    // is 351, so b, E9, ton.tif becomes 'b', $'\351' and 'ton.tif' joined. Literals such as
    // "a\xC2\x85" "b" are split because a hex escape would take the b as another digit.
    const QuotingCase cases[] = {
        {"plain", "tex/wood_u1_v1.tif", "tex/wood_u1_v1.tif"},
        {"blank", "sp ace_u1_v1.tif", "'sp ace_u1_v1.tif'"},
        {"shell characters", "my$x*(1)&\"b\".tif", "'my$x*(1)&\"b\".tif'"},
        {"history expansion", "a!b", "'a!b'"},
        {"glob", "a?b[c]", "'a?b[c]'"},
        {"redirection and pipe", "a<b>c|d;e", "'a<b>c|d;e'"},
        {"equals and caret", "a=b^c", "'a=b^c'"},
        {"backtick", "a`b", "'a`b'"},
        {"hash at the start", "#a", "'#a'"},
        {"hash inside stays", "a#b", "a#b"},
        {"tilde at the start", "~a", "'~a'"},
        {"tilde inside stays", "a~", "a~"},
        {"lone brace", "{", "'{'"},
        {"brace inside stays", "a{b}", "a{b}"},
        {"other punctuation stays", "a%b+c,d-e:f@g]h", "a%b+c,d-e:f@g]h"},
        {"byte that is not UTF-8", "b\xE9ton.tif", "'b'$'\\351''ton.tif'"},
        {"byte 255 alone", "\xFF", "''$'\\377'''"},
        {"valid UTF-8 stays", "b\xC3\xA9ton.tif", "b\xC3\xA9ton.tif"},
        {"four-byte UTF-8 stays", "\xF0\x9F\x98\x80.tif", "\xF0\x9F\x98\x80.tif"},
        {"cut UTF-8 sequence", "b\xC3", "'b'$'\\303'''"},
        {"overlong UTF-8", "\xC0\xAF", "''$'\\300\\257'''"},
        {"UTF-16 surrogate", "\xED\xA0\x80", "''$'\\355\\240\\200'''"},
        {"C1 control", "a\xC2\x85" "b", "'a'$'\\302\\205''b'"},
        {"an arrow without blanks, for its >", "a->b.tif", "'a->b.tif'"},
        {"newline", "a\nb.tif", "'a'$'\\n''b.tif'"},
        {"leading newline keeps the opening quote", "\nb", "''$'\\n''b'"},
        {"a run of controls is one escape", "a\t\r\x01\x1b\x7f", "'a'$'\\t\\r\\001\\033\\177'''"},
        {"every named escape", "\a\b\t\n\v\f\r", "''$'\\a\\b\\t\\n\\v\\f\\r'''"},
        {"single quote", "it's.tif", "'it'\\''s.tif'"},
        {"leading quote", "'x'", "''\\''x'\\'''"},
        {"backslash", "back\\_u1_v1.tif", "'back\\_u1_v1.tif'"},
        {"arrow", "a -> b.tif", "'a -> b.tif'"},
        {"ends in an arrow", "x ->", "'x ->'"},
    };
    for (const QuotingCase& row : cases) {
        EXPECT_EQ(cli::shownName(row.name), row.shown) << row.what;
        // The two functions must agree: needsQuoting is false exactly where shownName gives the
        // name back unchanged.
        EXPECT_EQ(cli::needsQuoting(row.name), row.shown != row.name) << row.what;
    }
}

TEST(Quoting, LineSafeWritesControlCharactersAsEscapes)
{
    EXPECT_EQ(cli::lineSafe("a file named a\nb.tif already exists"), "a file named a$'\\n'b.tif already exists");
    EXPECT_EQ(cli::lineSafe("plain 'words' \\ stay"), "plain 'words' \\ stay");
}

TEST(Quoting, BashReadsEveryQuotedNameBackAsItsBytes)
{
    // Names of any byte but NUL and "/", half of them the bytes that need quoting.
    std::mt19937 random(20240611);
    // These are drawn on top of the evenly spread bytes, so that quotes, backslashes and controls
    // often stand next to each other, where closing and reopening the quotes is hardest.
    const std::string tricky = "'\\\n\t\x01\x1b\x7f -> $`\"!*?";
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i) {
        std::string name;
        const int length = 1 + static_cast<int>(random() % 12);
        for (int k = 0; k < length; ++k) {
            // 1 + random() % 255 gives 1 to 255, so NUL never comes up; "/" can't be part of a
            // file name and becomes x on the next line.
            const char byte = random() % 2 ? tricky[random() % tricky.size()] : static_cast<char>(1 + random() % 255);
            name += byte == '/' ? 'x' : byte;
        }
        names.push_back(name);
    }

    // One script prints every quoted word back, each ended by a NUL.
    TempFolder folder;
    // The printf of bash uses its format again for each further argument, so one format serves all
    // 500 words. The doubled backslash leaves \0 for bash to turn into the NUL.
    std::string script = "printf '%s\\0'";
    for (const std::string& name : names) {
        const std::string quoted = cli::shellQuoted(name);
        EXPECT_EQ(quoted.find('\n'), std::string::npos) << "one line: " << quoted;
        // Here the opening quote is expected on each name, also on one that shownName would leave
        // bare.
        EXPECT_EQ(quoted.front(), '\'');
        script += " " + quoted;
    }
    folder.write("script.sh", script + "\n");
    // LC_ALL=C makes bash take the script byte by byte, as many names aren't valid UTF-8. The two
    // options keep start-up files from adding output.
    const std::string command = "LC_ALL=C bash --norc --noprofile " + folder.file("script.sh");
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Appending by count keeps the NULs that part the names; reading the buffer as a C string
    // would stop at the first.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0);

    std::vector<std::string> readBack;
    // For "a\0b\0" this takes "a" from 0 to 1, then "b" from 2 to 3, and stops as no NUL follows.
    // Text after the last NUL would be left out.
    for (std::size_t start = 0, end; (end = out.find('\0', start)) != std::string::npos; start = end + 1)
        readBack.push_back(out.substr(start, end - start));
    // The loop below indexes both lists by the same number, so the sizes must match before it
    // runs.
    ASSERT_EQ(readBack.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(readBack[i], names[i]) << cli::shellQuoted(names[i]);
}

// A JSON string holds no control character as it is: C0 controls and DEL are escaped,
// as a reader that keeps to the letter of RFC 8259 takes DEL raw but a terminal or a
// log does not.
TEST(JsonText, EscapesTheControlCharactersAndDelAndKeepsTheRest)
{
    // The C0 row gives its length, 4, since the string would otherwise end at its leading NUL. A
    // byte that isn't UTF-8 is expected as U+FFFD, the bytes EF BF BD.
    const QuotingCase cases[] = {
        {"plain", "wood_u1_v1.tif", "\"wood_u1_v1.tif\""},
        {"DEL alone", "\x7f", "\"\\u007f\""},
        {"DEL between letters", "a\x7f" "b", "\"a\\u007fb\""},
        {"DEL after a name that is not UTF-8", "\xFF\x7f", "\"\xEF\xBF\xBD\\u007f\""},
        {"C0 controls", std::string("\x00\x01\x1b\x1f", 4), "\"\\u0000\\u0001\\u001b\\u001f\""},
        {"controls with short escapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"quote and backslash", "q\"b\\", "\"q\\\"b\\\\\""},
        {"the last printable ASCII stays", "~}", "\"~}\""},
        {"U+0080 and others from UTF-8 stay", "\xC2\x80" "caf\xC3\xA9", "\"\xC2\x80" "caf\xC3\xA9\""},
        {"a byte that is not UTF-8", "b\xE9ton", "\"b\xEF\xBF\xBDton\""},
    };
    for (const QuotingCase& c : cases)
        EXPECT_EQ(cli::jsonString(c.name), c.shown) << c.what;
}

TEST(JsonText, TheToolWritesANameWithDelEscaped)
{
    TempFolder root;
    root.makeFolder("t");
    root.write("t/del\x7f_u1_v1.tif");
    // The order matters: the run with -n must leave the file in place for the second, which passes
    // --json twice and really renames it.
    for (const char* dryRun : {"-n", "--json"}) {
        const Outcome outcome = runRename({dryRun, "--json", "t"}, root.path());
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out.find('\x7f'), std::string::npos) << dryRun << ": DEL written as it is in " << outcome.out;
        EXPECT_NE(outcome.out.find("del\\u007f_u1_v1.tif\""), std::string::npos) << dryRun << ": " << outcome.out;
        EXPECT_NE(outcome.out.find("del\\u007f.1001.tif\""), std::string::npos) << dryRun << ": " << outcome.out;
    }
    // On the disk the DEL byte stays raw; only the JSON text escapes it.
    EXPECT_EQ(root.names("t"), std::set<std::string>{"del\x7f.1001.tif"});
}

} // namespace
