// Fuzzes the CSV report parsers of both document kinds, in normal and first-row-only mode,
// through in-memory reading (ReadData), file reading (ReadFile) and Parse itself, and compares
// every result with a plain model of the CSV grammar and of the structural checks: the records
// stored, their numbers, the parse result and the one structural finding reported.
//
// Input: byte 0 chooses the variant, the rest is the CSV text.
//   bit 0      balance certificate (otherwise specific-account report)
//   bits 1-2   0 ReadData, 1 and 2 ReadFile with one of two column counts, 3 first-row-only
//   bit 3      the cancel flag is set before reading

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "common/CLCAccCommon.h"
#include "csv/CLCAccCsvAccReport.h"
#include "csv/CLCAccCsvAccReportCob.h"
#include "csv/CLCAccGeneric.h"
#include "csv/CSVConvRequest.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/MessageCatalog.h"

namespace {

using Record = std::vector<std::string>;

struct Finding {
    int32_t row;
    int32_t column;
    int32_t messageId;
};

// What the parser is expected to do with one text.
struct Expected {
    int parseResult = 1;
    std::vector<Record> records;
    Record firstRow;
    bool limitReached = false;  // HCD6019E recorded, parsing stopped
    bool hasFinding = false;    // the structural finding of the lowest level reached
    Finding finding{};
};

struct ModelOptions {
    bool certificate = false;
    bool firstRowOnly = false;
    bool cancelled = false;
    std::string formKind;
    int32_t columnNum = 0;
};

constexpr int32_t kMaxRecords = 10000;
constexpr int32_t kSameValueColumns[] = {4, 5, 6, 11, 197};

// The structural checks of one record, level by level, as the parser applies them while reading.
class LevelModel {
public:
    explicit LevelModel(const ModelOptions& options) : m_options(options) {
        m_checkLevel = options.certificate ? 5 : 10;
    }

    void Check(const Record& columns, int32_t number) {
        auto fail = [&](uint32_t level, int32_t id, int32_t column) {
            m_findings[level] = {number, column, id};
            m_has[level] = true;
            m_checkLevel = level;
        };
        const bool cert = m_options.certificate;
        if (m_checkLevel > 2 && columns[0].empty()) {
            fail(2, cert ? msg::HCD6133E : msg::HCD6070E, 1);
            return;
        }
        if (m_checkLevel > 3 && columns[0] != m_options.formKind) {
            fail(3, cert ? msg::HCD6134E : msg::HCD6071E, 1);
            return;
        }
        if (m_checkLevel > 4 && static_cast<int32_t>(columns.size()) != m_options.columnNum) {
            fail(4, msg::HCD6029E, 0);
            return;
        }
        if (cert) return;
        for (uint32_t level = 5; level <= 9 && m_checkLevel > level; ++level) {
            const int32_t column = kSameValueColumns[level - 5];
            // A record shorter than the compared column (only with a column count below the
            // form's) has nothing to compare.
            if (column > static_cast<int32_t>(columns.size())) continue;
            const std::string& value = columns[static_cast<size_t>(column - 1)];
            std::string& remembered = m_same[level - 5];
            if (remembered.empty()) {
                remembered = value;
                continue;
            }
            if (value != remembered) {
                fail(level, msg::HCD6121E, column);
                return;
            }
        }
    }

