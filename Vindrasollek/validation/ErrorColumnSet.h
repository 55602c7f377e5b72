#pragma once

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
        m_bits.clear();
        m_text.clear();
        m_searchText = false;
        size_t comma = text.find(',');
        while (comma != std::string_view::npos) {
            const size_t next = text.find(',', comma + 1);
            if (next == std::string_view::npos) break;
            const std::string_view token = text.substr(comma + 1, next - comma - 1);
            int32_t value = 0;
            if (!Plain(token, value)) {
                m_searchText = true;
                m_text.assign(text);
                return;
            }
            const size_t word = static_cast<size_t>(value) / 64;
            if (word >= m_bits.size()) m_bits.resize(word + 1, 0);
            m_bits[word] |= uint64_t{1} << (value % 64);
            comma = next;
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
    // A token as std::to_string writes a column from 0 to 65535.
    static bool Plain(std::string_view token, int32_t& value) {
        if (token.empty() || token.size() > 5 || (token.size() > 1 && token[0] == '0')) {
            return false;
        }
        value = 0;
        for (const char c : token) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        return value <= 65535;
    }

    std::vector<uint64_t> m_bits;
    std::string m_text;  // only when searched
    bool m_searchText = false;
};
