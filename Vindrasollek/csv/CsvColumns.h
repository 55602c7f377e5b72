#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The column texts of one CSV record (Shift-JIS bytes), kept compactly: all texts in one buffer,
// each followed by a zero byte so that a column can be handed out as a C string without a copy,
// plus the offset where each column starts. A record of 224 columns is two allocations, not 224.
// The parser reuses one list for the record it is reading (Clear keeps the capacity); the stored
// records are exact-size copies, or, for a file, placed in the file's own buffer (Placed).
class CsvColumns {
public:
    CsvColumns() = default;
    CsvColumns(std::initializer_list<std::string_view> columns);
    explicit CsvColumns(const std::vector<std::string>& columns);

    // Copies are exact-size (the capacity of a reused working list is not carried over).
    CsvColumns(const CsvColumns& other);
    CsvColumns& operator=(const CsvColumns& other);
    CsvColumns(CsvColumns&&) noexcept = default;
    CsvColumns& operator=(CsvColumns&&) noexcept = default;

    // A stored copy of a list whose texts are moved into a buffer shared by many lists (the
    // whole CSV file, which the parser compacts record by record), kept alive by owner. dest must
    // have room for the list's text; the texts are copied there.
    static CsvColumns Placed(const CsvColumns& list, std::shared_ptr<const char[]> owner,
                             char* dest);

    int32_t Count() const { return static_cast<int32_t>(m_starts.size()); }
    bool Empty() const { return m_starts.empty(); }
    // The bytes of all column texts with their zero bytes (what Placed copies).
    size_t TextSize() const { return m_base != nullptr ? m_size : m_text.size(); }

    // The text of column index (0-based); index must be below Count().
    std::string_view View(int32_t index) const {
        const size_t start = m_starts[static_cast<size_t>(index)];
        const size_t end = static_cast<size_t>(index) + 1 < m_starts.size()
                               ? m_starts[static_cast<size_t>(index) + 1]
                               : TextSize();
        return std::string_view(Base() + start, end - start - 1);
    }
    // The zero-terminated text of column index (0-based), owned by the list; null when the index is
    // negative or not below Count().
    const char* Get(int32_t index) const {
        if (index < 0 || index >= Count()) return nullptr;
        return Base() + m_starts[static_cast<size_t>(index)];
    }

    // Appends one column. Throws std::length_error beyond 4 GiB of text in one record.
    void Append(std::string_view text);
    // Removes every column, keeping the buffers for the next record.
    void Clear();

    std::vector<std::string> ToVector() const;

    friend bool operator==(const CsvColumns& a, const CsvColumns& b) {
        return a.m_starts == b.m_starts &&
               std::string_view(a.Base(), a.TextSize()) == std::string_view(b.Base(), b.TextSize());
    }

private:
    const char* Base() const { return m_base != nullptr ? m_base : m_text.data(); }

    std::string m_text;              // column texts, each followed by '\0' (unless placed)
    std::vector<uint32_t> m_starts;  // offset of each column's first byte in the texts
    // A placed list: its texts are m_size bytes at m_base, in a buffer that m_owner keeps.
    std::shared_ptr<const char[]> m_owner;
    const char* m_base = nullptr;
    size_t m_size = 0;
};
