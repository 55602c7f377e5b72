#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "common/DocumentKind.h"
#include "diagnostics/CSVConvResult.h"
#include "platform/ComInterfaces.h"
#include "service/CAICsvConvXML.h"
#include "service/OperationGate.h"

struct CSVConvRequest;
class CLCAccDataManager;

// The service object a host creates and drives through CAICsvConvXML. A long operation copies
// its arguments into a CSVConvRequest, starts a detached worker thread that owns the request and
// returns at once; the worker calls OnStartBinding, waits until no other operation of the process
// runs (OperationGate), runs the pipeline under the object's lock, stores the outcome in the
// object's CSVConvResult and calls OnStopBinding with the outcome.
// GetError, GetFirst, GetNext and SetCancel run on the host's thread and take no lock (SetCancel
// wakes the gate's waiters).
//
// The host keeps the object and its callback alive until OnStopBinding has returned; the object
// takes no reference on either. An object released while its operation still waits at the gate
// ends that operation as a cancelled one. Reference-counted; created with a count of 0 (the creator's
// QueryInterface takes the first reference). Aggregatable: created with an outer unknown, the
// object hands its own (non-delegating) IUnknown to the outer object, and every interface it
// answers delegates QueryInterface, AddRef and Release to the outer one. Each live object counts
// as a lock on the module.
class CCACCsvConvXML : public ISupportErrorInfo, public CAICsvConvXML, public IObjectSafety {
public:
    // Creates an object and queries it for riid. With an outer unknown (aggregation) riid must be
    // IID_IUnknown (CLASS_E_NOAGGREGATION otherwise) and the answer is the inner unknown.
    static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object);

    explicit CCACCsvConvXML(IUnknown* outer = nullptr);
    virtual ~CCACCsvConvXML();
    CCACCsvConvXML(const CCACCsvConvXML&) = delete;
    CCACCsvConvXML& operator=(const CCACCsvConvXML&) = delete;

    // IUnknown of every interface: the outer object's when aggregated, the object's own otherwise.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDispatch over the ten methods, bound by the method table of CAICsvConvXMLDispatch. The
    // type information is the embedded type library's on Windows (GetTypeInfoCount 1); Linux
    // has no type library, and GetTypeInfoCount gives 0 there.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID lcid, ITypeInfo** typeInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID lcid,
                                            DISPID* dispIds) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispId, REFIID riid, LCID lcid, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argError) override;

    // CAICsvConvXML, in vtable order
    HRESULT STDMETHODCALLTYPE CsvCheckToSpecificAccount(BSTR bstrCsvFilePath,
                                                        BSTR bstrStatutoryType, BSTR bstrVersion,
                                                        BSTR bstrPropertyFolderPath,
                                                        IBindStatusCallback* pCallback) override;
    HRESULT STDMETHODCALLTYPE CsvConvToSpecificAccount(BSTR bstrCsvFilePath, BSTR bstrStatutoryType,
                                                       BSTR bstrVersion,
                                                       BSTR bstrPropertyFolderPath, BSTR bstrSoftNM,
                                                       BSTR bstrSakuseiNM,
                                                       BSTR bstrOutputFolderPath,
                                                       IBindStatusCallback* pCallback) override;
    HRESULT STDMETHODCALLTYPE GetFirst(BSTR* pbstrCsvData, BSTR* pbstrXmlData) override;
    HRESULT STDMETHODCALLTYPE GetNext(BSTR* pbstrCsvData, BSTR* pbstrXmlData) override;
    HRESULT STDMETHODCALLTYPE SetCancel() override;
    HRESULT STDMETHODCALLTYPE GetError(BSTR* pbstrErrorCode) override;
    HRESULT STDMETHODCALLTYPE CsvConvToSpecificAccountData(VARIANT vCSVData, BSTR bstrStatutoryType,
                                                           BSTR bstrVersion,
                                                           BSTR bstrPropertyFolderPath,
                                                           BSTR bstrSoftNM, BSTR bstrSakuseiNM,
                                                           IBindStatusCallback* pCallback) override;
    HRESULT STDMETHODCALLTYPE CsvCheckToCertificateOfBalance(
        BSTR bstrCsvFilePath, BSTR bstrCertificateType, BSTR bstrVersion,
        BSTR bstrPropertyFolderPath, IBindStatusCallback* pCallback) override;
    HRESULT STDMETHODCALLTYPE CsvConvToCertificateOfBalance(
        BSTR bstrCsvFilePath, BSTR bstrCertificateType, BSTR bstrVersion,
        BSTR bstrPropertyFolderPath, BSTR bstrSoftNM, BSTR bstrSakuseiNM, BSTR bstrOutputFolderPath,
        IBindStatusCallback* pCallback) override;
    HRESULT STDMETHODCALLTYPE CsvConvToCertificateOfBalanceData(
        VARIANT vCSVData, BSTR bstrCertificateType, BSTR bstrVersion, BSTR bstrPropertyFolderPath,
        BSTR bstrSoftNM, BSTR bstrSakuseiNM, IBindStatusCallback* pCallback) override;

    // ISupportErrorInfo: S_OK for CAICsvConvXML, S_FALSE otherwise.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // IObjectSafety: INTERFACESAFE_FOR_UNTRUSTED_CALLER and _DATA supported, none enabled at
    // first.
    HRESULT STDMETHODCALLTYPE GetInterfaceSafetyOptions(REFIID riid, DWORD* supportedOptions,
                                                        DWORD* enabledOptions) override;
    HRESULT STDMETHODCALLTYPE SetInterfaceSafetyOptions(REFIID riid, DWORD optionSetMask,
                                                        DWORD enabledOptions) override;

    // The cancel flag, written by SetCancel on the host's thread and read by the worker and the
    // pipeline's long loops (through the request).
    bool IsCancelled() const { return m_cancel.load(); }
    const std::atomic<bool>& CancelFlag() const { return m_cancel; }

    // What the operations leave for the host. The worker body hands it to the pipeline steps;
    // tests reach it here.
    CSVConvResult& Result() { return m_result; }

