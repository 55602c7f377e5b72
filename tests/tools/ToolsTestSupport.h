#pragma once

// Helpers shared by the host's tests: counting the places of a text; temporary folders come
// from tests/support.

#include <string>

#include "support/TempDir.h"

namespace toolstest {

// How often `part` occurs in `text`.
inline size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}  // namespace toolstest