    void Report(Expected& expected) const {
        for (uint32_t level = 2; level <= 9; ++level) {
            if (m_has[level]) {
                expected.hasFinding = true;
                expected.finding = m_findings[level];
                return;
            }
        }
    }

private:
    const ModelOptions& m_options;
    uint32_t m_checkLevel;
    Finding m_findings[10] = {};
    bool m_has[10] = {};
    std::string m_same[5];
};

// The grammar: "," ends a field, CR, LF and CR LF end a record, a quote opens a quoted section
// only as a field's first byte ("" inside is one quote), the field goes on unquoted after the
// closing quote, every field is trimmed; records of one column are not stored.
Expected Model(std::string_view text, const ModelOptions& options) {
    Expected expected;
    LevelModel levels(options);
    Record current;
    size_t i = 0;
    const size_t n = text.size();
    auto at = [&](size_t k) { return k < n ? text[k] : '\0'; };
    for (;;) {
        std::string raw;
        if (at(i) == '"') {
            ++i;
            for (;;) {
                char c = at(i);
                if (c == '\0') break;
                if (c == '"') {
                    if (at(i + 1) == '"') {
                        raw.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                raw.push_back(c);
                ++i;
            }
        }
        while (at(i) != ',' && at(i) != '\r' && at(i) != '\n' && at(i) != '\0') raw.push_back(at(i++));
        current.push_back(CLCAccCommon::TrimString(raw));

        const char end = at(i);
        if (end == ',') {
            ++i;
            continue;
        }
        if (options.firstRowOnly) {
            expected.firstRow = current;
            return expected;
        }
        if (end == '\r' && at(i + 1) == '\n') {
            i += 2;
        } else if (end != '\0') {
            ++i;
        }

        // End of a record.
        const bool emptyLine = current.size() == 1 && current[0].empty();
        if (!emptyLine) {
            const int32_t stored = static_cast<int32_t>(expected.records.size());
            if (stored >= kMaxRecords) {
                expected.limitReached = true;
                expected.parseResult = 0;
                return expected;
            }
            levels.Check(current, stored + 1);
            if (current.size() >= 2) expected.records.push_back(current);
        }
        current.clear();
        if (end == '\0') break;
        if (options.cancelled) break;
    }
    levels.Report(expected);
    return expected;
}

std::vector<Record> StoredRecords(CLCAccCsvAccReport& parser) {
    std::vector<Record> records;
    for (int32_t row = 0; row < parser.GetRecordNum(); ++row) {
        Record columns;
        for (int32_t column = 0; parser.GetCellValue(row, column) != nullptr; ++column) {
            columns.emplace_back(parser.GetCellValue(row, column));
        }
        records.push_back(std::move(columns));
    }
    return records;
}

// The record view, the record objects and the cell store must agree with each other.
void CheckViews(CLCAccCsvAccReport& parser, const std::vector<Record>& records) {
    FUZZ_CHECK(parser.CopyRecords() == 1);
    CLCAccGeneric* view = parser.GetAccReport();
    FUZZ_CHECK(view != nullptr);
    FUZZ_CHECK(view->GetCount() == static_cast<int32_t>(records.size()));
    for (size_t row = 0; row < records.size(); ++row) {
        const int32_t r = static_cast<int32_t>(row);
        const int32_t count = static_cast<int32_t>(records[row].size());
        for (int32_t column = 0; column < count; ++column) {
            const char* value = parser.GetColumnValue(r, column);
            FUZZ_CHECK(value != nullptr && records[row][static_cast<size_t>(column)] == value);
            const char* viewed = view->GetColumnValue(r, column);
            FUZZ_CHECK(viewed != nullptr && std::strcmp(viewed, value) == 0);
        }
        FUZZ_CHECK(parser.GetColumnValue(r, count) == nullptr);
        FUZZ_CHECK(parser.GetColumnValue(r, -1) == nullptr);
        FUZZ_CHECK(view->GetColumnValue(r, count) == nullptr);
    }
    const int32_t end = static_cast<int32_t>(records.size());
    FUZZ_CHECK(parser.GetColumnValue(end, 0) == nullptr);
    FUZZ_CHECK(parser.GetCellValue(end, 0) == nullptr);
    FUZZ_CHECK(view->GetColumnValue(end, 0) == nullptr);
    FUZZ_CHECK(view->GetColumnValue(-1, 0) == nullptr);
}

std::vector<Finding> StoreEntries() {
    std::vector<Finding> found;
    for (const ErrorEntry& e : CLCValidResult::GetInstance()->Entries()) {
        found.push_back({e.row, e.column, e.messageId});
    }
    return found;
}

bool SameFinding(const Finding& a, const Finding& b) {
    return a.row == b.row && a.column == b.column && a.messageId == b.messageId;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static fuzzsupport::MemoryFile file("fuzz_csv");
    fuzzsupport::ResetStore();

    const uint8_t selector = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Everything the parser sees ends at the first zero byte, as a file read into a zero-filled
    // buffer does.
    const std::string_view text = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    // A file with anything but zero bytes after its first zero byte is refused with that byte's
    // finding, which takes the place of the structural one.
    const bool dataAfterZero = text.size() < bytes.size() &&
                               bytes.find_first_not_of('\0', text.size()) != std::string_view::npos;
    const std::string owned(text);

    ModelOptions options;
    options.certificate = (selector & 1) != 0;
    const int mode = (selector >> 1) & 3;
    options.cancelled = (selector & 8) != 0;
    options.formKind = options.certificate ? "001" : "385";
    const std::u16string kind = options.certificate ? u"001" : u"385";

    std::atomic<bool> cancel{options.cancelled};
    CSVConvRequest request;
    request.cancelFlag = &cancel;

    std::unique_ptr<CLCAccCsvAccReport> parser;
    if (options.certificate) {
        parser = std::make_unique<CLCAccCsvAccReportCob>();
    } else {
        parser = std::make_unique<CLCAccCsvAccReport>();
    }

    int result = 0;
    bool validated = false;  // the structural findings were reported (file reads)
    switch (mode) {
        case 0:
            result = parser->ReadData(owned.c_str(), kind, &request);
            break;
        case 1:
        case 2: {
            // Column counts small enough for fuzzed records to match, and the forms' own.
            static constexpr int32_t kAccount[] = {6, 198};
            static constexpr int32_t kCertificate[] = {3, 52};
            options.columnNum = (options.certificate ? kCertificate : kAccount)[mode - 1];
            file.Write(bytes);
            result = parser->ReadFile(file.Path(), kind, options.columnNum, &request, false);
            validated = !options.cancelled;
            break;
        }
        case 3: {
            options.firstRowOnly = true;
            file.Write(bytes);
            result = parser->ReadFile(file.Path(), u"", 0, &request, true);
            // Parse itself in first-row-only mode, as the in-memory conversion counts columns.
            CLCAccCsvAccReport direct;
            FUZZ_CHECK(direct.Parse(owned.c_str(), &request, true) == 1);
            FUZZ_CHECK(direct.GetFirstRowColumnNum() == parser->GetFirstRowColumnNum() ||
                       result == 0);
            FUZZ_CHECK(direct.GetRecordNum() == 0);
            break;
        }
    }

    const Expected expected = Model(text, options);
    const std::vector<Record> stored = StoredRecords(*parser);
    const std::vector<Finding> entries = StoreEntries();

    if (options.firstRowOnly) {
        FUZZ_CHECK(result == 1);
        FUZZ_CHECK(stored.empty());
        FUZZ_CHECK(parser->GetFirstRowColumnNum() ==
                   static_cast<int32_t>(expected.firstRow.size()));
        FUZZ_CHECK(entries.empty());
    } else {
        FUZZ_CHECK(stored == expected.records);
        for (int32_t row = 0; row < parser->GetRecordNum(); ++row) {
            FUZZ_CHECK(std::strlen(parser->GetCellValue(row, 0)) == stored[row][0].size());
        }
        if (expected.limitReached) {
            FUZZ_CHECK(result == 0);
            FUZZ_CHECK(entries.size() == 1 && SameFinding(entries[0], {0, 0, msg::HCD6019E}));
        } else if (validated && dataAfterZero) {
            FUZZ_CHECK(result == 0);
            FUZZ_CHECK(entries.size() == 1 && entries[0].messageId == msg::HCD6023E);
        } else if (validated && expected.hasFinding) {
            FUZZ_CHECK(result == 0);
            FUZZ_CHECK(entries.size() == 1 && SameFinding(entries[0], expected.finding));
        } else {
            FUZZ_CHECK(result == 1);
            FUZZ_CHECK(entries.empty());
        }
        CheckViews(*parser, stored);
    }

    fuzzsupport::ResetStore();
    return 0;
}
