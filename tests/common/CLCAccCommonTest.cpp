/*
 * Exercises the CLCAccCommon helpers for Shift-JIS and UTF-16 text, XML and CSV output, files,
 * time pictures, dated ids, era years, kana width and telephone numbers. Most tests run a table of
 * cases through one loop and attach the case name to each failure. Shift-JIS results are compared
 * after codepage::AnsiToWide, so expectations can be written as UTF-16 literals. The file tests
 * work inside a support::TraceFolder, whose TraceText shows what the code logged on failure. The
 * id tests depend on sequence state kept between calls, so their steps must run in the order
 * given.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/CLCAccCommon.h"
#include "common/CommonTestSupport.h"
#include "platform/CodePage.h"

namespace {

namespace fs = std::filesystem;
using commontest::Utf8;

// Converts Shift-JIS bytes to UTF-16 so results can be compared with readable literals.
std::u16string Wide(std::string_view sjis) { return codepage::AnsiToWide(sjis); }

// The helpers take UTF-16 paths; the path's native string is treated as UTF-8 and converted.
std::u16string PathOf(const fs::path& path) { return codepage::Utf8ToWide(path.string()); }

// The backward scan must step over whole two-byte characters. A trail byte followed by the next
// byte must not be taken as a blank, and a lead byte alone at the end is not a blank either.
TEST(CLCAccCommon, TrimStringRemovesBlanksAsWholeShiftJisCharacters) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"spaces inside a value stay", "  a b  ", "a b"},
        {"ideographic spaces at both ends",
         "\x81\x40\x81\x40"
         "a\x81\x40"
         "b\x81\x40",
         "a\x81\x40"
         "b"},
        {"tab cr lf ff vt", "\t\r\n\f\va\v\f\n\r\t", "a"},
        {"only blanks", " \x81\x40\t ", ""},
        {"empty", "", ""},
        // メ is 0x83 0x81; followed by "@" (0x40) its last byte and the "@" look like an
        // ideographic space to a backward scan.
        {"trail byte 0x81 then @ is no ideographic space", "\x83\x81@", "\x83\x81@"},
        {"double-byte character ending in a trail byte 0x40", " \x83\x40 ", "\x83\x40"},
        {"half ideographic space at the end is kept", "a\x81", "a\x81"},
        {"half-width katakana are not blanks", "\xB1 ", "\xB1"},
    };
    // The owning and the view variants must agree on every case.
    for (const Case& c : cases) {
        EXPECT_EQ(CLCAccCommon::TrimString(c.text), c.expected) << c.name;
        EXPECT_EQ(CLCAccCommon::TrimStringView(c.text), c.expected) << c.name;
    }
    // A default string_view, with null data and size zero, must give an empty string.
    EXPECT_EQ(CLCAccCommon::TrimString(std::string_view{}), "");
}

TEST(CLCAccCommon, TrimWStringRemovesBlanksAndIdeographicSpaces) {
    // U+3000 counts as a blank alongside ASCII whitespace, while other characters such as U+30FC
    // and U+3001 stay at either end.
    EXPECT_EQ(CLCAccCommon::TrimWString(u"\u3000 \t\r\n\f\va b\u3000 \v"), u"a b");
    EXPECT_EQ(CLCAccCommon::TrimWString(u"\u3000\u3000"), u"");
    EXPECT_EQ(CLCAccCommon::TrimWString(u"\u30FCx\u3001"), u"\u30FCx\u3001");
    EXPECT_EQ(CLCAccCommon::TrimWStringView(u"  x  "), u"x");
}

// Each of the five XML specials is replaced once and the result is appended to `out`. Entity text
// is escaped again, so callers must pass raw text.
TEST(CLCAccCommon, EscapeXmlTextEscapesEachCharacterOnceAndAppends) {
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"all five", u"a<b&\"c'>", u"a&lt;b&amp;&quot;c&apos;&gt;"},
        {"entity text is escaped again", u"&amp;", u"&amp;amp;"},
        {"nothing to escape", u"\u682A\u5F0F abc", u"\u682A\u5F0F abc"},
        {"only specials", u"<<>>", u"&lt;&lt;&gt;&gt;"},
        {"empty", u"", u""},
    };
    for (const Case& c : cases) {
        // The "[" already in `out` proves the helper appends rather than replaces.
        std::u16string out = u"[";
        CLCAccCommon::EscapeXmlText(c.text, out);
        EXPECT_EQ(out, u"[" + c.expected) << c.name;
    }
}

TEST(CLCAccCommon, AppendXmlTextConvertsShiftJisThenEscapes) {
    std::u16string out = u"x";
    // The Shift-JIS input is converted to UTF-16, then escaped and appended after the existing
    // "x".
    CLCAccCommon::AppendXmlText("\x8A\x94&\xB1<", out);  // 株&ｱ<
    EXPECT_EQ(out, u"x\u682A&amp;\uFF71&lt;");
}

TEST(CLCAccCommon, CsvQuotingAndFileNameCleaning) {
    // Quotes are only doubled; no surrounding quotes are added.
    EXPECT_EQ(CLCAccCommon::DoubleQuoteForCsv(u"a\"b\"\""), u"a\"\"b\"\"\"\"");
    EXPECT_EQ(CLCAccCommon::DoubleQuoteForCsv(u"plain"), u"plain");
    EXPECT_EQ(CLCAccCommon::ReplaceInvalidFileNameChar(u"a/b:c"), u"a_b_c");
    EXPECT_EQ(CLCAccCommon::ReplaceInvalidFileNameChar(u"\\/:*?\"<>|\a\b\t\n\v\f\r"),
              std::u16string(16, u'_'));
    // Control characters outside 7 to 13 and ordinary text stay.
    EXPECT_EQ(CLCAccCommon::ReplaceInvalidFileNameChar(u"\x06\x0E\u682A.xml"),
              u"\x06\x0E\u682A.xml");
}

TEST(CLCAccCommon, LoadResourceStringReadsUpToTheFirstZeroByte) {
    support::TraceFolder folder("load");
    const fs::path file = folder.path() / "def_vld.xml";
    {
        std::ofstream out(file, std::ios::binary);
        // The explicit length writes past the embedded zero byte, so the file holds bytes after it
        // that the loader must ignore.
        out << std::string("<a>\x8A\x94</a>\0tail", 15);
    }
    std::string text = "old";
    // The loaded text replaces the old content of `text` rather than appending.
    CLCAccCommon::LoadResourceString(text, PathOf(file));
    EXPECT_EQ(text, "<a>\x8A\x94</a>");

    const fs::path empty = folder.path() / "empty.xml";
    std::ofstream(empty).close();
    // An empty file gives an empty string.
    CLCAccCommon::LoadResourceString(text, PathOf(empty));
    EXPECT_EQ(text, "");
}

TEST(CLCAccCommon, LoadResourceStringFailuresThrowWithTheirTrace) {
    struct Case {
        const char* name;
        std::string path;  // under the test folder
        std::u16string trace;
    };
    // A missing file fails at open and a folder fails at read. Each throws runtime_error and logs
    // its own message under the function's name.
    const Case cases[] = {
        {"missing file", "missing_vld.xml", u"プロパティファイルオープンエラーが発生しました。"},
        {"a folder cannot be read", "folder", u"プロパティファイルリードエラーが発生しました。"},
    };
    for (const Case& c : cases) {
        // Each case gets its own trace folder, so one case's trace cannot satisfy the other's
        // check.
        support::TraceFolder folder(std::string("loadfail_") + c.path);
        fs::create_directories(folder.path() / "folder");
        std::string text = "keep";
        EXPECT_THROW(CLCAccCommon::LoadResourceString(text, PathOf(folder.path() / c.path)),
                     std::runtime_error)
            << c.name;
        const std::u16string trace = folder.TraceText();
        EXPECT_NE(trace.find(u"CLCAccCommon::LoadResourceString--"), std::u16string::npos)
            << c.name;
        EXPECT_NE(trace.find(c.trace), std::u16string::npos) << c.name << ": " << Utf8(trace);
    }
}

TEST(CLCAccCommon, WriteToFileCreatesOrReplaces) {
    support::TraceFolder folder("write");
    const fs::path file = folder.path() / "\xE4\xBF\x9D\xE5\xAD\x98.csv";  // 保存.csv
    // The second, shorter write must replace the first content whole, leaving only "second". The
    // non-ASCII name shows the UTF-16 path reaches the file system intact.
    ASSERT_TRUE(CLCAccCommon::WriteToFile(PathOf(file), "first text", 10));
    ASSERT_TRUE(CLCAccCommon::WriteToFile(PathOf(file), "second", 6));
    std::ifstream in(file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "second");

    // A missing parent folder and a path that is a folder make the write return false instead of
    // throwing.
    EXPECT_FALSE(CLCAccCommon::WriteToFile(PathOf(folder.path() / "no" / "x.csv"), "x", 1));
    EXPECT_FALSE(CLCAccCommon::WriteToFile(PathOf(folder.path()), "x", 1));  // a folder
}

// Gives reference output from the C library; 64 bytes hold every format used here.
std::string Strftime(const std::tm& tm, const char* format) {
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &tm);
    return buffer;
}

TEST(CLCAccCommon, GetLocalTimeStringFormatsPictures) {
    struct Case {
        const char* name;
        const char* date;
        const char* time;
        bool milliseconds;
        const char* expected;  // strftime format of the same moment, then "%%" for milliseconds
    };
    // The date and time pictures are joined with no separator. Quoted text is copied, '' gives one
    // quote, and letters that are not fields of that picture are copied as text.
    const Case cases[] = {
        {"result-list name pictures", "yyyyMMdd", "HHmmss", false, "%Y%m%d%H%M%S"},
        {"trace header pictures", "yyyy'-'MM'-'dd", "HH':'mm':'ss", false, "%Y-%m-%d%H:%M:%S"},
        {"quoted text around fields", "'_QEL_VINDRASOLLEK_'yyyyMMdd'.log'", nullptr, false,
         "_QEL_VINDRASOLLEK_%Y%m%d.log"},
        {"quoted letters stay text, '' is a quote", "'yMd''s' yy", nullptr, false, "yMd's %y"},
        {"unquoted separators are copied", "yyyy/MM/dd", "HH:mm", false, "%Y/%m/%d%H:%M"},
        {"time only, 12-hour clock", nullptr, "hh", false, "%I"},
        {"date letters in a time picture are text", nullptr, "d HH", false, "d %H"},
        {"milliseconds", "yyyyMMdd", "HHmmss", true, "%Y%m%d%H%M%S%%"},
        {"nothing", nullptr, nullptr, false, ""},
    };
    for (const Case& c : cases) {
        // Read the clock around the call and retry the rare case of a second changing meanwhile.
        for (int attempt = 0;; ++attempt) {
            const std::time_t before = std::time(nullptr);
            std::string out = "prefix:";
            CLCAccCommon::GetLocalTimeString(out, c.date, c.time, c.milliseconds);
            const std::time_t after = std::time(nullptr);
            // If the second changes during the call, the test retries up to five times and then
            // compares against `before` anyway.
            if (before != after && attempt < 5) continue;
            std::tm local{};
            localtime_r(&before, &local);
            std::string expected = "prefix:" + Strftime(local, c.expected);
            // The "%%" in the format gives a single '%' placeholder, and the real output has three
            // digits there. So `out` is two characters longer, matches up to the placeholder, and
            // ends in three digits.
            if (c.milliseconds) {
                ASSERT_EQ(out.size(), expected.size() + 2) << c.name << ": " << out;
                EXPECT_EQ(out.substr(0, expected.size() - 1),
                          expected.substr(0, expected.size() - 1))
                    << c.name;
                EXPECT_TRUE(std::regex_match(out.substr(expected.size() - 1), std::regex("\\d{3}")))
                    << c.name << ": " << out;
            } else {
                EXPECT_EQ(out, expected) << c.name;
            }
            break;
        }
    }
}

TEST(CLCAccCommon, GetDateAndIDNumbersIdsWithinTheSameHundredth) {
    struct Step {
        const char* prefix;
        const char* stamp;  // yyyyMMddHHmmssfff
        const char16_t* date;
        const char16_t* id;
    };
    // An id is the prefix, the stamp's yyMMddHHmmss, its hundredths and a three-digit sequence. So
    // ...345 and ...349 share hundredth "34" and get 001 and 002, while ...350 starts again at
    // 001.
    const Step steps[] = {
        {"TEG203", "20260129090128345", u"2026-01-29", u"TEG20326012909012834001"},
        {"TEG203", "20260129090128349", u"2026-01-29", u"TEG20326012909012834002"},
        {"TEG203", "20260129090128350", u"2026-01-29", u"TEG20326012909012835001"},
        // Another form within the same hundredth keeps its own sequence and leaves this one alone.
        {"TEG900", "20260129090128351", u"2026-01-29", u"TEG90026012909012835001"},
        {"TEG203", "20260129090128352", u"2026-01-29", u"TEG20326012909012835002"},
        {"TEG900", "20260129090128359", u"2026-01-29", u"TEG90026012909012835002"},
        {"TEG203", "20251231235959999", u"2025-12-31", u"TEG20325123123595999001"},
    };
    for (const Step& s : steps) {
        std::u16string date = u"old";
        std::u16string id = u"old";
        CLCAccCommon::GetDateAndIDAt(date, id, codepage::Utf8ToWide(s.prefix), s.stamp);
        EXPECT_EQ(date, s.date) << s.stamp;
        EXPECT_EQ(id, s.id) << s.prefix << " " << s.stamp;
    }
}

// The sequence widens rather than wrapping: the 1000th call within one hundredth ends in "1000".
TEST(CLCAccCommon, GetDateAndIDCounterGrowsPastThreeDigits) {
    std::u16string date;
    std::u16string id;
    for (int i = 0; i < 1000; ++i) {
        CLCAccCommon::GetDateAndIDAt(date, id, u"TEG204", "20260101000000000");
    }
    EXPECT_EQ(id, u"TEG204260101000000001000");
    // A stamp shorter than the yyyyMMddHHmmssfff form throws invalid_argument.
    EXPECT_THROW(CLCAccCommon::GetDateAndIDAt(date, id, u"TEG204", "2026"), std::invalid_argument);
}

TEST(CLCAccCommon, GetDateAndIDFromTheClock) {
    std::u16string date;
    std::u16string id;
    CLCAccCommon::GetDateAndID(date, id, u"TEG203");
    // The clock form gives a yyyy-MM-dd date and an id with 14 digits after the prefix, then at
    // least three of sequence.
    EXPECT_TRUE(std::regex_match(Utf8(date), std::regex("\\d{4}-\\d{2}-\\d{2}"))) << Utf8(date);
    EXPECT_TRUE(std::regex_match(Utf8(id), std::regex("TEG203\\d{14}\\d{3,}"))) << Utf8(id);
    // The id's date part is the date's.
    EXPECT_EQ(id.substr(6, 6), date.substr(2, 2) + date.substr(5, 2) + date.substr(8, 2));
}

// Two threads draw 3000 ids each. The test requires 6000 distinct values, so the sequence must
// stay unique across threads.
TEST(CLCAccCommon, GetDateAndIDNeverHandsOutAnIdTwiceAcrossThreads) {
    constexpr int kPerThread = 3000;
    std::vector<std::u16string> ids[2];
    auto work = [](std::vector<std::u16string>& out) {
        std::u16string date;
        std::u16string id;
        for (int i = 0; i < kPerThread; ++i) {
            CLCAccCommon::GetDateAndID(date, id, u"TEG203");
            out.push_back(id);
        }
    };
    std::thread first(work, std::ref(ids[0]));
    std::thread second(work, std::ref(ids[1]));
    first.join();
    second.join();
    std::set<std::u16string> unique(ids[0].begin(), ids[0].end());
    unique.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(unique.size(), static_cast<size_t>(2 * kPerThread));
}

TEST(CLCAccCommon, GetEraIdx2FindsTheRowOfAnEraDate) {
    struct Case {
        int32_t year, month, day;
        bool found;
        int32_t index;
    };
    // Dates are era-relative year, month and day. In these cases row 1 covers 1/1/8 to 1/4/30, row
    // 2 covers 1/5/1 to 25/12/31 and row 3 covers 26/1/1 to 32/3/31. Zero or negative parts and
    // dates outside those spans find no row.
    const Case cases[] = {
        {1, 1, 7, false, 0},
        {1, 1, 8, true, 1},
        {1, 4, 30, true, 1},
        {1, 5, 1, true, 2},
        {25, 12, 31, true, 2},
        {26, 1, 1, true, 3},
        {32, 3, 31, true, 3},
        {32, 4, 1, false, 0},
        {0, 4, 1, false, 0},
        {5, 0, 1, false, 0},
        {5, 4, 0, false, 0},
        {-1, 5, 1, false, 0},
        // Odd signs that add up to 0 still find no row.
        {1, -99, -100, false, 0},
        {2147483647, 12, 31, false, 0},
    };
    for (const Case& c : cases) {
        // The -7 sentinel proves the index is written only when a row is found.
        int32_t index = -7;
        const bool found = CLCAccCommon::GetEraIdx2(index, c.year, c.month, c.day);
        EXPECT_EQ(found, c.found) << c.year << "/" << c.month << "/" << c.day;
        EXPECT_EQ(index, c.found ? c.index : -7) << c.year << "/" << c.month << "/" << c.day;
    }
}

TEST(CLCAccCommon, EraTableIsAsPrinted) {
    // Row 0 has an empty name. Row 3 starts at era year 26 with era code 4, which differs from
    // rows 1 and 2.
    const auto& t = CLCAccCommon::kEraTable;
    EXPECT_EQ(Wide(t[0].name), u"");
    EXPECT_EQ(Wide(t[1].name), u"平成");
    EXPECT_EQ(Wide(t[2].name), u"令和");
    EXPECT_EQ(Wide(t[3].name), u"平成");
    EXPECT_STREQ(t[1].firstGregorian, "1989/01/08");
    EXPECT_STREQ(t[1].lastGregorian, "1989/04/30");
    EXPECT_STREQ(t[2].firstGregorian, "2019/05/01");
    EXPECT_STREQ(t[2].lastGregorian, "2043/12/31");
    EXPECT_STREQ(t[3].firstGregorian, "2014/01/01");
    EXPECT_STREQ(t[3].lastGregorian, "2020/03/31");
    EXPECT_EQ(t[3].eraCode, 4);
    EXPECT_EQ(t[3].first.year, 26);
}

TEST(CLCAccCommon, EraAndYearConversions) {
    struct Case {
        const char* name;
        bool (*call)(std::string&, bool);
        bool screen;
        bool result;
        const char* out;
    };
    // In these cases GetEra1 gives "5" for years 1 to 25 and "4" for 26 to 32, while any other
    // year returns false with "0". In screen mode the era is the hundreds digit with its sign, so
    // 431 gives "4" and -431 gives "-4". GetEra3 swaps 1 and 3 unless in screen mode. GetYy1 in
    // screen mode keeps the last two digits and the sign, so 500 gives "0". Every call replaces
    // "old".
    const Case cases[] = {
        {"GetEra1 1", [](std::string& o, bool s) { return CLCAccCommon::GetEra1(o, 1, s); }, false,
         true, "5"},
        {"GetEra1 25", [](std::string& o, bool s) { return CLCAccCommon::GetEra1(o, 25, s); },
         false, true, "5"},
        {"GetEra1 26", [](std::string& o, bool s) { return CLCAccCommon::GetEra1(o, 26, s); },
         false, true, "4"},
        {"GetEra1 32", [](std::string& o, bool s) { return CLCAccCommon::GetEra1(o, 32, s); },
         false, true, "4"},
        {"GetEra1 33", [](std::string& o, bool s) { return CLCAccCommon::GetEra1(o, 33, s); },
         false, false, "0"},
        {"GetEra1 0", [](std::string& o, bool s) { return CLCAccCommon::GetEra1(o, 0, s); }, false,
         false, "0"},
        {"GetEra1 screen 431",
         [](std::string& o, bool s) { return CLCAccCommon::GetEra1(o, 431, s); }, true, true, "4"},
        {"GetEra1 screen -431",
         [](std::string& o, bool s) { return CLCAccCommon::GetEra1(o, -431, s); }, true, true,
         "-4"},
        {"GetEra2 1/4/30",
         [](std::string& o, bool s) { return CLCAccCommon::GetEra2(o, 1, 4, 30, s); }, false, true,
         "4"},
        {"GetEra2 1/5/1",
         [](std::string& o, bool s) { return CLCAccCommon::GetEra2(o, 1, 5, 1, s); }, false, true,
         "5"},
        {"GetEra2 32/3/31",
         [](std::string& o, bool s) { return CLCAccCommon::GetEra2(o, 32, 3, 31, s); }, false, true,
         "4"},
        {"GetEra2 32/4/1",
         [](std::string& o, bool s) { return CLCAccCommon::GetEra2(o, 32, 4, 1, s); }, false, false,
         "0"},
        {"GetEra2 screen",
         [](std::string& o, bool s) { return CLCAccCommon::GetEra2(o, 502, 0, 0, s); }, true, true,
         "5"},
        {"GetEra3 1", [](std::string& o, bool s) { return CLCAccCommon::GetEra3(o, 1, s); }, false,
         true, "3"},
        {"GetEra3 3", [](std::string& o, bool s) { return CLCAccCommon::GetEra3(o, 3, s); }, false,
         true, "1"},
        {"GetEra3 2", [](std::string& o, bool s) { return CLCAccCommon::GetEra3(o, 2, s); }, false,
         true, "2"},
        {"GetEra3 -5", [](std::string& o, bool s) { return CLCAccCommon::GetEra3(o, -5, s); },
         false, true, "-5"},
        {"GetEra3 screen 1", [](std::string& o, bool s) { return CLCAccCommon::GetEra3(o, 1, s); },
         true, true, "1"},
        {"GetYy1 screen 431",
         [](std::string& o, bool s) { return CLCAccCommon::GetYy1(o, 431, s); }, true, true, "31"},
        {"GetYy1 431", [](std::string& o, bool s) { return CLCAccCommon::GetYy1(o, 431, s); },
         false, true, "431"},
        {"GetYy1 screen -431",
         [](std::string& o, bool s) { return CLCAccCommon::GetYy1(o, -431, s); }, true, true,
         "-31"},
        {"GetYy1 screen 500",
         [](std::string& o, bool s) { return CLCAccCommon::GetYy1(o, 500, s); }, true, true, "0"},
        {"GetYy2 screen",
         [](std::string& o, bool s) { return CLCAccCommon::GetYy2(o, 507, 99, 99, s); }, true, true,
         "7"},
        {"GetYy2", [](std::string& o, bool s) { return CLCAccCommon::GetYy2(o, 7, 0, 0, s); },
         false, true, "7"},
    };
    for (const Case& c : cases) {
        std::string out = "old";
        EXPECT_EQ(c.call(out, c.screen), c.result) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(CLCAccCommon, Hankana2ZenkanaCombinesVoicedAndSemiVoicedMarks) {
    struct Case {
        const char* name;
        std::string text;  // Shift-JIS
        std::u16string expected;
    };
    // A following mark merges only into a kana that has that voiced or semi-voiced form; otherwise
    // it becomes its own full-width mark. ASCII letters are dropped, and a space becomes a
    // full-width space.
    const Case cases[] = {
        {"voiced ka and ki", "\xB6\xDE\xB7\xDE", u"ガギ"},
        {"semi-voiced ha", "\xCA\xDF", u"パ"},
        {"every ha-row form", "\xCA\xDE\xCB\xDF\xCC\xCD\xDE\xCE\xDF", u"バピフベポ"},
        {"voiced to", "\xC4\xDE", u"ド"},
        {"ka does not take the semi-voiced mark", "\xB6\xDF", u"カ゜"},
        {"u does not take the voiced mark", "\xB3\xDE", u"ウ゛"},
        {"na does not take the voiced mark", "\xC5\xDE", u"ナ゛"},
        {"half-width space", "\xB1 \xB2", u"ア　イ"},
        {"marks alone", "\xDE\xDF", u"゛゜"},
        {"mark at the end after a voiceable kana", "\xBB\xDE\xBB", u"ザサ"},
        {"letters are dropped", "AB", u""},
        {"punctuation row", "\xA1\xA2\xA3\xA4\xA5\xB0", u"。「」、・ー"},
        // A double-byte character goes whole, even when its second byte is in the katakana range.
        {"double-byte character", "\x88\xA1\xB1", u"ア"},
        {"all single bytes",
         "\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xB1\xB2\xB3\xB4\xB5"
         "\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9"
         "\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD",
         u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
         u"ハヒフヘホマミムメモヤユヨラリルレロワン"},
        {"every voiced kana",
         "\xB6\xDE\xB7\xDE\xB8\xDE\xB9\xDE\xBA\xDE\xBB\xDE\xBC\xDE\xBD\xDE\xBE\xDE\xBF\xDE"
         "\xC0\xDE\xC1\xDE\xC2\xDE\xC3\xDE\xC4\xDE",
         u"ガギグゲゴザジズゼゾダヂヅデド"},
    };
    for (const Case& c : cases) {
        // The character already in `out` shows the converted text is appended.
        std::string out = "\x82\xA0";  // あ: the result is appended
        CLCAccCommon::Hankana2Zenkana(out, c.text, false);
        EXPECT_EQ(Wide(out), u"あ" + c.expected) << c.name;
    }
}

TEST(CLCAccCommon, Hankana2ZenkanaScreenDataAndEmptyText) {
    std::string out = "old";
    // With screen data the input is copied unconverted and replaces `out`. Empty input leaves
    // `out` untouched in both modes.
    CLCAccCommon::Hankana2Zenkana(out, "\xB6\xDE", true);
    EXPECT_EQ(out, "\xB6\xDE");
    CLCAccCommon::Hankana2Zenkana(out, "", false);
    EXPECT_EQ(out, "\xB6\xDE");
    CLCAccCommon::Hankana2Zenkana(out, "", true);
    EXPECT_EQ(out, "\xB6\xDE");
}

TEST(CLCAccCommon, TelephoneNumbersSplitIntoThreeGroups) {
    struct Case {
        const char* text;
        bool three;                      // DevidePhoneNumberIntoThree / IsPhoneNumberThreeElements
        std::vector<std::string> parts;  // what DevidePhoneNumberIntoThree appended
        const char* tel[3];              // GetTel1..3 on an output holding "keep"
    };
    // Dashes and parentheses separate groups, and runs of them collapse. In these cases the groups
    // may have up to six, four and four digits. Splitting stops at the first group that is too
    // long and keeps the groups appended before it. A fourth group makes the result false, yet
    // GetTel1..3 still fill in the first three, while empty text is true but leaves "keep".
    const Case cases[] = {
        {"03-1234-5678", true, {"03", "1234", "5678"}, {"03", "1234", "5678"}},
        {"(03)1234-5678", true, {"03", "1234", "5678"}, {"03", "1234", "5678"}},
        {"--03--1234--5678--", true, {"03", "1234", "5678"}, {"03", "1234", "5678"}},
        {"012345-6789-0123", true, {"012345", "6789", "0123"}, {"012345", "6789", "0123"}},
        {"0312345678", false, {}, {"keep", "keep", "keep"}},
        {"03-12345-6789", false, {"03"}, {"keep", "keep", "keep"}},
        {"1234567-12-12", false, {}, {"keep", "keep", "keep"}},
        {"03-1234", false, {"03", "1234"}, {"keep", "keep", "keep"}},
        {"03-1234-5678-9", false, {"03", "1234", "5678"}, {"03", "1234", "5678"}},
        {"03-1234-56789", false, {"03", "1234"}, {"keep", "keep", "keep"}},
        {"---", false, {}, {"keep", "keep", "keep"}},
        {"", true, {}, {"keep", "keep", "keep"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts{"before"};
        EXPECT_EQ(CLCAccCommon::DevidePhoneNumberIntoThree(parts, c.text), c.three) << c.text;
        std::vector<std::string> expected{"before"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(parts, expected) << c.text;
        EXPECT_EQ(CLCAccCommon::IsPhoneNumberThreeElements(c.text), c.three) << c.text;

        std::string tel[3] = {"keep", "keep", "keep"};
        CLCAccCommon::GetTel1(tel[0], c.text);
        CLCAccCommon::GetTel2(tel[1], c.text);
        CLCAccCommon::GetTel3(tel[2], c.text);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(tel[i], c.tel[i]) << c.text << " GetTel" << i + 1;
    }
}

}  // namespace
