/*
 * Checks the message catalog. MessageTable holds each row at the index of its id, and id 0 has an
 * empty code and text. Every other row has a unique eight-character code starting with HCD6 and
 * ending in E or W, and a text ending in the ideographic full stop. Lookups by id and by code must
 * give each other back. Out-of-range ids give an empty code and text, unknown or misspelled codes
 * give id 0, and selected texts are compared character for character.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "diagnostics/MessageCatalog.h"

TEST(MessageCatalog, RowsAreDenseWithUniqueWellFormedCodes) {
    EXPECT_EQ(MessageCode(0), u"");
    EXPECT_EQ(MessageText(0), u"");
    std::set<std::u16string> codes;
    // Dense means each row's id equals its index, for every index below kMessageCount.
    for (int id = 0; id < kMessageCount; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(MessageTable[id].id, id);
        if (id == 0) continue;
        std::u16string code(MessageCode(id));
        // An assertion, so a code of the wrong length stops this id before substr and back are
        // used on it.
        ASSERT_EQ(code.size(), 8u);
        EXPECT_EQ(code.substr(0, 4), u"HCD6");
        EXPECT_TRUE(code.back() == u'E' || code.back() == u'W');
        EXPECT_TRUE(codes.insert(code).second) << "duplicate code";
        std::u16string_view text = MessageText(id);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), u'。');
    }
}

TEST(MessageCatalog, LooksUpCodesTextsAndIds) {
    struct Case {
        const char* name;
        int id;
        std::u16string_view code;
    } cases[] = {
        {"first error", 1, u"HCD6000E"},
        {"detail cap", 13, u"HCD6021E"},
        {"after a gap in the codes", 69, u"HCD6078E"},
        {"warning", 112, u"HCD6122W"},
        {"last row", 141, u"HCD6154E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each id gives its code and the code gives the id back; ids and code numbers differ after
        // gaps, e.g. id 69 is HCD6078E.
        EXPECT_EQ(MessageCode(c.id), c.code);
        EXPECT_EQ(MessageIdFromCode(c.code), c.id);
    }
    // Out of the table, missing codes and inexact spellings give the empty message.
    EXPECT_EQ(MessageCode(-1), u"");
    EXPECT_EQ(MessageCode(142), u"");
    EXPECT_EQ(MessageText(142), u"");
    for (std::u16string_view code :
         {u"hcd6034e", u"HCD6001E", u"HCD6077E", u"HCD6034E ", u"HCD6034", u""}) {
        // Code lookup is exact: wrong case, a trailing blank, a missing letter or a code absent
        // from the table all give 0.
        EXPECT_EQ(MessageIdFromCode(code), 0) << std::string(code.begin(), code.end());
    }
    EXPECT_EQ(MessageIdFromCode(u"HCD6034E"), msg::HCD6034E);
}

TEST(MessageCatalog, KeepsTheExactCharactersOfTheTexts) {
    // Ideographic and ASCII spaces, full-width signs and ASCII quotes are part of the texts.
    EXPECT_EQ(MessageText(msg::HCD6112E),
              u"源泉徴収税額 ＞ "
              u"譲渡の対価の額　となっています。内容を確認し、正しい値を設定してください。");
    EXPECT_EQ(MessageText(msg::HCD6119E),
              u"源泉徴収税額　＞　配当等の額の合計　となっています。内容を確認し、正しい値を設定し"
              u"てください。");
    EXPECT_EQ(
        MessageText(msg::HCD6132W),
        u"当カラムに設定されている\"0\"は、XML形式データ（交付用ファイル）に出力されません。");
    EXPECT_EQ(MessageText(msg::HCD6000E), u"想定しないエラーが発生しました。");
}
