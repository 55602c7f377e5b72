#include "service/ClassFactory.h"

#include "service/CCACCsvConvXML.h"
#include "service/ServerUsage.h"

ClassFactory& ClassFactory::Instance() {
    // Created on the first request, destroyed when the library is unloaded.
    static ClassFactory factory(&CCACCsvConvXML::CreateInstance);
    return factory;
}

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
}

ULONG STDMETHODCALLTYPE ClassFactory::AddRef() {
    ULONG count = ++m_refCount;
    if (count == 1) ServerUsage::Lock();
    return count;
}

ULONG STDMETHODCALLTYPE ClassFactory::Release() {
    // The factory itself lives on; the last outside reference gives back its module lock. A
    // release without a reference is ignored rather than unbalancing the lock count.
    ULONG count = m_refCount.load();
    do {
        if (count == 0) return 0;
    } while (!m_refCount.compare_exchange_weak(count, count - 1));
    if (count == 1) ServerUsage::Unlock();
    return count - 1;
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown* outer, REFIID riid,
                                                       void** object) {
    return m_create(outer, riid, object);
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        ServerUsage::Lock();
    } else {
        ServerUsage::Unlock();
    }
    return S_OK;
}
