// What a desktop host relies on beyond the produced output: creation by CLSID and by ProgID, the
// module's entry points, callbacks on the component's own worker thread, the result of a null
// callback, cancellation that deletes what was written, and calls by name through IDispatch.

#include <objsafe.h>

#include <functional>

#include "Commands.h"
#include "HostSupport.h"

namespace {

// 10 × 60 × 1000 = 600000 ms, which bounds every wait for a job to end, including the polling loop
// of a cancelled conversion.
constexpr DWORD kOperationTimeoutMs = 10 * 60 * 1000;
constexpr const wchar_t* kSoftware = L"Vindrasollek Windows tests";
// The creator name is non-ASCII, so each conversion also carries non-ASCII text through its BSTR
// arguments.
constexpr const wchar_t* kCreator = L"検証 太郎";

// An interface pointer released when it goes out of scope.
template <typename T>
class Ref {
public:
    Ref() = default;
    // Releases only a pointer that was set; copying is deleted below so that two Refs never
    // release the same pointer.
    ~Ref() {
        if (m_p) m_p->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    // Hands out the address of the slot for calls that fill a void** out parameter; the slot must
    // be empty, since a pointer already held would be overwritten without a Release.
    void** out() { return reinterpret_cast<void**>(&m_p); }
    // The same slot typed as T**, for calls such as GetTypeInfo and GetRefTypeInfo that declare a
    // typed out parameter.
    T** typed() { return &m_p; }

private:
    T* m_p = nullptr;
};

// Asks for IID_CAICsvConvXML at creation, so a success also shows that the class hands out that
// interface directly.
HRESULT CreateObject(REFCLSID clsid, Ref<CAICsvConvXML>& object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_CAICsvConvXML, object.out());
}

// The job name is the sample's file name in UTF-8, so each check message names the sample it ran.
Job SampleJob(const SuitePaths& paths, Operation operation, Kind kind, const wchar_t* file) {
    Job job;
    job.name = WideToUtf8(file);
    job.operation = operation;
    job.kind = kind;
    job.csv = paths.samples + L"\\" + file;
    job.definitions = paths.definitions;
    job.software = kSoftware;
    job.creator = kCreator;
    return job;
}

// The checks expect an empty text on a new object and after a cancel, and the fixed error text
// after a null callback.
std::wstring ErrorText(CAICsvConvXML* object) {
    Bstr detail;
    object->GetError(detail.out());
    return detail.text();
}

void CheckCreation(Checks& checks) {
    struct Way {
        const char* name;
        const wchar_t* progId;  // nullptr: by the CLSID itself
    };
    // The CLSID itself, the versioned ProgID and the version-independent ProgID must all lead to
    // the same class.
    const Way ways[] = {{"by CLSID", nullptr},
                        {"by ProgID qel.CACCsvConvXML.1", L"qel.CACCsvConvXML.1"},
                        {"by ProgID qel.CACCsvConvXML", L"qel.CACCsvConvXML"}};
    for (const Way& way : ways) {
        CLSID clsid = CLSID_CACCsvConvXML;
        if (way.progId) {
            checks.ExpectHr(CLSIDFromProgID(way.progId, &clsid), S_OK,
                            std::string("CLSIDFromProgID ") + way.name);
            checks.Expect(IsEqualCLSID(clsid, CLSID_CACCsvConvXML),
                          std::string("the ProgID names the class ") + way.name);
        }
        Ref<CAICsvConvXML> object;
        // When creation fails, that way's GetError check is skipped so that no call goes through a
        // null pointer.
        if (!checks.ExpectHr(CreateObject(clsid, object), S_OK,
                             std::string("CoCreateInstance ") + way.name))
            continue;
        checks.ExpectText(ErrorText(object.get()), L"",
                          std::string("GetError on a new object ") + way.name);
    }

    LPOLESTR progId = nullptr;
    // The reverse lookup must give the versioned ProgID; the string is allocated by COM and freed
    // only when the call succeeded.
    if (checks.ExpectHr(ProgIDFromCLSID(CLSID_CACCsvConvXML, &progId), S_OK, "ProgIDFromCLSID")) {
        checks.ExpectText(progId, L"qel.CACCsvConvXML.1", "ProgIDFromCLSID");
        CoTaskMemFree(progId);
    }

    Ref<CAICsvConvXML> object;
    if (FAILED(CreateObject(CLSID_CACCsvConvXML, object))) return;
    Ref<IDispatch> dispatch;
    checks.ExpectHr(object->QueryInterface(IID_IDispatch, dispatch.out()), S_OK, "IDispatch");
    Ref<IUnknown> other;
    // IPersist stands for an interface the object must refuse, with E_NOINTERFACE rather than
    // another failure.
    checks.ExpectHr(object->QueryInterface(IID_IPersist, other.out()), E_NOINTERFACE,
                    "an interface the object lacks");
    Ref<ISupportErrorInfo> errorInfo;
    if (checks.ExpectHr(object->QueryInterface(IID_ISupportErrorInfo, errorInfo.out()), S_OK,
                        "ISupportErrorInfo")) {
        checks.ExpectHr(errorInfo->InterfaceSupportsErrorInfo(IID_CAICsvConvXML), S_OK,
                        "error information for CAICsvConvXML");
        // Rich error information is promised for the custom interface only; IDispatch must answer
        // S_FALSE.
        checks.ExpectHr(errorInfo->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE,
                        "error information for IDispatch");
    }
    Ref<IObjectSafety> safety;
    if (checks.ExpectHr(object->QueryInterface(IID_IObjectSafety, safety.out()), S_OK,
                        "IObjectSafety")) {
        // enabled is seeded with every bit set, so the expectation of 0 proves the call wrote it.
        DWORD supported = 0, enabled = ~0u;
        checks.ExpectHr(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled),
                        S_OK, "GetInterfaceSafetyOptions");
        checks.Expect(
            supported == (INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA) &&
                enabled == 0,
            "safety options: both supported, none enabled");
    }
}

