/*
 * Exercises the platform's VARIANT and SAFEARRAY functions: deep copying and clearing, resolving
 * by-reference values, converting text, numbers, booleans and dates between types, and reading and
 * writing array bounds, elements and raw data. The helpers at the top build string variants and
 * one-dimensional string arrays that each test then owns and must free with VariantClear or
 * SafeArrayDestroy. Every test builds its own values, so the tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ComInterfaces.h"
#include "platform/Variant.h"

namespace {

// Takes the length from SysStringLen rather than scanning for a terminator, so the result holds
// exactly the BSTR's counted characters.
std::u16string Text(BSTR text) { return std::u16string(text, SysStringLen(text)); }

// Returns a VARIANT that owns a freshly allocated BSTR; the caller must release it with
// VariantClear.
VARIANT MakeBstr(const char16_t* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

// Counts references; never deleted through Release (lives on the test's stack).
struct CountedObject : IUnknown {
    // Starts at 1 for the test's own reference, so after a copy AddRefs and a clear Releases the
    // count can be checked against 2 and then 1.
    ULONG refs = 1;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    // Only decrements and never deletes, because the object lives on the test's stack.
    ULONG Release() override { return --refs; }
};

// Fills indices lowerBound, lowerBound + 1, and so on in order; for example lowerBound 1 with
// {"x", "y"} puts "x" at 1 and "y" at 2.
SAFEARRAY* MakeStringArray(LONG lowerBound, std::initializer_list<const char16_t*> items) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, lowerBound, static_cast<ULONG>(items.size()));
    LONG index = lowerBound;
    for (const char16_t* item : items) {
        BSTR text = SysAllocString(item);
        EXPECT_EQ(SafeArrayPutElement(array, &index, text), S_OK);
        SysFreeString(text);  // the array keeps its own copy
        ++index;
    }
    return array;
}

}  // namespace

TEST(Variant, CopyIsDeepForStringsArraysAndInterfaces) {
    VARIANT source = MakeBstr(u"text");
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    // A different pointer shows the string was reallocated rather than shared; clearing the source
    // next proves the copy stands on its own.
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    VariantClear(&source);
    EXPECT_EQ(Text(copy.bstrVal), u"text");

    // An array of variants holding a string and another array: every level is copied.
    SAFEARRAY* inner = MakeStringArray(1, {u"x", u"y"});
    SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    LONG index = 0;
    VARIANT element = MakeBstr(u"first");
    ASSERT_EQ(SafeArrayPutElement(outer, &index, &element), S_OK);
    // SafeArrayPutElement stored its own copy of the variant, so the local one can be cleared and
    // reused.
    VariantClear(&element);
    // After the clear the variant is VT_EMPTY, so it can be pointed at the inner array without
    // leaking anything.
    element.vt = VT_ARRAY | VT_BSTR;
    element.parray = inner;
    index = 1;
    ASSERT_EQ(SafeArrayPutElement(outer, &index, &element), S_OK);
    // Destroys the original inner array; from here only the outer array's copy of it exists.
    VariantClear(&element);

    source.vt = VT_ARRAY | VT_VARIANT;
    source.parray = outer;
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);  // also frees the string copy held before
    ASSERT_NE(copy.parray, outer);
    // Clearing the source destroys the outer array and everything nested in it, so each read below
    // can only succeed from the deep copy.
    ASSERT_EQ(VariantClear(&source), S_OK);

    index = 0;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, &element), S_OK);
    EXPECT_EQ(Text(element.bstrVal), u"first");
    VariantClear(&element);
    index = 1;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, &element), S_OK);
    ASSERT_EQ(element.vt, VT_ARRAY | VT_BSTR);
    BSTR item = nullptr;
    // The inner array's lower bound is 1, so index 2 is its last item, "y".
    index = 2;
    ASSERT_EQ(SafeArrayGetElement(element.parray, &index, &item), S_OK);
    EXPECT_EQ(Text(item), u"y");
    SysFreeString(item);
    VariantClear(&element);
    VariantClear(&copy);

    CountedObject object;
    // The source was cleared to VT_EMPTY above, so it can be reused without freeing anything.
    source.vt = VT_UNKNOWN;
    source.punkVal = &object;
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    EXPECT_EQ(object.refs, 2u);
    VariantClear(&copy);
    EXPECT_EQ(object.refs, 1u);
}

TEST(Variant, ClearRefusesLockedArrayAndBadType) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = MakeStringArray(0, {u"a"});
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    // A locked array must not be freed, so the clear is refused and the variant is left as it was,
    // which lets the clear after unlocking succeed.
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);

    // A type value the clear does not accept is reported rather than ignored.
    v.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

TEST(Variant, CopyIndResolvesReferences) {
    LONG number = 42;
    BSTR text = SysAllocString(u"referred");
    VARIANT inner = MakeBstr(u"inner");

    VARIANT byref;
    VariantInit(&byref);
    VARIANT copy;
    VariantInit(&copy);

    byref.vt = VT_BYREF | VT_I4;
    byref.plVal = &number;
    // The reference is followed and the I4 value copied, so the result is a plain VT_I4 with no
    // by-ref flag.
    ASSERT_EQ(VariantCopyInd(&copy, &byref), S_OK);
    EXPECT_EQ(copy.vt, VT_I4);
    EXPECT_EQ(copy.lVal, 42);

    byref.vt = VT_BYREF | VT_BSTR;
    byref.pbstrVal = &text;
    ASSERT_EQ(VariantCopyInd(&copy, &byref), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    // The referred string is duplicated, not shared, so the test can still free the string it owns
    // at the end.
    EXPECT_NE(copy.bstrVal, text);
    EXPECT_EQ(Text(copy.bstrVal), u"referred");

    byref.vt = VT_BYREF | VT_VARIANT;
    byref.pvarVal = &inner;
    ASSERT_EQ(VariantCopyInd(&copy, &byref), S_OK);
    EXPECT_EQ(Text(copy.bstrVal), u"inner");

    // A plain copy of a reference stays a reference and owns nothing.
    ASSERT_EQ(VariantCopy(&copy, &byref), S_OK);
    // The copy still points at the test's own variant, so clearing it must free nothing; inner is
    // cleared separately after.
    EXPECT_EQ(copy.pvarVal, &inner);
    VariantClear(&copy);

    VariantClear(&inner);
    SysFreeString(text);
}

TEST(Variant, TextToIntegerIsExactlySignAndDigits) {
    const struct {
        const char16_t* text;
        VARTYPE vt;
        HRESULT hr;
        int64_t value;
    } cases[] = {
        {u"123", VT_I8, S_OK, 123},
        {u"+5", VT_I8, S_OK, 5},
        {u"-0", VT_I8, S_OK, 0},
        {u"007", VT_I8, S_OK, 7},
        {u"9223372036854775807", VT_I8, S_OK, INT64_MAX},
        {u"-9223372036854775808", VT_I8, S_OK, INT64_MIN},
        {u"9223372036854775808", VT_I8, DISP_E_OVERFLOW, 0},
        {u"-9223372036854775809", VT_I8, DISP_E_OVERFLOW, 0},
        {u"123456789012345678901234567890123456789012345", VT_I8, DISP_E_OVERFLOW, 0},
        {u"2147483647", VT_I4, S_OK, INT32_MAX},
        {u"-2147483648", VT_I4, S_OK, INT32_MIN},
        {u"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
        {u"", VT_I8, DISP_E_TYPEMISMATCH, 0},
        {u"-", VT_I8, DISP_E_TYPEMISMATCH, 0},
        {u" 1", VT_I8, DISP_E_TYPEMISMATCH, 0},
        {u"1 ", VT_I8, DISP_E_TYPEMISMATCH, 0},
        {u"1.0", VT_I8, DISP_E_TYPEMISMATCH, 0},
        {u"1,000", VT_I8, DISP_E_TYPEMISMATCH, 0},
        {u"--1", VT_I8, DISP_E_TYPEMISMATCH, 0},
        {u"0x10", VT_I8, DISP_E_TYPEMISMATCH, 0},
        {u"\uFF11", VT_I8, DISP_E_TYPEMISMATCH, 0},  // full-width digit one
        {u"1e3", VT_I4, DISP_E_TYPEMISMATCH, 0},
    };
    for (const auto& c : cases) {
        // A narrow label for gtest messages, formed by casting each char16_t to char.
        const std::string name(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        VARIANT source = MakeBstr(c.text);
        VARIANT result;
        VariantInit(&result);
        // Flags 0 means plain conversion: only optional sign followed by ASCII digits is accepted,
        // as the table shows; spaces, separators, hex, exponents and full-width digits all fail.
        const HRESULT hr = VariantChangeType(&result, &source, 0, c.vt);
        EXPECT_EQ(hr, c.hr) << name;
        if (hr == S_OK) {
            EXPECT_EQ(result.vt, c.vt) << name;
            // Reads the union member that matches the target type: llVal for VT_I8, lVal for
            // VT_I4.
            EXPECT_EQ(c.vt == VT_I8 ? result.llVal : result.lVal, c.value) << name;
        } else {
            // Checks that a failed conversion leaves the destination as VariantInit set it.
            EXPECT_EQ(result.vt, VT_EMPTY) << name;  // untouched on failure
        }
        VariantClear(&result);
        VariantClear(&source);
    }
}

TEST(Variant, NumbersConvertBetweenTypes) {
    VARIANT v;
    VariantInit(&v);
    VARIANT out;
    VariantInit(&out);

    // Halves round to even.
    const struct {
        double value;
        LONG expected;
    } rounding[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {-0.6, -1}};
    for (const auto& r : rounding) {
        v.vt = VT_R8;
        v.dblVal = r.value;
        ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_I4), S_OK) << r.value;
        EXPECT_EQ(out.lVal, r.expected) << r.value;
    }
    // The type is still VT_R8 from the loop; 3e9 exceeds INT32_MAX (2147483647), so it overflows.
    v.dblVal = 3e9;
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_I4), DISP_E_OVERFLOW);
    v.vt = VT_I8;
    // 2^40 = 1099511627776 does not fit in 32 bits but converts exactly to a double.
    v.llVal = INT64_C(1) << 40;
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_I4), DISP_E_OVERFLOW);
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 1099511627776.0);

    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_I8), S_OK);
    // VARIANT_TRUE is all bits set, so it widens to -1.
    EXPECT_EQ(out.llVal, -1);

    v.vt = VT_EMPTY;
    // An empty variant converts to zero, while VT_NULL below refuses every target, even text.
    ASSERT_EQ(VariantChangeType(&out, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 0);

    v.vt = VT_NULL;
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &v, 0, VT_BSTR), DISP_E_TYPEMISMATCH);

    VARIANT text = MakeBstr(u"-1.5e2");
    ASSERT_EQ(VariantChangeType(&out, &text, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, -150.0);
    VariantClear(&text);
    // Infinity and NaN names, an exponent without digits, empty text, two signs and a leading
    // space are all rejected as malformed.
    for (const char16_t* bad : {u"inf", u"nan", u"1e", u"", u"+-1", u" 1"}) {
        text = MakeBstr(bad);
        EXPECT_EQ(VariantChangeType(&out, &text, 0, VT_R8), DISP_E_TYPEMISMATCH);
        VariantClear(&text);
    }
    text = MakeBstr(u"1e999");
    // Well-formed text whose value is beyond the double range is reported as overflow, not
    // mismatch.
    EXPECT_EQ(VariantChangeType(&out, &text, 0, VT_R8), DISP_E_OVERFLOW);
    VariantClear(&text);
}

TEST(Variant, ValuesConvertToText) {
    // Takes the variant by value and returns "<failed>" on error, so a failed conversion shows up
    // as a text mismatch in addition to the HRESULT check.
    const auto convert = [](VARIANT v) {
        VARIANT out;
        VariantInit(&out);
        const HRESULT hr = VariantChangeType(&out, &v, 0, VT_BSTR);
        EXPECT_EQ(hr, S_OK);
        std::u16string text = hr == S_OK ? Text(out.bstrVal) : u"<failed>";
        VariantClear(&out);
        return text;
    };
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(convert(v), u"");
    v.vt = VT_I4;
    v.lVal = -42;
    EXPECT_EQ(convert(v), u"-42");
    v.vt = VT_I8;
    v.llVal = INT64_MIN;
    EXPECT_EQ(convert(v), u"-9223372036854775808");
    v.vt = VT_UI8;
    v.ullVal = UINT64_MAX;
    EXPECT_EQ(convert(v), u"18446744073709551615");
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    EXPECT_EQ(convert(v), u"-1");
    v.boolVal = VARIANT_FALSE;
    EXPECT_EQ(convert(v), u"0");

    const struct {
        double value;
        const char16_t* text;
    } reals[] = {{1.5, u"1.5"},
                 {0.1, u"0.1"},
                 {-0.0, u"0"},
                 {1e20, u"1E+20"},
                 {1.0 / 3.0, u"0.333333333333333"},
                 {123456789012.0, u"123456789012"}};
    for (const auto& r : reals) {
        v.vt = VT_R8;
        v.dblVal = r.value;
        EXPECT_EQ(convert(v), r.text) << r.value;
    }

    const struct {
        DATE value;
        const char16_t* text;
    } dates[] = {{45351.0, u"2024/02/29"},       {45351.5, u"2024/02/29 12:00:00"},
                 {-1.25, u"1899/12/29 6:00:00"}, {0.75, u"18:00:00"},
                 {-657434.0, u"0100/01/01"},     {2958465.0, u"9999/12/31"}};
    // Day 0 is 1899/12/30, so 45351.0 is 2024/02/29; a zero fraction prints only the date, a zero
    // whole part (0.75) prints only the time, and hours carry no leading zero.
    for (const auto& d : dates) {
        v.vt = VT_DATE;
        v.date = d.value;
        EXPECT_EQ(convert(v), d.text) << d.value;
    }
}

TEST(Variant, TextToDateAcceptsOnlyRealGregorianDays) {
    const struct {
        const char16_t* text;
        HRESULT hr;
        DATE value;
    } cases[] = {
        {u"2024/02/29", S_OK, 45351.0},
        {u"1899/12/30", S_OK, 0.0},
        {u"1900/01/01", S_OK, 2.0},
        {u"2000/02/29", S_OK, 36585.0},
        {u"0100/01/01", S_OK, -657434.0},
        {u"9999/12/31", S_OK, 2958465.0},
        {u"2024/2/9", S_OK, 45331.0},
        {u"2024/02/29 12:00:00", S_OK, 45351.5},
        {u"2024/02/29 6:00", S_OK, 45351.25},
        {u"1899/12/29 06:00:00", S_OK, -1.25},
        {u"2023/02/29", DISP_E_TYPEMISMATCH, 0},
        {u"1900/02/29", DISP_E_TYPEMISMATCH, 0},
        {u"2024/04/31", DISP_E_TYPEMISMATCH, 0},
        {u"2024/13/01", DISP_E_TYPEMISMATCH, 0},
        {u"2024/00/10", DISP_E_TYPEMISMATCH, 0},
        {u"2024/01/00", DISP_E_TYPEMISMATCH, 0},
        {u"0099/01/01", DISP_E_TYPEMISMATCH, 0},
        {u"-001/01/01", DISP_E_TYPEMISMATCH, 0},
        {u"99/01/01", DISP_E_TYPEMISMATCH, 0},
        {u"2024-02-29", DISP_E_TYPEMISMATCH, 0},
        {u"2024/02/29 24:00:00", DISP_E_TYPEMISMATCH, 0},
        {u"2024/02/29 12:60", DISP_E_TYPEMISMATCH, 0},
        {u"2024/02/29 ", DISP_E_TYPEMISMATCH, 0},
        {u" 2024/02/29", DISP_E_TYPEMISMATCH, 0},
        {u"", DISP_E_TYPEMISMATCH, 0},
    };
    // Worked value: "1899/12/29 06:00:00" gives -1.25, because for a negative date the fraction
    // counts forward from the day, -1 being 1899/12/29 and 0.25 being six hours.
    for (const auto& c : cases) {
        const std::string name(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        VARIANT source = MakeBstr(c.text);
        VARIANT result;
        VariantInit(&result);
        // Only real Gregorian days are accepted: 2000/02/29 is valid but 1900/02/29 is not, years
        // must be four digits from 0100 to 9999, and the hour must be below 24 and the minute
        // below 60.
        EXPECT_EQ(VariantChangeType(&result, &source, 0, VT_DATE), c.hr) << name;
        if (c.hr == S_OK) {
            EXPECT_EQ(result.vt, VT_DATE) << name;
            EXPECT_DOUBLE_EQ(result.date, c.value) << name;
        }
        VariantClear(&source);
    }
}

TEST(Variant, ChangeTypeInPlaceFreesTheSourceAndKeepsItOnFailure) {
    VARIANT v = MakeBstr(u"-77");
    // Source and destination are the same variant, so on success the BSTR is freed and replaced by
    // the integer.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I8), S_OK);
    EXPECT_EQ(v.vt, VT_I8);
    EXPECT_EQ(v.llVal, -77);

    VARIANT bad = MakeBstr(u"x");
    // On failure an in-place conversion keeps the original string, as the two checks after it
    // show.
    EXPECT_EQ(VariantChangeType(&bad, &bad, 0, VT_I8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(bad.vt, VT_BSTR);
    EXPECT_EQ(Text(bad.bstrVal), u"x");
    VariantClear(&bad);

    // A by-reference source converts as the value it refers to.
    BSTR text = SysAllocString(u"12");
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_BYREF | VT_BSTR;
    byref.pbstrVal = &text;
    ASSERT_EQ(VariantChangeType(&v, &byref, 0, VT_I4), S_OK);
    EXPECT_EQ(v.lVal, 12);
    // The by-ref variant never owned the string, so the test frees it itself.
    SysFreeString(text);

    // Arrays and interfaces convert to nothing else.
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    EXPECT_EQ(VariantChangeType(&v, &array, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    VariantClear(&array);
}

TEST(SafeArray, BoundsAndElementsWithLowerBoundZeroAndOne) {
    for (LONG lower : {0, 1}) {
        SAFEARRAY* array = MakeStringArray(lower, {u"a", u"", u"ccc"});
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(SafeArrayGetDim(array), 1u);
        // Starting from -5 shows that each bound below was actually written by the call.
        LONG lbound = -5, ubound = -5;
        ASSERT_EQ(SafeArrayGetLBound(array, 1, &lbound), S_OK);
        ASSERT_EQ(SafeArrayGetUBound(array, 1, &ubound), S_OK);
        EXPECT_EQ(lbound, lower);
        EXPECT_EQ(ubound, lower + 2);
        // The array has one dimension, so dimension 2 is out of range.
        EXPECT_EQ(SafeArrayGetLBound(array, 2, &lbound), DISP_E_BADINDEX);
        VARTYPE vt = VT_EMPTY;
        ASSERT_EQ(SafeArrayGetVartype(array, &vt), S_OK);
        EXPECT_EQ(vt, VT_BSTR);

        LONG index = lower + 2;
        BSTR item = nullptr;
        ASSERT_EQ(SafeArrayGetElement(array, &index, &item), S_OK);
        EXPECT_EQ(Text(item), u"ccc");
        SysFreeString(item);
        // One index below the lower bound and one above the upper bound are both refused, for
        // reads and writes alike.
        for (LONG outside : {lower - 1, lower + 3}) {
            EXPECT_EQ(SafeArrayGetElement(array, &outside, &item), DISP_E_BADINDEX) << outside;
            EXPECT_EQ(SafeArrayPutElement(array, &outside, u"x"), DISP_E_BADINDEX) << outside;
        }

        void* data = nullptr;
        ASSERT_EQ(SafeArrayAccessData(array, &data), S_OK);
        const BSTR* items = static_cast<const BSTR*>(data);
        EXPECT_EQ(Text(items[0]), u"a");
        EXPECT_EQ(Text(items[1]), u"");
        // SafeArrayAccessData locked the array, so destroying it is refused until the matching
        // unaccess.
        EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
        ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
        // The unaccess already brought the lock count back to zero, so a further unlock is
        // refused.
        EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    }
}

TEST(SafeArray, EmptyElementsAndTwoDimensions) {
    // New string elements are null, which reads back as a null copy.
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 1);
    LONG index = 0;
    // The freed pointer just gives item a non-null value, so the check after the read proves
    // SafeArrayGetElement wrote null over it.
    BSTR item = SysAllocString(u"stale");
    SysFreeString(item);
    ASSERT_EQ(SafeArrayGetElement(strings, &index, &item), S_OK);
    EXPECT_EQ(item, nullptr);
    SafeArrayDestroy(strings);

    SAFEARRAY* empty = SafeArrayCreateVector(VT_VARIANT, 1, 0);
    ASSERT_NE(empty, nullptr);
    LONG lbound = 0, ubound = 0;
    SafeArrayGetLBound(empty, 1, &lbound);
    SafeArrayGetUBound(empty, 1, &ubound);
    EXPECT_EQ(lbound, 1);
    // A zero-element vector with lower bound 1 reports an upper bound of 0, one below its lower
    // bound.
    EXPECT_EQ(ubound, 0);
    SafeArrayDestroy(empty);

    // Bounds are given first dimension first; indices and rgsabound run last dimension first.
    const SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 0}};
    SAFEARRAY* grid = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(grid, nullptr);
    SafeArrayGetLBound(grid, 1, &lbound);
    SafeArrayGetUBound(grid, 1, &ubound);
    EXPECT_EQ(lbound, 1);
    EXPECT_EQ(ubound, 2);
    SafeArrayGetUBound(grid, 2, &ubound);
    EXPECT_EQ(ubound, 2);
    for (LONG row = 1; row <= 2; ++row) {
        for (LONG col = 0; col <= 2; ++col) {
            // Indices run last dimension first, so col (dimension 2, 0..2) comes before row
            // (dimension 1, 1..2).
            const LONG indices[2] = {col, row};
            const LONG value = row * 10 + col;
            ASSERT_EQ(SafeArrayPutElement(grid, indices, &value), S_OK);
        }
    }
    // Col varies fastest in memory: row 2, col 0 sits at (2 - 1) * 3 + 0 = 3, holding 20.
    const LONG* cells = static_cast<const LONG*>(grid->pvData);
    EXPECT_EQ(cells[0], 10);
    EXPECT_EQ(cells[1], 11);
    EXPECT_EQ(cells[3], 20);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(grid, &copy), S_OK);
    SafeArrayDestroy(grid);
    // Col 2 and row 2 is the last cell, 2 * 10 + 2 = 22, read from the copy after the original is
    // destroyed.
    const LONG last[2] = {2, 2};
    LONG value = 0;
    ASSERT_EQ(SafeArrayGetElement(copy, last, &value), S_OK);
    EXPECT_EQ(value, 22);
    SafeArrayDestroy(copy);

    // A vector of VT_EMPTY elements and an array with zero dimensions both fail to be created.
    EXPECT_EQ(SafeArrayCreateVector(VT_EMPTY, 0, 1), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, bounds), nullptr);
}
