// The name of the file a conversion writes for a document, read from the document's result-list
// line: the last quoted field. The name comes from CSV data, so the line decides nothing outside
// the output folder.

#include <gtest/gtest.h>

#include <string>

#include "pipeline/DocumentChecks.h"
#include "platform/CodePage.h"

namespace {

// FileNameOfLine yields a name only from the last quoted field that follows a comma. Even then it
// refuses a name that is empty, is a dot name, holds a slash, or holds a zero unit.
TEST(DocumentChecks, NamesTheFileOfAResultListLine) {
    const struct {
        const char* name;
        std::u16string line;
        bool named;
        std::u16string file;
    } cases[] = {
        {"a specific-account line",
         u"\"00001\",\"山田　太郎\",\"特定口座年間取引報告書_00001_山田　太郎.xml\"", true,
         u"特定口座年間取引報告書_00001_山田　太郎.xml"},
        {"a balance-certificate line",
         u"\"00001\",\"-\",\"高橋　健一\",\"年末残高等証明書_00001_高橋　健一.xml\"", true,
         u"年末残高等証明書_00001_高橋　健一.xml"},
        {"the last quoted field, though an earlier one has a comma-and-quote",
         u"\"a\",\"b,\"c.xml\",\"d.xml\"", true, u"d.xml"},
        {"a line end after the closing quote", u"\"1\",\"a.xml\"\r\n", true, u"a.xml"},
        {"blanks kept as they are", u"\"1\",\" a b .xml\"", true, u" a b .xml"},
        {"an empty line", u"", false, u""},
        {"no quoted field", u"00001,a.xml", false, u""},
        {"no comma before the quote", u"\"a.xml\"", false, u""},
        {"an opening quote only", u"\"1\",\"a.xml", false, u""},
        {"an empty name", u"\"1\",\"\"", false, u""},
        {"the folder itself", u"\"1\",\".\"", false, u""},
        {"the parent folder", u"\"1\",\"..\"", false, u""},
        {"a name with a folder", u"\"1\",\"sub/a.xml\"", false, u""},
        {"a name that climbs out", u"\"1\",\"../a.xml\"", false, u""},
        {"an absolute path", u"\"1\",\"/tmp/a.xml\"", false, u""},
        {"a zero unit in the name", std::u16string(u"\"1\",\"a\0.xml\"", 12), false, u""},
    };
    // The "b,\"c.xml" case shows the name is taken from the last field rather than by splitting at
    // each comma-and-quote.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string file;
        // The name is compared only when one was yielded; for a refused line the test checks only
        // the false result.
        EXPECT_EQ(DocumentChecks::FileNameOfLine(c.line, file), c.named);
        if (c.named) {
            EXPECT_EQ(codepage::WideToUtf8(file), codepage::WideToUtf8(c.file));
        }
    }
}

}  // namespace
