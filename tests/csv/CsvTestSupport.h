#pragma once

// Helpers shared by the CSV input tests: temporary CSV files, the error store's entries as a
// comparable list, and the stored records of a parser as nested vectors.

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "diagnostics/CLCValidResult.h"

namespace csvtest {

using Records = std::vector<std::vector<std::string>>;

// {row, column, message id}
using Finding = std::tuple<int32_t, int32_t, int32_t>;

inline std::vector<Finding> StoreFindings() {
    std::vector<Finding> findings;
    for (const ErrorEntry& e : CLCValidResult::GetInstance()->Entries()) {
        findings.emplace_back(e.row, e.column, e.messageId);
    }
    return findings;
}

inline Records StoredRecords(const CLCAccCsvAccReport& parser) {
    Records records;
    for (int32_t row = 0; row < parser.GetRecordNum(); ++row) {
        std::vector<std::string> columns;
        for (int32_t column = 0; parser.GetCellValue(row, column) != nullptr; ++column) {
            columns.emplace_back(parser.GetCellValue(row, column));
        }
        records.push_back(std::move(columns));
    }
    return records;
}

// A file in the temporary folder, removed when the object goes.
class TempCsv {
public:
    explicit TempCsv(const std::string& bytes) {
        static std::atomic<int> counter{0};
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
        m_path = dir / ("vs_csvtest_" + std::to_string(::getpid()) + "_" +
                        std::to_string(counter++) + ".csv");
        std::ofstream out(m_path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempCsv() {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    TempCsv(const TempCsv&) = delete;
    TempCsv& operator=(const TempCsv&) = delete;

    std::u16string Path() const {
        const std::string s = m_path.string();  // ASCII
        return std::u16string(s.begin(), s.end());
    }

private:
    std::filesystem::path m_path;
};

// One CSV line of `count` columns: column 1 is kind, every other column "v", except the 1-based
// columns given in overrides. No line end.
inline std::string Line(int count, const std::string& kind = "385",
                        const std::vector<std::pair<int, std::string>>& overrides = {}) {
    std::vector<std::string> columns(static_cast<size_t>(count), "v");
    columns[0] = kind;
    for (const auto& [column, value] : overrides) columns[static_cast<size_t>(column - 1)] = value;
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i != 0) line += ',';
        line += columns[i];
    }
    return line;
}

}  // namespace csvtest
