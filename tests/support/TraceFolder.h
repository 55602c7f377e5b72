#pragma once

// A temporary folder that TMPDIR names while the object lives, with the component's trace
// switched on into it, and the trace text read back.

#include <cstdlib>
#include <string>
#include <string_view>

#include "diagnostics/CLCDebugDump.h"
#include "platform/CodePage.h"
#include "support/TempDir.h"

namespace support {

class TraceFolder : public TempDir {
public:
    explicit TraceFolder(std::string_view name) : TempDir("vs_trace_" + std::string(name)) {
        setenv("TMPDIR", Utf8(path()).c_str(), 1);
        setenv("VINDRASOLLEK_OUTPUT", "1", 1);
        CLCDebugDump::SetUpTraceLog();
    }
    ~TraceFolder() { unsetenv("TMPDIR"); }

    // Every trace log in the folder (normally one), decoded from the ANSI code page.
    std::u16string TraceText() const {
        std::string bytes;
        for (const auto& entry : fs::directory_iterator(path())) {
            if (entry.path().filename().string().rfind("_QEL_VINDRASOLLEK_", 0) != 0) continue;
            bytes += ReadBytes(entry.path());
        }
        return codepage::AnsiToWide(bytes);
    }
};

}  // namespace support
