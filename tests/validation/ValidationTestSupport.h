#pragma once

// Helpers shared by the rule and validator tests: Shift-JIS text from UTF-16 literals, a parsed
// CSV report built from text, and files written for the rules that take their paths.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "diagnostics/CLCValidResult.h"
#include "platform/CodePage.h"
#include "support/StoreFindings.h"
#include "support/TempDir.h"

namespace valtest {

// CP932 bytes of a UTF-16 text.
inline std::string Sjis(std::u16string_view text) { return codepage::WideToAnsi(text); }

// A fresh, empty process-wide error store.
inline void ResetStore() { CLCValidResult::DeleteInstance(); }

// A report holding the records of a CSV text (Shift-JIS, lines of two columns or more).
inline std::unique_ptr<CLCAccCsvAccReport> ParseReport(const std::string& csv) {
    auto report = std::make_unique<CLCAccCsvAccReport>();
    report->Parse(csv.c_str(), nullptr, false);
    return report;
}

// Writes a file into the folder and returns its path as the rules take it (UTF-8).
inline std::string WriteFile(const support::TempDir& folder, const std::string& name,
                             const std::string& bytes) {
    return codepage::WideToUtf8(folder.Write(name, bytes));
}

}  // namespace valtest
