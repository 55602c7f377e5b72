#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The column texts of one CSV record (Shift-JIS bytes), kept compactly: all texts in one buffer,
// each followed by a zero byte so that a column can be handed out as a C string without a copy,
// plus the offset where each column starts. A record of 224 columns is two allocations, not 224.
// The parser reuses one list for the record it is reading (Clear keeps the capacity); the stored
// records are exact-size copies, or, for a file, built in the file's own buffer (StartInPlace).
class CsvColumns {
public:
    CsvColumns() = default;
    CsvColumns(std::initializer_list<std::string_view> columns);
    explicit CsvColumns(const std::vector<std::string>& columns);

    // Copies are exact-size (the capacity of a reused working list is not carried over).
    CsvColumns(const CsvColumns& other);
    CsvColumns& operator=(const CsvColumns& other);
    CsvColumns(CsvColumns&& other) noexcept;
    CsvColumns& operator=(CsvColumns&& other) noexcept;

    // Building a list in place: the texts are written one after the other from dest on, in a
    // buffer shared by many lists (the whole CSV file, which the parser compacts record by record
    // behind its read position), instead of into the list's own buffer. StartInPlace empties the
    // list; AppendInPlace writes one column's text and its zero byte (text may lie in the same
    // buffer, at or after where it goes); SharedCopy makes the stored copy that refers to the
    // written texts, kept alive by owner. Append must not be called on a list built in place.
    void StartInPlace(char* dest) {
        Clear();
        m_writeBase = dest;
        m_base = dest;
    }
    void AppendInPlace(std::string_view text) {
        if (m_size + text.size() + 1 > kMaxTextSize) ThrowTooLong();
        m_starts.push_back(static_cast<uint32_t>(m_size));
        SyncStarts();
        char* const at = m_writeBase + m_size;
        if (!text.empty()) std::memmove(at, text.data(), text.size());
        at[text.size()] = '\0';
        m_size += text.size() + 1;
    }
    // startsDest, when not null, takes the copy's column offsets (Count() entries, in memory that
    // owner also keeps alive); otherwise the copy holds them itself.
    CsvColumns SharedCopy(std::shared_ptr<const char[]> owner, uint32_t* startsDest) const;

    int32_t Count() const { return static_cast<int32_t>(StartCount()); }
    bool Empty() const { return StartCount() == 0; }
    // The bytes of all column texts with their zero bytes.
    size_t TextSize() const { return m_base != nullptr ? m_size : m_text.size(); }

    // The text of column index (0-based); index must be below Count().
    std::string_view View(int32_t index) const {
        const uint32_t* const starts = Starts();
        const size_t start = starts[static_cast<size_t>(index)];
        const size_t end = static_cast<size_t>(index) + 1 < StartCount()
                               ? starts[static_cast<size_t>(index) + 1]
                               : TextSize();
        return std::string_view(Base() + start, end - start - 1);
    }
    // The zero-terminated text of column index (0-based), owned by the list; null when the index is
    // negative or not below Count().
    const char* Get(int32_t index) const {
        if (index < 0 || index >= Count()) return nullptr;
        return Base() + Starts()[static_cast<size_t>(index)];
    }

    // Appends one column. Throws std::length_error beyond 4 GiB of text in one record.
    void Append(std::string_view text);
    // Removes every column, keeping the buffers for the next record.
    void Clear();

    std::vector<std::string> ToVector() const;

    friend bool operator==(const CsvColumns& a, const CsvColumns& b) {
        return std::equal(a.Starts(), a.Starts() + a.StartCount(), b.Starts(),
                          b.Starts() + b.StartCount()) &&
               std::string_view(a.Base(), a.TextSize()) == std::string_view(b.Base(), b.TextSize());
    }

private:
    static constexpr size_t kMaxTextSize = 0xFFFFFFFFu;
    [[noreturn]] static void ThrowTooLong();

    const char* Base() const { return m_base != nullptr ? m_base : m_text.data(); }
    // The column offsets are read through m_startsAt and m_count, which name either m_starts or
    // offsets kept by m_owner (a stored copy made with room for them, m_starts then empty).
    const uint32_t* Starts() const { return m_startsAt; }
    size_t StartCount() const { return m_count; }
    bool SharesStarts() const { return m_count != m_starts.size(); }
    // After every change of m_starts.
    void SyncStarts() {
        m_startsAt = m_starts.data();
        m_count = m_starts.size();
    }
    // Takes the offsets of other: its own are copied into m_starts, shared ones shared.
    void TakeStartsOf(const CsvColumns& other);

    std::string m_text;              // column texts, each followed by '\0' (unless placed)
    std::vector<uint32_t> m_starts;  // offset of each column's first byte in the texts
    // A placed list: its texts are m_size bytes at m_base, in a buffer that m_owner keeps.
    std::shared_ptr<const char[]> m_owner;
    const char* m_base = nullptr;
    size_t m_size = 0;
    // While a list is built in place: m_base, writable.
    char* m_writeBase = nullptr;
    const uint32_t* m_startsAt = nullptr;
    size_t m_count = 0;
};
