#pragma once

// Helpers shared by the definition tests: definition files written into a temporary folder, CSV
// records of a form built from a few column values, a host callback that records progress and
// can cancel, the error store as a comparable list, and the parts of a produced document.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CSVConvRequest.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"
#include "platform/ComInterfaces.h"

namespace deftest {

// {row, column, message id}
using Finding = std::tuple<int32_t, int32_t, int32_t>;

inline std::vector<Finding> StoreFindings() {
    std::vector<Finding> findings;
    for (const ErrorEntry& e : CLCValidResult::GetInstance()->Entries()) {
        findings.emplace_back(e.row, e.column, e.messageId);
    }
    return findings;
}

inline const std::vector<Finding> kInternalError{{0, 0, msg::HCD6000E}};

// Every test starts and ends with a fresh error store.
struct FreshStore {
    FreshStore() { CLCValidResult::DeleteInstance(); }
    ~FreshStore() { CLCValidResult::DeleteInstance(); }
};

// A folder in the temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        m_path =
            base / ("vs_deftest_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes the bytes (UTF-8 for definitions) and returns the file's path as UTF-16.
    std::u16string Write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = m_path / name;
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return codepage::Utf8ToWide(file.string());
    }
    std::u16string PathOf(const std::string& name) const {
        return codepage::Utf8ToWide((m_path / name).string());
    }

private:
    std::filesystem::path m_path;
};

// A definition file: the root element around one report element with its items.
inline std::string Definition(const std::string& reportAttributes, const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Vindrasollek>\n<report " +
           reportAttributes + ">\n" + items + "</report>\n</Vindrasollek>\n";
}

// One CSV record of `count` columns: column 1 holds kind, the given 1-based columns their texts
// (Shift-JIS), every other column is empty. Ends with CR LF.
inline std::string Record(const std::map<int, std::string>& columns, int count = 224,
                          const std::string& kind = "385") {
    std::vector<std::string> texts(static_cast<size_t>(count));
    texts[0] = kind;
    for (const auto& [column, text] : columns) texts[static_cast<size_t>(column - 1)] = text;
    std::string line;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i != 0) line += ',';
        line += texts[i];
    }
    return line + "\r\n";
}

// A balance-certificate record of grouping code `group` (column 2) with holder (column 4) and
// amount (column 10) that the built-in balance-certificate rules accept: from 令和 2 January to
// 令和 3 December.
inline std::string Debtor(const std::string& group, const std::string& holder,
                          const std::string& amount) {
    return Record({{2, group},
                   {4, holder},
                   {10, amount},
                   {12, "5"},
                   {13, "2"},
                   {14, "1"},
                   {15, "5"},
                   {16, "3"},
                   {17, "12"}},
                  48, "001");
}

// The records parsed as in-memory data (no structural checks).
inline std::unique_ptr<CLCAccCsvAccReport> ParseCsv(const std::string& text) {
    auto report = std::make_unique<CLCAccCsvAccReport>();
    report->ReadData(text.c_str(), u"385", nullptr);
    return report;
}
inline std::unique_ptr<CLCAccCsvAccReport> ParseCsvCob(const std::string& text) {
    std::unique_ptr<CLCAccCsvAccReport> report = std::make_unique<CLCAccCsvAccReportCob>();
    report->ReadData(text.c_str(), u"001", nullptr);
    return report;
}

// The host's callback: records every OnProgress and sets the cancel flag once the given number
// of records is done (0: never).
class ProgressCallback : public IBindStatusCallback {
public:
    explicit ProgressCallback(uint32_t cancelAfter = 0) : m_cancelAfter(cancelAfter) {}
    virtual ~ProgressCallback() = default;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT OnStartBinding(DWORD, IBinding*) override { return S_OK; }
    HRESULT GetPriority(LONG*) override { return E_NOTIMPL; }
    HRESULT OnLowResource(DWORD) override { return S_OK; }
    HRESULT OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                       LPCWSTR statusText) override {
        calls.emplace_back(progress, progressMax);
        if (statusCode != 0 || statusText == nullptr || statusText[0] != u'\0') badStatus = true;
        if (m_cancelAfter != 0 && progress == m_cancelAfter) cancel = true;
        return S_OK;
    }
    HRESULT OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
    HRESULT GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
    HRESULT OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
    HRESULT OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

    // A request that reports to this callback and reads its cancel flag.
    void Attach(CSVConvRequest& request) {
        request.callback = this;
        request.cancelFlag = &cancel;
    }

    std::vector<std::pair<ULONG, ULONG>> calls;
    bool badStatus = false;
    std::atomic<bool> cancel{false};

private:
    uint32_t m_cancelAfter;
};

// The progress calls of a run over n records that ran to record `done`.
inline std::vector<std::pair<ULONG, ULONG>> ProgressUpTo(ULONG done, ULONG n) {
    std::vector<std::pair<ULONG, ULONG>> calls;
    for (ULONG i = 1; i <= done; ++i) calls.emplace_back(i, n);
    return calls;
}

// The document text after its root start tag (the part that does not depend on the time).
inline std::u16string Body(const std::u16string& xml) {
    const size_t root = xml.find(u"?>");
    if (root == std::u16string::npos) return xml;
    const size_t end = xml.find(u'>', root + 2);
    return end == std::u16string::npos ? xml : xml.substr(end + 1);
}

inline std::string Utf8(const std::u16string& text) { return codepage::WideToUtf8(text); }

}  // namespace deftest
