// The hint for a CSV file that is likely not in Shift-JIS.

#include <gtest/gtest.h>

#include <string>

#include "EncodingHint.h"

namespace {

// Each case passes the bytes at the start of a file and its name to EncodingHint, and expects
// either no hint at all or one that contains the given part. The name is quoted the way a POSIX
// shell needs: it's.csv becomes 'it'\''s.csv'. The name "-" stands for standard input, so the
// suggested command uses FILE.csv instead.
TEST(EncodingHint, NamesTheLikelyEncodingAndTheFix) {
    const std::string yamadaUtf8 = "山田";
    const struct {
        const char* name;
        std::string bytes;
        std::string file;
        // Only this part is looked for inside the hint, so the text around it can change without
        // breaking a case. An empty part asks for a hint that is exactly empty.
        std::string hint;  // a part of it; empty: no hint
    } cases[] = {
        {"Shift-JIS", "001,\x8E\x52\x93\x63,\xB1\xB2\r\n", "a.csv", ""},
        {"ASCII is both", "001,abc\r\n", "a.csv", ""},
        {"no bytes", "", "a.csv", ""},
        {"Shift-JIS that starts like UTF-8 but breaks off", "\xE3\x81\x41", "a.csv", ""},
        {"UTF-8", "001," + yamadaUtf8 + "\r\n", "a.csv",
         "looks like UTF-8; the component reads Shift-JIS only. Convert it first, e.g.: iconv -f "
         "UTF-8 -t CP932 'a.csv' > converted.csv"},
        {"UTF-8 cut in a character by the end of the sample", "001," + yamadaUtf8.substr(0, 4),
         "a.csv", "looks like UTF-8;"},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF"
         "001,abc",
         "a.csv",
         "UTF-8 with a byte-order mark; the component reads Shift-JIS only. Convert it first, "
         "e.g.: sed '1s/^\\xEF\\xBB\\xBF//' 'a.csv' | iconv -f UTF-8 -t CP932 > converted.csv"},
        {"UTF-16",
         std::string("\xFF\xFE"
                     "0\0"
                     "0\0",
                     6),
         "a.csv", "iconv -f UTF-16 -t CP932"},
        {"a file name with a quote", "\xEF\xBB\xBF", "it's.csv", "'it'\\''s.csv'"},
        {"standard input", "\xEF\xBB\xBF", "-", "FILE.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same bytes and name always give the same hint; nothing else is read.
        const std::string hint = EncodingHint(c.bytes, c.file);
        if (c.hint.empty()) {
            EXPECT_EQ(hint, "");
        } else {
            EXPECT_NE(hint.find(c.hint), std::string::npos) << hint;
        }
    }
}

}  // namespace
