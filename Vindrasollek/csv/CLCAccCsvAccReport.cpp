#include "csv/CLCAccCsvAccReport.h"

#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <utility>

#include "common/CLCAccCommon.h"
#include "csv/CSVConvRequest.h"
#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/InternalError.h"
#include "diagnostics/MessageCatalog.h"

namespace {

constexpr const char16_t* kTooManyRecords = u"作成可能なデータ件数「10000件」を超えました。";

// Bytes that end an unquoted field: comma, CR, LF and the terminating zero. Shift-JIS trail bytes
// never take these values, so the text can be scanned byte by byte.
struct FieldEndTable {
    bool ends[256] = {};
    constexpr FieldEndTable() {
        ends[static_cast<unsigned char>(',')] = true;
        ends[static_cast<unsigned char>('\r')] = true;
        ends[static_cast<unsigned char>('\n')] = true;
        ends[0] = true;
    }
};
constexpr FieldEndTable kFieldEnds;

inline bool EndsField(char c) { return kFieldEnds.ends[static_cast<unsigned char>(c)]; }

// The end of the unquoted field bytes from p on: the first comma, CR, LF or zero byte. Before
// scanEnd (null: unknown) the bytes are looked at sixteen at a time.
const char* SkipFieldBytes(const char* p, const char* scanEnd) {
#if defined(__SSE2__)
    if (scanEnd != nullptr) {
        const __m128i comma = _mm_set1_epi8(',');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i zero = _mm_setzero_si128();
        while (scanEnd - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i ends =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, cr)),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, zero)));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
            if (mask != 0) return p + __builtin_ctz(mask);
            p += 16;
        }
    }
#else
    (void)scanEnd;
#endif
    while (!EndsField(*p)) ++p;
    return p;
}

// The 1-based CSV columns compared across records at levels 5 to 9.
constexpr int32_t kSameValueColumns[] = {4, 5, 6, 11, 197};

// Reads one field from p up to the byte that ends it (returned). A field that begins with a quote
// is a quoted section ("" is one quote, one quote closes it, anything else is data) that may go on
// unquoted after the closing quote, where quotes are ordinary bytes; its value is built in
// `unquoted`. Any other field is a view of the data.
const char* ReadField(const char* p, const char* scanEnd, std::string& unquoted,
                      std::string_view& field) {
    if (*p != '"') {
        const char* start = p;
        p = SkipFieldBytes(p, scanEnd);
        field = std::string_view(start, static_cast<size_t>(p - start));
        return p;
    }
    unquoted.clear();
    ++p;
    for (;;) {
        const char* run = p;
        while (*p != '"' && *p != '\0') ++p;
        unquoted.append(run, static_cast<size_t>(p - run));
        if (*p == '\0') break;  // the data ends inside the quotes
        if (p[1] == '"') {
            unquoted.push_back('"');
            p += 2;
            continue;
        }
        ++p;  // the closing quote
        break;
    }
    const char* run = p;
    p = SkipFieldBytes(p, scanEnd);
    unquoted.append(run, static_cast<size_t>(p - run));
    field = unquoted;
    return p;
}

// CR LF is one line end; any other CR or LF is one on its own (LF CR makes two).
const char* SkipLineEnd(const char* p) { return p + ((p[0] == '\r' && p[1] == '\n') ? 2 : 1); }

}  // namespace

CLCAccCsvAccReport::CLCAccCsvAccReport() = default;

CLCAccCsvAccReport::~CLCAccCsvAccReport() = default;

