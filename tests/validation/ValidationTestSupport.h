#pragma once

// Helpers shared by the rule and validator tests: Shift-JIS text from UTF-16 literals, a parsed
// CSV report built from text, the error store's entries as comparable triples, and a temporary
// folder removed with everything in it.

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

namespace valtest {

// CP932 bytes of a UTF-16 text.
inline std::string Sjis(std::u16string_view text) { return codepage::WideToAnsi(text); }

// A fresh, empty process-wide error store.
inline void ResetStore() { CLCValidResult::DeleteInstance(); }

struct Finding {
    int32_t row;
    int32_t column;
    int32_t messageId;
    friend bool operator==(const Finding&, const Finding&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Finding& f) {
    return out << "{row " << f.row << ", column " << f.column << ", id " << f.messageId << "}";
}

inline std::vector<Finding> StoreFindings() {
    std::vector<Finding> findings;
    for (const ErrorEntry& e : CLCValidResult::GetInstance()->Entries()) {
        findings.push_back({e.row, e.column, e.messageId});
    }
    return findings;
}

// A report holding the records of a CSV text (Shift-JIS, lines of two columns or more).
inline std::unique_ptr<CLCAccCsvAccReport> ParseReport(const std::string& csv) {
    auto report = std::make_unique<CLCAccCsvAccReport>();
    report->Parse(csv.c_str(), nullptr, false);
    return report;
}

// A folder under the temporary folder, deleted with its content at the end of the test.
class TempDir {
public:
    TempDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        pattern += "/vs_valtest_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) != nullptr) path = name.data();
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes a file in the folder and returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        const std::string file = path + "/" + name;
        std::ofstream out(file, std::ios::binary);
        out << bytes;
        return file;
    }

    // The names of the entries of the folder.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::u16string WidePath() const { return codepage::Utf8ToWide(path); }

    std::string path;
};

}  // namespace valtest