// LoadLibrary counts references, so the FreeLibrary at the end undoes only this load, whatever
// else holds the module.
void CheckEntryPoints(Checks& checks, const std::wstring& dll) {
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!checks.Expect(module != nullptr, "LoadLibrary of the DLL")) return;
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                             "DllUnregisterServer", "DllInstall"}) {
        checks.Expect(GetProcAddress(module, name) != nullptr, std::string("export ") + name);
    }
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // Through void*: a FARPROC takes no arguments, and casting it straight warns.
    const auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    // Without the export the calls are skipped; its absence has already been reported in the loop
    // above.
    if (getClassObject != nullptr) {
        Ref<IClassFactory> factory;
        checks.ExpectHr(getClassObject(CLSID_CACCsvConvXML, IID_IClassFactory, factory.out()), S_OK,
                        "DllGetClassObject for the class");
        Ref<IClassFactory> none;
        // IID_IDispatch is used as a CLSID that the module does not serve, so the factory lookup
        // must give CLASS_E_CLASSNOTAVAILABLE.
        checks.ExpectHr(getClassObject(IID_IDispatch, IID_IClassFactory, none.out()),
                        CLASS_E_CLASSNOTAVAILABLE, "DllGetClassObject for another CLSID");
        // A null out pointer must give E_POINTER instead of a write through null.
        checks.ExpectHr(getClassObject(CLSID_CACCsvConvXML, IID_IClassFactory, nullptr), E_POINTER,
                        "DllGetClassObject with a null out pointer");
    }
    FreeLibrary(module);
}

void CheckWorkerThread(Checks& checks, const SuitePaths& paths) {
    // One file check and one in-memory conversion, one for each kind of document.
    const Job jobs[] = {
        SampleJob(paths, Operation::Check, Kind::SpecificAccount, L"TEG204_valid.csv"),
        SampleJob(paths, Operation::ConvertData, Kind::CertificateOfBalance, L"TEG900_valid.csv"),
    };
    for (const Job& job : jobs) {
        Ref<CAICsvConvXML> object;
        if (FAILED(CreateObject(CLSID_CACCsvConvXML, object))) continue;
        const JobResult result = RunJob(object.get(), job, kOperationTimeoutMs);
        checks.ExpectHr(result.outcome, S_OK, job.name + ": outcome");
        checks.Expect(result.workerThread,
                      job.name + ": start, progress and stop on one thread, not the caller's");
        // Progress calls must number as many as the last total, and the last call must reach that
        // total: a 40-record file needs 40 calls ending at 40/40.
        checks.Expect(result.progressCalls > 0 && result.progressCalls == result.lastProgressMax &&
                          result.lastProgress == result.lastProgressMax,
                      job.name + ": one OnProgress per record, the last one at the total",
                      std::to_string(result.progressCalls) + " calls, last " +
                          std::to_string(result.lastProgress) + "/" +
                          std::to_string(result.lastProgressMax));
    }
}