int CLCAccCsvAccReport::Parse(const char* data, const CSVConvRequest* request, bool firstRowOnly) {
    static constexpr const char* kFunction = "CLCAccCsvAccReport::Parse";
    // What ShareRecordsWhileParsing was told to call serves this parse only.
    struct ListenerScope {
        std::function<void(int32_t)>& listener;
        ~ListenerScope() { listener = nullptr; }
    } listenerScope{m_recordStored};
    try {
        if (data == nullptr) {
            internalerror::Record(kFunction);
            return 0;
        }
        CsvColumns columns;    // the record being read; reused from record to record
        std::string unquoted;  // the value of a field that began with a quote
        const char* p = data;
        // A file's own buffer takes the stored records' texts behind the read position: each
        // field is written there as soon as it is read (a field's text and its zero byte never
        // take more bytes than the field and its separator were read from), so that the records
        // need no memory of their own for their texts.
        struct PlacementScope {
            char*& at;
            uint32_t*& startsAt;
            ~PlacementScope() {
                at = nullptr;
                startsAt = nullptr;
            }
        } scope{placeAt, startsAt};
        const bool inPlace = fileText && data == fileText.get() && !firstRowOnly;
        placeAt = inPlace ? fileText.get() : nullptr;
        const char* const scanEnd = inPlace ? fileText.get() + fileTextSize : nullptr;
        startsAt = inPlace ? fileStarts : nullptr;
        if (inPlace) columns.StartInPlace(placeAt);
        for (;;) {
            std::string_view field;
            p = ReadField(p, scanEnd, unquoted, field);

            if (*p == ',') {
                // Read before the field's zero byte may be written over the comma.
                ++p;
                if (inPlace) {
                    if (ColumnInPlace(field, columns) == 0) return 0;
                } else if (ColumnTerm(field, columns, false) == 0) {
                    return 0;
                }
                continue;
            }
            if (firstRowOnly) {
                if (ColumnTerm(field, columns, false) == 0) return 0;
                firstRow = columns;
                return 1;
            }
            if (*p == '\0') {
                dataEnd = DataEnd{p, GetRecordNum() + 1, columns.Count() + 1};
                placeLimit = p + 1;  // the terminating zero byte is the buffer's last
                return inPlace ? RecordInPlace(field, columns) : ColumnTerm(field, columns, true);
            }

            p = SkipLineEnd(p);
            placeLimit = p;
            if ((inPlace ? RecordInPlace(field, columns) : ColumnTerm(field, columns, true)) == 0) {
                return 0;
            }
            if (request != nullptr && request->IsCancelled()) return 1;
        }
    } catch (...) {
        internalerror::Record(kFunction);
        return 0;
    }
}

int CLCAccCsvAccReport::ColumnTerm(std::string_view field, CsvColumns& columns, bool endOfRecord) {
    static constexpr const char* kFunction = "CLCAccCsvAccReport::ColumnTerm";
    try {
        columns.Append(CLCAccCommon::TrimStringView(field));
        if (!endOfRecord) return 1;
        return EndRecord(columns);
    } catch (...) {
        columns.Clear();
        internalerror::Record(kFunction);
        return 0;
    }
}

int CLCAccCsvAccReport::ColumnInPlace(std::string_view field, CsvColumns& columns) {
    try {
        columns.AppendInPlace(CLCAccCommon::TrimStringView(field));
        return 1;
    } catch (...) {
        columns.Clear();
        internalerror::Record("CLCAccCsvAccReport::ColumnTerm");
        return 0;
    }
}

int CLCAccCsvAccReport::RecordInPlace(std::string_view field, CsvColumns& columns) {
    if (ColumnInPlace(field, columns) == 0) return 0;
    const int result = EndRecord(columns);
    // The next record's texts go where this one's end (or, not stored, where it began).
    if (result != 0) columns.StartInPlace(placeAt);
    return result;
}

int CLCAccCsvAccReport::EndRecord(CsvColumns& columns) {
    static constexpr const char* kFunction = "CLCAccCsvAccReport::ColumnTerm";
    try {
        if (ValidateRecord(columns) == 0) {
            columns.Clear();
            return 0;
        }
        if (columns.Count() == 1) {
            columns.Clear();
            return 1;
        }

        try {
            // One exact-size copy, shared by records and the record object; a record read from
            // a file's buffer keeps its texts where the parser wrote them.
            std::shared_ptr<const CsvColumns> stored;
            if (placeAt != nullptr) {
                stored = std::make_shared<const CsvColumns>(columns.SharedCopy(fileText, startsAt));
                placeAt += columns.TextSize();
                if (startsAt != nullptr) startsAt += columns.Count();
            } else {
                stored = std::make_shared<const CsvColumns>(columns);
            }
            auto record = std::make_unique<CLCAccRecordData>(
                stored, static_cast<int32_t>(records.size()) + 1);
            records.push_back(std::move(stored));
            try {
                recordData.push_back(std::move(record));
            } catch (...) {
                records.pop_back();  // keep records and recordData the same length
                throw;
            }
            m_readableRecords.store(GetRecordNum(), std::memory_order_release);
        } catch (const std::bad_alloc&) {
            columns.Clear();
            internalerror::Record(kFunction, internalerror::kNewFailed);
            return 0;
        }
        columns.Clear();
        if (m_recordStored) m_recordStored(GetRecordNum());
        return 1;
    } catch (...) {
        columns.Clear();
        internalerror::Record(kFunction);
        return 0;
    }
}

void CLCAccCsvAccReport::ShareRecordsWhileParsing(std::function<void(int32_t stored)> stored) {
    records.reserve(kMaxRecords);
    recordData.reserve(kMaxRecords);
    m_recordStored = std::move(stored);
}

