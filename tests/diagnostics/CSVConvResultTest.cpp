#include <gtest/gtest.h>

#include <string>

#include "diagnostics/CLCValidResult.h"
#include "diagnostics/CSVConvResult.h"
#include "platform/OleText.h"

namespace {

std::u16string Take(BSTR text) {
    std::u16string copy = text ? std::u16string(AsU16(text), SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return copy;
}

}  // namespace

TEST(CSVConvResult, KeepsTheDetailText) {
    CSVConvResult result;
    EXPECT_FALSE(result.DetailErrorInfo().has_value());

    // Never set: a null string, which a host reads as empty.
    BSTR text = reinterpret_cast<BSTR>(1);
    EXPECT_TRUE(result.get_DetailErrorInfo(&text));
    EXPECT_EQ(text, nullptr);
    EXPECT_FALSE(result.get_DetailErrorInfo(nullptr));

    EXPECT_EQ(result.put_DetailErrorInfo(u"00003-007-HCD6037E"), S_OK);
    ASSERT_TRUE(result.get_DetailErrorInfo(&text));
    EXPECT_EQ(Take(text), u"00003-007-HCD6037E");

    // Each read is a fresh copy; an empty text is kept as set, not as absent.
    EXPECT_EQ(result.put_DetailErrorInfo(u""), S_OK);
    ASSERT_TRUE(result.get_DetailErrorInfo(&text));
    EXPECT_EQ(Take(text), u"");
    EXPECT_TRUE(result.DetailErrorInfo().has_value());
    EXPECT_TRUE(CLCValidResult::GetInstance()->Entries().empty());
    CLCValidResult::DeleteInstance();
}

TEST(CSVConvResult, ClearsDocumentsApartFromReadPositionAndFiles) {
    CSVConvResult result;
    result.Keys() = {u"b", u"a"};
    result.Documents()[u"b"] = {u"\"00001\",\"-\",\"b\",\"b.xml\"", "<b/>"};
    result.Documents()[u"a"] = {u"\"00002\",\"-\",\"a\",\"a.xml\"", "<a/>"};
    result.FilesWritten().push_back(u"/out/b.xml");
    result.SetReadPosition(1);

    // Keys keep production order; the map is ordered by key.
    EXPECT_EQ(result.Keys().front(), u"b");
    EXPECT_EQ(result.Documents().begin()->first, u"a");

    result.ClearDocuments();
    EXPECT_TRUE(result.Keys().empty());
    EXPECT_TRUE(result.Documents().empty());
    EXPECT_EQ(result.ReadPosition(), 1u);  // reset by the operation, not here
    EXPECT_EQ(result.FilesWritten().size(), 1u);
    result.ClearFilesWritten();
    EXPECT_TRUE(result.FilesWritten().empty());
}