private:
    // The object's own IUnknown, handed to the outer object when aggregated: it owns the
    // reference count and answers every interface of the object.
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(CCACCsvConvXML& owner) : m_owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;

    private:
        CCACCsvConvXML& m_owner;
    };

    enum class Operation { Check, ConvertFile, ConvertData };
    using WorkerBody = HRESULT (CCACCsvConvXML::*)(CSVConvRequest& request);

    // Shared start of the six long operations (on the caller's thread).
    HRESULT StartOperation(const char* functionName, DocumentKind kind,
                           IBindStatusCallback* callback, WorkerBody body, const BSTR* csvPath,
                           const VARIANT* csvData, std::initializer_list<BSTR> arguments);
    // Records HCD6000E, sets the detail text from it and writes the trace entry: the common path
    // of every synchronous failure. It runs on the host's thread, maybe while another object's
    // operation fills the process-wide store, so it records into a store of its own.
    void FailUnexpectedly(const char* functionName, const char16_t* traceMessage,
                          std::source_location where = std::source_location::current());

    // What a worker thread is started with: its object (not reference-counted: the host keeps it
    // alive until OnStopBinding has returned), its request (which it owns), its body and its
    // place in the operation gate's queue.
    struct WorkerLaunch {
        CCACCsvConvXML* object;
        std::unique_ptr<CSVConvRequest> request;
        WorkerBody body;
        OperationGate::Ticket ticket;
    };
    // The worker thread's procedure: callback protocol around the worker body. Takes ownership
    // of the WorkerLaunch; the exit code is 0, or 1 when the protocol was cut short by an
    // exception.
    static uint32_t WorkerMain(void* started);
    // Waits for the operation's turn at the operation gate, then runs the body unless the
    // operation was cancelled or its object released meanwhile; the outcome OnStopBinding
    // receives.
    static HRESULT RunWhenAdmitted(WorkerLaunch& launch);

    // Worker bodies, one per long operation.
    HRESULT CsvCheckToSpecificAccountInner(CSVConvRequest& request);
    HRESULT CsvCheckToCertificateOfBalanceInner(CSVConvRequest& request);
    HRESULT CsvConvToSpecificAccountInner(CSVConvRequest& request);
    HRESULT CsvConvToCertificateOfBalanceInner(CSVConvRequest& request);
    HRESULT CsvConvToSpecificAccountDataInner(CSVConvRequest& request);
    HRESULT CsvConvToCertificateOfBalanceDataInner(CSVConvRequest& request);
    HRESULT RunWorkerBody(CSVConvRequest& request, Operation operation, const char* functionName);
    // Runs the operation's steps in order; false at the first failing step. A set cancel flag
    // after a step stops the run as a success.
    bool RunSteps(CLCAccDataManager& manager, CSVConvRequest& request, Operation operation);

    // Copies of the current document's texts into two new BSTRs; on an allocation failure both
    // are null and the result is false.
    static bool AllocatePair(std::u16string_view csv, std::u16string_view xml, BSTR* csvOut,
                             BSTR* xmlOut);
    HRESULT ReadDocument(const char* functionName, bool first, BSTR* pbstrCsvData,
                         BSTR* pbstrXmlData);

    InnerUnknown m_inner{*this};
    IUnknown* m_outer;  // the controlling unknown when aggregated, else null (not counted)
    std::atomic<ULONG> m_refCount{0};
    std::atomic<bool> m_cancel{false};
    std::mutex m_lock;  // held by a worker while its pipeline runs
    CSVConvResult m_result;
    DWORD m_enabledSafetyOptions = 0;
};
