#pragma once

#include <string>
#include <string_view>
#include <vector>

// Findings about a call argument carry this row; their column names the argument.
inline constexpr int kArgumentRow = 99999;

// One item of the component's error-detail text ("00003-007-HCD6037E"), with the catalogue's
// text for its code.
struct DetailItem {
    int row = 0;
    int column = 0;
    std::string code;
    bool warning = false;
    std::string message;  // UTF-8
};

// Splits a detail text into its items, in order; an empty text has none.
std::vector<DetailItem> ParseDetailText(std::string_view detail);