void CheckNullCallback(Checks& checks, const SuitePaths& paths) {
    // Every argument is valid except the callback, so the result comes from the null callback
    // alone.
    const Bstr csv(paths.samples + L"\\TEG204_valid.csv"), version(L"1.0"),
        folder(paths.definitions), software(kSoftware), creator(kCreator), output(paths.work);
    const Bstr report(L"385"), certificate(L"001");
    VARIANT data;
    VariantInit(&data);
    data.vt = VT_BSTR;
    // data borrows the BSTR that csv owns; clearing the VARIANT would free it a second time.
    data.bstrVal = csv.get();  // borrowed: never cleared
    struct Case {
        const char* name;
        HRESULT expected;
        std::function<HRESULT(CAICsvConvXML*)> call;
    };
    // The specific-account methods must return E_POINTER and the certificate methods E_FAIL, yet
    // all six set the same GetError text.
    const Case cases[] = {
        {"CsvCheckToSpecificAccount", E_POINTER,
         [&](CAICsvConvXML* o) {
             return o->CsvCheckToSpecificAccount(csv.get(), report.get(), version.get(),
                                                 folder.get(), nullptr);
         }},
        {"CsvConvToSpecificAccount", E_POINTER,
         [&](CAICsvConvXML* o) {
             return o->CsvConvToSpecificAccount(csv.get(), report.get(), version.get(),
                                                folder.get(), software.get(), creator.get(),
                                                output.get(), nullptr);
         }},
        {"CsvConvToSpecificAccountData", E_POINTER,
         [&](CAICsvConvXML* o) {
             return o->CsvConvToSpecificAccountData(data, report.get(), version.get(), folder.get(),
                                                    software.get(), creator.get(), nullptr);
         }},
        {"CsvCheckToCertificateOfBalance", E_FAIL,
         [&](CAICsvConvXML* o) {
             return o->CsvCheckToCertificateOfBalance(csv.get(), certificate.get(), version.get(),
                                                      folder.get(), nullptr);
         }},
        {"CsvConvToCertificateOfBalance", E_FAIL,
         [&](CAICsvConvXML* o) {
             return o->CsvConvToCertificateOfBalance(csv.get(), certificate.get(), version.get(),
                                                     folder.get(), software.get(), creator.get(),
                                                     output.get(), nullptr);
         }},
        {"CsvConvToCertificateOfBalanceData", E_FAIL,
         [&](CAICsvConvXML* o) {
             return o->CsvConvToCertificateOfBalanceData(data, certificate.get(), version.get(),
                                                         folder.get(), software.get(),
                                                         creator.get(), nullptr);
         }},
    };
    for (const Case& c : cases) {
        Ref<CAICsvConvXML> object;
        // A fresh object for each case keeps the GetError text of one case from carrying into the
        // next.
        if (FAILED(CreateObject(CLSID_CACCsvConvXML, object))) continue;
        const std::string name = std::string(c.name) + " with a null callback";
        checks.ExpectHr(c.call(object.get()), c.expected, name);
        checks.ExpectText(ErrorText(object.get()), L"00000-000-HCD6000E", name + ": GetError");
    }
}

