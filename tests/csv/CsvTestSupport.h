#pragma once

// Helpers shared by the CSV input tests: temporary CSV files, the stored records of a parser as
// nested vectors, and CSV lines built from a few columns.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "support/StoreFindings.h"
#include "support/TempDir.h"

namespace csvtest {

using Records = std::vector<std::vector<std::string>>;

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

// A CSV file in a temporary folder of its own, removed when the object goes.
class TempCsv {
public:
    explicit TempCsv(const std::string& bytes) : m_path(m_folder.Write("data.csv", bytes)) {}
    const std::u16string& Path() const { return m_path; }

private:
    support::TempDir m_folder{"vs_csvtest"};
    std::u16string m_path;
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
