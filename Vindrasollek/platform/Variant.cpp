/*
 * Implements the VARIANT and SAFEARRAY calls: clearing, deep copying, reading through references,
 * changing type and accessing array elements. A type change first reads through up to two levels
 * of reference (Dereference). Convert then picks a helper by target type, and each helper takes
 * its input from ReadNumber or from parsing a BSTR. A SAFEARRAY descriptor sits 16 bytes into one
 * calloc block, and its element type is kept in that header. The elements live in a second block,
 * and the FADF_BSTR, FADF_VARIANT, FADF_UNKNOWN and FADF_DISPATCH flags decide how elements are
 * freed, copied, read and written. A locked array cannot be destroyed.
 */
#include "platform/Variant.h"

#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/ComInterfaces.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Type classification.

bool IsElementType(VARTYPE base) {
    // Base types that may be array elements or the target of a reference. VT_EMPTY and VT_NULL are
    // not among them, so they pass only as plain variants (see IsVariantType).
    switch (base) {
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_VARIANT:
        case VT_UNKNOWN:
        case VT_DECIMAL:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// True for a type a VARIANT may carry.
bool IsVariantType(VARTYPE vt) {
    // Any reserved bit makes the type invalid, whatever the rest holds.
    if (vt & VT_RESERVED) return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    const VARTYPE modifiers = vt & ~VT_TYPEMASK;
    // Only VT_ARRAY and VT_BYREF may be set above the base type. Both together are accepted: an
    // array by reference takes the VT_ARRAY branch.
    if (modifiers & ~(VT_ARRAY | VT_BYREF)) return false;
    if (modifiers & VT_ARRAY) return IsElementType(base);
    if (modifiers & VT_BYREF) return IsElementType(base);
    // A plain VT_VARIANT is refused: a variant may hold another variant only by reference or as
    // array elements.
    return base == VT_EMPTY || base == VT_NULL || (IsElementType(base) && base != VT_VARIANT);
}

// Bytes per element. 0 marks a type that cannot be an element, and SafeArrayCreate refuses such a
// type. VT_BOOL is 2 because VARIANT_BOOL is 16 bits.
ULONG ElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_DATE:
        case VT_CY:
            return 8;
        case VT_BSTR:
        case VT_UNKNOWN:
        case VT_DISPATCH:
            return sizeof(void*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        case VT_DECIMAL:
            return 16;
        default:
            return 0;
    }
}

// All bytes zero, so vt reads VT_EMPTY and no stale pointer stays in the value union.
void ZeroVariant(VARIANT* var) { std::memset(static_cast<void*>(var), 0, sizeof(VARIANT)); }

// Copies by byte length, so embedded nulls and odd byte lengths survive. A null BSTR stays null;
// callers tell that apart from a failed allocation by checking the source.
BSTR CopyBstr(BSTR text) {
    if (text == nullptr) return nullptr;
    return SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
}

// ---------------------------------------------------------------------------------------------
// Safe-array storage: a 16-byte header (the element type in its last 4 bytes) in front of the
// descriptor, and the elements in a block of their own.

constexpr size_t kArrayHeader = 16;

// SAFEARRAY already holds one bound, so only dims - 1 more are added; 3 dimensions take
// sizeof(SAFEARRAY) plus 2 bounds.
size_t DescriptorSize(UINT dims) { return sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND); }

// The descriptor starts kArrayHeader bytes into its allocation; this gives back the allocation's
// start, for freeing and for the stored type.
char* HeaderOf(SAFEARRAY* array) { return reinterpret_cast<char*>(array) - kArrayHeader; }

// The type goes into the header's last 4 bytes as 32 bits; memcpy avoids any alignment assumption.
// SafeArrayGetVartype reads it back from the same place.
void StoreVartype(SAFEARRAY* array, VARTYPE vt) {
    const uint32_t stored = vt;
    std::memcpy(HeaderOf(array) + kArrayHeader - sizeof stored, &stored, sizeof stored);
}

// Product of all dimensions: a dimension of 0 elements makes the total 0, and bounds of 3 and 4
// elements give 12.
size_t ElementCount(const SAFEARRAY* array) {
    size_t count = 1;
    for (USHORT i = 0; i < array->cDims; ++i) count *= array->rgsabound[i].cElements;
    return count;
}

// The flag that tells ClearElements, SafeArrayCopy and the element accessors that elements own
// something. Every other type is handled as plain bytes.
USHORT FeatureOf(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return FADF_BSTR;
        case VT_UNKNOWN:
            return FADF_UNKNOWN;
        case VT_DISPATCH:
            return FADF_DISPATCH;
        case VT_VARIANT:
            return FADF_VARIANT;
        default:
            return 0;
    }
}

// Allocates a descriptor with `dims` dimensions (bounds zeroed) and its header.
SAFEARRAY* AllocateDescriptor(UINT dims) {
    // calloc leaves the header, the bounds, cLocks and pvData all zero until the caller fills
    // them.
    char* block = static_cast<char*>(std::calloc(1, kArrayHeader + DescriptorSize(dims)));
    if (block == nullptr) return nullptr;
    return reinterpret_cast<SAFEARRAY*>(block + kArrayHeader);
}

// Frees only the descriptor's allocation; the element block must already be freed by the caller.
void FreeDescriptor(SAFEARRAY* array) { std::free(HeaderOf(array)); }