// Converts a large file into a new folder and cancels once the folder holds two entries: the
// outcome is S_OK and the folder and the document list end up empty.
void CheckCancel(Checks& checks, const SuitePaths& paths) {
    struct Case {
        const char* name;
        Kind kind;
        std::wstring csv;
    };
    const Case cases[] = {
        {"cancel a report conversion", Kind::SpecificAccount, paths.bigReport},
        {"cancel a certificate conversion", Kind::CertificateOfBalance, paths.bigCertificate}};
    int index = 0;
    for (const Case& c : cases) {
        Job job;
        job.name = c.name;
        job.operation = Operation::Convert;
        job.kind = c.kind;
        job.csv = c.csv;
        job.definitions = paths.definitions;
        job.software = kSoftware;
        job.creator = kCreator;
        // Each case gets its own folder (cancel-0, cancel-1), so entries from the first case can
        // neither trigger the second case's cancel nor spoil its empty-folder check.
        job.output = paths.work + L"\\cancel-" + std::to_wstring(index++);
        // A failure, such as the folder already existing, is not checked here.
        CreateDirectoryW(job.output.c_str(), nullptr);

        Ref<CAICsvConvXML> object;
        if (FAILED(CreateObject(CLSID_CACCsvConvXML, object))) continue;
        TestCallback callback;
        // An empty VARIANT stands in the data argument, which file-based conversions are given
        // without content.
        VARIANT none;
        VariantInit(&none);
        if (!checks.ExpectHr(StartJob(object.get(), job, none, &callback), S_OK, job.name))
            continue;
        bool cancelled = false;
        const ULONGLONG deadline = GetTickCount64() + kOperationTimeoutMs;
        // Before the cancel, the loop polls with zero waits so that SetCancel follows the second
        // folder entry at once; after it, each turn waits 100 ms until the stop or the deadline.
        while (!callback.WaitForStop(cancelled ? 100 : 0) && GetTickCount64() < deadline) {
            if (!cancelled && CountFolderEntries(job.output) >= 2) {
                // Cancels from this thread while the worker is still writing, so the folder must
                // be emptied of files already written.
                object->SetCancel();
                cancelled = true;
            }
        }
        if (!checks.Expect(callback.WaitForStop(0), job.name + ": OnStopBinding")) {
            // The process ends instead of returning, because the callback lives in this frame and
            // the worker may still call it.
            TerminateProcess(GetCurrentProcess(), 3);  // the worker still holds the callback
        }
        checks.Expect(cancelled, job.name + ": files appeared before the end");
        // A cancelled run is not a failure: the outcome must be S_OK, with no documents kept and
        // no error text.
        checks.ExpectHr(callback.Outcome(), S_OK, job.name + ": outcome");
        checks.Expect(CountFolderEntries(job.output) == 0, job.name + ": written files deleted",
                      std::to_string(CountFolderEntries(job.output)) + " left");
        checks.Expect(ReadDocuments(object.get()).empty(), job.name + ": no documents");
        checks.ExpectText(ErrorText(object.get()), L"", job.name + ": GetError");
    }
}

// Calls a method by name: GetIDsOfNames, then Invoke with the arguments in reverse order.
HRESULT InvokeByName(IDispatch* dispatch, const wchar_t* name, std::vector<VARIANT> arguments,
                     VARIANT* result) {
    // GetIDsOfNames takes a non-const array of names but does not write to it.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // IDispatch::Invoke takes positional arguments last-first, so a call (a, b, c) is passed as c,
    // b, a.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    // No named arguments, so every argument is positional; the VARIANTs are shallow copies that
    // still belong to the caller.
    DISPPARAMS parameters{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO exception{};
    UINT badArgument = 0;
    hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, result,
                          &exception, &badArgument);
    // Invoke may fill EXCEPINFO with BSTRs on failure; the zero-initialised fields make these
    // calls no-ops when nothing was filled.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

// The VARIANT borrows the Bstr's string; it must not be cleared while the Bstr still owns it.
VARIANT BstrArgument(const Bstr& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text.get();
    return v;
}

VARIANT CallbackArgument(TestCallback& callback) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The static_cast selects the IBindStatusCallback base, so punkVal points at that interface's
    // vtable.
    v.punkVal = static_cast<IBindStatusCallback*>(&callback);
    return v;
}

// The type information describes CAICsvConvXML, and places each method at its slot in the
// vtable (after the seven of IDispatch) with its DISPID: hosts that bind through the type library
// call those slots.
void CheckTypeInfoSlots(Checks& checks, ITypeInfo* info) {
    TYPEATTR* attributes = nullptr;
    if (!checks.ExpectHr(info->GetTypeAttr(&attributes), S_OK, "GetTypeAttr")) return;
    // Both fields are read before ReleaseTypeAttr, after which attributes must not be touched.
    const bool described = attributes->guid == IID_CAICsvConvXML;
    const bool dispatchHalf = attributes->typekind == TKIND_DISPATCH;
    info->ReleaseTypeAttr(attributes);
    checks.Expect(described, "the type information describes CAICsvConvXML");
    Ref<ITypeInfo> vtableHalf;
    HREFTYPE reference = 0;
    // Type information that is already the vtable half is used as it is; the AddRef balances the
    // Release that the Ref does later.
    if (!dispatchHalf) {
        info->AddRef();
        *vtableHalf.typed() = info;
    } else if (FAILED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference)) ||
               FAILED(info->GetRefTypeInfo(reference, vtableHalf.typed()))) {
        checks.Expect(false, "the interface half of the dual interface");
        return;
    }
    std::string slots;
    bool placed = true;
    // For ten methods, method i must sit at vtable slot 7 + i with DISPID i + 1: the first at slot
    // 7 with DISPID 1, the tenth at slot 16 with DISPID 10.
    for (UINT i = 0; i < 10; ++i) {
        FUNCDESC* function = nullptr;
        if (FAILED(vtableHalf->GetFuncDesc(i, &function))) {
            placed = false;
            break;
        }
        // oVft is a byte offset, so dividing by the pointer size gives the slot: on a 64-bit
        // build, offset 56 / 8 = slot 7.
        const SHORT slot = static_cast<SHORT>(function->oVft / sizeof(void*));
        placed = placed && slot == static_cast<SHORT>(7 + i) &&
                 function->memid == static_cast<MEMBERID>(i + 1);
        // Collects "DISPID@slot" pairs so that a failure shows the whole layout that was found.
        slots += std::to_string(function->memid) + "@" + std::to_string(slot) + " ";
        vtableHalf->ReleaseFuncDesc(function);
    }
    checks.Expect(placed, "each method's slot and DISPID in the type library", slots);
}

