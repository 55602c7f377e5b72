#include "service/CCACCsvConvXML.h"

#include <functional>
#include <new>
#include <system_error>
#include <vector>

#include "common/StepResult.h"
#include "csv/CSVConvRequest.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/InternalError.h"
#include "pipeline/CLCAccDataManager.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"
#include "platform/Thread.h"
#include "service/CAICsvConvXMLDispatch.h"
#include "service/Module.h"
#include "service/ServerUsage.h"

namespace {

constexpr const char16_t* kInvalidPointer = u"無効なポインタが渡されました。";
constexpr const char16_t* kThreadFailed = u"スレッドの起動に失敗しました。";

constexpr DWORD kSupportedSafetyOptions =
    INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

// A BSTR argument as the request keeps it: null stays absent, otherwise a copy of every unit.
std::optional<std::u16string> CopyArgument(BSTR text) {
    if (text == nullptr) return std::nullopt;
    return std::u16string(OleView(text, SysStringLen(text)));
}

const char16_t* ArgumentOf(const std::optional<std::u16string>& argument) {
    return argument ? argument->c_str() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation and IUnknown

HRESULT CCACCsvConvXML::CreateInstance(IUnknown* outer, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // An aggregated object can only hand its inner unknown to the outer object.
    if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    CCACCsvConvXML* created = new (std::nothrow) CCACCsvConvXML(outer);
    if (created == nullptr) return E_OUTOFMEMORY;
    IUnknown* inner = &created->m_inner;
    inner->AddRef();
    HRESULT hr = inner->QueryInterface(riid, object);
    inner->Release();
    return hr;
}

CCACCsvConvXML::CCACCsvConvXML(IUnknown* outer) : m_outer(outer) { ServerUsage::Lock(); }

CCACCsvConvXML::~CCACCsvConvXML() {
    // An operation of this object still waiting to start must not touch it any more.
    OperationGate::Process().Abandon(this);
    ServerUsage::Unlock();
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::QueryInterface(REFIID riid, void** object) {
    if (m_outer != nullptr) return m_outer->QueryInterface(riid, object);
    return m_inner.QueryInterface(riid, object);
}

ULONG STDMETHODCALLTYPE CCACCsvConvXML::AddRef() {
    if (m_outer != nullptr) return m_outer->AddRef();
    return m_inner.AddRef();
}

ULONG STDMETHODCALLTYPE CCACCsvConvXML::Release() {
    if (m_outer != nullptr) return m_outer->Release();
    return m_inner.Release();
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::InnerUnknown::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    IUnknown* answer = nullptr;
    if (riid == IID_IUnknown) {
        // The identity: the inner unknown itself when aggregated (the outer object keeps it and
        // shows its own identity to clients), else the CAICsvConvXML base.
        answer = m_owner.m_outer != nullptr ? static_cast<IUnknown*>(this)
                                            : static_cast<CAICsvConvXML*>(&m_owner);
    } else if (riid == IID_IDispatch || riid == IID_CAICsvConvXML) {
        answer = static_cast<CAICsvConvXML*>(&m_owner);
    } else if (riid == IID_ISupportErrorInfo) {
        answer = static_cast<ISupportErrorInfo*>(&m_owner);
    } else if (riid == IID_IObjectSafety) {
        answer = static_cast<IObjectSafety*>(&m_owner);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Through the interface handed out, so that an aggregated object's outer unknown counts it.
    answer->AddRef();
    *object = answer;
    return S_OK;
}

ULONG STDMETHODCALLTYPE CCACCsvConvXML::InnerUnknown::AddRef() { return ++m_owner.m_refCount; }

ULONG STDMETHODCALLTYPE CCACCsvConvXML::InnerUnknown::Release() {
    ULONG count = --m_owner.m_refCount;
    if (count == 0) delete &m_owner;
    return count;
}

// ---------------------------------------------------------------------------------------------
// IDispatch

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = Module::TypeInfoCount();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::GetTypeInfo(UINT index, LCID /*lcid*/,
                                                      ITypeInfo** typeInfo) {
    if (typeInfo == nullptr) return E_POINTER;
    *typeInfo = nullptr;
    return Module::GetTypeInfo(index, typeInfo);
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::GetIDsOfNames(REFIID riid, LPOLESTR* names,
                                                        UINT nameCount, LCID /*lcid*/,
                                                        DISPID* dispIds) {
    return CAICsvConvXMLDispatch::GetIDsOfNames(riid, names, nameCount, dispIds);
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::Invoke(DISPID dispId, REFIID riid, LCID /*lcid*/,
                                                 WORD flags, DISPPARAMS* params, VARIANT* result,
                                                 EXCEPINFO* exception, UINT* argError) {
    return CAICsvConvXMLDispatch::Invoke(*this, dispId, riid, flags, params, result, exception,
                                         argError);
}

// ---------------------------------------------------------------------------------------------
// Long operations: start on the caller's thread

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::CsvCheckToSpecificAccount(
    BSTR bstrCsvFilePath, BSTR bstrStatutoryType, BSTR bstrVersion, BSTR bstrPropertyFolderPath,
    IBindStatusCallback* pCallback) {
    return StartOperation("CCACCsvConvXML::CsvCheckToSpecificAccount", SpecificAccount, pCallback,
                          &CCACCsvConvXML::CsvCheckToSpecificAccountInner, &bstrCsvFilePath,
                          nullptr, {bstrStatutoryType, bstrVersion, bstrPropertyFolderPath});
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::CsvConvToSpecificAccount(
    BSTR bstrCsvFilePath, BSTR bstrStatutoryType, BSTR bstrVersion, BSTR bstrPropertyFolderPath,
    BSTR bstrSoftNM, BSTR bstrSakuseiNM, BSTR bstrOutputFolderPath,
    IBindStatusCallback* pCallback) {
    return StartOperation("CCACCsvConvXML::CsvConvToSpecificAccount", SpecificAccount, pCallback,
                          &CCACCsvConvXML::CsvConvToSpecificAccountInner, &bstrCsvFilePath, nullptr,
                          {bstrStatutoryType, bstrVersion, bstrPropertyFolderPath, bstrSoftNM,
                           bstrSakuseiNM, bstrOutputFolderPath});
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::CsvConvToSpecificAccountData(
    VARIANT vCSVData, BSTR bstrStatutoryType, BSTR bstrVersion, BSTR bstrPropertyFolderPath,
    BSTR bstrSoftNM, BSTR bstrSakuseiNM, IBindStatusCallback* pCallback) {
    return StartOperation(
        "CCACCsvConvXML::CsvConvToSpecificAccountData", SpecificAccount, pCallback,
        &CCACCsvConvXML::CsvConvToSpecificAccountDataInner, nullptr, &vCSVData,
        {bstrStatutoryType, bstrVersion, bstrPropertyFolderPath, bstrSoftNM, bstrSakuseiNM});
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::CsvCheckToCertificateOfBalance(
    BSTR bstrCsvFilePath, BSTR bstrCertificateType, BSTR bstrVersion, BSTR bstrPropertyFolderPath,
    IBindStatusCallback* pCallback) {
    return StartOperation("CCACCsvConvXML::CsvCheckToCertificateOfBalance", CertificateOfBalance,
                          pCallback, &CCACCsvConvXML::CsvCheckToCertificateOfBalanceInner,
                          &bstrCsvFilePath, nullptr,
                          {bstrCertificateType, bstrVersion, bstrPropertyFolderPath});
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::CsvConvToCertificateOfBalance(
    BSTR bstrCsvFilePath, BSTR bstrCertificateType, BSTR bstrVersion, BSTR bstrPropertyFolderPath,
    BSTR bstrSoftNM, BSTR bstrSakuseiNM, BSTR bstrOutputFolderPath,
    IBindStatusCallback* pCallback) {
    return StartOperation("CCACCsvConvXML::CsvConvToCertificateOfBalance", CertificateOfBalance,
                          pCallback, &CCACCsvConvXML::CsvConvToCertificateOfBalanceInner,
                          &bstrCsvFilePath, nullptr,
                          {bstrCertificateType, bstrVersion, bstrPropertyFolderPath, bstrSoftNM,
                           bstrSakuseiNM, bstrOutputFolderPath});
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::CsvConvToCertificateOfBalanceData(
    VARIANT vCSVData, BSTR bstrCertificateType, BSTR bstrVersion, BSTR bstrPropertyFolderPath,
    BSTR bstrSoftNM, BSTR bstrSakuseiNM, IBindStatusCallback* pCallback) {
    return StartOperation(
        "CCACCsvConvXML::CsvConvToCertificateOfBalanceData", CertificateOfBalance, pCallback,
        &CCACCsvConvXML::CsvConvToCertificateOfBalanceDataInner, nullptr, &vCSVData,
        {bstrCertificateType, bstrVersion, bstrPropertyFolderPath, bstrSoftNM, bstrSakuseiNM});
}

HRESULT CCACCsvConvXML::StartOperation(const char* functionName, DocumentKind kind,
                                       IBindStatusCallback* callback, WorkerBody body,
                                       const BSTR* csvPath, const VARIANT* csvData,
                                       std::initializer_list<BSTR> arguments) {
    if (callback == nullptr) {
        FailUnexpectedly(functionName, kInvalidPointer);
        return kind == SpecificAccount ? E_POINTER : E_FAIL;
    }

    m_cancel.store(false);

    std::unique_ptr<CSVConvRequest> request;
    try {
        request = std::make_unique<CSVConvRequest>();
        request->callback = callback;
        request->cancelFlag = &m_cancel;
        request->kind = kind;
        request->dataMode = csvData != nullptr;
        if (csvPath != nullptr) request->csvPath = CopyArgument(*csvPath);
        // The request keeps the host's CSV data as the CSV text it makes (the host may release
        // its value as soon as the method returns); an unusable type or data too large for a
        // CSV file are reported by the first step of the conversion.
        if (csvData != nullptr) request->csvData = CsvDataText::FromVariant(*csvData);
        std::optional<std::u16string>* fields[] = {
            &request->type,         &request->version,     &request->propertyFolder,
            &request->softwareName, &request->creatorName, &request->outputFolder};
        size_t index = 0;
        for (BSTR argument : arguments) *fields[index++] = CopyArgument(argument);
    } catch (...) {
        FailUnexpectedly(functionName, internalerror::kNewFailed);
        return E_FAIL;
    }

    CSVConvRequest& started = *request;
    auto* launch = new (std::nothrow) WorkerLaunch{this, std::move(request), body, {}};
    if (launch == nullptr) {
        FailUnexpectedly(functionName, internalerror::kNewFailed);
        return E_FAIL;
    }
    // Queued before the call returns: operations get in in the order they were started, and a
    // release of this object right after the call finds the operation waiting.
    OperationGate& gate = OperationGate::Process();
    gate.Queue(launch->ticket, this, m_cancel);
    ServerUsage::WorkerStarting();
    // The thread owns the launch (and the request) from here on; if it cannot start, both are
    // destroyed here.
    if (!threads::Start(&CCACCsvConvXML::WorkerMain, launch, &started.threadHandle,
                        &started.threadId)) {
        ServerUsage::WorkerEnded();
        gate.Withdraw(launch->ticket);
        delete launch;
        FailUnexpectedly(functionName, kThreadFailed);
        return E_FAIL;
    }
    return S_OK;
}

void CCACCsvConvXML::FailUnexpectedly(const char* functionName, const char16_t* traceMessage,
                                      std::source_location where) {
    try {
        CLCValidResult store;
        store.SetUnexpectedError();
        m_result.put_DetailErrorInfo(store.MakeDetailErrorText());
    } catch (...) {
        // Out of memory even for the detail text: the HRESULT alone reports the failure.
    }
    internalerror::Trace(functionName, traceMessage, where);
}

// ---------------------------------------------------------------------------------------------
// The worker thread

uint32_t CCACCsvConvXML::WorkerMain(void* started) {
    std::unique_ptr<WorkerLaunch> launch(static_cast<WorkerLaunch*>(started));
    CSVConvRequest* request = launch->request.get();
    IBindStatusCallback* callback = request->callback;
    Module::WorkerStarted();
    request->threadId = threads::CurrentThreadId();
    uint32_t exitCode = 0;
    HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    HRESULT hr = S_OK;
    bool ran = false;
    try {
        callback->OnStartBinding(0, nullptr);
        hr = RunWhenAdmitted(*launch);
        ran = true;
    } catch (...) {
        // The clean-up below runs all the same; nothing can be reported any more.
        exitCode = 1;
    }

    // The clean-up comes before OnStopBinding: a host may end its process as soon as it has
    // the outcome, which ends this thread wherever it is. Stopped in the middle of freeing
    // memory or of the XML platform's shutdown, it would leave their locks taken for the rest
    // of the process's exit.
    // A protocol cut short before the wait leaves its place in the queue, or every later
    // operation would wait behind it.
    OperationGate::Process().Withdraw(launch->ticket);
    threads::CloseHandle(request->threadHandle);
    launch.reset();
    Module::WorkerEnded();

    // From here on the host may release the object: it is not touched again.
    if (ran) {
        try {
            callback->OnStopBinding(hr, AsOle(u""));
        } catch (...) {
            exitCode = 1;
        }
    }
    if (SUCCEEDED(initialized)) CoUninitialize();
    ServerUsage::WorkerEnded();
    return exitCode;
}

HRESULT CCACCsvConvXML::RunWhenAdmitted(WorkerLaunch& launch) {
    CCACCsvConvXML* object = launch.object;
    // Another operation may be using the process-wide state: wait for it to end.
    HRESULT hr = S_OK;
    {
        OperationGate::Pass pass(OperationGate::Process(), launch.ticket);
        // An object released while its operation waited is gone: the operation ends as a
        // cancelled one, without touching it.
        if (pass.Result() == OperationGate::Admission::Abandoned) return S_OK;
        if (pass.Result() == OperationGate::Admission::Entered) {
            hr = (object->*launch.body)(*launch.request);
        }
    }
    return object->m_cancel.load() ? S_OK : hr;
}

HRESULT CCACCsvConvXML::CsvCheckToSpecificAccountInner(CSVConvRequest& request) {
    return RunWorkerBody(request, Operation::Check,
                         "CCACCsvConvXML::CsvCheckToSpecificAccountInner");
}

HRESULT CCACCsvConvXML::CsvCheckToCertificateOfBalanceInner(CSVConvRequest& request) {
    return RunWorkerBody(request, Operation::Check,
                         "CCACCsvConvXML::CsvCheckToCertificateOfBalanceInner");
}

HRESULT CCACCsvConvXML::CsvConvToSpecificAccountInner(CSVConvRequest& request) {
    return RunWorkerBody(request, Operation::ConvertFile,
                         "CCACCsvConvXML::CsvConvToSpecificAccountInner");
}

HRESULT CCACCsvConvXML::CsvConvToCertificateOfBalanceInner(CSVConvRequest& request) {
    return RunWorkerBody(request, Operation::ConvertFile,
                         "CCACCsvConvXML::CsvConvToCertificateOfBalanceInner");
}

HRESULT CCACCsvConvXML::CsvConvToSpecificAccountDataInner(CSVConvRequest& request) {
    return RunWorkerBody(request, Operation::ConvertData,
                         "CCACCsvConvXML::CsvConvToSpecificAccountDataInner");
}

HRESULT CCACCsvConvXML::CsvConvToCertificateOfBalanceDataInner(CSVConvRequest& request) {
    return RunWorkerBody(request, Operation::ConvertData,
                         "CCACCsvConvXML::CsvConvToCertificateOfBalanceDataInner");
}

HRESULT CCACCsvConvXML::RunWorkerBody(CSVConvRequest& request, Operation operation,
                                      const char* functionName) {
    std::lock_guard<std::mutex> lock(m_lock);
    const bool conversion = operation != Operation::Check;
    try {
        if (conversion) {
            // The documents of the previous conversion end here; the files written belong to
            // this operation.
            m_result.ClearDocuments();
            m_result.ClearFilesWritten();
        }

        CLCAccDataManager manager;
        manager.SetDocumentKind(request.kind);
        const bool succeeded = RunSteps(manager, request, operation);

        CLCValidResult* store = CLCValidResult::GetInstance();
        HRESULT hr = S_OK;
        HRESULT stored = S_OK;
        if (succeeded) {
            // Warnings only fail nothing; a certificate operation discards them with the store.
            if (request.kind == SpecificAccount && store->HasWarning()) {
                hr = S_FALSE;
                stored = m_result.put_DetailErrorInfo(store->MakeDetailErrorText());
            } else {
                stored = m_result.put_DetailErrorInfo(u"");
            }
        } else {
            hr = E_FAIL;
            stored = m_result.put_DetailErrorInfo(store->MakeDetailErrorText());
            if (conversion) request.ClearDocuments(m_result);
        }
        if (FAILED(stored)) hr = E_FAIL;

        // This reading of the flag decides a conversion's files: until here, the files its XML
        // files replaced are kept aside. A cancelled conversion puts them back and deletes the
        // rest; one that succeeded keeps its files; a failed one has put them back itself (or
        // the manager does when it ends).
        if (conversion && m_cancel.load()) {
            request.ClearDocuments(m_result);
            manager.DeleteFiles(m_result);
        } else if (conversion && succeeded) {
            manager.KeepFiles();
        }
        if (conversion) m_result.SetReadPosition(0);

        CLCValidResult::DeleteInstance();
        return hr;
    } catch (...) {
        internalerror::Record(functionName);
        m_result.put_DetailErrorInfo(CLCValidResult::GetInstance()->MakeDetailErrorText());
        // A failed conversion leaves no documents.
        if (conversion) request.ClearDocuments(m_result);
        CLCValidResult::DeleteInstance();
        return E_FAIL;
    }
}

bool CCACCsvConvXML::RunSteps(CLCAccDataManager& manager, CSVConvRequest& request,
                              Operation operation) {
    const char16_t* csvPath = ArgumentOf(request.csvPath);
    const char16_t* type = ArgumentOf(request.type);
    const char16_t* version = ArgumentOf(request.version);
    const char16_t* propertyFolder = ArgumentOf(request.propertyFolder);
    const char16_t* softwareName = ArgumentOf(request.softwareName);
    const char16_t* creatorName = ArgumentOf(request.creatorName);
    const char16_t* outputFolder = ArgumentOf(request.outputFolder);
    constexpr int32_t kCheckMode = 1;

    std::vector<std::function<StepResult()>> steps;
    switch (operation) {
        case Operation::Check:
            steps = {
                [&] {
                    return manager.InitForCheck(csvPath, type, version, propertyFolder, kCheckMode,
                                                request);
                },
                [&] { return manager.LoadCsvWithVldDefinition(request); },
                [&] { return manager.ValidateCsv(request); },
            };
            break;
        case Operation::ConvertFile:
            steps = {
                [&] {
                    return manager.InitForMake(csvPath, type, version, propertyFolder, softwareName,
                                               creatorName, outputFolder, request);
                },
                [&] { return manager.LoadCsvWithVldDefinition(request); },
                [&] { return manager.LoadTplDefinition(request); },
                [&] { return manager.ValidateCsvMakeData(m_result, request); },
                [&] { return manager.MakeDataFinalize(m_result, request); },
            };
            break;
        case Operation::ConvertData:
            steps = {
                [&] {
                    // The manager takes the CSV text over: it is not kept twice.
                    return manager.InitForMake(std::move(request.csvData), type, version,
                                               propertyFolder, softwareName, creatorName, request);
                },
                [&] { return manager.LoadCsvWithVldDefinition(request); },
                [&] { return manager.LoadTplDefinition(request); },
                [&] { return manager.MakeData(m_result, request); },
                [&] { return manager.MakeDataFinalize(m_result, request); },
            };
            break;
    }

    for (const std::function<StepResult()>& step : steps) {
        if (step() == kStepFailed) return false;
        if (m_cancel.load()) return true;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Short operations

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::SetCancel() {
    m_cancel.store(true);
    // An operation of this object waiting for another one to end stops waiting.
    OperationGate::Process().WakeWaiters();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::GetError(BSTR* pbstrErrorCode) {
    const char* functionName = "CCACCsvConvXML::GetError";
    try {
        if (pbstrErrorCode == nullptr) {
            FailUnexpectedly(functionName, kInvalidPointer);
            return E_POINTER;
        }
        m_result.get_DetailErrorInfo(pbstrErrorCode);
        return S_OK;
    } catch (...) {
        FailUnexpectedly(functionName, internalerror::kUnexpected);
        return E_FAIL;
    }
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::GetFirst(BSTR* pbstrCsvData, BSTR* pbstrXmlData) {
    return ReadDocument("CCACCsvConvXML::GetFirst", true, pbstrCsvData, pbstrXmlData);
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::GetNext(BSTR* pbstrCsvData, BSTR* pbstrXmlData) {
    return ReadDocument("CCACCsvConvXML::GetNext", false, pbstrCsvData, pbstrXmlData);
}

bool CCACCsvConvXML::AllocatePair(std::u16string_view csv, std::u16string_view xml, BSTR* csvOut,
                                  BSTR* xmlOut) {
    *csvOut = SysAllocStringLen(AsOle(csv.data()), static_cast<UINT>(csv.size()));
    *xmlOut = SysAllocStringLen(AsOle(xml.data()), static_cast<UINT>(xml.size()));
    if (*csvOut != nullptr && *xmlOut != nullptr) return true;
    SysFreeString(*csvOut);
    SysFreeString(*xmlOut);
    *csvOut = nullptr;
    *xmlOut = nullptr;
    return false;
}

HRESULT CCACCsvConvXML::ReadDocument(const char* functionName, bool first, BSTR* pbstrCsvData,
                                     BSTR* pbstrXmlData) {
    try {
        if (pbstrCsvData == nullptr || pbstrXmlData == nullptr) {
            if (pbstrCsvData != nullptr) *pbstrCsvData = nullptr;
            if (pbstrXmlData != nullptr) *pbstrXmlData = nullptr;
            FailUnexpectedly(functionName, kInvalidPointer);
            return E_POINTER;
        }
        *pbstrCsvData = nullptr;
        *pbstrXmlData = nullptr;

        const std::vector<std::u16string>& keys = m_result.Keys();
        if (first) m_result.SetReadPosition(0);
        const size_t position = m_result.ReadPosition();

        // GetNext gives nothing at the first key (GetFirst has not run since the conversion) or
        // past the last key; the position then stays.
        const bool readable = !keys.empty() && position < keys.size() && (first || position != 0);
        if (!readable) {
            if (!AllocatePair(u"", u"", pbstrCsvData, pbstrXmlData)) throw std::bad_alloc();
        } else {
            auto found = m_result.Documents().find(keys[position]);
            bool allocated = false;
            if (found != m_result.Documents().end()) {
                // Documents are held in UTF-8; the host gets this one, and only this one, in
                // UTF-16.
                std::u16string xml;
                codepage::AppendUtf8ToWide(found->second.second, xml);
                allocated = AllocatePair(found->second.first, xml, pbstrCsvData, pbstrXmlData);
            } else {
                allocated = AllocatePair(u"", u"", pbstrCsvData, pbstrXmlData);
            }
            if (!allocated) throw std::bad_alloc();
            m_result.SetReadPosition(position + 1);
        }

        if (FAILED(m_result.put_DetailErrorInfo(u""))) {
            throw std::bad_alloc();
        }
        return S_OK;
    } catch (...) {
        if (pbstrCsvData != nullptr) {
            SysFreeString(*pbstrCsvData);
            *pbstrCsvData = nullptr;
        }
        if (pbstrXmlData != nullptr) {
            SysFreeString(*pbstrXmlData);
            *pbstrXmlData = nullptr;
        }
        FailUnexpectedly(functionName, internalerror::kUnexpected);
        return E_FAIL;
    }
}

// ---------------------------------------------------------------------------------------------
// ISupportErrorInfo and IObjectSafety

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IID_CAICsvConvXML ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::GetInterfaceSafetyOptions(REFIID riid,
                                                                    DWORD* supportedOptions,
                                                                    DWORD* enabledOptions) {
    if (supportedOptions == nullptr || enabledOptions == nullptr) return E_POINTER;
    void* probe = nullptr;
    HRESULT hr = QueryInterface(riid, &probe);
    if (FAILED(hr)) {
        *supportedOptions = 0;
        *enabledOptions = 0;
        return hr;
    }
    static_cast<IUnknown*>(probe)->Release();
    *supportedOptions = kSupportedSafetyOptions;
    *enabledOptions = m_enabledSafetyOptions;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CCACCsvConvXML::SetInterfaceSafetyOptions(REFIID riid,
                                                                    DWORD optionSetMask,
                                                                    DWORD enabledOptions) {
    void* probe = nullptr;
    if (FAILED(QueryInterface(riid, &probe))) return E_NOINTERFACE;
    static_cast<IUnknown*>(probe)->Release();
    if ((optionSetMask & ~kSupportedSafetyOptions) != 0) return E_FAIL;
    m_enabledSafetyOptions =
        (m_enabledSafetyOptions & ~optionSetMask) | (enabledOptions & optionSetMask);
    return S_OK;
}
