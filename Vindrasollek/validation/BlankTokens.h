#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a list at blanks (U+0020 only): a run of blanks separates like one, leading and trailing
// blanks give no empty token.
template <typename Char>
std::vector<std::basic_string<Char>> SplitAtBlanks(std::basic_string_view<Char> list) {
    std::vector<std::basic_string<Char>> tokens;
    size_t pos = 0;
    while (pos < list.size()) {
        while (pos < list.size() && list[pos] == Char(' ')) ++pos;
        const size_t start = pos;
        while (pos < list.size() && list[pos] != Char(' ')) ++pos;
        if (pos > start) tokens.emplace_back(list.substr(start, pos - start));
    }
    return tokens;
}
