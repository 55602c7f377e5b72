#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "service/windows/CAICsvConvXMLScript.h"

class ClassFactory;

// The class behind CAICsvConvXMLScript: it owns a CCACCsvConvXML and an internal callback that
// records what the worker thread reports (progress, the outcome) and signals the operation's end
// through an event that Wait blocks on. The worker calls the callback directly, so a script's
// thread that waits does not need to pump messages.
//
// Reference-counted, created with a count of 0, not aggregatable; each live object counts as a
// lock on the module. Released while an operation runs, the object cancels it and waits for its
// end, so the operation never outlives the object and its callback.
class CCACCsvConvXMLScript final : public CAICsvConvXMLScript {
public:
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object);
    // The class factory the module hands out for CLSID_CACCsvConvXMLScript.
    static ClassFactory& Factory();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch through the type library's description of the interface.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID lcid,
                                            DISPID* dispIds) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispId, REFIID riid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override;

    HRESULT STDMETHODCALLTYPE Check(BSTR bstrKind, BSTR bstrCsvFilePath, BSTR bstrType,
                                    BSTR bstrVersion, BSTR bstrPropertyFolderPath) override;
    HRESULT STDMETHODCALLTYPE Convert(BSTR bstrKind, BSTR bstrCsvFilePath, BSTR bstrType,
                                      BSTR bstrVersion, BSTR bstrPropertyFolderPath,
                                      BSTR bstrSoftNM, BSTR bstrSakuseiNM,
                                      BSTR bstrOutputFolderPath) override;
    HRESULT STDMETHODCALLTYPE ConvertData(BSTR bstrKind, VARIANT vCSVData, BSTR bstrType,
                                          BSTR bstrVersion, BSTR bstrPropertyFolderPath,
                                          BSTR bstrSoftNM, BSTR bstrSakuseiNM) override;
    HRESULT STDMETHODCALLTYPE Wait(LONG timeoutMilliseconds, VARIANT_BOOL* done) override;
    HRESULT STDMETHODCALLTYPE Cancel() override;
    HRESULT STDMETHODCALLTYPE NextDocument(VARIANT_BOOL* found) override;
    HRESULT STDMETHODCALLTYPE get_Done(VARIANT_BOOL* done) override;
    HRESULT STDMETHODCALLTYPE get_Result(LONG* result) override;
    HRESULT STDMETHODCALLTYPE get_ErrorText(BSTR* text) override;
    HRESULT STDMETHODCALLTYPE get_Progress(LONG* records) override;
    HRESULT STDMETHODCALLTYPE get_ProgressMax(LONG* records) override;
    HRESULT STDMETHODCALLTYPE get_DocumentCsv(BSTR* csv) override;
    HRESULT STDMETHODCALLTYPE get_DocumentXml(BSTR* xml) override;

private:
    class Callback;

    CCACCsvConvXMLScript(CAICsvConvXML* object, Callback* callback);
    ~CCACCsvConvXMLScript();
    CCACCsvConvXMLScript(const CCACCsvConvXMLScript&) = delete;
    CCACCsvConvXMLScript& operator=(const CCACCsvConvXMLScript&) = delete;

    // Common start of the three operations: refuses one while another runs, then lets `start`
    // call the object with the callback. A start that fails at once ends the operation with
    // that outcome.
    template <typename Start>
    HRESULT StartOperation(Start start);
    bool Running() const;
    void ClearDocument();

    std::atomic<ULONG> m_refCount{0};
    CAICsvConvXML* m_object;     // owned: one reference
    Callback* m_callback;        // owned: one reference (the running operation holds another)
    bool m_readStarted = false;  // NextDocument has read since the last operation
    BSTR m_documentCsv = nullptr;
    BSTR m_documentXml = nullptr;
};