// Releases what the elements own, leaving them zeroed.
void ClearElements(SAFEARRAY* array) {
    // No element block, nothing to release; an array whose flags name no owned resource also falls
    // through untouched.
    if (array->pvData == nullptr) return;
    const size_t count = ElementCount(array);
    if (array->fFeatures & FADF_BSTR) {
        BSTR* items = static_cast<BSTR*>(array->pvData);
        for (size_t i = 0; i < count; ++i) {
            SysFreeString(items[i]);
            items[i] = nullptr;
        }
    } else if (array->fFeatures & FADF_VARIANT) {
        VARIANT* items = static_cast<VARIANT*>(array->pvData);
        for (size_t i = 0; i < count; ++i) {
            VariantClear(&items[i]);
            // The element is zeroed even when VariantClear refused it, for example over a locked
            // nested array, so no stale value is left behind.
            ZeroVariant(&items[i]);
        }
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown** items = static_cast<IUnknown**>(array->pvData);
        for (size_t i = 0; i < count; ++i) {
            if (items[i] != nullptr) items[i]->Release();
            items[i] = nullptr;
        }
    }
}

// Offset of an element in elements, or -1 when an index lies outside its bound.
long long ElementOffset(const SAFEARRAY* array, const LONG* indices) {
    // Index i is matched against rgsabound[i], and rgsabound[0] varies fastest. With rgsabound {3
    // elements from 0, 2 elements from 1}, indices {1, 2} give 1 + (2 - 1) * 3 = 4.
    long long offset = 0;
    long long stride = 1;
    for (USHORT i = 0; i < array->cDims; ++i) {
        const SAFEARRAYBOUND& bound = array->rgsabound[i];
        // Worked in long long, so a LONG index minus a LONG lower bound cannot overflow, and the
        // ULONG count compares without sign trouble.
        const long long position = static_cast<long long>(indices[i]) - bound.lLbound;
        if (position < 0 || position >= static_cast<long long>(bound.cElements)) return -1;
        offset += position * stride;
        stride *= bound.cElements;
    }
    return offset;
}

