#pragma once

#include <atomic>

#include "platform/ComInterfaces.h"

// A class factory that DllGetClassObject hands out. There is one per class, created on the
// first request and kept for the life of the module; while a host holds a reference to it, the
// module counts as locked, so the library is not unloaded under that reference.
class ClassFactory final : public IClassFactory {
public:
    // Creates an object of the factory's class (with an outer unknown, or null) and queries it.
    using Creator = HRESULT (*)(IUnknown* outer, REFIID riid, void** object);

    // The factory of CCACCsvConvXML.
    static ClassFactory& Instance();

    explicit ClassFactory(Creator create) : m_create(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Creates an object; with an outer unknown only for IID_IUnknown (aggregation).
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    // Takes (TRUE) or gives back (FALSE) one lock on the module.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    Creator m_create;
    std::atomic<ULONG> m_refCount{0};  // references held outside the module
};
