#pragma once

// OLE Automation VARIANT and SAFEARRAY: the self-describing values that cross the dispatch
// interface (the in-memory CSV data, dispatch arguments and results), with the conversions the
// component relies on (text, 64-bit integer, double, date). Layouts follow the Windows ones
// (a 2-byte type, three reserved words, then the value) so that hosts recognise them.

#ifdef _WIN32

#include "platform/WinTypes.h"

// On Windows VARIANT, SAFEARRAY and their functions are the system's own.
#include <oleauto.h>

#else

#include <cstddef>

#include "platform/Bstr.h"
#include "platform/WinTypes.h"

struct IUnknown;
struct IDispatch;
struct SAFEARRAY;

// Variant types (the low 12 bits), and the array and by-reference modifiers.
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_TYPEMASK = 0x0FFF,
};

// Flags of VariantChangeType; accepted and ignored (conversions behave as with flags 0).
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;
inline constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
inline constexpr USHORT VARIANT_LOCALBOOL = 0x10;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        PVOID byref;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        // Record values (unused here) give the union its Windows size of two pointers.
        struct {
            PVOID pvRecord;
            PVOID pRecInfo;
        } brecVal;
    };
};
static_assert(offsetof(VARIANT, llVal) == 8);
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));

using VARIANTARG = VARIANT;

// C names: a host that loads the library at run time finds these by name, as on Windows.
extern "C" {
// Sets the type to VT_EMPTY without looking at the old contents.
void VariantInit(VARIANTARG* var);
// Frees what the variant owns (BSTR, array, interface reference) and leaves VT_EMPTY.
// By-reference variants own nothing. DISP_E_BADVARTYPE for a type that is not a variant type.
HRESULT VariantClear(VARIANTARG* var);
// Clears `dest`, then makes it a deep copy of `src`: strings and arrays (with their contents)
// are duplicated, interfaces AddRef'd. By-reference variants copy the reference.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// As VariantCopy, but a by-reference source is copied as the value it refers to.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src);
// Converts `src` (by-reference resolved) to type `vt` into `dest`; `dest` may be `src`.
// `dest` is cleared only when the conversion succeeds. Conversions:
//  - to VT_BSTR: from the integer and floating types (15 significant digits for doubles), VT_BOOL
//  ("-1" / "0"), VT_DATE ("yyyy/MM/dd H:mm:ss",
//    the time left out at midnight), VT_EMPTY (empty text) and VT_BSTR;
//  - to the integer types (VT_I8, VT_I4, ...): from numbers (rounded half to even), VT_BOOL,
//    VT_EMPTY, and from text that is exactly an optional sign and ASCII decimal digits;
//    other text gives DISP_E_TYPEMISMATCH, a value outside the type DISP_E_OVERFLOW;
//  - to VT_R8: from numbers, VT_BOOL, VT_EMPTY, and decimal text (sign, digits, fraction,
//    exponent);
//  - to VT_DATE: from numbers within the date range and from the text "yyyy/mm/dd" with an
//    optional " hh:mm" or " hh:mm:ss", a real Gregorian day of the years 100 to 9999;
//  - to VT_BOOL: from numbers and VT_EMPTY.
// VT_NULL, VT_CY, VT_DECIMAL, VT_ERROR, arrays and interfaces convert to nothing but their own
// type (DISP_E_TYPEMISMATCH).
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);
HRESULT VariantChangeTypeEx(VARIANTARG* dest, const VARIANTARG* src, LCID lcid, USHORT flags,
                            VARTYPE vt);
}  // extern "C"

// ---------------------------------------------------------------------------------------------
// Safe arrays.

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

// Bounds are stored in reverse order of the dimensions: rgsabound[0] is the last dimension,
// which varies fastest in memory. Dimension numbers given to the functions count from 1.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};

inline constexpr USHORT FADF_AUTO = 0x0001;
inline constexpr USHORT FADF_STATIC = 0x0002;
inline constexpr USHORT FADF_EMBEDDED = 0x0004;
inline constexpr USHORT FADF_FIXEDSIZE = 0x0010;
inline constexpr USHORT FADF_RECORD = 0x0020;
inline constexpr USHORT FADF_HAVEIID = 0x0040;
inline constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
inline constexpr USHORT FADF_BSTR = 0x0100;
inline constexpr USHORT FADF_UNKNOWN = 0x0200;
inline constexpr USHORT FADF_DISPATCH = 0x0400;
inline constexpr USHORT FADF_VARIANT = 0x0800;

// C names: a host that loads the library at run time finds these by name, as on Windows.
extern "C" {
// New array of `dims` dimensions of element type `vt` (bounds given first dimension first),
// elements zeroed (empty strings, empty variants). Null for an unsupported type or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
// New one-dimensional array of `count` elements starting at index `lowerBound`.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
// Frees the elements (strings, variants, interface references) and the array.
// DISP_E_ARRAYISLOCKED while locked; null is accepted (S_OK).
HRESULT SafeArrayDestroy(SAFEARRAY* array);
// New array with copies of every element.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* lowerBound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* upperBound);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// `indices` has one entry per dimension, in the order of rgsabound (last dimension first).
// GetElement writes a copy of the element to `value` (a new BSTR, a VariantCopy, an AddRef'd
// interface pointer, the plain value); DISP_E_BADINDEX outside the bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value);
// Stores a copy of the value: `value` is the BSTR, IUnknown* or IDispatch* itself for those
// element types, and points at the value (a VARIANT, a LONG, ...) for the others.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value);
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element);
HRESULT SafeArrayLock(SAFEARRAY* array);
// E_UNEXPECTED when the array is not locked.
HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and gives the address of its elements.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
}  // extern "C"

#endif  // _WIN32
