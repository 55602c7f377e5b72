#include <gtest/gtest.h>

#include "diagnostics/MessageCatalog.h"
#include "validation/rules/CLCAccValidExtension.h"

namespace {

TEST(CLCAccValidExtension, ComparesTheFileNameExtensionCaseSensitively) {
    CLCAccValidExtension rule(-1, u".csv .CSV .txt .TXT");
    struct Case {
        const char16_t* path;
        RuleResult expected;
    };
    const Case cases[] = {
        {u"a.csv", kPass},
        {u"a.TXT", kPass},
        {u"/data/old.dir/a.txt", kPass},
        {u"C:\\old.dir\\a.CSV", kPass},
        {u"a.Csv", msg::HCD6012E},
        {u"a.csv.bak", msg::HCD6012E},
        {u"noextension", msg::HCD6012E},
        {u"old.dir/noextension", msg::HCD6012E},
        {u"a.", msg::HCD6012E},
        {u"", msg::HCD6012E},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rule._validate(std::u16string_view(cases[i].path)), cases[i].expected);
    }
}

TEST(CLCAccValidExtension, EmptyListOrCellFormIsAnInternalFailure) {
    CLCAccValidExtension noList(-1, u"");
    EXPECT_EQ(noList._validate(std::u16string_view(u"a.csv")), kInternalFailure);
    CLCAccValidExtension rule(0, u".csv");
    EXPECT_EQ(rule._validate(std::string_view("a.csv")), kInternalFailure);
}

}  // namespace
