/*
 * Tests CsvDataText::FromVariant, which turns a VARIANT holding a BSTR, or an array of BSTR lines,
 * into one code-page text. Each array line, a null one included, gets CR LF after it, while a
 * single BSTR is taken as it is. Text over the CSV file size limit is marked tooLarge and its text
 * is left empty. Types other than these give usable false. The helpers build the VARIANTs, and
 * Value owns each one and clears it when the test's scope ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "csv/CLCAccCsvFile.h"
#include "csv/CsvDataText.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"

namespace {

// Text from a VARIANT is measured against the same limit that CLCAccCsvFile puts on a file.
constexpr size_t kLimit = CLCAccCsvFile::kMaxFileSize;

// Owns a VARIANT made by the helpers below.
struct Value {
    VARIANT v;
    Value() { VariantInit(&v); }
    ~Value() { VariantClear(&v); }
    // Copying is deleted so that VariantClear runs once for each VARIANT.
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
};

// An array of strings with lower bound 1; a null entry stays a null element.
void MakeLines(Value& value, const std::vector<const std::u16string*>& lines) {
    value.v.vt = VT_ARRAY | VT_BSTR;
    // SafeArrayCreateVector starts every element as a null BSTR, so an entry that is skipped below
    // stays null.
    value.v.parray = SafeArrayCreateVector(VT_BSTR, 1, static_cast<ULONG>(lines.size()));
    BSTR* elements = nullptr;
    // An ASSERT in a void helper returns only from the helper; the calling test goes on with
    // whatever was filled in.
    ASSERT_EQ(SafeArrayAccessData(value.v.parray, reinterpret_cast<void**>(&elements)), S_OK);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == nullptr) continue;
        elements[i] = SysAllocStringLen(AsOle(lines[i]->data()), static_cast<UINT>(lines[i]->size()));
    }
    // The array now owns the BSTRs and frees them with itself when Value's VariantClear runs.
    SafeArrayUnaccessData(value.v.parray);
}

void MakeText(Value& value, const std::u16string& text) {
    value.v.vt = VT_BSTR;
    // The explicit length keeps the text exactly, its own line ends included, since no CR LF is
    // added to a single BSTR.
    value.v.bstrVal = SysAllocStringLen(AsOle(text.data()), static_cast<UINT>(text.size()));
}

TEST(CsvDataText, DataIsHeldToTheSizeLimitOfACsvFile) {
    // Lines of "a" and of a double-byte character (two bytes each), each followed by CR LF; a
    // text is taken as it is.
    const std::u16string single(kLimit - 2, u'a');
    // Worked size: 1 byte of "a", plus (kLimit/2 - 2) characters of two bytes each, plus CR LF,
    // gives kLimit - 1; the null line's CR LF then makes kLimit + 1.
    const std::u16string doubled = u"a" + std::u16string(kLimit / 2 - 2, u'\u3042');
    const std::u16string longer(kLimit - 1, u'a');
    // Worked size: (kLimit - 6) + 2 for its own line, plus 2 for the empty line and 2 for the null
    // line, is exactly kLimit.
    const std::u16string shorter(kLimit - 6, u'a');
    const std::u16string over(kLimit + 1, u'a');
    const std::u16string huge(4 * kLimit, u'a');
    const std::u16string empty;
    struct Case {
        const char* name;
        std::vector<const std::u16string*> lines;  // empty: a text of `text`
        const std::u16string* text;
        size_t size;  // 0: too large
    };
    const Case cases[] = {
        {"one line filling the limit", {&single}, nullptr, kLimit},
        {"one byte more", {&longer}, nullptr, 0},
        {"empty and null lines filling it", {&shorter, &empty, nullptr}, nullptr, kLimit},
        {"double-byte characters one byte more", {&doubled, nullptr}, nullptr, 0},
        {"a line far beyond it", {&huge}, nullptr, 0},
        {"a text one byte more", {}, &over, 0},
    };
    for (const Case& c : cases) {
        Value value;
        if (c.text != nullptr) {
            MakeText(value, *c.text);
        } else {
            MakeLines(value, c.lines);
        }
        // Even data that is too large stays usable; only its text is dropped.
        const CsvDataText data = CsvDataText::FromVariant(value.v);
        EXPECT_TRUE(data.usable) << c.name;
        EXPECT_EQ(data.tooLarge, c.size == 0) << c.name;
        EXPECT_EQ(data.text.size(), c.size) << c.name;
    }
    Value fewer;
    MakeLines(fewer, {&empty, nullptr, &empty});
    // Empty and null lines each give CR LF alike.
    EXPECT_EQ(CsvDataText::FromVariant(fewer.v).text, "\r\n\r\n\r\n");
}

TEST(CsvDataText, ConvertsLongLinesAsOneText) {
    // A long line is converted in pieces; a surrogate pair (no character of the code page: one
    // "?") across the end of a piece still converts as one character.
    std::u16string line(200000, u'a');
    line.replace(65535, 2, u"\U0001F600");
    line += u"\u682A";
    Value value;
    MakeLines(value, {&line});
    const CsvDataText data = CsvDataText::FromVariant(value.v);
    EXPECT_EQ(data.text, codepage::WideToAnsi(line) + "\r\n");
    // 199,998 bytes of "a", one "?" for the pair, two bytes for U+682A and CR LF: 200,003 bytes.
    EXPECT_EQ(data.text.size(), 200000 - 1 + 2 + 2);
}

TEST(CsvDataText, ReferencesAreFollowedAndOtherTypesRefused) {
    const std::u16string line = u"385,a";
    Value lines;
    MakeLines(lines, {&line, nullptr});
    Value text;
    MakeText(text, u"385,a\r\n");

    VARIANT arrayRef;
    VariantInit(&arrayRef);
    arrayRef.vt = VT_BYREF | VT_ARRAY | VT_BSTR;
    // The reference points at the array that `lines` owns, so only `lines` frees it.
    arrayRef.pparray = &lines.v.parray;
    VARIANT textRef;
    VariantInit(&textRef);
    textRef.vt = VT_BYREF | VT_BSTR;
    textRef.pbstrVal = &text.v.bstrVal;
    VARIANT variantRef;
    VariantInit(&variantRef);
    variantRef.vt = VT_BYREF | VT_VARIANT;
    variantRef.pvarVal = &lines.v;
    for (const VARIANT* data : {&lines.v, &arrayRef, &variantRef}) {
        // The array, a reference to it and a VARIANT reference to it all give the line, then CR LF
        // for the null line.
        EXPECT_EQ(CsvDataText::FromVariant(*data).text, "385,a\r\n\r\n");
    }
    // A referenced BSTR is taken as it is, with no line end added.
    EXPECT_EQ(CsvDataText::FromVariant(textRef).text, "385,a\r\n");

    VARIANT number;
    VariantInit(&number);
    number.vt = VT_I4;
    number.lVal = 385;
    VARIANT nullRef;
    VariantInit(&nullRef);
    nullRef.vt = VT_BYREF | VT_ARRAY | VT_BSTR;
    // A by-reference array with no array pointer is refused, not followed.
    nullRef.pparray = nullptr;
    Value numbers;
    numbers.v.vt = VT_ARRAY | VT_I4;
    // An array is refused when its elements are not strings; this one is owned by Value and freed
    // with it.
    numbers.v.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    for (const VARIANT* data : {&number, &nullRef, &numbers.v}) {
        const CsvDataText refused = CsvDataText::FromVariant(*data);
        EXPECT_FALSE(refused.usable);
        EXPECT_TRUE(refused.text.empty());
    }
}

}  // namespace
