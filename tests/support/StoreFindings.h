#pragma once

// The findings of an error list as comparable {row, column, message id} triples, in order of
// recording: of the process-wide store, or of any list.

#include <cstdint>
#include <ostream>
#include <vector>

#include "diagnostics/CLCValidResult.h"

namespace support {

struct Finding {
    int32_t row;
    int32_t column;
    int32_t messageId;
    friend bool operator==(const Finding&, const Finding&) = default;
    friend auto operator<=>(const Finding&, const Finding&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Finding& f) {
    return out << "{row " << f.row << ", column " << f.column << ", id " << f.messageId << "}";
}

inline std::vector<Finding> FindingsOf(const CLCValidResult& list) {
    std::vector<Finding> findings;
    for (const ErrorEntry& e : list.Entries()) findings.push_back({e.row, e.column, e.messageId});
    return findings;
}

inline std::vector<Finding> StoreFindings() { return FindingsOf(*CLCValidResult::GetInstance()); }

// Every test that uses it starts and ends with a fresh process-wide store.
struct FreshStore {
    FreshStore() { CLCValidResult::DeleteInstance(); }
    ~FreshStore() { CLCValidResult::DeleteInstance(); }
};

}  // namespace support
