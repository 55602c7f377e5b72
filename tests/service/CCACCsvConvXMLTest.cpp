/*
 * Drives the service object through its interface with the Service harness: six long operations
 * that run on a worker thread and report through an IBindStatusCallback, the GetFirst and GetNext
 * document iteration, GetError, and the COM identity, error-info and object-safety answers.
 * RecordingCallback records each callback with its thread so tests can check order, results and
 * that start and stop arrive on the same worker thread. Tests seed the object's result store with
 * PlaceDocuments and then check what an operation leaves behind. The tests also read two
 * process-wide values, the running worker count from ServerUsage and the entries of
 * CLCValidResult's singleton, which must be empty when a test ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PipelineTestSupport.h"
#include "diagnostics/CLCValidResult.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"
#include "platform/OwnedBstr.h"
#include "service/CCACCsvConvXML.h"
#include "service/ServerUsage.h"
#include "support/Callbacks.h"

namespace {

using namespace std::chrono_literals;

// Records every callback call with the thread it came on, and lets a test wait for the end.
class RecordingCallback final : public support::StopWaitingCallback {
public:
    // One recorded callback; reserved and nullBinding are only meaningful for OnStartBinding, and
    // the other calls keep the defaults.
    struct Call {
        std::string name;
        HRESULT hr = S_OK;
        std::u16string text;
        std::thread::id thread;
        DWORD reserved = 0;
        bool nullBinding = true;
    };

    // Run on the worker inside OnStartBinding, before the worker body.
    std::function<void()> onStart;

    // Waits up to 30 seconds for OnStopBinding, then polls the worker count for about three more
    // seconds (3000 steps of 1 ms); true only if both the stop arrived and no worker is left
    // running.
    bool WaitForStop() {
        const bool stopped = WaitForStopBinding(30s);
        // Let the worker finish its clean-up, so that nothing outlives the test.
        for (int i = 0; i < 3000 && ServerUsage::RunningWorkerCount() != 0; ++i) {
            std::this_thread::sleep_for(1ms);
        }
        return stopped && ServerUsage::RunningWorkerCount() == 0;
    }
    // Returns a copy taken under the lock, so the test reads a snapshot while the worker may still
    // be appending.
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    HRESULT OnStartBinding(DWORD reserved, IBinding* binding) override {
        Record({"OnStartBinding", S_OK, u"", std::this_thread::get_id(), reserved,
                binding == nullptr});
        // Runs inside the worker's first callback, which lets a test act after the worker has
        // started but before its body runs.
        if (onStart) onStart();
        return S_OK;
    }
    HRESULT GetPriority(LONG*) override { return Unexpected("GetPriority"); }
    HRESULT OnLowResource(DWORD) override { return Unexpected("OnLowResource"); }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override {
        Record({"OnProgress", S_OK, u"", std::this_thread::get_id()});
        return S_OK;
    }
    HRESULT OnStopBinding(HRESULT hr, LPCWSTR error) override {
        // A null error text is recorded as "(null)" so it stays distinct from an empty one.
        Record({"OnStopBinding", hr, error ? AsU16(error) : u"(null)", std::this_thread::get_id()});
        // The base implementation is what wakes WaitForStopBinding, so it must be called after
        // recording.
        return StopWaitingCallback::OnStopBinding(hr, error);
    }
    HRESULT GetBindInfo(DWORD*, BINDINFO*) override { return Unexpected("GetBindInfo"); }
    HRESULT OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
        return Unexpected("OnDataAvailable");
    }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override {
        return Unexpected("OnObjectAvailable");
    }

private:
    void Record(Call call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Records a call the service should never make, marked E_FAIL, so it breaks the tests' checks
    // on the call sequence.
    HRESULT Unexpected(const char* name) {
        Record({name, E_FAIL, u"", std::this_thread::get_id()});
        return E_NOTIMPL;
    }

    std::vector<Call> m_calls;
};

using pipelinetest::Service;

// The six long operations, called with fixed arguments and the given callback.
struct Operation {
    const char* name;
    bool certificate;
    bool conversion;
    std::function<HRESULT(CAICsvConvXML*, IBindStatusCallback*)> start;
};

std::vector<Operation> LongOperations() {
    // Arguments shared by every call; the in-memory data is released right after the call
    // returns, so the worker must work on its own copy.
    auto data = [](auto call) {
        return [call](CAICsvConvXML* service, IBindStatusCallback* callback) {
            VARIANT lines;
            VariantInit(&lines);
            lines.vt = VT_BSTR;
            lines.bstrVal = SysAllocString(AsOle(u"385,1\r\n385,2\r\n"));
            HRESULT hr = call(service, lines, callback);
            VariantClear(&lines);
            return hr;
        };
    };
    // Static, so the argument strings outlive every call and any worker still reading them.
    static OwnedBstr path(u"/data/in.csv"), type(u"385"), cert(u"001"), version(u"1.0"),
        folder(u"/defs"), soft(u"soft"), creator(u"creator"), out(u"/out");
    return {
        {"CsvCheckToSpecificAccount", false, false,
         [](CAICsvConvXML* s, IBindStatusCallback* cb) {
             return s->CsvCheckToSpecificAccount(path.get(), type.get(), version.get(),
                                                 folder.get(), cb);
         }},
        {"CsvConvToSpecificAccount", false, true,
         [](CAICsvConvXML* s, IBindStatusCallback* cb) {
             return s->CsvConvToSpecificAccount(path.get(), type.get(), version.get(), folder.get(),
                                                soft.get(), creator.get(), out.get(), cb);
         }},
        {"CsvConvToSpecificAccountData", false, true,
         data([](CAICsvConvXML* s, VARIANT v, IBindStatusCallback* cb) {
             return s->CsvConvToSpecificAccountData(v, type.get(), version.get(), folder.get(),
                                                    soft.get(), creator.get(), cb);
         })},
        {"CsvCheckToCertificateOfBalance", true, false,
         [](CAICsvConvXML* s, IBindStatusCallback* cb) {
             return s->CsvCheckToCertificateOfBalance(path.get(), cert.get(), version.get(),
                                                      folder.get(), cb);
         }},
        {"CsvConvToCertificateOfBalance", true, true,
         [](CAICsvConvXML* s, IBindStatusCallback* cb) {
             return s->CsvConvToCertificateOfBalance(path.get(), cert.get(), version.get(),
                                                     folder.get(), soft.get(), creator.get(),
                                                     out.get(), cb);
         }},
        {"CsvConvToCertificateOfBalanceData", true, true,
         data([](CAICsvConvXML* s, VARIANT v, IBindStatusCallback* cb) {
             return s->CsvConvToCertificateOfBalanceData(v, cert.get(), version.get(), folder.get(),
                                                         soft.get(), creator.get(), cb);
         })},
    };
}

// Appends each key and maps it to a CSV line and a UTF-8 XML text; key "a" gives "line a" and
// "<xml>a</xml>". Resets the read position so iteration starts at the first key.
void PlaceDocuments(CSVConvResult& result, const std::vector<std::u16string>& keys) {
    for (const std::u16string& key : keys) {
        result.Keys().push_back(key);
        result.Documents()[key] = {u"line " + key,
                                   codepage::WideToUtf8(u"<xml>" + key + u"</xml>")};
    }
    result.SetReadPosition(0);
}

}  // namespace

TEST(CCACCsvConvXML, NullCallbackFailsAtOnceWithoutAWorker) {
    for (const Operation& operation : LongOperations()) {
        SCOPED_TRACE(operation.name);
        Service service;
        EXPECT_EQ(operation.start(service.get(), nullptr),
                  operation.certificate ? E_FAIL : E_POINTER);
        EXPECT_EQ(ServerUsage::RunningWorkerCount(), 0);
        EXPECT_EQ(service.Error(), u"00000-000-HCD6000E");
        // The store is left empty.
        EXPECT_TRUE(CLCValidResult::GetInstance()->Entries().empty());
    }
}

TEST(CCACCsvConvXML, ReportsStartAndEndOnTheWorkerThread) {
    // The arguments name no existing file or folder: every operation fails in its pipeline and
    // reports the failure's detail text.
    for (const Operation& operation : LongOperations()) {
        SCOPED_TRACE(operation.name);
        Service service;
        RecordingCallback callback;
        // The start call returns S_OK at once; the pipeline's failure only arrives later through
        // OnStopBinding.
        EXPECT_EQ(operation.start(service.get(), &callback), S_OK);
        ASSERT_TRUE(callback.WaitForStop());

        std::vector<RecordingCallback::Call> calls = callback.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls.front().name, "OnStartBinding");
        EXPECT_EQ(calls.front().reserved, 0u);
        EXPECT_TRUE(calls.front().nullBinding);
        // OnStartBinding must come on a worker, not on the thread that called the operation.
        EXPECT_NE(calls.front().thread, std::this_thread::get_id());
        for (size_t i = 1; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].name, "OnProgress");
        EXPECT_EQ(calls.back().name, "OnStopBinding");
        EXPECT_EQ(calls.back().hr, E_FAIL);
        // The stop carries E_FAIL with empty text; the failure's detail text is kept on the object
        // and checked through service.Error below.
        EXPECT_EQ(calls.back().text, u"");
        EXPECT_EQ(calls.back().thread, calls.front().thread);

        EXPECT_NE(service.Error(), u"");
        EXPECT_TRUE(CLCValidResult::GetInstance()->Entries().empty());
    }
}

TEST(CCACCsvConvXML, CancelBeforeTheBodyRunsNothing) {
    for (const Operation& operation : LongOperations()) {
        SCOPED_TRACE(operation.name);
        Service service;
        PlaceDocuments(service.object().Result(), {u"a", u"b"});
        service.object().Result().put_DetailErrorInfo(u"00001-002-HCD6034E");
        RecordingCallback callback;
        // Cancelling inside OnStartBinding happens before the body runs, so exactly two callbacks
        // follow and the stop reports S_OK.
        callback.onStart = [&service] { service->SetCancel(); };

        EXPECT_EQ(operation.start(service.get(), &callback), S_OK);
        ASSERT_TRUE(callback.WaitForStop());
        std::vector<RecordingCallback::Call> calls = callback.Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls.back().name, "OnStopBinding");
        EXPECT_EQ(calls.back().hr, S_OK);

        // Nothing in the object changed.
        EXPECT_EQ(service.object().Result().Keys().size(), 2u);
        EXPECT_EQ(service.object().Result().Documents().size(), 2u);
        EXPECT_EQ(service.Error(), u"00001-002-HCD6034E");
    }
}

TEST(CCACCsvConvXML, EveryOperationClearsAnEarlierCancel) {
    Service service;
    // A cancel set before an operation starts is cleared by the operation, so the body still runs
    // and fails with E_FAIL instead of stopping with S_OK.
    EXPECT_EQ(service->SetCancel(), S_OK);
    EXPECT_TRUE(service.object().IsCancelled());
    RecordingCallback callback;
    EXPECT_EQ(LongOperations()[0].start(service.get(), &callback), S_OK);
    ASSERT_TRUE(callback.WaitForStop());
    EXPECT_EQ(callback.Calls().back().hr, E_FAIL);  // the body ran
}

TEST(CCACCsvConvXML, FailedConversionLeavesNoDocumentsWhileACheckKeepsThem) {
    for (const Operation& operation : LongOperations()) {
        SCOPED_TRACE(operation.name);
        Service service;
        PlaceDocuments(service.object().Result(), {u"a", u"b"});
        // A file entry that exists nowhere is enough to see whether a failed run clears the
        // written-files list.
        service.object().Result().FilesWritten().push_back(u"/nowhere/a.xml");
        RecordingCallback callback;
        EXPECT_EQ(operation.start(service.get(), &callback), S_OK);
        ASSERT_TRUE(callback.WaitForStop());

        const CSVConvResult& result = service.object().Result();
        // A failed conversion empties keys, documents and written files, while a failed check
        // leaves all three as seeded.
        EXPECT_EQ(result.Keys().empty(), operation.conversion);
        EXPECT_EQ(result.Documents().empty(), operation.conversion);
        EXPECT_EQ(result.FilesWritten().empty(), operation.conversion);
    }
}

TEST(CCACCsvConvXML, GetErrorOnAFreshObjectAndWithANullPointer) {
    Service service;
    OwnedBstr text;
    // A fresh object returns S_OK with an empty string, not a null one.
    EXPECT_EQ(service->GetError(text.out()), S_OK);
    EXPECT_EQ(text.str(), u"");

    // A null out-pointer is refused with E_POINTER and also sets the object's detail text.
    EXPECT_EQ(service->GetError(nullptr), E_POINTER);
    EXPECT_EQ(service.Error(), u"00000-000-HCD6000E");
    EXPECT_TRUE(CLCValidResult::GetInstance()->Entries().empty());
}

TEST(CCACCsvConvXML, IteratesTheProducedDocuments) {
    Service service;
    // Documents are held in UTF-8 and handed out in UTF-16: the third key's kanji and its
    // character beyond the BMP (a surrogate pair) come back unchanged.
    PlaceDocuments(service.object().Result(), {u"k1", u"k2", u"山\U00020BB73"});
    service.object().Result().put_DetailErrorInfo(u"00003-001-HCD6122W");

    struct Step {
        const char* name;
        bool first;
        std::u16string csv;
        std::u16string xml;
    } steps[] = {
        {"GetNext before GetFirst", false, u"", u""},
        {"GetFirst", true, u"line k1", u"<xml>k1</xml>"},
        {"second", false, u"line k2", u"<xml>k2</xml>"},
        {"third", false, u"line 山\U00020BB73", u"<xml>山\U00020BB73</xml>"},
        {"past the end", false, u"", u""},
        {"still past the end", false, u"", u""},
        {"GetFirst again", true, u"line k1", u"<xml>k1</xml>"},
        {"second again", false, u"line k2", u"<xml>k2</xml>"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        OwnedBstr csv, xml;
        // GetNext before any GetFirst, and any read past the last key, return S_OK with empty
        // strings; GetFirst always restarts from the first key.
        HRESULT hr = step.first ? service->GetFirst(csv.out(), xml.out())
                                : service->GetNext(csv.out(), xml.out());
        EXPECT_EQ(hr, S_OK);
        // Empty results are still newly allocated strings.
        EXPECT_NE(csv.get(), nullptr);
        EXPECT_NE(xml.get(), nullptr);
        EXPECT_EQ(csv.str(), step.csv);
        EXPECT_EQ(xml.str(), step.xml);
        // Reading documents sets the detail text to empty.
        EXPECT_EQ(service.Error(), u"");
    }
}

TEST(CCACCsvConvXML, IterationPassesOverAKeyWithoutDocumentAndCopesWithNoKeys) {
    Service service;
    CSVConvResult& result = service.object().Result();
    OwnedBstr csv, xml;
    EXPECT_EQ(service->GetFirst(csv.out(), xml.out()), S_OK);
    EXPECT_EQ(csv.str(), u"");
    // With no keys GetFirst yields empty strings and the read position stays at 0.
    EXPECT_EQ(result.ReadPosition(), 0u);

    PlaceDocuments(result, {u"k1", u"k2"});
    // Key k1 stays in the key list without a document, so GetFirst gives empty strings for it and
    // GetNext still moves on to k2.
    result.Documents().erase(u"k1");
    EXPECT_EQ(service->GetFirst(csv.out(), xml.out()), S_OK);
    EXPECT_EQ(csv.str(), u"");
    EXPECT_EQ(service->GetNext(csv.out(), xml.out()), S_OK);
    EXPECT_EQ(csv.str(), u"line k2");
}

TEST(CCACCsvConvXML, IterationRefusesNullPointers) {
    Service service;
    PlaceDocuments(service.object().Result(), {u"k1"});
    for (bool first : {true, false}) {
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(std::string(first ? "GetFirst" : "GetNext") + " case " +
                         std::to_string(which));
            OwnedBstr csv, xml;
            // Case 0 passes both pointers null, case 1 only csv null, case 2 only xml null.
            BSTR* csvOut = which == 1 ? nullptr : csv.out();
            BSTR* xmlOut = which == 2 ? nullptr : xml.out();
            if (which == 0) csvOut = xmlOut = nullptr;
            HRESULT hr =
                first ? service->GetFirst(csvOut, xmlOut) : service->GetNext(csvOut, xmlOut);
            // Any null pointer fails the whole call before either string is written, which the two
            // null checks below confirm.
            EXPECT_EQ(hr, E_POINTER);
            EXPECT_EQ(csv.get(), nullptr);
            EXPECT_EQ(xml.get(), nullptr);
            EXPECT_EQ(service.Error(), u"00000-000-HCD6000E");
        }
    }
}

TEST(CCACCsvConvXML, AnswersItsInterfacesAndCountsReferences) {
    void* object = nullptr;
    EXPECT_EQ(CCACCsvConvXML::CreateInstance(nullptr, IID_IUnknown, &object), S_OK);
    auto* unknown = static_cast<IUnknown*>(object);

    struct Case {
        const char* name;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"IUnknown", IID_IUnknown, S_OK},
        {"IDispatch", IID_IDispatch, S_OK},
        {"CAICsvConvXML", IID_CAICsvConvXML, S_OK},
        {"ISupportErrorInfo", IID_ISupportErrorInfo, S_OK},
        {"IObjectSafety", IID_IObjectSafety, S_OK},
        {"IClassFactory", IID_IClassFactory, E_NOINTERFACE},
        {"IBindStatusCallback", IID_IBindStatusCallback, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null sentinel, so a refused query can be seen writing null into the out-pointer.
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(unknown->QueryInterface(c.iid, &answer), c.expected);
        if (c.expected != S_OK) {
            EXPECT_EQ(answer, nullptr);
            continue;
        }
        // Every interface leads back to the same identity.
        void* identity = nullptr;
        ASSERT_EQ(static_cast<IUnknown*>(answer)->QueryInterface(IID_IUnknown, &identity), S_OK);
        EXPECT_EQ(identity, object);
        static_cast<IUnknown*>(identity)->Release();
        static_cast<IUnknown*>(answer)->Release();
    }
    // Every query in the loop was released, so only the reference from CreateInstance remains and
    // AddRef returns 2.
    EXPECT_EQ(unknown->AddRef(), 2u);
    EXPECT_EQ(unknown->Release(), 1u);

    void* errorInfo = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_ISupportErrorInfo, &errorInfo), S_OK);
    auto* support = static_cast<ISupportErrorInfo*>(errorInfo);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_CAICsvConvXML), S_OK);
    // Rich error information is offered only for the service's own interface; IDispatch answers
    // S_FALSE.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    support->Release();

    void* safetyAnswer = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IObjectSafety, &safetyAnswer), S_OK);
    auto* safety = static_cast<IObjectSafety*>(safetyAnswer);
    DWORD supported = 0, enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    // Both untrusted-caller and untrusted-data options are supported, yet none is enabled on a
    // fresh object.
    EXPECT_EQ(supported, INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                INTERFACESAFE_FOR_UNTRUSTED_CALLER),
              S_OK);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IDispatch, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, INTERFACESAFE_FOR_UNTRUSTED_CALLER);
    // 0x10 lies outside the two supported bits, so the request fails; an interface the object does
    // not expose gets E_NOINTERFACE.
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IDispatch, 0x10, 0x10), E_FAIL);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(IID_IClassFactory, 1, 1), E_NOINTERFACE);
    safety->Release();

    // Aggregated, the object hands out its inner unknown only.
    void* aggregated = reinterpret_cast<void*>(1);
    // Asking for a non-IUnknown interface while passing an outer unknown is refused, and the
    // out-pointer is set to null.
    EXPECT_EQ(CCACCsvConvXML::CreateInstance(unknown, IID_CAICsvConvXML, &aggregated),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(aggregated, nullptr);
    // The last reference from CreateInstance is released, bringing the count to 0.
    EXPECT_EQ(unknown->Release(), 0u);
}
