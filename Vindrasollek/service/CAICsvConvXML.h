#pragma once

// A host includes this header alone: on Windows it takes the system's COM declarations, on
// Linux the component's own platform headers.
#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <ole2.h>
#include <urlmon.h>
#else
#include "platform/Bstr.h"
#include "platform/ComInterfaces.h"
#include "platform/Variant.h"
#include "platform/WinTypes.h"
#endif

// {60C91996-F66C-401F-B865-1A4DF493ECCA}
inline constexpr IID IID_CAICsvConvXML = {
    0x60C91996, 0xF66C, 0x401F, {0xB8, 0x65, 0x1A, 0x4D, 0xF4, 0x93, 0xEC, 0xCA}};

// {8D43BE01-BDDC-4136-8877-2DAEE16B2D72}: the class that implements the interface.
inline constexpr CLSID CLSID_CACCsvConvXML = {
    0x8D43BE01, 0xBDDC, 0x4136, {0x88, 0x77, 0x2D, 0xAE, 0xE1, 0x6B, 0x2D, 0x72}};

// The dual interface through which a host drives the component: checks of a CSV file,
// conversions of a CSV file or of CSV lines held in memory into XML documents, for both document
// kinds, and the reading of results. The methods are in vtable order; the comment before each
// gives its DISPID. Long operations return at once and report through pCallback.
//
// The long operations of one process run one at a time, also across objects: an operation
// started while another one runs gets OnStartBinding at once, then waits until the other has
// ended before its records are read. SetCancel stops the wait (the operation then ends as a
// cancelled one, with OnStopBinding(S_OK)), and so does releasing the object.
struct CAICsvConvXML : IDispatch {
    // DISPID 1
    virtual HRESULT STDMETHODCALLTYPE CsvCheckToSpecificAccount(BSTR bstrCsvFilePath,
                                                                BSTR bstrStatutoryType,
                                                                BSTR bstrVersion,
                                                                BSTR bstrPropertyFolderPath,
                                                                IBindStatusCallback* pCallback) = 0;
    // DISPID 2
    virtual HRESULT STDMETHODCALLTYPE
    CsvConvToSpecificAccount(BSTR bstrCsvFilePath, BSTR bstrStatutoryType, BSTR bstrVersion,
                             BSTR bstrPropertyFolderPath, BSTR bstrSoftNM, BSTR bstrSakuseiNM,
                             BSTR bstrOutputFolderPath, IBindStatusCallback* pCallback) = 0;
    // DISPID 3
    virtual HRESULT STDMETHODCALLTYPE GetFirst(BSTR* pbstrCsvData, BSTR* pbstrXmlData) = 0;
    // DISPID 4
    virtual HRESULT STDMETHODCALLTYPE GetNext(BSTR* pbstrCsvData, BSTR* pbstrXmlData) = 0;
    // DISPID 5
    virtual HRESULT STDMETHODCALLTYPE SetCancel() = 0;
    // DISPID 6
    virtual HRESULT STDMETHODCALLTYPE GetError(BSTR* pbstrErrorCode) = 0;
    // DISPID 7
    virtual HRESULT STDMETHODCALLTYPE CsvConvToSpecificAccountData(
        VARIANT vCSVData, BSTR bstrStatutoryType, BSTR bstrVersion, BSTR bstrPropertyFolderPath,
        BSTR bstrSoftNM, BSTR bstrSakuseiNM, IBindStatusCallback* pCallback) = 0;
    // DISPID 8
    virtual HRESULT STDMETHODCALLTYPE
    CsvCheckToCertificateOfBalance(BSTR bstrCsvFilePath, BSTR bstrCertificateType, BSTR bstrVersion,
                                   BSTR bstrPropertyFolderPath, IBindStatusCallback* pCallback) = 0;
    // DISPID 9
    virtual HRESULT STDMETHODCALLTYPE
    CsvConvToCertificateOfBalance(BSTR bstrCsvFilePath, BSTR bstrCertificateType, BSTR bstrVersion,
                                  BSTR bstrPropertyFolderPath, BSTR bstrSoftNM, BSTR bstrSakuseiNM,
                                  BSTR bstrOutputFolderPath, IBindStatusCallback* pCallback) = 0;
    // DISPID 10
    virtual HRESULT STDMETHODCALLTYPE CsvConvToCertificateOfBalanceData(
        VARIANT vCSVData, BSTR bstrCertificateType, BSTR bstrVersion, BSTR bstrPropertyFolderPath,
        BSTR bstrSoftNM, BSTR bstrSakuseiNM, IBindStatusCallback* pCallback) = 0;

protected:
    ~CAICsvConvXML() = default;
};

// DISPIDs of the methods, as the type library gives them.
namespace dispid {
inline constexpr DISPID CsvCheckToSpecificAccount = 1;
inline constexpr DISPID CsvConvToSpecificAccount = 2;
inline constexpr DISPID GetFirst = 3;
inline constexpr DISPID GetNext = 4;
inline constexpr DISPID SetCancel = 5;
inline constexpr DISPID GetError = 6;
inline constexpr DISPID CsvConvToSpecificAccountData = 7;
inline constexpr DISPID CsvCheckToCertificateOfBalance = 8;
inline constexpr DISPID CsvConvToCertificateOfBalance = 9;
inline constexpr DISPID CsvConvToCertificateOfBalanceData = 10;
}  // namespace dispid

#ifndef _WIN32
// What the library exports by name besides the BSTR, VARIANT and SAFEARRAY helpers of the platform
// headers: the entry points a host finds as it finds them in a Windows DLL, and the catalogue's
// text of a message code. On Windows the DLL exports the entry points alone and the system
// declares them.
#define VS_EXPORT __attribute__((visibility("default")))
#define STDAPICALLTYPE
extern "C" {
VS_EXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void** object);
VS_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow();
VS_EXPORT HRESULT STDAPICALLTYPE DllRegisterServer();
VS_EXPORT HRESULT STDAPICALLTYPE DllUnregisterServer();
VS_EXPORT HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR commandLine);
// The catalogue's text of a message code such as u"HCD6037E" (the codes of GetError's detail
// text) as a new BSTR that the caller frees; S_FALSE with an empty string for a code the
// catalogue does not hold, E_POINTER for a null `text`, E_OUTOFMEMORY.
VS_EXPORT HRESULT STDAPICALLTYPE VsGetMessageText(LPCOLESTR code, BSTR* text);
}
#endif
