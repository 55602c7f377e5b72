/*
 * Wraps a CCACCsvConvXML object for script hosts: each start method calls one of its
 * callback-driven operations with a private Callback, and the properties read what that Callback
 * recorded. The Callback's manual-reset event is the one sign of whether an operation runs. Begin
 * resets it and takes the operation's reference; Finish, reached from OnStopBinding or from a
 * start that failed at once, stores the outcome, sets the event and drops that reference.
 * Documents and findings are read from the wrapped object only once the event is set, because the
 * worker writes them until then. IDispatch calls go through DispInvoke with the vtable half of the
 * type library's description.
 */
#include "service/windows/CCACCsvConvXMLScript.h"

#include <new>

#include "platform/OleText.h"
#include "service/CCACCsvConvXML.h"
#include "service/ClassFactory.h"
#include "service/Module.h"
#include "service/ServerUsage.h"

namespace {

// E_ILLEGAL_METHOD_CALL, which the cross toolchain's headers lack: a call the object's state does
// not allow now.
constexpr HRESULT kIllegalMethodCall = static_cast<HRESULT>(0x8000000EL);

constexpr const wchar_t* kSpecificAccount = L"specific-account";
constexpr const wchar_t* kCertificateOfBalance = L"certificate-of-balance";

// Hands a failure to a script host with a description (the host shows it with the error).
HRESULT Refuse(HRESULT hr, const wchar_t* description) {
    // The error information is attached to the thread for the host to show. If it cannot be
    // created, the call still fails with the same hr, only without a description.
    ICreateErrorInfo* created = nullptr;
    if (SUCCEEDED(::CreateErrorInfo(&created))) {
        created->SetGUID(IID_CAICsvConvXMLScript);
        created->SetSource(const_cast<LPOLESTR>(AsOle(kScriptVersionIndependentProgID)));
        created->SetDescription(const_cast<LPOLESTR>(description));
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(created->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            ::SetErrorInfo(0, info);
            info->Release();
        }
        created->Release();
    }
    return hr;
}

// Reads the document kind a script names; false for an unknown one.
bool ParseKind(BSTR kind, bool& specificAccount) {
    // The comparison ignores case, so "Specific-Account" is accepted; a null kind is refused like
    // an unknown name.
    if (kind == nullptr) return false;
    if (::_wcsicmp(kind, kSpecificAccount) == 0) {
        specificAccount = true;
        return true;
    }
    if (::_wcsicmp(kind, kCertificateOfBalance) == 0) {
        specificAccount = false;
        return true;
    }
    return false;
}

HRESULT RefuseKind() {
    return Refuse(E_INVALIDARG, L"The kind is \"specific-account\" or \"certificate-of-balance\".");
}

VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A property's value for the caller: a number, or a copy of a text (a null text gives "").
HRESULT HandOut(LONG value, LONG* out) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}

