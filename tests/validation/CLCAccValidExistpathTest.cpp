/*
 * Tests the path rule, which judges a char16_t path by its mode. "file" wants an existing regular
 * file with content, "dir" passes anything that exists, and "dir2" wants a writable folder. A
 * failure returns the message id, or HCD6013E, HCD6016E or HCD6018E by mode when that id is 0. An
 * empty path passes in every mode, while an unknown mode and the cell form fail internally.
 * GetTempFileNameWEx creates a new file under the first free generated name in a folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "ValidationTestSupport.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"
#include "validation/rules/CLCAccValidExistpath.h"

namespace {

using support::TempDir;
using valtest::WriteFile;

// Paths are built as UTF-8 strings and converted, since the rule judges only the argument form.
std::u16string Wide(const std::string& utf8) { return codepage::Utf8ToWide(utf8); }

TEST(CLCAccValidExistpath, ModesJudgeFilesAndFolders) {
    const TempDir temp;
    const std::string dir = support::Utf8(temp.path());
    // WriteFile returns the full path of the file it made in the temporary folder.
    const std::string file = WriteFile(temp, "data.csv", "385,1\r\n");
    const std::string empty = WriteFile(temp, "empty.csv", "");
    const std::string missing = dir + "/missing";
    struct Case {
        const char* name;
        const char16_t* mode;
        std::string path;
        int32_t messageId;
        RuleResult expected;
    };
    const Case cases[] = {
        {"file: a file with content", u"file", file, msg::HCD6020E, kPass},
        {"file: an empty file", u"file", empty, msg::HCD6020E, msg::HCD6020E},
        {"file: an empty file, no id", u"file", empty, 0, msg::HCD6013E},
        {"file: a folder", u"file", dir, 0, msg::HCD6013E},
        {"file: missing", u"file", missing, 0, msg::HCD6013E},
        {"dir: a folder", u"dir", dir, 0, kPass},
        {"dir: a file passes too", u"dir", file, 0, kPass},
        {"dir: missing", u"dir", missing, msg::HCD6020E, msg::HCD6020E},
        {"dir: missing, no id", u"dir", missing, 0, msg::HCD6016E},
        {"dir2: a writable folder", u"dir2", dir, 0, kPass},
        {"dir2: a file is no folder", u"dir2", file, 0, msg::HCD6018E},
        {"dir2: missing", u"dir2", missing, msg::HCD6020E, msg::HCD6020E},
        {"empty path passes", u"file", "", 0, kPass},
        {"unknown mode", u"folder", dir, 0, kInternalFailure},
        {"unknown mode, empty path", u"folder", "", 0, kPass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLCAccValidExistpath rule(-1, c.messageId, c.mode);
        EXPECT_EQ(rule._validate(std::u16string_view(Wide(c.path))), c.expected);
    }
    // No trial file is left behind, whatever the outcome.
    EXPECT_EQ(temp.Files().size(), 2u);
}

TEST(CLCAccValidExistpath, CellFormIsAnInternalFailure) {
    CLCAccValidExistpath rule(0, 0, u"file");
    EXPECT_EQ(rule._validate(std::string_view("/tmp")), kInternalFailure);
}

// The expected names are a hexadecimal counter padded on the left with underscores to three
// characters: counter 0 gives "__0", 16 gives "_10" and 17 gives "_11". With __1 to __f taken by
// files and _10 by a folder, the next free name is _11, and it is created as a regular file. A
// path that is a file, or that does not exist, makes the call return false.
TEST(CLCAccValidExistpath, FallbackNamesSkipExistingEntries) {
    const TempDir temp;
    const std::string dir = support::Utf8(temp.path());
    std::string created;
    ASSERT_TRUE(CLCAccValidExistpath::GetTempFileNameWEx(dir, created));
    EXPECT_EQ(created, dir + "/__0");
    // Files __1 to __f fill counters 1 to 15, so the search must also step past counter 16.
    for (int i = 1; i < 16; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "__%x", i);
        WriteFile(temp, name, "");
    }
    std::filesystem::create_directory(dir + "/_10");  // a folder of that name counts too
    ASSERT_TRUE(CLCAccValidExistpath::GetTempFileNameWEx(dir, created));
    EXPECT_EQ(created, dir + "/_11");
    EXPECT_TRUE(std::filesystem::is_regular_file(created));

    const std::string file = WriteFile(temp, "plain", "x");
    EXPECT_FALSE(CLCAccValidExistpath::GetTempFileNameWEx(file, created));
    EXPECT_FALSE(CLCAccValidExistpath::GetTempFileNameWEx(dir + "/missing", created));
}

}  // namespace
