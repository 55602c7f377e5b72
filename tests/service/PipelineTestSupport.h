#pragma once

// Helpers of the pipeline tests that drive the service object end to end: owned BSTRs, a callback
// that records progress and lets a test wait for OnStopBinding, temporary folders, and builders of
// CSV records in code page 932.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/XmlParserSupport.h"
#include "diagnostics/CLCValidResult.h"
#include "platform/CodePage.h"
#include "platform/OleText.h"
#include "service/CCACCsvConvXML.h"
#include "service/ServerUsage.h"

namespace pipelinetest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An owned BSTR for arguments and results.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const char16_t* text) : m_text(text ? SysAllocString(AsOle(text)) : nullptr) {}
    explicit Bstr(const std::u16string& text) : m_text(SysAllocString(AsOle(text.c_str()))) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return m_text; }
    BSTR* out() {
        SysFreeString(m_text);
        m_text = nullptr;
        return &m_text;
    }
    std::u16string str() const {
        return m_text ? std::u16string(AsU16(m_text), SysStringLen(m_text)) : std::u16string();
    }

private:
    BSTR m_text = nullptr;
};

// What the tests' callbacks share: the methods of IBindStatusCallback that the component never
// calls, a reference count that the stack owns, and nothing done on start or progress. A test's
// callback overrides what it watches.
class CallbackStubs : public IBindStatusCallback {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT OnLowResource(DWORD) override { return E_NOTIMPL; }
    HRESULT OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override { return S_OK; }
    HRESULT GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }
};

// Keeps the outcome passed to OnStopBinding and lets the test wait for the call. A callback that
// keeps more state under the same lock uses m_mutex and m_changed.
class StopWaitingCallback : public CallbackStubs {
public:
    // Waits for OnStopBinding alone: the worker may still be cleaning up after it.
    bool WaitForStopBinding(std::chrono::seconds limit = 300s) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_stopped; });
    }
    bool Stopped() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopped;
    }
    HRESULT Outcome() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outcome;
    }

    HRESULT OnStopBinding(HRESULT hr, LPCWSTR) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_outcome = hr;
        m_stopped = true;
        m_changed.notify_all();
        return S_OK;
    }

protected:
    std::mutex m_mutex;
    std::condition_variable m_changed;

private:
    HRESULT m_outcome = E_UNEXPECTED;
    bool m_stopped = false;
};

// Records the progress calls and the outcome; onProgress runs on the worker inside OnProgress.
class RecordingCallback final : public StopWaitingCallback {
public:
    struct Progress {
        ULONG done;
        ULONG total;
        ULONG status;
        std::u16string text;
    };

    std::function<void(ULONG done, ULONG total)> onProgress;

    // Waits for OnStopBinding and for the worker to finish its clean-up.
    bool WaitForStop(std::chrono::seconds limit = 300s) {
        const bool stopped = WaitForStopBinding(limit);
        // The worker still cleans up after OnStopBinding; a loaded machine may take a while.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (ServerUsage::RunningWorkerCount() != 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        return stopped && ServerUsage::RunningWorkerCount() == 0;
    }
    std::vector<Progress> ProgressCalls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }

    HRESULT OnProgress(ULONG done, ULONG total, ULONG status, LPCWSTR text) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_progress.push_back({done, total, status, text ? AsU16(text) : u"(null)"});
        }
        if (onProgress) onProgress(done, total);
        return S_OK;
    }

private:
    std::vector<Progress> m_progress;
};

// The first initialisation of the XML platform in a process also initialises the network and
// crypto libraries under it, which keep per-thread state of the initialising thread until that
// thread ends. Done by a detached worker, that state may still exist when the test process exits
// and the leak checker reports it. The tests therefore hold one platform reference from the main
// thread for the whole process.
inline void HoldXmlPlatform() {
    static const bool held = xmlsupport::AcquirePlatform();
    EXPECT_TRUE(held);
}

