#pragma once

// The COM interfaces the component implements or calls, as abstract classes whose virtual
// functions are in the Windows slot order, with their standard interface ids; the dispatch
// argument structures; and per-thread COM initialisation.
//
// Interfaces have no virtual destructor (an object is destroyed by its last Release), so the
// slot order is exactly that of the Windows interfaces.

#ifdef _WIN32

#include "platform/WinTypes.h"

// On Windows the interfaces, their ids and COM initialisation are the system's own.
#include <objbase.h>
#include <objsafe.h>
#include <oleauto.h>
#include <urlmon.h>

#else

#include "platform/Bstr.h"
#include "platform/Variant.h"
#include "platform/WinTypes.h"

// ---------------------------------------------------------------------------------------------
// Interface ids.
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_ITypeInfo = {
    0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IBinding = {
    0x79EAC9C0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
inline constexpr IID IID_IBindStatusCallback = {
    0x79EAC9C1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
inline constexpr IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_IObjectSafety = {
    0xCB5BDC81, 0x93C1, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};

// ---------------------------------------------------------------------------------------------
// Dispatch.

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;

// Arguments of IDispatch::Invoke; rgvarg holds them in reverse order (the last one first).
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// Type information is only passed through here; nothing calls into it.
struct ITypeInfo;
// Bind structures of IBindStatusCallback that the component never looks into.
struct BINDINFO;
struct FORMATETC;
struct STGMEDIUM;

// ---------------------------------------------------------------------------------------------
// Interfaces.

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID lcid,
                                  DISPID* dispIds) = 0;
    virtual HRESULT Invoke(DISPID dispId, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception, UINT* argError) = 0;

protected:
    ~IDispatch() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IBinding : IUnknown {
    virtual HRESULT Abort() = 0;
    virtual HRESULT Suspend() = 0;
    virtual HRESULT Resume() = 0;
    virtual HRESULT SetPriority(LONG priority) = 0;
    virtual HRESULT GetPriority(LONG* priority) = 0;
    virtual HRESULT GetBindResult(CLSID* protocol, DWORD* result, LPOLESTR* resultText,
                                  DWORD* reserved) = 0;

protected:
    ~IBinding() = default;
};

// The host's callback: the component calls OnStartBinding, OnProgress and OnStopBinding.
struct IBindStatusCallback : IUnknown {
    virtual HRESULT OnStartBinding(DWORD reserved, IBinding* binding) = 0;
    virtual HRESULT GetPriority(LONG* priority) = 0;
    virtual HRESULT OnLowResource(DWORD reserved) = 0;
    virtual HRESULT OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                               LPCWSTR statusText) = 0;
    virtual HRESULT OnStopBinding(HRESULT result, LPCWSTR error) = 0;
    virtual HRESULT GetBindInfo(DWORD* bindFlags, BINDINFO* bindInfo) = 0;
    virtual HRESULT OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format,
                                    STGMEDIUM* medium) = 0;
    virtual HRESULT OnObjectAvailable(REFIID riid, IUnknown* object) = 0;

protected:
    ~IBindStatusCallback() = default;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 0x00000001;
inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_DATA = 0x00000002;

struct IObjectSafety : IUnknown {
    virtual HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* supportedOptions,
                                              DWORD* enabledOptions) = 0;
    virtual HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD optionSetMask,
                                              DWORD enabledOptions) = 0;

protected:
    ~IObjectSafety() = default;
};

// ---------------------------------------------------------------------------------------------
// Per-thread COM initialisation.

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// C names: a host that loads the library at run time finds these by name, as on Windows.
extern "C" {
// S_OK for the first initialisation on the calling thread, S_FALSE for each further one (which
// must be balanced by CoUninitialize as well), RPC_E_CHANGED_MODE (not counted) when the thread
// is already initialised with the other threading model.
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
// Same as CoInitializeEx with COINIT_APARTMENTTHREADED.
HRESULT CoInitialize(void* reserved);
// Undoes one successful CoInitializeEx of the calling thread; extra calls are ignored.
void CoUninitialize();
}  // extern "C"

// ---------------------------------------------------------------------------------------------
// GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal), as the registry
// writes class and interface ids.

// C names: a host that loads the library at run time finds these by name, as on Windows.
extern "C" {
// Writes the text with its terminator into `text` (room for `capacity` units); returns the
// number of units written including the terminator, or 0 when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int capacity);
// Reads the braced text form (either case); E_INVALIDARG when `text` is not one.
HRESULT GuidFromString(LPCOLESTR text, GUID* guid);
}  // extern "C"

#endif  // _WIN32
