#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "csv/CLCAccCsvAccReport.h"
#include "support/StoreFindings.h"

// A CSV report whose records are built in memory, column by column, for the cross-field rule
// tests: only GetColumnValue is served, the way the rules read cells.
class MemoryCsvReport : public CLCAccCsvAccReport {
public:
    // Cells by 1-based column number; columns not named are empty.
    using Cells = std::map<int32_t, std::string>;

    // Appends a record of columnCount columns: base, then overrides on top of it. A named column
    // beyond columnCount lengthens the record (a record longer than its form).
    void AddRecord(int32_t columnCount, const Cells& base, const Cells& overrides = {}) {
        std::vector<std::string> columns(static_cast<size_t>(columnCount));
        for (const Cells* cells : {&base, &overrides}) {
            for (const auto& [column, text] : *cells) {
                if (static_cast<size_t>(column) > columns.size()) columns.resize(column);
                columns[static_cast<size_t>(column - 1)] = text;
            }
        }
        rows.push_back(std::move(columns));
    }

    int32_t RecordCount() const { return static_cast<int32_t>(rows.size()); }

    const char* GetColumnValue(int32_t recordIndex, int32_t columnIndex) override {
        if (recordIndex < 0 || recordIndex >= RecordCount()) return nullptr;
        const auto& columns = rows[static_cast<size_t>(recordIndex)];
        if (columnIndex < 0 || columnIndex >= static_cast<int32_t>(columns.size())) return nullptr;
        return columns[static_cast<size_t>(columnIndex)].c_str();
    }

private:
    std::vector<std::vector<std::string>> rows;
};

// The rule tests compare the findings of a deferred list.
using support::Finding;
using support::FindingsOf;