HRESULT HandOut(BSTR text, BSTR* out) {
    // The caller gets its own copy to free, while the member keeps the original. An allocation
    // failure returns E_OUTOFMEMORY with *out left null.
    if (out == nullptr) return E_POINTER;
    *out = ::SysAllocStringLen(text, ::SysStringLen(text));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The type information of the script interface as its vtable is laid out (the interface half of
// the dual interface), which DispInvoke calls through. Looked up on each call: the system keeps
// the module's type library loaded after the first time.
HRESULT InterfaceTypeInfo(ITypeInfo** typeInfo) {
    *typeInfo = nullptr;
    ITypeInfo* described = nullptr;
    HRESULT hr = Module::GetTypeInfoOfGuid(IID_CAICsvConvXMLScript, &described);
    if (FAILED(hr)) return hr;
    TYPEATTR* attributes = nullptr;
    hr = described->GetTypeAttr(&attributes);
    if (FAILED(hr)) {
        described->Release();
        return hr;
    }
    // For a dual interface the lookup by IID can return the dispatch half, whose members
    // DispInvoke cannot call through the vtable.
    const bool dispatchHalf = attributes->typekind == TKIND_DISPATCH;
    described->ReleaseTypeAttr(attributes);
    if (!dispatchHalf) {
        *typeInfo = described;
        return S_OK;
    }
    HREFTYPE interfaceHalf = 0;
    // Index -1 selects, for a dispatch-half description, the interface half it pairs with.
    hr = described->GetRefTypeOfImplType(static_cast<UINT>(-1), &interfaceHalf);
    if (SUCCEEDED(hr)) hr = described->GetRefTypeInfo(interfaceHalf, typeInfo);
    described->Release();
    return hr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The callback the object hands to CCACCsvConvXML. The worker thread calls it; the script's
// thread reads what it recorded. Reference-counted: a running operation holds one reference,
// given back as the last thing OnStopBinding does.

class CCACCsvConvXMLScript::Callback final : public IBindStatusCallback {
public:
    // Manual reset and created signalled, so a new object reads as not running and Wait returns at
    // once before any start.
    Callback() : m_ended(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}
    ~Callback() {
        if (m_ended != nullptr) ::CloseHandle(m_ended);
    }
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

    // CreateEventW returns null on failure; CreateInstance refuses such a callback rather than
    // wait on a null handle.
    bool Usable() const { return m_ended != nullptr; }

    // Before a start: the operation runs from here on, and holds a reference.
    void Begin() {
        // The previous outcome and progress are cleared before the event is reset, so a reader
        // that sees the operation running never sees the last run's values.
        m_progress = 0;
        m_progressMax = 0;
        m_result = S_OK;
        ::ResetEvent(m_ended);
        // This reference belongs to the operation and is given back in Finish, so the callback
        // outlives its own owner while the worker still calls it.
        AddRef();
    }
    // A start that failed at once: no callback comes, the outcome is the start's.
    void EndWithoutStart(HRESULT hr) { Finish(hr); }

    // A zero-millisecond wait only polls the event: not signalled means an operation is still
    // running.
    bool Running() const { return !WaitForEnd(0); }
    HRESULT Outcome() const { return m_result.load(); }
    LONG Progress() const { return static_cast<LONG>(m_progress.load()); }
    LONG ProgressMax() const { return static_cast<LONG>(m_progressMax.load()); }
    bool WaitForEnd(DWORD milliseconds) const {
        return ::WaitForSingleObject(m_ended, milliseconds) == WAIT_OBJECT_0;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IBindStatusCallback) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<IBindStatusCallback*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refCount; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG count = --m_refCount;
        if (count == 0) delete this;
        return count;
    }

    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override {
        if (priority == nullptr) return E_POINTER;
        *priority = THREAD_PRIORITY_NORMAL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG progressMax, ULONG,
                                         LPCWSTR) override {
        // Stored atomically from the worker thread, so the script's thread may read progress while
        // the operation runs.
        m_progress = progress;
        m_progressMax = progressMax;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR) override {
        // Finish drops the operation's reference last, so nothing of this object may be used after
        // the call.
        Finish(result);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

private:
    // Records the outcome, lets waiters go and gives back the operation's reference: nothing of
    // the callback is touched after that. The event alone tells whether an operation runs, so a
    // next operation can begin only once the outcome is in place.
    void Finish(HRESULT result) {
        // The store comes before SetEvent: a script woken by the event reads this result, not the
        // previous one.
        m_result = result;
        ::SetEvent(m_ended);
        Release();
    }

    // The initial count is the script object's reference, given back in its destructor.
    std::atomic<ULONG> m_refCount{1};
    HANDLE m_ended;  // manual-reset, set while no operation runs
    std::atomic<HRESULT> m_result{S_OK};
    std::atomic<ULONG> m_progress{0};
    std::atomic<ULONG> m_progressMax{0};
};

// ---------------------------------------------------------------------------------------------
// Creation and IUnknown

HRESULT CCACCsvConvXMLScript::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The object cannot be aggregated: an outer unknown is refused before anything is created.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    CAICsvConvXML* converter = nullptr;
    HRESULT hr = CCACCsvConvXML::CreateInstance(nullptr, IID_CAICsvConvXML,
                                                reinterpret_cast<void**>(&converter));
    if (FAILED(hr)) return hr;
    Callback* callback = new (std::nothrow) Callback();
    if (callback == nullptr || !callback->Usable()) {
        if (callback != nullptr) callback->Release();
        converter->Release();
        return E_OUTOFMEMORY;
    }
    auto* created = new (std::nothrow) CCACCsvConvXMLScript(converter, callback);
    if (created == nullptr) {
        callback->Release();
        converter->Release();
        return E_OUTOFMEMORY;
    }
    // The temporary reference makes a failed QueryInterface clean up. The count goes 0, 1, then 2
    // on success and back to 1 for the caller. On failure it goes from 1 to 0, which deletes the
    // object and releases the converter and callback with it.
    created->AddRef();
    hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}

CCACCsvConvXMLScript::CCACCsvConvXMLScript(CAICsvConvXML* object, Callback* callback)
    : m_object(object), m_callback(callback) {
    // Each live object counts as a lock on the server, balanced by the Unlock in the destructor,
    // so the library stays loaded while objects exist.
    ServerUsage::Lock();
}

CCACCsvConvXMLScript::~CCACCsvConvXMLScript() {
    // The worker uses the object and the callback until OnStopBinding: a running operation is
    // stopped and waited for first.
    if (m_callback->Running()) {
        m_object->SetCancel();
        m_callback->WaitForEnd(INFINITE);
    }
    ClearDocument();
    m_callback->Release();
    m_object->Release();
    ServerUsage::Unlock();
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    // All three interfaces resolve to the one vtable, because the script interface derives from
    // IDispatch.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != IID_CAICsvConvXMLScript) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<CAICsvConvXMLScript*>(this);
    return S_OK;
}

ULONG STDMETHODCALLTYPE CCACCsvConvXMLScript::AddRef() { return ++m_refCount; }

ULONG STDMETHODCALLTYPE CCACCsvConvXMLScript::Release() {
    const ULONG count = --m_refCount;
    if (count == 0) delete this;
    return count;
}

// ---------------------------------------------------------------------------------------------
// IDispatch

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::GetTypeInfo(UINT index, LCID,
                                                            ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) return E_POINTER;
    *typeInfo = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    // This hands out the description as found under the IID, which may be the dispatch half; only
    // name lookup and invocation need the vtable half.
    return Module::GetTypeInfoOfGuid(IID_CAICsvConvXMLScript, typeInfo);
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::GetIDsOfNames(REFIID riid, LPOLESTR* names,
                                                              UINT nameCount, LCID,
                                                              DISPID* dispIds) {
    // IDispatch defines only IID_NULL here; any other value is refused before the type library is
    // loaded.
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* typeInfo = nullptr;
    HRESULT hr = InterfaceTypeInfo(&typeInfo);
    if (FAILED(hr)) return hr;
    hr = ::DispGetIDsOfNames(typeInfo, names, nameCount, dispIds);
    typeInfo->Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::Invoke(DISPID dispId, REFIID riid, LCID, WORD flags,
                                                       DISPPARAMS* params, VARIANT* result,
                                                       EXCEPINFO* exception, UINT* argError) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    ITypeInfo* typeInfo = nullptr;
    HRESULT hr = InterfaceTypeInfo(&typeInfo);
    if (FAILED(hr)) return hr;
    ::SetErrorInfo(0, nullptr);
    hr = ::DispInvoke(static_cast<CAICsvConvXMLScript*>(this), typeInfo, dispId, flags, params,
                      result, exception, argError);
    typeInfo->Release();
    return hr;
}

// ---------------------------------------------------------------------------------------------
// Operations

bool CCACCsvConvXMLScript::Running() const { return m_callback->Running(); }

// SysFreeString ignores null, and the members are nulled so a later call or the destructor never
// frees the same strings twice.
void CCACCsvConvXMLScript::ClearDocument() {
    ::SysFreeString(m_documentCsv);
    ::SysFreeString(m_documentXml);
    m_documentCsv = nullptr;
    m_documentXml = nullptr;
}

template <typename Start>
HRESULT CCACCsvConvXMLScript::StartOperation(Start start) {
    // One operation at a time per object: the callback and the wrapped object's results are shared
    // by every start.
    if (Running()) {
        return Refuse(kIllegalMethodCall,
                      L"An operation is still running: wait for its end or cancel it first.");
    }
    // A new operation starts reading its documents from the first, and drops the last one read
    // before.
    ClearDocument();
    m_readStarted = false;
    // Begin must come before the start: the worker may reach OnStopBinding before start returns,
    // and it needs the event reset and the reference already held.
    m_callback->Begin();
    const HRESULT hr = start(static_cast<IBindStatusCallback*>(m_callback));
    // A failed start sends no OnStopBinding, so its own HRESULT becomes the outcome. A start
    // returning E_INVALIDARG leaves Done true and Result equal to E_INVALIDARG, while the method
    // itself returns S_OK.
    if (FAILED(hr)) m_callback->EndWithoutStart(hr);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::Check(BSTR bstrKind, BSTR bstrCsvFilePath,
                                                      BSTR bstrType, BSTR bstrVersion,
                                                      BSTR bstrPropertyFolderPath) {
    bool specificAccount = true;
    if (!ParseKind(bstrKind, specificAccount)) return RefuseKind();
    // The lambda captures by reference; this is safe because StartOperation calls it before
    // returning.
    return StartOperation([&](IBindStatusCallback* callback) {
        return specificAccount
                   ? m_object->CsvCheckToSpecificAccount(bstrCsvFilePath, bstrType, bstrVersion,
                                                         bstrPropertyFolderPath, callback)
                   : m_object->CsvCheckToCertificateOfBalance(
                         bstrCsvFilePath, bstrType, bstrVersion, bstrPropertyFolderPath, callback);
    });
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::Convert(BSTR bstrKind, BSTR bstrCsvFilePath,
                                                        BSTR bstrType, BSTR bstrVersion,
                                                        BSTR bstrPropertyFolderPath,
                                                        BSTR bstrSoftNM, BSTR bstrSakuseiNM,
                                                        BSTR bstrOutputFolderPath) {
    bool specificAccount = true;
    if (!ParseKind(bstrKind, specificAccount)) return RefuseKind();
    return StartOperation([&](IBindStatusCallback* callback) {
        return specificAccount ? m_object->CsvConvToSpecificAccount(
                                     bstrCsvFilePath, bstrType, bstrVersion, bstrPropertyFolderPath,
                                     bstrSoftNM, bstrSakuseiNM, bstrOutputFolderPath, callback)
                               : m_object->CsvConvToCertificateOfBalance(
                                     bstrCsvFilePath, bstrType, bstrVersion, bstrPropertyFolderPath,
                                     bstrSoftNM, bstrSakuseiNM, bstrOutputFolderPath, callback);
    });
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::ConvertData(BSTR bstrKind, VARIANT vCSVData,
                                                            BSTR bstrType, BSTR bstrVersion,
                                                            BSTR bstrPropertyFolderPath,
                                                            BSTR bstrSoftNM, BSTR bstrSakuseiNM) {
    bool specificAccount = true;
    if (!ParseKind(bstrKind, specificAccount)) return RefuseKind();
    // A script hands its variable by reference: the object takes the value it refers to.
    VARIANT data = vCSVData;
    // Only one level of reference is unwrapped. The VARIANT is copied as a plain struct without
    // VariantCopy, so it shares the caller's data and nothing here frees it.
    if (data.vt == (VT_VARIANT | VT_BYREF) && data.pvarVal != nullptr) data = *data.pvarVal;
    return StartOperation([&](IBindStatusCallback* callback) {
        return specificAccount
                   ? m_object->CsvConvToSpecificAccountData(data, bstrType, bstrVersion,
                                                            bstrPropertyFolderPath, bstrSoftNM,
                                                            bstrSakuseiNM, callback)
                   : m_object->CsvConvToCertificateOfBalanceData(data, bstrType, bstrVersion,
                                                                 bstrPropertyFolderPath, bstrSoftNM,
                                                                 bstrSakuseiNM, callback);
    });
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::Wait(LONG timeoutMilliseconds, VARIANT_BOOL* done) {
    if (done == nullptr) return E_POINTER;
    // For example, -1 waits without limit, 0 only polls, and 500 waits up to half a second.
    const DWORD limit =
        timeoutMilliseconds < 0 ? INFINITE : static_cast<DWORD>(timeoutMilliseconds);
    *done = AsVariantBool(m_callback->WaitForEnd(limit));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::Cancel() {
    // Only the flag is set here; the operation ends on its worker, and Done or Wait shows when.
    if (Running()) m_object->SetCancel();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::NextDocument(VARIANT_BOOL* found) {
    if (found == nullptr) return E_POINTER;
    *found = VARIANT_FALSE;
    // The documents are written by the worker until the end: they are read after it.
    if (Running()) {
        return Refuse(
            kIllegalMethodCall,
            L"The operation is still running: wait for its end before reading documents.");
    }
    // The last document is freed first, so DocumentCsv and DocumentXml read empty when this read
    // fails or finds none.
    ClearDocument();
    BSTR csv = nullptr;
    BSTR xml = nullptr;
    // The first call after each operation uses GetFirst, because StartOperation cleared
    // m_readStarted; later calls use GetNext.
    const HRESULT hr =
        m_readStarted ? m_object->GetNext(&csv, &xml) : m_object->GetFirst(&csv, &xml);
    // On failure m_readStarted is left unchanged, so the next call repeats the same kind of read.
    if (FAILED(hr)) return hr;
    m_readStarted = true;
    // Past the last document both texts are empty; a document's texts never are.
    if (::SysStringLen(csv) == 0 && ::SysStringLen(xml) == 0) {
        ::SysFreeString(csv);
        ::SysFreeString(xml);
        return S_OK;
    }
    // The strings now belong to the object until ClearDocument frees them.
    m_documentCsv = csv;
    m_documentXml = xml;
    *found = VARIANT_TRUE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::get_Done(VARIANT_BOOL* done) {
    if (done == nullptr) return E_POINTER;
    *done = AsVariantBool(!Running());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::get_Result(LONG* result) {
    // While an operation runs this reads S_OK, the value Begin stored, and after the end it reads
    // the outcome from Finish.
    return HandOut(m_callback->Outcome(), result);
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::get_ErrorText(BSTR* text) {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    // The object writes its findings on the worker thread: they are read after the end.
    if (Running()) return HandOut(nullptr, text);
    // GetError fills *text directly, and the caller owns the string it returns.
    return m_object->GetError(text);
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::get_Progress(LONG* records) {
    return HandOut(m_callback->Progress(), records);
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::get_ProgressMax(LONG* records) {
    return HandOut(m_callback->ProgressMax(), records);
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::get_DocumentCsv(BSTR* csv) {
    return HandOut(m_documentCsv, csv);
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXMLScript::get_DocumentXml(BSTR* xml) {
    return HandOut(m_documentXml, xml);
}

ClassFactory& CCACCsvConvXMLScript::Factory() {
    // One factory serves every request for this class; the function-local static is created once
    // on first use.
    static ClassFactory factory(&CCACCsvConvXMLScript::CreateInstance);
    return factory;
}
