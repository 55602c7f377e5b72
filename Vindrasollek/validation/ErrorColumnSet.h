#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/CLCValidResult.h"

// The columns named by an error-column text such as ",3,17," (CLCValidResult's
// AppendErrorColumns), held as a set: the cross-field rules ask for many columns of a record,
// and with an error in every column the text is long, so searching it for ",<column>," each time
// would cost a scan of the text per question. Contains answers exactly what that search answers:
// whether the decimal text of the column stands between two commas. A text with a number that is
// not written plainly (a sign, a leading zero, a large value) is kept and searched instead.
class ErrorColumnSet {
public:
    void Assign(std::string_view text) {
        std::fill(m_bits.begin(), m_bits.end(), 0);
        m_text.clear();
        m_searchText = false;
        // Every token between two commas: the digits of one column.
        const size_t n = text.size();
        size_t i = text.find(',');
        if (i == std::string_view::npos) return;
        if (text.back() == ',') {
            AssignClosed(text, i + 1);
            return;
        }
        for (++i; i < n;) {
            // A plain token is one to five digits without a leading zero, closed by a comma.
            const size_t start = i;
            uint32_t value = 0;
            while (i < n && i - start < 5 && text[i] >= '0' && text[i] <= '9') {
                value = value * 10 + static_cast<uint32_t>(text[i] - '0');
                ++i;
            }
            if (i < n && text[i] == ',') {
                const size_t length = i - start;
                if (length == 0 || (length > 1 && text[start] == '0') || value > 65535) {
                    SearchInstead(text);
                    return;
                }
                const size_t word = value / 64;
                if (word >= m_bits.size()) m_bits.resize(word + 1, 0);
                m_bits[word] |= uint64_t{1} << (value % 64);
                ++i;
                continue;
            }
            // Not plain: searched, unless no comma closes it (a last token is not a column).
            if (text.find(',', i) != std::string_view::npos) SearchInstead(text);
            return;
        }
    }

    // The same set as Assign of the text AppendErrorColumns writes for these columns (",3,17,",
    // or nothing when there are none), without writing and reading the text: a number outside
    // 0 to 65535 is the only kind that text would not hold plainly.
    void AssignColumns(const std::vector<int32_t>& columns) {
        std::fill(m_bits.begin(), m_bits.end(), 0);
        m_text.clear();
        m_searchText = false;
        for (const int32_t column : columns) {
            if (column < 0 || column > 65535) {
                std::string text;
                for (const int32_t c : columns) {
                    text += ',';
                    text += std::to_string(c);
                }
                SearchInstead(text + ",");
                return;
            }
        }
        for (const int32_t column : columns) {
            const size_t word = static_cast<size_t>(column) / 64;
            if (word >= m_bits.size()) m_bits.resize(word + 1, 0);
            m_bits[word] |= uint64_t{1} << (column % 64);
        }
    }

    // The set AssignColumns makes of the row's error columns in the store (GetErrorColumns), taken
    // from the bits the store keeps when it can; returns whether the row has any error column
    // (whether that list is not empty). `scratch` holds the list when the bits can't serve.
    bool AssignRow(const CLCValidResult& store, int32_t row, bool skipInterColumnIds,
                   std::vector<int32_t>& scratch) {
        std::span<const uint64_t> bits;
        if (store.ErrorColumnBits(row, skipInterColumnIds, bits)) {
            m_bits.assign(bits.begin(), bits.end());
            m_text.clear();
            m_searchText = false;
            return !bits.empty();
        }
        store.GetErrorColumns(scratch, row, skipInterColumnIds);
        AssignColumns(scratch);
        return !scratch.empty();
    }

    bool Contains(int32_t column) const {
        if (m_searchText) {
            std::string needle(1, ',');
            needle += std::to_string(column);
            needle += ',';
            return m_text.find(needle) != std::string::npos;
        }
        if (column < 0) return false;
        const size_t word = static_cast<size_t>(column) / 64;
        return word < m_bits.size() && ((m_bits[word] >> (column % 64)) & 1u) != 0;
    }

private:
    // Assign for the tokens from `from` (just after the first comma) of a text that ends with a
    // comma (every token closed, the form AppendErrorColumns writes): the digit runs need no end
    // test.
    void AssignClosed(std::string_view text, size_t from) {
        const char* p = text.data() + from;
        const char* const end = text.data() + text.size();
        while (p < end) {
            const char* const start = p;
            uint32_t value = 0;
            for (unsigned digit; (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9;
                 ++p) {
                value = value * 10 + digit;
            }
            const size_t length = static_cast<size_t>(p - start);
            if (*p != ',' || length == 0 || length > 5 || (length > 1 && *start == '0') ||
                value > 65535) {
                SearchInstead(text);
                return;
            }
            const size_t word = value / 64;
            if (word >= m_bits.size()) m_bits.resize(word + 1, 0);
            m_bits[word] |= uint64_t{1} << (value % 64);
            ++p;
        }
    }

    void SearchInstead(std::string_view text) {
        m_searchText = true;
        m_text.assign(text);
    }

    std::vector<uint64_t> m_bits;
    std::string m_text;  // only when searched
    bool m_searchText = false;
};
