#pragma once

#include <atomic>

#include "platform/ComInterfaces.h"

// The class factory of CCACCsvConvXML that DllGetClassObject hands out. There is one, created on
// the first request and kept for the life of the module; while a host holds a reference to it,
// the module counts as locked, so the library is not unloaded under that reference.
class ClassFactory final : public IClassFactory {
public:
    static ClassFactory& Instance();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Creates an object; with an outer unknown only for IID_IUnknown (aggregation).
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    // Takes (TRUE) or gives back (FALSE) one lock on the module.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ClassFactory() = default;

    std::atomic<ULONG> m_refCount{0};  // references held outside the module
};
