/*
 * Pins the code-page conversions to fixed cases: decoding and encoding code page 932, the code
 * chosen where one character has several, and a round trip over the whole double-byte table. It
 * also checks malformed and unencodable input, and UTF-8 in both directions. Expected and actual
 * values are compared as hex text, so a failure shows each byte or unit, and the Append forms are
 * checked to add after what is already there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/CodePage.h"
#include "platform/Cp932Table.h"

namespace {

// Formats bytes as two uppercase hex digits each, run together, so "\x82\xA0" gives "82A0". The
// buffer holds the two digits and the terminator.
std::string Hex(std::string_view bytes) {
    std::string out;
    char buffer[4];
    for (unsigned char b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", b);
        out += buffer;
    }
    return out;
}

std::string Hex(std::u16string_view units) {
    std::string out;
    char buffer[8];
    for (char16_t u : units) {
        std::snprintf(buffer, sizeof buffer, "%s%04X", out.empty() ? "" : " ", unsigned(u));
        out += buffer;
    }
    return out;
}

}  // namespace

TEST(CodePage, Cp932CharactersMapAsWindowsMapsThem) {
    const struct {
        const char* name;
        std::string bytes;
        std::u16string text;
        bool encodesBack = true;  // false where Windows encodes the character to another code
    } cases[] = {
        {"backslash", "\x5C", u"\u005C"},
        {"tilde", "\x7E", u"\u007E"},
        {"half-width katakana first", "\xA1", u"\uFF61"},
        {"half-width katakana last", "\xDF", u"\uFF9F"},
        {"wave dash", "\x81\x60", u"\uFF5E"},
        {"parallel", "\x81\x61", u"\u2225"},
        {"minus", "\x81\x7C", u"\uFF0D"},
        {"cent", "\x81\x91", u"\uFFE0"},
        {"pound", "\x81\x92", u"\uFFE1"},
        {"not sign", "\x81\xCA", u"\uFFE2"},
        {"ideographic space", "\x81\x40", u"\u3000"},
        {"hiragana a", "\x82\xA0", u"\u3042"},
        {"first level-1 kanji", "\x88\x9F", u"\u4E9C"},
        {"NEC row 13 circled one", "\x87\x40", u"\u2460"},
        {"NEC row 13 approximately equal", "\x87\x90", u"\u2252", false},
        {"NEC-selected IBM kanji", "\xED\x40", u"\u7E8A", false},
        {"IBM small roman one", "\xFA\x40", u"\u2170"},
        {"IBM last", "\xFC\x4B", u"\u9ED1"},
        {"user-defined first", "\xF0\x40", u"\uE000"},
        {"user-defined last", "\xF9\xFC", u"\uE757"},
        {"mixed", "A\x82\xA0\xB1z", u"A\u3042\uFF71z"},
    };
    // Decoding is checked for every case, but encoding only where encodesBack holds. Those other
    // characters are expected to encode to the code chosen in the next test instead.
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(codepage::AnsiToWide(c.bytes)), Hex(c.text)) << c.name;
        if (c.encodesBack) {
            EXPECT_EQ(Hex(codepage::WideToAnsi(c.text)), Hex(c.bytes)) << c.name;
        }
    }
}

TEST(CodePage, SharedCharactersEncodeToTheCodeWindowsPicks) {
    const struct {
        const char* name;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {"approximately equal: JIS over NEC row 13", u"\u2252", "\x81\xE0"},
        {"identical to: JIS over NEC row 13", u"\u2261", "\x81\xDF"},
        {"because: JIS over NEC row 13 and IBM", u"\u2235", "\x81\xE6"},
        {"not sign: JIS over both IBM copies", u"\uFFE2", "\x81\xCA"},
        {"roman one: NEC row 13 over IBM", u"\u2160", "\x87\x54"},
        {"parenthesised kabushiki: NEC row 13 over IBM", u"\u3231", "\x87\x8A"},
        {"small roman one: IBM over NEC-selected", u"\u2170", "\xFA\x40"},
        {"broken bar: IBM over NEC-selected", u"\uFFE4", "\xFA\x55"},
        {"kanji: IBM over NEC-selected", u"\u7E8A", "\xFA\x5C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(codepage::WideToAnsi(c.text)), Hex(c.bytes)) << c.name;
    }
}

TEST(CodePage, EveryDoubleByteCharacterSurvivesARoundTrip) {
    using namespace codepage::detail;
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // Cp932LeadIndex gives a row of the double-byte table, or a negative value for a lead byte
        // with no row. Each row holds kCp932TrailCount entries starting at trail 0x40, and a zero
        // entry marks a pair with no character.
        const int row = Cp932LeadIndex(static_cast<unsigned char>(lead));
        if (row < 0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char16_t unit = kCp932DoubleByte[row * kCp932TrailCount + trail - 0x40];
            if (unit == 0) continue;
            ++characters;
            // The check is on the unit, not the bytes: a character with several codes encodes to
            // the chosen one, and that code must decode back to the same unit.
            const std::string bytes = codepage::WideToAnsi(std::u16string(1, unit));
            ASSERT_EQ(bytes.size(), 2u) << Hex(std::u16string(1, unit));
            EXPECT_EQ(codepage::AnsiToWide(bytes), std::u16string(1, unit)) << Hex(bytes);
        }
    }
    // JIS X 0208 with NEC row 13 and both IBM extension ranges, and the user-defined area.
    EXPECT_EQ(characters, 9604);
}

// A lead byte that can't pair becomes '?', and the byte after it is decoded on its own. A pair
// with no table entry is consumed whole and becomes U+30FB, as these cases expect.
TEST(CodePage, MalformedCp932LosesNoFollowingCharacter) {
    const struct {
        const char* name;
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"lead byte at the end", "ab\x82", u"ab?"},
        {"lead byte before a non-trail byte", "\x82\x20z", u"? z"},
        {"lead byte before 0x7F", "\x82\x7F", u"?\u007F"},
        {"undefined pair in an empty row", "\x85\x40", u"\u30FB"},
        {"undefined pair after the IBM range", "\xFC\x4C!", u"\u30FB!"},
        {"undefined pair in NEC row 13", "\x87\x76", u"\u30FB"},
        {"single bytes outside the table", "\x80\xA0\xFD\xFE\xFF",
         u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3"},
        {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(codepage::AnsiToWide(c.bytes)), Hex(c.text)) << c.name;
    }
}

// Encoding emits one '?' per character without a code. A surrogate pair counts as one character,
// and each lone surrogate counts as one.
TEST(CodePage, CharactersWithoutCodeBecomeQuestionMark) {
    const struct {
        const char* name;
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {"yen sign, no best fit to backslash", u"\u00A5", "?"},
        {"overline, no best fit to tilde", u"\u203E", "?"},
        {"euro", u"a\u20ACb", "a?b"},
        {"wave dash U+301C", u"\u301C", "?"},
        {"emoji as one character", u"\U0001F600", "?"},
        {"lone high surrogate", std::u16string(1, 0xD800) + u"x", "?x"},
        {"lone low surrogate", std::u16string(1, 0xDC00), "?"},
        {"private use beyond the user-defined area", u"\uE758", "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codepage::WideToAnsi(c.text), c.bytes) << c.name;
    }
}

TEST(CodePage, Utf8ConvertsBothWaysAndReplacesMalformedSequences) {
    const std::u16string text = u"A\u00E9\u3042\U0001F600\uFFFF";
    const std::string utf8 = "A\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBF\xBF";
    EXPECT_EQ(Hex(codepage::WideToUtf8(text)), Hex(utf8));
    EXPECT_EQ(Hex(codepage::Utf8ToWide(utf8)), Hex(text));
    // The highest code point, four bytes in UTF-8, decodes to the surrogate pair DBFF DFFF.
    EXPECT_EQ(Hex(codepage::Utf8ToWide("\xF4\x8F\xBF\xBF")), "DBFF DFFF");

    // In these cases a sequence that can never be valid (overlong, surrogate, above U+10FFFF)
    // gives U+FFFD for each of its bytes. A valid start that is cut short gives a single U+FFFD,
    // and the next byte is decoded afresh.
    const struct {
        const char* name;
        std::string bytes;
        std::u16string text;
    } malformed[] = {
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"truncated at the end", "a\xE3\x81", u"a\uFFFD"},
        {"truncated before ASCII", "\xF0\x9F\x98z", u"\uFFFDz"},
        {"lone continuation", "\x80x", u"\uFFFDx"},
        {"invalid byte", "\xFF", u"\uFFFD"},
    };
    for (const auto& c : malformed) {
        EXPECT_EQ(Hex(codepage::Utf8ToWide(c.bytes)), Hex(c.text)) << c.name;
    }

    // Each unpaired surrogate, the two halves of a reversed pair included, encodes as EF BF BD,
    // the UTF-8 of U+FFFD.
    const struct {
        const char* name;
        std::u16string text;
        std::string bytes;
    } surrogates[] = {
        {"lone high", std::u16string(1, 0xD83D) + u"x", "\xEF\xBF\xBDx"},
        {"lone low", std::u16string(1, 0xDE00), "\xEF\xBF\xBD"},
        {"high at the end", std::u16string{u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : surrogates) {
        EXPECT_EQ(Hex(codepage::WideToUtf8(c.text)), Hex(c.bytes)) << c.name;
    }
}

TEST(CodePage, Utf8OfTextWithAsciiRunsAndOtherCharactersAnywhere) {
    // ASCII goes in blocks (four units, eight bytes): a character outside ASCII at every place
    // of a run, one just past ASCII, a pair and a lone surrogate (U+FFFD in UTF-8), each where a
    // block starts, ends or is cut.
    const struct {
        std::u16string unit;
        std::string bytes;
        std::u16string back;
    } others[] = {
        {u"\u3042", "\xE3\x81\x82", u"\u3042"},
        {u"\u0080", "\xC2\x80", u"\u0080"},
        {u"\U0001F600", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD", u"\uFFFD"},
    };
    // Three ASCII units come first, then sixteen letters. Letting at run from 0 to 16 puts the
    // other character before each letter and after the last, so it meets every offset within a
    // four-unit block.
    const std::u16string run = u"<a>abcdefghijklmnop</a>";
    for (const auto& other : others) {
        for (size_t at = 0; at <= 16; ++at) {
            const std::u16string text = std::u16string(run).insert(3 + at, other.unit);
            // The run is all ASCII, so a unit index equals a byte index. Inserting at 3 + at in
            // its UTF-8 therefore gives the expected bytes.
            std::string bytes = codepage::WideToUtf8(run);
            bytes.insert(3 + at, other.bytes);
            std::string appended = "x";
            codepage::AppendWideToUtf8(text, appended);
            EXPECT_EQ(Hex(appended), Hex("x" + bytes)) << at;
            std::u16string wide = u"x";
            codepage::AppendUtf8ToWide(bytes, wide);
            // Decoding yields other.back, which for a lone surrogate is U+FFFD, since the UTF-8
            // carried only the replacement.
            EXPECT_EQ(Hex(wide), Hex(u"x" + std::u16string(run).insert(3 + at, other.back))) << at;
        }
    }
}

// Each Append call adds after the prefix already in the string rather than replacing it.
TEST(CodePage, AppendingFormsKeepWhatIsThere) {
    std::u16string wide = u"x";
    codepage::AppendAnsiToWide("\x82\xA0", wide);
    codepage::AppendUtf8ToWide("\xE3\x81\x84", wide);
    EXPECT_EQ(wide, u"x\u3042\u3044");

    std::string narrow = "y";
    codepage::AppendWideToAnsi(u"\u3042", narrow);
    EXPECT_EQ(narrow, "y\x82\xA0");
    std::string utf8 = "z";
    codepage::AppendWideToUtf8(u"\u3042", utf8);
    EXPECT_EQ(utf8, "z\xE3\x81\x82");

    EXPECT_EQ(codepage::AnsiToWide(""), u"");
    EXPECT_EQ(codepage::WideToUtf8(u""), "");
}
