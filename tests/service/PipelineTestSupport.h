#pragma once

// Helpers of the pipeline tests that drive the service object end to end: a callback that records
// progress, one service object, the long operations started by kind, shipped samples, and
// builders of CSV records in code page 932. Owned strings, the callback base and temporary
// folders come from tests/support.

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
#include "platform/ComPtr.h"
#include "platform/OleText.h"
#include "platform/OwnedBstr.h"
#include "service/CCACCsvConvXML.h"
#include "service/ServerUsage.h"
#include "support/Callbacks.h"
#include "support/TempDir.h"

namespace pipelinetest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using support::CallbackStubs;
using support::FileNames;
using support::ReadBytes;
using support::StopWaitingCallback;
using support::TempDir;
using support::Utf8Path;
using support::Wide;
using support::WriteBytes;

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
        EXPECT_EQ(CCACCsvConvXML::CreateInstance(nullptr, IID_CAICsvConvXML, m_interface.out()),
                  S_OK);
    }
    ~Service() {
        m_interface.Reset();
        CLCValidResult::DeleteInstance();
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    CAICsvConvXML* operator->() const { return m_interface.get(); }
    CAICsvConvXML* get() const { return m_interface.get(); }
    CCACCsvConvXML& object() const { return *static_cast<CCACCsvConvXML*>(m_interface.get()); }
    std::u16string Error() const {
        OwnedBstr text;
        EXPECT_EQ(m_interface->GetError(text.out()), S_OK);
        return text.str();
    }
    // Every produced document (CSV line, XML text) through GetFirst and GetNext.
    std::vector<std::pair<std::u16string, std::u16string>> Documents() const {
        std::vector<std::pair<std::u16string, std::u16string>> documents;
        for (bool first = true;; first = false) {
            OwnedBstr csv, xml;
            const HRESULT hr = first ? m_interface->GetFirst(csv.out(), xml.out())
                                     : m_interface->GetNext(csv.out(), xml.out());
            EXPECT_EQ(hr, S_OK);
            if (hr != S_OK || (csv.str().empty() && xml.str().empty())) break;
            documents.emplace_back(csv.str(), xml.str());
        }
        return documents;
    }

private:
    ComPtr<CAICsvConvXML> m_interface;
};

// The long operations, each for either document kind.
enum class LongOperation { Check, ConvertFile, ConvertData };

// Starts `operation` on the CSV file at csvPath, whose bytes are `csv` (the in-memory conversion
// hands these over), with the shipped definitions, the names "soft" and "creator" and the output
// folder `out`.
inline HRESULT StartOnFile(CAICsvConvXML* service, IBindStatusCallback* callback,
                           LongOperation operation, bool certificate, const fs::path& csvPath,
                           const std::string& csv, const fs::path& out) {
    OwnedBstr path(codepage::Utf8ToWide(csvPath.string())), type(certificate ? u"001" : u"385"),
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