void CheckDispatchNames(Checks& checks, IDispatch* dispatch) {
    struct Name {
        const wchar_t* name;
        DISPID id;
    };
    const Name names[] = {{L"CsvCheckToSpecificAccount", 1},
                          {L"CsvConvToSpecificAccount", 2},
                          {L"GetFirst", 3},
                          {L"GetNext", 4},
                          {L"SetCancel", 5},
                          {L"GetError", 6},
                          {L"CsvConvToSpecificAccountData", 7},
                          {L"CsvCheckToCertificateOfBalance", 8},
                          {L"CsvConvToCertificateOfBalance", 9},
                          {L"CsvConvToCertificateOfBalanceData", 10},
                          {L"geterror", 6}};
    for (const Name& n : names) {
        LPOLESTR name[] = {const_cast<LPOLESTR>(n.name)};
        DISPID id = DISPID_UNKNOWN;
        const HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, name, 1, LOCALE_USER_DEFAULT, &id);
        checks.Expect(hr == S_OK && id == n.id, "GetIDsOfNames " + WideToUtf8(n.name),
                      HresultName(hr) + ", DISPID " + std::to_string(id));
    }
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"NoSuchMethod")};
    DISPID id;
    // A name the object lacks must give DISP_E_UNKNOWNNAME.
    checks.ExpectHr(dispatch->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &id),
                    DISP_E_UNKNOWNNAME, "GetIDsOfNames of an unknown name");
    UINT count = 0;
    checks.Expect(SUCCEEDED(dispatch->GetTypeInfoCount(&count)) && count == 1,
                  "GetTypeInfoCount is 1");
    Ref<ITypeInfo> info;
    if (checks.ExpectHr(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.typed()), S_OK,
                        "GetTypeInfo from the type library")) {
        CheckTypeInfoSlots(checks, info.get());
    }
}

// A check by name gives what the same check through the vtable gives; GetError by name too.
void CheckDispatchCheck(Checks& checks, const SuitePaths& paths, IDispatch* dispatch) {
    // The same errors sample run through the vtable gives the reference outcome and GetError
    // detail for the call by name.
    const Job job = SampleJob(paths, Operation::Check, Kind::SpecificAccount, L"TEG203_errors.csv");
    Ref<CAICsvConvXML> reference;
    if (FAILED(CreateObject(CLSID_CACCsvConvXML, reference))) return;
    const JobResult expected = RunJob(reference.get(), job, kOperationTimeoutMs);

    const Bstr csv(job.csv), type(L"385"), version(L"1.0"), folder(paths.definitions);
    TestCallback callback;
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = InvokeByName(dispatch, L"CsvCheckToSpecificAccount",
                                    {BstrArgument(csv), BstrArgument(type), BstrArgument(version),
                                     BstrArgument(folder), CallbackArgument(callback)},
                                    &result);
    if (!checks.ExpectHr(hr, S_OK, "Invoke CsvCheckToSpecificAccount")) return;
    // The process ends rather than returning, since the callback on this stack may still be called
    // by the worker.
    if (!callback.WaitForStop(kOperationTimeoutMs)) TerminateProcess(GetCurrentProcess(), 3);
    checks.ExpectHr(callback.Outcome(), expected.outcome, "check by name: outcome");
    // Every callback must arrive on a single thread that is not the caller's.
    checks.Expect(callback.CalledOnOneWorkerThread(GetCurrentThreadId()),
                  "check by name: callbacks on the worker thread");
    VariantClear(&result);
    const HRESULT getError = InvokeByName(dispatch, L"GetError", {}, &result);
    checks.Expect(getError == S_OK && result.vt == VT_BSTR, "Invoke GetError returns a BSTR",
                  HresultName(getError) + ", vt " + std::to_string(result.vt));
    if (result.vt == VT_BSTR) {
        // The detail must be non-empty, so the comparison below cannot pass on two empty texts.
        checks.Expect(!expected.detail.empty(), "the sample has findings");
        checks.ExpectText(std::wstring(result.bstrVal, SysStringLen(result.bstrVal)),
                          expected.detail, "GetError by name");
    }
    VariantClear(&result);
}

