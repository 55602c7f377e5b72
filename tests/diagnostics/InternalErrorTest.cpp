/*
 * Checks the internalerror helpers against the process-wide CLCValidResult and the trace log.
 * Record replaces the stored entries with a single HCD6000E entry at row 0, column 0. It then
 * traces the function name, the unexpected-error message and the caller's file and line. Trace
 * only writes the trace and leaves the store as it was. A local TraceLog switches tracing on in a
 * per-process temporary folder and reads back every log file there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "diagnostics/CLCDebugDump.h"
#include "diagnostics/CLCValidResult.h"
#include "diagnostics/InternalError.h"
#include "diagnostics/MessageCatalog.h"

namespace fs = std::filesystem;

namespace {

// The trace log of this process, switched on in a temporary folder of its own.
class TraceLog {
public:
    // The folder is emptied first so that Text sees only this test's entries, and both variables
    // are set before SetUpTraceLog runs.
    TraceLog() {
        folder_ = fs::temp_directory_path() / ("vs_internal_error_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        setenv("TMPDIR", folder_.c_str(), 1);
        setenv("VINDRASOLLEK_OUTPUT", "1", 1);
        CLCDebugDump::SetUpTraceLog();
    }
    ~TraceLog() {
        unsetenv("TMPDIR");
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(folder_, ignored);
    }
    // Every log file's text (one, unless the day turned meanwhile).
    std::string Text() const {
        std::string text;
        // One file per day name, so joining them all covers a run that crossed midnight.
        for (const auto& entry : fs::directory_iterator(folder_)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            text += content.str();
        }
        return text;
    }

private:
    fs::path folder_;
};

std::string CallerLine(int line) {
    // Builds the file-and-line line from this file's own __FILE__, so it matches the path spelling
    // the trace reports for a caller here.
    return std::string("[File:") + __FILE__ + " Line:" + std::to_string(line) + "]";
}

}  // namespace

TEST(InternalError, RecordLeavesHCD6000EAloneAndTracesTheCallersLine) {
    TraceLog log;
    CLCValidResult* store = CLCValidResult::GetInstance();
    // Ids offset from HCD6000E give entries that the Record call must remove.
    store->AddError(msg::HCD6000E + 40, 3, 7);
    store->AddError(msg::HCD6000E + 41, 4, 1);

    // __LINE__ + 1 is the line of the Record call, which the trace must report as the caller's
    // line.
    const int line = __LINE__ + 1;
    internalerror::Record("CLCAccSomething::Step");

    ASSERT_EQ(store->Entries().size(), 1u);
    EXPECT_EQ(store->Entries()[0].row, 0);
    EXPECT_EQ(store->Entries()[0].column, 0);
    EXPECT_EQ(store->Entries()[0].messageId, msg::HCD6000E);
    const std::string text = log.Text();
    EXPECT_NE(text.find(" CLCAccSomething::Step--\r\n"), std::string::npos) << text;
    // The message line, in the ANSI code page: "想定しないエラーが発生しました。"
    EXPECT_NE(text.find("\x91\x7A\x92\xE8\x82\xB5\x82\xC8\x82\xA2"), std::string::npos) << text;
    EXPECT_NE(text.find(CallerLine(line)), std::string::npos) << text;
    CLCValidResult::DeleteInstance();
}

TEST(InternalError, TraceRecordsNothing) {
    TraceLog log;
    CLCValidResult* store = CLCValidResult::GetInstance();
    store->AddError(msg::HCD6000E + 40, 3, 7);

    const int line = __LINE__ + 1;
    internalerror::Trace("CLCAccSomething::Step", internalerror::kNewFailed);

    ASSERT_EQ(store->Entries().size(), 1u);
    // The entry added before keeps its id: Trace leaves the store alone.
    EXPECT_EQ(store->Entries()[0].messageId, msg::HCD6000E + 40);
    EXPECT_NE(log.Text().find(CallerLine(line)), std::string::npos) << log.Text();
    CLCValidResult::DeleteInstance();
}