// One service object, released at the end of the test.
class Service {
public:
    Service() {
        HoldXmlPlatform();
        void* object = nullptr;
        EXPECT_EQ(CCACCsvConvXML::CreateInstance(nullptr, IID_CAICsvConvXML, &object), S_OK);
        m_interface = static_cast<CAICsvConvXML*>(object);
    }
    ~Service() {
        if (m_interface) m_interface->Release();
        CLCValidResult::DeleteInstance();
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    CAICsvConvXML* operator->() const { return m_interface; }
    CCACCsvConvXML& object() const { return *static_cast<CCACCsvConvXML*>(m_interface); }
    std::u16string Error() const {
        Bstr text;
        EXPECT_EQ(m_interface->GetError(text.out()), S_OK);
        return text.str();
    }
    // Every produced document (CSV line, XML text) through GetFirst and GetNext.
    std::vector<std::pair<std::u16string, std::u16string>> Documents() const {
        std::vector<std::pair<std::u16string, std::u16string>> documents;
        for (bool first = true;; first = false) {
            Bstr csv, xml;
            const HRESULT hr = first ? m_interface->GetFirst(csv.out(), xml.out())
                                     : m_interface->GetNext(csv.out(), xml.out());
            EXPECT_EQ(hr, S_OK);
            if (hr != S_OK || (csv.str().empty() && xml.str().empty())) break;
            documents.emplace_back(csv.str(), xml.str());
        }
        return documents;
    }

private:
    CAICsvConvXML* m_interface = nullptr;
};

// The long operations, each for either document kind.
enum class LongOperation { Check, ConvertFile, ConvertData };

// Starts `operation` on the CSV file at csvPath, whose bytes are `csv` (the in-memory conversion
// hands these over), with the shipped definitions, the names "soft" and "creator" and the output
// folder `out`.
inline HRESULT StartOnFile(CAICsvConvXML* service, IBindStatusCallback* callback,
                           LongOperation operation, bool certificate, const fs::path& csvPath,
                           const std::string& csv, const fs::path& out) {
    Bstr path(codepage::Utf8ToWide(csvPath.string())), type(certificate ? u"001" : u"385"),
        version(u"1.0"),
        folder(codepage::Utf8ToWide((fs::path(VS_SOURCE_DIR) / "definitions").string())),
        soft(u"soft"), creator(u"creator"), output(codepage::Utf8ToWide(out.string()));
    switch (operation) {
        case LongOperation::Check:
            return certificate ? service->CsvCheckToCertificateOfBalance(
                                     path.get(), type.get(), version.get(), folder.get(), callback)
                               : service->CsvCheckToSpecificAccount(path.get(), type.get(),
                                                                    version.get(), folder.get(),
                                                                    callback);
        case LongOperation::ConvertFile:
            return certificate
                       ? service->CsvConvToCertificateOfBalance(path.get(), type.get(),
                                                                version.get(), folder.get(),
                                                                soft.get(), creator.get(),
                                                                output.get(), callback)
                       : service->CsvConvToSpecificAccount(path.get(), type.get(), version.get(),
                                                           folder.get(), soft.get(), creator.get(),
                                                           output.get(), callback);
        case LongOperation::ConvertData: {
            VARIANT data;
            VariantInit(&data);
            data.vt = VT_BSTR;
            data.bstrVal = SysAllocString(AsOle(codepage::AnsiToWide(csv).c_str()));
            const HRESULT hr =
                certificate ? service->CsvConvToCertificateOfBalanceData(
                                  data, type.get(), version.get(), folder.get(), soft.get(),
                                  creator.get(), callback)
                            : service->CsvConvToSpecificAccountData(data, type.get(),
                                                                    version.get(), folder.get(),
                                                                    soft.get(), creator.get(),
                                                                    callback);
            // The host may release its data at once: the request holds a copy.
            VariantClear(&data);
            return hr;
        }
    }
    return E_UNEXPECTED;
}

// A folder of its own under $TMPDIR (else /tmp), removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::random_device random;
        m_path = fs::path(base && *base ? base : "/tmp") /
                 ("vs_pipeline_" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    std::u16string wide() const { return codepage::Utf8ToWide(m_path.string()); }
    fs::path Sub(const std::string& name) const {
        fs::create_directories(m_path / name);
        return m_path / name;
    }

private:
    fs::path m_path;
};

inline std::u16string Wide(const fs::path& path) { return codepage::Utf8ToWide(path.string()); }

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The non-empty lines of a shipped sample CSV, without their line ends.
inline std::vector<std::string> SampleLines(const char* file) {
    const std::string text = ReadBytes(fs::path(VS_SOURCE_DIR) / "samples" / file);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// A path from UTF-8 text; a plain std::string would be read in the ANSI code page on Windows.
inline fs::path Utf8Path(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The UTF-8 names of the files in a folder, sorted.
inline std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One CSV record of `columns` columns in code page 932: every column empty but those given
// (1-based column -> UTF-16 text).
inline std::string Record(int columns, const std::map<int, std::u16string>& values) {
    std::string line;
    for (int column = 1; column <= columns; ++column) {
        if (column > 1) line += ',';
        const auto found = values.find(column);
        if (found != values.end()) line += codepage::WideToAnsi(found->second);
    }
    return line;
}

// A specific-account record (198 columns, form TEG203) that passes the cross-field rules: no
// withholding, listed-share transfer 1000 - 400 = 600 with matching totals. The holder is
// identified by its name (column 15); `extra` sets or overrides columns.
inline std::string Teg203Record(const std::u16string& holder,
                                std::map<int, std::u16string> extra = {}) {
    std::map<int, std::u16string> values = {
        {1, u"385"},  {15, holder},  {27, u"0"},   {79, u"1000"}, {81, u"400"},
        {83, u"600"}, {87, u"1000"}, {88, u"400"}, {89, u"600"},
    };
    for (auto& [column, text] : extra) values[column] = text;
    return Record(198, values);
}

// A balance-certificate record (52 columns, form TEG900) that passes the cross-field rules:
// repayment from 令和2年1月 to 令和30年12月, no joint debtors, no prepaid rent.
inline std::string Teg900Record(const std::u16string& group, const std::u16string& debtor,
                                std::map<int, std::u16string> extra = {}) {
    std::map<int, std::u16string> values = {
        {1, u"001"}, {2, group},  {4, debtor}, {12, u"5"}, {13, u"2"}, {14, u"1"},
        {15, u"5"},  {16, u"30"}, {17, u"12"}, {21, u"0"}, {30, u"0"},
    };
    for (auto& [column, text] : extra) values[column] = text;
    return Record(52, values);
}

inline std::string Lines(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& record : records) text += record + "\r\n";
    return text;
}

// The folder of the small test definitions (TEG203 and TEG900, version 1.0).
inline std::u16string DefinitionFolder() {
    return codepage::Utf8ToWide(std::string(VS_TEST_DATA_DIR) + "/pipeline_defs");
}

}  // namespace pipelinetest