// Byte address of one element inside pvData, from ElementOffset times cbElements; DISP_E_BADINDEX
// when any index is out of its bound. No lock is taken.
HRESULT ElementAddress(SAFEARRAY* array, const LONG* indices, char** element) {
    if (array == nullptr || indices == nullptr) return E_INVALIDARG;
    const long long offset = ElementOffset(array, indices);
    if (offset < 0) return DISP_E_BADINDEX;
    *element = static_cast<char*>(array->pvData) + offset * array->cbElements;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// By-reference values.

// Fills `value` with a shallow (non-owning) copy of what a by-reference variant refers to;
// variants that are not by reference are copied as they are.
HRESULT Dereference(const VARIANT* src, VARIANT* value) {
    *value = *src;
    // A variant may refer to another variant, which may itself refer to a value.
    for (int depth = 0; depth < 2 && (value->vt & VT_BYREF); ++depth) {
        // The referenced type without the reference bit; VT_ARRAY stays set for an array by
        // reference.
        const VARTYPE vt = value->vt & ~VT_BYREF;
        void* ref = value->byref;
        // A null reference has nothing to read and fails the whole call.
        if (ref == nullptr) return E_INVALIDARG;
        if (vt == VT_VARIANT) {
            *value = *static_cast<const VARIANT*>(ref);
            continue;
        }
        if (vt == VT_DECIMAL) {
            // A DECIMAL fills all 16 bytes of a variant, its reserved field lying where vt is. It
            // is copied whole, then vt is written over that field.
            std::memcpy(static_cast<void*>(value), ref, 16);
            value->vt = VT_DECIMAL;
            continue;
        }
        VARIANT plain;
        ZeroVariant(&plain);
        plain.vt = vt;
        // For an array by reference only the SAFEARRAY pointer is read; otherwise ElementSize of
        // the base type, from the start of the value union.
        const size_t size = (vt & VT_ARRAY) ? sizeof(SAFEARRAY*) : ElementSize(vt);
        std::memcpy(&plain.llVal, ref, size);
        *value = plain;
    }
    // A reference still left after two levels, such as a variant reference to a variant reference
    // to a variant reference, is refused.
    if (value->vt & VT_BYREF) return DISP_E_BADVARTYPE;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Numbers.

using Int128 = __int128;

// The value of a numeric source, as an exact integer or as a floating value.
struct Number {
    // Picks the field that holds the value: real when true, integer otherwise.
    bool isFloat;
    // 128 bits hold both the full unsigned and the full signed 64-bit ranges, so range checks
    // never wrap.
    Int128 integer;
    double real;
};

struct IntegerRange {
    Int128 min;
    Int128 max;
};

// Bounds of each integer target; also tells Convert whether a target is an integer. VT_BOOL is not
// among them and goes to ToBool.
bool IntegerRangeOf(VARTYPE vt, IntegerRange* range) {
    switch (vt) {
        case VT_I1:
            *range = {INT8_MIN, INT8_MAX};
            return true;
        case VT_UI1:
            *range = {0, UINT8_MAX};
            return true;
        case VT_I2:
            *range = {INT16_MIN, INT16_MAX};
            return true;
        case VT_UI2:
            *range = {0, UINT16_MAX};
            return true;
        case VT_I4:
        case VT_INT:
            *range = {INT32_MIN, INT32_MAX};
            return true;
        case VT_UI4:
        case VT_UINT:
            *range = {0, UINT32_MAX};
            return true;
        case VT_I8:
            *range = {INT64_MIN, INT64_MAX};
            return true;
        case VT_UI8:
            *range = {0, UINT64_MAX};
            return true;
        default:
            return false;
    }
}

// Reads a numeric (or empty, or boolean) value; false for every other type.
bool ReadNumber(const VARIANT& value, Number* number) {
    *number = {false, 0, 0.0};
    // VT_EMPTY reads as the integer 0; any type without a case, such as VT_BSTR or VT_NULL, yields
    // false.
    switch (value.vt) {
        case VT_EMPTY:
            return true;
        case VT_I1:
            // CHAR may be unsigned on some platforms; the cast keeps the value in -128..127.
            number->integer = static_cast<signed char>(value.cVal);
            return true;
        case VT_UI1:
            number->integer = value.bVal;
            return true;
        case VT_I2:
            number->integer = value.iVal;
            return true;
        case VT_UI2:
            number->integer = value.uiVal;
            return true;
        case VT_BOOL:
            // VARIANT_TRUE is -1, so true reads as -1: converting it to VT_UI1 fails with
            // DISP_E_OVERFLOW, and to text it gives "-1".
            number->integer = value.boolVal;
            return true;
        case VT_I4:
        case VT_INT:
            number->integer = value.lVal;
            return true;
        case VT_UI4:
        case VT_UINT:
            number->integer = value.ulVal;
            return true;
        case VT_I8:
            number->integer = value.llVal;
            return true;
        case VT_UI8:
            number->integer = value.ullVal;
            return true;
        case VT_R4:
            number->isFloat = true;
            number->real = value.fltVal;
            return true;
        case VT_R8:
            number->isFloat = true;
            number->real = value.dblVal;
            return true;
        case VT_DATE:
            number->isFloat = true;
            number->real = value.date;
            return true;
        default:
            return false;
    }
}

// Exactly an optional sign followed by ASCII decimal digits. DISP_E_TYPEMISMATCH for any other
// text, DISP_E_OVERFLOW for a number outside [range].
HRESULT ParseInteger(BSTR text, const IntegerRange& range, Int128* value) {
    const UINT length = SysStringLen(text);
    UINT pos = 0;
    bool negative = false;
    // At most one sign is taken, so "+-5" fails on the second sign as a non-digit.
    if (pos < length && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    // An empty text, or a sign alone, is not a number.
    if (pos == length) return DISP_E_TYPEMISMATCH;
    // Past this bound the magnitude is out of every range; keep reading to check the form.
    constexpr Int128 kCap = static_cast<Int128>(1) << 100;
    Int128 magnitude = 0;
    for (; pos < length; ++pos) {
        const char16_t c = text[pos];
        // No spaces, separators or fraction are accepted: " 5" and "2.5" are both
        // DISP_E_TYPEMISMATCH.
        if (c < u'0' || c > u'9') return DISP_E_TYPEMISMATCH;
        if (magnitude < kCap) magnitude = magnitude * 10 + (c - u'0');
    }
    const Int128 result = negative ? -magnitude : magnitude;
    // A form that is valid but out of range is DISP_E_OVERFLOW: "-300" for VT_I1 falls below -128.
    if (result < range.min || result > range.max) return DISP_E_OVERFLOW;
    *value = result;
    return S_OK;
}

// Decimal text: optional sign, digits with an optional fraction, optional exponent.
HRESULT ParseReal(BSTR text, double* value) {
    const UINT length = SysStringLen(text);
    std::string ascii;
    ascii.reserve(length);
    for (UINT i = 0; i < length; ++i) {
        const char16_t c = text[i];
        // Non-ASCII characters can never form a number here, and ruling them out lets the text be
        // narrowed byte by byte.
        if (c > 0x7F) return DISP_E_TYPEMISMATCH;
        ascii.push_back(static_cast<char>(c));
    }
    size_t pos = 0;
    bool negative = false;
    if (pos < ascii.size() && (ascii[pos] == '+' || ascii[pos] == '-')) {
        negative = ascii[pos] == '-';
        ++pos;
    }
    // from_chars reads no sign; and it would read "inf" and "nan", which are not numbers here.
    if (pos == ascii.size() || ascii[pos] == '+' || ascii[pos] == '-') return DISP_E_TYPEMISMATCH;
    // The first character after the sign must be a digit or a point, which also rules out leading
    // spaces.
    if (ascii[pos] != '.' && (ascii[pos] < '0' || ascii[pos] > '9')) return DISP_E_TYPEMISMATCH;
    double parsed = 0.0;
    const char* begin = ascii.data() + pos;
    const char* end = ascii.data() + ascii.size();
    // General format takes both fixed and exponent forms, such as "1.5e3".
    const auto [ptr, ec] = std::from_chars(begin, end, parsed, std::chars_format::general);
    // Unread characters after the number make the whole text invalid: "12abc" is a type mismatch.
    if (ptr != end) return DISP_E_TYPEMISMATCH;
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is an error.
        const bool tiny = std::strtod(std::string(begin, end).c_str(), nullptr) == 0.0;
        if (!tiny) return DISP_E_OVERFLOW;
        parsed = 0.0;
    } else if (ec != std::errc()) {
        return DISP_E_TYPEMISMATCH;
    }
    *value = negative ? -parsed : parsed;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Dates: days since 1899-12-30, the fraction is the time of day.

constexpr double kMinDate = -657434.0;  // 0100-01-01
constexpr double kMaxDate = 2958465.0;  // 9999-12-31
constexpr long kSecondsPerDay = 86400;

// Proleptic Gregorian count in 400-year eras of 146097 days, with years starting in March so a
// leap day falls last. For 1970-01-01, fromEpoch is 0, giving serial 25569.
long long DaysFromCivil(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long fromEpoch = static_cast<long long>(era) * 146097 + doe - 719468;
    // 1899-12-30 is 25569 days before 1970-01-01.
    return fromEpoch + 25569;
}

// Inverse of DaysFromCivil: serial 25569 maps back to 1970, month 1, day 1.
void CivilFromDays(long long serial, int* year, int* month, int* day) {
    const long long z = serial - 25569 + 719468;
    // Floor division, so serials before the era's start land in the previous era and not in era 0.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) {
        // Gregorian rule: divisible by 4, except centuries not divisible by 400.
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return leap ? 29 : 28;
    }
    return kDays[month - 1];
}

// Reads between `minDigits` and `maxDigits` ASCII digits at `pos`.
bool ReadDigits(BSTR text, UINT length, UINT* pos, UINT minDigits, UINT maxDigits, int* value) {
    UINT count = 0;
    int result = 0;
    // Reading stops at maxDigits without checking what follows; "12345/1/1" reads year 1234, then
    // fails on '5' where '/' is expected.
    while (*pos < length && count < maxDigits && text[*pos] >= u'0' && text[*pos] <= u'9') {
        result = result * 10 + (text[*pos] - u'0');
        ++*pos;
        ++count;
    }
    if (count < minDigits) return false;
    *value = result;
    return true;
}

bool ReadChar(BSTR text, UINT length, UINT* pos, char16_t expected) {
    if (*pos >= length || text[*pos] != expected) return false;
    ++*pos;
    return true;
}

// "yyyy/m/d" (month and day of one or two digits) with an optional " h:mm" or " h:mm:ss".
HRESULT ParseDate(BSTR text, DATE* value) {
    const UINT length = SysStringLen(text);
    UINT pos = 0;
    int year, month, day;
    // The date part is required and must come first, with exactly four year digits.
    if (!ReadDigits(text, length, &pos, 4, 4, &year) || !ReadChar(text, length, &pos, u'/') ||
        !ReadDigits(text, length, &pos, 1, 2, &month) || !ReadChar(text, length, &pos, u'/') ||
        !ReadDigits(text, length, &pos, 1, 2, &day)) {
        return DISP_E_TYPEMISMATCH;
    }
    int hour = 0, minute = 0, second = 0;
    if (pos < length) {
        if (!ReadChar(text, length, &pos, u' ') || !ReadDigits(text, length, &pos, 1, 2, &hour) ||
            !ReadChar(text, length, &pos, u':') || !ReadDigits(text, length, &pos, 2, 2, &minute)) {
            return DISP_E_TYPEMISMATCH;
        }
        if (pos < length) {
            if (!ReadChar(text, length, &pos, u':') ||
                !ReadDigits(text, length, &pos, 2, 2, &second)) {
                return DISP_E_TYPEMISMATCH;
            }
        }
        // Any text left after the time makes the whole string invalid.
        if (pos != length) return DISP_E_TYPEMISMATCH;
    }
    // Checked only after parsing, so a well-formed but impossible value such as 29 February in a
    // year not divisible by 4, or hour 24, is a type mismatch.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) {
        return DISP_E_TYPEMISMATCH;
    }
    const double days = static_cast<double>(DaysFromCivil(year, month, day));
    const double time = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
    *value = days < 0 ? days - time : days + time;
    return S_OK;
}

// "yyyy/MM/dd", followed by " H:mm:ss" unless the time is midnight; the time alone for a time
// on day 0 (1899-12-30), as the Japanese short date and long time formats write them.
std::u16string FormatDate(DATE value) {
    // trunc keeps the day part of a negative serial on the zero side, matching how ParseDate built
    // it.
    double whole = std::trunc(value);
    // Rounded to the nearest second; a fraction that rounds up to a full day, as 1.9999999 does,
    // carries into the next day at midnight.
    long seconds = std::lround(std::fabs(value - whole) * kSecondsPerDay);
    if (seconds >= kSecondsPerDay) {
        whole += 1.0;
        seconds = 0;
    }
    char buffer[48];
    int written = 0;
    // Day 0 has no date part: 0.5 formats as "12:00:00".
    if (whole != 0.0) {
        int year, month, day;
        CivilFromDays(static_cast<long long>(whole), &year, &month, &day);
        written = std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d", year, month, day);
    }
    if (whole == 0.0 || seconds != 0) {
        // The hour is not zero-padded, so 9:05 in the morning comes out as "9:05:00".
        written +=
            std::snprintf(buffer + written, sizeof buffer - written, "%s%ld:%02ld:%02ld",
                          whole == 0.0 ? "" : " ", seconds / 3600, seconds / 60 % 60, seconds % 60);
    }
    return std::u16string(buffer, buffer + written);
}

// ---------------------------------------------------------------------------------------------
// Conversions into a fresh variant.

BSTR AsciiBstr(const char* text, int length) {
    // SysAllocStringLen with no source leaves the characters to be filled; each byte is widened to
    // one UTF-16 unit.
    BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (result == nullptr) return nullptr;
    for (int i = 0; i < length; ++i) result[i] = static_cast<unsigned char>(text[i]);
    return result;
}

HRESULT ToBstr(const VARIANT& value, VARIANT* out) {
    BSTR text = nullptr;
    Number number;
    // Dates are handled before ReadNumber, which would otherwise print them as plain floating
    // numbers.
    if (value.vt == VT_DATE) {
        // One day of slack at each end lets times on the first and last days pass; NaN fails both
        // comparisons and is an overflow.
        if (!(value.date > kMinDate - 1.0 && value.date < kMaxDate + 1.0)) return DISP_E_OVERFLOW;
        const std::u16string formatted = FormatDate(value.date);
        text = SysAllocStringLen(formatted.data(), static_cast<UINT>(formatted.size()));
    } else if (value.vt == VT_EMPTY) {
        // VT_EMPTY becomes an empty string here; ReadNumber would have read it as 0 and printed
        // "0".
        text = SysAllocStringLen(nullptr, 0);
    } else if (ReadNumber(value, &number)) {
        char buffer[64];
        int length;
        if (!number.isFloat) {
            // Only VT_UI8 can exceed INT64_MAX, and it must print unsigned to keep its value.
            if (number.integer > INT64_MAX) {
                length = std::snprintf(buffer, sizeof buffer, "%llu",
                                       static_cast<unsigned long long>(number.integer));
            } else {
                length = std::snprintf(buffer, sizeof buffer, "%lld",
                                       static_cast<long long>(number.integer));
            }
        } else if (number.real == 0.0) {
            // This branch turns -0.0 into "0", where %G would have written "-0".
            length = std::snprintf(buffer, sizeof buffer, "0");
        } else {
            // Significant digits of the type: 15 for doubles, 7 for floats.
            length = std::snprintf(buffer, sizeof buffer, value.vt == VT_R4 ? "%.7G" : "%.15G",
                                   number.real);
        }
        text = AsciiBstr(buffer, length);
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    if (text == nullptr) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = text;
    return S_OK;
}

// The value is already range-checked, so each cast only narrows it to the union member named by
// vt.
void StoreInteger(VARTYPE vt, Int128 value, VARIANT* out) {
    out->vt = vt;
    switch (vt) {
        case VT_I1:
            out->cVal = static_cast<CHAR>(value);
            break;
        case VT_UI1:
            out->bVal = static_cast<BYTE>(value);
            break;
        case VT_I2:
            out->iVal = static_cast<SHORT>(value);
            break;
        case VT_UI2:
            out->uiVal = static_cast<USHORT>(value);
            break;
        case VT_I4:
        case VT_INT:
            out->lVal = static_cast<LONG>(value);
            break;
        case VT_UI4:
        case VT_UINT:
            out->ulVal = static_cast<ULONG>(value);
            break;
        case VT_I8:
            out->llVal = static_cast<LONGLONG>(value);
            break;
        case VT_UI8:
            out->ullVal = static_cast<ULONGLONG>(value);
            break;
        default:
            break;
    }
}

HRESULT ToInteger(const VARIANT& value, VARTYPE vt, const IntegerRange& range, VARIANT* out) {
    Int128 result = 0;
    Number number;
    // Text goes through ParseInteger, so it keeps its own errors: "2.5" is a type mismatch, not a
    // rounded 2.
    if (value.vt == VT_BSTR) {
        const HRESULT hr = ParseInteger(value.bstrVal, range, &result);
        if (FAILED(hr)) return hr;
    } else if (ReadNumber(value, &number)) {
        if (number.isFloat) {
            // Halves round to the even neighbour, as OLE Automation rounds.
            const double rounded = std::nearbyint(number.real);
            // The 2^64 bounds keep the Int128 cast defined and reject NaN and infinities; the
            // exact target range is checked next, so 300.4 for VT_UI1 rounds to 300 and overflows.
            if (!(rounded >= -1.8446744073709552e19 && rounded < 1.8446744073709552e19)) {
                return DISP_E_OVERFLOW;
            }
            result = static_cast<Int128>(rounded);
        } else {
            result = number.integer;
        }
        if (result < range.min || result > range.max) return DISP_E_OVERFLOW;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    StoreInteger(vt, result, out);
    return S_OK;
}

HRESULT ToReal(const VARIANT& value, VARTYPE vt, VARIANT* out) {
    double result = 0.0;
    Number number;
    if (value.vt == VT_BSTR) {
        const HRESULT hr = ParseReal(value.bstrVal, &result);
        if (FAILED(hr)) return hr;
    } else if (ReadNumber(value, &number)) {
        // A 64-bit integer beyond 2^53 may lose low digits on the way to double; no error is
        // raised for that.
        result = number.isFloat ? number.real : static_cast<double>(number.integer);
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    if (vt == VT_R4) {
        // Only finite values are checked: 1e39 fails as VT_R4, while an infinity passes through
        // the float cast unchanged.
        if (std::isfinite(result) && std::fabs(result) > FLT_MAX) return DISP_E_OVERFLOW;
        out->vt = VT_R4;
        out->fltVal = static_cast<float>(result);
    } else {
        out->vt = VT_R8;
        out->dblVal = result;
    }
    return S_OK;
}

HRESULT ToDate(const VARIANT& value, VARIANT* out) {
    DATE result = 0.0;
    Number number;
    if (value.vt == VT_BSTR) {
        const HRESULT hr = ParseDate(value.bstrVal, &result);
        if (FAILED(hr)) return hr;
    } else if (ReadNumber(value, &number)) {
        result = number.isFloat ? number.real : static_cast<double>(number.integer);
        if (!(result > kMinDate - 1.0 && result < kMaxDate + 1.0)) return DISP_E_OVERFLOW;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    out->vt = VT_DATE;
    out->date = result;
    return S_OK;
}

HRESULT ToBool(const VARIANT& value, VARIANT* out) {
    Number number;
    bool result = false;
    if (value.vt == VT_BSTR) {
        Int128 parsed = 0;
        // Text must be a whole number within 64 bits: "0" is false, "5" is true, "true" is a type
        // mismatch.
        const HRESULT hr = ParseInteger(value.bstrVal, {INT64_MIN, INT64_MAX}, &parsed);
        if (FAILED(hr)) return hr;
        result = parsed != 0;
    } else if (ReadNumber(value, &number)) {
        // Any nonzero value is true, NaN included, since NaN compares unequal to 0.0.
        result = number.isFloat ? number.real != 0.0 : number.integer != 0;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    out->vt = VT_BOOL;
    out->boolVal = result ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT Convert(const VARIANT& value, VARTYPE vt, VARIANT* out) {
    // VT_NULL converts to nothing; only a VT_NULL target is handled, as a plain copy in
    // VariantChangeTypeEx.
    if (value.vt == VT_NULL) return DISP_E_TYPEMISMATCH;
    IntegerRange range;
    // Integer targets share one path, with the range giving the bounds.
    if (IntegerRangeOf(vt, &range)) return ToInteger(value, vt, range, out);
    switch (vt) {
        case VT_BSTR:
            return ToBstr(value, out);
        case VT_R8:
        case VT_R4:
            return ToReal(value, vt, out);
        case VT_DATE:
            return ToDate(value, out);
        case VT_BOOL:
            return ToBool(value, out);
        default:
            // Targets such as VT_EMPTY, VT_NULL, VT_CY, VT_DECIMAL or interfaces are never
            // produced by a conversion.
            return DISP_E_TYPEMISMATCH;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Variants.

void VariantInit(VARIANTARG* var) {
    // Only vt and the reserved words are set; the value bits keep whatever they held.
    if (var == nullptr) return;
    var->vt = VT_EMPTY;
    var->wReserved1 = 0;
    var->wReserved2 = 0;
    var->wReserved3 = 0;
}

HRESULT VariantClear(VARIANTARG* var) {
    if (var == nullptr) return E_INVALIDARG;
    const VARTYPE vt = var->vt;
    // A variant of unknown type is left untouched, since there is no way to tell what it owns.
    if (!IsVariantType(vt)) return DISP_E_BADVARTYPE;
    // A by-reference variant owns nothing, so only the variant itself is reset.
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            // Destroying a locked array fails, and the variant then keeps its array and type.
            const HRESULT hr = SafeArrayDestroy(var->parray);
            if (FAILED(hr)) return hr;
        } else if (vt == VT_BSTR) {
            SysFreeString(var->bstrVal);
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (var->punkVal != nullptr) var->punkVal->Release();
        }
    }
    ZeroVariant(var);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    // Copying onto itself must not proceed: clearing dest would free what src still refers to.
    if (dest == src) return S_OK;
    if (!IsVariantType(src->vt)) return DISP_E_BADVARTYPE;
    // The whole copy is built before dest is cleared, so a failed copy leaves dest as it was.
    VARIANT copy = *src;
    const VARTYPE vt = src->vt;
    if (!(vt & VT_BYREF)) {
        if (vt & VT_ARRAY) {
            copy.parray = nullptr;
            if (src->parray != nullptr) {
                const HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
                if (FAILED(hr)) return hr;
            }
        } else if (vt == VT_BSTR) {
            copy.bstrVal = CopyBstr(src->bstrVal);
            // A null BSTR is a valid empty string and is copied as null; only a failed allocation
            // of a non-null one is an error.
            if (src->bstrVal != nullptr && copy.bstrVal == nullptr) return E_OUTOFMEMORY;
        } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
            if (copy.punkVal != nullptr) copy.punkVal->AddRef();
        }
    }
    // dest is cleared only now; if that fails, the new copy is released and dest keeps its old
    // value.
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    // Anything not by reference is an ordinary copy.
    if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
    if (!IsVariantType(src->vt)) return DISP_E_BADVARTYPE;
    VARIANT value;
    // Dereference yields a borrowed view; VariantCopy then makes the owned copy, so a referenced
    // BSTR comes back as a new string.
    HRESULT hr = Dereference(src, &value);
    if (FAILED(hr)) return hr;
    VARIANT copy;
    VariantInit(&copy);
    hr = VariantCopy(&copy, &value);
    if (FAILED(hr)) return hr;
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
    // Locale and flags are accepted, but VariantChangeTypeEx ignores both.
    return VariantChangeTypeEx(dest, src, LOCALE_USER_DEFAULT, flags, vt);
}

HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID, USHORT, VARTYPE vt) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if (!IsVariantType(src->vt)) return DISP_E_BADVARTYPE;
    // A by-reference target is never produced; the target type must itself be one a VARIANT can
    // carry.
    if ((vt & VT_BYREF) || (vt != VT_EMPTY && vt != VT_NULL && !IsVariantType(vt))) {
        return DISP_E_BADVARTYPE;
    }
    VARIANT value;
    HRESULT hr = Dereference(src, &value);
    if (FAILED(hr)) return hr;
    VARIANT result;
    VariantInit(&result);
    // The value union is zeroed too, so narrow results such as VT_I1 leave no stray bytes above
    // them.
    result.llVal = 0;
    // Same type, arrays and VT_NULL included, is a deep copy and involves no conversion.
    if (value.vt == vt) {
        hr = VariantCopy(&result, &value);
    } else if ((value.vt & VT_ARRAY) || (vt & VT_ARRAY)) {
        hr = DISP_E_TYPEMISMATCH;
    } else {
        hr = Convert(value, vt, &result);
    }
    if (FAILED(hr)) return hr;
    // result is complete before dest is cleared, so dest may be src itself: a BSTR is parsed
    // before it is freed.
    hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *dest = result;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Safe arrays.

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
    // cDims is a USHORT, which bounds the count of dimensions at 0xFFFF.
    if (dims == 0 || dims > 0xFFFF || bounds == nullptr) return nullptr;
    const ULONG size = ElementSize(vt);
    // A type without an element size cannot be stored, for example VT_EMPTY.
    if (size == 0) return nullptr;
    size_t count = 1;
    for (UINT i = 0; i < dims; ++i) {
        const size_t elements = bounds[i].cElements;
        // Keeps count * size within size_t across all dimensions; a dimension of 0 elements makes
        // the total 0, so no later check is needed.
        if (elements != 0 && count > SIZE_MAX / size / elements) return nullptr;
        count *= elements;
    }
    SAFEARRAY* array = AllocateDescriptor(dims);
    if (array == nullptr) return nullptr;
    array->cDims = static_cast<USHORT>(dims);
    // FADF_HAVEVARTYPE tells SafeArrayGetVartype to read the type from the header rather than
    // guess it from the other flags.
    array->fFeatures = FADF_HAVEVARTYPE | FeatureOf(vt);
    array->cbElements = size;
    array->cLocks = 0;
    // Bounds are stored in reverse: rgsabound[0] is the last bound given, varying fastest in
    // ElementOffset, and SafeArrayGetLBound(array, 1) returns bounds[0].
    for (UINT i = 0; i < dims; ++i) array->rgsabound[dims - 1 - i] = bounds[i];
    StoreVartype(array, vt);
    // Zeroed elements are empty strings, empty variants and null interfaces.
    array->pvData = std::calloc(count == 0 ? 1 : count, size);
    if (array->pvData == nullptr) {
        FreeDescriptor(array);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count) {
    const SAFEARRAYBOUND bound = {count, lowerBound};
    return SafeArrayCreate(vt, 1, &bound);
}

// A null array counts as destroyed.
HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array == nullptr) return S_OK;
    // A locked array is left intact.
    if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    // Elements are released before their block and descriptor are freed, since releasing them
    // reads the descriptor's flags and bounds.
    ClearElements(array);
    std::free(array->pvData);
    FreeDescriptor(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
    if (copy == nullptr) return E_INVALIDARG;
    *copy = nullptr;
    if (array == nullptr) return S_OK;
    SAFEARRAY* result = AllocateDescriptor(array->cDims);
    if (result == nullptr) return E_OUTOFMEMORY;
    // Copies the header too, so the stored type, flags, bounds and element size match the source.
    std::memcpy(HeaderOf(result), HeaderOf(array), kArrayHeader + DescriptorSize(array->cDims));
    // The copy starts unlocked; pvData is reset so the source's block is never shared with it.
    result->cLocks = 0;
    result->pvData = nullptr;
    const size_t count = ElementCount(array);
    const size_t bytes = count * array->cbElements;
    // The block is zeroed, so a failure partway through leaves only valid null entries for
    // SafeArrayDestroy to release.
    result->pvData = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (result->pvData == nullptr) {
        FreeDescriptor(result);
        return E_OUTOFMEMORY;
    }
    // A source with no element block yields a copy whose elements are all zero.
    if (array->pvData == nullptr) {
        *copy = result;
        return S_OK;
    }
    if (array->fFeatures & FADF_BSTR) {
        const BSTR* from = static_cast<const BSTR*>(array->pvData);
        BSTR* to = static_cast<BSTR*>(result->pvData);
        for (size_t i = 0; i < count; ++i) {
            to[i] = CopyBstr(from[i]);
            if (from[i] != nullptr && to[i] == nullptr) {
                SafeArrayDestroy(result);
                return E_OUTOFMEMORY;
            }
        }
    } else if (array->fFeatures & FADF_VARIANT) {
        const VARIANT* from = static_cast<const VARIANT*>(array->pvData);
        VARIANT* to = static_cast<VARIANT*>(result->pvData);
        for (size_t i = 0; i < count; ++i) {
            const HRESULT hr = VariantCopy(&to[i], &from[i]);
            if (FAILED(hr)) {
                SafeArrayDestroy(result);
                return hr;
            }
        }
    } else {
        // Plain bytes are copied as they are; interface pointers copied this way still need one
        // AddRef each, done next.
        std::memcpy(result->pvData, array->pvData, bytes);
        if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            IUnknown** items = static_cast<IUnknown**>(result->pvData);
            for (size_t i = 0; i < count; ++i) {
                if (items[i] != nullptr) items[i]->AddRef();
            }
        }
    }
    *copy = result;
    return S_OK;
}

// A null array reads as 0, with no error.
UINT SafeArrayGetDim(SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array == nullptr ? 0 : array->cbElements; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lowerBound) {
    if (array == nullptr || lowerBound == nullptr) return E_INVALIDARG;
    // Dimensions count from 1, in the order the bounds were given to SafeArrayCreate.
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    *lowerBound = array->rgsabound[array->cDims - dim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upperBound) {
    if (array == nullptr || upperBound == nullptr) return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& bound = array->rgsabound[array->cDims - dim];
    *upperBound = static_cast<LONG>(static_cast<long long>(bound.lLbound) + bound.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
    if (array == nullptr || vt == nullptr) return E_INVALIDARG;
    // Arrays made here always carry the flag; without it the type is inferred from the ownership
    // flags, and an array of plain values gives E_INVALIDARG.
    if (array->fFeatures & FADF_HAVEVARTYPE) {
        uint32_t stored;
        std::memcpy(&stored, HeaderOf(array) + kArrayHeader - sizeof stored, sizeof stored);
        *vt = static_cast<VARTYPE>(stored);
    } else if (array->fFeatures & FADF_BSTR) {
        *vt = VT_BSTR;
    } else if (array->fFeatures & FADF_VARIANT) {
        *vt = VT_VARIANT;
    } else if (array->fFeatures & FADF_DISPATCH) {
        *vt = VT_DISPATCH;
    } else if (array->fFeatures & FADF_UNKNOWN) {
        *vt = VT_UNKNOWN;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

// The address is inside pvData, and no lock is taken on the array.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element) {
    if (element == nullptr) return E_INVALIDARG;
    char* address = nullptr;
    const HRESULT hr = ElementAddress(array, indices, &address);
    if (FAILED(hr)) return hr;
    *element = address;
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value) {
    if (value == nullptr) return E_INVALIDARG;
    char* element = nullptr;
    HRESULT hr = ElementAddress(array, indices, &element);
    if (FAILED(hr)) return hr;
    // The caller receives an owned value: a new BSTR, a copied variant, or an interface with one
    // more reference; other types are copied byte for byte.
    if (array->fFeatures & FADF_BSTR) {
        const BSTR source = *reinterpret_cast<BSTR*>(element);
        const BSTR copy = CopyBstr(source);
        if (source != nullptr && copy == nullptr) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(value) = copy;
    } else if (array->fFeatures & FADF_VARIANT) {
        VARIANT* out = static_cast<VARIANT*>(value);
        // out is initialised first, so VariantCopy's clear of it does not free whatever the
        // caller's memory held.
        VariantInit(out);
        hr = VariantCopy(out, reinterpret_cast<VARIANT*>(element));
        if (FAILED(hr)) return hr;
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* object = *reinterpret_cast<IUnknown**>(element);
        if (object != nullptr) object->AddRef();
        *static_cast<IUnknown**>(value) = object;
    } else {
        std::memcpy(value, element, array->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value) {
    char* element = nullptr;
    HRESULT hr = ElementAddress(array, indices, &element);
    if (FAILED(hr)) return hr;
    if (array->fFeatures & FADF_BSTR) {
        // For string arrays value is the BSTR itself, not a pointer to one; a null BSTR is stored
        // as null.
        const BSTR source = static_cast<BSTR>(const_cast<void*>(value));
        const BSTR copy = CopyBstr(source);
        // The new copy is made before the old string is freed, so a failed allocation leaves the
        // element unchanged.
        if (source != nullptr && copy == nullptr) return E_OUTOFMEMORY;
        BSTR* slot = reinterpret_cast<BSTR*>(element);
        SysFreeString(*slot);
        *slot = copy;
    } else if (array->fFeatures & FADF_VARIANT) {
        if (value == nullptr) return E_INVALIDARG;
        // VariantCopy clears the old element before storing the new one.
        hr = VariantCopy(reinterpret_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
        if (FAILED(hr)) return hr;
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        // For interface arrays value is the interface pointer itself, and null is allowed.
        IUnknown* object = static_cast<IUnknown*>(const_cast<void*>(value));
        // AddRef comes before Release, so storing the object the slot already holds never drops
        // its count to zero.
        if (object != nullptr) object->AddRef();
        IUnknown** slot = reinterpret_cast<IUnknown**>(element);
        if (*slot != nullptr) (*slot)->Release();
        *slot = object;
    } else {
        if (value == nullptr) return E_INVALIDARG;
        // For other types value points to cbElements bytes of data.
        std::memcpy(element, value, array->cbElements);
    }
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    // cLocks is updated atomically, so concurrent lock and unlock calls do not lose counts.
    std::atomic_ref<ULONG> locks(array->cLocks);
    // The lock count is a 16-bit quantity on Windows; more nested locks are refused there too.
    if (locks.fetch_add(1) >= 0xFFFF) {
        locks.fetch_sub(1);
        return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
    if (array == nullptr) return E_INVALIDARG;
    std::atomic_ref<ULONG> locks(array->cLocks);
    ULONG current = locks.load();
    do {
        // Unlocking an unlocked array fails and never wraps below zero; the exchange retries while
        // another thread changes the count.
        if (current == 0) return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, current - 1));
    return S_OK;
}

// Each successful call locks the array once, so SafeArrayDestroy refuses it until
// SafeArrayUnaccessData unlocks it again.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
    if (array == nullptr || data == nullptr) return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr)) return hr;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }
