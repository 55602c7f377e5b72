#include "diagnostics/CLCValidResult.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "diagnostics/MessageCatalog.h"

namespace {

// From this many entries on, the store grows eightfold instead of twofold.
constexpr size_t kLargeStore = 65536;

// The detail text holds at most this many items; the last of them is then HCD6021E.
constexpr size_t kDetailItemLimit = 100000;

// Findings of the cross-column rules that the inter-column listing of a row leaves out.
constexpr int32_t kInterColumnSkippedIds[] = {msg::HCD6094E, msg::HCD6095E, msg::HCD6128E,
                                              msg::HCD6129E, msg::HCD6130E};

bool IsInterColumnSkipped(int32_t messageId) {
    if (messageId < msg::HCD6094E) return false;  // the smallest of them
    return std::find(std::begin(kInterColumnSkippedIds), std::end(kInterColumnSkippedIds),
                     messageId) != std::end(kInterColumnSkippedIds);
}

bool EntryLess(const ErrorEntry& a, const ErrorEntry& b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.column != b.column) return a.column < b.column;
    return a.messageId < b.messageId;
}

bool EntryEqual(const ErrorEntry& a, const ErrorEntry& b) {
    return a.row == b.row && a.column == b.column && a.messageId == b.messageId;
}

// Appends value as printf's "%0<width>d" writes it: the sign counts toward the width.
void AppendPadded(std::u16string& text, int32_t value, int width) {
    char16_t digits[12];
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text += u'-';
    for (int pad = width - count - (value < 0 ? 1 : 0); pad > 0; --pad) text += u'0';
    while (count > 0) text += digits[--count];
}

// Appends one item: row padded to 5 digits, column to 3 (printf "%05d-%03d-"), then the code.
void AppendDetailItem(std::u16string& text, const ErrorEntry& entry) {
    AppendPadded(text, entry.row, 5);
    text += u'-';
    AppendPadded(text, entry.column, 3);
    text += u'-';
    text += MessageCode(entry.messageId);
}

}  // namespace

CLCValidResult* CLCValidResult::s_instance = nullptr;

namespace {

// The store GetInstance returns on this thread instead of the process-wide one; null: none.
thread_local CLCValidResult* t_threadStore = nullptr;

}  // namespace

CLCValidResult::ThreadStore::ThreadStore(CLCValidResult& store) : m_previous(t_threadStore) {
    t_threadStore = &store;
}

CLCValidResult::ThreadStore::~ThreadStore() { t_threadStore = m_previous; }

CLCValidResult::CLCValidResult() {
    for (const MessageEntry& row : MessageTable) {
        std::u16string_view code = row.code;
        if (!code.empty() && code.back() == u'W') {
            m_warningIds.push_back(row.id);
            if (row.id >= 0 && static_cast<size_t>(row.id) < m_isWarning.size()) {
                m_isWarning[static_cast<size_t>(row.id)] = true;
            }
        }
    }
}

CLCValidResult::~CLCValidResult() = default;

CLCValidResult* CLCValidResult::GetInstance() {
    if (t_threadStore != nullptr) return t_threadStore;
    if (s_instance == nullptr) s_instance = new CLCValidResult;
    return s_instance;
}

void CLCValidResult::DeleteInstance() {
    delete s_instance;
    s_instance = nullptr;
}

void CLCValidResult::AddError(int32_t messageId, int32_t row, int32_t column) {
    Append(ErrorEntry{row, column, messageId});
}

void CLCValidResult::AddErrors(const std::vector<ErrorEntry>& entries) {
    GetInstance()->AppendAll(entries);
}

void CLCValidResult::AddEntries(std::span<const ErrorEntry> entries) {
    MakeRoom(entries.size());
    m_entries.insert(m_entries.end(), entries.begin(), entries.end());
}

void CLCValidResult::SetUnexpectedError() {
    Reset();
    Append(ErrorEntry{0, 0, msg::HCD6000E});
}

void CLCValidResult::ClearEntries() { Reset(); }

bool CLCValidResult::HasError() const {
    Index();
    return m_errorCount > 0;
}

bool CLCValidResult::HasWarning() const {
    Index();
    return m_warningCount > 0;
}

bool CLCValidResult::HasErrorInRow(int32_t row) const {
    Index();
    auto found = m_rows.find(row);
    return found != m_rows.end() && found->second.errorCount > 0;
}

bool CLCValidResult::IsWarningCode(int32_t messageId) const {
    if (messageId >= 0 && static_cast<size_t>(messageId) < m_isWarning.size()) {
        return m_isWarning[static_cast<size_t>(messageId)];
    }
    return std::find(m_warningIds.begin(), m_warningIds.end(), messageId) != m_warningIds.end();
}

bool CLCValidResult::AppendErrorColumns(std::string& text, int32_t row) const {
    return AppendColumns(text, row, false);
}

bool CLCValidResult::AppendErrorColumnsForInterColumn(std::string& text, int32_t row) const {
    return AppendColumns(text, row, true);
}

std::u16string CLCValidResult::MakeDetailErrorText() {
    std::vector<ErrorEntry> items = FirstDistinctEntries(kDetailItemLimit + 1);
    if (items.empty()) return {};
    if (items.size() > kDetailItemLimit) {
        items.resize(kDetailItemLimit - 1);
        items.push_back(ErrorEntry{0, 0, msg::HCD6021E});
    }

    std::u16string text;
    text.reserve(items.size() * 19);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += u',';
        AppendDetailItem(text, items[i]);
    }
    Reset();
    return text;
}