int CLCAccCsvAccReport::ValidateRecord(const CsvColumns& columns) {
    static constexpr StructureChecks kChecks{msg::HCD6070E, msg::HCD6071E, kSameValueColumns};
    return CheckStructure(columns, kChecks, "CLCAccCsvAccReport::ValidateRecord");
}

int CLCAccCsvAccReport::ValidateCsv() {
    return ReportStructuralFinding("CLCAccCsvAccReport::ValidateCsv");
}

int CLCAccCsvAccReport::CheckStructure(const CsvColumns& columns, const StructureChecks& checks,
                                       const char* functionName) {
    try {
        if (columns.Empty() || (columns.Count() == 1 && columns.View(0).empty())) return 1;
        if (GetRecordNum() >= kMaxRecords) {
            CLCValidResult::GetInstance()->AddError(msg::HCD6019E, 0, 0);
            VS_TRACE(functionName, kTooManyRecords);
            return 0;
        }

        const int32_t number = GetRecordNum() + 1;
        const auto fail = [&](uint32_t level, int32_t messageId, int32_t column) {
            levelResults[level - kFirstLevel].AddError(messageId, number, column);
            checkLevel = level;
            return 1;
        };
        const std::string_view kind = columns.View(0);
        if (checkLevel > 2 && kind.empty()) return fail(2, checks.noKindMessage, 1);
        if (checkLevel > 3 && kind != formKind) return fail(3, checks.otherKindMessage, 1);
        if (checkLevel > 4 && columns.Count() != columnNum) return fail(4, msg::HCD6029E, 0);

        const uint32_t lastLevel =
            kFirstSameValueLevel + static_cast<uint32_t>(checks.sameValueColumns.size()) - 1;
        for (uint32_t level = kFirstSameValueLevel; level <= lastLevel && checkLevel > level;
             ++level) {
            const int32_t column = checks.sameValueColumns[level - kFirstSameValueLevel];
            // Only records with the form's column count get here; a count below the compared
            // column (a caller's small columnNum) leaves nothing to compare.
            if (column > columns.Count()) continue;
            const std::string_view value = columns.View(column - 1);
            std::string& remembered = sameValues[level - kFirstSameValueLevel];
            if (remembered.empty()) {
                remembered.assign(value);
                continue;
            }
            if (value != remembered) return fail(level, msg::HCD6121E, column);
        }
        return 1;
    } catch (...) {
        internalerror::Record(functionName);
        return 0;
    }
}

int CLCAccCsvAccReport::ReportStructuralFinding(const char* functionName) {
    try {
        for (const CLCValidResult& level : levelResults) {
            if (!level.HasError()) continue;
            const ErrorEntry& entry = level.Entries().front();
            CLCValidResult::GetInstance()->AddError(entry.messageId, entry.row, entry.column);
            const std::u16string text(MessageText(entry.messageId));
            VS_TRACE(functionName, text.c_str());
            return 0;
        }
        return 1;
    } catch (...) {
        internalerror::Record(functionName);
        return 0;
    }
}

int CLCAccCsvAccReport::CopyRecords() {
    try {
        std::vector<CLCAccRecordData*> pointers;
        pointers.reserve(recordData.size());
        for (const auto& record : recordData) pointers.push_back(record.get());
        accReport.AddRange(std::move(pointers));
        return 1;
    } catch (...) {
        internalerror::Record("CLCAccCsvAccReport::CopyRecords");
        return 0;
    }
}

CLCAccGeneric* CLCAccCsvAccReport::GetAccReport() { return &accReport; }

const char* CLCAccCsvAccReport::GetColumnValue(int32_t recordIndex, int32_t columnIndex) {
    if (!Readable(recordIndex)) return nullptr;
    return recordData[static_cast<size_t>(recordIndex)]->GetColumn(columnIndex);
}

int32_t CLCAccCsvAccReport::GetFirstRowColumnNum() const { return firstRow.Count(); }

const char* CLCAccCsvAccReport::GetCellValue(int32_t row, int32_t column) const {
    if (!Readable(row)) return nullptr;
    return records[static_cast<size_t>(row)]->Get(column);
}

bool CLCAccCsvAccReport::GetCellText(int32_t row, int32_t column, std::string_view& text) const {
    if (!Readable(row)) return false;
    const CsvColumns& columns = *records[static_cast<size_t>(row)];
    if (column < 0 || column >= columns.Count()) return false;
    text = columns.View(column);
    return true;
}

int32_t CLCAccCsvAccReport::GetRecordNum() const { return static_cast<int32_t>(records.size()); }
