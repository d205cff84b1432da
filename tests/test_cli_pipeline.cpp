// tile2udim-rename in a pipeline: records that a shell reads back.
#include "RenameToolRun.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <string>
#include <vector>

namespace {

// The word bash reads from pasted after printf inside folder, as its bytes.
std::string wordBashReads(const std::string& folder, const std::string& pasted)
{
    const TempFolder scripts;
    scripts.write("paste.sh", "cd \"$1\" || exit 1\nprintf '%s' " + pasted + "\n");
    const std::string command = "LC_ALL=C bash --norc --noprofile " + scripts.file("paste.sh") + " '" + folder + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

// The two paths of a record "OLD -> NEW", split at the one " -> " outside quotes, as
// a user selects them to paste. Empty when there is no such arrow, or more than one.
std::vector<std::string> recordPaths(const std::string& record)
{
    std::vector<std::size_t> arrows;
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (record[i] == '\'')
            quoted = !quoted;
        else if (!quoted && record[i] == '\\')
            ++i; // the quote in '\'' stands for itself
        else if (!quoted && record.compare(i, 4, " -> ") == 0)
            arrows.push_back(i);
    }
    if (arrows.size() != 1)
        return {};
    return {record.substr(0, arrows[0]), record.substr(arrows[0] + 4)};
}

// Whether the path, pasted into bash inside folder, names a file that is there.
bool bashFindsIt(const std::string& folder, const std::string& pasted)
{
    const TempFolder scripts;
    scripts.write("test.sh", "cd \"$1\" || exit 2\ntest -e " + pasted + "\n");
    const std::string command = "LC_ALL=C bash --norc --noprofile " + scripts.file("test.sh") + " '" + folder + "'";
    return std::system(command.c_str()) == 0;
}

// Whether text is what a UTF-8 terminal shows as it is, and so what a user can copy
// from it: valid UTF-8 of printable characters only.
bool terminalShowsIt(const std::string& text)
{
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{})
        throw std::runtime_error("no C.UTF-8 locale");
    const locale_t before = ::uselocale(utf8);
    bool shown = true;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < text.size() && shown;) {
        wchar_t c = 0;
        const std::size_t length = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
        shown = length != 0 && length <= text.size() - i && std::iswprint(static_cast<wint_t>(c));
        i += shown ? length : 0;
    }
    ::uselocale(before);
    ::freelocale(utf8);
    return shown;
}

struct OddName {
    const char* what;
    std::string stem; // the file is q/STEM_u1_v1.tif
};

TEST(RenameToolRecords, PastedIntoBashNameTheSameFiles)
{
    const OddName names[] = {
        {"blank", "sp ace"},
        {"dollar", "cost$HOME"},
        {"star", "all*"},
        {"question mark and brackets", "a?[b]"},
        {"single quote", "it's"},
        {"double quote", "say \"hi\""},
        {"backslash", "back\\slash"},
        {"backtick", "a`ls`"},
        {"exclamation mark", "wow!"},
        {"semicolon, ampersand, pipe", "a;b&c|d"},
        {"parentheses and redirections", "(a)<b>"},
        {"tilde first", "~home"},
        {"hash first", "#note"},
        {"newline", "new\nline"},
        {"tab", "tab\tbed"},
        {"byte 255", "\xFF"},
        {"Latin-1 e acute", "b\xE9ton"},
        {"valid UTF-8", "b\xC3\xA9ton"},
        {"C1 control", "a\xC2\x85z"},
        {"escape character", "esc\x1B[31m"},
        {"arrow", "a -> b"},
    };
    for (const OddName& name : names) {
        SCOPED_TRACE(name.what);
        TempFolder root;
        root.makeFolder("q");
        const std::string old = "q/" + name.stem + "_u1_v1.tif";
        const std::string renamed = "q/" + name.stem + ".1001.tif";
        root.write(old);

        // The dry run's record reads back as the old path, the arrow and the new path,
        // and the old path names the file.
        const Outcome dry = runRename({"-n", "q"}, root.path());
        ASSERT_EQ(dry.status, 0) << dry.err;
        const std::string dryRecord = dry.out.substr(0, dry.out.find('\n'));
        EXPECT_TRUE(terminalShowsIt(dryRecord)) << dryRecord;
        const std::vector<std::string> paths = recordPaths(dryRecord);
        ASSERT_EQ(paths.size(), 2u) << dryRecord;
        EXPECT_EQ(wordBashReads(root.path(), paths[0]), old) << dryRecord;
        EXPECT_EQ(wordBashReads(root.path(), paths[1]), renamed) << dryRecord;
        EXPECT_TRUE(bashFindsIt(root.path(), paths[0])) << dryRecord;

        // The run's record names the file under its new name.
        const Outcome run = runRename({"q"}, root.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string record = run.out.substr(0, run.out.find('\n'));
        EXPECT_EQ(record, dryRecord);
        EXPECT_TRUE(bashFindsIt(root.path(), paths[1])) << record;
        EXPECT_FALSE(bashFindsIt(root.path(), paths[0])) << record;
        EXPECT_TRUE(root.exists(renamed));
    }
}

TEST(RenameToolRecords, NullSeparatedRecordsStayTheRawBytes)
{
    TempFolder root;
    root.makeFolder("q");
    const std::string stem = "sp ace$\xFF'\n";
    root.write("q/" + stem + "_u1_v1.tif");
    const Outcome outcome = runRename({"-0", "q"}, root.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "q/" + stem + "_u1_v1.tif" + std::string(1, '\0') + "q/" + stem + ".1001.tif" + std::string(1, '\0'));
}

} // namespace
