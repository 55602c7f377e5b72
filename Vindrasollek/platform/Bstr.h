#pragma once

// OLE Automation strings and the COM task allocator.
//
// A BSTR points at the first UTF-16 unit of a block that starts with a 4-byte length (in bytes,
// without the terminator) and ends with a zero unit, so a BSTR may hold embedded zeros and its
// length is known without scanning. A null BSTR is a valid empty string everywhere.
// Strings and blocks handed to a host are allocated here and freed by the host with the
// matching call (SysFreeString, CoTaskMemFree).

#ifdef _WIN32

#include "platform/WinTypes.h"

// On Windows the OLE Automation strings and the task allocator are the system's own.
#include <objbase.h>
#include <oleauto.h>

#else

#include <cstddef>

#include "platform/WinTypes.h"

using BSTR = OLECHAR*;

// C names: a host that loads the library at run time finds these by name, as on Windows.
extern "C" {
// New BSTR holding the zero-terminated text; null for a null argument or when memory is short.
BSTR SysAllocString(const OLECHAR* text);
// New BSTR of `length` units copied from `text` (zeros included); with a null `text` the units
// are left zero. Null when memory is short.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// New BSTR holding `byteLength` bytes copied from `bytes` (zero-filled for null), plus a
// terminator; the length prefix counts bytes, so an odd count is kept.
BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength);
// Replaces *target by a new copy of `text`; FALSE (target untouched) when memory is short.
BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
// Frees a BSTR; null is ignored.
void SysFreeString(BSTR text);
// Length in UTF-16 units (0 for null).
UINT SysStringLen(BSTR text);
// Length in bytes (0 for null).
UINT SysStringByteLen(BSTR text);

// The COM task allocator: blocks that travel between the component and its callers.
void* CoTaskMemAlloc(size_t size);
void* CoTaskMemRealloc(void* block, size_t size);
// Frees a block; null is ignored.
void CoTaskMemFree(void* block);
}  // extern "C"

#endif  // _WIN32