std::vector<ErrorEntry> CLCValidResult::FirstDistinctEntries(size_t most) const {
    // Row by row through the index, each row's entries sorted on their own: a file full of
    // errors stores millions of entries, of which only the first rows' reach the text.
    Index();
    std::vector<std::pair<int32_t, const RowIndex*>> rows;
    rows.reserve(m_rows.size());
    for (const auto& [row, index] : m_rows) rows.emplace_back(row, &index);
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<ErrorEntry> items;
    for (const auto& [row, index] : rows) {
        const auto rowStart = static_cast<std::ptrdiff_t>(items.size());
        ForEachEntry(*index, [&](const ErrorEntry& entry) { items.push_back(entry); });
        std::sort(items.begin() + rowStart, items.end(), EntryLess);
        items.erase(std::unique(items.begin() + rowStart, items.end(), EntryEqual), items.end());
        if (items.size() >= most) break;
    }
    return items;
}

void CLCValidResult::Append(const ErrorEntry& entry) {
    MakeRoom(1);
    m_entries.push_back(entry);
}

void CLCValidResult::Index() const {
    while (m_indexed < m_entries.size()) {
        size_t end = m_indexed + 1;
        while (end < m_entries.size() && m_entries[end].row == m_entries[m_indexed].row) ++end;
        IndexRun(m_indexed, end);
        m_indexed = end;
    }
}

void CLCValidResult::IndexRun(size_t begin, size_t end) const {
    RowIndex& index = IndexOf(m_entries[begin].row);
    const auto first = static_cast<uint32_t>(begin);
    const auto last = static_cast<uint32_t>(end);
    // The row's findings recorded right after its last run (the cross-field rules after the
    // column rules) extend that run.
    if (!index.runs.empty() && index.runs.back().end == first) {
        index.runs.back().end = last;
    } else {
        index.runs.push_back(Run{first, last});
    }
    // Nothing can throw from here on: the run is indexed whole or not at all.
    for (size_t i = begin; i < end; ++i) Count(m_entries[i], index);
}

void CLCValidResult::MakeRoom(size_t more) {
    const size_t needed = m_entries.size() + more;
    if (needed <= m_entries.capacity()) return;
    // Doubling, as appending one by one would grow it, until the list is large. A store this
    // large belongs to a file full of errors: it grows in large steps. Address space costs
    // nothing until it is written, while every doubling would copy (and touch) all the entries
    // again.
    const size_t capacity = m_entries.capacity();
    const size_t step = capacity >= kLargeStore ? capacity * 8 : std::bit_ceil(needed);
    m_entries.reserve(std::max(needed, step));
}

CLCValidResult::RowIndex& CLCValidResult::IndexOf(int32_t row) const {
    if (m_lastIndex == nullptr || m_lastRow != row) {
        m_lastIndex = &m_rows[row];
        m_lastRow = row;
    }
    return *m_lastIndex;
}

void CLCValidResult::Count(const ErrorEntry& entry, RowIndex& index) const {
    if (IsWarningCode(entry.messageId)) {
        ++m_warningCount;
        return;
    }
    ++m_errorCount;
    ++index.errorCount;
    const bool interColumn = !IsInterColumnSkipped(entry.messageId);
    if (interColumn) ++index.interColumnErrorCount;
    const auto column = static_cast<uint32_t>(entry.column);
    if (column >= kColumnBitWords * 64) {  // a negative column too
        index.columnOutsideBits = true;
        return;
    }
    const uint64_t bit = uint64_t{1} << (column % 64);
    index.errorColumns[column / 64] |= bit;
    if (interColumn) index.interColumnErrors[column / 64] |= bit;
}

void CLCValidResult::AppendAll(const std::vector<ErrorEntry>& entries) {
    if (&entries == &m_entries) {
        const std::vector<ErrorEntry> copy = entries;
        AppendAll(copy);
        return;
    }
    AddEntries(entries);
}

void CLCValidResult::Reset() {
    m_entries.clear();
    m_indexed = 0;
    m_rows.clear();
    m_lastIndex = nullptr;
    m_errorCount = 0;
    m_warningCount = 0;
}

void CLCValidResult::GetErrorColumns(std::vector<int32_t>& columns, int32_t row,
                                     bool skipInterColumnIds) const {
    columns.clear();
    Index();
    const auto found = m_rows.find(row);
    if (found == m_rows.end()) return;
    ForEachEntry(found->second, [&](const ErrorEntry& entry) {
        if (IsWarningCode(entry.messageId)) return;
        if (skipInterColumnIds && IsInterColumnSkipped(entry.messageId)) return;
        columns.push_back(entry.column);
    });
}

bool CLCValidResult::ErrorColumnBits(int32_t row, bool skipInterColumnIds,
                                     std::span<const uint64_t>& bits) const {
    bits = {};
    Index();
    const auto found = m_rows.find(row);
    if (found == m_rows.end()) return true;
    const RowIndex& index = found->second;
    if (index.columnOutsideBits) return false;
    if (skipInterColumnIds) {
        if (index.interColumnErrorCount > 0) bits = index.interColumnErrors;
    } else if (index.errorCount > 0) {
        bits = index.errorColumns;
    }
    return true;
}

bool CLCValidResult::AppendColumns(std::string& text, int32_t row, bool skipInterColumnIds) const {
    std::vector<int32_t> columns;
    GetErrorColumns(columns, row, skipInterColumnIds);
    text.reserve(text.size() + columns.size() * 5 + 1);
    for (const int32_t column : columns) {
        char digits[16];
        const auto written = std::to_chars(digits, digits + sizeof digits, column);
        text += ',';
        text.append(digits, written.ptr);
    }
    if (text.empty()) return false;
    text += ',';
    return true;
}
