#pragma once

// Helpers shared by the definition tests: definition files, CSV records of a form built from a
// few column values, a host callback that records progress and can cancel, and the parts of a
// produced document. Temporary folders and the store's findings come from tests/support.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CSVConvRequest.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/MessageCatalog.h"
#include "platform/CodePage.h"
#include "platform/ComInterfaces.h"
#include "support/Callbacks.h"
#include "support/StoreFindings.h"
#include "support/TempDir.h"

namespace deftest {

inline const std::vector<support::Finding> kInternalError{{0, 0, msg::HCD6000E}};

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
class ProgressCallback : public support::CallbackStubs {
public:
    explicit ProgressCallback(uint32_t cancelAfter = 0) : m_cancelAfter(cancelAfter) {}

    HRESULT OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                       LPCWSTR statusText) override {
        calls.emplace_back(progress, progressMax);
        if (statusCode != 0 || statusText == nullptr || statusText[0] != u'\0') badStatus = true;
        if (m_cancelAfter != 0 && progress == m_cancelAfter) cancel = true;
        return S_OK;
    }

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

// A produced document's text (UTF-8, as documents are held) as UTF-16.
inline std::u16string Wide(const std::string& utf8) { return codepage::Utf8ToWide(utf8); }
inline std::u16string Body(const std::string& xml) { return Body(Wide(xml)); }

}  // namespace deftest
