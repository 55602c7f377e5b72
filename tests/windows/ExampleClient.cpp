// The short C++ client that the README shows: checks a TEG203/TEG204 file through the registered
// component and prints the outcome and the findings. Built with the test host so that the README's
// example keeps compiling with MinGW, and run once by scripts/windows-test.sh.
#include <windows.h>

#include <cstdio>
#include <initializer_list>

#include "service/CAICsvConvXML.h"

// The component calls this on its own worker thread: progress per record, then the outcome.
struct Callback final : IBindStatusCallback {
    HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HRESULT outcome = E_FAIL;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = iid == IID_IUnknown || iid == IID_IBindStatusCallback ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }  // lives on the caller's stack
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG done, ULONG total, ULONG, LPCWSTR) override {
        std::printf("\r%lu/%lu records", done, total);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT hr, LPCWSTR) override {
        outcome = hr;
        SetEvent(stopped);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }
};

// check.exe FILE.csv DEFINITIONS_FOLDER: checks a TEG203/TEG204 file and prints the findings.
int wmain(int argc, wchar_t** argv) {
    if (argc != 3 || FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    CAICsvConvXML* object = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_CACCsvConvXML, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_CAICsvConvXML, reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return 1;  // not registered: regsvr32 vindrasollek.dll
    Callback callback;
    BSTR csv = SysAllocString(argv[1]), type = SysAllocString(L"385"),
         version = SysAllocString(L"1.0"), folder = SysAllocString(argv[2]), detail = nullptr;
    hr = object->CsvCheckToSpecificAccount(csv, type, version, folder, &callback);
    if (SUCCEEDED(hr)) WaitForSingleObject(callback.stopped, INFINITE), hr = callback.outcome;
    object->GetError(&detail);  // e.g. 00003-007-HCD6037E: row, column, message code
    std::printf("\noutcome 0x%08lX, findings: %ls\n", static_cast<unsigned long>(hr), detail);
    for (BSTR text : {csv, type, version, folder, detail}) SysFreeString(text);
    object->Release();
    CoUninitialize();
    return hr == S_OK || hr == S_FALSE ? 0 : 1;
}