// An in-memory conversion by name, with the lines as a VARIANT array, and GetFirst by name with
// two [out] BSTRs.
void CheckDispatchConversion(Checks& checks, const SuitePaths& paths, IDispatch* dispatch,
                             CAICsvConvXML* object) {
    VARIANT lines;
    if (!checks.Expect(MakeCsvLines(paths.samples + L"\\TEG900_valid.csv", lines),
                       "read TEG900_valid.csv"))
        return;
    const Bstr type(L"001"), version(L"1.0"), folder(paths.definitions), software(kSoftware),
        creator(kCreator);
    TestCallback callback;
    const HRESULT hr =
        InvokeByName(dispatch, L"CsvConvToCertificateOfBalanceData",
                     {lines, BstrArgument(type), BstrArgument(version), BstrArgument(folder),
                      BstrArgument(software), BstrArgument(creator), CallbackArgument(callback)},
                     nullptr);
    // Invoke has returned, so the array of lines built for it can be cleared here, whatever the
    // result.
    VariantClear(&lines);
    if (!checks.ExpectHr(hr, S_OK, "Invoke CsvConvToCertificateOfBalanceData")) return;
    if (!callback.WaitForStop(kOperationTimeoutMs)) TerminateProcess(GetCurrentProcess(), 3);
    checks.ExpectHr(callback.Outcome(), S_OK, "conversion by name: outcome");

    BSTR csv = nullptr, xml = nullptr;
    VARIANT outCsv, outXml;
    VariantInit(&outCsv);
    VariantInit(&outXml);
    // By-reference BSTRs: Invoke writes the results through pbstrVal into csv and xml, which this
    // function then frees.
    outCsv.vt = outXml.vt = VT_BYREF | VT_BSTR;
    outCsv.pbstrVal = &csv;
    outXml.pbstrVal = &xml;
    checks.ExpectHr(InvokeByName(dispatch, L"GetFirst", {outCsv, outXml}, nullptr), S_OK,
                    "Invoke GetFirst");
    Bstr directCsv, directXml;
    // The same method through the vtable on the same object gives the texts that the call by name
    // must match.
    object->GetFirst(directCsv.out(), directXml.out());
    checks.Expect(SysStringLen(xml) > 0, "GetFirst by name returns a document");
    checks.ExpectText(csv ? std::wstring(csv, SysStringLen(csv)) : L"", directCsv.text(),
                      "GetFirst by name: CSV line as through the vtable");
    checks.ExpectText(xml ? std::wstring(xml, SysStringLen(xml)) : L"", directXml.text(),
                      "GetFirst by name: XML as through the vtable");
    SysFreeString(csv);
    SysFreeString(xml);
    // SetCancel by name must also succeed, with no arguments and no result.
    checks.ExpectHr(InvokeByName(dispatch, L"SetCancel", {}, nullptr), S_OK, "Invoke SetCancel");
}

void CheckDispatch(Checks& checks, const SuitePaths& paths) {
    Ref<CAICsvConvXML> object;
    if (FAILED(CreateObject(CLSID_CACCsvConvXML, object))) return;
    Ref<IDispatch> dispatch;
    if (!checks.ExpectHr(object->QueryInterface(IID_IDispatch, dispatch.out()), S_OK, "IDispatch"))
        return;
    CheckDispatchNames(checks, dispatch.get());
    CheckDispatchCheck(checks, paths, dispatch.get());
    CheckDispatchConversion(checks, paths, dispatch.get(), object.get());
}

}  // namespace

// The checks run in this order into one Checks, and Finish gives the process's exit status.
int RunSuite(const SuitePaths& paths) {
    Checks checks("behaviour");
    CheckCreation(checks);
    CheckEntryPoints(checks, paths.dll);
    CheckWorkerThread(checks, paths);
    CheckNullCallback(checks, paths);
    CheckCancel(checks, paths);
    CheckDispatch(checks, paths);
    return checks.Finish();
}
