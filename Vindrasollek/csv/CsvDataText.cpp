#include "csv/CsvDataText.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string_view>
#include <vector>

#include "csv/CLCAccCsvFile.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"

namespace {

constexpr size_t kLimit = CLCAccCsvFile::kMaxFileSize;

// UTF-16 units converted at a time: the text never grows more than twice this many bytes past
// the limit before the conversion notices and stops.
constexpr size_t kPieceUnits = 64 * 1024;
// Room the text is given beyond the limit, so that its last piece needs no larger buffer.
constexpr size_t kSlack = 2 * kPieceUnits + 2;

CsvDataText Unusable() { return CsvDataText{}; }

CsvDataText Usable() {
    CsvDataText data;
    data.usable = true;
    return data;
}

CsvDataText TooLarge() {
    CsvDataText data = Usable();
    data.tooLarge = true;
    return data;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

std::u16string_view View(BSTR text) {
    return text == nullptr ? std::u16string_view() : OleView(text, SysStringLen(text));
}

// Appends the text converted to the ANSI code page, a piece at a time; false as soon as out holds
// more than the limit. Every unit but the second of a surrogate pair gives one byte at least, so
// a text of more than twice the room left in units is known to be too long unconverted.
bool AppendBounded(std::u16string_view wide, std::string& out) {
    if (out.size() > kLimit || wide.size() / 2 > kLimit - out.size()) return false;
    while (!wide.empty()) {
        size_t piece = std::min(wide.size(), kPieceUnits);
        // A surrogate pair converts as one character, so it stays in one piece.
        if (piece < wide.size() && IsHighSurrogate(wide[piece - 1])) --piece;
        codepage::AppendWideToAnsi(wide.substr(0, piece), out);
        if (out.size() > kLimit) return false;
        wide.remove_prefix(piece);
    }
    return true;
}

// Unlocks the array on every path.
struct ArrayLock {
    SAFEARRAY* array;
    ~ArrayLock() { SafeArrayUnlock(array); }
};

// The text an array of strings gives: each element along the first dimension (any further
// dimension stays at its lower bound) followed by CR LF. An array that cannot be locked or
// bounded gives the empty text.
CsvDataText FromLines(SAFEARRAY* array) {
    CsvDataText data = Usable();
    if (array == nullptr || FAILED(SafeArrayLock(array))) return data;
    ArrayLock lock{array};
    // The elements are read as strings: an array whose elements are something else would be
    // misread, so it is refused.
    VARTYPE elementType = VT_BSTR;
    if (SUCCEEDED(SafeArrayGetVartype(array, &elementType)) && elementType != VT_BSTR) {
        return Unusable();
    }
    if (SafeArrayGetElemsize(array) != sizeof(BSTR)) return Unusable();
    LONG lower = 0;
    LONG upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        return data;
    }
    // Indices are given in the order of rgsabound (last dimension first).
    std::vector<LONG> indices(array->cDims);
    for (USHORT k = 0; k < array->cDims; ++k) indices[k] = array->rgsabound[k].lLbound;
    LONG& index = indices[array->cDims - 1];
    const auto element = [&](LONG at, BSTR& value) {
        index = at;
        void* address = nullptr;
        if (FAILED(SafeArrayPtrOfIndex(array, indices.data(), &address))) return false;
        value = *static_cast<const BSTR*>(address);
        return true;
    };

    // The most the text can take (two bytes per unit), to allocate it once.
    size_t most = 0;
    for (LONG at = lower; at <= upper && most <= kLimit; ++at) {
        BSTR value = nullptr;
        if (!element(at, value)) return Unusable();
        most += 2 * static_cast<size_t>(SysStringLen(value)) + 2;
    }
    data.text.reserve(std::min(most, kLimit + kSlack));

    for (LONG at = lower; at <= upper; ++at) {
        BSTR value = nullptr;
        if (!element(at, value)) return Unusable();
        if (!AppendBounded(View(value), data.text)) return TooLarge();
        data.text += "\r\n";
        if (data.text.size() > kLimit) return TooLarge();
    }
    return data;
}

CsvDataText FromText(std::u16string_view wide) {
    CsvDataText data = Usable();
    data.text.reserve(std::min(2 * wide.size(), kLimit + kSlack));
    if (!AppendBounded(wide, data.text)) return TooLarge();
    return data;
}

CsvDataText FromValue(const VARIANT& data) {
    if (data.vt == (VT_ARRAY | VT_BSTR)) return FromLines(data.parray);
    if (data.vt == VT_BSTR) return FromText(View(data.bstrVal));
    if ((data.vt & VT_BSTR) == 0) return Unusable();
    // Any other type with the VT_BSTR bit: its value as text.
    VARIANT converted;
    VariantInit(&converted);
    // (The Windows declarations take the source as non-const; the call does not change it.)
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT*>(&data), 0, VT_BSTR))) {
        return Unusable();
    }
    struct Clear {
        VARIANT& value;
        ~Clear() { VariantClear(&value); }
    } clear{converted};
    return FromText(converted.vt == VT_BSTR ? View(converted.bstrVal) : std::u16string_view());
}

}  // namespace

CsvDataText CsvDataText::FromVariant(const VARIANT& data) {
    if ((data.vt & VT_BYREF) == 0) return FromValue(data);
    // The two forms of CSV data are read where the reference points, without a copy of them.
    if (data.vt == (VT_BYREF | VT_ARRAY | VT_BSTR)) {
        return data.pparray == nullptr ? Unusable() : FromLines(*data.pparray);
    }
    if (data.vt == (VT_BYREF | VT_BSTR)) {
        return data.pbstrVal == nullptr ? Unusable() : FromText(View(*data.pbstrVal));
    }
    VARIANT value;
    VariantInit(&value);
    const HRESULT copied = VariantCopyInd(&value, const_cast<VARIANT*>(&data));
    if (copied == E_OUTOFMEMORY) throw std::bad_alloc();
    if (FAILED(copied)) return Unusable();
    struct Clear {
        VARIANT& value;
        ~Clear() { VariantClear(&value); }
    } clear{value};
    return FromValue(value);
}
