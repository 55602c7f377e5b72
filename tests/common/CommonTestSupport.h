#pragma once

// Helpers shared by the common-layer tests; the trace folder and the store's findings come from
// tests/support.

#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "support/StoreFindings.h"
#include "support/TraceFolder.h"

namespace commontest {

// Readable form of UTF-16 text in failure messages.
inline std::string Utf8(std::u16string_view text) { return codepage::WideToUtf8(text); }

}  // namespace commontest
