#pragma once

#include <string_view>
#include <vector>

#include "Finding.h"

// Splits a component's error-detail text into its findings, in order, each with the catalogue's
// text for its code; an empty text has none.
std::vector<Finding> ParseDetailText(std::string_view detail);
