#pragma once

// Helpers shared by the common-layer tests: a private temporary folder with the trace log switched
// on, the trace text read back as UTF-16, and the error store's entries as comparable tuples.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CLCValidResult.h"
#include "platform/CodePage.h"

namespace commontest {

namespace fs = std::filesystem;

// A fresh folder named by TMPDIR for the life of the object; tracing is switched on into it.
class TraceFolder {
public:
    explicit TraceFolder(const std::string& name) {
        path_ = fs::temp_directory_path() / ("vs_common_" + std::to_string(getpid()) + "_" + name);
        fs::remove_all(path_);
        fs::create_directories(path_);
        setenv("TMPDIR", path_.c_str(), 1);
        setenv("VINDRASOLLEK_OUTPUT", "1", 1);
        CLCDebugDump::SetUpTraceLog();
    }
    ~TraceFolder() {
        unsetenv("TMPDIR");
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TraceFolder(const TraceFolder&) = delete;
    TraceFolder& operator=(const TraceFolder&) = delete;

    const fs::path& path() const { return path_; }

    // Every trace log in the folder (normally one), decoded from the ANSI code page.
    std::u16string TraceText() const {
        std::string bytes;
        for (const auto& entry : fs::directory_iterator(path_)) {
            if (entry.path().filename().string().rfind("_QEL_VINDRASOLLEK_", 0) != 0) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            bytes += content.str();
        }
        return codepage::AnsiToWide(bytes);
    }

private:
    fs::path path_;
};

// {row, column, message id}
using Finding = std::tuple<int32_t, int32_t, int32_t>;

inline std::vector<Finding> StoreFindings() {
    std::vector<Finding> findings;
    for (const ErrorEntry& e : CLCValidResult::GetInstance()->Entries()) {
        findings.emplace_back(e.row, e.column, e.messageId);
    }
    return findings;
}

// Readable form of UTF-16 text in failure messages.
inline std::string Utf8(std::u16string_view text) { return codepage::WideToUtf8(text); }

}  // namespace commontest
