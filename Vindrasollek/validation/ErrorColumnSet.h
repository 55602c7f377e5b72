#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
        size_t i = text.find(',');
        if (i == std::string_view::npos) return;
        while (++i < text.size()) {
            int32_t value = 0;
            const size_t start = i;
            bool plain = true;
            for (; i < text.size() && text[i] != ','; ++i) {
                const char c = text[i];
                plain = plain && c >= '0' && c <= '9' && i - start < 5;
                if (plain) value = value * 10 + (c - '0');
            }
            if (i == text.size()) break;  // no comma closes the last token
            const size_t length = i - start;
            if (!plain || length == 0 || (length > 1 && text[start] == '0') || value > 65535) {
                m_searchText = true;
                m_text.assign(text);
                return;
            }
            const size_t word = static_cast<size_t>(value) / 64;
            if (word >= m_bits.size()) m_bits.resize(word + 1, 0);
            m_bits[word] |= uint64_t{1} << (value % 64);
        }
    }

    bool Contains(int32_t column) const {
        if (m_searchText) {
            return m_text.find("," + std::to_string(column) + ",") != std::string::npos;
        }
        if (column < 0) return false;
        const size_t word = static_cast<size_t>(column) / 64;
        return word < m_bits.size() && ((m_bits[word] >> (column % 64)) & 1u) != 0;
    }

private:
    std::vector<uint64_t> m_bits;
    std::string m_text;  // only when searched
    bool m_searchText = false;
};
