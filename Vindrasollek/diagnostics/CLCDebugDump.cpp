#include "diagnostics/CLCDebugDump.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFile.h"

namespace {

constexpr const char* kSwitchVariable = "VINDRASOLLEK_OUTPUT";
constexpr const char* kLogNamePrefix = "_QEL_VINDRASOLLEK_";
constexpr const char* kLogNameSuffix = ".log";
// Lines 1 and 3 of an entry are formatted into 512-byte buffers: at most 511 characters each,
// line end included. A longer line is cut, keeping its line end so that the entry stays readable.
constexpr size_t kFormattedLineLimit = 511;

// Process-wide trace state. The mutex guards the path and every append, so that a set-up on a
// starting thread never replaces the path while another thread writes, and entries never mix.
// Tracing, once switched on, stays on: the flag is read without the lock first, so that a rule
// that traces every failing cell costs nothing more while tracing is off.
// Allocated once and never destroyed: threads may still trace while the process exits.
struct TraceState {
    std::mutex mutex;
    std::atomic<bool> enabled{false};
    std::string logPath;
};

TraceState& State() {
    static TraceState* state = new TraceState;
    return *state;
}

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Appends text, turning every LF into CR LF as a text-mode file would. Shift-JIS trail bytes
// never take the value of LF, so the bytewise replacement is safe for the message too.
void AppendTextMode(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
}

}  // namespace

void CLCDebugDump::SetUpTraceLog() {
    try {
        if (std::getenv(kSwitchVariable) == nullptr) return;

        std::tm local = LocalNow();
        char date[48];
        std::snprintf(date, sizeof date, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
        std::string path = fsys::TempFolder() + kLogNamePrefix + date + kLogNameSuffix;

        TraceState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.logPath = std::move(path);
        state.enabled.store(true, std::memory_order_release);
    } catch (...) {
        // An environment that can't be read leaves the previous state.
    }
}

void CLCDebugDump::WriteTrace(const char* sourceFile, int line, const char* functionName,
                              const char16_t* message) {
    if (sourceFile == nullptr || functionName == nullptr) return;
    try {
        TraceState& state = State();
        if (!state.enabled.load(std::memory_order_acquire)) return;
        std::lock_guard<std::mutex> lock(state.mutex);

        std::tm local = LocalNow();
        char header[64];
        std::snprintf(header, sizeof header, "%04d-%02d-%02d%02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

        std::string first = std::string("--") + header + " " + functionName + "--";
        if (first.size() > kFormattedLineLimit - 1) first.resize(kFormattedLineLimit - 1);
        first += '\n';
        std::string third =
            std::string("[File:") + sourceFile + " Line:" + std::to_string(line) + "]";
        if (third.size() > kFormattedLineLimit - 1) third.resize(kFormattedLineLimit - 1);
        third += '\n';

        std::string entry;
        AppendTextMode(entry, first);
        // An empty message is no message: the entry has no message line, not an empty one.
        if (message != nullptr && *message != u'\0') {
            AppendTextMode(entry, codepage::WideToAnsi(message));
            AppendTextMode(entry, "\n");
        }
        AppendTextMode(entry, third);
        AppendTextMode(entry, "\n");

        // The log has a predictable name in a shared folder: only a file that this user made
        // for itself is appended to.
        privatefile::Append(state.logPath, entry);
    } catch (...) {
        // Tracing never fails the caller.
    }
}
